// How the storage is shared out, from many addresses of the loopback
// network: each player and each address keeps at most its share, and a
// full store makes room from the replays that hold no board place before
// it refuses anyone.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <nlohmann/json.hpp>

#include <string>

#include "server/score_fixture.h"

namespace zel {
namespace {

using nlohmann::json;
using test::FakeVerifier;
using test::okVerdict;
using test::postHeaders;
using test::RunningScoreServer;
using test::tokenFor;

// A client whose connections come from `from`, an address of 127.0.0.0/8.
std::unique_ptr<httplib::Client> clientFrom(RunningScoreServer& server, const std::string& from) {
  auto c = server.client();
  c->set_socket_options([from](socket_t fd) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  });
  return c;
}

// A body of exactly ten bytes, so the sizes below add up plainly.
std::string body10(const std::string& name) {
  std::string b = name;
  b.resize(10, '.');
  return b;
}

struct Storage {
  FakeVerifier verifier;
  std::unique_ptr<RunningScoreServer> server;

  explicit Storage(ScoreRules rules) {
    rules.runsPerAddressHour = 1000;
    rules.newPlayersPerAddressDay = 1000;
    server = std::make_unique<RunningScoreServer>(verifier.fn(),
                                                  ScoreServerConfig{.rules = std::move(rules)});
  }
  // Posts `name` (ten bytes) as a run of `score` in Classic.
  httplib::Result post(const std::string& from, int player, const std::string& name,
                       std::int64_t score) {
    verifier.add(body10(name), okVerdict(0, score));
    return clientFrom(*server, from)
        ->Post("/api/v1/runs", postHeaders(tokenFor(player)), body10(name),
               "application/octet-stream");
  }
  std::int64_t id(const httplib::Result& r) {
    EXPECT_TRUE(r && r->status == 201) << (r ? r->body : "no answer");
    return r && r->status == 201 ? json::parse(r->body)["id"].get<std::int64_t>() : 0;
  }
  int replayStatus(std::int64_t id) {
    auto r = server->client()->Get("/api/v1/runs/" + std::to_string(id) + "/replay");
    return r ? r->status : 0;
  }
  std::string health() {
    auto r = server->client()->Get("/healthz");
    return r ? json::parse(r->body)["status"].get<std::string>() : "";
  }
};

TEST(ScoreStorage, AFullStoreDropsReplaysWithoutAPlaceBeforeItRefusesAnyone) {
  Storage s({.maxStorageBytes = 100});
  // One player's best and nine lesser runs fill the store.
  const std::int64_t best = s.id(s.post("127.0.0.2", 1, "best", 1000));
  std::vector<std::int64_t> lesser;
  for (int i = 0; i < 9; ++i)
    lesser.push_back(s.id(s.post("127.0.0.2", 1, "less" + std::to_string(i), 10 + i)));
  EXPECT_EQ(s.server->store().storedBytes(), 100);
  EXPECT_EQ(s.health(), "ok");

  // Others still post: the oldest replays that hold no place make room.
  for (int p = 2; p <= 4; ++p) {
    auto r = s.post("127.0.0." + std::to_string(10 + p), p, "other" + std::to_string(p), 500);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 201) << r->body;
  }
  EXPECT_EQ(s.replayStatus(best), 200);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.replayStatus(lesser[i]), 404) << i;
  for (int i = 3; i < 9; ++i) EXPECT_EQ(s.replayStatus(lesser[i]), 200) << i;
  EXPECT_EQ(s.server->store().storedBytes(), 100);
  EXPECT_EQ(s.health(), "ok");

  // Only places left: the store is full, and says so.
  for (int p = 5; p <= 10; ++p)
    s.id(s.post("127.0.1." + std::to_string(p), p, "p" + std::to_string(p), 100 + p));
  auto full = s.post("127.0.2.1", 11, "late", 5);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->status, 503);
  EXPECT_NE(full->body.find("storage full"), std::string::npos);
  EXPECT_EQ(s.health(), "degraded");
}

TEST(ScoreStorage, EachAddressAndEachPlayerKeepsAtMostItsShare) {
  Storage s({.playerStorageBytes = 20, .addressStorageBytes = 30});
  // Three players behind one address fill its share with their places...
  for (int p = 1; p <= 3; ++p) s.id(s.post("127.0.0.2", p, "crowd" + std::to_string(p), 100));
  auto fourth = s.post("127.0.0.2", 4, "crowd4", 100);
  ASSERT_TRUE(fourth);
  EXPECT_EQ(fourth->status, 413) << fourth->body;
  EXPECT_NE(fourth->body.find("this address"), std::string::npos) << fourth->body;
  // ...and nobody else's posts are refused for it.
  const std::int64_t best = s.id(s.post("127.0.0.3", 5, "best", 900));

  // A player's runs without a place give way to their next ones.
  const std::int64_t first = s.id(s.post("127.0.0.3", 5, "first", 10));
  const std::int64_t second = s.id(s.post("127.0.0.4", 5, "second", 11));
  EXPECT_EQ(s.replayStatus(first), 404);
  EXPECT_EQ(s.replayStatus(second), 200);
  EXPECT_EQ(s.replayStatus(best), 200);
  // A new best takes the old one's place, and its replay keeps the share.
  s.id(s.post("127.0.0.4", 5, "better", 1000));
  EXPECT_EQ(s.replayStatus(best), 404);
}

}  // namespace
}  // namespace zel
