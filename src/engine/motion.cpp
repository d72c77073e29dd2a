#include "engine/motion.h"

#include <cmath>

namespace zel {

double between(MotionKind kind, double from, double to, double fraction) {
  if (!(fraction < 1) || from == to) return to;  // also a NaN fraction
  if (fraction <= 0) fraction = 0;
  switch (kind) {
    case MotionKind::angle: {
      const double turn = std::remainder(to - from, 360.0);
      if (!std::isfinite(turn)) return to;
      return from + turn * fraction;
    }
    case MotionKind::scale:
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

// A point that moved further than any slide takes its whole entity with it:
// a teleported ball is drawn at its new place, at its new angle and size.
bool anyJump(const std::vector<Motion::Slot>& slots) {
  for (std::size_t i = 0; i + 1 < slots.size(); ++i)
    if (slots[i].kind == MotionKind::x && slots[i + 1].kind == MotionKind::y &&
        isJump(slots[i].from, slots[i + 1].from, *slots[i].field, *slots[i + 1].field))
      return true;
  return false;
}

}  // namespace

void placeBetween(std::vector<Motion::Slot>& slots, double fraction) {
  const bool jumped = anyJump(slots);
  for (Motion::Slot& s : slots) {
    s.to = *s.field;
    if (!jumped) *s.field = between(s.kind, s.from, s.to, fraction);
  }
}

void placeAtStep(std::vector<Motion::Slot>& slots) {
  for (Motion::Slot& s : slots) *s.field = s.to;
}

bool moving(const std::vector<Motion::Slot>& slots) {
  if (anyJump(slots)) return false;
  for (const Motion::Slot& s : slots)
    if (between(s.kind, s.from, *s.field, 0) != *s.field) return true;
  return false;
}

}  // namespace zel
