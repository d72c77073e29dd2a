// Drawing the world, which changes nothing the next step reads: each
// entity's motion noted at the start of a step, frames drawn between two
// steps with every sliding entity placed part of the way and put back, and
// the frame itself in depth order, the question and the overlay on top.
#include <algorithm>

#include "engine/question.h"
#include "engine/world.h"

namespace zel {

void World::captureMotion() {
  for (auto& e : entities_) {
    if (!e->alive_) continue;
    e->motion_.clear();
    Motion m(e->motion_);
    e->motion(m);
    e->slides_ = true;
  }
}

void World::setSliding(bool on) {
  sliding_ = on;
  if (!on)
    for (auto& e : entities_) e->slides_ = false;
}

bool World::inMotion() const {
  for (const auto& e : entities_)
    if (active(*e) && e->slides_ && moving(e->motion_)) return true;
  return false;
}

void World::draw(Canvas& canvas) {
  drawFrame(canvas);
}

void World::drawAt(Canvas& canvas, double fraction) {
  if (!(fraction < 1)) return drawFrame(canvas);
  std::vector<Entity*>& placed = placed_;
  placed.clear();
  for (auto& e : entities_)
    if (active(*e) && e->slides_) placed.push_back(e.get());
  // Every entity is placed before any draws, since one may draw from
  // another's place (the shadows of the balls), and all are put back even
  // when drawing throws.
  struct Restore {
    std::vector<Entity*>& placed;
    ~Restore() {
      for (Entity* e : placed) placeAtStep(e->motion_);
      placed.clear();
    }
  } restore{placed};
  for (Entity* e : placed) placeBetween(e->motion_, fraction);
  drawFrame(canvas);
}

void World::drawFrame(Canvas& canvas) {
  if (screens_.empty()) return;
  canvas.beginFrame(view());
  canvas.drawBackground(currentScreen().background);
  std::vector<Entity*>& order = draw_order_;
  order.clear();
  for (auto& e : entities_)
    if (active(*e) && e->visible) order.push_back(e.get());
  // Larger depth first; equal depths in creation order.
  std::stable_sort(order.begin(), order.end(),
                   [](const Entity* a, const Entity* b) { return a->depth > b->depth; });
  for (Entity* e : order) e->onDraw(canvas);
  if (services_.question) services_.question->draw(canvas, view());  // above everything
  if (overlay_) overlay_(canvas, view());
  canvas.endFrame();
}

}  // namespace zel
