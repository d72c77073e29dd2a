// Editing a typed line character by character, and the quoted form scripts
// and replays write it in.
#include "engine/text_entry.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

// Each row appends `typed` to `before` under a limit and compares the whole result, so a dropped
// byte and its kept neighbours are checked together.
TEST(TypedText, CharactersAreWholeUtf8AndControlsOrBrokenBytesAreDropped) {
  const struct {
    const char* what;
    std::string before, typed;
    // Counted in characters, not bytes: "Zoë 東京 🎮" takes 16 bytes but is 8 characters, so it just
    // fits a limit of 8.
    std::size_t max;
    std::string after;
  } cases[] = {
      {"plain", "An", "n", 20, "Ann"},
      {"multibyte counts as one each", "", "Zoë 東京 🎮", 8, "Zoë 東京 🎮"},
      {"cut at the limit, by characters", "", "ééééé", 3, "ééé"},
      {"full already", std::string(20, 'x'), "y", 20, std::string(20, 'x')},
      {"tabs, line breaks, DEL and C1 dropped", "",
       "a\tb\nc\x7f"
       "d\xc2\x85"
       "e",
       20, "abcde"},
      {"broken bytes dropped", "",
       "a\xff"
       "b\xc3",
       20, "ab"},
      {"a surrogate's bytes dropped", "",
       "a\xed\xa0\x80"
       "b",
       20, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = c.before;
    const bool took = appendTyped(text, c.typed, c.max);
    // The return value reports whether the text changed: false for the row that is already full.
    EXPECT_EQ(took, text != c.before);
    EXPECT_EQ(text, c.after);
    EXPECT_LE(charCount(text), c.max);
  }
  std::string text = "Zoë🎮";
  ASSERT_TRUE(eraseLast(text));
  EXPECT_EQ(text, "Zoë");
  ASSERT_TRUE(eraseLast(text));
  EXPECT_EQ(text, "Zo");
  text = "a\x80\x80";  // a stray continuation byte goes on its own
  ASSERT_TRUE(eraseLast(text));
  EXPECT_EQ(text, "a\x80");
  text.clear();
  EXPECT_FALSE(eraseLast(text));
}

TEST(TypedText, TheQuotedFormReadsBackEveryByte) {
  // The explicit length 5 keeps the zero byte and the "z" after it; without it the string would
  // end at the zero.
  for (const std::string& text :
       {std::string(""), std::string("Ann"), std::string("Zoë \"K\" \\o/"), std::string("#1\t\n"),
        std::string("\x01\x7f\xff\0z", 5)}) {
    const std::string quoted = quoteText(text);
    EXPECT_EQ(quoted.find('\n'), std::string::npos);
    std::size_t end = 0;
    // The tail shows that reading stops at the closing quote, with `end` just past it.
    const auto back = unquoteText(quoted + " rest", end);
    ASSERT_TRUE(back.has_value()) << quoted;
    EXPECT_EQ(*back, text);
    EXPECT_EQ(end, quoted.size());
  }
  EXPECT_EQ(quoteText("Zoë"), "\"Zoë\"");  // UTF-8 stays readable
  std::size_t end = 0;
  // In turn: empty, no opening quote, no closing quote, an unknown escape, one hex digit where two
  // are needed, and a lone backslash at the end.
  for (const char* bad : {"", "Ann", "\"open", "\"bad \\q\"", "\"short \\x4\"", "\"end \\"})
    EXPECT_FALSE(unquoteText(bad, end).has_value()) << bad;
}

}  // namespace
}  // namespace zel
