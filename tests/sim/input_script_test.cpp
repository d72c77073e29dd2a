// Reading input scripts: the number forms a point takes, lines and comments,
// and the line number in the error.
#include "sim/input_script.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/errors.h"

namespace zel {
namespace {

// Each text is followed by a fixed 1, so only the first number varies. The limits show in pairs:
// 9999999 is taken and 10000000 refused, while 1e-400 underflows to 0 and 1e400 overflows into an
// error.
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
    EXPECT_EQ(ev[0].event.x, c.value) << c.text;
  }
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
  // The steps stand in the order 20, 12, 13, 12, 30 and come out as 12, 12, 13, 20, 30, the down
  // before the key as written. The carriage return, the tabs and the missing last newline must not
  // matter.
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
  // Steps count from 1, so 0 is refused, and so is a number too large for a 32-bit int.
  EXPECT_THROW(parseInputScript("0 up\n", "s"), UsageError);
  EXPECT_THROW(parseInputScript("1234567890123 up\n", "s"), UsageError);
}

// Typed text is one quoted literal that may hold spaces, '#' and escapes;
// the edit keys have names of their own.
TEST(InputScript, TextIsOneQuotedLiteralAndTheEditKeysAreNamed) {
  // The raw literals give the parser the backslashes as typed, while the expected column is
  // already decoded: \x01 and \xff each become one byte, and ë is two bytes of UTF-8.
  const struct {
    const char* line;
    std::string text;
  } typed[] = {
      {R"(5 text "Ann")", "Ann"},
      {R"(5 text "Zoë  K"   # two spaces, kept)", "Zo\xc3\xab  K"},
      {R"(5 text "#1 \"best\" \\o/")", "#1 \"best\" \\o/"},
      {R"(5 text "a\tb\nc\x01\xff")", "a\tb\nc\x01\xff"},
      {R"(5 text "")", ""},
  };
  for (const auto& c : typed) {
    const auto ev = parseInputScript(c.line, "s");
    ASSERT_EQ(ev.size(), 1u) << c.line;
    EXPECT_EQ(ev[0].event.kind, InputEvent::Kind::text) << c.line;
    EXPECT_EQ(ev[0].event.edit, TextEdit::insert) << c.line;
    EXPECT_EQ(ev[0].event.text, c.text) << c.line;
  }
  const auto keys =
      parseInputScript("6 text-key Backspace\n7 text-key Enter\n8 text-key Escape", "s");
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].event.edit, TextEdit::erase);
  EXPECT_EQ(keys[1].event.edit, TextEdit::submit);
  EXPECT_EQ(keys[2].event.edit, TextEdit::cancel);

  // A literal that cannot be read is quoted back with its backslashes doubled, so a\q is reported
  // as a\\q. An unknown escape and an \x with a single digit fail this way; no text or two texts
  // fail on the count instead.
  const struct {
    const char* line;
    const char* error;
  } bad[] = {
      {"5 text Ann", "s:1: expected a text in double quotes, got Ann"},
      {R"(5 text "Ann)", "s:1: expected a text in double quotes, got \"Ann"},
      {R"(5 text "a\q")", "s:1: expected a text in double quotes, got \"a\\\\q\""},
      {R"(5 text "a\x4")", "s:1: expected a text in double quotes, got \"a\\\\x4\""},
      {R"(5 text "a" "b")", "s:1: 'text' takes one quoted text"},
      {"5 text", "s:1: 'text' takes one quoted text"},
      {"5 text-key Tab", "s:1: unknown text key 'Tab' (Backspace, Enter, Escape)"},
      {"5 text-key", "s:1: 'text-key' takes 1 value"},
  };
  for (const auto& c : bad) {
    try {
      parseInputScript(c.line, "s");
      ADD_FAILURE() << c.line << " was taken";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.line;
    }
  }
}

}  // namespace
}  // namespace zel
