/*
 * Plays a recorded run again in a private world and reports how it came out. load() sets up a game
 * on the world, begin() steps through start-up until the game calls back through runStarting and
 * runStarted, and step() then queues the recorded events of a step before the world moves. The
 * same observer callbacks note when and why the run ends and freeze its figures. Progress lives in
 * run_, which unload() replaces; the replay is only pointed to, so the caller must keep it alive.
 */
#include "replay/replay_sim.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "achievements/AS_controler.h"
#include "achievements/AS_store.h"
#include "replay/state_hash.h"
#include "sim/asset_location.h"
#include "sim/wiring.h"

namespace zel {

namespace {

// Start-up fits the display after a few steps and then opens the game
// screen; a run that has not begun by then never will.
constexpr int kMaxStartSteps = 300;
// 2^53: up to here a double holds whole numbers exactly.
constexpr long long kMaxWhole = 1LL << 53;
// The game's records are about 250 bytes each, 211 of them.
constexpr std::size_t kKeptRecords = 512;
// With 512 places, the kept sources come to at most 1 MiB as JSON text.
constexpr std::size_t kKeptRecordBytes = 2048;

// Accepts only JSON integers, so 1.0 is refused. A value out of range is still stored in out,
// which therefore means something only when the result is true.
bool whole(const nlohmann::json& j, long long lo, long long hi, long long& out) {
  if (!j.is_number_integer()) return false;
  // A huge unsigned value would wrap in the conversion below: 2^64 - 1 would come out as -1, which
  // the timers' range accepts.
  if (j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(kMaxWhole))
    return false;
  out = j.get<long long>();
  return out >= lo && out <= hi;
}

bool colour(const nlohmann::json& j, Color& out) {
  if (!j.is_array() || j.size() != 3) return false;
  long long c[3];
  // The channels are gathered aside, so out stays as it was unless all three are good.
  for (int i = 0; i < 3; ++i)
    if (!whole(j[static_cast<std::size_t>(i)], 0, 255, c[i])) return false;
  out = {static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2])};
  return true;
}

// Equal in everything a reader of the value could tell: the same kinds all
// through, numbers held the same way with the same bits. (json's own ==
// takes 1, 1.0 and -0.0 for one value; they are written differently.)
bool identical(const nlohmann::json& a, const nlohmann::json& b) {
  using V = nlohmann::json::value_t;
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case V::object: {
      if (a.size() != b.size()) return false;
      // Objects keep their keys sorted, so two equal ones line up pair by pair whatever order
      // their text had.
      for (auto i = a.begin(), k = b.begin(); i != a.end(); ++i, ++k)
        if (i.key() != k.key() || !identical(*i, *k)) return false;
      return true;
    }
    case V::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!identical(a[i], b[i])) return false;
      return true;
    }
    case V::number_float: {
      const double x = a.get<double>(), y = b.get<double>();
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    default:
      // The types are already known to match, so == converts nothing here.
      return a == b;
  }
}

}  // namespace

// Appends the records in list order and returns null, or returns the reason at the first bad one.
// The cache goes by position: a record that has moved to another index is decoded again.
const char* ReplaySim::startRecords(const nlohmann::json& list, std::vector<AS_record>& out) {
  const char* const bad = "the start state's AS_list holds a record the game cannot";
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const nlohmann::json& record = list[i];
    if (i < decoded_.size() && identical(decoded_[i].source, record)) {
      out.push_back(decoded_[i].record);
      continue;
    }
    // The achievement file's own reader says what a record may hold, of the
    // record as the file would have it (a parsed line reads back as itself).
    const std::size_t bytes = record.is_object() ? record.dump().size() : 0;
    auto decoded = record.is_object() && bytes <= as_file::kMaxLineBytes
                       ? as_file::decodeRecordValue(record)
                       : std::nullopt;
    if (!decoded) return bad;
    // Only records of the game's own size are kept, a few hundred at most,
    // so that no header can make a worker hold much between runs.
    if (keepDecoded_ && i <= decoded_.size() && i < kKeptRecords && bytes <= kKeptRecordBytes) {
      // The cache has no gaps, since an index must mean the same place in the list. If it holds 3
      // records and the one at index 3 is too big to keep, index 4 is not kept either. This is a
      // copy because the decoded record itself is moved into out below.
      DecodedRecord kept{record, *decoded};
      if (i < decoded_.size())
        decoded_[i] = std::move(kept);
      else
        decoded_.push_back(std::move(kept));
    }
    out.push_back(std::move(*decoded));
  }
  return nullptr;
}

