// Reading the boards deep: pages after a place in the index, offsets only
// near the top, and a player's own place and neighbours by their public id,
// on both stores.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "core/player_identity.h"
#include "engine/digest.h"
#include "server/score_fixture.h"

namespace zel {
namespace {

using nlohmann::json;

NewRun runOf(int player, int mode, std::int64_t score) {
  NewRun r;
  r.tokenHash = sha256Hex("token " + std::to_string(player));
  r.player = publicIdOfTokenHash(r.tokenHash);
  r.name = "p" + std::to_string(player);
  r.mode = mode;
  r.score = r.finalScore = score;
  r.gameVersion = "0.1.0";
  r.date = "2026-12-23T20:00:00Z";
  r.postedAt = 1000;
  r.replay = "replay of " + std::to_string(player) + " " + std::to_string(mode) + " " +
             std::to_string(score);
  r.replayHash = sha256Hex(r.replay);
  r.runSeed = r.replayHash.substr(0, 16);
  return r;
}

class ScoreBoardTest : public ::testing::TestWithParam<std::string> {
 protected:
  static constexpr int kPlayers = 40;

  void SetUp() override {
    db_ = test::TestDatabase::make(GetParam());
    if (!db_) GTEST_SKIP() << "no PostgreSQL test cluster (ctest starts one)";
    auto store = openScoreStore(db_->url());
    // Scores in fives, so that ties fall across page ends; a lesser run
    // of some players, and a few on the Rush board too.
    for (int p = 0; p < kPlayers; ++p) {
      bool created = false;
      store->insertRun(runOf(p, 0, 1000 - (p / 5) * 10), created);
      if (p % 7 == 0) store->insertRun(runOf(p, 0, 3), created);
      if (p % 10 == 0) store->insertRun(runOf(p, 2, 50 + p), created);
    }
    server_ = std::make_unique<test::RunningScoreServer>(verifier_.fn(),
                                                         ScoreServerConfig{.database = db_->url()});
  }
  json get(const std::string& path, int status = 200) {
    auto r = server_->client()->Get(path);
    EXPECT_TRUE(r) << path;
    if (!r) return {};
    EXPECT_EQ(r->status, status) << path << ": " << r->body;
    return json::parse(r->body, nullptr, false);
  }

  std::unique_ptr<test::TestDatabase> db_;
  test::FakeVerifier verifier_;
  std::unique_ptr<test::RunningScoreServer> server_;
};

TEST_P(ScoreBoardTest, PagesAfterAPlaceWalkTheWholeBoardInOrder) {
  const json whole = get("/api/v1/boards/0?limit=100")["entries"];
  ASSERT_EQ(whole.size(), std::size_t(kPlayers));
  // The game's and the page's first page, and offsets near the top, as before.
  EXPECT_EQ(get("/api/v1/boards/0")["entries"], json(whole.begin(), whole.begin() + 10));
  EXPECT_EQ(get("/api/v1/boards/0?limit=3&offset=12")["entries"],
            json(whole.begin() + 12, whole.begin() + 15));

  json walked = json::array();
  std::string next = "/api/v1/boards/0?limit=7";
  for (int pages = 0; !next.empty() && pages < 20; ++pages) {
    const json page = get(next);
    for (const auto& e : page["entries"]) walked.push_back(e);
    next.clear();
    if (page.contains("next"))
      next = "/api/v1/boards/0?limit=7&after_score=" + page["next"]["after_score"].dump() +
             "&after_run=" + page["next"]["after_run"].dump();
  }
  EXPECT_EQ(walked, whole);
  for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(whole[i]["rank"], i + 1);

  // After a place that is nobody's: what follows it.
  const json mid = get("/api/v1/boards/0?limit=2&after_score=955&after_run=0")["entries"];
  ASSERT_EQ(mid.size(), 2u);
  EXPECT_EQ(mid[0], whole[25]);
}

TEST_P(ScoreBoardTest, DeepOffsetsAndHalfPlacesAreRefused) {
  for (const char* bad : {"?offset=1001", "?offset=99900", "?after_score=10", "?after_run=3",
                          "?after_score=x&after_run=1", "?offset=5&after_score=10&after_run=3"}) {
    const json j = get(std::string("/api/v1/boards/0") + bad, 400);
    EXPECT_TRUE(j.contains("error")) << bad;
  }
  EXPECT_TRUE(get("/api/v1/boards/0?offset=1000")["entries"].empty());
}

TEST_P(ScoreBoardTest, APlayersPlaceAndNeighboursComeByTheirPublicId) {
  const json whole = get("/api/v1/boards/0?limit=100")["entries"];
  const std::string id = whole[17]["player"];
  const json j = get("/api/v1/players/" + id);
  EXPECT_EQ(j["player"], id);
  ASSERT_EQ(j["boards"].size(), 1u);
  const json& b = j["boards"][0];
  EXPECT_EQ(b["mode"], 0);
  EXPECT_EQ(b["rank"], 18);
  EXPECT_EQ(b["run"], whole[17]["run"]);
  EXPECT_EQ(b["entries"], json(whole.begin() + 15, whole.begin() + 20));

  // The top player, on two boards, with three around.
  const std::string top = whole[0]["player"];
  const json t = get("/api/v1/players/" + top + "?around=3");
  ASSERT_EQ(t["boards"].size(), 2u);
  EXPECT_EQ(t["boards"][0]["entries"], json(whole.begin(), whole.begin() + 4));
  EXPECT_EQ(t["boards"][1]["mode"], 2);
  EXPECT_EQ(t["boards"][1]["rank"], 4);  // 50 of the Rush board's 50, 60, 70, 80
  EXPECT_EQ(t["boards"][1]["entries"].size(), 4u);

  get("/api/v1/players/00000000", 404);
  get("/api/v1/players/XYZ", 404);
  get("/api/v1/players/" + id + "?around=11", 400);
}

INSTANTIATE_TEST_SUITE_P(Backends, ScoreBoardTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace zel
