// The platform's HTTP through libcurl, against servers of the test's own on
// 127.0.0.1: statuses, limits, redirects, kinds of body, and when answers arrive.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/http.h"
#include "services/curl_http.h"
#include "hosts/desktop/picture_decoder.h"
#include "engine/world.h"
#include "support/held_names.h"
#include "support/http_fixture.h"

namespace zel {
namespace {

// Keeps the answers it is given in order of arrival, so a test can look at them after a step.
struct Asker : Entity {
  ZEL_ENTITY_TYPE(Asker, Entity);
  const char* type() const override { return "asker"; }
  void onAsync(const AsyncAnswer& a) override { answers.push_back(a); }
  std::vector<AsyncAnswer> answers;
};

// Makes the start of a PNG that claims the given size, with filler in place of picture data. It
// lets the size check be tested without encoding a huge picture.
std::string pngHeader(std::uint32_t w, std::uint32_t h) {
  std::string b("\x89PNG\r\n\x1a\n", 8);
  // Appends four bytes, highest first, as PNG stores its numbers: 4097 becomes 00 00 10 01.
  auto be = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b += static_cast<char>((v >> s) & 0xff);
  };
  // The length of the IHDR data: 4 bytes of width, 4 of height and the 5 appended below.
  be(13);
  b += "IHDR";
  be(w);
  be(h);
  // The length is given because the text holds zero bytes; without it the string would end after
  // two bytes.
  b += std::string("\x08\x06\x00\x00\x00", 5);
  b += std::string(4, '\0');     // CRC (wrong, the header check does not read it)
  b += std::string(64, '\x55');  // no real picture data
  return b;
}

// SetUp registers the routes and starts the server, but each test calls begin itself, since the
// tests differ in whether a step waits for answers and in their time limits. Nothing may use http,
// world or asker before begin.
class Http : public ::testing::Test {
 protected:
  // 500 ms to connect and 1000 ms in all, so that the cases which must time out do so quickly.
  static constexpr CurlHttp::Limits kQuick{500, 1000};

