// The input phase of a step (phase 3): the queued events turned into the
// touch's state, the device's facts and the key and text handlers, and each
// part of the touch delivered to the entities under it; also the queue of
// asynchronous answers that phase 1 delivers.
#include <algorithm>

#include "engine/question.h"
#include "engine/world.h"

namespace zel {

void World::postAnswer(const Entity& target, AsyncAnswer answer) {
  answers_.push_back({target.seq_, std::move(answer)});
}

void World::deliverTouch(void (Entity::*handler)(), std::uint32_t bit, double px, double py) {
  // No handler delivers touches itself, so the list is reused. Entities
  // whose class has no such handler would do nothing with the touch.
  std::vector<Entity*>& hit = touch_hits_;
  hit.clear();
  for (Entity* e : listeners_)
    if ((e->handlers_ & bit) && active(*e) && e->containsPoint(px, py)) hit.push_back(e);
  // Depth and creation number order every pair: no two are equal.
  std::sort(hit.begin(), hit.end(),
            [](const Entity* a, const Entity* b) { return drawsAbove(*a, *b); });
  for (Entity* e : hit)
    if (active(*e)) (e->*handler)();
}

void World::applyInput() {
  // The platform's yes/no box, while it shows, takes the touches and keys it
  // wants before anything below sees them; a touch held from before it
  // opened ends for the game without a release.
  if (QuestionService* q = services_.question; q && q->showing()) {
    std::erase_if(pending_input_, [&](const InputEvent& ev) { return q->take(ev, view()); });
    touch_held_ = false;
  }

  touch_pressed_ = false;
  touch_released_ = false;
  std::vector<Key> keys;
  std::vector<InputEvent> typed;
  bool resized = false;
  for (const InputEvent& ev : pending_input_) {
    switch (ev.kind) {
      case InputEvent::Kind::down:
        touch_pressed_ = true;
        touch_held_ = true;
        touch_x_ = press_x_ = ev.x;
        touch_y_ = press_y_ = ev.y;
        break;
      case InputEvent::Kind::move:
        touch_x_ = ev.x;
        touch_y_ = ev.y;
        break;
      case InputEvent::Kind::up:
        if (touch_held_) {
          touch_released_ = true;
          release_x_ = touch_x_;
          release_y_ = touch_y_;
        }
        touch_held_ = false;
        break;
      case InputEvent::Kind::key:
        keys.push_back(ev.key);
        break;
      case InputEvent::Kind::text:
        typed.push_back(ev);
        break;
      case InputEvent::Kind::background:
        if (Device* d = services_.device) d->inBackground = d->sentToBackground = true;
        break;
      case InputEvent::Kind::foreground:
        if (services_.device) services_.device->inBackground = false;
        break;
      case InputEvent::Kind::resize:
        // A surface without a size (minimised on some systems) keeps the last shape.
        if (Device* d = services_.device; d && ev.width > 0 && ev.height > 0) {
          resized = resized || d->windowWidth != ev.width || d->windowHeight != ev.height ||
                    d->displayWidth != ev.width || d->displayHeight != ev.height;
          d->windowWidth = d->displayWidth = ev.width;
          d->windowHeight = d->displayHeight = ev.height;
        }
        break;
    }
  }
  pending_input_.clear();
  if (resized && context_) context_->deviceChanged();

  for (Key k : keys)
    for (Entity* e : listeners_)
      if ((e->handlers_ & handler::kKey) && active(*e)) e->onKey(k);
  // Typing is rare: every active entity hears it, without a handler bit.
  for (const InputEvent& t : typed)
    for (Entity* e : scratch_)
      if (active(*e)) e->onText(t);
  // Each touch handler goes where its part of the touch happened, whatever
  // moves the step gathered around it: a press where the touch went down, a
  // hold where the finger is now, a release where it was lifted.
  if (touch_pressed_) {
    deliverTouch(&Entity::onPress, handler::kPress, press_x_, press_y_);
    for (Entity* e : listeners_)
      if ((e->handlers_ & handler::kGlobalPress) && active(*e)) e->onGlobalPress();
  }
  if (touch_held_) deliverTouch(&Entity::onHold, handler::kHold, touch_x_, touch_y_);
  if (touch_released_) deliverTouch(&Entity::onRelease, handler::kRelease, release_x_, release_y_);
}

}  // namespace zel
