// One checker kept for file after file, as a score server's worker keeps it,
// against a checker made for each file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "replay/replay_corpus.h"
#include "replay/replay_fixture.h"
#include "replay/replay_verdict.h"
#include "support/test_world.h"

namespace zel {
namespace {

// Every field of the verdict, so that a difference anywhere shows.
void expectSameVerdict(const ReplayVerdict& got, const ReplayVerdict& want) {
  EXPECT_EQ(got.kind, want.kind);
  EXPECT_EQ(got.error, want.error);
  EXPECT_EQ(got.game_version, want.game_version);
  EXPECT_EQ(got.date, want.date);
  EXPECT_EQ(got.run_seed, want.run_seed);
  EXPECT_EQ(got.nonce, want.nonce);
  EXPECT_EQ(got.version, want.version);
  EXPECT_EQ(got.mode, want.mode);
  EXPECT_EQ(got.score, want.score);
  EXPECT_EQ(got.first_end_score, want.first_end_score);
  EXPECT_EQ(got.continues, want.continues);
  EXPECT_EQ(got.stars, want.stars);
  EXPECT_EQ(got.steps, want.steps);
  EXPECT_EQ(got.diverged_at, want.diverged_at);
}

// The whole corpus (every mode and way into a run, continues, the fuzzer's
// seeds, and the refused, diverging, cut and tampered copies among them)
// through one checker, in the order recorded and then shuffled so that each
// file follows others than before: each verdict is a new checker's.
TEST(ReplayChecker, OneCheckerGivesEveryFileOfTheCorpusANewCheckersVerdict) {
  const std::vector<test::CorpusFile> corpus = test::recordReplayCorpus(ZELVORO_FUZZ_REPLAY_SEEDS);
  const SpriteAtlas& atlas = test::gameAtlas();
  std::vector<ReplayVerdict> alone;
  std::map<ReplayVerdict::Kind, int> kinds;
  for (const test::CorpusFile& f : corpus) {
    alone.push_back(verifyReplay(f.bytes, atlas));
    ++kinds[alone.back().kind];
  }
  // Runs that agree, differ and are refused all come through, so a checker
  // that left state behind would show on the ones after them.
  EXPECT_GE(kinds[ReplayVerdict::Kind::ok], 20);
  EXPECT_GE(kinds[ReplayVerdict::Kind::diverged], 4);
  EXPECT_GE(kinds[ReplayVerdict::Kind::refused] + kinds[ReplayVerdict::Kind::too_large], 4);

  std::vector<std::size_t> order(corpus.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::vector<std::size_t> shuffled = order;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(23));

  ReplayChecker checker(atlas);
  for (const auto& pass : {order, shuffled})
    for (const std::size_t i : pass) {
      SCOPED_TRACE(corpus[i].name);
      expectSameVerdict(checker.verify(corpus[i].bytes), alone[i]);
    }
}

// A run checked right after others that left the most behind: one stopped
// in full play (diverged at its second checkpoint), one that went to the
// background and stayed there, one whose achievement record differs from
// the last header's only as -0 from 0 (which json's == takes for one
// value), and files refused before any world was touched.
TEST(ReplayChecker, ARunAfterAStoppedOrRefusedOneGetsItsOwnVerdict) {
  test::RecordedGame t(31);
  const std::string good = test::playLongClassic(t, 1500, 200).replay;
  ASSERT_FALSE(good.empty());
  const Replay r = readReplay(good).replay;
  ASSERT_GE(r.checkpoints.size(), 2u);
  Replay stopped = r;
  stopped.checkpoints[1].hash ^= 1;
  Replay away = r;
  ScriptEvent background;
  background.step = 100;
  background.event.kind = InputEvent::Kind::background;
  away.events.insert(std::find_if(away.events.begin(), away.events.end(),
                                  [](const ScriptEvent& e) { return e.step > 100; }),
                     background);
  Replay negative = r;
  // Of a goal out of play, which no progress rewrites before it is hashed.
  nlohmann::json& list = negative.header.start["AS_list"];
  ASSERT_TRUE(list.is_array());
  const auto idle = std::find_if(list.begin(), list.end(), [](const nlohmann::json& rec) {
    return rec["active"] == 0 && rec["act_val"] == 0;
  });
  ASSERT_NE(idle, list.end());
  (*idle)["act_val"] = 0.0;
  const std::string zero = formatReplay(negative);
  (*idle)["act_val"] = -0.0;

  const SpriteAtlas& atlas = test::gameAtlas();
  const ReplayVerdict want = verifyReplay(good, atlas);
  ASSERT_EQ(want.kind, ReplayVerdict::Kind::ok) << want.error;
  ReplayChecker checker(atlas);
  for (const std::string& before :
       {formatReplay(stopped), good, formatReplay(away), formatReplay(negative),
        good.substr(0, good.size() - 9), std::string("not a replay\n"), formatReplay(stopped)}) {
    const ReplayVerdict alone = verifyReplay(before, atlas);
    expectSameVerdict(checker.verify(before), alone);
    expectSameVerdict(checker.verify(good), want);
  }
  // Held as a real both times, 0 and -0 differ only in their sign bit.
  expectSameVerdict(checker.verify(zero), want);
  expectSameVerdict(checker.verify(formatReplay(negative)),
                    verifyReplay(formatReplay(negative), atlas));
}

}  // namespace
}  // namespace zel
