#include "server/score_flags.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gameplay/flying_object.h"
#include "engine/world.h"

namespace zel {

namespace {

double distanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  const double k = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0;
  return std::hypot(px - (ax + k * dx), py - (ay + k * dy));
}

// A flying thing's reach from its middle, with room to spare: the pictures
// are about 80 units across at size 1.
double reach(double size) {
  return 48 * size + 16;
}

std::string fixed(double v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

}  // namespace

void PlayWatch::stepped(const World& world, long long runStep) {
  const bool held = world.touchHeld();
  const bool pressed = world.touchPressed();
  const double x = world.touchX(), y = world.touchY();
  // The stroke goes on from the last step: the segment the game slashes along.
  const bool going = held && held_ && !pressed;
  if (held_ && (!held || pressed)) endStroke();
  if (going) {
    const double moved = std::hypot(x - x_, y - y_);
    figures_.longestMove = std::max(figures_.longestMove, moved);
    if (moved >= limits_.jump) ++figures_.jumps;
  }
  if (pressed) {
    const long long apart = runStep - lastPress_;
    even_ = lastPress_ == 0 ? 1 : apart == apart_ ? even_ + 1 : 2;
    apart_ = apart;
    lastPress_ = runStep;
    if (even_ > figures_.evenRun) {
      figures_.evenRun = even_;
      figures_.evenApart = apart;
    }
    pressedAt_ = runStep;
    reaction_ = -1;
  }

  // What flies: when each came into view, and which went along the stroke.
  // Both lists by creation, so one pass over them pairs them up; no step
  // allocates once the lists have their room.
  const ViewRect view = world.view();
  flyingNow_.clear();
  for (const FlyingObject* f : world.all<FlyingObject>()) flyingNow_.push_back(f);
  std::sort(flyingNow_.begin(), flyingNow_.end(),
            [](const FlyingObject* a, const FlyingObject* b) { return a->seq() < b->seq(); });
  auto gone = [&](const Seen& s) {
    // Gone in a step the stroke went past it: slashed. Only what was in
    // view before the press tells how fast the press followed it.
    if (going && pressedAt_ > 0 && s.since <= pressedAt_ &&
        distanceToSegment(s.x, s.y, x_, y_, x, y) <= reach(s.size))
      reaction_ = std::max(reaction_, pressedAt_ - s.since);
  };
  seenNow_.clear();
  auto old = seen_.begin();
  for (const FlyingObject* f : flyingNow_) {
    while (old != seen_.end() && old->id < f->seq()) gone(*old++);
    Seen s;
    if (old != seen_.end() && old->id == f->seq()) {
      s = *old++;
    } else {
      const double r = reach(f->mySize);
      if (f->x + r < view.x || f->x - r > view.x + view.w || f->y + r < view.y ||
          f->y - r > view.y + view.h)
        continue;  // not yet in view
      s.id = f->seq();
      s.since = runStep;
    }
    s.x = f->x;
    s.y = f->y;
    s.size = f->mySize;
    seenNow_.push_back(s);
  }
  while (old != seen_.end()) gone(*old++);
  seen_.swap(seenNow_);
  held_ = held;
  x_ = x;
  y_ = y;
}

void PlayWatch::endStroke() {
  if (reaction_ >= 0) reactions_.push_back(reaction_);
  reaction_ = -1;
  pressedAt_ = 0;
}

PlayWatch::Figures PlayWatch::figures() const {
  Figures f = figures_;
  std::vector<long long> r = reactions_;
  if (reaction_ >= 0) r.push_back(reaction_);  // the stroke the run ended in
  f.reactions = static_cast<int>(r.size());
  if (!r.empty()) {
    std::sort(r.begin(), r.end());
    const std::size_t n = r.size();
    f.medianReaction = n % 2 ? static_cast<double>(r[n / 2]) : (r[n / 2 - 1] + r[n / 2]) / 2.0;
  }
  return f;
}

std::vector<std::string> PlayWatch::findings() const {
  const Figures f = figures();
  std::vector<std::string> out;
  if (f.jumps >= limits_.jumps)
    out.push_back("a held touch jumped across the canvas " + std::to_string(f.jumps) + " times (" +
                  fixed(limits_.jump, 0) + " units or more in one step, up to " +
                  fixed(f.longestMove, 0) + ")");
  if (f.evenRun >= limits_.evenStrokes)
    out.push_back("strokes like clockwork: " + std::to_string(f.evenRun) + " presses in a row " +
                  std::to_string(f.evenApart) + " steps apart");
  if (f.reactions >= limits_.reactions && f.medianReaction <= limits_.reactionSteps)
    out.push_back("reactions faster than a person's: half of " + std::to_string(f.reactions) +
                  " strokes began within " + fixed(f.medianReaction * 1000 / 30, 0) +
                  " ms of what they slashed coming into view");
  return out;
}

}  // namespace zel
