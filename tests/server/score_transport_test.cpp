// The score server's HTTP under the ways a client can misuse it: sockets
// that idle or trickle, too many connections, bad framing, a burst of
// posts beyond the queue, a second server on the same port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/score_fixture.h"
#include "server/score_raw_client.h"

namespace zel {
namespace {

using namespace std::chrono_literals;
using test::bodyOf;
using test::FakeVerifier;
using test::okVerdict;
using test::postHeaders;
using test::RawClient;
using test::RunningScoreServer;
using test::statusOf;
using test::tokenFor;
using Clock = std::chrono::steady_clock;

// The result is empty when no answer came, so it has to be tested before its status is read.
httplib::Result post(httplib::Client& c, const std::string& body, const httplib::Headers& h) {
  return c.Post("/api/v1/runs", h, body, "application/octet-stream");
}

// Room for `files` descriptors in this process, or why there is none.
std::optional<std::string> roomForFiles(rlim_t files) {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return "getrlimit failed";
  if (rl.rlim_cur >= files) return std::nullopt;
  if (rl.rlim_max < files)
    return "the open-file hard limit is " + std::to_string(rl.rlim_max) + ", this test needs " +
           std::to_string(files);
  // Only the soft limit is raised, which needs no privilege up to the hard limit. It stays raised
  // for the rest of the process.
  rl.rlim_cur = files;
  if (::setrlimit(RLIMIT_NOFILE, &rl) != 0) return "setrlimit failed";
  return std::nullopt;
}

TEST(ScoreServerTransport, IdleAndTricklingSocketsDoNotHoldAnHonestClient) {
  // Two descriptors for each of the 1100 connections plus 512 spare make 2712.
  constexpr int kIdle = 1000, kSlow = 100;
  // Both ends of every connection live in this process.
  if (auto why = roomForFiles(2 * (kIdle + kSlow) + 512)) GTEST_SKIP() << *why;
  FakeVerifier v;
  v.add("honest", okVerdict(0, 100));
  RunningScoreServer server(v.fn());

  // 25 from each attacking address: within its share, so all are taken.
  const auto from = [](int net, int i) {
    return "127.0." + std::to_string(net) + "." + std::to_string(1 + i / 25);
  };
  // Taken before the first connection, so the 18 s checked at the end cover the 10 s header limit
  // plus 8 s for opening all the sockets and cutting them.
  const auto opened = Clock::now();
  std::vector<RawClient> idle, slow;
  for (int i = 0; i < kIdle; ++i) {
    idle.emplace_back(server.port(), from(1, i));
    ASSERT_TRUE(idle.back().connected()) << i;
  }
  // No blank line ends these headers, so each later "a" only lengthens the X-Slow value.
  const std::string slowHeaders = "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: ";
  // These headers are whole and promise 100000 bytes, so the trickled bytes count as body and the
  // header limit is already met.
  const std::string slowBody = "POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                               tokenFor(9) +
                               "\r\nX-Player-Name: Slow\r\nContent-Length: 100000\r\n\r\n";
  for (int i = 0; i < kSlow; ++i) {
    slow.emplace_back(server.port(), from(2, i));
    ASSERT_TRUE(slow.back().connected()) << i;
    // Odd sockets trickle a body, even ones their headers.
    ASSERT_TRUE(slow.back().send(i % 2 ? slowBody : slowHeaders));
  }
  // One byte a second on each, which never ends a request.
  std::atomic<bool> attacking{true};
  // Walks `slow` by reference, so the vector must not change before the join. It wakes every 100
  // ms to notice the end soon but sends on each tenth tick only. Failed sends are ignored, as the
  // server cuts these sockets while the thread still runs.
  std::thread trickle([&] {
    for (int tick = 1; attacking && tick < 300; ++tick) {
      std::this_thread::sleep_for(100ms);
      if (tick % 10 == 0)
        for (auto& s : slow) s.send("a");
    }
  });

  auto c = server.client();
  std::vector<double> ms;
  // At most 500 requests or 5 s, whichever comes first, so a slow build measures fewer requests
  // and does not run on.
  const auto until = Clock::now() + 5s;
  while (ms.size() < 500 && Clock::now() < until) {
    const auto t0 = Clock::now();
    auto r = c->Get("/api/v1/boards/0");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
  }
  // A post goes through the verifier and the store as well, so it shows more than the board reads
  // do that work gets done under this load.
  auto posted = post(*c, "honest", postHeaders(tokenFor(1)));
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 201) << posted->body;
  std::sort(ms.begin(), ms.end());
  // With 500 samples this is index 495 of the sorted times, leaving four slower ones.
  const double p99 = ms[ms.size() * 99 / 100];
  std::printf("board with %d idle and %d trickling sockets: %zu GETs, p50 %.2f ms, p99 %.2f ms\n",
              kIdle, kSlow, ms.size(), ms[ms.size() / 2], p99);
  // The target is 100 ms; the bound leaves room for sanitizers on a busy
  // machine and still fails a server that stalls for seconds.
  EXPECT_LT(p99, 1500.0);

