#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/device.h"
#include "platform/runner.h"
#include "platform/sound.h"
#include "platform/sprite.h"

namespace zel {

struct DesktopOptions {
  int width = 540;  // window size in screen points; <= 0 takes the default
  int height = 900;
  bool fullscreen = false;  // desktop fullscreen from the start
};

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
// The window is "Zelvoro", resizable, high-DPI aware; F11 and Alt+Enter
// toggle desktop fullscreen. `device` tracks the window's size in pixels
// (window and display alike) and whether it is in the background.
//
// Returns 0 when the game ends or the window is closed; 1, after one line on
// stderr, when no window or renderer can be created. A missing picture or
// font is thrown as AssetError (all are loaded before the first step).
int runDesktop(Runner& runner, Device& device, const SpriteAtlas& atlas,
               const std::string& fontPath, const DesktopOptions& options,
               const std::function<void(SoundService&)>& onSoundReady = {});

}  // namespace zel
