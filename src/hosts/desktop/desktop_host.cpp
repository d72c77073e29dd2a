// The game in a window: the loop that turns SDL's events into the game's input,
// runs the steps on their clock and paces the frames (see runDesktop).
#include "hosts/desktop/desktop_host.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/input_feed.h"
#include "hosts/desktop/sdl_canvas.h"
#include "hosts/desktop/sdl_sound.h"
#include "hosts/desktop/window_setup.h"
#include "hosts/desktop/window_size.h"

namespace zel {

namespace {

// The window's loop: input to the runner, steps on the clock, frames paced.
class WindowLoop {
 public:
  // `windowed` is the window's size in points when it is not fullscreen.
  WindowLoop(Runner& runner, Device& device, SDL_Window* window, SDL_Renderer* renderer,
             SdlCanvas& canvas, WindowSize windowed, const DesktopOptions& options)
      : runner_(runner),
        device_(device),
        window_(window),
        renderer_(renderer),
        canvas_(canvas),
        windowed_(windowed),
        freq_(SDL_GetPerformanceFrequency()),
        pacer_(freq_, refreshRateOf(window), hasVsync(renderer)),
        stats_(freq_),
        frameLog_(options.frameLog),
        overlay_(options.overlay),
        entry_(options.textEntry) {}

  // Shows the first frame, runs `afterFirstFrame` (what can wait for it),
  // then steps and draws until the game ends or the window closes.
  int run(const std::function<void()>& afterFirstFrame) {
    updateSize();  // the first resize event: the game fits to the real window
    // SDL starts with text input on; the window types only into an open entry.
    SDL_StopTextInput();
    drawFrame(0);
    if (afterFirstFrame) afterFirstFrame();
    frameFitUntil_ = SDL_GetTicks64() + 200;
    StepClock clock(freq_);
    clock.start(SDL_GetPerformanceCounter());
    while (!quit_ && !runner_.finished()) {
      followEntry();
      SDL_Event e;
      while (SDL_PollEvent(&e)) handle(e);
      if (quit_) break;
      keepFrameOnScreen();
      const int steps = clock.advance(SDL_GetPerformanceCounter());
      for (int i = 0; i < steps && !runner_.finished(); ++i) {
        feed_.flushMove();
        runner_.step();
        stats_.step(SDL_GetPerformanceCounter());
        ++stepsSinceFrame_;
      }
      if (runner_.finished()) break;
      // A minimised window shows nothing; a still one only what a step changed.
      const bool minimised = SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED;
      const bool wanted = !minimised && (stepsSinceFrame_ > 0 || redraw_ || overlay_ ||
                                         pointerMoved_ || runner_.inMotion());
      double waitSeconds = clock.secondsUntilNextStep();
      if (wanted) {
        const std::uint64_t hold = pacer_.wait(SDL_GetPerformanceCounter());
        if (hold == 0) {
          drawFrame(clock.fraction());
          continue;
        }
        waitSeconds = std::min(waitSeconds, static_cast<double>(hold) / static_cast<double>(freq_));
      }
      // Nothing to do before then, or an event: sleep, never spin.
      const int ms = std::max(1, static_cast<int>(std::ceil(waitSeconds * 1000)));
      SDL_WaitEventTimeout(nullptr, ms);
      backToBack_ = false;
    }
    return 0;
  }

 private:
  void drawFrame(double fraction) {
    runner_.drawAt(canvas_, fraction);
    if (overlay_) {
      // The figures change four times a second, slowly enough to read.
      const std::uint64_t now = SDL_GetPerformanceCounter();
      if (overlayLines_.empty() || now - overlayAt_ >= freq_ / 4) {
        overlayLines_ = stats_.lines(now);
        overlayAt_ = now;
      }
      canvas_.drawOverlay(overlayLines_);
    }
    SDL_RenderPresent(renderer_);
    const std::uint64_t shown = SDL_GetPerformanceCounter();
    pacer_.presented(shown, backToBack_);
    backToBack_ = true;
    stats_.frame(shown);
    if (frameLog_) frameLog_->frame(stepsSinceFrame_);
    stepsSinceFrame_ = 0;
    redraw_ = false;
    pointerMoved_ = false;
  }

  // Once the window manager has framed the window, moves it so that the
  // frame as it really is (title bar and borders) lies inside the usable
  // area: window managers differ on whether a requested position is the
  // frame's or the window's, and some place new windows by their own rule.
  // The frame's size arrives with the window manager's first answers, so it
  // is looked for between frames, for a short while after the first one.
  void keepFrameOnScreen() {
    if (frameFitUntil_ == 0) return;
    if (SDL_GetTicks64() > frameFitUntil_ ||
        (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
      frameFitUntil_ = 0;
      return;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) {
      frameFitUntil_ = 0;  // no frames here
      return;
    }
    if (top <= 0) return;
    frameFitUntil_ = 0;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window_), &usable) != 0) return;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    const FrameFit fit = fitFrame({usable.x, usable.y}, {usable.w, usable.h}, {x, y}, {w, h},
                                  {top, left, bottom, right});
    if (fit.moved) SDL_SetWindowPosition(window_, fit.at.x, fit.at.y);
  }

