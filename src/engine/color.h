#pragma once

namespace zel {

// An RGB colour with whole channels 0..255. Arithmetic that can leave the
// range (darkening by a negative amount, mixing) goes through the colour
// helpers of the game, which round and clamp.
struct Color {
  int r = 255;
  int g = 255;
  int b = 255;
  friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color kWhite{255, 255, 255};
inline constexpr Color kBlack{0, 0, 0};

}  // namespace zel
