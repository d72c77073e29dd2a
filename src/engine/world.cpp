#include "engine/world.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "engine/http.h"
#include "engine/question.h"
#include "engine/url_opener.h"

namespace zel {

World::World(Services services, double canvasWidth, double canvasHeight)
    : services_(services), canvasW_(canvasWidth), canvasH_(canvasHeight) {
  surface_.width = static_cast<int>(canvasWidth);
  surface_.height = static_cast<int>(canvasHeight);
}

World::~World() {
  // Entities may look at the world from their destructors; free them first.
  index_.clear();
  overlappers_.clear();
  entities_.clear();
  graveyard_.clear();
}

void World::adopt(std::unique_ptr<Entity> owned, const Lineage* lineage, std::uint32_t handlers,
                  double x, double y) {
  Entity& e = *owned;
  e.world_ = this;
  e.lineage_ = lineage;
  e.handlers_ = handlers;
  e.seq_ = next_seq_++;
  e.screen_ = current_;
  e.x = x;
  e.y = y;
  entities_.push_back(std::move(owned));
  indexEntity(e);
  if (!e.overlaps_.empty()) noteOverlaps(e);  // declared by its constructor
  e.onCreate();
}

const Lineage* World::addKind(TypeId id, Lineage lineage) {
  if (id >= kinds_.size()) kinds_.resize(id + 1);
  kinds_[id] = std::make_unique<Kind>();
  kinds_[id]->lineage = std::move(lineage);
  kinds_[id]->epoch = ~std::uint64_t{0};
  return &kinds_[id]->lineage;
}

const Lineage& World::indexesOf(const Entity& e) {
  Kind& k = *kinds_[e.lineage_->front().type];
  if (k.epoch != indexes_made_) {
    // Taken again whenever a type was first asked about since.
    k.indexed.clear();
    for (const TypeAncestor& a : k.lineage)
      if (a.type < index_.size() && index_[a.type]) k.indexed.push_back(a);
    k.epoch = indexes_made_;
  }
  return k.indexed;
}

const std::vector<World::Member>& World::addIndex(TypeId type) const {
  if (type >= index_.size()) index_.resize(type + 1);
  index_[type] = std::make_unique<TypeIndex>();
  TypeIndex& ti = *index_[type];
  for (const auto& e : entities_)
    if (e->alive_)
      if (void* as = e->partAs(type)) ti.members.push_back({e.get(), as});
  ++indexes_made_;
  return ti.members;
}

void World::indexEntity(Entity& e) {
  for (const TypeAncestor& a : indexesOf(e))
    index_[a.type]->members.push_back({&e, reinterpret_cast<char*>(&e) + a.offset});
}

void Entity::addOverlapType(TypeId type) {
  overlaps_.push_back(type);
  if (world_) world_->noteOverlaps(*this);
}

void World::noteOverlaps(Entity& e) {
  if (e.overlapper_) return;
  e.overlapper_ = true;
  if (!overlappers_.empty() && overlappers_.back()->seq_ > e.seq_) overlappers_sorted_ = false;
  overlappers_.push_back(&e);
}

void World::destroy(Entity& e) {
  if (!e.alive_ || e.dying_) return;
  e.dying_ = true;
  e.onDestroy();
  e.alive_ = false;
  noteEnded(e);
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

namespace {

// Whether the entity stands within a unit more than its reach (reach2 is
// Entity::reachSquared) of the rectangle: far beyond rounding, so nobody is
// left out who could hold a point of it. Measured as the distance outside
// the rectangle along the farther axis, so the root is taken only for those
// listed. A NaN place may be listed; it holds no point.
bool nearRectangle(const Entity& e, double reach2, double left, double top, double right,
                   double bottom) {
  const double out = std::max(std::max(left - e.x, e.x - right), std::max(top - e.y, e.y - bottom));
  return out <= 1 || (out - 1) * (out - 1) <= reach2;
}

}  // namespace

Entity* World::pointQuery(double px, double py, const Entity* except) const {
  return pointQuery<Entity>(px, py, except);
}

void World::pointCandidates(double left, double top, double right, double bottom,
                            const Entity* except, std::vector<Entity*>& out) const {
  out.clear();
  for (const auto& e : entities_) {
    if (!e->alive_ || e->suspended_ || e.get() == except || !e->hasBox()) continue;
    if (nearRectangle(*e, e->reachSquared(), left, top, right, bottom)) out.push_back(e.get());
  }
}

void World::pointCandidates(double left, double top, double right, double bottom,
                            const Entity* except, PointShortlist& out, int deepest) const {
  out.clear(left, top, right, bottom);
  for (const auto& e : entities_) {
    if (!e->alive_ || e->suspended_ || e.get() == except || e->depth > deepest || !e->hasBox())
      continue;
    const double r2 = e->reachSquared();
    if (nearRectangle(*e, r2, left, top, right, bottom)) out.add(e.get(), r2, std::sqrt(r2) + 1);
  }
  out.index();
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

// --- Input ----------------------------------------------------------------------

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

World::Placement World::placementOf(const Entity& e) {
  return {e.x,      e.y,    e.image_xscale, e.image_yscale, e.image_angle,
          e.sprite, e.mask, e.alive_,       e.suspended_};
}

bool World::Placement::operator==(const Placement& o) const {
  return x == o.x && y == o.y && xscale == o.xscale && yscale == o.yscale && angle == o.angle &&
         sprite == o.sprite && mask == o.mask && alive == o.alive && suspended == o.suspended;
}

void World::refreshBounds(std::size_t i) {
  Bounds& b = bounds_[i];
  Aabb& a = aabbs_[i];
  const Entity& e = *scratch_[i];
  b.placed = placementOf(e);
  b.checked = overlap_calls_;
  a.valid = active(e) && e.hasBox();
  if (!a.valid) return;
  b.corners = e.boxCorners();
  a.left = a.right = b.corners[0][0];
  a.top = a.bottom = b.corners[0][1];
  for (const auto& c : b.corners) {
    a.left = std::min(a.left, c[0]);
    a.right = std::max(a.right, c[0]);
    a.top = std::min(a.top, c[1]);
    a.bottom = std::max(a.bottom, c[1]);
  }
}

bool World::boundsCurrent(std::size_t i) {
  Bounds& b = bounds_[i];
  if (b.checked == overlap_calls_) return true;
  if (!(b.placed == placementOf(*scratch_[i]))) return false;
  b.checked = overlap_calls_;
  return true;
}

// --- The overlap phase's grid -----------------------------------------------------

namespace {

// Cells about twice a ball's box: most boxes touch one to four.
constexpr double kOverlapCell = 128;
// Fewer partners than this are each looked at: cheaper than the grid.
constexpr std::size_t kOverlapGridFrom = 32;

bool finite(double v) {
  return std::isfinite(v);
}

}  // namespace

void World::OverlapGrid::reset(double width, double height) {
  cols_ = std::clamp(static_cast<int>(std::ceil(width / kOverlapCell)), 1, 64);
  rows_ = std::clamp(static_cast<int>(std::ceil(height / kOverlapCell)), 1, 64);
  heads_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_), -1);
  nodes_.clear();
  wide_.clear();
}

// Cells go on without end past the canvas's edges: a place beyond one is in
// the edge's cell. Monotonic, so bounds that meet share a cell.
int World::OverlapGrid::cellOf(double v, int cells) const {
  const double c = std::floor(v / kOverlapCell);
  if (!(c > 0)) return 0;
  if (c >= cells - 1) return cells - 1;
  return static_cast<int>(c);
}

void World::OverlapGrid::insert(std::uint32_t slot, const Aabb& b) {
  if (!finite(b.left) || !finite(b.right) || !finite(b.top) || !finite(b.bottom)) {
    wide_.push_back(slot);
    return;
  }
  const int c0 = cellOf(b.left, cols_), c1 = cellOf(b.right, cols_);
  const int r0 = cellOf(b.top, rows_), r1 = cellOf(b.bottom, rows_);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      std::int32_t& head = heads_[static_cast<std::size_t>(r * cols_ + c)];
      nodes_.push_back({slot, head});
      head = static_cast<std::int32_t>(nodes_.size() - 1);
    }
}

