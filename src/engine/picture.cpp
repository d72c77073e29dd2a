#include "engine/picture.h"

#include <atomic>
#include <stdexcept>

namespace zel {

std::shared_ptr<const Picture> makePicture(int width, int height, std::vector<std::uint8_t> rgba) {
  if (width < 0 || height < 0 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    throw std::invalid_argument("picture pixels do not match its size");
  // Pictures are decoded off the game thread: the counter is atomic.
  static std::atomic<std::uint64_t> next{1};
  auto p = std::make_shared<Picture>();
  p->width = width;
  p->height = height;
  p->rgba = std::move(rgba);
  p->serial = next.fetch_add(1, std::memory_order_relaxed);
  return p;
}

}  // namespace zel
