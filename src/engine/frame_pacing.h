#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "engine/cpu_time.h"

namespace zel {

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

// When the next frame may be drawn. With a working vsync the present waits
// for the screen by itself and frames are never held back. Without one (a
// software renderer, a driver that ignores it) frames are held to the
// display's refresh rate on a fixed grid, so that a late wake-up does not
// slow the rate down. Times are counter ticks.
class FramePacer {
 public:
  // Presents this many frames back to back at a rate more than a tenth
  // above the display's, and the vsync the renderer promised is taken to be
  // missing (some drivers and software renderers claim it and do not wait).
  static constexpr int kVsyncProbeFrames = 30;

  FramePacer(std::uint64_t ticksPerSecond, int refreshHz, bool vsync);

  // The display's rate changed (the window moved to another screen); 0 or
  // nonsense means 60.
  void setRefreshRate(int hz);
  int refreshRate() const { return hz_; }
  // True when frames are held back with a sleep (no working vsync).
  bool limiting() const { return limiting_; }

  // Ticks until a frame may be drawn at `now`; 0 when it may be drawn now.
  std::uint64_t wait(std::uint64_t now) const;
  // A frame was presented at `now`, right after one before it when
  // `backToBack` (the loop did not sleep in between): what tells whether
  // vsync really waits.
  void presented(std::uint64_t now, bool backToBack);

 private:
  std::uint64_t freq_;
  int hz_ = 60;
  std::uint64_t period_ = 0;
  bool limiting_;
  bool started_ = false;
  std::uint64_t next_ = 0;  // grid time of the next frame while limiting
  std::uint64_t last_ = 0;
  int probeFrames_ = 0;  // back-to-back presents measured so far
  std::uint64_t probeTicks_ = 0;
};

// Figures over the last second of frames and steps, for the F3 overlay.
class FrameStats {
 public:
  explicit FrameStats(std::uint64_t ticksPerSecond);
  void frame(std::uint64_t now);
  void step(std::uint64_t now);
  // Frames and steps in the second before `now`.
  double framesPerSecond(std::uint64_t now);
  double stepsPerSecond(std::uint64_t now);
  // The longest time between two frames that ended in the second before
  // `now`, in milliseconds; 0 with fewer than two frames.
  double slowestFrameMs(std::uint64_t now);
  // The overlay's lines.
  std::vector<std::string> lines(std::uint64_t now);

 private:
  void forget(std::uint64_t now);
  std::uint64_t freq_;
  std::deque<std::uint64_t> frames_;
  std::deque<std::uint64_t> steps_;
  std::uint64_t before_ = 0;  // the frame before frames_.front(), if any
  bool hasBefore_ = false;
};

// --frame-stats FILE: one line for every frame shown, written as the game
// runs, and a summary when it ends. Times are milliseconds on the steady
// clock from `launch` (the start of main); the summary also gives the
// process's CPU time between the first frame and the last, per second
// (processCpuSeconds).
class FrameLog {
 public:
  using Clock = std::chrono::steady_clock;

  // Throws std::runtime_error with a one-line reason when the file cannot be
  // opened.
  FrameLog(const std::string& path, Clock::time_point launch);
  ~FrameLog();
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;

  // A frame was shown at `at`, with `steps` steps run since the frame
  // before, when the process had used `cpuSeconds` of CPU.
  void frame(Clock::time_point at, int steps, double cpuSeconds);
  void frame(int steps) { frame(Clock::now(), steps, processCpuSeconds()); }
  // Writes the summary and closes the file; false when anything could not be
  // written. Called once; the destructor calls it otherwise.
  bool finish();

  struct Summary {
    std::size_t frames = 0;
    long long steps = 0;
    double firstFrameMs = 0;  // from launch
    double seconds = 0;       // from the first frame to the last
    double fps = 0;
    double stepsPerSecond = 0;
    double medianMs = 0;  // frame-to-frame times
    double p99Ms = 0;
    double slowestMs = 0;
    double cpuMsPerSecond = 0;  // the process's CPU time per second shown
  };
  Summary summary() const;

 private:
  std::ofstream out_;
  Clock::time_point launch_;
  Clock::time_point first_{};
  Clock::time_point last_{};
  std::size_t frames_ = 0;
  std::vector<double> gaps_;  // ms between frames
  long long steps_ = 0;
  double firstCpu_ = 0;  // seconds of CPU at the first frame and the last
  double lastCpu_ = 0;
  bool finished_ = false;
};

}  // namespace zel
