#include "platform/sdl/desktop_host.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "platform/sdl/sdl_canvas.h"
#include "platform/sdl/sdl_sound.h"
#include "platform/sdl/window_size.h"

namespace zel {

StepClock::StepClock(std::uint64_t ticksPerSecond, int stepsPerSecond, int maxSteps)
    : freq_(std::max<std::uint64_t>(ticksPerSecond, 1)),
      perSecond_(static_cast<std::uint64_t>(std::max(stepsPerSecond, 1))),
      maxSteps_(std::max(maxSteps, 1)) {}

void StepClock::start(std::uint64_t now) {
  last_ = now;
  acc_ = 0;
}

int StepClock::advance(std::uint64_t now) {
  // A counter that went backwards counts as no time.
  std::uint64_t delta = now > last_ ? now - last_ : 0;
  last_ = now;
  // Anything past a second is dropped anyway; capping keeps the product small.
  delta = std::min(delta, freq_);
  acc_ += delta * perSecond_;
  const std::uint64_t due = acc_ / freq_;
  const int steps = static_cast<int>(std::min<std::uint64_t>(due, maxSteps_));
  acc_ -= static_cast<std::uint64_t>(steps) * freq_;
  if (acc_ >= freq_) acc_ %= freq_;  // drop the backlog, keep the phase
  return steps;
}

double StepClock::secondsUntilNextStep() const {
  return static_cast<double>(freq_ - acc_) / static_cast<double>(freq_ * perSecond_);
}

namespace {

struct WindowCloser {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct RendererCloser {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};

struct VideoSubsystem {
  bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  ~VideoSubsystem() {
    if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
};

}  // namespace

KeyAction keyAction(std::int32_t keycode, std::uint16_t mod, bool fullscreen) {
  using K = KeyAction::Kind;
  switch (keycode) {
    case SDLK_F11:
      return {K::toggleFullscreen};
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return (mod & KMOD_ALT) ? KeyAction{K::toggleFullscreen} : KeyAction{};
    case SDLK_ESCAPE:
      // The usual way out of fullscreen; it must not also leave the run.
      return fullscreen ? KeyAction{K::leaveFullscreen} : KeyAction{K::game, Key::Back};
    case SDLK_BACKSPACE:
    case SDLK_AC_BACK:
      return {K::game, Key::Back};
    case SDLK_r:
      return {K::game, Key::R};
    case SDLK_m:
      return {K::game, Key::M};
    case SDLK_a:
      return {K::game, Key::A};
    case SDLK_SPACE:
      return {K::game, Key::Space};
    case SDLK_RIGHT:
      return {K::game, Key::Forward};
    default:
      return {};
  }
}

namespace {

class Host {
 public:
  // `windowed` is the window's size in points when it is not fullscreen.
  Host(Runner& runner, Device& device, SDL_Window* window, SDL_Renderer* renderer,
       SdlCanvas& canvas, WindowSize windowed)
      : runner_(runner),
        device_(device),
        window_(window),
        renderer_(renderer),
        canvas_(canvas),
        windowed_(windowed) {}

  int run() {
    updateSize();  // the first resize event: the game fits to the real window
    StepClock clock(SDL_GetPerformanceFrequency());
    clock.start(SDL_GetPerformanceCounter());
    while (!quit_ && !runner_.finished()) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) handle(e);
      if (quit_) break;
      const int steps = clock.advance(SDL_GetPerformanceCounter());
      for (int i = 0; i < steps && !runner_.finished(); ++i) {
        flushMove();
        runner_.step();
      }
      if (runner_.finished()) break;
      if (steps > 0 || redraw_) {
        redraw_ = false;
        if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)) {
          runner_.draw(canvas_);
          SDL_RenderPresent(renderer_);
        }
        continue;
      }
      // Nothing due: sleep until the next step or an event, whichever is first.
      const int ms = static_cast<int>(clock.secondsUntilNextStep() * 1000);
      if (ms >= 1) SDL_WaitEventTimeout(nullptr, ms);
    }
    return 0;
  }