  void SetUp() override {
    // The target is captured by value, because the handler is called long after this helper has
    // returned.
    auto redirect = [](const std::string& to) {
      return [to](const httplib::Request&, httplib::Response& res) { res.set_redirect(to); };
    };
    auto& s = local.server;
    s.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello", "text/plain");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    s.Get("/error", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("trouble", "text/plain");
    });
    s.Get("/taken", [](const httplib::Request&, httplib::Response& res) {
      res.status = 409;
      res.set_content(R"({"error": "this name is taken"})", "application/json");
    });
    // One byte over the longest error body that is passed on.
    s.Get("/wordy-refusal", [](const httplib::Request&, httplib::Response& res) {
      res.status = 400;
      res.set_content(std::string(kHttpErrorBodyBytes + 1, 'x'), "text/plain");
    });
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      // One byte over the 1024 that get() allows by default.
      res.set_content(std::string(1025, 'x'), "text/plain");
    });
    // No length given: the limit can only be seen as the body comes.
    s.Get("/big-stream", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
        const std::string part(300, 'y');
        // Five parts of 300 bytes make 1500; the default limit of 1024 is passed within the fourth
        // part, at 1200.
        for (int i = 0; i < 5; ++i) sink.write(part.data(), part.size());
        sink.done();
        return true;
      });
    });
    s.Get("/not-utf8", [](const httplib::Request&, httplib::Response& res) {
      // A lone e9 byte opens a longer UTF-8 sequence that never follows, so the text is invalid.
      res.set_content(std::string("caf\xe9"), "text/plain");
    });
    s.Get("/nul", [](const httplib::Request&, httplib::Response& res) {
      // The length of 3 keeps the zero byte and the b after it.
      res.set_content(std::string("a\0b", 3), "text/plain");
    });
    s.Get("/utf8", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("caf\xc3\xa9 \xe2\x9c\x93", "text/plain");
    });
    s.Get("/picture", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(test::pngBytes(3, 2, {10, 20, 30}), "image/png");
    });
    s.Get("/garbage", [](const httplib::Request&, httplib::Response& res) {
      // Labelled as a PNG but holding other bytes, so the refusal has to come from the content and
      // not from the header.
      res.set_content("GIF89a and then some", "image/png");
    });
    s.Get("/wide", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(pngHeader(4097, 10), "image/png");
    });
    s.Get("/tall", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(pngHeader(10, 4097), "image/png");
    });
    s.Get("/largest-damaged", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(pngHeader(4096, 4096), "image/png");
    });
    // The number in each path is the count of redirects before /ok is reached, so /r3 sits at the
    // limit and /r4 is one past it.
    s.Get("/r1", redirect("/ok"));
    s.Get("/r2", redirect("/r1"));
    s.Get("/r3", redirect("/r2"));
    s.Get("/r4", redirect("/r3"));
    s.Get("/to-file", redirect("file:///etc/passwd"));
    s.Get("/to-ftp", redirect("ftp://127.0.0.1/x"));
    s.Post("/slow", [](const httplib::Request&, httplib::Response& res) {
      // Longer than the 1000 ms total of kQuick, so a request under that limit gives up first.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.set_content("late", "text/plain");
    });
    // The handler records what it received in the fixture; the test reads it only after the answer
    // has come back.
    s.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      seenAuth = req.get_header_value("Authorization");
      seenBody = req.body;
      res.set_content("posted", "text/plain");
    });
    local.start();
  }

  // Builds the service, a world that uses it and one asker. With wait set, a step holds until the
  // answers are in, which fetch relies on; without it, steps return at once and the test has to
  // poll.
  void begin(bool wait, CurlHttp::Limits limits = kQuick) {
    // Shared with the callback, so the decoder lives as long as the service can call it.
    auto decoder = std::make_shared<PngDecoder>();
    http = std::make_unique<CurlHttp>(
        [decoder](const std::string& b, std::string& why) { return decoder->decode(b, why); }, &log,
        wait, limits);
    Services services;
    services.log = &log;
    services.http = http.get();
    world = std::make_unique<World>(services);
    world->addScreen("only", [](World&) {});
    world->start();
    asker = &world->create<Asker>(0, 0);
  }

  // One request, answered in the step after it (the waiting service).
  AsyncAnswer fetch(HttpRequest r) {
    const int handle = http->request(*asker, std::move(r));
    // One asker serves every case of a loop, so earlier answers are cleared and the count below
    // covers this step alone.
    asker->answers.clear();
    world->step();
    EXPECT_EQ(asker->answers.size(), 1u);
    // EXPECT does not stop the test, so without this return a missing answer would lead to reading
    // past the end of the list.
    if (asker->answers.empty()) return {};
    EXPECT_EQ(asker->answers[0].request, handle);
    EXPECT_EQ(asker->answers[0].kind, "http");
    return asker->answers[0];
  }

  static HttpRequest get(const std::string& url, HttpBody kind = HttpBody::bytes,
                         std::size_t limit = 1024) {
    HttpRequest r;
    r.url = url;
    r.kind = kind;
    r.maxBody = limit;
    return r;
  }

  // Members are destroyed from the last to the first: the world goes before the service it points
  // to, and the service before the log and the server.
  test::LocalServer local;
  RecordingLog log;
  std::unique_ptr<CurlHttp> http;
  std::unique_ptr<World> world;
  // Owned by the world, so it is valid only while the world lives.
  Asker* asker = nullptr;
  std::string seenAuth;
  std::string seenBody;
};

TEST_F(Http, StatusesLimitsAndRedirects) {
  begin(true);
  test::SilentServer silent;
  const int refusedPort = test::closedPort();
  struct Case {
    std::string url;
    int status;
    bool refused;
    std::string payload;
  };
  // An HTTP error arrives as its negated status, so 404 becomes -404. A body over the limit keeps
  // status 200 but is marked refused and comes without payload. The "trouble" of /error is missing
  // because get() asks for bytes, not text.
  const std::vector<Case> cases = {
      {local.url("/ok"), 200, false, "hello"},
      {local.url("/missing"), -404, false, ""},
      {local.url("/error"), -500, false, ""},
      {local.url("/big"), 200, true, ""},
      {local.url("/big-stream"), 200, true, ""},
      {local.url("/r3"), 200, false, "hello"},  // three redirects are allowed
      {local.url("/r4"), kHttpBadRedirect, false, ""},
      {local.url("/to-file"), kHttpBadRedirect, false, ""},
      {local.url("/to-ftp"), kHttpBadRedirect, false, ""},
      {"http://127.0.0.1:" + std::to_string(silent.port()) + "/x", kHttpTimedOut, false, ""},
      {"http://127.0.0.1:" + std::to_string(refusedPort) + "/x", kHttpFailed, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const AsyncAnswer a = fetch(get(c.url));
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.refused, c.refused);
    EXPECT_EQ(a.payload, c.payload);
    EXPECT_EQ(a.picture, nullptr);
  }
}

