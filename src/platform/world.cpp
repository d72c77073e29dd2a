#include "platform/world.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "platform/http.h"
#include "platform/question.h"
#include "platform/url_opener.h"

namespace zel {

World::World(Services services, double canvasWidth, double canvasHeight)
    : services_(services), canvasW_(canvasWidth), canvasH_(canvasHeight) {
  surface_.width = static_cast<int>(canvasWidth);
  surface_.height = static_cast<int>(canvasHeight);
}

World::~World() {
  // Entities may look at the world from their destructors; free them first.
  index_.clear();
  memberOf_.clear();
  entities_.clear();
  graveyard_.clear();
}

void World::adopt(std::unique_ptr<Entity> owned, double x, double y) {
  Entity& e = *owned;
  e.world_ = this;
  e.seq_ = next_seq_++;
  e.screen_ = current_;
  e.x = x;
  e.y = y;
  entities_.push_back(std::move(owned));
  indexEntity(e);
  e.onCreate();
}

const std::vector<World::Member>& World::addIndex(std::type_index type,
                                                  void* (*cast)(Entity&)) const {
  TypeIndex& ti = index_[type];
  ti.cast = cast;
  for (const auto& e : entities_)
    if (e->alive_)
      if (void* as = cast(*e)) ti.members.push_back({e.get(), as});
  memberOf_.clear();  // every concrete type may belong to the new index
  return ti.members;
}

void World::indexEntity(Entity& e) {
  auto it = memberOf_.find(std::type_index(typeid(e)));
  if (it == memberOf_.end()) {
    // The first entity of its concrete type since the indexes changed: the
    // casts are made once, then every entity of the type takes the same offsets.
    std::vector<Membership> m;
    for (auto& [type, ti] : index_)
      if (void* as = ti.cast(e))
        m.push_back({&ti, static_cast<char*>(as) - reinterpret_cast<char*>(&e)});
    it = memberOf_.emplace(std::type_index(typeid(e)), std::move(m)).first;
  }
  for (const Membership& m : it->second)
    m.index->members.push_back({&e, reinterpret_cast<char*>(&e) + m.offset});
}

void World::destroy(Entity& e) {
  if (!e.alive_ || e.dying_) return;
  e.dying_ = true;
  e.onDestroy();
  e.alive_ = false;
}

std::size_t World::entityCount() const {
  return static_cast<std::size_t>(
      std::count_if(entities_.begin(), entities_.end(), [](const auto& e) { return e->alive_; }));
}

Entity* World::find(std::uint64_t seq) const {
  auto it = std::lower_bound(entities_.begin(), entities_.end(), seq,
                             [](const auto& e, std::uint64_t s) { return e->seq_ < s; });
  return it != entities_.end() && (*it)->seq_ == seq && (*it)->alive_ ? it->get() : nullptr;
}

std::vector<Entity*> World::entities() const {
  std::vector<Entity*> out;
  for (const auto& e : entities_)
    if (e->alive_) out.push_back(e.get());
  return out;
}

bool World::drawsAbove(const Entity& a, const Entity& b) {
  return a.depth < b.depth || (a.depth == b.depth && a.seq_ > b.seq_);
}

Entity* World::pointQuery(double px, double py, const Entity* except) const {
  return pointQuery<Entity>(px, py, except);
}

void World::pointCandidates(double left, double top, double right, double bottom,
                            const Entity* except, std::vector<Entity*>& out) const {
  out.clear();
  for (const auto& e : entities_) {
    if (!e->alive_ || e->suspended_ || e.get() == except || !e->hasBox()) continue;
    // A unit more than the reach: far beyond rounding, so nobody is left out
    // who could hold a point of the rectangle. A NaN place fails and holds none.
    const double r = std::sqrt(e->reachSquared()) + 1;
    if (e->x >= left - r && e->x <= right + r && e->y >= top - r && e->y <= bottom + r)
      out.push_back(e.get());
  }
}

Entity* World::pointQueryAmong(const std::vector<Entity*>& candidates, double px, double py) {
  Entity* best = nullptr;
  for (Entity* e : candidates)
    if (e->containsPoint(px, py) && (!best || drawsAbove(*e, *best))) best = e;
  return best;
}

void World::suspendAllBut(std::initializer_list<const Entity*> keep) {
  for (auto& e : entities_)
    e->suspended_ = std::find(keep.begin(), keep.end(), e.get()) == keep.end();
}

void World::resumeAll() {
  for (auto& e : entities_) e->suspended_ = false;
}

// --- Screens ------------------------------------------------------------------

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
    if (e->alive_ && (includePersistent || !e->persistent)) e->alive_ = false;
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

// --- Input ----------------------------------------------------------------------

void World::postAnswer(const Entity& target, AsyncAnswer answer) {
  answers_.push_back({target.seq_, std::move(answer)});
}

void World::deliverTouch(void (Entity::*handler)(), double px, double py) {
  std::vector<Entity*> hit;
  for (Entity* e : scratch_)
    if (active(*e) && e->containsPoint(px, py)) hit.push_back(e);
  std::stable_sort(hit.begin(), hit.end(),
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
    for (Entity* e : scratch_)
      if (active(*e)) e->onKey(k);
  for (const InputEvent& t : typed)
    for (Entity* e : scratch_)
      if (active(*e)) e->onText(t);
  // Each touch handler goes where its part of the touch happened, whatever
  // moves the step gathered around it: a press where the touch went down, a
  // hold where the finger is now, a release where it was lifted.
  if (touch_pressed_) {
    deliverTouch(&Entity::onPress, press_x_, press_y_);
    for (Entity* e : scratch_)
      if (active(*e)) e->onGlobalPress();
  }
  if (touch_held_) deliverTouch(&Entity::onHold, touch_x_, touch_y_);
  if (touch_released_) deliverTouch(&Entity::onRelease, release_x_, release_y_);
}

void World::refreshBounds(std::size_t i) {
  Bounds& b = bounds_[i];
  const Entity& e = *scratch_[i];
  b.valid = active(e) && e.hasBox();
  if (!b.valid) return;
  const auto corners = e.boxCorners();
  b.left = b.right = corners[0][0];
  b.top = b.bottom = corners[0][1];
  for (const auto& c : corners) {
    b.left = std::min(b.left, c[0]);
    b.right = std::max(b.right, c[0]);
    b.top = std::min(b.top, c[1]);
    b.bottom = std::max(b.bottom, c[1]);
  }
}

void World::runOverlaps() {
  const std::size_t n = scratch_.size();
  // Which partners an entity wants depends only on the types, which do not
  // change, so each set of tests is run once per entity per step and the
  // pairs below walk only the wanted partners, in the order of a full scan.
  std::size_t groups = 0;  // the partner lists keep their room from step to step
  overlap_group_of_.assign(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    const Entity& a = *scratch_[i];
    if (!active(a) || a.overlaps_.empty()) continue;
    std::size_t g = 0;
    while (g < groups && *overlap_groups_[g].tests != a.overlaps_) ++g;
    if (g == groups) {
      if (groups == overlap_groups_.size()) overlap_groups_.emplace_back();
      overlap_groups_[g].tests = &a.overlaps_;
      overlap_groups_[g].partners.clear();
      ++groups;
    }
    overlap_group_of_[i] = static_cast<std::int32_t>(g);
  }
  if (groups == 0) return;
  overlap_placed_.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i)
    if (overlap_group_of_[i] >= 0) overlap_placed_[i] = 1;
  for (std::size_t g = 0; g < groups; ++g) {
    OverlapGroup& group = overlap_groups_[g];
    for (std::size_t j = 0; j < n; ++j) {
      const Entity& b = *scratch_[j];
      // One inactive as the phase begins has no bounds, so takes no part.
      if (!active(b)) continue;
      const bool wanted = std::any_of(group.tests->begin(), group.tests->end(),
                                      [&](Entity::OverlapTest test) { return test(b); });
      if (!wanted) continue;
      group.partners.push_back(static_cast<std::uint32_t>(j));
      overlap_placed_[j] = 1;
    }
  }
  // Boxes that cannot touch are skipped before the exact test. An overlap
  // handler changes its two partners (a merge moves and grows one and
  // removes the other), so their bounds are taken again after each call.
  bounds_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (overlap_placed_[i])
      refreshBounds(i);
    else
      bounds_[i].valid = false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (overlap_group_of_[i] < 0) continue;
    Entity* a = scratch_[i];
    if (!active(*a) || !bounds_[i].valid) continue;
    for (const std::uint32_t j : overlap_groups_[overlap_group_of_[i]].partners) {
      Entity* b = scratch_[j];
      if (b == a || !active(*b) || !bounds_[j].valid) continue;
      const Bounds &p = bounds_[i], &q = bounds_[j];
      if (p.right < q.left || q.right < p.left || p.bottom < q.top || q.bottom < p.top) continue;
      if (!a->overlaps(*b)) continue;
      a->onOverlap(*b);
      refreshBounds(i);
      refreshBounds(j);
      if (!active(*a) || !bounds_[i].valid) break;
    }
  }
}

