// The kept replay corpus: replays recorded under each rules this build can
// play, held to the verdicts they got when they were recorded. A change that
// moves any of them changed what the same inputs do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/rules.h"
#include "replay/replay_corpus.h"
#include "replay/replay_verdict.h"
#include "support/test_world.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What to do when a kept replay's verdict moved: for this build's own
// rules, the rules were changed; for older ones, their switches no longer
// give the game they made.
std::string advice(int rules) {
  if (rules == kRules)
    return "This change alters what the same inputs do: raise kRules in src/core/rules.h (and "
           "keep the old behaviour as a switch in its table where the differences are few), "
           "then record the corpus of the new rules with tools/record-replay-corpus.sh. See "
           "docs/replays.md.";
  return "These were recorded by an older version: the switches of rules " + std::to_string(rules) +
         " in src/core/rules.cpp must still give the game those rules made. See docs/replays.md.";
}

TEST(ReplayCorpus, EveryKeptReplayKeepsTheVerdictItWasRecordedWith) {
  const fs::path root = ZELVORO_REPLAY_CORPUS;
  ASSERT_TRUE(fs::is_directory(root / ("rules" + std::to_string(kRules))))
      << "no corpus recorded under rules " << kRules
      << ": record one with tools/record-replay-corpus.sh (docs/replays.md)";
  int checked = 0;
  for (const Rules& rules : playableRules()) {
    const fs::path dir = root / ("rules" + std::to_string(rules.number));
    if (!fs::is_directory(dir)) continue;
    std::ifstream verdicts(dir / test::kCorpusVerdicts);
    ASSERT_TRUE(verdicts) << dir << " has no " << test::kCorpusVerdicts;
    std::string line;
    while (std::getline(verdicts, line)) {
      const std::size_t sp = line.find(' ');
      ASSERT_NE(sp, std::string::npos) << "a line of " << dir / test::kCorpusVerdicts;
      const std::string name = line.substr(0, sp), want = line.substr(sp + 1);
      const fs::path file = dir / (name + ".replay");
      ASSERT_TRUE(fs::exists(file)) << file << " is missing";
      const std::string got = verdictJson(verifyReplay(readAll(file), test::gameAtlas()));
      EXPECT_EQ(got, want) << file << " now gives another verdict than when it was recorded.\n"
                           << advice(rules.number);
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

// A watcher of a run sees the play that gave the verdict and no other: a
// file of format 1 names no rules and is played under each until one
// agrees, the watcher starting over before each play.
TEST(ReplayCorpus, AWatcherSeesOnlyThePlayThatGaveTheVerdict) {
  struct Counting final : RunWatcher {
    void startOver() override {
      ++plays;
      steps = 0;
    }
    void stepped(const World&, long long) override { ++steps; }
    int plays = 0;
    long long steps = 0;
  };
  ReplayChecker checker(test::gameAtlas());
  int formatOne = 0;
  for (const Rules& rules : playableRules()) {
    const fs::path dir = fs::path(ZELVORO_REPLAY_CORPUS) / ("rules" + std::to_string(rules.number));
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().extension() != ".replay") continue;
      const std::string bytes = readAll(e.path());
      Counting watch;
      const ReplayVerdict v = checker.verify(bytes, &watch);
      if (v.kind != ReplayVerdict::Kind::ok) continue;
      EXPECT_EQ(watch.steps, v.steps) << e.path();
      if (v.version == 1 && v.rules == 1) {
        ++formatOne;
        EXPECT_EQ(watch.plays, 2) << e.path() << ": rules 2 first, then 1";
      }
    }
  }
  EXPECT_GT(formatOne, 0);
}

// Rules this build cannot play are refused in so many words, never taken
// for a run that differs: newer ones, and a file whose header names rules no
// build had.
TEST(ReplayCorpus, RulesThisBuildCannotPlayAreRefusedInWords) {
  const fs::path dir = fs::path(ZELVORO_REPLAY_CORPUS) / ("rules" + std::to_string(kRules));
  const std::string good = readAll(dir / "scripted_classic_0.replay");
  ASSERT_FALSE(good.empty());
  const std::string named = "\"rules\":" + std::to_string(kRules);
  ASSERT_NE(good.find(named), std::string::npos);
  for (const int other : {kRules + 1, 1000}) {
    std::string bytes = good;
    bytes.replace(bytes.find(named), named.size(), "\"rules\":" + std::to_string(other));
    const ReplayVerdict v = verifyReplay(bytes, test::gameAtlas());
    EXPECT_EQ(v.kind, ReplayVerdict::Kind::other_rules);
    EXPECT_EQ(verdictJson(v), "{\"diverged_at\":null,\"error\":\"recorded under rules " +
                                  std::to_string(other) + "; this build checks rules " +
                                  std::to_string(kRules) +
                                  "\",\"ok\":false,\"score\":0,\"steps\":0}");
  }
}

}  // namespace
}  // namespace zel
