/*
 * Draws a row of pixels over another, scaling each source byte by its modulation and then mixing
 * by the resulting alpha. blendRow picks an SSE2 version for the alpha's byte position; that takes
 * four pixels at a time and leaves the rest to blendRowScalar, which does the whole row where SSE2
 * is absent. Both paths round down at the same points, so a pixel comes out the same whichever
 * handles it; a change to one's arithmetic belongs in the other too.
 */
#include "platform/sdl/pixel_blend.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zel {

namespace {

// x / 255 rounded down, exact for every product of two bytes.
inline unsigned div255(unsigned x) {
  // 254 gives 255 >> 8 = 0, 255 gives 256 >> 8 = 1, and 65025 gives 65280 >> 8 = 255.
  return (x + 1 + (x >> 8)) >> 8;
}

#if defined(__SSE2__)
// The largest sum, 65280, still fits an unsigned 16-bit lane, so nothing wraps.
inline __m128i div255(__m128i x) {
  const __m128i one = _mm_set1_epi16(1);
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
}

// Each pixel's alpha lane copied to its four lanes (two pixels of four
// 16-bit lanes).
template <int A>
inline __m128i spreadAlpha(__m128i v) {
  // The lane number repeated in all four 2-bit selectors: A = 3 gives 255, lane 3 everywhere.
  constexpr int kAll = A | (A << 2) | (A << 4) | (A << 6);
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, kAll), kAll);
}

template <int A>
void blendSse2(const Uint32* src, Uint32* dst, int count, const BlendMods& mods, bool dstAlpha) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(255);
  const __m128i mod = _mm_setr_epi16(mods.byte[0], mods.byte[1], mods.byte[2], mods.byte[3],
                                     mods.byte[0], mods.byte[1], mods.byte[2], mods.byte[3]);
  short lane[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  lane[A] = lane[A + 4] = -1;
  const __m128i alphaLanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lane));
  const __m128i under = _mm_set1_epi16(254);
  const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xffu << (8 * A)));
  // Without destination alpha this clears the alpha lane, as the scalar version writes 0 there.
  const __m128i keep =
      dstAlpha ? _mm_set1_epi16(-1) : _mm_andnot_si128(alphaLanes, _mm_set1_epi16(-1));
  auto two = [&](__m128i s, __m128i d) {
    const __m128i t = div255(_mm_mullo_epi16(s, mod));  // colours modulated; alpha lane a
    const __m128i a = spreadAlpha<A>(t);
    // Colours times a; the alpha lane keeps a.
    const __m128i c = _mm_or_si128(_mm_andnot_si128(alphaLanes, div255(_mm_mullo_epi16(t, a))),
                                   _mm_and_si128(alphaLanes, t));
    // Cannot pass 255: the first term is at most a and the second at most 255 - a.
    const __m128i out = _mm_add_epi16(c, div255(_mm_mullo_epi16(_mm_sub_epi16(full, a), d)));
    return _mm_and_si128(out, keep);
  };
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    // Four pixels that stay as they are (no alpha after modulation, and
    // an alpha byte or a zero unused one) are left alone: a picture's
    // clear corners, a faint picture's faint edge.
    const __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
    const __m128i alo = _mm_and_si128(_mm_mullo_epi16(slo, mod), alphaLanes);
    const __m128i ahi = _mm_and_si128(_mm_mullo_epi16(shi, mod), alphaLanes);
    // Products up to 254 divide to alpha 0, and saturating subtraction turns exactly those into
    // zero. Lanes of different pixels are merged here, so only an all-ones result over the four
    // pixels means anything.
    const __m128i faint =  // a * mod < 255 (no compare of unsigned 16 bits in SSE2)
        _mm_and_si128(_mm_cmpeq_epi16(_mm_subs_epu16(alo, under), zero),
                      _mm_cmpeq_epi16(_mm_subs_epu16(ahi, under), zero));
    // An unused byte that is not yet zero still needs the blend, which clears it.
    const __m128i unused =
        dstAlpha ? _mm_set1_epi16(-1) : _mm_cmpeq_epi8(_mm_and_si128(d, alphaBytes), zero);
    if (_mm_movemask_epi8(_mm_and_si128(faint, unused)) == 0xffff) continue;
    const __m128i lo = two(slo, _mm_unpacklo_epi8(d, zero));
    const __m128i hi = two(shi, _mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
  // The last 0 to 3 pixels: a count of 10 takes two rounds of four and leaves two.
  blendRowScalar(src + i, dst + i, count - i, mods, A, dstAlpha);
}
#endif

}  // namespace

void blendRowScalar(const Uint32* src, Uint32* dst, int count, const BlendMods& mods, int alphaByte,
                    bool dstAlpha) {
  for (int i = 0; i < count; ++i) {
    Uint8 s[4], d[4];
    std::memcpy(s, src + i, 4);
    std::memcpy(d, dst + i, 4);
    // Indexes are byte positions in memory, hence the memcpy rather than shifts.
    const unsigned a = div255(unsigned{s[alphaByte]} * mods.byte[alphaByte]);
    for (int k = 0; k < 4; ++k) {
      if (k == alphaByte) continue;
      const unsigned c = div255(div255(unsigned{s[k]} * mods.byte[k]) * a);
      // With colour 200 unmodulated, a = 128 and 100 underneath: 100 + 49 = 149.
      d[k] = static_cast<Uint8>(c + div255((255 - a) * d[k]));
    }
    // Alpha adds a itself, not a times a, so it stays out of the loop above.
    d[alphaByte] = dstAlpha ? static_cast<Uint8>(a + div255((255 - a) * d[alphaByte])) : 0;
    std::memcpy(dst + i, d, 4);
  }
}

void blendRow(const Uint32* src, Uint32* dst, int count, const BlendMods& mods, int alphaByte,
              bool dstAlpha) {
#if defined(__SSE2__)
  // The shuffle selector must be a compile-time constant, so each alpha position needs its own
  // instance.
  switch (alphaByte) {
    case 0:
      return blendSse2<0>(src, dst, count, mods, dstAlpha);
    case 1:
      return blendSse2<1>(src, dst, count, mods, dstAlpha);
    case 2:
      return blendSse2<2>(src, dst, count, mods, dstAlpha);
    case 3:
      return blendSse2<3>(src, dst, count, mods, dstAlpha);
    default:
      break;
  }
#endif
  blendRowScalar(src, dst, count, mods, alphaByte, dstAlpha);
}

}  // namespace zel