// --- The step -------------------------------------------------------------------

void World::step() {
  if (!started_) start();
  if (ended_) return;
  ++step_count_;
  ++screen_step_;
  if (sliding_) captureMotion();

  // The snapshot of the step: entities made during it take part from the next one.
  scratch_.clear();
  for (auto& e : entities_)
    if (e->alive_) scratch_.push_back(e.get());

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
    std::array<bool, kTimerCount> due{};
    bool any = false;
    for (std::size_t k = 0; k < due.size(); ++k) {
      int& t = e->timer[k];
      if (t > 0 && --t == 0) {
        t = -1;
        due[k] = any = true;
      }
    }
    for (std::size_t k = 0; any && k < due.size() && active(*e); ++k)
      if (due[k]) e->onTimer(static_cast<int>(k));
  }

  // 3. Input.
  applyInput();

  // 4. Step handlers.
  for (Entity* e : scratch_)
    if (active(*e)) e->onStep();

  // 5. Overlaps.
  runOverlaps();

  // 6. Screen change or restart.
  applyRequest();

  // The step has seen the trip to the background; a later screen must not.
  if (services_.device) services_.device->sentToBackground = false;
  flush();
}

void World::flush() {
  auto dead = std::stable_partition(entities_.begin(), entities_.end(),
                                    [](const auto& e) { return e->alive_; });
  if (dead != entities_.end())
    for (auto& [type, ti] : index_)
      std::erase_if(ti.members, [](const Member& m) { return !m.e->alive_; });
  for (auto it = dead; it != entities_.end(); ++it) graveyard_.push_back(std::move(*it));
  entities_.erase(dead, entities_.end());
  scratch_.clear();
  graveyard_.clear();
}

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
  canvas.endFrame();
}

}  // namespace zel