 private:
  void updateSize() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0)
      SDL_GetWindowSize(window_, &w, &h);
    outW_ = std::max(w, 1);
    outH_ = std::max(h, 1);
    canvas_.setOutputSize(outW_, outH_);
    if (outW_ == sentW_ && outH_ == sentH_) return;
    sentW_ = outW_;
    sentH_ = outH_;
    InputEvent e;
    e.kind = InputEvent::Kind::resize;
    e.width = outW_;
    e.height = outH_;
    queue(e);
  }

  bool fullscreen() const {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  }

  // Window points (mouse coordinates) to canvas units; on high-DPI screens
  // the output has more pixels than the window has points.
  CanvasPoint fromPoints(double x, double y) const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    const double kx = ww > 0 ? static_cast<double>(outW_) / ww : 1;
    const double ky = wh > 0 ? static_cast<double>(outH_) / wh : 1;
    return fromPixels(x * kx, y * ky);
  }
  CanvasPoint fromPixels(double px, double py) const {
    return canvas_.transformFor(runner_.view()).toCanvas(px, py);
  }

  void pointer(InputEvent::Kind kind, CanvasPoint p) {
    InputEvent e;
    e.kind = kind;
    e.x = p.x;
    e.y = p.y;
    if (kind == InputEvent::Kind::move) {
      pendingMove_ = e;  // only the latest position before a step matters
      return;
    }
    queue(e);
  }

  void queue(const InputEvent& e) {
    flushMove();
    runner_.queueInput(e);
  }

  void flushMove() {
    if (!pendingMove_) return;
    runner_.queueInput(*pendingMove_);
    pendingMove_.reset();
  }

  // The device hears of it from the step that applies the event, so a trip
  // to the background and back between two steps still reaches the game.
  void setBackground(bool background) {
    if (background == background_) return;
    background_ = background;
    InputEvent e;
    e.kind = background ? InputEvent::Kind::background : InputEvent::Kind::foreground;
    queue(e);
  }

  void setFullscreen(bool full) {
    SDL_SetWindowFullscreen(window_, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Back in a window, it takes its windowed size again, also where the
    // system leaves it at the size of the screen (a window opened in
    // fullscreen has no earlier size to go back to).
    if (!full && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED))
      SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    updateSize();
    redraw_ = true;
  }

  void rememberWindowedSize() {
    if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w > 0 && h > 0) windowed_ = {w, h};
  }

  void handleWindow(const SDL_WindowEvent& w) {
    switch (w.event) {
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_RESIZED:
        rememberWindowedSize();
        updateSize();
        redraw_ = true;
        break;
      case SDL_WINDOWEVENT_EXPOSED:
        redraw_ = true;
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
      case SDL_WINDOWEVENT_FOCUS_LOST:
        setBackground(true);
        break;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_FOCUS_GAINED: {
        // Restored without focus (or focused while still minimised) stays behind.
        const Uint32 f = SDL_GetWindowFlags(window_);
        const bool focused =
            w.event == SDL_WINDOWEVENT_FOCUS_GAINED || (f & SDL_WINDOW_INPUT_FOCUS);
        setBackground((f & SDL_WINDOW_MINIMIZED) || !focused);
        redraw_ = true;
        break;
      }
      default:
        break;
    }
  }

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
      case SDL_APP_TERMINATING:
        quit_ = true;
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        setBackground(true);
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        setBackground(false);
        break;
      case SDL_WINDOWEVENT:
        handleWindow(e.window);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        // Touches arrive as finger events; their mouse copies would double them.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        pointer(e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::down : InputEvent::Kind::up,
                fromPoints(e.button.x, e.button.y));
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        pointer(InputEvent::Kind::move, fromPoints(e.motion.x, e.motion.y));
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP:
        handleFinger(e);
        break;
      case SDL_KEYDOWN:
        handleKey(e.key);
        break;
      default:
        break;
    }
  }

  void handleFinger(const SDL_Event& e) {
    const SDL_TouchFingerEvent& t = e.tfinger;
    const CanvasPoint p = fromPixels(t.x * outW_, t.y * outH_);
    // Only the first finger is the pointer; others are ignored until it lifts.
    if (e.type == SDL_FINGERDOWN) {
      if (finger_) return;
      finger_ = t.fingerId;
      pointer(InputEvent::Kind::down, p);
      return;
    }
    if (!finger_ || *finger_ != t.fingerId) return;
    if (e.type == SDL_FINGERMOTION) {
      pointer(InputEvent::Kind::move, p);
    } else {
      finger_.reset();
      pointer(InputEvent::Kind::up, p);
    }
  }

  void handleKey(const SDL_KeyboardEvent& k) {
    if (k.repeat) return;
    const KeyAction a = keyAction(k.keysym.sym, k.keysym.mod, fullscreen());
    switch (a.kind) {
      case KeyAction::Kind::none:
        return;
      case KeyAction::Kind::toggleFullscreen:
        setFullscreen(!fullscreen());
        return;
      case KeyAction::Kind::leaveFullscreen:
        setFullscreen(false);
        return;
      case KeyAction::Kind::game: {
        InputEvent e;
        e.kind = InputEvent::Kind::key;
        e.key = a.key;
        queue(e);
        return;
      }
    }
  }

  Runner& runner_;
  Device& device_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SdlCanvas& canvas_;
  WindowSize windowed_;
  int outW_ = 1;
  int outH_ = 1;
  int sentW_ = 0;  // the size the runner last heard of
  int sentH_ = 0;
  bool quit_ = false;
  bool redraw_ = true;
  bool background_ = false;  // as last sent to the runner
  std::optional<InputEvent> pendingMove_;
  std::optional<SDL_FingerID> finger_;
};

