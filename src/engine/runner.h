#pragma once

#include "engine/canvas.h"
#include "engine/input.h"

namespace zel {

// What a host (the desktop window, the headless runner) drives: one fixed
// step at a time, a frame after the steps, input queued in between.
class Runner {
 public:
  virtual ~Runner() = default;
  // Queues an event; it takes effect at the start of the next step.
  virtual void queueInput(const InputEvent& e) = 0;
  virtual void step() = 0;
  virtual void draw(Canvas& canvas) = 0;
  // A frame `fraction` (0..1) of a step after the last step: moving things
  // drawn part of the way to where that step put them. Drawing only.
  virtual void drawAt(Canvas& canvas, double /*fraction*/) { draw(canvas); }
  // True when drawAt would give a different picture at another fraction, so
  // a frame between steps is worth drawing.
  virtual bool inMotion() const { return false; }
  // The pointer's latest place in canvas units, for drawing only: the steps
  // get it through queueInput as before.
  virtual void pointerAt(double /*x*/, double /*y*/) {}
  // True once the program has ended (Back on the menu, the system closing it).
  virtual bool finished() const = 0;
  // The view of the current screen, to map window pixels to canvas units.
  virtual ViewRect view() const = 0;
};

}  // namespace zel