  // Headers late by the 10 s limit: every idle socket and header trickle is cut.
  for (int i = 0; i < kIdle; ++i) ASSERT_TRUE(idle[i].closedBy(opened + 18s)) << "idle " << i;
  // Steps by two to take only the header trickles; the body trickles in between are under another
  // limit.
  for (int i = 0; i < kSlow; i += 2) ASSERT_TRUE(slow[i].closedBy(opened + 18s)) << "slow " << i;
  attacking = false;
  trickle.join();
  const std::string log = server.log();
  EXPECT_NE(log.find("127.0.1.1: timed out: no whole headers in 10 s"), std::string::npos);
}

// Each address has its share, which shrinks past three quarters of the
// connections; at the cap a new connection takes the place of the one that
// has sent the least for longest.
TEST(ScoreServerTransport, EachAddressHasAShareThatShrinksAsTheServerFills) {
  FakeVerifier v;
  ScoreServerConfig config;
  config.connections = 16;  // pressed from 12 on
  config.connectionsPerAddress = 8;
  config.idleTimeLimit = 60s;  // the taken ones stay open for the test
  config.pressedHeaderTimeLimit = 60s;
  RunningScoreServer server(v.fn(), config);
  const std::string health = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
  const struct {
    const char* from;
    int count;
    const char* refusal;  // nullptr: taken
  } steps[] = {
      {"127.0.0.1", 8, nullptr},
      {"127.0.0.1", 1, "8 connections from this address"},
      {"127.0.0.2", 6, nullptr},  // 14 open: an address may hold 5 now
      {"127.0.0.2", 1, "5 connections from this address while the server is busy"},
      {"127.0.0.3", 2, nullptr},  // 16: the cap, and a share of 1
      {"127.0.0.3", 1, "1 connections from this address while the server is busy"},
      {"127.0.0.4", 1, nullptr},  // in the place of the first one taken
  };
  std::vector<RawClient> taken;
  for (const auto& step : steps)
    for (int i = 0; i < step.count; ++i) {
      SCOPED_TRACE(std::string(step.from) + " #" + std::to_string(i));
      RawClient c(server.port(), step.from);
      ASSERT_TRUE(c.connected());
      if (!step.refusal) {
        ASSERT_TRUE(c.send(health));
        ASSERT_EQ(statusOf(c.readAnswer(Clock::now() + 10s)), 200);
        taken.push_back(std::move(c));
        continue;
      }
      const std::string answer = c.readUntilClosed(Clock::now() + 10s);
      EXPECT_EQ(statusOf(answer), 503) << answer;
      EXPECT_NE(answer.find("Retry-After: 5\r\n"), std::string::npos) << answer;
      EXPECT_NE(bodyOf(answer).find(step.refusal), std::string::npos) << answer;
    }
  EXPECT_TRUE(taken.front().closedBy(Clock::now() + 10s)) << "the stalest kept its place";
  EXPECT_NE(server.log().find("127.0.0.1: 503 refused: 8 connections from this address"),
            std::string::npos)
      << server.log();
  EXPECT_NE(server.log().find("127.0.0.1: closed for a newer connection"), std::string::npos)
      << server.log();

  // A connection that ends gives its place back.
  taken.erase(taken.begin(), taken.begin() + 4);
  int status = -1;
  for (const auto until = Clock::now() + 10s; status != 200 && Clock::now() < until;) {
    RawClient again(server.port(), "127.0.0.3");
    if (again.send(health)) status = statusOf(again.readAnswer(Clock::now() + 5s));
    if (status != 200) std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(status, 200);
}

// Refusals come in floods: the first of a second is a line, the rest are
// counted in the next one with the addresses they came from.
TEST(ScoreServerTransport, RefusalsPastTheFirstAreLoggedWithTheirAddresses) {
  FakeVerifier v;
  ScoreServerConfig config;
  config.connectionsPerAddress = 1;
  config.idleTimeLimit = 60s;
  RunningScoreServer server(v.fn(), config);
  const std::string health = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
  std::vector<RawClient> held;
  const auto refusedFrom = [&](const std::string& from, int times) {
    held.emplace_back(server.port(), from);
    ASSERT_TRUE(held.back().send(health));
    ASSERT_EQ(statusOf(held.back().readAnswer(Clock::now() + 10s)), 200);
    for (int i = 0; i < times; ++i) {
      RawClient c(server.port(), from);
      EXPECT_EQ(statusOf(c.readUntilClosed(Clock::now() + 10s)), 503);
    }
  };
  refusedFrom("127.0.0.5", 3);
  refusedFrom("127.0.0.6", 1);
  std::this_thread::sleep_for(1100ms);
  refusedFrom("127.0.0.7", 1);
  const std::string log = server.log();
  EXPECT_NE(log.find("127.0.0.5: 503 refused: 1 connections from this address\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("127.0.0.7: 503 refused: 1 connections from this address (and 3 more "
                     "before, from 127.0.0.5 x2, 127.0.0.6 x1)"),
            std::string::npos)
      << log;
}

TEST(ScoreServerTransport, WhatTheTransportDecidesIsAnsweredAndLoggedWithTheAddress) {
  FakeVerifier v;
  const std::string replay(83'000, 'r');  // the size of a long run's replay
  v.add(replay, okVerdict(0, 100));
  v.add("twice", okVerdict(1, 100));
  RunningScoreServer server(v.fn());
  const auto postWith = [](const std::string& headers, const std::string& body) {
    return "POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: Bearer " +
           tokenFor(1) + "\r\nX-Player-Name: Ann\r\n" + headers + "\r\n" + body;
  };
  const std::string close = "Host: x\r\nConnection: close\r\n\r\n";
  const struct {
    const char* what;
    std::string request;
    int status;
    const char* logged;  // nullptr: an answer of the routes, not the transport
  } cases[] = {
      {"curl's default content type",
       postWith("Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 83000\r\n",
                replay),
       201, nullptr},
      {"one Content-Length twice", postWith("Content-Length: 5\r\nContent-Length: 5\r\n", "twice"),
       201, nullptr},
      {"two Content-Lengths", postWith("Content-Length: 5\r\nContent-Length: 6\r\n", "twice!"), 400,
       "127.0.0.1: 400 bad Content-Length"},
      {"over 8 MiB, the body not sent", postWith("Content-Length: 8388609\r\n", ""), 413,
       "127.0.0.1: POST /api/v1/runs 413 Content-Length 8388609"},
      {"no such route", "GET /nothing HTTP/1.1\r\n" + close, 404,
       "127.0.0.1: GET /nothing 404 no such route"},
      {"another method", "DELETE /api/v1/runs HTTP/1.1\r\n" + close, 405,
       "127.0.0.1: DELETE /api/v1/runs 405 method not allowed"},
      {"not HTTP", "HELLO\r\n\r\n", 400, "127.0.0.1: 400 bad"},
      {"headers over 8 KiB", "GET / HTTP/1.1\r\nX-Big: " + std::string(9000, 'x') + "\r\n" + close,
       431, "127.0.0.1: 431 headers over 8 KiB"},
      {"a folded header line", "GET /healthz HTTP/1.1\r\nX-Folded: a\r\n b\r\n" + close, 400,
       "127.0.0.1: 400 a folded header line"},
      {"a chunked body", postWith("Transfer-Encoding: chunked\r\n", "5\r\ntwice\r\n0\r\n\r\n"), 201,
       nullptr},
      {"a coding before chunked",
       postWith("Transfer-Encoding: gzip, chunked\r\n", "5\r\ntwice\r\n0\r\n\r\n"), 501,
       "127.0.0.1: POST /api/v1/runs 501 Transfer-Encoding gzip, chunked"},
      {"chunked named twice",
       postWith("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n",
                "5\r\ntwice\r\n0\r\n\r\n"),
       400, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    RawClient c(server.port());
    ASSERT_TRUE(c.connected());
    const auto t0 = Clock::now();
    ASSERT_TRUE(c.send(k.request));
    // Each is answered at once, none at the end of a time limit.
    const std::string answer = c.readUntilClosed(t0 + 5s);
    EXPECT_LT(Clock::now() - t0, 5s);
    EXPECT_EQ(statusOf(answer), k.status) << answer;
    if (k.status >= 400) {
      EXPECT_NE(bodyOf(answer).find("\"error\""), std::string::npos) << answer;
    }
    if (k.logged) {
      EXPECT_NE(server.log().find(k.logged), std::string::npos) << server.log();
    }
  }

  // HEAD: the headers of a GET, no body.
  RawClient head(server.port());
  ASSERT_TRUE(head.send("HEAD /healthz HTTP/1.1\r\n" + close));
  const std::string answer = head.readUntilClosed(Clock::now() + 5s);
  EXPECT_EQ(statusOf(answer), 200) << answer;
  EXPECT_NE(answer.find("Content-Length: "), std::string::npos) << answer;
  EXPECT_EQ(bodyOf(answer), "");

  // A client that asks first (curl does, for larger bodies) sends the body
  // after the go-ahead.
  RawClient asks(server.port());
  ASSERT_TRUE(asks.send(postWith("Expect: 100-continue\r\nContent-Length: 5\r\n", "")));
  EXPECT_EQ(asks.readAnswer(Clock::now() + 5s), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(asks.send("twice"));
  EXPECT_EQ(statusOf(asks.readUntilClosed(Clock::now() + 5s)), 201);
}

// Requests sent together in one write are answered a few at a time, not
// one answer each for as many as fit in a packet train.
TEST(ScoreServerTransport, RequestsSentTogetherAreAnsweredAFewAtATime) {
  FakeVerifier v;
  RunningScoreServer server(v.fn());
  const std::string board = "GET /api/v1/boards/0 HTTP/1.1\r\nHost: x\r\n\r\n";
  const auto answersTo = [&](int requests, bool* closed) {
    RawClient c(server.port());
    std::string all;
    for (int i = 0; i < requests; ++i) all += board;
    EXPECT_TRUE(c.send(all));
    std::string got;
    const auto by = Clock::now() + 20s;
    int n = 0;
    for (;;) {
      const auto answers = [&] {
        int k = 0;
        for (auto at = got.find("HTTP/1.1 200"); at != std::string::npos;
             at = got.find("HTTP/1.1 200", at + 1))
          ++k;
        return k;
      };
      n = answers();
      if (n >= requests) break;
      const int read = c.readSome(got, by);
      if (read <= 0) {
        *closed = read != -2;
        return answers();
      }
    }
    *closed = c.closedBy(Clock::now() + 500ms);
    return n;
  };
  bool closed = false;
  EXPECT_EQ(answersTo(3, &closed), 3);
  EXPECT_FALSE(closed) << "a few requests together close nothing";
  const int answered = answersTo(2001, &closed);
  EXPECT_GE(answered, 3);
  EXPECT_LE(answered, 16);
  EXPECT_TRUE(closed);
}

TEST(ScoreServerTransport, PostsBeyondTheQueueGet503AtOnceWhileReadsGoOn) {
  // More posts than the old server had connection threads, and a queue
  // longer than that: only the queue may turn posts away.
  constexpr int kPosts = 24, kWorkers = 1, kQueue = 12, kTaken = kWorkers + kQueue;
  FakeVerifier v;
  for (int i = 0; i < kPosts; ++i) v.add("burst " + std::to_string(i), okVerdict(0, i));
  RunningScoreServer server(v.fn(), {.workers = kWorkers, .queue = kQueue});
  // Held before the first post starts, so no run can finish and free a place in the queue while
  // the others arrive.
  v.hold();
  std::vector<std::future<std::pair<int, std::string>>> answers;
  // One thread for each post, since each waits for its answer. The futures wait for their threads
  // when destroyed, so the checks up to `v.open()` are EXPECTs: a return before it would leave
  // them waiting on held posts.
  for (int i = 0; i < kPosts; ++i)
    answers.push_back(std::async(std::launch::async, [&, i] {
      auto c = server.client();
      auto r = post(*c, "burst " + std::to_string(i), postHeaders(tokenFor(i)));
      return r ? std::pair{r->status, r->get_header_value("Retry-After")}
               : std::pair{-1, std::string()};
    }));

  // While the verifier holds the runs it took, the others hear "busy".
  std::vector<bool> heard(kPosts, false);
  int busy = 0;
  // Of 24 posts one is with the worker and 12 are queued, so 11 should be turned away. Which ones
  // is up to timing, so all are polled.
  for (const auto until = Clock::now() + 20s; busy < kPosts - kTaken && Clock::now() < until;) {
    for (int i = 0; i < kPosts; ++i) {
      // A zero wait only asks whether the answer is there. A future gives its value once, so those
      // already heard are skipped here and after the loop.
      if (heard[i] || answers[i].wait_for(0ms) != std::future_status::ready) continue;
      heard[i] = true;
      const auto [status, retry] = answers[i].get();
      EXPECT_EQ(status, 503) << "post " << i << " answered while the verifier held";
      EXPECT_EQ(retry, "5");
      ++busy;
    }
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(busy, kPosts - kTaken);
  EXPECT_EQ(server.client()->Get("/api/v1/boards/0")->status, 200);
  v.open();
  for (int i = 0; i < kPosts; ++i)
    if (!heard[i]) {
      EXPECT_EQ(answers[i].get().first, 201) << "post " << i;
    }
  // The 13 taken posts are stored and the 11 refused ones left no run.
  EXPECT_EQ(server.store().runCount(), kTaken);
}

TEST(ScoreServerLimits, ALargeBodyHasTheTimeItsSizeTakesAndNoMore) {
  FakeVerifier v;
  const std::string body(192 * 1024, 'b');
  v.add(body, okVerdict(0, 10));
  ScoreServerConfig config;
  // The body is 196608 bytes, which at 65536 a second takes 3 s; with the base of 1 s the limit is
  // the 4 s named in the log.
  config.requestTimeLimit = 1000ms;  // and 3 s for 192 KiB at 64 KiB/s
  RunningScoreServer server(v.fn(), config);
  const std::string head =
      "POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
      "Authorization: Bearer " +
      tokenFor(1) + "\r\nX-Player-Name: Ann\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n";
  // One piece goes out every 125 ms. Pieces of 16 KiB need 12 rounds, about 1.5 s, inside the
  // limit; pieces of 1 KiB would need 192 rounds, 24 s, and are cut on the way.
  const struct {
    const char* what;
    std::size_t piece;
    bool answered;
  } cases[] = {
      {"at 128 KiB/s, past the 1 s", 16 * 1024, true},
      {"at 8 KiB/s", 1024, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    RawClient c(server.port());
    ASSERT_TRUE(c.send(head));
    const auto t0 = Clock::now();
    bool sent = true;
    // Ends early when the server has closed the connection and a send fails, or after 10 s if it
    // never does. substr shortens the last piece if needed.
    for (std::size_t at = 0; sent && at < body.size() && Clock::now() - t0 < 10s; at += k.piece) {
      sent = c.send(std::string_view(body).substr(at, k.piece));
      std::this_thread::sleep_for(125ms);
    }
    const std::string answer = c.readUntilClosed(Clock::now() + 10s);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (k.answered) {
      EXPECT_EQ(statusOf(answer), 201) << answer;
      // Shows that the body really took longer than the base limit, so the extra time for its size
      // was used.
      EXPECT_GT(seconds, 1.0);
    } else {
      EXPECT_EQ(answer, "");
      // The cut is due at about 4 s. The lower bound catches a server that drops the size
      // allowance, the upper one a server that lets the trickle go on.
      EXPECT_GT(seconds, 3.5);
      EXPECT_LT(seconds, 8.0) << "the trickle was not cut";
    }
  }
  EXPECT_NE(server.log().find("127.0.0.1: timed out: the request (196608 bytes) not in 4 s"),
            std::string::npos)
      << server.log();
}

TEST(ScoreServerTransport, StopSendsTheAnswersUnderWayAndClosesTheRest) {
  FakeVerifier v;
  v.add("late", okVerdict(0, 10));
  RunningScoreServer server(v.fn());
  RawClient idle(server.port());
  ASSERT_TRUE(idle.connected());
  // The verifier is held first, then the post is awaited there, so the stop is certain to meet an
  // answer under way.
  v.hold();
  auto posted = std::async(std::launch::async, [&] {
    auto c = server.client();
    auto r = post(*c, "late", postHeaders(tokenFor(1)));
    return r ? r->status : -1;
  });
  while (v.waiting() < 1) std::this_thread::sleep_for(2ms);

  // The join returns only if stop() does, and the verifier is still held here. A stop() that
  // waited for the last answer would hang at this point.
  std::thread([&] { server.stop(); }).join();
  EXPECT_TRUE(idle.closedBy(Clock::now() + 5s));
  EXPECT_FALSE(RawClient(server.port()).connected()) << "it still takes connections";
  EXPECT_TRUE(server.running()) << "it ended with an answer under way";
  v.open();
  EXPECT_EQ(posted.get(), 201);
  // The server ends on its own after the last answer, a little after the client has it, so this is
  // polled for up to 10 s.
  for (const auto until = Clock::now() + 10s; server.running() && Clock::now() < until;)
    std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(server.running());
}

TEST(ScoreServerTransport, ListensOnIPv6) {
  FakeVerifier v;
  ScoreServerConfig config;
  config.host = "::1";
  std::unique_ptr<RunningScoreServer> server;
  // A machine without IPv6 makes the constructor throw, and the test is then skipped. The pointer
  // lets the server outlive the try block.
  try {
    server = std::make_unique<RunningScoreServer>(v.fn(), config);
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << "no IPv6 loopback here: " << e.what();
  }
  httplib::Client c("::1", server->port());
  auto r = c.Get("/healthz");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

TEST(ScoreServerTransport, ASecondServerOnThePortExitsWithOneLine) {
#ifndef ZELVORO_SCORE_SERVER
  GTEST_SKIP() << "this build has no score server program";
#else
  FakeVerifier v;
  RunningScoreServer first(v.fn());
  // The second server gets a database of its own, so the port is the only thing the two share.
  test::ScratchDir dir;
  // `timeout` ends a second server that did start, as the old one did.
  const std::string command =
      "timeout 60 " ZELVORO_SCORE_SERVER " --listen 127.0.0.1:" + std::to_string(first.port()) +
      " --database sqlite:" + dir.path() + "/other.db 2>&1 >/dev/null";
  // In the command `2>&1` comes before `>/dev/null`, so the pipe carries stderr alone and stdout
  // is dropped. The other order would leave nothing to read.
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string err;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) err += buf;
  // Called once the output has been read to its end. `timeout` exits with 124 when it had to stop
  // the program, so the expected 1 can only be a server that gave up by itself.
  const int status = ::pclose(p);
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 1) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("in use"), std::string::npos) << err;
  // The failed start must not have disturbed the server that holds the port.
  EXPECT_EQ(first.client()->Get("/healthz")->status, 200);
#endif
}

}  // namespace
}  // namespace zel
