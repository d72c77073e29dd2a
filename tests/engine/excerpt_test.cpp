// Quoting outside input in error and log lines: short, one line, readable.
#include "engine/excerpt.h"

#include <gtest/gtest.h>

#include <string>

namespace zel {
namespace {

using namespace std::string_literals;

TEST(Excerpt, EscapesWhatCouldBreakTheLineAndKeepsTheRest) {
  const struct {
    std::string input;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"540x900", "540x900"},
      {"a\0b"s, "a\\x00b"},
      {"one\ntwo\r\tend", "one\\ntwo\\r\\tend"},
      {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"caf\xc3\xa9 /home/jos\xc3\xa9",
       "caf\xc3\xa9 /home/jos\xc3\xa9"},  // valid UTF-8 reads as written
      {"\xff\xfe", "\\xff\\xfe"},
      {"cut \xe2\x82", "cut \\xe2\\x82"},   // a sequence cut short
      {"\xc0\xaf", "\\xc0\\xaf"},           // overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
      {"\xc2\x85", "\\u{0085}"},            // C1 next line
      {"abc\xe2\x80\xae"
       "cba",
       "abc\\u{202e}cba"},  // right-to-left override
  };
  for (const auto& c : cases) {
    EXPECT_EQ(excerpt(c.input), c.shown) << c.shown;
    EXPECT_EQ(lineSafe(excerpt(c.input)), excerpt(c.input)) << "escaping twice changes nothing";
  }
  EXPECT_EQ(lineSafe("a\nb\\n\0"s), "a\\nb\\n\\x00");  // backslashes of a message stay
}

TEST(Excerpt, LongInputShowsItsStartAndItsEndWithinSixtyCharacters) {
  std::string big = "start:";
  big += std::string(10 << 20, 'x');
  big += "/the-file.txt";
  const std::string shown = excerpt(big);
  EXPECT_EQ(shown,
            "start:" + std::string(24, 'x') + "..." + std::string(17, 'x') + "/the-file.txt");

  EXPECT_EQ(excerpt(std::string(60, 'a')), std::string(60, 'a'));  // exactly 60: whole
  EXPECT_EQ(excerpt(std::string(61, 'a')), std::string(30, 'a') + "..." + std::string(30, 'a'));

  // Characters are counted, not bytes, and never split; escapes count as one.
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "\xc3\xa9";  // é
  EXPECT_EQ(excerpt(wide, 10),
            "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9...\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
  EXPECT_EQ(excerpt(std::string(100, '\0'), 4), "\\x00\\x00...\\x00\\x00");
}

}  // namespace
}  // namespace zel
