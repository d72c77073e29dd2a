/*
 * Blends a row of 32-bit source pixels over a destination row, after scaling each source byte by
 * its modulation byte over 255. blendRow picks the version to run, falling back from AVX-512 to
 * AVX2, SSE2 and plain C++. The vector versions widen bytes to 16-bit lanes, repeat the rounding
 * of blendRowScalar and pack the result back, so a change to the arithmetic in one has to be made
 * in the others too. Pixels left over by AVX2 go to SSE2, and its remainder to blendRowScalar.
 */
#include "hosts/desktop/pixel_blend.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace zel {

namespace {

// x / 255 rounded down, exact for every product of two bytes.
inline unsigned div255(unsigned x) {
  // For x = 254 this is 255 >> 8 = 0 and for 255 it is 256 >> 8 = 1. The largest product, 65025,
  // gives 65280 >> 8 = 255, and since 65280 still fits 16 bits the vector versions can use the
  // same formula.
  return (x + 1 + (x >> 8)) >> 8;
}

#if defined(__SSE2__)
inline __m128i div255(__m128i x) {
  const __m128i one = _mm_set1_epi16(1);
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
}

// Each pixel's alpha lane copied to its four lanes (two pixels of four
// 16-bit lanes).
template <int A>
inline __m128i spreadAlpha(__m128i v) {
  // Two bits per lane choose lane A four times: A = 3 gives 0xff, A = 1 gives 0x55. The shuffle
  // needs this as a compile-time constant, which is why A is a template argument.
  constexpr int kAll = A | (A << 2) | (A << 4) | (A << 6);
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, kAll), kAll);
}

// Blends four pixels at a time; A is the alpha byte's place in memory. Loads and stores are
// unaligned ones, so a row may start at any pixel.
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
  // Without destination alpha the alpha lane is cleared on the way out, so the unused byte is
  // written as 0.
  const __m128i keep =
      dstAlpha ? _mm_set1_epi16(-1) : _mm_andnot_si128(alphaLanes, _mm_set1_epi16(-1));
  // Blends two pixels widened to 16-bit lanes. A colour t * a / 255 is at most a, so adding (255 -
  // a) * d / 255 cannot pass 255 and the sum needs no clamping.
  auto two = [&](__m128i s, __m128i d) {
    const __m128i t = div255(_mm_mullo_epi16(s, mod));  // colours modulated; alpha lane a
    const __m128i a = spreadAlpha<A>(t);
    // Colours times a; the alpha lane keeps a.
    const __m128i c = _mm_or_si128(_mm_andnot_si128(alphaLanes, div255(_mm_mullo_epi16(t, a))),
                                   _mm_and_si128(alphaLanes, t));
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
    // Saturating subtraction of 254 leaves zero just for products up to 254, which div255 turns
    // into alpha 0; a product of 255 leaves 1 and counts as visible.
    const __m128i faint =  // a * mod < 255 (no compare of unsigned 16 bits in SSE2)
        _mm_and_si128(_mm_cmpeq_epi16(_mm_subs_epu16(alo, under), zero),
                      _mm_cmpeq_epi16(_mm_subs_epu16(ahi, under), zero));
    // With no destination alpha the skip is allowed only if the unused byte is already 0, as a
    // blend would write 0 there.
    const __m128i unused =
        dstAlpha ? _mm_set1_epi16(-1) : _mm_cmpeq_epi8(_mm_and_si128(d, alphaBytes), zero);
    if (_mm_movemask_epi8(_mm_and_si128(faint, unused)) == 0xffff) continue;
    const __m128i lo = two(slo, _mm_unpacklo_epi8(d, zero));
    const __m128i hi = two(shi, _mm_unpackhi_epi8(d, zero));
    // Both halves go back to bytes in their original order; the values are at most 255, so the
    // pack's saturation changes nothing.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
  blendRowScalar(src + i, dst + i, count - i, mods, A, dstAlpha);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define ZEL_BLEND_AVX2 1
// The same eight pixels at a time, on processors that have AVX2 (chosen
// as the program runs; the bytes are the same either way).
#define ZEL_AVX2 __attribute__((target("avx2")))

ZEL_AVX2 inline __m256i div255x8(__m256i x) {
  const __m256i one = _mm256_set1_epi16(1);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, one), _mm256_srli_epi16(x, 8)), 8);
}

