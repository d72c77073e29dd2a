// The simulation's own maths: accurate against long double references, exact
// at whole degrees, with the special cases of the library's functions, and
// bit for bit the results recorded runs were made with.
#include "engine/det_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace zel {
namespace {

constexpr long double kPiL = std::numbers::pi_v<long double>;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Distance in units in the last place between a double and a reference.
double ulps(double got, long double want) {
  const double w = static_cast<double>(want);
  if (got == w) return 0;
  const double unit = std::fabs(std::nextafter(w, kInf) - w);
  return static_cast<double>(std::fabs(static_cast<long double>(got) - want) / unit);
}

// The reference reduces as the code does (an exact step), then asks long double.
void referenceSinCos(double deg, long double& s, long double& c) {
  const double r = std::fmod(deg, 360.0);
  const double k = std::nearbyint(r / 90);
  const long double x = static_cast<long double>(r - 90 * k) * kPiL / 180;
  const long double s0 = sinl(x), c0 = cosl(x);
  switch (((static_cast<int>(k) % 4) + 4) % 4) {
    case 0:
      s = s0, c = c0;
      break;
    case 1:
      s = c0, c = -s0;
      break;
    case 2:
      s = -s0, c = -c0;
      break;
    default:
      s = -c0, c = s0;
  }
}

TEST(DetMath, SineAndCosineWithinTwoUlpOverWideAndTurnedAngles) {
  double worst = 0;
  for (int i = 0; i < 40000; ++i) {
    // Fractions of a degree, far turns and angles just off whole degrees.
    for (double deg :
         {i * 0.0913 - 1826.0, i * 37.77 + 0.5, std::nextafter(i - 20000.0, kInf), 1e-9 * i}) {
      long double s, c;
      referenceSinCos(deg, s, c);
      const dmath::SinCos got = dmath::sinCosDeg(deg);
      worst = std::max({worst, ulps(got.sin, s), ulps(got.cos, c)});
      ASSERT_LE(ulps(got.sin, s), 2) << deg;
      ASSERT_LE(ulps(got.cos, c), 2) << deg;
    }
  }
  EXPECT_GT(worst, 0);  // the kernels were really exercised
}

TEST(DetMath, WholeDegreesComeFromTheTableExactlyOnEveryTurn) {
  // Each the nearest double, and the zeros exact where a long double is not.
  for (int deg = -1080; deg <= 1080; ++deg) {
    long double s, c;
    referenceSinCos(deg, s, c);
    const dmath::SinCos got = dmath::sinCosDeg(deg);
    if (deg % 180 == 0) {
      ASSERT_EQ(got.sin, 0) << deg;
    } else {
      ASSERT_LE(ulps(got.sin, s), 0.501) << deg;
    }
    if (deg % 180 == 90 || deg % 180 == -90) {
      ASSERT_EQ(got.cos, 0) << deg;
    } else {
      ASSERT_LE(ulps(got.cos, c), 0.501) << deg;
    }
  }
  const struct {
    double deg, sin, cos;
  } exact[] = {{0, 0, 1},
               {30, 0.5, std::sqrt(3.0) / 2},
               {90, 1, 0},
               {180, 0, -1},
               {270, -1, 0},
               {-90, -1, 0},
               {360, 0, 1},
               {150, 0.5, -std::sqrt(3.0) / 2},
               {-30, -0.5, std::sqrt(3.0) / 2},
               {7200, 0, 1}};
  for (const auto& e : exact) {
    const dmath::SinCos got = dmath::sinCosDeg(e.deg);
    EXPECT_EQ(got.sin, e.sin) << e.deg;
    EXPECT_NEAR(got.cos, e.cos, 1e-16) << e.deg;
    if (e.cos == 0 || e.cos == 1 || e.cos == -1) {
      EXPECT_EQ(got.cos, e.cos) << e.deg;
    }
  }
  EXPECT_EQ(dmath::cosDeg(60), 0.5);
  EXPECT_EQ(dmath::sinDeg(45), dmath::cosDeg(45));
}

TEST(DetMath, AngleOfAPointWithinEightUlpAndWithTheLibrarysSpecialCases) {
  for (int i = 0; i < 40000; ++i) {
    const double y = std::sin(i * 0.37) * (1 + i % 700), x = std::cos(i * 0.53) * (1 + i % 300);
    const long double want = atan2l(y, x) * 180 / kPiL;
    ASSERT_LE(ulps(dmath::atan2Deg(y, x), want), 8) << y << " " << x;
  }
  const struct {
    double y, x, want;
  } cases[] = {{0.0, 1, 0.0},    {-0.0, 1, -0.0},   {0.0, -1, 180},   {-0.0, -1, -180},
               {0.0, 0.0, 0.0},  {-0.0, 0.0, -0.0}, {0.0, -0.0, 180}, {5, 0, 90},
               {-5, 0, -90},     {3, 3, 45},        {3, -3, 135},     {-3, -3, -135},
               {kInf, kInf, 45}, {kInf, 1, 90},     {1, -kInf, 180},  {-1, kInf, -0.0}};
  for (const auto& c : cases) {
    const double got = dmath::atan2Deg(c.y, c.x);
    EXPECT_EQ(got, c.want) << c.y << " " << c.x;
    EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.y << " " << c.x;
  }
  EXPECT_TRUE(std::isnan(dmath::atan2Deg(kNan, 1)));
  EXPECT_TRUE(std::isnan(dmath::atan2Deg(1, kNan)));
}

TEST(DetMath, LengthWithinTwoUlpWithoutOverflowOrUnderflow) {
  for (int i = 0; i < 40000; ++i) {
    const double x = (i % 977) * 0.731 - 300, y = (i % 1013) * 1.37 - 600;
    const long double lx = x, ly = y;
    ASSERT_LE(ulps(dmath::hypot(x, y), sqrtl(lx * lx + ly * ly)), 2) << x << " " << y;
  }
  const struct {
    double x, y, want;
  } cases[] = {{3, 4, 5},
               {-3, 4, 5},
               {0, 0, 0},
               {3e300, 4e300, 5e300},
               {3e-300, 4e-300, 5e-300},
               {kInf, kNan, kInf},
               {-kInf, 1, kInf},
               {0, -7, 7}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(dmath::hypot(c.x, c.y), c.want) << c.x;
  EXPECT_TRUE(std::isnan(dmath::hypot(kNan, 1)));
  EXPECT_TRUE(std::isnan(dmath::sinDeg(kInf)));
  EXPECT_TRUE(std::isnan(dmath::cosDeg(kNan)));
}

// Recorded runs replay only while these bits stay as they are: a change of
// a kernel, a constant or the compiler's contraction of a * b + c moves them.
TEST(DetMath, ResultsKeepTheirBits) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&](double v) { h = (h ^ std::bit_cast<std::uint64_t>(v)) * 0x100000001b3ull; };
  for (int i = 0; i < 100000; ++i) {
    const double a = i * 0.0137 - 600, b = i * 0.0071 + 3;
    const dmath::SinCos t = dmath::sinCosDeg(a * 7.3);
    mix(t.sin);
    mix(t.cos);
    mix(dmath::atan2Deg(b - 300, a));
    mix(dmath::hypot(a, b));
  }
  EXPECT_EQ(h, 0xf60bd8b49205e714ull) << std::hex << h;
}

}  // namespace
}  // namespace zel
