// The browser's HTTP service as the game sees it, with the page's side (the
// fetch) replaced by a recorder: what leaves for the page, what comes back
// and when it reaches the asker.
#include "hosts/web/web_http.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/world.h"

namespace {

// The arguments of one fetch call, with the text copied into strings so that a test can read it
// after the caller's buffers are gone.
struct Fetched {
  int handle;
  std::string method, url, headers, body;
  double maxBody;
  int kind, timeoutMs;
};
// Global because the C functions below receive no object they could record into; SetUp empties it,
// so that no test sees another's requests.
std::vector<Fetched> gFetched;
int gAborts = 0;

}  // namespace

// Stands in for the page's function and needs C linkage to match the name the service calls. The
// body is built from its length, since it may hold NULs; the other texts end at their first NUL.
// Nothing is answered here: each test calls http.answer itself.
extern "C" void zel_http_fetch(int handle, const char* method, const char* url, const char* headers,
                               const char* body, int bodyLength, double maxBody, int kind,
                               int timeoutMs) {
  gFetched.push_back(
      {handle, method, url, headers, std::string(body, bodyLength), maxBody, kind, timeoutMs});
}
extern "C" void zel_http_abort_all() {
  ++gAborts;
}

namespace zel {
namespace {

struct Asker : Entity {
  ZEL_ENTITY_TYPE(Asker, Entity);
  const char* type() const override { return "asker"; }
  void onAsync(const AsyncAnswer& a) override { answers.push_back(a); }
  std::vector<AsyncAnswer> answers;
};

// The order of the members matters: they are destroyed from last to first, so the world goes
// before the services and the HTTP object it was given, and the log, whose address the HTTP object
// holds, goes last.
class WebHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gFetched.clear();
    gAborts = 0;
    services.http = &http;
    services.log = &log;
    world = std::make_unique<World>(services);
    // A screen that creates nothing is enough to start the world; the asker is added by hand
    // afterwards.
    world->addScreen("only", [](World&) {});
    world->start();
    asker = &world->create<Asker>(0, 0);
  }
  RecordingLog log;
  WebHttp http{&log};
  Services services;
  std::unique_ptr<World> world;
  Asker* asker = nullptr;
};

TEST_F(WebHttpTest, ARequestGoesToThePageAndItsAnswerToTheAskerInTheNextStep) {
  HttpRequest r;
  r.method = "POST";
  r.url = "http://127.0.0.1:8080/api/v1/runs";
  r.headers = {{"Content-Type", "application/octet-stream"}};
  // The length is given because a bare literal would end at the NUL: 3 bytes, the NUL and 5 more
  // make 9.
  r.body = std::string("run\0bytes", 9);
  r.maxBody = 4096;
  r.kind = HttpBody::text;
  const int h = http.request(*asker, r);
  ASSERT_EQ(gFetched.size(), 1u);
  EXPECT_EQ(gFetched[0].handle, h);
  EXPECT_EQ(gFetched[0].method, "POST");
  EXPECT_EQ(gFetched[0].headers, "Content-Type: application/octet-stream\n");
  EXPECT_EQ(gFetched[0].body, r.body);  // bytes, NULs included
  EXPECT_EQ(gFetched[0].maxBody, 4096);
  // The kind crosses to the page as a plain number, so the value of HttpBody::text is part of the
  // agreement with the page's script.
  EXPECT_EQ(gFetched[0].kind, 1);
  EXPECT_GE(gFetched[0].timeoutMs, 10000);

  // The arguments are the handle, the status, whether the body was over the limit, the body, a
  // picture's width and height, and the error text.
  http.answer(h, 201, false, "{\"rank\":3}", 0, 0, "");
  EXPECT_TRUE(asker->answers.empty());  // answers wait for a step
  world->step();
  ASSERT_EQ(asker->answers.size(), 1u);
  EXPECT_EQ(asker->answers[0].request, h);
  EXPECT_EQ(asker->answers[0].status, 201);
  EXPECT_EQ(asker->answers[0].payload, "{\"rank\":3}");
  EXPECT_FALSE(asker->answers[0].refused);
  // One answer per request: a second one, or one for no request, is dropped.
  http.answer(h, 200, false, "again", 0, 0, "");
  // Only one request was made in this test, so this handle belongs to none.
  http.answer(h + 100, 200, false, "stray", 0, 0, "");
  world->step();
  EXPECT_EQ(asker->answers.size(), 1u);
}