template <int A>
ZEL_AVX2 inline __m256i blendFour(__m256i s, __m256i d, __m256i mod, __m256i alphaLanes,
                                  __m256i keep) {
  constexpr int kAll = A | (A << 2) | (A << 4) | (A << 6);
  const __m256i t = div255x8(_mm256_mullo_epi16(s, mod));
  const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(t, kAll), kAll);
  const __m256i c =
      _mm256_or_si256(_mm256_andnot_si256(alphaLanes, div255x8(_mm256_mullo_epi16(t, a))),
                      _mm256_and_si256(alphaLanes, t));
  const __m256i out = _mm256_add_epi16(
      c, div255x8(_mm256_mullo_epi16(_mm256_sub_epi16(_mm256_set1_epi16(255), a), d)));
  return _mm256_and_si256(out, keep);
}

template <int A>
ZEL_AVX2 void blendAvx2(const Uint32* src, Uint32* dst, int count, const BlendMods& mods,
                        bool dstAlpha) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i mod = _mm256_setr_epi16(mods.byte[0], mods.byte[1], mods.byte[2], mods.byte[3],
                                        mods.byte[0], mods.byte[1], mods.byte[2], mods.byte[3],
                                        mods.byte[0], mods.byte[1], mods.byte[2], mods.byte[3],
                                        mods.byte[0], mods.byte[1], mods.byte[2], mods.byte[3]);
  short lane[16] = {};
  for (int k = 0; k < 16; k += 4) lane[k + A] = -1;
  const __m256i alphaLanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lane));
  const __m256i under = _mm256_set1_epi16(254);
  const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xffu << (8 * A)));
  const __m256i all = _mm256_set1_epi16(-1);
  const __m256i keep = dstAlpha ? all : _mm256_andnot_si256(alphaLanes, all);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    // The unpacks work inside each 128-bit half, so slo holds pixels 0, 1, 4, 5 and shi holds 2,
    // 3, 6, 7. The pack below works by halves too and restores the order 0 to 7.
    const __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
    const __m256i alo = _mm256_and_si256(_mm256_mullo_epi16(slo, mod), alphaLanes);
    const __m256i ahi = _mm256_and_si256(_mm256_mullo_epi16(shi, mod), alphaLanes);
    const __m256i faint = _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_subs_epu16(alo, under), zero),
                                           _mm256_cmpeq_epi16(_mm256_subs_epu16(ahi, under), zero));
    const __m256i unused =
        dstAlpha ? all : _mm256_cmpeq_epi8(_mm256_and_si256(d, alphaBytes), zero);
    if (_mm256_movemask_epi8(_mm256_and_si256(faint, unused)) == -1) continue;
    const __m256i lo = blendFour<A>(slo, _mm256_unpacklo_epi8(d, zero), mod, alphaLanes, keep);
    const __m256i hi = blendFour<A>(shi, _mm256_unpackhi_epi8(d, zero), mod, alphaLanes, keep);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lo, hi));
  }
  blendSse2<A>(src + i, dst + i, count - i, mods, dstAlpha);
}

// Sixteen pixels at a time with AVX-512 (BW), the row's end under a mask.
#define ZEL_AVX512 __attribute__((target("avx512f,avx512bw")))

ZEL_AVX512 inline __m512i div255x16(__m512i x) {
  const __m512i one = _mm512_set1_epi16(1);
  return _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(x, one), _mm512_srli_epi16(x, 8)), 8);
}

