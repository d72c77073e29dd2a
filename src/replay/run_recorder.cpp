#include "replay/run_recorder.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "achievements/AS_controler.h"
#include "engine/utc_text.h"
#include "replay/state_hash.h"

namespace zel {

std::string utcNow() {
  return utcText(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

nlohmann::json runStartState(const Game& game) {
  const GameState& s = game.state;
  nlohmann::json j = {{"highScoreC", s.highScoreC},
                      {"highScoreZ", s.highScoreZ},
                      {"highScoreR", s.highScoreR},
                      {"sound", s.sound},
                      {"purchased_balls", s.purchased_balls},
                      {"back_color1", toJson(s.back_color1)},
                      {"back_color2", toJson(s.back_color2)},
                      {"between_colors", s.between_colors},
                      {"AS_list", s.AS_list}};
  if (const auto* as = game.world.first<AS_controler>())
    j["AS_timers"] = {as->timer[AS_controler::kCheckTimer], as->timer[AS_controler::kSaveTimer]};
  // A finger still down from the button that started the run goes on into it.
  if (game.world.touchHeld()) j["touch"] = {game.world.touchX(), game.world.touchY()};
  return j;
}

RunRecorder::RunRecorder(World& world, Game& game, std::string gameVersion)
    : world_(world),
      game_(game),
      version_(std::move(gameVersion)),
      displayW_(world.services().device->displayWidth),
      displayH_(world.services().device->displayHeight) {
  game_.runObserver = this;
}

RunRecorder::~RunRecorder() {
  if (game_.runObserver == this) game_.runObserver = nullptr;
}

void RunRecorder::queueInput(const InputEvent& in) {
  InputEvent e = in;
  if (e.kind == InputEvent::Kind::down || e.kind == InputEvent::Kind::move) {
    const PointBounds b = pointBounds(displayW_, displayH_);
    e.x = std::clamp(e.x, b.left, b.right);
    e.y = std::clamp(e.y, b.top, b.bottom);
  } else if (e.kind == InputEvent::Kind::resize) {
    displayW_ = e.width;
    displayH_ = e.height;
  } else if (e.kind == InputEvent::Kind::key && e.key == Key::Back) {
    backQueued_ = true;
  }
  if (active_) {
    const auto step = static_cast<long long>(world_.stepCount() + 1 - startStep_);
    // Past the longest replay the run is not kept: its events are not either.
    // Typing is not kept: no screen of a run takes text, and a fixed-size
    // record has no room for it.
    if (step <= kReplayMaxSteps && e.kind != InputEvent::Kind::text) events_.add(step, e);
  }
  world_.queueInput(e);
}

void RunRecorder::step() {
  backThisStep_ = backQueued_;
  backQueued_ = false;
  world_.step();
  backThisStep_ = false;
  if (!active_) return;
  const auto s = static_cast<long long>(world_.stepCount() - startStep_);
  if (s > 0 && s % kCheckpointEvery == 0 && s <= kReplayMaxSteps)
    run_.checkpoints.push_back({s, stateHash(world_, game_.state, game_.rules)});
}

void RunRecorder::draw(Canvas& canvas) {
  world_.draw(canvas);
}
void RunRecorder::drawAt(Canvas& canvas, double fraction) {
  world_.drawAt(canvas, fraction);
}
bool RunRecorder::inMotion() const {
  return world_.inMotion();
}
// Only for drawing the trail's end: the recorded events are what the steps see.
void RunRecorder::pointerAt(double x, double y) {
  world_.pointerAt(x, y);
}
bool RunRecorder::finished() const {
  return world_.finished();
}
ViewRect RunRecorder::view() const {
  return world_.view();
}

void RunRecorder::screenEntering(Game&, std::string_view screen) {
  if (!active_) return;
  finishRun(screen == "init" ? "restart" : backThisStep_ ? "back" : "menu");
}

void RunRecorder::runStarted(Game& game, unsigned long long runSeed) {
  const GameState& s = game.state;
  const Device& dev = *world_.services().device;
  run_ = Replay{};
  events_.clear();
  ReplayHeader& h = run_.header;
  h.game_version = version_;
  h.rules = game.rules.number;
  h.date = clock ? clock() : std::string();
  h.mode = s.gameMode;
  h.run_seed = runSeed;
  h.nonce = game.runNonce;
  h.display_w = dev.displayWidth;
  h.display_h = dev.displayHeight;
  h.pattern = s.ball_pattern;
  h.stars = s.num_stars;
  h.start = runStartState(game);
  displayW_ = dev.displayWidth;
  displayH_ = dev.displayHeight;
  active_ = true;
  ended_ = false;
  startStep_ = world_.stepCount();
}

void RunRecorder::runEnded(Game& game, bool gameOver) {
  if (!active_) return;
  if (!ended_) run_.result.first_end_score = game.state.playerScore;
  ended_ = true;
  // Game over: nothing the player does from here changes the run, and a kill
  // while the dialog shows must not lose its replay.
  if (gameOver) finishRun("game_over");
}

void RunRecorder::continueBought(Game&) {
  if (active_) ++run_.result.continues;
}

void RunRecorder::finishLaunch() {
  if (active_) finishRun("closed");
}

void RunRecorder::finishRun(const char* reason) {
  active_ = false;
  ReplayResult& r = run_.result;
  r.score = game_.state.playerScore;
  if (!ended_) r.first_end_score = r.score;
  r.stars = game_.state.game_stars;
  r.steps = static_cast<long long>(world_.stepCount() - startStep_);
  r.end = reason;
  // A run without a step, or longer than a replay may be, is not kept.
  if (r.steps >= 1 && r.steps <= kReplayMaxSteps && onRunFinished) {
    // Events queued after the run's last step (the window closing) never took effect.
    run_.events = events_.upTo(r.steps);
    events_.clear();
    onRunFinished(run_);
  }
  events_.clear();
  run_.events = {};
}

}  // namespace zel
