/*
 * Turns PNG bytes in memory into a Picture of tightly packed RGBA pixels. decode wraps decodePng
 * with the per-thread cleanup; decodePng checks the header with pngHeaderSize first, so an
 * oversized picture is refused before SDL_image sees it. The SDL libraries are held for as long as
 * the PngDecoder lives.
 */
#include "hosts/desktop/picture_decoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "hosts/desktop/sdl_libs.h"

namespace zel {

namespace {

std::uint32_t bigEndian32(std::string_view b, std::size_t at) {
  // The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended; 00 00 01 00 gives
  // 256. The caller makes sure that four bytes exist at `at`.
  return (std::uint32_t(std::uint8_t(b[at])) << 24) |
         (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

}  // namespace

std::optional<PixelSize> pngHeaderSize(std::string_view b) {
  static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
  // Signature (8), then the IHDR chunk: length 13, "IHDR", width, height.
  if (b.size() < 24 || b.substr(0, 8) != std::string_view(kSignature, 8) ||
      bigEndian32(b, 8) != 13 || b.substr(12, 4) != "IHDR")
    return std::nullopt;
  const std::uint32_t w = bigEndian32(b, 16);
  const std::uint32_t h = bigEndian32(b, 20);
  // The format allows up to 2^31 - 1.
  if (w > 0x7fffffffu || h > 0x7fffffffu) return std::nullopt;
  return PixelSize{static_cast<int>(w), static_cast<int>(h)};
}

struct PngDecoder::Libs {
  SdlLibs libs;
  // The thread that built the decoder; decode cleans up only on others.
  std::thread::id owner = std::this_thread::get_id();
};

PngDecoder::PngDecoder() : libs_(std::make_unique<Libs>()) {}
PngDecoder::~PngDecoder() = default;

std::shared_ptr<const Picture> PngDecoder::decode(std::string_view bytes, std::string& why) const {
  // SDL keeps per-thread data (its error text) that it frees only for its
  // own threads; a worker of ours lets it go after each picture.
  struct ThreadData {
    bool foreign;
    ~ThreadData() {
      if (foreign) SDL_TLSCleanup();
    }
  } data{std::this_thread::get_id() != libs_->owner};
  return decodePng(bytes, why);
}

std::shared_ptr<const Picture> PngDecoder::decodePng(std::string_view bytes,
                                                     std::string& why) const {
  const auto size = pngHeaderSize(bytes);
  if (!size) {
    why = "not a PNG picture";
    return nullptr;
  }
  // A side of 4096 passes and 4097 is refused, so the pixels below take at most 4096 * 4096 * 4
  // bytes, 64 MiB.
  if (size->width > kMaxPictureSide || size->height > kMaxPictureSide) {
    why = "a PNG of " + std::to_string(size->width) + "x" + std::to_string(size->height) +
          " pixels, over " + std::to_string(kMaxPictureSide) + " in a direction";
    return nullptr;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) {
    why = "cannot read the picture";
    return nullptr;
  }
  SDL_Surface* loaded = IMG_LoadPNG_RW(rw);
  // The loader leaves the stream open, so it is closed here on success and failure alike; `bytes`
  // stays the caller's.
  SDL_RWclose(rw);
  if (!loaded) {
    why = "a damaged PNG picture";
    return nullptr;
  }
  // RGBA32 means the byte order R, G, B, A in memory on either endianness.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) {
    why = "cannot convert the picture";
    return nullptr;
  }
  const int w = rgba->w;
  const int h = rgba->h;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  SDL_LockSurface(rgba);
  // Row by row, since the surface's pitch may be larger than w * 4 while `pixels` has no padding.
  for (int row = 0; row < h; ++row)
    std::memcpy(pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(w) * 4,
                static_cast<const std::uint8_t*>(rgba->pixels) +
                    static_cast<std::size_t>(row) * static_cast<std::size_t>(rgba->pitch),
                static_cast<std::size_t>(w) * 4);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return makePicture(w, h, std::move(pixels));
}

}  // namespace zel