// Checks and stores field by field, so a refusal midway leaves the game partly set; null means
// everything was taken.
const char* ReplaySim::applyStart(Game& game) {
  const ReplayHeader& h = replay_->header;
  const nlohmann::json& j = h.start;
  GameState& s = game.state;
  auto field = [&](const char* key) -> const nlohmann::json* {
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
  };
  long long v = 0;
  for (auto [key, target] :
       {std::pair{"highScoreC", &s.highScoreC}, std::pair{"highScoreZ", &s.highScoreZ},
        std::pair{"highScoreR", &s.highScoreR}}) {
    const nlohmann::json* f = field(key);
    if (!f || !whole(*f, 0, kMaxWhole, *target))
      return "the start state's best scores are not 0..2^53";
  }
  const nlohmann::json* f = field("sound");
  if (!f || !whole(*f, 0, 1, v)) return "the start state's sound is not 0 or 1";
  s.sound = static_cast<int>(v);
  f = field("purchased_balls");
  if (!f || !f->is_array() || f->size() != s.purchased_balls.size())
    return "the start state's purchased_balls are not 13 flags";
  for (std::size_t i = 0; i < s.purchased_balls.size(); ++i) {
    if (!whole((*f)[i], 0, 1, v)) return "the start state's purchased_balls are not 13 flags";
    s.purchased_balls[i] = static_cast<int>(v);
  }
  f = field("back_color1");
  const nlohmann::json* f2 = field("back_color2");
  if (!f || !f2 || !colour(*f, s.back_color1) || !colour(*f2, s.back_color2))
    return "the start state's background colours are not [r, g, b]";
  f = field("between_colors");
  // The negated test also refuses NaN, which fails both comparisons.
  if (!f || !f->is_number() || !(f->get<double>() >= 0 && f->get<double>() <= 1))
    return "the start state's between_colors is not 0..1";
  s.between_colors = f->get<double>();
  f = field("AS_list");
  if (!f || !f->is_array() || f->size() > as_file::kMaxRecords)
    return "the start state's AS_list is not a list of records";
  // Decoded aside first, so a bad record leaves the game's own list untouched.
  std::vector<AS_record> list;
  if (const char* why = startRecords(*f, list)) return why;
  s.AS_list = std::move(list);
  f = field("AS_timers");
  // The timers are optional: without the field, or without a controller in the world, they stay as
  // they are and go unchecked.
  if (auto* as = game.world.first<AS_controler>(); as && f) {
    long long t0 = 0, t1 = 0;
    if (!f->is_array() || f->size() != 2 || !whole((*f)[0], -1, 1000000, t0) ||
        !whole((*f)[1], -1, 1000000, t1))
      return "the start state's AS_timers are not two timers";
    as->timer[AS_controler::kCheckTimer] = static_cast<int>(t0);
    as->timer[AS_controler::kSaveTimer] = static_cast<int>(t1);
  }
  // The touch is optional too; when given, it must lie within the bounds that the header's display
  // size allows.
  if (f = field("touch"); f) {
    const PointBounds b = pointBounds(h.display_w, h.display_h);
    if (!f->is_array() || f->size() != 2 || !(*f)[0].is_number() || !(*f)[1].is_number())
      return "the start state's touch is not [x, y]";
    const double tx = (*f)[0].get<double>(), ty = (*f)[1].get<double>();
    if (!(tx >= b.left && tx <= b.right && ty >= b.top && ty <= b.bottom))
      return "the start state's touch is off the view";
    game.world.holdTouch(tx, ty);
  }
  s.gameMode = h.mode;
  s.num_stars = h.stars;
  s.ball_pattern = h.pattern;
  return nullptr;
}

// The first call loads the atlas and threads arriving meanwhile wait for it. If loading throws,
// the static stays unset and the next call tries again.
const SpriteAtlas& replayAtlas() {
  static const SpriteAtlas atlas = [] {
    SpriteAtlas a;
    a.load(gameAssetsDir());
    return a;
  }();
  return atlas;
}

// The services point at this object's own members. These are declared before world_, so they
// outlive it.
ReplaySim::ReplaySim(const SpriteAtlas& atlas) : atlas_(atlas) {
  Services services;
  services.rng = &rng_;
  services.fxRng = &fxRng_;
  services.log = &log_;
  services.storage = &storage_;
  services.sound = &sound_;
  services.device = &device_;
  services.atlas = &atlas;
  world_ = std::make_unique<World>(services, kCanvasWidth, kCanvasHeight);
}

ReplaySim::ReplaySim(const Replay& replay, const SpriteAtlas& atlas, const Rules& rules)
    : ReplaySim(atlas) {
  load(replay, rules);
}

ReplaySim::ReplaySim(const Replay& replay, const SpriteAtlas& atlas)
    : ReplaySim(replay, atlas, [&]() -> const Rules& {
        const std::vector<const Rules*> rules = rulesToTry(replay.header);
        return rules.empty() ? currentRules() : *rules.front();
      }()) {}

ReplaySim::~ReplaySim() {
  // Entities end before the game context they point into.
  world_.reset();
  game_.reset();
}