TEST_F(Http, RequestsThatAreNotPlainHttpNeverLeave) {
  begin(true);
  struct Case {
    std::string what;
    HttpRequest r;
  };
  auto with = [](std::string url, std::string method = "GET",
                 std::vector<std::pair<std::string, std::string>> headers = {}) {
    HttpRequest r;
    r.url = std::move(url);
    r.method = std::move(method);
    r.headers = std::move(headers);
    return r;
  };
  // A URL that would succeed, so in the cases built on it the method or the header is the only
  // fault.
  const std::string ok = local.url("/ok");
  const std::vector<Case> cases = {
      {"file", with("file:///etc/passwd")},
      {"ftp", with("ftp://127.0.0.1/x")},
      {"javascript", with("javascript:alert(1)")},
      {"no host", with("http://")},
      {"space", with(local.url("/o k"))},
      {"newline", with(local.url("/ok\r\nX: y"))},
      {"method", with(ok, "GE T")},
      {"lower-case method", with(ok, "get")},
      {"header line split", with(ok, "GET", {{"X-A", "1\r\nX-B: 2"}})},
      {"header name", with(ok, "GET", {{"Bad Name", "1"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fetch(c.r).status, kHttpBadRequest);
  }
}

TEST_F(Http, PostsCarryTheirHeadersAndBody) {
  begin(true);
  HttpRequest r;
  r.method = "POST";
  r.url = local.url("/echo");
  r.headers = {{"Authorization", "Bearer abc"}};
  // The body is compared in full below, so a post cut short or sent without its body would fail.
  r.body = std::string(5000, 'r');  // over curl's size for waiting on "100 Continue"
  const AsyncAnswer a = fetch(r);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.payload, "posted");
  EXPECT_EQ(seenAuth, "Bearer abc");
  EXPECT_EQ(seenBody, r.body);
}

// A refusal of a text request says why, when it says so briefly: the game
// reads the score server's JSON error from it. Other kinds carry nothing.
TEST_F(Http, ARefusalOfTextComesWithItsShortBody) {
  begin(true);
  // /taken is asked for twice: as text it brings its body, as bytes only the status. The wordy
  // refusal comes back empty, not cut to the limit.
  const struct {
    const char* path;
    HttpBody kind;
    int status;
    std::string payload;
  } cases[] = {
      {"/taken", HttpBody::text, -409, R"({"error": "this name is taken"})"},
      {"/error", HttpBody::text, -500, "trouble"},
      {"/taken", HttpBody::bytes, -409, ""},
      {"/wordy-refusal", HttpBody::text, -400, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const AsyncAnswer a = fetch(get(local.url(c.path), c.kind, 1 << 16));
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.payload, c.payload);
  }
}

TEST_F(Http, TextMustBeUtf8WithoutNul) {
  begin(true);
  for (const auto& [path, refused] : std::vector<std::pair<std::string, bool>>{
           {"/utf8", false}, {"/not-utf8", true}, {"/nul", true}}) {
    SCOPED_TRACE(path);
    const AsyncAnswer a = fetch(get(local.url(path), HttpBody::text));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.refused, refused);
    // The payload is empty exactly when the text is refused; the status stays 200 either way, so a
    // caller has to look at refused.
    EXPECT_EQ(a.payload.empty(), refused);
  }
}

TEST_F(Http, PicturesAreDecodedOrRefusedBeforeDecoding) {
  begin(true);
  const AsyncAnswer good = fetch(get(local.url("/picture"), HttpBody::picture, 1 << 20));
  ASSERT_NE(good.picture, nullptr);
  EXPECT_EQ(good.picture->width, 3);
  EXPECT_EQ(good.picture->height, 2);
  // 3 by 2 pixels at 4 bytes each make 24 bytes. The first pixel is the colour the route was
  // given, with full opacity added.
  ASSERT_EQ(good.picture->rgba.size(), 3u * 2 * 4);
  EXPECT_EQ(good.picture->rgba[0], 10);
  EXPECT_EQ(good.picture->rgba[1], 20);
  EXPECT_EQ(good.picture->rgba[2], 30);
  EXPECT_EQ(good.picture->rgba[3], 255);
  EXPECT_TRUE(good.payload.empty());

  struct Case {
    std::string path;
    std::string why;
  };
  // Each case names the reason expected in the log. 4097 is one pixel too many, tried once as
  // width and once as height so that both are checked.
  const std::vector<Case> refused = {
      {"/garbage", "not a PNG picture"},
      {"/wide", "a PNG of 4097x10 pixels"},
      {"/tall", "a PNG of 10x4097 pixels"},
      // The largest allowed size goes on to the decoder, which finds no picture.
      {"/largest-damaged", "a damaged PNG picture"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.path);
    // Cleared for each case, so the single line expected below belongs to this refusal.
    log.lines.clear();
    const AsyncAnswer a = fetch(get(local.url(c.path), HttpBody::picture, 1 << 20));
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(a.refused);
    EXPECT_EQ(a.picture, nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(c.why), std::string::npos) << log.lines[0];
  }
}

TEST_F(Http, TheWindowNeverWaitsForAnAnswer) {
  // The handler blocks until the test sets this promise, so the answer cannot arrive before the
  // test lets it.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  local.server.Get("/held", [released](const httplib::Request&, httplib::Response& res) {
    released.wait();
    res.set_content("late", "text/plain");
  });
  // Longer limits than kQuick, so the held request does not time out while the steps run.
  begin(false, {3000, 10000});
  const int handle = http->request(*asker, get(local.url("/held")));
  // These steps must return although the server has sent nothing; a step that waited would hold
  // here until the request timed out.
  for (int i = 0; i < 5; ++i) world->step();
  EXPECT_TRUE(asker->answers.empty());
  EXPECT_EQ(http->pending(), 1);
  release.set_value();
  // Polls for at least 10 s (2000 times 5 ms) before giving up, and stops at the first answer.
  for (int i = 0; i < 2000 && asker->answers.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    world->step();
  }
  ASSERT_EQ(asker->answers.size(), 1u);
  EXPECT_EQ(asker->answers[0].request, handle);
  EXPECT_EQ(asker->answers[0].payload, "late");
  EXPECT_EQ(http->pending(), 0);
}

