#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/canvas.h"
#include "engine/input.h"

namespace zel {

class Entity;
class World;

// A rectangle in canvas units: top-left corner, width and height.
struct BoxRect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  bool contains(double px, double py) const {
    return px >= x && px <= x + w && py >= y && py <= y + h;
  }
};

// The question on show, as scripts and tests see it.
struct ShownQuestion {
  int handle = 0;
  std::string text;
  BoxRect yes;
  BoxRect no;
};

// The system's yes/no question. Asking returns a handle at once; the answer
// reaches the asking entity later, through World::postAnswer, as an
// AsyncAnswer of kind "question" with `request` = the handle and `status` 1
// for yes, 0 for no. It is given during one step and delivered in phase 1 of
// a later one (held while the asker is suspended, like every answer).
//
// A question that has its own window on the system needs only ask(). One
// the platform draws inside the game's window (the desktop, headless runs)
// also takes the world's input while it shows and draws itself above
// everything: the world calls showing(), take() and draw() for that.
class QuestionService {
 public:
  virtual ~QuestionService() = default;

  // `yes` and `no` are the words on the two buttons.
  virtual int ask(const Entity& asker, const std::string& text, const std::string& yes,
                  const std::string& no) = 0;

  // The question on show, laid out in `view`; none when nothing shows.
  virtual std::optional<ShownQuestion> shown(const ViewRect& /*view*/) const {
    return std::nullopt;
  }

  // Whether the question takes the input now.
  virtual bool showing() const { return false; }
  // One input event while it shows: true when it took the event (then
  // nothing else gets it), false when the event goes on to the game.
  virtual bool take(const InputEvent& /*event*/, const ViewRect& /*view*/) { return false; }
  virtual void draw(Canvas& /*canvas*/, const ViewRect& /*view*/) const {}
};

}  // namespace zel
