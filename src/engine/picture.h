#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zel {

// A picture that came from outside the game (over HTTP), already decoded:
// its pixels in memory, so the game and the canvases need no image library
// to hold it. Canvases turn it into whatever they draw with on first use.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // row by row from the top, 4 bytes a pixel, straight alpha
  // Unique in the process (makePicture), so a canvas can keep its copy of
  // the pixels under a key that no later picture takes over.
  std::uint64_t serial = 0;
};

// A picture of `width` x `height` pixels; `rgba` holds width * height * 4 bytes.
std::shared_ptr<const Picture> makePicture(int width, int height, std::vector<std::uint8_t> rgba);

}  // namespace zel