void World::OverlapGrid::gather(const Aabb& b, const std::vector<std::uint32_t>& all,
                                std::vector<std::uint32_t>& out) const {
  out.clear();
  if (!finite(b.left) || !finite(b.right) || !finite(b.top) || !finite(b.bottom)) {
    out = all;
    return;
  }
  out.insert(out.end(), wide_.begin(), wide_.end());
  const int c0 = cellOf(b.left, cols_), c1 = cellOf(b.right, cols_);
  const int r0 = cellOf(b.top, rows_), r1 = cellOf(b.bottom, rows_);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c)
      for (std::int32_t n = heads_[static_cast<std::size_t>(r * cols_ + c)]; n >= 0;
           n = nodes_[static_cast<std::size_t>(n)].next)
        out.push_back(nodes_[static_cast<std::size_t>(n)].slot);
}

// --- The overlap phase ---------------------------------------------------------------

// The bounds of a partner changed: it is listed where it now reaches too.
void World::notePartnerMoved(std::uint32_t slot) {
  if (!aabbs_[slot].valid) return;
  for (std::size_t g = 0; g < overlap_group_count_; ++g)
    if (overlap_groups_[g].useGrid && overlap_groups_[g].isPartner[slot])
      overlap_groups_[g].grid.insert(slot, aabbs_[slot]);
}

