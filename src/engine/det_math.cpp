#include "engine/det_math.h"

#include <cmath>
#include <limits>

namespace zel::dmath {

namespace {

// sin(k degrees) for k = 0..90, each the double nearest the true value.
// clang-format off
constexpr double kSinWhole[] = {
    0x0p+0, 0x1.1df0b2b89dd1ep-6, 0x1.1de58c9f7dc27p-5,
    0x1.acbc748efc90ep-5, 0x1.1db8f6d6a5128p-4, 0x1.64fd6b8c28103p-4,
    0x1.ac2609b3c576cp-4, 0x1.f32d44c4f62d3p-4, 0x1.1d06c968d9e19p-3,
    0x1.4060b67a85375p-3, 0x1.63a1a7e0b738ap-3, 0x1.86c6ddd76624fp-3,
    0x1.a9cd9ac4258f6p-3, 0x1.ccb3236cdc675p-3, 0x1.ef74bf2e4b91dp-3,
    0x1.0907dc193069p-2, 0x1.1a40add328e29p-2, 0x1.2b637cf83d5c7p-2,
    0x1.3c6ef372fe95p-2, 0x1.4d61bd000cddbp-2, 0x1.5e3a8748a0bf5p-2,
    0x1.6ef801fced33cp-2, 0x1.7f98deee59681p-2, 0x1.901bd2298ffabp-2,
    0x1.a07f921061ad1p-2, 0x1.b0c2d77379853p-2, 0x1.c0e45dabe05c8p-2,
    0x1.d0e2e2b44de01p-2, 0x1.e0bd274245078p-2, 0x1.f071eedefa0ecp-2,
    0x1p-1, 0x1.07b3120fddf13p-1, 0x1.0f5193eacdd2ap-1,
    0x1.16daed770771dp-1, 0x1.1e4e88411fd12p-1, 0x1.25abcf87c4978p-1,
    0x1.2cf2304755a5ep-1, 0x1.342119455beb6p-1, 0x1.3b37fb1bdc939p-1,
    0x1.4236484487abep-1, 0x1.491b7523c161dp-1, 0x1.4fe6f81384fd4p-1,
    0x1.5698496e20bd8p-1, 0x1.5d2ee398c9c2bp-1, 0x1.63aa430e0731p-1,
    0x1.6a09e667f3bcdp-1, 0x1.704d4e6a54d39p-1, 0x1.7673fe0c86982p-1,
    0x1.7c7d7a833bec2p-1, 0x1.82694b4a11c37p-1, 0x1.8836fa2cf5039p-1,
    0x1.8de613515a328p-1, 0x1.9376253f463d1p-1, 0x1.98e6c0ea27a14p-1,
    0x1.9e3779b97f4a8p-1, 0x1.a367e59158747p-1, 0x1.a8779cda8eea5p-1,
    0x1.ad663a8ae2fdcp-1, 0x1.b2335c2cda945p-1, 0x1.b6dea1e76eadep-1,
    0x1.bb67ae8584caap-1, 0x1.bfce277d339c7p-1, 0x1.c411b4f6d2708p-1,
    0x1.c83201d3d2c6dp-1, 0x1.cc2ebbb5638cap-1, 0x1.d0079302dd767p-1,
    0x1.d3bc3aeff7f95p-1, 0x1.d74c6982c666fp-1, 0x1.dab7d7997cb58p-1,
    0x1.ddfe40effb805p-1, 0x1.e11f642522d1cp-1, 0x1.e41b02bfeb4cbp-1,
    0x1.e6f0e134454ffp-1, 0x1.e9a0c6e7bdb1fp-1, 0x1.ec2a7e35e7b8p-1,
    0x1.ee8dd4748bf15p-1, 0x1.f0ca99f79ba25p-1, 0x1.f2e0a214e870fp-1,
    0x1.f4cfc327a008p-1, 0x1.f697d6938b6c2p-1, 0x1.f838b8c811c17p-1,
    0x1.f9b24942fe45cp-1, 0x1.fb046a930947ap-1, 0x1.fc2f025a23e8bp-1,
    0x1.fd31f94f867c6p-1, 0x1.fe0d3b41815a2p-1, 0x1.fec0b7170fff6p-1,
    0x1.ff4c5ed12e61dp-1, 0x1.ffb0278bf0567p-1, 0x1.ffec097f5af8ap-1,
    0x1p+0,
};
// clang-format on
static_assert(sizeof kSinWhole / sizeof kSinWhole[0] == 91);

constexpr double kDegToRad = 0x1.1df46a2529d39p-6;  // pi / 180, nearest double
constexpr double kRadToDeg = 0x1.ca5dc1a63c1f8p+5;  // 180 / pi, nearest double

// 1 / n!, rounded once each at compile time.
constexpr double inverseFactorial(int n) {
  double f = 1;
  for (int i = 2; i <= n; ++i) f *= i;
  return 1 / f;
}

// Taylor series on |x| <= pi/4 (radians), by Horner's rule. The first
// omitted terms are below 1e-19 of the result.
double sinKernel(double x) {
  const double z = x * x;
  double p = -inverseFactorial(19);
  p = p * z + inverseFactorial(17);
  p = p * z - inverseFactorial(15);
  p = p * z + inverseFactorial(13);
  p = p * z - inverseFactorial(11);
  p = p * z + inverseFactorial(9);
  p = p * z - inverseFactorial(7);
  p = p * z + inverseFactorial(5);
  p = p * z - inverseFactorial(3);
  return x + x * z * p;
}

double cosKernel(double x) {
  const double z = x * x;
  double p = inverseFactorial(20);
  p = p * z - inverseFactorial(18);
  p = p * z + inverseFactorial(16);
  p = p * z - inverseFactorial(14);
  p = p * z + inverseFactorial(12);
  p = p * z - inverseFactorial(10);
  p = p * z + inverseFactorial(8);
  p = p * z - inverseFactorial(6);
  p = p * z + inverseFactorial(4);
  // 1 - z/2 + z*z*p, with the big part kept apart until the last addition.
  const double hz = 0.5 * z;
  const double w = 1 - hz;
  return w + (((1 - w) - hz) + z * z * p);
}

// atan(t) in radians for 0 <= t <= 1: two halvings of the angle,
// atan(t) = 2 atan(t / (1 + sqrt(1 + t*t))), bring t below tan(11.25 deg),
// where the series converges fast.
double atanKernel(double t) {
  for (int i = 0; i < 2; ++i) t = t / (1 + std::sqrt(1 + t * t));
  const double z = t * t;
  double p = 1.0 / 25;
  p = p * z - 1.0 / 23;
  p = p * z + 1.0 / 21;
  p = p * z - 1.0 / 19;
  p = p * z + 1.0 / 17;
  p = p * z - 1.0 / 15;
  p = p * z + 1.0 / 13;
  p = p * z - 1.0 / 11;
  p = p * z + 1.0 / 9;
  p = p * z - 1.0 / 7;
  p = p * z + 1.0 / 5;
  p = p * z - 1.0 / 3;
  return 4 * (t + t * z * p);
}

}  // namespace

SinCos sinCosDeg(double degrees) {
  if (!std::isfinite(degrees)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
  }
  // r = 90 k + rest with |rest| <= 45; fmod and the subtraction are exact
  // (the subtraction by Sterbenz's lemma), so only the kernels round.
  const double r = std::fmod(degrees, 360.0);
  const double k = std::nearbyint(r / 90);
  const double rest = r - 90 * k;
  double s, c;
  if (rest == std::trunc(rest)) {
    const int whole = static_cast<int>(std::fabs(rest));
    s = std::copysign(kSinWhole[whole], rest);
    c = kSinWhole[90 - whole];
  } else {
    const double x = rest * kDegToRad;
    s = sinKernel(x);
    c = cosKernel(x);
  }
  switch (((static_cast<int>(k) % 4) + 4) % 4) {
    case 0:
      return {s, c};
    case 1:
      return {c, -s};
    case 2:
      return {-s, -c};
    default:
      return {-c, s};
  }
}

double atan2Deg(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  const double ay = std::fabs(y), ax = std::fabs(x);
  double a;  // the angle in [0, 90] for |x|, |y|
  if (ax == ay) {
    a = ax == 0 ? 0 : 45;  // the diagonals exactly, infinite ones included
  } else if (ay < ax) {
    a = std::isinf(ax) ? 0 : atanKernel(ay / ax) * kRadToDeg;
  } else {
    a = std::isinf(ay) ? 90 : 90 - atanKernel(ax / ay) * kRadToDeg;
  }
  if (std::signbit(x)) a = 180 - a;
  return std::copysign(a, y);
}

double hypot(double x, double y) {
  double a = std::fabs(x), b = std::fabs(y);
  if (std::isinf(a) || std::isinf(b)) return std::numeric_limits<double>::infinity();
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
  if (a < b) std::swap(a, b);
  if (a == 0) return 0;
  // Scale by a power of two (exact) when the squares would overflow or
  // lose their bits below the smallest normal number.
  constexpr double kBig = 0x1p+500, kSmall = 0x1p-500;
  double scale = 1;
  if (a > kBig) {
    scale = 0x1p+600;
    a *= 0x1p-600;
    b *= 0x1p-600;
  } else if (a < kSmall) {
    scale = 0x1p-600;
    a *= 0x1p+600;
    b *= 0x1p+600;
  }
  return scale * std::sqrt(a * a + b * b);
}

}  // namespace zel::dmath