template <int A>
ZEL_AVX512 inline __m512i blendEight(__m512i s, __m512i d, __m512i mod, __m512i keep) {
  constexpr int kAll = A | (A << 2) | (A << 4) | (A << 6);
  // One bit for each 16-bit lane, set for lane A of every pixel: A = 3 gives 0x88888888.
  constexpr __mmask32 kAlpha = 0x11111111u << A;
  const __m512i t = div255x16(_mm512_mullo_epi16(s, mod));
  const __m512i a = _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(t, kAll), kAll);
  // Colours times a; the alpha lanes keep a.
  const __m512i c = _mm512_mask_mov_epi16(div255x16(_mm512_mullo_epi16(t, a)), kAlpha, t);
  const __m512i out = _mm512_add_epi16(
      c, div255x16(_mm512_mullo_epi16(_mm512_sub_epi16(_mm512_set1_epi16(255), a), d)));
  return _mm512_and_si512(out, keep);
}

template <int A>
ZEL_AVX512 void blendAvx512(const Uint32* src, Uint32* dst, int count, const BlendMods& mods,
                            bool dstAlpha) {
  const __m512i zero = _mm512_setzero_si512();
  // One modulation byte per 16-bit lane, lowest first: 255, 128, 0, 255 pack to
  // 0x00ff0000008000ff, which is then repeated for each pixel.
  Uint64 packed = 0;
  for (int k = 0; k < 4; ++k) packed |= Uint64{mods.byte[k]} << (16 * k);
  const __m512i mod = _mm512_set1_epi64(static_cast<long long>(packed));
  const __m512i alphaLanes = _mm512_set1_epi64(static_cast<long long>(0xffffull << (16 * A)));
  const __m512i under = _mm512_set1_epi16(254);
  const __m512i alphaBytes = _mm512_set1_epi32(static_cast<int>(0xffu << (8 * A)));
  const __m512i all = _mm512_set1_epi16(-1);
  const __m512i keep =
      dstAlpha ? all : _mm512_set1_epi64(static_cast<long long>(~(0xffffull << (16 * A))));
  for (int i = 0; i < count; i += 16) {
    const int n = count - i < 16 ? count - i : 16;
    // For a row end of 5 pixels the mask is (1 << 5) - 1 = 0x1f; masked loads and stores do not
    // touch memory beyond it.
    const __mmask16 lanes = static_cast<__mmask16>(n == 16 ? 0xffffu : (1u << n) - 1);
    // Pixels past the row's end read as zero (clear, so left alone) and
    // are not written.
    const __m512i s = _mm512_maskz_loadu_epi32(lanes, src + i);
    const __m512i d = _mm512_maskz_loadu_epi32(lanes, dst + i);
    const __m512i slo = _mm512_unpacklo_epi8(s, zero), shi = _mm512_unpackhi_epi8(s, zero);
    const __mmask32 faint =
        _mm512_cmple_epu16_mask(_mm512_and_si512(_mm512_mullo_epi16(slo, mod), alphaLanes), under) &
        _mm512_cmple_epu16_mask(_mm512_and_si512(_mm512_mullo_epi16(shi, mod), alphaLanes), under);
    const bool unused =
        dstAlpha || _mm512_cmpeq_epi32_mask(_mm512_and_si512(d, alphaBytes), zero) == 0xffff;
    if (faint == 0xffffffffu && unused) continue;
    const __m512i lo = blendEight<A>(slo, _mm512_unpacklo_epi8(d, zero), mod, keep);
    const __m512i hi = blendEight<A>(shi, _mm512_unpackhi_epi8(d, zero), mod, keep);
    _mm512_mask_storeu_epi32(dst + i, lanes, _mm512_packus_epi16(lo, hi));
  }
}

