#pragma once

#include "platform/canvas.h"
#include "platform/input.h"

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
  // True once the program has ended (Back on the menu, the system closing it).
  virtual bool finished() const = 0;
  // The view of the current screen, to map window pixels to canvas units.
  virtual ViewRect view() const = 0;
};

}  // namespace zel