// The group's partners after place `after` (~0: from the first) whose
// bounds may meet the watcher's (for many, those the grid lists near it; for
// few, those whose bounds do), in creation order, each once.
void World::nearbyPartners(std::size_t group, std::uint32_t watcher, std::uint32_t after,
                           std::vector<std::uint32_t>& out) {
  const OverlapGroup& g = overlap_groups_[group];
  if (!g.useGrid) {
    // Few partners: those whose bounds meet the watcher's, found without a
    // branch on the answer (which a processor guesses wrong half the time
    // where balls crowd together).
    const auto first = after == ~std::uint32_t{0}
                           ? g.partners.begin()
                           : std::upper_bound(g.partners.begin(), g.partners.end(), after);
    const Aabb p = aabbs_[watcher];
    out.resize(static_cast<std::size_t>(g.partners.end() - first));
    std::size_t kept = 0;
    for (auto it = first; it != g.partners.end(); ++it) {
      const Aabb& q = aabbs_[*it];
      out[kept] = *it;
      kept += static_cast<std::size_t>(q.valid & !((p.right < q.left) | (q.right < p.left) |
                                                   (p.bottom < q.top) | (q.bottom < p.top)));
    }
    out.resize(kept);
    return;
  }
  g.grid.gather(aabbs_[watcher], g.partners, out);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  if (after != ~std::uint32_t{0})
    out.erase(out.begin(), std::upper_bound(out.begin(), out.end(), after));
}