// The fourth character tells the names apart: '5' in avx512, '2' in avx2. Both AVX-512 parts named
// in ZEL_AVX512 must be present.
bool has(const char* what) {
  // Asked once each: the answers do not change while the program runs.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  static const bool avx512 =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return what[3] == '5' ? avx512 : avx2;
}
#endif

}  // namespace

// Turns the run-time alphaByte into the template argument of the chosen version. A path the
// processor lacks drops to the next narrower one, so a caller may ask for any path and still get
// the row blended; `best` starts at the widest.
void blendRow(const Uint32* src, Uint32* dst, int count, const BlendMods& mods, int alphaByte,
              bool dstAlpha, BlendPath path) {
  // An alpha position outside the four bytes leaves the row untouched.
  if (alphaByte < 0 || alphaByte > 3) return;
#if defined(ZEL_BLEND_AVX2)
  if (path == BlendPath::best || path == BlendPath::avx512) {
    if (has("avx512")) {
      switch (alphaByte) {
        case 0:
          return blendAvx512<0>(src, dst, count, mods, dstAlpha);
        case 1:
          return blendAvx512<1>(src, dst, count, mods, dstAlpha);
        case 2:
          return blendAvx512<2>(src, dst, count, mods, dstAlpha);
        default:
          return blendAvx512<3>(src, dst, count, mods, dstAlpha);
      }
    }
    path = BlendPath::avx2;
  }
  if (path == BlendPath::avx2) {
    if (has("avx2")) {
      switch (alphaByte) {
        case 0:
          return blendAvx2<0>(src, dst, count, mods, dstAlpha);
        case 1:
          return blendAvx2<1>(src, dst, count, mods, dstAlpha);
        case 2:
          return blendAvx2<2>(src, dst, count, mods, dstAlpha);
        default:
          return blendAvx2<3>(src, dst, count, mods, dstAlpha);
      }
    }
    path = BlendPath::sse2;
  }
#endif
#if defined(__SSE2__)
  // Reached with `best` too where the AVX block is not compiled in; only an explicit `scalar`
  // skips it.
  if (path != BlendPath::scalar) {
    switch (alphaByte) {
      case 0:
        return blendSse2<0>(src, dst, count, mods, dstAlpha);
      case 1:
        return blendSse2<1>(src, dst, count, mods, dstAlpha);
      case 2:
        return blendSse2<2>(src, dst, count, mods, dstAlpha);
      default:
        return blendSse2<3>(src, dst, count, mods, dstAlpha);
    }
  }
#endif
  blendRowScalar(src, dst, count, mods, alphaByte, dstAlpha);
}

// Each step rounds down separately, and merging the divisions would give other bytes than the
// vector versions. Copying pixels out in memory order makes alphaByte a plain byte index whatever
// the endianness.
void blendRowScalar(const Uint32* src, Uint32* dst, int count, const BlendMods& mods, int alphaByte,
                    bool dstAlpha) {
  for (int i = 0; i < count; ++i) {
    Uint8 s[4], d[4];
    std::memcpy(s, src + i, 4);
    std::memcpy(d, dst + i, 4);
    const unsigned a = div255(unsigned{s[alphaByte]} * mods.byte[alphaByte]);
    for (int k = 0; k < 4; ++k) {
      if (k == alphaByte) continue;
      // Source 200 with alpha 128 over 50, modulation 255: c = 25600 / 255 = 100, plus 127 * 50 /
      // 255 = 24, gives 124.
      const unsigned c = div255(div255(unsigned{s[k]} * mods.byte[k]) * a);
      d[k] = static_cast<Uint8>(c + div255((255 - a) * d[k]));
    }
    // Alpha adds up the same way: 128 over 255 gives 128 + 127 = 255, so an opaque destination
    // stays opaque.
    d[alphaByte] = dstAlpha ? static_cast<Uint8>(a + div255((255 - a) * d[alphaByte])) : 0;
    std::memcpy(dst + i, d, 4);
  }
}

}  // namespace zel
