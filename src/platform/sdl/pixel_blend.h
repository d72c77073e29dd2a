#pragma once

#include <SDL.h>

namespace zel {

// How SDL's software blitters blend a picture with colour and alpha
// modulation onto 32-bit pixels, done eight or four pixels at a time: the same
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
void blendRow(const Uint32* src, Uint32* dst, int count, const BlendMods& mods, int alphaByte,
              bool dstAlpha);

// The same four pixels at a time only (SSE2), as where AVX2 is missing.
void blendRowSse2(const Uint32* src, Uint32* dst, int count, const BlendMods& mods, int alphaByte,
                  bool dstAlpha);

// The same one pixel at a time, for rows' ends and where SSE2 is missing.
void blendRowScalar(const Uint32* src, Uint32* dst, int count, const BlendMods& mods, int alphaByte,
                    bool dstAlpha);

}  // namespace zel
