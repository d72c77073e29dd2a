#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/picture.h"

namespace zel {

// The largest picture taken from outside, in either direction, in pixels.
inline constexpr int kMaxPictureSide = 4096;

struct PixelSize {
  int width = 0;
  int height = 0;
};

// The size a PNG declares in its header (signature and IHDR chunk), read
// without decoding anything; none when the bytes do not start as a PNG.
std::optional<PixelSize> pngHeaderSize(std::string_view bytes);

// Decodes a PNG from memory into pixels, with SDL_image; safe on any thread.
// Refuses (null, the reason in `why`) whatever is not a PNG and a PNG whose
// header declares more than kMaxPictureSide pixels in either direction,
// before decoding it.
class PngDecoder {
 public:
  PngDecoder();  // keeps SDL_image started while it lives; throws std::runtime_error
  ~PngDecoder();
  PngDecoder(const PngDecoder&) = delete;
  PngDecoder& operator=(const PngDecoder&) = delete;

  std::shared_ptr<const Picture> decode(std::string_view bytes, std::string& why) const;

 private:
  std::shared_ptr<const Picture> decodePng(std::string_view bytes, std::string& why) const;
  struct Libs;
  std::unique_ptr<Libs> libs_;
};

}  // namespace zel
