// Reading input scripts: the number forms a point takes, lines and comments,
// and the line number in the error.
#include "sim/input_script.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/errors.h"

namespace zel {
namespace {

// Each good text is read as the x of a down event at step 7, and each bad one must throw with the
// script's name, line number and the rest of the line.
TEST(InputScript, PointsTakeDecimalNumbersAsAStreamReadsThem) {
  const struct {
    const char* text;
    double value;
  } good[] = {{"12", 12},      {"-3", -3},           {"+4", 4},     {".5", 0.5},     {"5.", 5},
              {"-.25", -0.25}, {"1e3", 1000},        {"1E+2", 100}, {"2e-3", 0.002}, {"00012", 12},
              {"-0", -0.0},    {"9999999", 9999999}, {"1e-400", 0}};
  for (const auto& c : good) {
    const auto ev = parseInputScript(std::string("7 down ") + c.text + " 1\n", "s");
    ASSERT_EQ(ev.size(), 1u) << c.text;
    // Under == the values -0.0 and 0.0 are equal, so the "-0" case shows that the text is taken,
    // not which sign the zero has.
    EXPECT_EQ(ev[0].event.x, c.value) << c.text;
  }
  // A good start is not enough, as 12a and 1.2.3 show. Size counts too: 9999999 passes above but
  // 10000000 fails, and 1e400 overflows where 1e-400 became 0.
  for (const char* bad : {"1e", "e3", "-", "+", "+-1", "--1", "inf", "nan", "0x10", "1e400",
                          "10000000", "1.2.3", "12a", "1,5", "."}) {
    try {
      parseInputScript(std::string("# a comment\n\n7 move ") + bad + " 1\n", "s");
      ADD_FAILURE() << bad << " was taken";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("s:3: expected two numbers for the point, got '") + bad + " 1'");
    }
  }
}

TEST(InputScript, WordsSplitOnAnyBlankAndEventsComeOrderedByStep) {
  // Sorted by step this gives 12 down, 12 key, 13 move, 20 up, 30 resize.
  const auto ev = parseInputScript(
      "20 up\r\n\t12\tdown  384 900 # pressed\n13 move 400 880\n12 key R\n30 resize 800 600", "s");
  ASSERT_EQ(ev.size(), 5u);
  EXPECT_EQ(ev[0].step, 12);
  EXPECT_EQ(ev[0].event.kind, InputEvent::Kind::down);
  EXPECT_EQ(ev[0].event.y, 900);
  EXPECT_EQ(ev[1].event.kind, InputEvent::Kind::key);  // stable within a step
  EXPECT_EQ(ev[2].step, 13);
  EXPECT_EQ(ev[3].event.kind, InputEvent::Kind::up);
  EXPECT_EQ(ev[4].event.width, 800);
  EXPECT_THROW(parseInputScript("0 up\n", "s"), UsageError);
  EXPECT_THROW(parseInputScript("1234567890123 up\n", "s"), UsageError);
}

}  // namespace
}  // namespace zel
