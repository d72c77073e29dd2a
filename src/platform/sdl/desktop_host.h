#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/device.h"
#include "platform/frame_pacing.h"
#include "platform/input.h"
#include "platform/runner.h"
#include "platform/services.h"
#include "platform/sound.h"
#include "platform/sprite.h"

struct SDL_Window;
struct SDL_Renderer;

namespace zel {

struct DesktopOptions {
  // The requested window size in screen points; 0 (or less) for the default,
  // the largest 3:5 window that fits the screen (chooseWindowSize). A request
  // larger than the screen is reduced the same way, with one line on stderr.
  int width = 0;
  int height = 0;
  bool fullscreen = false;  // desktop fullscreen from the start
  Log* log = nullptr;       // the debug log (no sound device, ...); none when null
  // Gets a line for every frame shown (--frame-stats); none when null.
  FrameLog* frameLog = nullptr;
  bool overlay = false;  // the F3 overlay shows from the start
};

// What a key pressed in the window does. F11 and Alt+Enter toggle
// fullscreen; Escape in fullscreen leaves it and is not Back; Escape in a
// window, Backspace and the Android back key are Back; R, M, A, space and
// the Right arrow (Forward) are game keys; F3 shows or hides the frame
// overlay; anything else does nothing.
struct KeyAction {
  enum class Kind { none, toggleFullscreen, leaveFullscreen, game, toggleOverlay };
  Kind kind = Kind::none;
  Key key = Key::R;  // for game
};
// `keycode` and `mod` are SDL's key code and modifier state.
KeyAction keyAction(std::int32_t keycode, std::uint16_t mod, bool fullscreen);

// Fixed-rate stepping against a performance counter: exactly stepsPerSecond
// steps per second of counter time, at most maxSteps at once. After a stall
// (a dragged window, a slow disk) the backlog beyond maxSteps is dropped and
// the clock goes on from there, so a slow machine falls behind instead of
// spiralling, and no burst of steps follows the stall.
class StepClock {
 public:
  explicit StepClock(std::uint64_t ticksPerSecond, int stepsPerSecond = 30, int maxSteps = 4);
  void start(std::uint64_t now);
  // Steps due at `now` (0..maxSteps), which are then counted as done.
  int advance(std::uint64_t now);
  double secondsUntilNextStep() const;
  // How far the time of the last advance is into the step after the last
  // one due, 0..1: where a frame drawn now stands between two steps.
  double fraction() const { return static_cast<double>(acc_) / static_cast<double>(freq_); }

 private:
  std::uint64_t freq_;
  std::uint64_t perSecond_;
  int maxSteps_;
  std::uint64_t last_ = 0;
  std::uint64_t acc_ = 0;  // counter ticks x stepsPerSecond; one step is freq_
};

// True when an OpenGL renderer's GL_RENDERER string names one of Mesa's
// rasterisers on the CPU (llvmpipe, softpipe, the classic software one,
// OpenSWR): there is no GPU to draw with.
bool isCpuGl(std::string_view glRenderer);

// The window's renderer: accelerated with vsync, or SDL's software renderer
// where there is none or its OpenGL is drawn on the CPU (see runDesktop);
// null when neither can be made. `log` hears of the swap.
SDL_Renderer* createWindowRenderer(SDL_Window* window, Log* log);

// Runs the game in a window until the runner finishes or the window is
// closed. The host creates the sound service (SDL_mixer; silent without a
// device) and hands it to `onSoundReady` once, before the first step, so the
// game can register its sounds; it stays valid until runDesktop returns.
//
// The window is "Zelvoro", resizable, high-DPI aware; keys as keyAction says.
// Its first frame, the world as it stands before the first step, is shown as
// soon as the window exists; the sound device, the pictures and the fitting
// of the window's frame to the screen come after it. Every change of the
// drawable size (at start, resizing, fullscreen and back) is queued to the
// runner as a resize event in pixels, so the game refits through the world,
// never through SDL; the host sets `device.inBackground` for a minimised or
// unfocused window.
//
// Frames: steps run at 30 a second on a StepClock; a frame is drawn on every
// display refresh while anything moves (Runner::inMotion, the pointer while
// held, the overlay), placed between the last two steps by the time since
// the last one, and otherwise only after a step or when the window needs it.
// A minimised window draws nothing. Where the accelerated renderer is
// OpenGL drawn on the CPU (isCpuGl: a virtual machine, a software X server),
// SDL's software renderer takes its place, unless SDL_RENDER_DRIVER names
// one: it draws the same frames, as the headless screenshots show them, for
// a fraction of the CPU. With vsync the present paces the frames;
// without it (or where it does not wait) a FramePacer holds them to the
// display's rate (60 where unknown) with a sleep.
//
// Returns 0 when the game ends or the window is closed; 1, after one line on
// stderr, when no window or renderer can be created. A missing picture or
// font is thrown as AssetError (all are loaded before the first step).
int runDesktop(Runner& runner, Device& device, const SpriteAtlas& atlas,
               const std::string& fontPath, const DesktopOptions& options,
               const std::function<void(SoundService&)>& onSoundReady = {});

}  // namespace zel
