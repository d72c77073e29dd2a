/*
 * Slides fields between two steps for drawing, then puts the exact values back. placeBetween keeps
 * each field's value in the slot's `to` before overwriting the field, and placeAtStep copies it
 * back. A second placeBetween without that restore would take a drawn value for the step's own.
 */
#include "platform/motion.h"

#include <cmath>

namespace zel {

double between(MotionKind kind, double from, double to, double fraction) {
  if (!(fraction < 1) || from == to) return to;  // also a NaN fraction
  if (fraction <= 0) fraction = 0;
  switch (kind) {
    case MotionKind::angle: {
      // The shorter way round: from 350 to 10 the difference of -340 becomes a turn of 20, so
      // halfway gives 360, not 180.
      const double turn = std::remainder(to - from, 360.0);
      if (!std::isfinite(turn)) return to;
      return from + turn * fraction;
    }
    case MotionKind::scale:
      // Sliding across a change of sign would pass through zero.
      if ((from < 0) != (to < 0)) return to;
      break;
    default:
      break;
  }
  const double d = to - from;
  if (!std::isfinite(d)) return to;
  return from + d * fraction;
}

bool isJump(double fromX, double fromY, double toX, double toY) {
  const double d = std::hypot(toX - fromX, toY - fromY);
  return !(d <= kLongestSlide);  // NaN and infinite moves too
}

namespace {

// Calls f(slot, jumped) for every slot; both halves of a point that jumped
// are told so.
template <class Slots, class F>
void eachSlot(Slots& slots, F f) {
  const std::size_t n = slots.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto& s = slots[i];
    if (s.kind == MotionKind::x && i + 1 < n && slots[i + 1].kind == MotionKind::y) {
      auto& t = slots[i + 1];
      // Decided before f runs, because placeBetween's f overwrites the fields read here.
      const bool jumped = isJump(s.from, t.from, *s.field, *t.field);
      f(s, jumped);
      f(t, jumped);
      ++i;
      continue;
    }
    f(s, false);
  }
}

}  // namespace

void placeBetween(std::vector<Motion::Slot>& slots, double fraction) {
  eachSlot(slots, [&](Motion::Slot& s, bool jumped) {
    s.to = *s.field;
    if (!jumped) *s.field = between(s.kind, s.from, s.to, fraction);
  });
}

void placeAtStep(std::vector<Motion::Slot>& slots) {
  for (Motion::Slot& s : slots) *s.field = s.to;
}

bool moving(const std::vector<Motion::Slot>& slots) {
  bool any = false;
  eachSlot(slots, [&](const Motion::Slot& s, bool jumped) {
    // Fraction 0 gives `from` where a slide would happen, and the target itself where between
    // snaps.
    if (!jumped && between(s.kind, s.from, *s.field, 0) != *s.field) any = true;
  });
  return any;
}

}  // namespace zel
