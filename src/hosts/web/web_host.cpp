/*
 * Runs the game inside the browser's animation frames. runWeb builds one WebHost, keeps it in
 * gHost and gives it to the main loop, where each frame takes the steps the clock asks for and
 * then draws if something may have changed. The page's events find the same object through gHost
 * and mostly end in the InputFeed; an answer to a transfer goes to the current WebHttp instead.
 * Frames and gHost's events run inside guarded, which stops the loop and reports to the page when
 * one throws.
 */
#include "hosts/web/web_host.h"

#include "engine/input_feed.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/excerpt.h"
#include "engine/frame_pacing.h"
#include "hosts/web/web_http.h"
#include "hosts/web/web_imports.h"
#include "hosts/web/web_keys.h"

namespace zel {

namespace {

// The page's clock in microseconds: the step clock's ticks.
constexpr std::uint64_t kTicksPerSecond = 1'000'000;

// A reading of zero or less gives 0, because converting a negative double to an unsigned type is
// undefined; 16.7 ms gives 16700 ticks.
std::uint64_t nowTicks() {
  const double ms = zel_page_now();
  return ms > 0 ? static_cast<std::uint64_t>(ms * 1000.0) : 0;
}

class WebHost {
 public:
  WebHost(Runner& runner, WebCanvas& canvas, const WebOptions& options,
          std::function<void()> afterFirstFrame)
      : runner_(runner),
        canvas_(canvas),
        afterFirstFrame_(std::move(afterFirstFrame)),
        clock_(kTicksPerSecond),
        stats_(kTicksPerSecond),
        overlay_(options.overlay),
        entry_(options.textEntry) {}

  void frame() {
    if (ended_) return;
    if (!started_) {
      started_ = true;
      drawFrame(0);
      if (afterFirstFrame_) afterFirstFrame_();
      afterFirstFrame_ = nullptr;
      // Started only after the slow work above, so the time it took is not made up for in steps.
      clock_.start(nowTicks());
      return;
    }
    // Must come before advance, or the time spent hidden would count as time to catch up on.
    if (restartClock_) {
      clock_.start(nowTicks());
      restartClock_ = false;
    }
    const int steps = clock_.advance(nowTicks());
    for (int i = 0; i < steps && !runner_.finished(); ++i) step();
    // One sync covers all the steps of this frame.
    if (steps > 0) zel_files_sync();
    if (runner_.finished()) return end();
    // Comes after the steps, since they may have opened, changed or closed the entry.
    followEntry();
    const bool wanted = !hidden_ && (stepsSinceFrame_ > 0 || redraw_ || overlay_ || pointerMoved_ ||
                                     runner_.inMotion());
    if (wanted) drawFrame(clock_.fraction());
  }

  void resize(int w, int h) {
    // An empty size is ignored and the last good one stays in use.
    if (w <= 0 || h <= 0) return;
    canvas_.setOutputSize(w, h);
    redraw_ = true;
    feed_.resize(w, h);
  }

  void pointer(int kind, double px, double py) {
    if (!std::isfinite(px) || !std::isfinite(py)) return;
    // Uses the view the runner has now, so the point matches the canvas even if no frame has been
    // drawn since the view or output changed.
    const CanvasPoint p = canvas_.transformFor(runner_.view()).toCanvas(px, py);
    const InputEvent::Kind k = kind == 0   ? InputEvent::Kind::down
                               : kind == 1 ? InputEvent::Kind::move
                                           : InputEvent::Kind::up;
    if (feed_.pointer(k, p)) pointerMoved_ = true;
  }

  // Returns whether the key did something, so the page keeps it from the browser.
  bool key(const std::string& name, bool commandHeld) {
    const WebKeyAction a = webKeyAction(name, commandHeld, zel_page_is_fullscreen() != 0);
    switch (a.kind) {
      case WebKeyAction::Kind::none:
        return false;
      case WebKeyAction::Kind::toggleFullscreen:
        zel_page_fullscreen(zel_page_is_fullscreen() ? 0 : 1);
        return true;
      case WebKeyAction::Kind::leaveFullscreen:
        zel_page_fullscreen(0);
        return true;
      case WebKeyAction::Kind::toggleOverlay:
        overlay_ = !overlay_;
        // Empty lines make drawFrame fetch new figures at once instead of waiting out the quarter
        // second.
        overlayLines_.clear();
        redraw_ = true;
        return true;
      case WebKeyAction::Kind::game:
        feed_.key(a.key);
        return true;
    }
    return false;
  }

  // What the player typed into the page's input.
  void typed(TextEdit edit, std::string text) {
    // Text that arrives once the entry has closed is dropped.
    if (!entry_ || !entry_->open()) return;
    feed_.typed(edit, std::move(text));
  }

  void setHidden(bool hidden) {
    // A repeated report must not queue a second event or take another step.
    if (hidden == hidden_) return;
    hidden_ = hidden;
    InputEvent e;
    e.kind = hidden ? InputEvent::Kind::background : InputEvent::Kind::foreground;
    feed_.queue(e);
    // Before the first frame no step is taken, as that frame shows the world before any step.
    if (hidden && started_ && !ended_) {
      // The browser stops the frames of a hidden tab: the game hears of it
      // now, pauses and saves, and the save reaches the page's storage.
      step();
      zel_files_sync();
      if (runner_.finished()) end();
    }
    if (!hidden) {
      restartClock_ = true;
      redraw_ = true;
    }
  }

 private:
  void step() {
    feed_.flushMove();
    runner_.step();
    stats_.step(nowTicks());
    ++stepsSinceFrame_;
  }

