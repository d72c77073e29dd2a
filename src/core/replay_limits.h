#pragma once

#include <cstddef>

namespace zel {

// The largest replay the game writes, reads, fetches or posts.
inline constexpr long long kReplayMaxSteps = 108000;  // an hour at 30 steps a second
// 8 MiB: an hour with the pointer moving on every step (a line of about 50
// bytes each) and a swipe every few steps takes about 6 MiB.
inline constexpr std::size_t kReplayMaxBytes = 8u << 20;

}  // namespace zel
