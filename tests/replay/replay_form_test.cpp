/*
 * Checks two helpers for a replay's events: withoutIdleRepeats, run on short scripts, and
 * crowdedStep, run on a step at its limit and one event over. For the first, text becomes events
 * through parseInputScript and goes back through formatEvent, so results are compared as plain
 * lines.
 */
#include "replay/replay_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/input_script.h"

namespace zel {
namespace {

std::vector<ScriptEvent> script(const std::string& text) {
  return parseInputScript(text, "events");
}

std::string lines(const std::vector<ScriptEvent>& events) {
  std::string out;
  for (const ScriptEvent& e : events) out += formatEvent(e) + "\n";
  return out;
}

// Which neighbours go and which stay: a repeat goes only where it sets
// again what is set, within its step.
TEST(ReplayForm, OnlyRepeatsThatChangeNothingGo) {
  // The last row turns on signed zero: 0 and -0 compare equal as doubles, so a plain == on the
  // coordinates would drop the second press.
  const struct {
    const char* what;
    const char* events;
    const char* kept;
  } cases[] = {
      {"a move repeated", "5 move 10 20\n5 move 10 20\n5 move 10 20\n", "5 move 10 20\n"},
      {"a move overwritten", "5 move 1 2\n5 move 10 20\n", "5 move 10 20\n"},
      {"moves of other steps", "5 move 1 2\n6 move 1 2\n", "5 move 1 2\n6 move 1 2\n"},
      {"a move around a press", "5 move 1 2\n5 down 3 4\n5 move 1 2\n",
       "5 move 1 2\n5 down 3 4\n5 move 1 2\n"},
      {"presses and releases repeated", "5 down 3 4\n5 down 3 4\n5 up\n5 up\n",
       "5 down 3 4\n5 up\n"},
      {"a press elsewhere", "5 down 3 4\n5 down 3 5\n", "5 down 3 4\n5 down 3 5\n"},
      {"the window's state", "5 background\n5 background\n5 foreground\n5 foreground\n",
       "5 background\n5 foreground\n"},
      {"sizes", "5 resize 100 200\n5 resize 100 200\n5 resize 100 300\n",
       "5 resize 100 200\n5 resize 100 300\n"},
      {"keys are each heard", "5 key R\n5 key R\n5 key Space\n", "5 key R\n5 key R\n5 key Space\n"},
      {"negative nought is another number", "5 move 0 1\n5 down 0 1\n5 down -0 1\n",
       "5 move 0 1\n5 down 0 1\n5 down -0 1\n"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(lines(withoutIdleRepeats(script(k.events))), k.kept) << k.what;
}

TEST(ReplayForm, AStepHoldsNoMoreEventsThanInputMakes) {
  // Puts n keys in step 4 between a press in step 3 and a release in step 5, so the list holds n +
  // 2 events. At the limit this still passes only if the count is per step.
  auto step = [](int n) {
    std::vector<ScriptEvent> events{{3, {InputEvent::Kind::down, 1, 2}}};
    for (int i = 0; i < n; ++i) events.push_back({4, {InputEvent::Kind::key}});
    events.push_back({5, {InputEvent::Kind::up}});
    return events;
  };
  EXPECT_EQ(crowdedStep(step(kReplayMaxEventsPerStep)), "");
  // The expected text spells out 513, so changing kReplayMaxEventsPerStep means changing it too.
  EXPECT_EQ(crowdedStep(step(kReplayMaxEventsPerStep + 1)),
            "step 4 has more than 513 events, more than input makes");
}

}  // namespace
}  // namespace zel
