// The world's screens: their list and order, the requests to change or
// restart a screen or the program (taken at the end of the step, phase 6),
// what ends and what starts when they take effect, and the views refitted
// when the device changes shape.
#include <stdexcept>

#include "engine/world.h"

namespace zel {

void World::addScreen(std::string name, std::function<void(World&)> populate) {
  Screen s;
  s.name = std::move(name);
  s.populate = std::move(populate);
  s.view = {0, 0, canvasW_, canvasH_};
  s.viewport = {true, 0, 0, canvasW_, canvasH_};
  screens_.push_back(std::move(s));
}

int World::screenIndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < screens_.size(); ++i)
    if (screens_[i].name == name) return static_cast<int>(i);
  return -1;
}

void World::goToScreen(std::string_view name) {
  const int i = screenIndexOf(name);
  if (i < 0) throw std::logic_error("no screen named " + std::string(name));
  request_ = Request::screen;
  request_screen_ = i;
}

void World::goToNextScreen() {
  if (current_ + 1 >= screenCount()) return;  // the last screen has no next
  request_ = Request::screen;
  request_screen_ = current_ + 1;
}

void World::restartScreen() {
  request_ = Request::restartScreen;
}
void World::restartProgram() {
  request_ = Request::restartProgram;
}
void World::endProgram() {
  ended_ = true;
}

void World::start() {
  if (screens_.empty()) throw std::logic_error("the world has no screens");
  started_ = true;
  enterScreen(0);
}

ViewRect World::view() const {
  if (screens_.empty()) return {0, 0, canvasW_, canvasH_};
  return currentScreen().view;
}

void World::refitViews(const ViewRect& v, double portW, double portH) {
  const ViewRect old = currentScreen().view;
  const double dTop = v.y - old.y;
  const double dBottom = (v.y + v.h) - (old.y + old.h);
  for (auto& e : entities_) {
    if (!e->alive_) continue;
    if (e->anchor == Anchor::top) e->y += dTop;
    if (e->anchor == Anchor::bottom) e->y += dBottom;
    if ((e->anchor == Anchor::top && dTop != 0) || (e->anchor == Anchor::bottom && dBottom != 0))
      e->jumped();
  }
  for (Screen& s : screens_) {
    s.viewsEnabled = true;
    s.view = v;
    s.viewport = {true, 0, 0, portW, portH};
  }
}

void World::endScreenEntities(bool includePersistent) {
  for (auto& e : entities_)
    if (e->alive_ && (includePersistent || !e->persistent)) {
      e->alive_ = false;
      noteEnded(*e);
    }
}

void World::enterScreen(int index) {
  current_ = index;
  screen_step_ = 0;
  Screen& s = currentScreen();
  if (s.populate) s.populate(*this);
  // Every entity hears of the new screen, persistent ones included, after the
  // placed entities ran their creation handlers.
  scratch_.clear();
  for (auto& e : entities_)
    if (active(*e)) scratch_.push_back(e.get());
  const std::vector<Entity*> snapshot = scratch_;
  for (Entity* e : snapshot)
    if (active(*e)) e->onScreenStart();
}

void World::applyRequest() {
  const Request r = request_;
  request_ = Request::none;
  // What lives on into the new screen is drawn where it is there.
  if (r != Request::none)
    for (auto& e : entities_) e->jumped();
  switch (r) {
    case Request::none:
      return;
    case Request::screen:
      endScreenEntities(false);
      enterScreen(request_screen_);
      return;
    case Request::restartScreen:
      endScreenEntities(false);
      enterScreen(current_);
      return;
    case Request::restartProgram:
      endScreenEntities(true);
      answers_.clear();
      flush();
      for (auto& s : screens_) {
        s.viewsEnabled = false;
        s.view = {0, 0, canvasW_, canvasH_};
        s.viewport = {true, 0, 0, canvasW_, canvasH_};
        s.background = BackgroundLayer{};
      }
      surface_ = RenderSurface{true, static_cast<int>(canvasW_), static_cast<int>(canvasH_)};
      if (onProgramRestart) onProgramRestart();
      enterScreen(0);
      return;
  }
}

}  // namespace zel
