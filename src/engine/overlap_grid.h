#pragma once

// The overlap phase's broad phase (world_overlaps.cpp): a uniform grid over
// the canvas that shortlists the partners whose bounds may meet a watcher's,
// so that a crowd of balls is not tested pair by pair. A helper the world
// owns, apart from it since it knows nothing of entities: only slots (places
// in the step's snapshot) and their bounds.

#include <cstdint>
#include <vector>

namespace zel {

// The axis-aligned reach of a box, apart from the rest of its bounds, so
// that the phase's inner loop reads them side by side.
struct Aabb {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool valid = false;
};

// A uniform grid over the canvas in which each partner is listed in every
// cell its bounds touch (also the cells of bounds it had earlier in the
// phase), and the partners whose bounds are not finite, which every query
// gets.
class OverlapGrid {
 public:
  void reset(double width, double height);
  void insert(std::uint32_t slot, const Aabb& b);
  // Every slot listed where `b` reaches, in no order, maybe more than once;
  // all of them when `b` is not finite.
  void gather(const Aabb& b, const std::vector<std::uint32_t>& all,
              std::vector<std::uint32_t>& out) const;

 private:
  struct Node {
    std::uint32_t slot;
    std::int32_t next;
  };
  int cellOf(double v, int cells) const;
  int cols_ = 1, rows_ = 1;
  std::vector<std::int32_t> heads_;
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> wide_;
};

}  // namespace zel
