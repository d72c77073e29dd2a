// One step of the world: the order of its phases, which the game's rules
// rely on (see World in world.h), with the first two done here (the
// asynchronous answers and the countdown timers) and the others called in
// turn: input (world_input.cpp), the step handlers, the overlaps
// (world_overlaps.cpp), the requested screen change (world_screens.cpp),
// and at its end the flush of what ended (world.cpp).
#include <algorithm>
#include <array>
#include <cstring>

#include "engine/http.h"
#include "engine/url_opener.h"
#include "engine/world.h"

namespace zel {

void World::step() {
  if (!started_) start();
  if (ended_) return;
  ++step_count_;
  ++screen_step_;
  if (sliding_) captureMotion();

  // The snapshot of the step: entities made during it take part from the next one.
  // Of those, the few with key or touch handlers, which input goes to.
  constexpr std::uint32_t kInput =
      handler::kKey | handler::kPress | handler::kHold | handler::kRelease | handler::kGlobalPress;
  scratch_.clear();
  listeners_.clear();
  for (auto& e : entities_)
    if (e->alive_) {
      e->slot_ = static_cast<std::uint32_t>(scratch_.size());
      scratch_.push_back(e.get());
      if (e->handlers_ & kInput) listeners_.push_back(e.get());
    }
  scratch_limit_ = next_seq_;

  // 1. Asynchronous answers (held while their entity is suspended).
  if (services_.http) services_.http->deliver();
  const std::size_t n = answers_.size();
  for (std::size_t i = 0; i < n; ++i) {
    PendingAnswer a = std::move(answers_.front());
    answers_.pop_front();
    auto it = std::find_if(entities_.begin(), entities_.end(),
                           [&](const auto& e) { return e->seq_ == a.target; });
    if (it == entities_.end() || !(*it)->alive_) continue;
    if ((*it)->suspended_) {
      answers_.push_back(std::move(a));
      continue;
    }
    (*it)->onAsync(a.answer);
  }
  if (services_.urls && onAddressFailed)
    for (const UrlOpener::Failure& f : services_.urls->takeFailures())
      onAddressFailed(f.address, f.reason);

  // 2. Countdown timers: all of an entity's timers count first, then the due
  // ones fire, so a timer set by a handler here starts counting next step.
  for (Entity* e : scratch_) {
    if (!active(*e)) continue;
    // Most entities run no timer: all twelve stand at -1, a look at six words.
    std::uint64_t idle = ~std::uint64_t{0};
    for (std::size_t k = 0; k < kTimerCount; k += 2) {
      std::uint64_t pair;
      std::memcpy(&pair, &e->timer[k], sizeof pair);
      idle &= pair;
    }
    if (idle == ~std::uint64_t{0}) continue;
    std::array<bool, kTimerCount> due{};
    bool any = false;
    for (std::size_t k = 0; k < due.size(); ++k) {
      int& t = e->timer[k];
      if (t > 0 && --t == 0) {
        t = -1;
        due[k] = any = true;
      }
    }
    if (!(e->handlers_ & handler::kTimer)) continue;
    for (std::size_t k = 0; any && k < due.size() && active(*e); ++k)
      if (due[k]) e->onTimer(static_cast<int>(k));
  }

  // 3. Input.
  applyInput();

  // 4. Step handlers.
  for (Entity* e : scratch_)
    if ((e->handlers_ & handler::kStep) && active(*e)) e->onStep();

  // 5. Overlaps.
  runOverlaps();

  // 6. Screen change or restart.
  applyRequest();

  // The step has seen the trip to the background; a later screen must not.
  if (services_.device) services_.device->sentToBackground = false;
  flush();
}

}  // namespace zel
