#pragma once

// What a host with a screen hands its runner between steps: every event in
// the order it came, but of the pointer's moves only the latest before each
// step (or before the next other event), and a resize only when the output's
// size really changed. The drawing hears of every pointer place at once.

#include <optional>
#include <string>
#include <utility>

#include "engine/input.h"
#include "engine/runner.h"
#include "engine/text_entry.h"

namespace zel {

class InputFeed {
 public:
  explicit InputFeed(Runner& runner) : runner_(runner) {}

  // A press, move or release at `p` (canvas units). True when the pointer
  // was held for it: the drawing of the stroke follows it.
  bool pointer(InputEvent::Kind kind, CanvasPoint p) {
    runner_.pointerAt(p.x, p.y);
    if (kind == InputEvent::Kind::down) held_ = true;
    const bool held = held_;
    if (kind == InputEvent::Kind::up) held_ = false;
    InputEvent e;
    e.kind = kind;
    e.x = p.x;
    e.y = p.y;
    if (kind == InputEvent::Kind::move) {
      pendingMove_ = e;  // only the latest position before a step matters
      return held;
    }
    queue(e);
    return held;
  }

  void key(Key key) {
    InputEvent e;
    e.kind = InputEvent::Kind::key;
    e.key = key;
    queue(e);
  }

  void typed(TextEdit edit, std::string text = {}) {
    InputEvent e;
    e.kind = InputEvent::Kind::text;
    e.edit = edit;
    e.text = std::move(text);
    queue(e);
  }

  // The output is now `w` × `h` pixels; the runner hears of it only when
  // that differs from what it heard last.
  void resize(int w, int h) {
    if (w == sentW_ && h == sentH_) return;
    sentW_ = w;
    sentH_ = h;
    InputEvent e;
    e.kind = InputEvent::Kind::resize;
    e.width = w;
    e.height = h;
    queue(e);
  }

  void queue(const InputEvent& e) {
    flushMove();
    runner_.queueInput(e);
  }

  // Before each step: the latest move reaches the runner.
  void flushMove() {
    if (!pendingMove_) return;
    runner_.queueInput(*pendingMove_);
    pendingMove_.reset();
  }

 private:
  Runner& runner_;
  bool held_ = false;  // the pointer is down
  int sentW_ = 0;      // the size the runner last heard of
  int sentH_ = 0;
  std::optional<InputEvent> pendingMove_;
};

}  // namespace zel
