// The score server under attacks from many addresses at once: sockets that
// trickle their headers past the connection cap, bodies declared whole and
// sent in part, one address's long runs ahead of everyone's. Each test
// checks that honest clients from other addresses are still answered.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/player_identity.h"
#include "server/score_fixture.h"
#include "server/score_raw_client.h"

namespace zel {
namespace {

using namespace std::chrono_literals;
using test::askFrom;
using test::FakeVerifier;
using test::okVerdict;
using test::RawClient;
using test::RunningScoreServer;
using test::statusOf;
using test::tokenFor;
using Clock = std::chrono::steady_clock;

// Under the game's default name for the token, which is its own.
std::string postRequest(const std::string& token, const std::string& body,
                        const std::string& declared = "") {
  return "POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: Bearer " +
         token + "\r\nX-Player-Name: " + defaultPlayerName(publicPlayerId(token)) +
         "\r\nContent-Length: " + (declared.empty() ? std::to_string(body.size()) : declared) +
         "\r\n\r\n" + body;
}

const std::string kBoard = "GET /api/v1/boards/0 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

// Sockets from `addresses` addresses, `each` from every one, that send the
// start of a request and then a byte of header a second, and connect again
// as soon as the server closes one; until destroyed.
class HeaderTrickle {
 public:
  HeaderTrickle(int port, int addresses, int each) : port_(port) {
    for (int a = 0; a < addresses; ++a)
      for (int i = 0; i < each; ++i) from_.push_back("127.0.1." + std::to_string(1 + a));
    thread_ = std::thread([this] { run(); });
  }
  ~HeaderTrickle() {
    stop_ = true;
    thread_.join();
  }
  int reconnects() const { return reconnects_; }

 private:
  void open(std::size_t i) {
    sockets_[i] = RawClient(port_, from_[i]);
    sockets_[i].send("GET /api/v1/boards/0 HTTP/1.1\r\nHost: x\r\nX-Trickle: ");
  }

  void run() {
    for (std::size_t i = 0; i < from_.size(); ++i) {
      sockets_.emplace_back(port_, from_[i]);
      sockets_.back().send("GET /api/v1/boards/0 HTTP/1.1\r\nHost: x\r\nX-Trickle: ");
    }
    auto nextByte = Clock::now() + 1s;
    // Bounded: a minute at most, whatever the test does.
    for (const auto end = Clock::now() + 60s; !stop_ && Clock::now() < end;) {
      std::vector<pollfd> fds;
      for (const auto& s : sockets_) fds.push_back({s.fd(), POLLIN, 0});
      ::poll(fds.data(), fds.size(), 50);
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        std::string ignored;
        if (sockets_[i].readSome(ignored, Clock::now() + 50ms) <= 0) {
          ++reconnects_;
          open(i);
        }
      }
      if (Clock::now() >= nextByte) {
        for (auto& s : sockets_) s.send("a");
        nextByte += 1s;
      }
    }
  }

