// The overlap phase of a step (phase 5): which entities watch for partner
// types, the bounds of their boxes as they stand, the shortlist of partners
// near each watcher (OverlapGrid, for many) and the handlers called in
// creation order, with the bounds taken again after any handler moves them.
#include <algorithm>

#include "engine/world.h"

namespace zel {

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

namespace {

// Fewer partners than this are each looked at: cheaper than the grid.
constexpr std::size_t kOverlapGridFrom = 32;

}  // namespace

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

}  // namespace zel