// The World object stays and only its own reset() runs, unlike in the destructor, which deletes
// it. decoded_ is left alone so that it can serve the next run. Until another load() there is no
// game, so hash() and game() must not be called.
void ReplaySim::unload() {
  world_->reset();
  game_.reset();
  replay_ = nullptr;
  run_ = Run{};
}

void ReplaySim::load(const Replay& replay, const Rules& rules) {
  unload();
  replay_ = &replay;
  // The services' own state, as a new simulation's.
  device_ = Device{};
  device_.windowWidth = device_.displayWidth = replay.header.display_w;
  device_.windowHeight = device_.displayHeight = replay.header.display_h;
  rng_ = Random{};
  fxRng_ = Random{};
  storage_ = Storage::nowhere();
  game_.emplace(*world_, Settings{});
  game_->rules = rules;
  game_->seed = 0;
  game_->startScreen = "game";
  game_->startMode = replay.header.mode;
  // Without this the callbacks would not arrive, started would stay false and begin() would give
  // up after its 300 steps.
  game_->runObserver = this;
  wireGame(*world_, *game_);
}

bool ReplaySim::begin(std::string& why) {
  world_->start();
  for (int i = 0; i < kMaxStartSteps && !run_.started && run_.startError.empty(); ++i)
    world_->step();
  // Checked before started, because runStarting only notes the error and the game may go on to
  // runStarted within the same step.
  if (!run_.startError.empty()) {
    why = run_.startError;
    return false;
  }
  if (!run_.started) {
    why = "the run did not begin";
    return false;
  }
  return true;
}

void ReplaySim::step() {
  if (run_.active) {
    // Counted up before the events are matched, so the first step after begin() is step 1. The
    // cursor passes only events of the current step, so they must be sorted by step: one numbered
    // lower than the current step would hold back all that follow.
    ++run_.runStep;
    const auto& events = replay_->events;
    run_.backThisStep = false;
    for (; run_.next < events.size() && events[run_.next].step == run_.runStep; ++run_.next) {
      const InputEvent& e = events[run_.next].event;
      // Remembered while the world steps, so that screenEntering can tell leaving by Back from
      // other ways to the menu.
      if (e.kind == InputEvent::Kind::key && e.key == Key::Back) run_.backThisStep = true;
      world_->queueInput(e);
    }
  }
  world_->step();
  run_.backThisStep = false;
}

// Copies the figures out, since the world goes on after the run and may change the game's state.
// From here step() feeds no more events.
void ReplaySim::endRun(Game& game, const char* reason) {
  run_.active = false;
  run_.endedAt = run_.runStep;
  run_.endReason = reason;
  run_.endScore = game.state.playerScore;
  run_.endStars = game.state.game_stars;
}

void ReplaySim::screenEntering(Game& game, std::string_view screen) {
  if (!run_.active) return;
  // The order matters: a restart chosen after a game over still counts as game_over, not restart.
  endRun(game, run_.gameOver       ? "game_over"
               : screen == "init"  ? "restart"
               : run_.backThisStep ? "back"
                                   : "menu");
}

void ReplaySim::runStarting(Game& game) {
  if (run_.started) return;  // only the replay's own run
  if (const char* why = applyStart(game)) run_.startError = why;
  // Set before the run starts, so that it plays with the recorded seed.
  game.runSeedOverride = replay_->header.run_seed;
}

void ReplaySim::runStarted(Game&, unsigned long long) {
  // A second run started in the same world is ignored, so a restart cannot make the simulation
  // active again.
  if (run_.started) return;
  run_.started = true;
  run_.active = true;
  run_.startStep = world_->stepCount();
}

void ReplaySim::runEnded(Game& game, bool gameOver) {
  if (!run_.active) return;
  // Only the first end is kept: if this is called at 120 points and, after a continue, at 300,
  // firstEndScore() stays 120.
  if (!run_.firstEnd) run_.firstEnd = game.state.playerScore;
  if (!gameOver) return;
  run_.gameOver = true;
  // The game records a game over's replay as the dialog opens. Older ones
  // went on until the dialog was left; nothing after the game over changes
  // what they show, so they end at the screen change as before.
  if (replay_->result.end == "game_over" && replay_->result.steps == run_.runStep)
    endRun(game, "game_over");
}

void ReplaySim::continueBought(Game&) {
  if (run_.active) ++run_.continues;
}

long long ReplaySim::score() const {
  return run_.active ? game_->state.playerScore : run_.endScore;
}
long long ReplaySim::stars() const {
  return run_.active ? game_->state.game_stars : run_.endStars;
}
// Until an end has been reported, this follows score().
long long ReplaySim::firstEndScore() const {
  return run_.firstEnd.value_or(score());
}

// Describes the state as it stands now, so a checkpoint of step n must be compared after the
// step() that brings runStep() to n.
std::uint64_t ReplaySim::hash() const {
  return stateHash(*world_, game_->state, game_->rules);
}

}  // namespace zel