// The window's place and size: the request, or the default, fitted to the
// usable area of the first display.
struct WindowPlace {
  WindowPoint at{static_cast<int>(SDL_WINDOWPOS_CENTERED),
                 static_cast<int>(SDL_WINDOWPOS_CENTERED)};
  WindowSize size;
};

WindowPlace windowPlace(const DesktopOptions& options) {
  std::optional<WindowSize> requested;
  if (options.width > 0 && options.height > 0)
    requested = WindowSize{std::min(options.width, 16384), std::min(options.height, 16384)};
  SDL_Rect usable{};
  const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
  const WindowSize area = known ? WindowSize{usable.w, usable.h} : WindowSize{};
  const WindowChoice c = chooseWindowSize(area, requested);
  if (c.reduced)
    std::fprintf(stderr, "zelvoro: a %dx%d window does not fit the screen; using %dx%d\n",
                 requested->w, requested->h, c.size.w, c.size.h);
  WindowPlace p;
  p.size = c.size;
  if (known) p.at = windowPosition({usable.x, usable.y}, area, c.size);
  return p;
}

// Once the window manager has framed the window, moves it so that the frame
// as it really is (title bar and borders) lies inside the usable area:
// window managers differ on whether a requested position is the frame's or
// the window's, and some place new windows by their own rule.
void keepFrameOnScreen(SDL_Window* window) {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window), &usable) != 0) return;
  if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  // The frame's size arrives with the window manager's first answers.
  for (int tries = 0; tries < 20; ++tries) {
    SDL_PumpEvents();
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0)
      return;  // no frames here
    if (top > 0) break;
    SDL_Delay(10);
  }
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &w, &h);
  const FrameFit fit = fitFrame({usable.x, usable.y}, {usable.w, usable.h}, {x, y}, {w, h},
                                {top, left, bottom, right});
  if (fit.moved) SDL_SetWindowPosition(window, fit.at.x, fit.at.y);
}

// Until the first frame the window shows black, not whatever the system
// leaves in a new window, while the pictures are prepared.
void presentBlack(SDL_Renderer* r) {
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  SDL_RenderPresent(r);
}

}  // namespace

int runDesktop(Runner& runner, Device& device, const SpriteAtlas& atlas,
               const std::string& fontPath, const DesktopOptions& options,
               const std::function<void(SoundService&)>& onSoundReady) {
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
  VideoSubsystem video;
  if (!video.ok) {
    std::fprintf(stderr, "zelvoro: cannot start video: %s\n", SDL_GetError());
    return 1;
  }
  const WindowPlace place = windowPlace(options);
  const WindowSize size = place.size;
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  std::unique_ptr<SDL_Window, WindowCloser> window(
      SDL_CreateWindow("Zelvoro", place.at.x, place.at.y, size.w, size.h, flags));
  if (!window) {
    std::fprintf(stderr, "zelvoro: cannot create window: %s\n", SDL_GetError());
    return 1;
  }
  std::unique_ptr<SDL_Renderer, RendererCloser> renderer(
      SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
  if (!renderer) renderer.reset(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!renderer) {
    std::fprintf(stderr, "zelvoro: cannot create renderer: %s\n", SDL_GetError());
    return 1;
  }
  presentBlack(renderer.get());
  keepFrameOnScreen(window.get());
  SdlSound sound(options.log);
  SdlCanvas canvas(renderer.get(), atlas, fontPath);
  canvas.preload();
  if (onSoundReady) onSoundReady(sound);
  return Host(runner, device, window.get(), renderer.get(), canvas, size).run();
}

}  // namespace zel