// Each row breaks one rule: a scheme other than http, a space or small letters in the method, a
// line break in a header's value, a colon in a header's name.
TEST_F(WebHttpTest, RequestsThatAreNotPlainNeverReachThePage) {
  const struct {
    const char* method;
    const char* url;
    const char* header;
    const char* value;
  } bad[] = {
      {"GET", "file:///etc/passwd", "X", "1"},
      {"GET", "javascript:alert(1)", "X", "1"},
      {"GE T", "http://a/", "X", "1"},
      {"get", "http://a/", "X", "1"},
      {"GET", "http://a/", "X-Evil", "1\r\nHost: b"},
      {"GET", "http://a/", "Bad:Name", "1"},
  };
  for (const auto& c : bad) {
    HttpRequest r;
    r.method = c.method;
    r.url = c.url;
    r.headers = {{c.header, c.value}};
    http.request(*asker, r);
  }
  EXPECT_TRUE(gFetched.empty());
  world->step();
  // A rejected request still gets its answer through a step, like one that was sent, so an asker
  // needs no separate path for it.
  ASSERT_EQ(asker->answers.size(), std::size(bad));
  for (const AsyncAnswer& a : asker->answers) EXPECT_EQ(a.status, kHttpBadRequest);
  EXPECT_EQ(log.lines.size(), std::size(bad));
}

TEST_F(WebHttpTest, BodiesAreCheckedAsTheirKindSays) {
  auto ask = [&](HttpBody kind) {
    HttpRequest r;
    r.url = "http://a/x";
    r.kind = kind;
    return http.request(*asker, r);
  };
  // All seven requests are open at once and answered before a single step, so each answer has to
  // find its request by handle.
  const int text = ask(HttpBody::text);
  const int picture = ask(HttpBody::picture);
  const int wrongSize = ask(HttpBody::picture);
  const int tooLarge = ask(HttpBody::bytes);
  const int missing = ask(HttpBody::bytes);
  const int taken = ask(HttpBody::text);
  const int wordy = ask(HttpBody::text);
  // The byte c3 opens a two-byte UTF-8 character whose second byte is absent, so the text is
  // refused as a whole and its payload stays empty.
  http.answer(text, 200, false, "caf\xc3", 0, 0, "");  // cut in the middle of a character
  // A picture arrives as raw pixels of four bytes: 2 by 3 needs exactly 24. The next answer claims
  // the same size with 5 bytes and is refused.
  http.answer(picture, 200, false, std::string(2 * 3 * 4, '\x7f'), 2, 3, "");
  http.answer(wrongSize, 200, false, std::string(5, '\x7f'), 2, 3, "");
  http.answer(tooLarge, 200, true, "", 0, 0, "refused, body over 10 bytes");
  http.answer(missing, -404, false, "", 0, 0, "status 404");
  http.answer(taken, -409, false, R"({"error":"this name is taken"})", 0, 0, "status 409");
  // One byte over the limit for error texts, the smallest body that must be dropped.
  http.answer(wordy, -400, false, std::string(kHttpErrorBodyBytes + 1, 'x'), 0, 0, "status 400");
  world->step();
  ASSERT_EQ(asker->answers.size(), 7u);
  // Looks an answer up by its handle, so the checks do not depend on the order of delivery.
  auto of = [&](int h) {
    for (const AsyncAnswer& a : asker->answers)
      if (a.request == h) return a;
    return AsyncAnswer{};
  };
  EXPECT_TRUE(of(text).refused);
  EXPECT_TRUE(of(text).payload.empty());
  ASSERT_TRUE(of(picture).picture);
  EXPECT_EQ(of(picture).picture->width, 2);
  EXPECT_EQ(of(picture).picture->height, 3);
  EXPECT_FALSE(of(wrongSize).picture);
  EXPECT_TRUE(of(wrongSize).refused);
  EXPECT_TRUE(of(tooLarge).refused);
  EXPECT_EQ(of(tooLarge).status, 200);
  EXPECT_EQ(of(missing).status, -404);
  // A refusal of text says why, briefly; a long one says nothing.
  EXPECT_EQ(of(taken).status, -409);
  EXPECT_EQ(of(taken).payload, R"({"error":"this name is taken"})");
  EXPECT_TRUE(of(wordy).payload.empty());
  EXPECT_EQ(log.lines.size(), 6u);  // all but the picture that was one
}

TEST_F(WebHttpTest, AnAnswerForAnAskerThatEndedIsDropped) {
  HttpRequest r;
  r.url = "http://a/x";
  const int h = http.request(*asker, r);
  // The asker must end between the request and its answer, while the request is still open;
  // otherwise the answer would simply be delivered.
  world->destroy(*asker);
  http.answer(h, 200, false, "late", 0, 0, "");
  // Nothing to deliver to: the answer goes nowhere (ASan sees any use of the asker).
  world->step();
  world->step();
}

}  // namespace
}  // namespace zel