TEST_F(Http, AnswersForAnEndedAskerAreDropped) {
  begin(true);
  Asker& other = world->create<Asker>(0, 0);
  http->request(other, get(local.url("/ok")));
  // The asker ends with its request still open. The answer must still be taken off the pending
  // count, and must not reach the remaining asker instead.
  other.destroy();
  world->step();
  world->step();
  EXPECT_EQ(http->pending(), 0);
  EXPECT_TRUE(asker->answers.empty());
}

// An answer 1.5 s late: past the 1 s limit for a short post, in time for
// one whose 256 KiB body is given 2 s more at 128 KiB a second.
TEST_F(Http, ALargeUploadIsGivenTheTimeItsBodyTakes) {
  begin(true, CurlHttp::Limits{500, 1000, 128 * 1024});
  // At 128 KiB a second, 16 bytes add about 0.1 ms, so the limit stays near 1 s; 256 KiB add 2 s,
  // which makes about 3 s.
  for (const std::size_t size : {std::size_t{16}, std::size_t{256} << 10}) {
    SCOPED_TRACE(size);
    HttpRequest r;
    r.method = "POST";
    r.url = local.url("/slow");
    r.headers = {{"Content-Type", "application/octet-stream"}};
    r.body = std::string(size, 'r');
    const AsyncAnswer a = fetch(std::move(r));
    EXPECT_EQ(a.status, size == 16 ? kHttpTimedOut : 200);
    EXPECT_EQ(a.payload, size == 16 ? "" : "late");
  }
}

