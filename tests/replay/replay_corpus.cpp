/*
 * Plays scripted games one after another, collects the replay files they kept as named byte
 * strings, and adds altered copies of the first run and seed files read from a folder. Each group
 * plays on a RecordedGame of its own, so no run builds on another group's state. The order of the
 * list is fixed, which lets callers match results by index.
 */
#include "replay/replay_corpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "menus/mode_buttons.h"
#include "replay/menu_player.h"
#include "replay/replay_fixture.h"

namespace zel::test {

namespace {

// The launch must be finished before the files are read. The suffix is the run's index in t.files,
// so a skipped empty name leaves a gap in the numbers. A file the shelf can't read still gets an
// entry, with no bytes.
void keepRuns(std::vector<CorpusFile>& out, const std::string& name, RecordedGame& t) {
  t.recorder.finishLaunch();
  for (std::size_t i = 0; i < t.files.size(); ++i)
    if (!t.files[i].empty())
      out.push_back({name + "_" + std::to_string(i), t.shelf.read(t.files[i]).value_or("")});
}

// Copies of a good run that must not pass: edited and signed again (the
// file writer signs), edited and not, cut short, damaged, empty, too large.
void tamperedCopies(std::vector<CorpusFile>& out, const Replay& r, const std::string& good) {
  // Each copy starts again from the untouched run, so it carries one change only.
  Replay raised = r;
  raised.result.score += 1000;
  out.push_back({"tampered_score_raised", formatReplay(raised)});
  Replay moved = r;
  for (ScriptEvent& e : moved.events)
    if (e.event.kind == InputEvent::Kind::down) {
      // The press moves 7 towards 384 from either side: 380 becomes 387, 384 becomes 377. Only the
      // first press is changed.
      e.event.x += e.event.x < 384 ? 7 : -7;
      break;
    }
  out.push_back({"tampered_press_moved", formatReplay(moved)});
  Replay checked = r;
  if (!checked.checkpoints.empty()) checked.checkpoints.front().hash ^= 1;
  out.push_back({"tampered_checkpoint", formatReplay(checked)});
  Replay seeded = r;
  seeded.header.run_seed ^= 1;
  out.push_back({"tampered_seed", formatReplay(seeded)});
  Replay starred = r;
  starred.header.stars += 63;
  out.push_back({"tampered_stars", formatReplay(starred)});

  std::string unsigned_ = good;
  // The text is edited without formatReplay, so the checksum stays that of the old score. The last
  // match is the one replaced.
  const std::string score = "\"score\":" + std::to_string(r.result.score);
  if (const std::size_t at = unsigned_.rfind(score); at != std::string::npos)
    unsigned_.replace(at, score.size(), "\"score\":" + std::to_string(r.result.score + 1));
  out.push_back({"tampered_checksum_left", unsigned_});
  out.push_back({"cut_short", good.substr(0, good.size() / 2)});
  std::string damaged = good;
  damaged[3] = 'Z';
  out.push_back({"damaged_magic", damaged});
  out.push_back({"empty", ""});
  // The first line is 17 bytes, so the file is that much over the limit.
  out.push_back({"too_large", "ZELVORO-REPLAY 3\n" + std::string(kReplayMaxBytes, '#')});
}

}  // namespace

std::vector<CorpusFile> recordReplayCorpus(const std::string& fuzzSeeds) {
  std::vector<CorpusFile> out;
  {
    RecordedGame t(12);
    const ScriptedRun run = playScriptedClassic(t);
    keepRuns(out, "scripted_classic", t);
    if (!t.runs.empty()) tamperedCopies(out, t.runs.front(), run.replay);
  }
  struct Way {
    const char* name;
    void (*play)(RecordedGame&);
  };
  const Way ways[] = {
      {"menu_classic", playEveryWay<o_button_play>},
      {"menu_rush", playEveryWay<o_button_play2>},
      {"menu_kamikaze", playEveryWay<o_button_play3>},
      {"menu_classic_held", playHeldEveryWay<o_button_play>},
      {"menu_rush_held", playHeldEveryWay<o_button_play2>},
      {"menu_kamikaze_held", playHeldEveryWay<o_button_play3>},
  };
  for (const Way& w : ways) {
    RecordedGame t(4);
    t.game.game->startScreen = "menu";
    w.play(t);
    keepRuns(out, w.name, t);
  }
  for (const int mode : {kModeClassic, kModeKamikaze, kModeRush}) {
    RecordedGame t(5);
    t.game.game->startScreen = "game";
    t.game.game->startMode = mode;
    // Queued before the player takes its first step, so the finger is already down when the run
    // starts.
    t.queue({InputEvent::Kind::down, 40, 700});
    MenuPlayer p(t);
    p.until("game");
    p.play(300, true);
    p.leave();
    keepRuns(out, "held_from_start_" + std::to_string(mode), t);
  }
  {
    RecordedGame t(9);
    playLongClassic(t, 2400, 400);
    keepRuns(out, "long_classic", t);
  }
  // With the error code, a folder that can't be opened gives no seeds instead of an exception.
  std::error_code ec;
  std::vector<std::filesystem::path> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(fuzzSeeds, ec))
    if (entry.is_regular_file()) seeds.push_back(entry.path());
  // Directory order is unspecified; sorting keeps the corpus in the same order on every machine.
  std::sort(seeds.begin(), seeds.end());
  for (const auto& path : seeds) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out.push_back({"fuzz_seed_" + path.filename().string(), bytes.str()});
  }
  return out;
}

}  // namespace zel::test
