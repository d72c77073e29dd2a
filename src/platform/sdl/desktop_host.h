#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/device.h"
#include "platform/input.h"
#include "platform/runner.h"
#include "platform/services.h"
#include "platform/sound.h"
#include "platform/sprite.h"

namespace zel {

struct DesktopOptions {
  // The requested window size in screen points; 0 (or less) for the default,
  // the largest 3:5 window that fits the screen (chooseWindowSize). A request
  // larger than the screen is reduced the same way, with one line on stderr.
  int width = 0;
  int height = 0;
  bool fullscreen = false;  // desktop fullscreen from the start
  Log* log = nullptr;       // the debug log (no sound device, ...); none when null
};

// What a key pressed in the window does. F11 and Alt+Enter toggle
// fullscreen; Escape in fullscreen leaves it and is not Back; Escape in a
// window, Backspace and the Android back key are Back; R, M, A, space and
// the Right arrow (Forward) are game keys; anything else does nothing.
struct KeyAction {
  enum class Kind { none, toggleFullscreen, leaveFullscreen, game };
  Kind kind = Kind::none;
  Key key = Key::R;  // for game
};
// `keycode` and `mod` are SDL's key code and modifier state.
KeyAction keyAction(std::int32_t keycode, std::uint16_t mod, bool fullscreen);

// Fixed-rate stepping against a performance counter: exactly stepsPerSecond
// steps per second of counter time, at most maxSteps at once. After a stall
// the backlog beyond maxSteps is dropped, so a slow machine falls behind
// instead of spiralling.
class StepClock {
 public:
  explicit StepClock(std::uint64_t ticksPerSecond, int stepsPerSecond = 30, int maxSteps = 3);
  void start(std::uint64_t now);
  // Steps due at `now` (0..maxSteps), which are then counted as done.
  int advance(std::uint64_t now);
  double secondsUntilNextStep() const;

 private:
  std::uint64_t freq_;
  std::uint64_t perSecond_;
  int maxSteps_;
  std::uint64_t last_ = 0;
  std::uint64_t acc_ = 0;  // counter ticks x stepsPerSecond; one step is freq_
};

// Runs the game in a window until the runner finishes or the window is
// closed. The host creates the sound service (SDL_mixer; silent without a
// device) and hands it to `onSoundReady` once, before the first step, so the
// game can register its sounds; it stays valid until runDesktop returns.
//
// The window is "Zelvoro", resizable, high-DPI aware, black until the first
// frame; keys as keyAction says. Every change of the drawable size (at start,
// resizing, fullscreen and back) is queued to the runner as a resize event in
// pixels, so the game refits through the world, never through SDL; the host
// sets `device.inBackground` for a minimised or unfocused window.
//
// Returns 0 when the game ends or the window is closed; 1, after one line on
// stderr, when no window or renderer can be created. A missing picture or
// font is thrown as AssetError (all are loaded before the first step).
int runDesktop(Runner& runner, Device& device, const SpriteAtlas& atlas,
               const std::string& fontPath, const DesktopOptions& options,
               const std::function<void(SoundService&)>& onSoundReady = {});

}  // namespace zel
