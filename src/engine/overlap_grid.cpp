// The overlap phase's broad phase: a uniform grid over the canvas (see
// overlap_grid.h).
#include "engine/overlap_grid.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// Cells about twice a ball's box: most boxes touch one to four.
constexpr double kOverlapCell = 128;

bool finite(double v) {
  return std::isfinite(v);
}

}  // namespace

void OverlapGrid::reset(double width, double height) {
  cols_ = std::clamp(static_cast<int>(std::ceil(width / kOverlapCell)), 1, 64);
  rows_ = std::clamp(static_cast<int>(std::ceil(height / kOverlapCell)), 1, 64);
  heads_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_), -1);
  nodes_.clear();
  wide_.clear();
}

// Cells go on without end past the canvas's edges: a place beyond one is in
// the edge's cell. Monotonic, so bounds that meet share a cell.
int OverlapGrid::cellOf(double v, int cells) const {
  const double c = std::floor(v / kOverlapCell);
  if (!(c > 0)) return 0;
  if (c >= cells - 1) return cells - 1;
  return static_cast<int>(c);
}

void OverlapGrid::insert(std::uint32_t slot, const Aabb& b) {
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

void OverlapGrid::gather(const Aabb& b, const std::vector<std::uint32_t>& all,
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

}  // namespace zel