void World::runOverlaps() {
  if (overlappers_.empty()) return;
  if (!overlappers_sorted_) {
    std::stable_sort(overlappers_.begin(), overlappers_.end(),
                     [](const Entity* a, const Entity* b) { return a->seq_ < b->seq_; });
    overlappers_sorted_ = true;
  }
  const std::size_t n = scratch_.size();
  // The watchers, in creation order: the entities of the step's snapshot
  // that declared partner types, each with its group, one per distinct set
  // of partner types (the groups keep their room from step to step).
  watchers_.clear();
  overlap_group_count_ = 0;
  for (Entity* a : overlappers_) {
    if (a->seq_ >= scratch_limit_ || !active(*a)) continue;
    std::size_t g = 0;
    while (g < overlap_group_count_ && *overlap_groups_[g].types != a->overlaps_) ++g;
    if (g == overlap_group_count_) {
      if (g == overlap_groups_.size()) overlap_groups_.emplace_back();
      overlap_groups_[g].types = &a->overlaps_;
      ++overlap_group_count_;
    }
    watchers_.push_back({a->slot_, static_cast<std::uint32_t>(g)});
  }
  if (watchers_.empty()) return;

  // Each group's partners: the entities of the snapshot still active that
  // are of one of its types, in creation order, found through the type index.
  overlap_placed_.assign(n, 0);
  for (const Watcher& w : watchers_) overlap_placed_[w.slot] = 1;
  for (std::size_t g = 0; g < overlap_group_count_; ++g) {
    OverlapGroup& group = overlap_groups_[g];
    group.partners.clear();
    group.isPartner.assign(n, 0);
    for (const TypeId type : *group.types)
      for (const Member& m : indexOf(type)) {
        const Entity& b = *m.e;
        // One inactive as the phase begins has no bounds, so takes no part.
        if (b.seq_ >= scratch_limit_ || !active(b) || group.isPartner[b.slot_]) continue;
        group.isPartner[b.slot_] = 1;
        group.partners.push_back(b.slot_);
        overlap_placed_[b.slot_] = 1;
      }
    if (group.types->size() > 1) std::sort(group.partners.begin(), group.partners.end());
  }
  // Boxes that cannot touch are skipped before the exact test. An overlap
  // handler changes its two partners (a merge moves and grows one and
  // removes the other), so their bounds are taken again after each call.
  // Only the places of watchers and partners are ever read.
  bounds_.resize(n);
  aabbs_.resize(n);
  ++overlap_calls_;  // stamps of earlier steps, whatever moved since, never match
  for (std::size_t i = 0; i < n; ++i)
    if (overlap_placed_[i]) refreshBounds(i);
  for (std::size_t g = 0; g < overlap_group_count_; ++g) {
    OverlapGroup& group = overlap_groups_[g];
    group.useGrid = group.partners.size() >= kOverlapGridFrom;
    if (!group.useGrid) continue;
    group.grid.reset(canvasW_, canvasH_);
    for (const std::uint32_t j : group.partners)
      if (aabbs_[j].valid) group.grid.insert(j, aabbs_[j]);
  }
  // Each watcher meets its partners in creation order, as a scan of them all
  // would; the grid only leaves out those whose bounds do not meet its own.
  // Bounds change only in a handler: one that moved the watcher takes the
  // shortlist again from the next partner on.
  auto same = [](const Aabb& p, const Aabb& q) {
    return p.valid == q.valid && p.left == q.left && p.top == q.top && p.right == q.right &&
           p.bottom == q.bottom;
  };
  std::vector<std::uint32_t>& nearby = nearby_;
  for (const Watcher& w : watchers_) {
    const std::uint32_t i = w.slot;
    Entity* a = scratch_[i];
    if (!active(*a) || !aabbs_[i].valid) continue;
    nearbyPartners(w.group, i, ~std::uint32_t{0}, nearby);
    for (std::size_t k = 0; k < nearby.size(); ++k) {
      const std::uint32_t j = nearby[k];
      // The bounds first (the grid lists by cells): they sit side by side,
      // the entities do not.
      const Aabb &p = aabbs_[i], &q = aabbs_[j];
      if (!q.valid) continue;
      if (p.right < q.left || q.right < p.left || p.bottom < q.top || q.bottom < p.top) continue;
      Entity* b = scratch_[j];
      if (b == a || !active(*b)) continue;
      // The boxes as the bounds took them, while nothing has moved them since.
      const bool exact = boundsCurrent(i) && boundsCurrent(j)
                             ? Entity::boxesOverlap(bounds_[i].corners, bounds_[j].corners)
                             : a->overlaps(*b);
      if (!exact) continue;
      a->onOverlap(*b);
      ++overlap_calls_;
      // Bounds are taken again only for a partner the handler moved.
      bool moved_i = false;
      if (!boundsCurrent(i)) {
        const Aabb before = aabbs_[i];
        refreshBounds(i);
        moved_i = !same(before, aabbs_[i]);
      }
      if (!boundsCurrent(j)) {
        const Aabb before = aabbs_[j];
        refreshBounds(j);
        if (!same(before, aabbs_[j])) notePartnerMoved(j);
      }
      if (moved_i) notePartnerMoved(i);
      if (!active(*a) || !aabbs_[i].valid) break;
      if (moved_i) {
        nearbyPartners(w.group, i, j, nearby);
        k = static_cast<std::size_t>(-1);
      }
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

void World::noteEnded(const Entity& e) {
  // The list is in creation order: the first place to sweep from is found by number.
  const auto it = std::lower_bound(entities_.begin(), entities_.end(), e.seq_,
                                   [](const auto& x, std::uint64_t s) { return x->seq_ < s; });
  firstEnded_ = std::min(firstEnded_, static_cast<std::size_t>(it - entities_.begin()));
}

void World::flush() {
  scratch_.clear();
  listeners_.clear();
  // Most steps end nobody: then there is nothing to sweep.
  if (firstEnded_ >= entities_.size()) {
    firstEnded_ = kNoneEnded;
    return;
  }
  // The living keep their order; the dead go to the graveyard in theirs, and
  // only the indexes they were in are swept. Those made before the first
  // that ended stay where they are.
  std::size_t kept = firstEnded_;
  firstEnded_ = kNoneEnded;
  for (std::size_t i = kept; i < entities_.size(); ++i) {
    std::unique_ptr<Entity>& e = entities_[i];
    if (e->alive_) {
      // The place it goes to is empty (its entity moved on or to the
      // graveyard): a swap, with no owner to delete.
      if (kept != i) entities_[kept].swap(e);
      ++kept;
      continue;
    }
    if (e->lineage_)
      for (const TypeAncestor& a : indexesOf(*e)) index_[a.type]->stale = true;
    graveyard_.push_back(std::move(e));
  }
  if (kept != entities_.size()) {
    entities_.resize(kept);
    for (auto& ti : index_)
      if (ti && ti->stale) {
        std::erase_if(ti->members, [](const Member& m) { return !m.e->alive_; });
        ti->stale = false;
      }
    if (std::any_of(overlappers_.begin(), overlappers_.end(),
                    [](const Entity* e) { return !e->alive_; }))
      std::erase_if(overlappers_, [](const Entity* e) { return !e->alive_; });
  }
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
  if (overlay_) overlay_(canvas, view());
  canvas.endFrame();
}

}  // namespace zel
