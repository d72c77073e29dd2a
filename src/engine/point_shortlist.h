#pragma once

#include <cstdint>
#include <vector>

namespace zel {

class Entity;

// The entities that could hold a point of one rectangle (World::pointCandidates),
// each with its place and reach as it stood when the list was taken, and a
// grid over the rectangle that names, for each cell, those whose reach
// touches it. A point query then tests only the boxes of its cell. The list
// holds until an entity is made, placed, turned, scaled, woken or suspended.
class PointShortlist {
 public:
  // World::pointQuery's answer (with the list's `except`) for a point inside
  // the rectangle.
  Entity* at(double px, double py) const;
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  Entity* operator[](std::size_t i) const { return entries_[i].e; }

 private:
  friend class World;
  struct Entry {
    double x, y;
    double reach2;  // Entity::reachSquared
    double reach;   // a unit beyond its root: no box reaches farther
    Entity* e;
  };
  void clear(double left, double top, double right, double bottom);
  void add(Entity* e, double reach2, double reach);
  // Lays the grid once every entry is in.
  void index();
  Entity* among(const std::uint32_t* first, const std::uint32_t* last, double px, double py) const;
  int cellOf(double v, double origin, int cells) const;
  // Entity::containsPoint, its first test (the reach) made from the list.
  static bool holds(const Entry& en, double px, double py);

  std::vector<Entry> entries_;
  double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  double cell_ = 1;
  double perCell_ = 1;                    // 1 / cell_
  int cols_ = 0, rows_ = 0;               // no grid when 0: every entry is tested
  std::vector<std::uint32_t> cellStart_;  // cols_ * rows_ + 1 offsets into cellItems_
  std::vector<std::uint32_t> cellItems_;  // entry places, in creation order per cell
};

}  // namespace zel
