// Prints one hash line for the simulation's maths and one for the C
// library's, over the same 100,000 inputs: run under different CPU dispatch
// (GLIBC_TUNABLES), the first line must stay while the second may move.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/det_math.h"

namespace {

struct Hash {
  std::uint64_t h = 0xcbf29ce484222325ull;
  void mix(double v) { h = (h ^ std::bit_cast<std::uint64_t>(v)) * 0x100000001b3ull; }
};

}  // namespace

int main() {
  Hash ours, library;
  volatile double scale = 1;  // keeps the compiler from folding the library's calls
  for (int i = 0; i < 100000; ++i) {
    const double a = (i * 0.0137 - 600) * scale, b = (i * 0.0071 + 3) * scale;
    const zel::dmath::SinCos t = zel::dmath::sinCosDeg(a * 57.29577951308232);
    ours.mix(t.sin);
    ours.mix(t.cos);
    ours.mix(zel::dmath::atan2Deg(b - 300, a));
    ours.mix(zel::dmath::hypot(a, b));
    library.mix(std::sin(a));
    library.mix(std::cos(a));
    library.mix(std::atan2(b - 300, a));
    library.mix(std::exp(a / 100));
    library.mix(std::pow(b, 1.37));
  }
  std::printf("ours %016llx\nlibrary %016llx\n", static_cast<unsigned long long>(ours.h),
              static_cast<unsigned long long>(library.h));
  return 0;
}
