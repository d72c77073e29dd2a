/*
 * Checks how text is split into lines, how large the resulting block is, and how shadowed drawing
 * is sent to a canvas. Splitting and block size are tested with a measuring function that gives
 * one unit per byte, so the expected widths can be counted by hand. The approximate size is tested
 * with the fixed metrics of the game fonts instead, and needs no canvas. The shadow helpers draw
 * into a canvas that only remembers position, colour and alpha, in call order.
 */
#include "engine/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel {
namespace {

using Lines = std::vector<std::string>;

// One unit per character keeps the expected wrapping readable.
double chars(std::string_view s) {
  // Counts bytes, which equals characters only for ASCII; keep the texts measured with it to
  // ASCII.
  return static_cast<double>(s.size());
}

struct LayoutCase {
  const char* name;
  const char* text;
  // The longest line allowed, in the units of the measuring function; the rows with -1 and 0 are
  // not wrapped at all.
  double wrap;
  Lines expected;
};

// GoogleTest finds this by argument lookup and prints the case name when a test fails, instead of
// the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

class LayoutLinesTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutLinesTest, SplitsAndWraps) {
  const LayoutCase& tc = GetParam();
  EXPECT_EQ(layoutLines(tc.text, tc.wrap, chars), tc.expected);
}

// "aaa bbb" measures 3 + 1 + 3 = 7 and so fits a wrap of 7, while adding " ccc" would make 11. A
// word wider than the limit stays whole on its own line. Wrapping squeezes runs of spaces, but
// unwrapped text keeps them. A trailing "#" still opens an empty last line.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutLinesTest,
    ::testing::Values(LayoutCase{"plain", "hello world", -1, {"hello world"}},
                      LayoutCase{"empty", "", -1, {""}}, LayoutCase{"hash", "a#b", -1, {"a", "b"}},
                      LayoutCase{"newline", "a\nb\r\nc", -1, {"a", "b", "c"}},
                      LayoutCase{"emptyLines", "a##b#", -1, {"a", "", "b", ""}},
                      LayoutCase{"noWrapKeepsSpaces", "a  b ", 0, {"a  b "}},
                      LayoutCase{"wrap", "aaa bbb ccc", 7, {"aaa bbb", "ccc"}},
                      LayoutCase{"wrapExactFit", "aaa bbb", 7, {"aaa bbb"}},
                      LayoutCase{"wrapEveryWord", "aaa bbb ccc", 5, {"aaa", "bbb", "ccc"}},
                      LayoutCase{"longWordAlone", "a abcdefghij b", 5, {"a", "abcdefghij", "b"}},
                      LayoutCase{"wrapAndBreak", "aa bb cc#dd ee", 5, {"aa bb", "cc", "dd ee"}},
                      LayoutCase{"wrapSqueezesSpaces", "  aa   bb  cc ", 5, {"aa bb", "cc"}},
                      LayoutCase{"wrapSingleWord", "abcdefgh", 3, {"abcdefgh"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlockSizeTest, WidestLineByLineCount) {
  const Lines lines = {"ab", "abcde", ""};
  EXPECT_DOUBLE_EQ(blockSize(lines, -1, 12, chars).width, 5);
  // Three lines of 12 make 36, the empty one included. A separation of -1 or 0 falls back to the
  // line height, and 20 replaces it: 3 * 20 = 60.
  EXPECT_DOUBLE_EQ(blockSize(lines, -1, 12, chars).height, 36);
  EXPECT_DOUBLE_EQ(blockSize(lines, 0, 12, chars).height, 36);
  EXPECT_DOUBLE_EQ(blockSize(lines, 20, 12, chars).height, 60);
}

TEST(ApproxTextSizeTest, FixedMetrics) {
  TextStyle st;
  st.font = Font::font3;  // 24: 14.4 per character, 28.8 per line
  EXPECT_DOUBLE_EQ(approxTextSize("abc", st).width, 43.2);
  EXPECT_DOUBLE_EQ(approxTextSize("abc", st).height, 28.8);
  EXPECT_DOUBLE_EQ(approxTextSize("abc#a", st).width, 43.2);
  EXPECT_DOUBLE_EQ(approxTextSize("abc#a", st).height, 57.6);
  // Five bytes but three characters, so 3 * 14.4; counting bytes would give 72.
  EXPECT_DOUBLE_EQ(approxTextSize("\xc3\xa9t\xc3\xa9", st).width, 43.2);  // "été": three letters
  st.lineSep = 40;
  EXPECT_DOUBLE_EQ(approxTextSize("abc#a#b", st).height, 120);
  st.lineSep = -1;
  // 100 / 14.4 is about 6.9. "abc de" takes 6 characters, and "fghij" goes to a second line, hence
  // 2 * 28.8 = 57.6.
  st.wrapWidth = 100;  // room for 6 characters
  EXPECT_DOUBLE_EQ(approxTextSize("abc de fghij", st).height, 57.6);
  EXPECT_DOUBLE_EQ(approxTextSize("abc de fghij", st).width, 6 * 14.4);
  st.font = Font::font2;
  st.wrapWidth = -1;
  EXPECT_DOUBLE_EQ(approxTextSize("ab", st).width, 2 * 0.6 * 64);
}

TEST(FontSizeTest, GameFonts) {
  EXPECT_EQ(fontSize(Font::font1), 44);
  EXPECT_EQ(fontSize(Font::font2), 64);
  EXPECT_EQ(fontSize(Font::font3), 24);
}

// Remembers the draw calls it gets, to check what the shadow helpers send.
class CallLog : public Canvas {
 public:
  struct Call {
    double x, y;
    Color color;
    double alpha;
  };
  std::vector<Call> calls;
  void beginFrame(const ViewRect&) override {}
  void endFrame() override {}
  void drawBackground(const BackgroundLayer&) override {}
  // Sprites and texts go into the same list, with the tint stored as the colour, so both helpers
  // can be checked alike.
  void drawSprite(const Sprite&, int, double x, double y, double, double, double, Color tint,
                  double alpha) override {
    calls.push_back({x, y, tint, alpha});
  }
  void drawText(double x, double y, std::string_view, const TextStyle& s) override {
    calls.push_back({x, y, s.color, s.alpha});
  }
  TextSize measureText(std::string_view, const TextStyle&) override { return {}; }
  void drawLine(double, double, double, double, double, Color, double) override {}
  void drawCircle(double, double, double, Color, double) override {}
  void drawRect(double, double, double, double, Color, double, bool) override {}
};

TEST(ShadowTest, BlackCopyUpAndLeftComesFirst) {
  const Color gold{250, 200, 20};
  CallLog text;
  TextStyle st;
  st.color = gold;
  st.alpha = 0.5;
  // No offset is passed, so the default of 3 applies: 100 - 3 = 97 and 50 - 3 = 47. The order
  // matters because a later draw covers an earlier one.
  drawTextShadowed(text, 100, 50, "hi", st);
  ASSERT_EQ(text.calls.size(), 2u);
  EXPECT_EQ(text.calls[0].x, 97);
  EXPECT_EQ(text.calls[0].y, 47);
  EXPECT_EQ(text.calls[0].color, kBlack);
  EXPECT_EQ(text.calls[1].x, 100);
  EXPECT_EQ(text.calls[1].color, gold);
  EXPECT_EQ(text.calls[1].alpha, 0.5);

  CallLog pic;
  // The last argument is the shadow offset: 10 - 5 = 5 and 20 - 5 = 15.
  drawSpriteShadowed(pic, Sprite{}, 0, 10, 20, 1, 1, 0, gold, 1, 5);
  ASSERT_EQ(pic.calls.size(), 2u);
  EXPECT_EQ(pic.calls[0].x, 5);
  EXPECT_EQ(pic.calls[0].y, 15);
  EXPECT_EQ(pic.calls[0].color, kBlack);
  EXPECT_EQ(pic.calls[1].y, 20);
  EXPECT_EQ(pic.calls[1].color, gold);
}

}  // namespace
}  // namespace zel
