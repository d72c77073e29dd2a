#include "replay/watch_session.h"

#include "replay/replay_verdict.h"

namespace zel {

namespace {
constexpr const char* kOlderVersionNotice =
    "recorded with an older version: it may play differently";
constexpr const char* kNewerVersionNotice =
    "recorded with a newer version: it may play differently";
}  // namespace

bool WatchSession::watch(std::string_view bytes, std::string& why) {
  ReplayRead read = readReplay(bytes);
  if (read.status != ReplayRead::Status::ok) {
    why = read.error;
    return false;
  }
  if (!read.checksumOk) {
    why = "the checksum does not match";
    return false;
  }
  // A file that does not say its rules plays under those that give its run,
  // which only a check can tell; one of rules this build cannot play plays
  // under its own, which may not give the run recorded.
  const ReplayHeader& h = read.replay.header;
  const std::vector<const Rules*> rules = rulesToTry(h);
  const Rules* under = rules.empty() ? &currentRules() : rules.front();
  bool known = !rules.empty();
  if (rules.size() > 1) {
    const ReplayVerdict v = verifyReplay(bytes, atlas_);
    known = v.kind == ReplayVerdict::Kind::ok;
    if (known) under = rulesNumbered(v.rules);
  }
  std::string notice;
  if (!known) notice = h.rules > kRules ? kNewerVersionNotice : kOlderVersionNotice;
  auto playback =
      std::make_unique<ReplayPlayback>(std::move(read.replay), atlas_, *under, std::move(notice));
  if (!playback->begin(why)) return false;
  playback_ = std::move(playback);
  if (log_) log_->line(notice.empty() ? "watching a replay" : "watching a replay " + notice);
  return true;
}

void WatchSession::queueInput(const InputEvent& e) {
  if (!playback_) {
    live_.queueInput(e);
    return;
  }
  playback_->queueInput(e);
  // The game's own view must fit the window it comes back to.
  if (e.kind == InputEvent::Kind::resize) live_.queueInput(e);
}

void WatchSession::step() {
  if (!playback_) {
    live_.step();
    return;
  }
  playback_->step();
  if (!playback_->done()) return;
  if (log_) {
    const long long at = playback_->divergedAt();
    log_->line(at ? "the replay watched differs from its run at step " + std::to_string(at)
                  : "the replay watched to its end: " +
                        std::to_string(playback_->checkpointsEqual()) + " checkpoints equal");
  }
  playback_.reset();
  // The finger that opened the replay was lifted while it played.
  InputEvent up;
  up.kind = InputEvent::Kind::up;
  live_.queueInput(up);
}

void WatchSession::draw(Canvas& canvas) {
  if (playback_)
    playback_->draw(canvas);
  else
    live_.draw(canvas);
}

void WatchSession::drawAt(Canvas& canvas, double fraction) {
  if (playback_)
    playback_->drawAt(canvas, fraction);
  else
    live_.drawAt(canvas, fraction);
}

bool WatchSession::inMotion() const {
  return playback_ ? playback_->inMotion() : live_.inMotion();
}

void WatchSession::pointerAt(double x, double y) {
  if (playback_)
    playback_->pointerAt(x, y);
  else
    live_.pointerAt(x, y);
}

ViewRect WatchSession::view() const {
  return playback_ ? playback_->view() : live_.view();
}

}  // namespace zel