  // Starts or stops SDL's text input as the game opened or closed its entry,
  // the system's input window (IME) placed at the field.
  void followEntry() {
    if (!entry_ || entry_->revision() == entrySeen_) return;
    entrySeen_ = entry_->revision();
    if (!entry_->open()) {
      SDL_StopTextInput();
      return;
    }
    const TextEntry::Field& f = entry_->field();
    const FrameTransform t = canvas_.transformFor(runner_.view());
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    // Output pixels to window points, as fromPoints the other way.
    const double kx = outW_ > 0 && ww > 0 ? static_cast<double>(ww) / outW_ : 1;
    const double ky = outH_ > 0 && wh > 0 ? static_cast<double>(wh) / outH_ : 1;
    SDL_Rect r;
    r.x = static_cast<int>(t.toPixelX(f.left) * kx);
    r.y = static_cast<int>(t.toPixelY(f.top) * ky);
    r.w = std::max(1, static_cast<int>((t.toPixelX(f.right) - t.toPixelX(f.left)) * kx));
    r.h = std::max(1, static_cast<int>((t.toPixelY(f.bottom) - t.toPixelY(f.top)) * ky));
    SDL_SetTextInputRect(&r);
    SDL_StartTextInput();
  }

  bool typing() const { return entry_ && entry_->open(); }

  void typed(TextEdit edit, std::string text = {}) { feed_.typed(edit, std::move(text)); }

  void updateSize() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0)
      SDL_GetWindowSize(window_, &w, &h);
    outW_ = std::max(w, 1);
    outH_ = std::max(h, 1);
    canvas_.setOutputSize(outW_, outH_);
    feed_.resize(outW_, outH_);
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
    if (feed_.pointer(kind, p)) pointerMoved_ = true;
  }

  // The device hears of it from the step that applies the event, so a trip
  // to the background and back between two steps still reaches the game.
  void setBackground(bool background) {
    if (background == background_) return;
    background_ = background;
    InputEvent e;
    e.kind = background ? InputEvent::Kind::background : InputEvent::Kind::foreground;
    feed_.queue(e);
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
      case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        pacer_.setRefreshRate(refreshRateOf(window_));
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
      case SDL_TEXTINPUT:
        if (typing()) typed(TextEdit::insert, e.text.text);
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
    if (typing()) {
      if (const auto edit = typingEdit(k.keysym.sym, k.keysym.mod)) {
        if (!k.repeat || *edit == TextEdit::erase) typed(*edit);
        return;
      }
    }
    if (k.repeat) return;
    const KeyAction a = keyAction(k.keysym.sym, k.keysym.mod, fullscreen());
    if (typing() && a.kind == KeyAction::Kind::game) return;
    switch (a.kind) {
      case KeyAction::Kind::none:
        return;
      case KeyAction::Kind::toggleFullscreen:
        setFullscreen(!fullscreen());
        return;
      case KeyAction::Kind::leaveFullscreen:
        setFullscreen(false);
        return;
      case KeyAction::Kind::toggleOverlay:
        overlay_ = !overlay_;
        overlayLines_.clear();
        redraw_ = true;
        return;
      case KeyAction::Kind::game:
        feed_.key(a.key);
        return;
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
  bool quit_ = false;
  bool redraw_ = true;
  bool background_ = false;  // as last sent to the runner
  InputFeed feed_{runner_};
  std::optional<SDL_FingerID> finger_;

  std::uint64_t freq_;
  FramePacer pacer_;
  FrameStats stats_;
  FrameLog* frameLog_;
  bool overlay_;
  std::vector<std::string> overlayLines_;
  std::uint64_t overlayAt_ = 0;
  int stepsSinceFrame_ = 0;
  bool backToBack_ = false;          // no sleep since the last frame
  bool pointerMoved_ = false;        // while down, since the last frame
  std::uint64_t frameFitUntil_ = 0;  // SDL ticks; 0 once the frame is fitted or given up
  TextEntry* entry_;
  std::uint64_t entrySeen_ = 0;  // the entry's revision the window follows
};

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
  const WindowPlace place = windowPlace(options.width, options.height);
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
      createWindowRenderer(window.get(), options.log));
  if (!renderer) {
    std::fprintf(stderr, "zelvoro: cannot create renderer: %s\n", SDL_GetError());
    return 1;
  }
  SdlCanvas canvas(renderer.get(), atlas, fontPath);
  std::optional<SdlSound> sound;
  WindowLoop host(runner, device, window.get(), renderer.get(), canvas, size, options);
  return host.run([&] {
    // What can wait until the first frame is on the screen.
    sound.emplace(options.log);
    canvas.preload();
    if (onSoundReady) onSoundReady(*sound);
  });
}

}  // namespace zel
