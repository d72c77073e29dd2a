#include "engine/world.h"

namespace zel {

// Apart from the world's other files so that their code and this list of
// fields change without touching each other. Plain fields take the values of
// a world just made (so their first values are written once, where they
// are declared); containers are emptied and keep their room.
void World::reset() {
  const World made(services_, canvasW_, canvasH_);

  // Entities go first, while the world they may look at from their
  // destructors still stands; they see it empty, as a world being destroyed.
  for (auto& ti : index_)
    if (ti) {
      ti->members.clear();
      ti->stale = false;
    }
  overlappers_.clear();
  std::vector<std::unique_ptr<Entity>> doomed;
  doomed.swap(entities_);
  doomed.clear();
  if (entities_.empty()) entities_.swap(doomed);
  doomed.swap(graveyard_);
  doomed.clear();
  if (graveyard_.empty()) graveyard_.swap(doomed);
  // The indexes go too, as a new world has none: kept ones would be kept up
  // on every creation and sweep of the next program, asked for or not.
  index_.clear();
  ++indexes_made_;

  drawRng_ = made.drawRng_;
  context_ = made.context_;
  next_seq_ = made.next_seq_;
  screens_.clear();
  current_ = made.current_;
  started_ = made.started_;
  request_ = made.request_;
  request_screen_ = made.request_screen_;
  ended_ = made.ended_;
  firstEnded_ = made.firstEnded_;
  surface_ = made.surface_;

  pending_input_.clear();
  touch_x_ = made.touch_x_;
  touch_y_ = made.touch_y_;
  press_x_ = made.press_x_;
  press_y_ = made.press_y_;
  release_x_ = made.release_x_;
  release_y_ = made.release_y_;
  touch_held_ = made.touch_held_;
  touch_pressed_ = made.touch_pressed_;
  touch_released_ = made.touch_released_;
  answers_.clear();

  step_count_ = made.step_count_;
  screen_step_ = made.screen_step_;
  scratch_.clear();
  listeners_.clear();
  scratch_limit_ = made.scratch_limit_;
  draw_order_.clear();
  placed_.clear();
  sliding_ = made.sliding_;
  live_pointer_ = made.live_pointer_;
  touch_hits_.clear();
  bounds_.clear();
  aabbs_.clear();
  overlap_calls_ = made.overlap_calls_;
  overlappers_sorted_ = made.overlappers_sorted_;
  // The groups keep their room; none is in use until the next overlap phase
  // names its partner types again.
  overlap_group_count_ = made.overlap_group_count_;
  watchers_.clear();
  overlap_placed_.clear();
  nearby_.clear();
  // kinds_ says what each type is: the same for any program.

  onProgramRestart = nullptr;
  onAddressFailed = nullptr;
}

}  // namespace zel
