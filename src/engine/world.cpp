// The world's entities from creation to their end: the world made and
// destroyed, an entity adopted, destroyed and, after the step, freed (one
// flush point per step), found by its number, suspended and resumed. The
// world's other parts live beside it: world_queries.cpp (the type index and
// the point query), world_step.cpp (the order of one step), world_input.cpp,
// world_overlaps.cpp, world_screens.cpp, world_draw.cpp and world_reset.cpp.
#include "engine/world.h"

#include <algorithm>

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

void World::suspendAllBut(std::initializer_list<const Entity*> keep) {
  for (auto& e : entities_)
    e->suspended_ = std::find(keep.begin(), keep.end(), e.get()) == keep.end();
}

void World::resumeAll() {
  for (auto& e : entities_) e->suspended_ = false;
}

}  // namespace zel