  // The page's input shows while the game's entry is open, over its field.
  void followEntry() {
    // The page is called only when the revision has changed, not on every frame.
    if (!entry_ || entry_->revision() == entryRevision_) return;
    entryRevision_ = entry_->revision();
    if (!entry_->open()) return zel_page_text_end();
    const TextEntry::Field& f = entry_->field();
    const FrameTransform t = canvas_.transformFor(runner_.view());
    zel_page_text_begin(f.text.c_str(), static_cast<int>(f.maxChars), f.label.c_str(),
                        t.toPixelX(f.left), t.toPixelY(f.top), t.toPixelX(f.right),
                        t.toPixelY(f.bottom));
  }

  // Setting ended_ makes later frames return at once and keeps setHidden from stepping a finished
  // game. The last sync comes before the page is told.
  void end() {
    if (entry_ && entry_->open()) zel_page_text_end();
    ended_ = true;
    emscripten_cancel_main_loop();
    zel_files_sync();
    zel_page_ended();
  }

  void drawFrame(double fraction) {
    runner_.drawAt(canvas_, fraction);
    const std::uint64_t now = nowTicks();
    if (overlay_) {
      // The figures change four times a second, slowly enough to read.
      if (overlayLines_.empty() || now - overlayAt_ >= kTicksPerSecond / 4) {
        overlayLines_ = stats_.lines(now);
        overlayAt_ = now;
      }
      // Drawn after the runner's frame, so it lies on top.
      canvas_.drawOverlay(overlayLines_);
    }
    stats_.frame(now);
    // Clears the reasons to draw; frame() then waits for a new one, unless the overlay is on or
    // something is in motion.
    stepsSinceFrame_ = 0;
    redraw_ = false;
    pointerMoved_ = false;
  }

  Runner& runner_;
  WebCanvas& canvas_;
  std::function<void()> afterFirstFrame_;
  StepClock clock_;
  FrameStats stats_;
  bool overlay_;
  TextEntry* entry_;
  std::uint64_t entryRevision_ = 0;
  std::vector<std::string> overlayLines_;
  std::uint64_t overlayAt_ = 0;
  bool started_ = false;
  bool ended_ = false;
  bool restartClock_ = false;
  bool hidden_ = false;
  bool redraw_ = true;
  bool pointerMoved_ = false;
  int stepsSinceFrame_ = 0;
  // Built from runner_, so it must stay declared after it.
  InputFeed feed_{runner_};
};

// The page has one game; its events find it here.
std::unique_ptr<WebHost> gHost;

// What runApp does for the window when the game throws: the page says why
// in one line, and the game stops.
template <class Act>
void guarded(Act act) {
  try {
    act();
  } catch (const std::exception& e) {
    emscripten_cancel_main_loop();
    zel_page_error(lineSafe(e.what()).c_str());
  }
}

void frameOfPage(void* host) {
  guarded([host] { static_cast<WebHost*>(host)->frame(); });
}

}  // namespace

void runWeb(Runner& runner, WebCanvas& canvas, const WebOptions& options,
            std::function<void()> afterFirstFrame) {
  gHost = std::make_unique<WebHost>(runner, canvas, options, std::move(afterFirstFrame));
  // A rate of 0 means the browser's animation frames set the pace, and false lets this call return
  // instead of unwinding the stack.
  emscripten_set_main_loop_arg(frameOfPage, gHost.get(), 0, false);
}

}  // namespace zel

// ---- The page's events ----
extern "C" {

EMSCRIPTEN_KEEPALIVE void zel_web_resize(int width, int height) {
  if (zel::gHost) zel::guarded([&] { zel::gHost->resize(width, height); });
}

EMSCRIPTEN_KEEPALIVE void zel_web_pointer(int kind, double x, double y) {
  if (zel::gHost && kind >= 0 && kind <= 2) zel::guarded([&] { zel::gHost->pointer(kind, x, y); });
}

EMSCRIPTEN_KEEPALIVE int zel_web_key(const char* key, int commandHeld) {
  if (!zel::gHost || !key) return 0;
  // Stays 0 if the key's handling throws, so the page is not told the key was used.
  int done = 0;
  zel::guarded([&] { done = zel::gHost->key(key, commandHeld != 0) ? 1 : 0; });
  return done;
}

EMSCRIPTEN_KEEPALIVE void zel_web_text(int edit, const char* text) {
  // The number is cast to TextEdit below, so anything outside 0 to 3 is refused here.
  if (!zel::gHost || edit < 0 || edit > 3) return;
  const std::string typed = text ? text : "";
  zel::guarded([&] { zel::gHost->typed(static_cast<zel::TextEdit>(edit), typed); });
}

EMSCRIPTEN_KEEPALIVE void zel_web_hidden(int hidden) {
  if (zel::gHost) zel::guarded([&] { zel::gHost->setHidden(hidden != 0); });
}

// An answer to a transfer: the body (or decoded picture) at `body`, which the
// page allocated with malloc and this frees.
EMSCRIPTEN_KEEPALIVE void zel_web_http_done(int handle, int status, int refused, char* body,
                                            int length, int width, int height, const char* why) {
  std::string bytes;
  // Copied before the page's buffer is freed. The buffer is freed even when no WebHttp is there to
  // take the answer, and freeing null does nothing.
  if (body && length > 0) bytes.assign(body, static_cast<std::size_t>(length));
  std::free(body);
  if (zel::WebHttp* http = zel::WebHttp::current())
    http->answer(handle, status, refused != 0, std::move(bytes), width, height, why ? why : "");
}

}  // extern "C"
