/*
 * Turns clock readings into decisions on when to step and when to draw, and measures the result.
 * StepClock converts elapsed ticks into whole steps and carries the remainder in acc_, which also
 * gives the wait until the next step. FramePacer's wait() reads the grid time that presented()
 * moves on, so presents have to be reported back for the limiting to work. FrameStats keeps a
 * sliding second of timestamps, while FrameLog writes lines as frames arrive and condenses its
 * totals when finished.
 */
#include "engine/frame_pacing.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "engine/excerpt.h"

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
  // Scaling by the step rate instead of dividing keeps the sum exact, so no rounding error builds
  // up. With 1000 ticks and 30 steps a second, 40 ticks add 1200: one step is due and 200 stays.
  acc_ += delta * perSecond_;
  const std::uint64_t due = acc_ / freq_;
  const int steps = static_cast<int>(std::min<std::uint64_t>(due, maxSteps_));
  acc_ -= static_cast<std::uint64_t>(steps) * freq_;
  // A full second on top of 200 makes 30200; four steps leave 26200, which becomes 200 again. This
  // keeps acc_ below freq_, which secondsUntilNextStep() needs for its unsigned subtraction.
  if (acc_ >= freq_) acc_ %= freq_;  // drop the backlog, keep the phase
  return steps;
}

double StepClock::secondsUntilNextStep() const {
  return static_cast<double>(freq_ - acc_) / static_cast<double>(freq_ * perSecond_);
}

// --- FramePacer -------------------------------------------------------------

FramePacer::FramePacer(std::uint64_t ticksPerSecond, int refreshHz, bool vsync)
    : freq_(std::max<std::uint64_t>(ticksPerSecond, 1)), limiting_(!vsync) {
  setRefreshRate(refreshHz);
}

void FramePacer::setRefreshRate(int hz) {
  // A display that reports no rate, or one no screen has, is taken as 60 Hz.
  hz_ = hz >= 24 && hz <= 500 ? hz : 60;
  period_ = std::max<std::uint64_t>(freq_ / static_cast<std::uint64_t>(hz_), 1);
}

std::uint64_t FramePacer::wait(std::uint64_t now) const {
  if (!limiting_ || !started_ || now >= next_) return 0;
  return next_ - now;
}

void FramePacer::presented(std::uint64_t now, bool backToBack) {
  // Once the probe sets limiting_, nothing here clears it again, so a vsync found missing stays
  // distrusted.
  if (!limiting_) {
    // Presents that follow each other without a sleep cannot, on average,
    // come back sooner than the screen shows them if vsync really waits.
    if (started_ && backToBack && now >= last_) {
      probeTicks_ += now - last_;
      if (++probeFrames_ == kVsyncProbeFrames) {
        // Compares the average with nine tenths of a period in whole numbers. A period of 16666
        // ticks gives a limit of 449982 for 30 presents.
        if (probeTicks_ * 10 < period_ * 9 * kVsyncProbeFrames) limiting_ = true;
        probeFrames_ = 0;
        probeTicks_ = 0;
      }
    }
    // Kept up to date even while unlimited, so wait() has a usable grid time as soon as the probe
    // switches limiting on.
    next_ = now + period_;
  } else if (!started_ || next_ + period_ <= now) {
    next_ = now + period_;  // after a stall the grid starts again from here
  } else if (now >= next_) {
    // With a period of 16 and next_ at 100, a present at 103 moves next_ to 116, leaving a wait of
    // 13. A present before next_ leaves the grid alone.
    next_ += period_;  // on the grid: a late wake-up is made up next frame
  }
  last_ = now;
  started_ = true;
}

// --- FrameStats -------------------------------------------------------------

FrameStats::FrameStats(std::uint64_t ticksPerSecond)
    : freq_(std::max<std::uint64_t>(ticksPerSecond, 1)) {}

// Drops what is over a second old from the front, which relies on times being added in rising
// order. The last frame dropped is remembered, because the gap from it to the oldest kept frame
// ends inside the window.
void FrameStats::forget(std::uint64_t now) {
  // The times are unsigned, so a reading within the counter's first second must not wrap around.
  const std::uint64_t from = now > freq_ ? now - freq_ : 0;
  while (!frames_.empty() && frames_.front() < from) {
    before_ = frames_.front();
    hasBefore_ = true;
    frames_.pop_front();
  }
  while (!steps_.empty() && steps_.front() < from) steps_.pop_front();
}

void FrameStats::frame(std::uint64_t now) {
  forget(now);
  frames_.push_back(now);
}

void FrameStats::step(std::uint64_t now) {
  forget(now);
  steps_.push_back(now);
}

double FrameStats::framesPerSecond(std::uint64_t now) {
  forget(now);
  return static_cast<double>(frames_.size());
}

double FrameStats::stepsPerSecond(std::uint64_t now) {
  forget(now);
  return static_cast<double>(steps_.size());
}

