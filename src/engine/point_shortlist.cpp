#include "engine/point_shortlist.h"

#include <algorithm>
#include <cmath>

#include "engine/entity.h"

namespace zel {

namespace {

// Below this many boxes a look at each is cheaper than the grid.
constexpr std::size_t kGridFrom = 24;
constexpr int kMaxCellsPerSide = 16;
constexpr double kSmallestCell = 32;

// The topmost of two: the smaller depth, among equals the later made.
bool above(const Entity& a, const Entity& b) {
  return a.depth < b.depth || (a.depth == b.depth && a.seq() > b.seq());
}

}  // namespace

// The entry is the entity as it stands (the list holds until one moves), so
// of Entity::containsPoint only the turned box is left to test.
bool PointShortlist::holds(const Entry& en, double px, double py) {
  const double dx = px - en.x, dy = py - en.y;
  return !(dx * dx + dy * dy > en.reach2) && en.e->boxHolds(dx, dy);
}

void PointShortlist::clear(double left, double top, double right, double bottom) {
  entries_.clear();
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  cols_ = rows_ = 0;
}

void PointShortlist::add(Entity* e, double reach2, double reach) {
  entries_.push_back({e->x, e->y, reach2, reach, e});
}

// Cells go on without end past the rectangle's edges: a point beyond one is
// in the edge's cell. Monotonic (a product by a positive number rounds so
// too), so a point within an entry's reach is in a cell the entry is listed
// in; a NaN falls in the first cell and no box holds it.
int PointShortlist::cellOf(double v, double origin, int cells) const {
  const double c = std::floor((v - origin) * perCell_);
  if (!(c > 0)) return 0;
  if (c >= cells - 1) return cells - 1;
  return static_cast<int>(c);
}

void PointShortlist::index() {
  const double w = right_ - left_, h = bottom_ - top_;
  if (entries_.size() < kGridFrom || !std::isfinite(w) || !std::isfinite(h) || !(w >= 0) ||
      !(h >= 0))
    return;
  cell_ = std::max(kSmallestCell, std::max(w, h) / kMaxCellsPerSide);
  perCell_ = 1 / cell_;
  cols_ = std::clamp(static_cast<int>(std::ceil(w / cell_)), 1, kMaxCellsPerSide);
  rows_ = std::clamp(static_cast<int>(std::ceil(h / cell_)), 1, kMaxCellsPerSide);
  const std::size_t cells = static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_);
  // Counted, then laid out: each cell's entries in one run, in creation order.
  cellStart_.assign(cells + 1, 0);
  auto span = [&](const Entry& en, int& c0, int& c1, int& r0, int& r1) {
    c0 = cellOf(en.x - en.reach, left_, cols_);
    c1 = cellOf(en.x + en.reach, left_, cols_);
    r0 = cellOf(en.y - en.reach, top_, rows_);
    r1 = cellOf(en.y + en.reach, top_, rows_);
  };
  int c0, c1, r0, r1;
  for (const Entry& en : entries_) {
    span(en, c0, c1, r0, r1);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) ++cellStart_[static_cast<std::size_t>(r * cols_ + c) + 1];
  }
  for (std::size_t i = 1; i <= cells; ++i) cellStart_[i] += cellStart_[i - 1];
  cellItems_.resize(cellStart_[cells]);
  std::vector<std::uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
  for (std::size_t k = 0; k < entries_.size(); ++k) {
    span(entries_[k], c0, c1, r0, r1);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c)
        cellItems_[fill[static_cast<std::size_t>(r * cols_ + c)]++] = static_cast<std::uint32_t>(k);
  }
}

Entity* PointShortlist::among(const std::uint32_t* first, const std::uint32_t* last, double px,
                              double py) const {
  Entity* best = nullptr;
  for (; first != last; ++first) {
    const Entry& en = entries_[*first];
    if (holds(en, px, py) && (!best || above(*en.e, *best))) best = en.e;
  }
  return best;
}

Entity* PointShortlist::at(double px, double py) const {
  if (cols_ == 0) {
    Entity* best = nullptr;
    for (const Entry& en : entries_)
      if (holds(en, px, py) && (!best || above(*en.e, *best))) best = en.e;
    return best;
  }
  const std::size_t cell =
      static_cast<std::size_t>(cellOf(py, top_, rows_) * cols_ + cellOf(px, left_, cols_));
  return among(cellItems_.data() + cellStart_[cell], cellItems_.data() + cellStart_[cell + 1], px,
               py);
}

}  // namespace zel
