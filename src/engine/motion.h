#pragma once

#include <vector>

namespace zel {

// Drawing between steps. The rules run at 30 steps a second, the screen at
// its own rate; a frame drawn part of the way to the next step shows every
// entity that far between where it was when the last step began and where
// that step left it. Only the numbers an entity names (Entity::motion) slide,
// and only while a frame is drawn: the step always sees the values it set.

enum class MotionKind { x, y, angle, scale, value };

// A move longer than this (canvas units in one step) is a jump, a teleport
// or a wrap: nothing of the game flies that fast, so such an entity is drawn
// where it is rather than swept across the screen.
inline constexpr double kLongestSlide = 400;

// The number drawn `fraction` (0..1) of the way from `from` to `to`. Angles
// turn the short way round (350 to 10 passes 0); a scale that changes sign
// (a mirrored picture) is drawn as it is now. At 1 it is exactly `to`.
double between(MotionKind kind, double from, double to, double fraction);

// True when a point moved so far in one step that it jumped; the entity it
// places is then drawn wholly as it is now.
bool isJump(double fromX, double fromY, double toX, double toY);

// What an entity's motion handler fills in: the fields its picture is placed
// by, each noted with its value when the step begins.
class Motion {
 public:
  struct Slot {
    double* field;
    double from;    // when the last step began
    double to = 0;  // the step's own value while a frame is drawn
    MotionKind kind;
  };

  explicit Motion(std::vector<Slot>& slots) : slots_(slots) {}

  // A point on the canvas: x and y slide together, or jump together.
  void position(double& x, double& y) {
    add(x, MotionKind::x);
    add(y, MotionKind::y);
  }
  void angle(double& degrees) { add(degrees, MotionKind::angle); }
  void scale(double& s) { add(s, MotionKind::scale); }
  // Any other number a picture grows, turns or pulses with.
  void value(double& v) { add(v, MotionKind::value); }

 private:
  void add(double& field, MotionKind kind) { slots_.push_back({&field, field, 0, kind}); }
  std::vector<Slot>& slots_;
};

// Puts every slot at `fraction` of its way, keeping the step's values in the
// slots; placeAtStep puts them back exactly.
void placeBetween(std::vector<Motion::Slot>& slots, double fraction);
void placeAtStep(std::vector<Motion::Slot>& slots);
// True when drawing at different fractions would place something differently.
bool moving(const std::vector<Motion::Slot>& slots);

}  // namespace zel
