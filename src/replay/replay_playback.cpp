#include "replay/replay_playback.h"

#include "dialogs/o_dialog_over.h"

namespace zel {

namespace {

// The mark in the bottom corner (the top one holds the pause button and the
// lives), and a notice above it across the view where there is one.
void drawMark(Canvas& canvas, const ViewRect& v, int speed, const std::string& notice) {
  TextStyle style;
  style.font = Font::font3;
  style.halign = HAlign::right;
  style.alpha = 0.8;
  const double bottom = v.y + v.h;
  canvas.drawRect(v.x + v.w - 190, bottom - 56, v.x + v.w - 12, bottom - 12, kBlack, 0.4, false);
  canvas.drawText(v.x + v.w - 24, bottom - 50, speed > 1 ? "REPLAY 4x" : "REPLAY", style);
  if (notice.empty()) return;
  style.halign = HAlign::center;
  style.valign = VAlign::bottom;
  const double mid = v.x + v.w / 2;
  const TextSize size = canvas.measureText(notice, style);
  canvas.drawRect(mid - size.width / 2 - 12, bottom - 92 - size.height, mid + size.width / 2 + 12,
                  bottom - 68, kBlack, 0.4, false);
  canvas.drawText(mid, bottom - 80, notice, style);
}

}  // namespace

ReplayPlayback::ReplayPlayback(Replay replay, const SpriteAtlas& atlas, const Rules& rules,
                               std::string notice)
    : replay_(std::move(replay)),
      sim_(std::make_unique<ReplaySim>(replay_, atlas, rules)),
      notice_(std::move(notice)) {}

bool ReplayPlayback::begin(std::string& why) {
  if (!sim_->begin(why)) return false;
  // Drawn over the world, not an entity of it: an entity would take a
  // creation number the recorded run did not have.
  sim_->world().setOverlay(
      [this](Canvas& canvas, const ViewRect& v) { drawMark(canvas, v, speed_, notice_); });
  return true;
}

void ReplayPlayback::queueInput(const InputEvent& e) {
  if (e.kind != InputEvent::Kind::key) return;
  if (e.key == Key::Back) done_ = true;
  if (e.key == Key::Forward) speed_ = speed_ == 1 ? kFastSteps : 1;
}

void ReplayPlayback::step() {
  for (int i = 0; i < speed_ && !done_; ++i) {
    sim_->step();
    if (sim_->runOn()) {
      const long long at = sim_->runStep();
      const auto& marks = replay_.checkpoints;
      while (nextCheckpoint_ < marks.size() && marks[nextCheckpoint_].step < at) ++nextCheckpoint_;
      if (nextCheckpoint_ < marks.size() && marks[nextCheckpoint_].step == at) {
        if (sim_->hash() == marks[nextCheckpoint_].hash)
          ++checkpointsEqual_;
        else if (divergedAt_ == 0)
          divergedAt_ = at;
        ++nextCheckpoint_;
      }
    }
    const bool over = !sim_->runOn() || sim_->runStep() >= replay_.result.steps;
    // A run recorded to its game-over dialog's opening: the dialog slides in
    // and shows the score for a while before the watching ends.
    if (over && sim_->world().exists<o_dialog_over>() && afterEnd_ < kGameOverSteps)
      ++afterEnd_;
    else if (over)
      done_ = true;
  }
}

void ReplayPlayback::draw(Canvas& canvas) {
  sim_->world().draw(canvas);
}

void ReplayPlayback::drawAt(Canvas& canvas, double fraction) {
  sim_->world().drawAt(canvas, fraction);
}

bool ReplayPlayback::inMotion() const {
  return sim_->world().inMotion();
}

// The player's pointer plays no part in a replay: its trail is the recorded one.
void ReplayPlayback::pointerAt(double, double) {}

ViewRect ReplayPlayback::view() const {
  return sim_->world().view();
}

}  // namespace zel
