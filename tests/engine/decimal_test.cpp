#include "engine/decimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "engine/services.h"

namespace zel {
namespace {

double fromBits(std::uint64_t bits) {
  double d = 0;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

std::string libraryShortest(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Our own text of doubles must be what libstdc++'s to_chars gives (the form
// native builds always wrote): the layout's corners by hand, then doubles
// of every size at random.
TEST(DecimalText, IsTheLibrarysShortestForm) {
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1.0 / 3, "0.3333333333333333"},
      {0.0001, "1e-04"},
      {0.001, "0.001"},
      {1.5e-7, "1.5e-07"},
      {123456.789, "123456.789"},
      {1e22, "1e+22"},
      {1.25e21, "1.25e+21"},
      {100, "100"},
      {0, "0"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shortestDecimal(c.v), c.text);
    EXPECT_EQ(libraryShortest(c.v), c.text);
  }
  Random rng(2024);
  for (int i = 0; i < 200000; ++i) {
    const double v = fromBits(rng.next());
    if (!std::isfinite(v)) continue;
    ASSERT_EQ(shortestDecimal(v), libraryShortest(v)) << i;
    // Values of the game's own sizes too: canvas points, scales, fractions.
    const double small = static_cast<double>(rng.next() >> 11) * 0x1.0p-53 * 2000 - 1000;
    ASSERT_EQ(shortestDecimal(small), libraryShortest(small)) << i;
  }
}

// The reader takes what from_chars takes and reads the same bits, however
// many digits the text has.
TEST(DecimalText, ReadsWhatFromCharsReads) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"384", true},  {"-12.5", true}, {"5.", true},    {".5", true},     {"1E5", true},
      {"1e-5", true}, {"1e+5", true},  {"-0", true},    {"007", true},    {"", false},
      {"+1", false},  {" 1", false},   {"1 ", false},   {"1e", false},    {"1e+", false},
      {".", false},   {"-", false},    {"1..2", false}, {"0x10", false},  {"inf", false},
      {"nan", false}, {"1,5", false},  {"--1", false},  {"1e5.5", false}, {"e5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double v = -1;
    EXPECT_EQ(parseDecimal(c.text, v), c.ok);
    if (c.ok) {
      double want = 0;
      std::from_chars(c.text, c.text + std::strlen(c.text), want);
      EXPECT_EQ(v, want);
    }
  }
  Random rng(7);
  char buf[64];
  for (int i = 0; i < 100000; ++i) {
    const double v = fromBits(rng.next());
    if (!std::isfinite(v)) continue;
    // 17 digits, and 20 (past what a double holds: the rounding must still
    // be the correct one).
    for (const int digits : {17, 20}) {
      const int n = std::snprintf(buf, sizeof buf, "%.*g", digits, v);
      double want = 0, got = 0;
      std::from_chars(buf, buf + n, want);
      ASSERT_TRUE(parseDecimal(std::string_view(buf, static_cast<std::size_t>(n)), got)) << buf;
      ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << buf;
    }
  }
  // Beyond a double's range: infinite, or zero, as the C library gives them.
  double big = 0, tiny = 1;
  EXPECT_TRUE(parseDecimal("1e400", big));
  EXPECT_TRUE(std::isinf(big));
  EXPECT_TRUE(parseDecimal("1e-400", tiny));
  EXPECT_EQ(tiny, 0);
}

}  // namespace
}  // namespace zel
