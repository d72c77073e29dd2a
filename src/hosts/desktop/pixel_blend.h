#pragma once

#include <SDL.h>

namespace zel {

// How SDL's software blitters blend a picture with colour and alpha
// modulation onto 32-bit pixels, done up to sixteen pixels at a time: the same
// integer steps, so the same bytes. Both rows hold 8 bits a channel, each
// colour in the same byte of a pixel and the picture's alpha in byte
// `alphaByte`; in `dst` that byte is alpha when `dstAlpha`, else unused
// and written 0, as SDL writes it.
//
//   a = srcA * modA / 255;  c = (srcC * modC / 255) * a / 255
//   dstC = c + (255 - a) * dstC / 255;  dstA = a + (255 - a) * dstA / 255
//
// (each division rounding down).
struct BlendMods {
  Uint8 byte[4] = {255, 255, 255, 255};  // the modulation of each byte; alpha's at alphaByte
};
// Which instructions do it: the best the processor has, or one named (for
// tests; one the processor lacks gives way to the next below it).
enum class BlendPath { best, avx512, avx2, sse2, scalar };
void blendRow(const Uint32* src, Uint32* dst, int count, const BlendMods& mods, int alphaByte,
              bool dstAlpha, BlendPath path = BlendPath::best);

// One pixel at a time: rows' ends, and processors without SSE2.
void blendRowScalar(const Uint32* src, Uint32* dst, int count, const BlendMods& mods, int alphaByte,
                    bool dstAlpha);

}  // namespace zel
