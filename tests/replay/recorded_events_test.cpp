/*
 * Each test fills a log of input events, each tagged with the step it belongs to, reads it back
 * with a step limit and compares the result with what was added. One test covers the kinds of
 * event with values that are easily rounded, the other fills several storage blocks, then cuts and
 * clears the log.
 */
#include "replay/recorded_events.h"

#include <gtest/gtest.h>

#include <vector>

namespace zel {
namespace {

InputEvent event(InputEvent::Kind kind, double x = 0, double y = 0, Key key = Key::R, int w = 0,
                 int h = 0) {
  InputEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.key = key;
  e.width = w;
  e.height = h;
  return e;
}

// The key is compared for every kind, so an event that carries no key must still come back with
// the R that event() gave it. Positions are skipped for a resize, and sizes for everything else.
void expectSame(const ScriptEvent& got, std::int64_t step, const InputEvent& want) {
  EXPECT_EQ(got.step, step);
  EXPECT_EQ(got.event.kind, want.kind);
  EXPECT_EQ(got.event.key, want.key);
  if (want.kind == InputEvent::Kind::resize) {
    EXPECT_EQ(got.event.width, want.width);
    EXPECT_EQ(got.event.height, want.height);
  } else {
    // Bit for bit: a position is a double, never rounded to a float or text.
    EXPECT_EQ(got.event.x, want.x);
    EXPECT_EQ(got.event.y, want.y);
  }
}

TEST(RecordedEvents, EveryKindComesBackAsItWentIn) {
  // The values are picked to expose narrowing: 0.1 + 0.2 is not the double 0.3, and a float would
  // lose the half in 1e15 + 0.5 and round 2147483647 up to 2147483648.
  const std::vector<InputEvent> kinds = {
      event(InputEvent::Kind::down, 0.1 + 0.2, 1279.999999999),
      event(InputEvent::Kind::move, -3.25e-7, 1e15 + 0.5),
      event(InputEvent::Kind::up),
      event(InputEvent::Kind::key, 0, 0, Key::Back),
      event(InputEvent::Kind::key, 0, 0, Key::Forward),
      event(InputEvent::Kind::background),
      event(InputEvent::Kind::foreground),
      event(InputEvent::Kind::resize, 0, 0, Key::R, 2147483647, 1),
  };
  RecordedEvents log;
  for (std::size_t i = 0; i < kinds.size(); ++i)
    log.add(static_cast<std::int64_t>(i + 1), kinds[i]);
  const std::vector<ScriptEvent> back = log.upTo(1000);
  ASSERT_EQ(back.size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i)
    expectSame(back[i], static_cast<std::int64_t>(i + 1), kinds[i]);
}

// Across block edges, in order, and only up to the step asked for (events
// queued after a run's last step never took effect).
TEST(RecordedEvents, ManyBlocksKeepTheirOrderAndTheCutIsByStep) {
  RecordedEvents log;
  // Two full blocks and seven events in a third. Two events share each step: i = 0 and 1 get step
  // 1, i = 2 and 3 get step 2.
  const std::size_t n = RecordedEvents::kBlock * 2 + 7;
  for (std::size_t i = 0; i < n; ++i)
    log.add(static_cast<std::int64_t>(i / 2 + 1),
            event(InputEvent::Kind::move, static_cast<double>(i) * 0.5, -static_cast<double>(i)));
  EXPECT_EQ(log.size(), n);
  // The records and three blocks, not a doubled copy.
  EXPECT_LE(log.bytes(), 3 * RecordedEvents::kBlock * 24 + 256);
  // The limit is inclusive. Index 2 * kBlock - 1 has step kBlock and stays; index 2 * kBlock has
  // step kBlock + 1, so the last seven events are cut.
  const std::int64_t last = static_cast<std::int64_t>(RecordedEvents::kBlock);
  const std::vector<ScriptEvent> back = log.upTo(last);
  ASSERT_EQ(back.size(), RecordedEvents::kBlock * 2);
  for (std::size_t i = 0; i < back.size(); ++i)
    expectSame(
        back[i], static_cast<std::int64_t>(i / 2 + 1),
        event(InputEvent::Kind::move, static_cast<double>(i) * 0.5, -static_cast<double>(i)));
  log.clear();
  EXPECT_EQ(log.size(), 0u);
  EXPECT_TRUE(log.upTo(last).empty());
}

}  // namespace
}  // namespace zel
