// Frame pacing without vsync, the overlay's figures and the frame log.
#include "engine/frame_pacing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_world.h"

namespace zel {
namespace {

constexpr std::uint64_t kFreq = 600'000;  // 10,000 ticks a frame at 60 Hz

TEST(FramePacerTest, WithoutVsyncFramesKeepToTheRefreshGrid) {
  FramePacer pacer(kFreq, 60, false);
  ASSERT_TRUE(pacer.limiting());
  EXPECT_EQ(pacer.wait(0), 0u);  // the first frame at once
  pacer.presented(0, false);
  EXPECT_EQ(pacer.wait(0), 10'000u);
  EXPECT_EQ(pacer.wait(4'000), 6'000u);
  EXPECT_EQ(pacer.wait(10'000), 0u);
  pacer.presented(10'700, true);  // woke late: the next frame is still due on the grid
  EXPECT_EQ(pacer.wait(10'700), 9'300u);
  pacer.presented(20'000, true);
  pacer.presented(95'000, true);  // after a stall the grid starts again
  EXPECT_EQ(pacer.wait(95'000), 10'000u);
}

// The host's loop in simulated time: it sleeps for what the pacer says and
// wakes up to 0.8 ms late, as sleeps do. A second still has 60 frames.
TEST(FramePacerTest, LateWakeUpsDoNotLowerTheRate) {
  const struct {
    int hz;
    int reported;  // what the display says
  } cases[] = {{60, 60}, {144, 144}, {60, 0}, {60, 100000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reported);
    FramePacer pacer(kFreq, c.reported, false);
    EXPECT_EQ(pacer.refreshRate(), c.hz);
    std::uint64_t now = 0;
    int frames = 0, sleeps = 0;
    while (now < 10 * kFreq) {
      if (const std::uint64_t w = pacer.wait(now); w > 0) {
        now += w + (sleeps++ % 5) * kFreq / 6'000;  // 0 to 0.67 ms late
        continue;
      }
      pacer.presented(now, false);
      ++frames;
      now += kFreq / 2'000;  // drawing takes half a millisecond
    }
    EXPECT_NEAR(frames, 10 * c.hz, 1);
  }
}

// Presents that come back sooner than the screen refreshes, back to back,
// unmask a vsync that does not wait: after the probe frames the pacer holds
// frames itself. A vsync that waits, even with some presents early and some
// late, and fast presents after sleeps, are left alone.
TEST(FramePacerTest, AVsyncThatDoesNotWaitIsFoundOut) {
  const struct {
    const char* name;
    std::vector<std::uint64_t> gaps;  // ticks between presents, repeated
    bool backToBack;
    bool limits;
  } cases[] = {
      {"returns at once", {200}, true, true},
      {"a software renderer at 80 frames a second", {7'500}, true, true},
      {"a real vsync", {10'000}, true, false},
      {"a real vsync with jitter", {9'000, 11'000, 8'500, 11'500}, true, false},
      {"a missed refresh now and then", {10'000, 10'000, 20'000}, true, false},
      {"fast, but with sleeps between", {200}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FramePacer pacer(kFreq, 60, true);
    std::uint64_t now = 0;
    // The first present has none before it.
    for (int i = 0; i <= FramePacer::kVsyncProbeFrames; ++i) {
      EXPECT_FALSE(pacer.limiting()) << i;
      EXPECT_EQ(pacer.wait(now), 0u);
      pacer.presented(now, c.backToBack);
      now += c.gaps[static_cast<std::size_t>(i) % c.gaps.size()];
    }
    EXPECT_EQ(pacer.limiting(), c.limits);
    EXPECT_EQ(pacer.wait(now - 1) > 0, c.limits);
  }
}

TEST(FrameStatsTest, TheLastSecondsFramesStepsAndSlowestFrame) {
  FrameStats stats(1000);  // ticks are milliseconds
  for (std::uint64_t t = 0; t <= 2000; t += 16) stats.frame(t);
  for (std::uint64_t t = 0; t <= 2000; t += 33) stats.step(t);
  stats.frame(2050);  // one slow frame of 50 ms
  // From 1050 on: the frames 1056 to 2000, 2050; the steps 1056 to 1980.
  EXPECT_EQ(stats.framesPerSecond(2050), 61);
  EXPECT_EQ(stats.stepsPerSecond(2050), 29);
  EXPECT_DOUBLE_EQ(stats.slowestFrameMs(2050), 50);
  // A second later the slow frame has left the window; the gap to the next
  // frame is the slowest now.
  stats.frame(3100);
  EXPECT_EQ(stats.framesPerSecond(3100), 1);
  EXPECT_DOUBLE_EQ(stats.slowestFrameMs(3100), 1050);
  EXPECT_EQ(stats.stepsPerSecond(3100), 0);
  EXPECT_EQ(stats.lines(3100),
            (std::vector<std::string>{"1 fps", "0 steps/s", "slowest 1050.0 ms"}));
  EXPECT_DOUBLE_EQ(FrameStats(1000).slowestFrameMs(0), 0);
}

TEST(FrameLogTest, OneLinePerFrameAndASummary) {
  test::TempDir dir;
  const std::string file = dir.path() + "/frames.txt";
  using namespace std::chrono;
  const auto launch = FrameLog::Clock::time_point{} + seconds(100);
  {
    FrameLog log(file, launch);
    // 12 ms of CPU over the 50 ms from the first frame to the last.
    log.frame(launch + milliseconds(80), 0, 1.500);
    log.frame(launch + milliseconds(96), 1, 1.504);
    log.frame(launch + milliseconds(113), 0, 1.507);
    log.frame(launch + milliseconds(130), 1, 1.512);
    const FrameLog::Summary s = log.summary();
    EXPECT_EQ(s.frames, 4u);
    EXPECT_EQ(s.steps, 2);
    EXPECT_DOUBLE_EQ(s.firstFrameMs, 80);
    EXPECT_NEAR(s.seconds, 0.05, 1e-12);
    EXPECT_NEAR(s.fps, 60, 1e-9);
    EXPECT_DOUBLE_EQ(s.medianMs, 17);
    EXPECT_DOUBLE_EQ(s.slowestMs, 17);
    EXPECT_NEAR(s.cpuMsPerSecond, 240, 1e-6);
    EXPECT_TRUE(log.finish());
    log.frame(launch + milliseconds(150), 1, 9.0);  // after the end: ignored
  }
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0][0], '#');
  EXPECT_EQ(lines[1][0], '#');
  EXPECT_EQ(lines[2], "1 80.000 80.000 0");
  EXPECT_EQ(lines[3], "2 96.000 16.000 1");
  EXPECT_EQ(lines[5], "4 130.000 17.000 1");
  EXPECT_EQ(lines[6].rfind("# summary: 4 frames, 2 steps in 0.050 s: 60.0 frames/s", 0), 0u)
      << lines[6];
  EXPECT_NE(lines[6].find("; CPU 240.0 ms per second (24.0 % of a core)"), std::string::npos)
      << lines[6];

  try {
    FrameLog bad(dir.path() + "/no/such/folder/frames.txt", launch);
    ADD_FAILURE() << "opened a file in a missing folder";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("--frame-stats: cannot write"), std::string::npos) << what;
    EXPECT_EQ(what.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace zel
