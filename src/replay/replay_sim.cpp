#include "replay/replay_sim.h"

#include <cmath>
#include <cstdlib>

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
constexpr long long kMaxWhole = 1LL << 53;

bool whole(const nlohmann::json& j, long long lo, long long hi, long long& out) {
  if (!j.is_number_integer()) return false;
  if (j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(kMaxWhole))
    return false;
  out = j.get<long long>();
  return out >= lo && out <= hi;
}

bool colour(const nlohmann::json& j, Color& out) {
  if (!j.is_array() || j.size() != 3) return false;
  long long c[3];
  for (int i = 0; i < 3; ++i)
    if (!whole(j[static_cast<std::size_t>(i)], 0, 255, c[i])) return false;
  out = {static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2])};
  return true;
}

// Puts the start state of a replay's header into the game; the reason when
// it is not one the game could have been in.
const char* applyStart(const ReplayHeader& h, Game& game) {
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
  if (!f || !f->is_number() || !(f->get<double>() >= 0 && f->get<double>() <= 1))
    return "the start state's between_colors is not 0..1";
  s.between_colors = f->get<double>();
  f = field("AS_list");
  if (!f || !f->is_array() || f->size() > as_file::kMaxRecords)
    return "the start state's AS_list is not a list of records";
  std::vector<AS_record> list;
  list.reserve(f->size());
  for (const auto& record : *f) {
    // The achievement file's own reader says what a record may hold, of the
    // record as the file would have it (a parsed line reads back as itself).
    auto decoded = record.is_object() && record.dump().size() <= as_file::kMaxLineBytes
                       ? as_file::decodeRecordValue(record)
                       : std::nullopt;
    if (!decoded) return "the start state's AS_list holds a record the game cannot";
    list.push_back(std::move(*decoded));
  }
  s.AS_list = std::move(list);
  f = field("AS_timers");
  if (auto* as = game.world.first<AS_controler>(); as && f) {
    long long t0 = 0, t1 = 0;
    if (!f->is_array() || f->size() != 2 || !whole((*f)[0], -1, 1000000, t0) ||
        !whole((*f)[1], -1, 1000000, t1))
      return "the start state's AS_timers are not two timers";
    as->timer[AS_controler::kCheckTimer] = static_cast<int>(t0);
    as->timer[AS_controler::kSaveTimer] = static_cast<int>(t1);
  }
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

}  // namespace

const SpriteAtlas& replayAtlas() {
  static const SpriteAtlas atlas = [] {
    SpriteAtlas a;
    a.load(gameAssetsDir());
    return a;
  }();
  return atlas;
}

ReplaySim::ReplaySim(const Replay& replay, const SpriteAtlas& atlas) : replay_(replay) {
  device_.windowWidth = device_.displayWidth = replay.header.display_w;
  device_.windowHeight = device_.displayHeight = replay.header.display_h;
  Services services;
  services.rng = &rng_;
  services.fxRng = &fxRng_;
  services.log = &log_;
  services.storage = &storage_;
  services.sound = &sound_;
  services.device = &device_;
  services.atlas = &atlas;
  world_ = std::make_unique<World>(services, kCanvasWidth, kCanvasHeight);
  game_ = std::make_unique<Game>(*world_, Settings{});
  game_->seed = 0;
  game_->startScreen = "game";
  game_->startMode = replay.header.mode;
  game_->runObserver = this;
  wireGame(*world_, *game_);
}

ReplaySim::~ReplaySim() {
  // Entities end before the game context they point into.
  world_.reset();
  game_.reset();
}

bool ReplaySim::begin(std::string& why) {
  world_->start();
  for (int i = 0; i < kMaxStartSteps && !started_ && startError_.empty(); ++i) world_->step();
  if (!startError_.empty()) {
    why = startError_;
    return false;
  }
  if (!started_) {
    why = "the run did not begin";
    return false;
  }
  return true;
}

void ReplaySim::step() {
  if (active_) {
    ++runStep_;
    const auto& events = replay_.events;
    backThisStep_ = false;
    for (; next_ < events.size() && events[next_].step == runStep_; ++next_) {
      const InputEvent& e = events[next_].event;
      if (e.kind == InputEvent::Kind::key && e.key == Key::Back) backThisStep_ = true;
      world_->queueInput(e);
    }
  }
  world_->step();
  backThisStep_ = false;
}

void ReplaySim::endRun(Game& game, const char* reason) {
  active_ = false;
  endedAt_ = runStep_;
  endReason_ = reason;
  endScore_ = game.state.playerScore;
  endStars_ = game.state.game_stars;
}

void ReplaySim::screenEntering(Game& game, std::string_view screen) {
  if (!active_) return;
  endRun(game, gameOver_          ? "game_over"
               : screen == "init" ? "restart"
               : backThisStep_    ? "back"
                                  : "menu");
}

void ReplaySim::runStarting(Game& game) {
  if (started_) return;  // only the replay's own run
  if (const char* why = applyStart(replay_.header, game)) startError_ = why;
  game.runSeedOverride = replay_.header.run_seed;
}

void ReplaySim::runStarted(Game&, unsigned long long) {
  if (started_) return;
  started_ = true;
  active_ = true;
  startStep_ = world_->stepCount();
}

void ReplaySim::runEnded(Game& game, bool gameOver) {
  if (!active_) return;
  if (!firstEnd_) firstEnd_ = game.state.playerScore;
  if (!gameOver) return;
  gameOver_ = true;
  // The game records a game over's replay as the dialog opens. Older ones
  // went on until the dialog was left; nothing after the game over changes
  // what they show, so they end at the screen change as before.
  if (replay_.result.end == "game_over" && replay_.result.steps == runStep_)
    endRun(game, "game_over");
}

void ReplaySim::continueBought(Game&) {
  if (active_) ++continues_;
}

long long ReplaySim::score() const {
  return active_ ? game_->state.playerScore : endScore_;
}
long long ReplaySim::stars() const {
  return active_ ? game_->state.game_stars : endStars_;
}
long long ReplaySim::firstEndScore() const {
  return firstEnd_.value_or(score());
}

std::uint64_t ReplaySim::hash() const {
  return stateHash(*world_, game_->state);
}

}  // namespace zel