// A name server that never answers costs a transfer its connect limit,
// and no more: the worker does not wait for the lookup it gave up.
TEST_F(Http, ALookupThatNeverEndsTimesOutInTheConnectLimit) {
  if (std::getenv("http_proxy") || std::getenv("HTTP_PROXY") || std::getenv("all_proxy"))
    GTEST_SKIP() << "a proxy would look the held name up, not this program";
  test::HeldNames held;
  begin(true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fetch(get(test::HeldNames::url(local.port(), "/ok"))).status, kHttpTimedOut);
  // The connect limit is 500 ms; the bound leaves a second more for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

// Closing the game ends the service with transfers under way: each is
// dropped at once, whatever it waits for, instead of holding the window.
TEST_F(Http, EndingTheServiceDropsEveryTransferAtOnce) {
  if (std::getenv("http_proxy") || std::getenv("HTTP_PROXY") || std::getenv("all_proxy"))
    GTEST_SKIP() << "a proxy would look the held name up, not this program";
  test::HeldNames held;
  test::SilentServer silent;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  local.server.Post("/held", [released](const httplib::Request&, httplib::Response& res) {
    // Ends by itself after 3 s so the server cannot hang, yet that is far over the 1 s bound
    // below: a service that waited for this answer would fail the test.
    released.wait_for(std::chrono::seconds(3));
    res.set_content("late", "text/plain");
  });
  local.server.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
    // Sends one byte every 20 ms and never calls done, so this transfer does not finish by itself
    // in the time the test takes.
    res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return sink.write("x", 1);
    });
  });
  begin(false, {3000, 10000});
  HttpRequest post = get(local.url("/held"));
  post.method = "POST";
  post.body = std::string(std::size_t{4} << 20, 'r');
  // Four transfers, each stopped at a different point: looking up a name, waiting on a silent
  // server, posting 4 MiB to a held handler, and receiving a slow body.
  for (HttpRequest r : {get(test::HeldNames::url(local.port(), "/ok")),  // its name being looked up
                        get("http://127.0.0.1:" + std::to_string(silent.port()) + "/x"), post,
                        get(local.url("/trickle"), HttpBody::bytes, 1 << 20)})
    http->request(*asker, std::move(r));
  ASSERT_TRUE(held.waitUntilHeld(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the others under way
  // All four must still be open before the clock starts, or the timing below would prove less than
  // it claims.
  ASSERT_EQ(http->pending(), 4);

  const auto start = std::chrono::steady_clock::now();
  http.reset();
  const auto took = std::chrono::steady_clock::now() - start;
  // Set only after the time is taken, so the held post cannot end early and make the shutdown look
  // quick. It then frees the handler.
  release.set_value();
  EXPECT_LT(took, std::chrono::seconds(1));
}

// Pins the defaults, which the tests above replace with limits of their own; a change to a default
// has to be made here too.
TEST(HttpLimits, TheGamesTimeLimits) {
  const CurlHttp::Limits limits;
  EXPECT_EQ(limits.connectMs, 3000);
  EXPECT_EQ(limits.totalMs, 10000);
  EXPECT_EQ(limits.slowestUploadBytesPerSecond, 128 * 1024);
  EXPECT_EQ(CurlHttp::kMaxRedirects, 3);
}

TEST(HttpOffline, EveryRequestFailsInTheNextStep) {
  OfflineHttp offline;
  Services services;
  services.http = &offline;
  World world(services);
  world.addScreen("only", [](World&) {});
  world.start();
  Asker& a = world.create<Asker>(0, 0);
  // Even an empty request gets a handle and the plain failure status. The answer is not given
  // inside the call but in the next step, as the empty list below shows.
  const int h = offline.request(a, HttpRequest{});
  EXPECT_TRUE(a.answers.empty());
  world.step();
  ASSERT_EQ(a.answers.size(), 1u);
  EXPECT_EQ(a.answers[0].request, h);
  EXPECT_EQ(a.answers[0].status, kHttpFailed);
}

TEST(HttpUrls, OnlyHttpAndHttpsWithAHost) {
  for (const char* good : {"http://a", "https://example.test/x?y=1", "HTTP://A/"})
    EXPECT_TRUE(fetchableUrl(good)) << good;
  for (const char* bad : {"", "http://", "http:///x", "ftp://a", "file:///x", "https//a",
                          "http://a b", "http://a\n", "market://details?id=x"})
    EXPECT_FALSE(fetchableUrl(bad)) << bad;
}

}  // namespace
}  // namespace zel
