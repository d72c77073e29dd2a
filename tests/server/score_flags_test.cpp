// The look for input no person makes: programs that play the game are
// marked for a moderator, still ranked, and no run the tests record from
// their scripted players is marked.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <set>

#include "gameplay/o_bomb.h"
#include "replay/menu_player.h"
#include "replay/replay_corpus.h"
#include "replay/replay_fixture.h"
#include "replay/replay_verdict.h"
#include "server/score_fixture.h"
#include "server/score_flags.h"
#include "support/test_world.h"

namespace zel {
namespace {

using nlohmann::json;
using test::postHeaders;
using test::RunningScoreServer;
using test::tokenFor;

InputEvent at(InputEvent::Kind kind, double x, double y) {
  InputEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  return e;
}

InputEvent lift() {
  InputEvent e;
  e.kind = InputEvent::Kind::up;
  return e;
}

// One Classic run played by `decide`, which gives each step's input from
// the world as the last step left it, until a dialog ends the run or
// `steps` pass; then back to the menu. The replay's bytes.
using Decide = std::function<std::vector<InputEvent>(const World&, int step)>;
std::string botRun(const Decide& decide, int steps, std::uint64_t seed = 3) {
  test::RecordedGame t(seed);
  t.game.game->startScreen = "game";
  t.game.game->startMode = kModeClassic;
  test::MenuPlayer p(t);
  p.until("game");
  for (int n = 1; n <= steps; ++n) {
    const World& w = t.world();
    if (w.exists<o_dialog_continue>() || w.exists<o_dialog_over>()) break;
    for (const InputEvent& e : decide(w, n)) t.queue(e);
    t.step();
  }
  t.queue(lift());
  t.step();
  if (t.world().exists<o_dialog_continue>()) {
    p.steps(15);
    p.tap<o_button_menu2>();
  }
  p.leave();
  t.recorder.finishLaunch();
  return t.files.empty() ? "" : t.shelf.read(t.files.front()).value_or("");
}

// Holds the finger down and puts it at one corner of the canvas, then the
// other, step after step.
std::string teleporter() {
  return botRun(
      [](const World&, int n) -> std::vector<InputEvent> {
        const bool far = n % 2 == 0;
        return {at(n == 1 ? InputEvent::Kind::down : InputEvent::Kind::move, far ? 760 : 8,
                   far ? 1272 : 8)};
      },
      120);
}

// Taps the middle of the canvas every 5 steps.
std::string clockwork() {
  return botRun(
      [](const World&, int n) -> std::vector<InputEvent> {
        if (n % 5 == 1) return {at(InputEvent::Kind::down, 384, 900)};
        if (n % 5 == 2) return {lift()};
        return {};
      },
      400);
}

// Sees each throw the step it comes into view and at once presses beside
// what it threw and goes through each in turn, keeping clear of bombs.
std::string quickDraw() {
  auto seen = std::make_shared<std::set<std::uint64_t>>();
  auto targets = std::make_shared<std::vector<std::uint64_t>>();
  auto holding = std::make_shared<bool>(false);
  return botRun(
      [=](const World& w, int) -> std::vector<InputEvent> {
        std::vector<const FlyingObject*> bombs;
        for (const FlyingObject* f : w.all<FlyingObject>()) {
          if (f->as<o_bomb>()) {
            bombs.push_back(f);
            continue;
          }
          if (seen->insert(f->seq()).second) targets->push_back(f->seq());
        }
        // The next target still flying, where the controller will see it.
        const FlyingObject* next = nullptr;
        while (!targets->empty() && !next) {
          for (const FlyingObject* f : w.all<FlyingObject>())
            if (f->seq() == targets->front()) next = f;
          if (!next) targets->erase(targets->begin());
        }
        if (!next) {
          if (!*holding) return {};
          *holding = false;
          return {lift()};
        }
        const double x = next->x + next->moveVectorX, y = next->y + next->moveVectorY;
        for (const FlyingObject* b : bombs)
          if (std::hypot(b->x + b->moveVectorX - x, b->y + b->moveVectorY - y) < 150) {
            targets->erase(targets->begin());
            *holding = false;
            return {lift()};
          }
        if (!*holding) {
          *holding = true;
          return {at(InputEvent::Kind::down, x - 60, y)};
        }
        return {at(InputEvent::Kind::move, x, y)};
      },
      3000);
}

std::vector<std::string> findingsOf(const std::string& replay,
                                    PlayWatch::Figures* figures = nullptr) {
  ReplayChecker checker(test::gameAtlas());
  PlayWatch watch;
  const ReplayVerdict v = checker.verify(replay, &watch);
  EXPECT_EQ(v.kind, ReplayVerdict::Kind::ok) << v.error;
  if (figures) *figures = watch.figures();
  return watch.findings();
}

bool saysOnce(const std::vector<std::string>& findings, const std::string& what) {
  int n = 0;
  for (const std::string& f : findings) n += f.find(what) != std::string::npos;
  return n == 1 && findings.size() == 1;
}

TEST(ScoreFlags, ProgramsThatPlayAreFoundOut) {
  const struct {
    const char* what;
    std::string replay;
    std::string says;
  } bots[] = {
      {"corner to corner", teleporter(), "a held touch jumped across the canvas"},
      {"a tap every 5 steps", clockwork(), "strokes like clockwork"},
      {"a press the step a throw shows", quickDraw(), "reactions faster than a person's"},
  };
  for (const auto& b : bots) {
    PlayWatch::Figures f;
    const auto findings = findingsOf(b.replay, &f);
    EXPECT_TRUE(saysOnce(findings, b.says))
        << b.what << ": " << (findings.empty() ? "nothing found" : findings.front()) << "; jumps "
        << f.jumps << ", even " << f.evenRun << ", reactions " << f.reactions << " median "
        << f.medianReaction;
  }
}

// A watch that starts over keeps nothing of what it saw before: a run
// after a program's reads as it does to a new watch.
TEST(ScoreFlags, AWatchStartingOverForgetsThePlayBefore) {
  test::RecordedGame game(8);
  const std::string honest = test::playScriptedClassic(game).replay;
  PlayWatch::Figures fresh;
  ASSERT_TRUE(findingsOf(honest, &fresh).empty());

  ReplayChecker checker(test::gameAtlas());
  PlayWatch watch;
  ASSERT_EQ(checker.verify(clockwork(), &watch).kind, ReplayVerdict::Kind::ok);
  ASSERT_FALSE(watch.findings().empty());
  ASSERT_EQ(checker.verify(honest, &watch).kind, ReplayVerdict::Kind::ok);
  EXPECT_TRUE(watch.findings().empty()) << watch.findings().front();
  const PlayWatch::Figures again = watch.figures();
  EXPECT_EQ(again.jumps, fresh.jumps);
  EXPECT_EQ(again.longestMove, fresh.longestMove);
  EXPECT_EQ(again.evenRun, fresh.evenRun);
  EXPECT_EQ(again.evenApart, fresh.evenApart);
  EXPECT_EQ(again.reactions, fresh.reactions);
  EXPECT_EQ(again.medianReaction, fresh.medianReaction);
}

// Every run the corpus records by its scripted players (every way into a
// run, fingers held, a long run chaining slashes, the fuzzer's seeds) and
// that verifies: none may be marked. What they come to is printed, to see
// how far each is from the limits.
TEST(ScoreFlags, NoHonestRunOfTheReplayCorpusIsFlagged) {
  const std::vector<test::CorpusFile> corpus = test::recordReplayCorpus(ZELVORO_FUZZ_REPLAY_SEEDS);
  ReplayChecker checker(test::gameAtlas());
  int honest = 0;
  for (const test::CorpusFile& f : corpus) {
    PlayWatch watch;
    const ReplayVerdict v = checker.verify(f.bytes, &watch);
    if (v.kind != ReplayVerdict::Kind::ok) continue;
    ++honest;
    const PlayWatch::Figures g = watch.figures();
    std::printf(
        "%-24s %5lld steps: longest held move %6.1f, %d presses evenly apart,"
        " median reaction %4.1f steps of %d\n",
        f.name.c_str(), static_cast<long long>(v.steps), g.longestMove, g.evenRun, g.medianReaction,
        g.reactions);
    EXPECT_TRUE(watch.findings().empty()) << f.name << ": " << watch.findings().front();
  }
  EXPECT_GE(honest, 20);
}

// Posted, a bot's run is stored and ranked like any other, and listed for
// the moderators with what was found; an honest one is not listed.
TEST(ScoreFlags, AFlaggedRunIsRankedAndListedForAModerator) {
  RunningScoreServer server(workerVerifier(test::gameAtlas()));
  auto c = server.client();
  const std::string bot = clockwork();
  auto botPost = c->Post("/api/v1/runs", postHeaders(std::string(test::kTestPlayerToken), "Bot"),
                         bot, "application/octet-stream");
  ASSERT_TRUE(botPost);
  ASSERT_EQ(botPost->status, 201) << botPost->body;
  const std::int64_t id = json::parse(botPost->body)["id"];
  // The thing to watch it with: the page plays /play/#watch=ID from this.
  EXPECT_EQ(c->Get("/api/v1/runs/" + std::to_string(id) + "/replay")->body, bot);

  test::RecordedGame other(8);
  const std::string honest = test::playScriptedClassic(other).replay;
  auto honestPost = c->Post("/api/v1/runs", postHeaders(std::string(test::kTestPlayerToken)),
                            honest, "application/octet-stream");
  ASSERT_EQ(honestPost->status, 201) << honestPost->body;

  const auto flagged = server.store().flaggedRuns();
  ASSERT_EQ(flagged.size(), 1u);
  EXPECT_EQ(flagged[0].run, id);
  ASSERT_EQ(flagged[0].reasons.size(), 1u);
  EXPECT_NE(flagged[0].reasons[0].find("strokes like clockwork"), std::string::npos);
  EXPECT_EQ(server.store().board(kModeClassic, 10, 0).size(), 1u);  // one player: their best
  EXPECT_NE(server.log().find("flagged: strokes like clockwork"), std::string::npos)
      << server.log();
}

}  // namespace
}  // namespace zel
