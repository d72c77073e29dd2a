// How the world finds its entities: the type index behind all<T>, first<T>,
// exists<T> and count<T> (kept up as entities are made and freed), and the
// point query with its shortlists for many queries in one area.
#include <algorithm>
#include <cmath>

#include "engine/world.h"

namespace zel {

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

}  // namespace zel