double FrameStats::slowestFrameMs(std::uint64_t now) {
  forget(now);
  std::uint64_t longest = 0;
  bool any = false;
  // Starting from the dropped frame lets a gap longer than the window count: at 1000 ticks a
  // second, frames at 0 and 1500 give 1500 ms.
  std::uint64_t prev = before_;
  bool havePrev = hasBefore_;
  for (std::uint64_t t : frames_) {
    if (havePrev) {
      longest = std::max(longest, t - prev);
      any = true;
    }
    prev = t;
    havePrev = true;
  }
  return any ? 1000.0 * static_cast<double>(longest) / static_cast<double>(freq_) : 0;
}

std::vector<std::string> FrameStats::lines(std::uint64_t now) {
  char buf[3][64];
  std::snprintf(buf[0], sizeof buf[0], "%.0f fps", framesPerSecond(now));
  std::snprintf(buf[1], sizeof buf[1], "%.0f steps/s", stepsPerSecond(now));
  std::snprintf(buf[2], sizeof buf[2], "slowest %.1f ms", slowestFrameMs(now));
  return {buf[0], buf[1], buf[2]};
}

// --- FrameLog ---------------------------------------------------------------

namespace {

double ms(FrameLog::Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

FrameLog::FrameLog(const std::string& path, Clock::time_point launch) : launch_(launch) {
  out_.open(path, std::ios::binary | std::ios::trunc);
  if (!out_)
    throw std::runtime_error("--frame-stats: cannot write " + excerpt(path) + ": " +
                             std::strerror(errno));
  out_ << "# zelvoro frame stats\n"
          "# frame  ms_since_launch  ms_since_previous_frame  steps_since_previous_frame\n";
}

FrameLog::~FrameLog() {
  finish();
}

void FrameLog::frame(Clock::time_point at, int steps, double cpuSeconds) {
  if (finished_) return;
  ++frames_;
  steps_ += steps;
  // The first frame has no predecessor, so its gap is measured from launch. It is logged but kept
  // out of gaps_, where startup time would distort the median and percentile.
  const double since = frames_ == 1 ? ms(at - launch_) : ms(at - last_);
  if (frames_ == 1) {
    first_ = at;
    firstCpu_ = cpuSeconds;
  } else {
    gaps_.push_back(since);
  }
  last_ = at;
  lastCpu_ = cpuSeconds;
  char line[96];
  std::snprintf(line, sizeof line, "%zu %.3f %.3f %d\n", frames_, ms(at - launch_), since, steps);
  out_ << line;
}

FrameLog::Summary FrameLog::summary() const {
  Summary s;
  s.frames = frames_;
  s.steps = steps_;
  if (frames_ == 0) return s;
  s.firstFrameMs = ms(first_ - launch_);
  s.seconds = ms(last_ - first_) / 1000;
  // A single frame spans no time, so the rates stay 0 instead of dividing by zero.
  if (s.seconds > 0) {
    // The time runs from first frame to last, so it holds one interval fewer than there are
    // frames: 61 frames over one second are 60 fps.
    s.fps = static_cast<double>(frames_ - 1) / s.seconds;
    s.stepsPerSecond = static_cast<double>(steps_) / s.seconds;
    s.cpuMsPerSecond = std::max(0.0, lastCpu_ - firstCpu_) * 1000 / s.seconds;
  }
  if (!gaps_.empty()) {
    std::vector<double> g = gaps_;
    std::sort(g.begin(), g.end());
    // With an even count this takes the upper of the two middle values.
    s.medianMs = g[g.size() / 2];
    // Nearest rank: 150 gaps give ceil(148.5) - 1 = 148, the second slowest. With 50 gaps the
    // index is 49, the slowest itself.
    s.p99Ms = g[std::min(g.size() - 1, static_cast<std::size_t>(std::ceil(0.99 * g.size())) - 1)];
    s.slowestMs = g.back();
  }
  return s;
}

bool FrameLog::finish() {
  if (finished_) return static_cast<bool>(out_);
  // Set before writing, so the destructor adds no second summary and later frames are ignored.
  finished_ = true;
  const Summary s = summary();
  char line[400];
  std::snprintf(line, sizeof line,
                "# summary: %zu frames, %lld steps in %.3f s: %.1f frames/s, %.1f steps/s; "
                "first frame %.1f ms after launch; frame time median %.2f ms, 99th percentile "
                "%.2f ms, slowest %.2f ms; CPU %.1f ms per second (%.1f %% of a core)\n",
                s.frames, s.steps, s.seconds, s.fps, s.stepsPerSecond, s.firstFrameMs, s.medianMs,
                s.p99Ms, s.slowestMs, s.cpuMsPerSecond, s.cpuMsPerSecond / 10);
  out_ << line;
  // Buffered output may fail only when it is pushed out, so the flush has to come before the state
  // is read.
  out_.flush();
  const bool ok = static_cast<bool>(out_);
  out_.close();
  return ok;
}

}  // namespace zel
