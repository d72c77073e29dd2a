#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/device.h"
#include "engine/frame_pacing.h"
#include "engine/input.h"
#include "engine/runner.h"
#include "engine/services.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "engine/text_entry.h"
#include "hosts/desktop/desktop_keys.h"
#include "hosts/desktop/window_setup.h"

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
  // The game's text entry: while it is open, the window types into it
  // (typingAction); none when null.
  TextEntry* textEntry = nullptr;
};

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