  const int port_;
  std::vector<std::string> from_;
  std::vector<RawClient> sockets_;
  std::atomic<bool> stop_{false};
  std::atomic<int> reconnects_{0};
  std::thread thread_;
};

// 16 addresses with 8 sockets each, twice the cap, trickling headers and
// coming back when closed: reads and posts from other addresses still go
// through, and the tricklers are cut.
TEST(ScoreServerPressure, TricklingAddressesPastTheCapLeaveRoomForHonestClients) {
  constexpr int kHonest = 40;
  FakeVerifier v;
  for (int i = 0; i < kHonest; ++i) v.add("honest " + std::to_string(i), okVerdict(0, i));
  ScoreServerConfig config;
  config.connections = 64;
  config.connectionsPerAddress = 8;
  RunningScoreServer server(v.fn(), config);
  HeaderTrickle attack(server.port(), 16, 8);
  std::this_thread::sleep_for(1500ms);  // the cap is reached, the trickle under way

  int read = 0, posted = 0;
  for (int i = 0; i < kHonest; ++i) {
    const std::string from = "127.0.2." + std::to_string(1 + i);
    read += askFrom(server.port(), from, kBoard, 10s) == 200;
    posted += askFrom(server.port(), from, postRequest(tokenFor(i), "honest " + std::to_string(i)),
                      10s) == 201;
  }
  EXPECT_GE(read, kHonest * 95 / 100);
  EXPECT_GE(posted, kHonest * 95 / 100);
  EXPECT_GT(attack.reconnects(), 0) << "no trickler was cut";
  EXPECT_NE(server.log().find("while the server is busy"), std::string::npos) << server.log();
}

// Bodies declared whole and sent in part, from 8 addresses: memory for each
// is taken by its declared length, so past the budget a body gets 503 at
// once, and an honest post takes the memory of the one that stalled.
TEST(ScoreServerPressure, HalfSentBodiesKeepWithinTheirMemory) {
  constexpr int kAddresses = 8, kEach = 3, kHonest = 20;
  constexpr std::size_t kDeclared = 1 << 20;
  FakeVerifier v;
  for (int i = 0; i < kHonest; ++i)
    v.add("honest " + std::to_string(i) + std::string(10000, 'h'), okVerdict(0, i));
  ScoreServerConfig config;
  config.bodyMemory = kAddresses * kDeclared;  // an address may hold one
  RunningScoreServer server(v.fn(), config);

  std::vector<RawClient> half;
  int refused = 0;
  for (int a = 0; a < kAddresses; ++a)
    for (int i = 0; i < kEach; ++i) {
      RawClient c(server.port(), "127.0.3." + std::to_string(1 + a));
      ASSERT_TRUE(c.send(
          postRequest(tokenFor(100 + a), std::string(600 * 1024, 'x'), std::to_string(kDeclared))));
      const std::string answer = c.readAnswer(Clock::now() + (i == 0 ? 300ms : 10s));
      if (i == 0) {
        EXPECT_EQ(answer, "") << "a body within the address's share was refused";
        half.push_back(std::move(c));
      } else {
        EXPECT_EQ(statusOf(answer), 503) << answer;
        EXPECT_NE(answer.find("Retry-After: 5"), std::string::npos) << answer;
        ++refused;
      }
    }
  EXPECT_EQ(refused, kAddresses * (kEach - 1));
  std::this_thread::sleep_for(1500ms);  // they have stalled

  int posted = 0;
  for (int i = 0; i < kHonest; ++i)
    posted +=
        askFrom(server.port(), "127.0.4." + std::to_string(1 + i),
                postRequest(tokenFor(i), "honest " + std::to_string(i) + std::string(10000, 'h')),
                10s) == 201;
  EXPECT_EQ(posted, kHonest);
  // The stalled body that gave its memory to the first honest post was
  // answered 503; the honest ones gave it back as they were answered.
  int evicted = 0;
  for (auto& c : half) evicted += statusOf(c.readAnswer(Clock::now() + 200ms)) == 503;
  EXPECT_EQ(evicted, 1);
  EXPECT_NE(server.log().find("a body that stalled gave its memory"), std::string::npos)
      << server.log();
}

// One worker, one address with ten runs waiting: a post from another
// address is verified next, not after the ten.
TEST(ScoreServerPressure, TheVerificationQueueTakesAddressesInTurn) {
  constexpr int kMany = 10;
  FakeVerifier v;
  for (int i = 0; i < kMany; ++i) v.add("long " + std::to_string(i), okVerdict(0, i));
  v.add("honest", okVerdict(0, 1));
  ScoreServerConfig config;
  config.workers = 1;
  config.queue = 32;
  RunningScoreServer server(v.fn(), config);
  v.hold();
  std::vector<RawClient> many;
  for (int i = 0; i < kMany; ++i) {
    many.emplace_back(server.port(), "127.0.5.1");
    ASSERT_TRUE(many.back().send(postRequest(tokenFor(i), "long " + std::to_string(i))));
  }
  for (const auto until = Clock::now() + 20s;
       (v.waiting() < 1 || server.verifyQueued() < kMany - 1) && Clock::now() < until;)
    std::this_thread::sleep_for(5ms);
  ASSERT_EQ(server.verifyQueued(), kMany - 1);
  RawClient honest(server.port(), "127.0.5.2");
  ASSERT_TRUE(honest.send(postRequest(tokenFor(50), "honest")));
  for (const auto until = Clock::now() + 20s;
       server.verifyQueued() < kMany && Clock::now() < until;)
    std::this_thread::sleep_for(5ms);
  v.open();
  EXPECT_EQ(statusOf(honest.readUntilClosed(Clock::now() + 20s)), 201);
  const auto order = v.verified();
  ASSERT_EQ(order.size(), std::size_t(kMany + 1));
  EXPECT_EQ(order[1], "honest") << "it waited behind the other address's runs";
}

}  // namespace
}  // namespace zel
