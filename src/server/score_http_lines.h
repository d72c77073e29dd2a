#pragma once

// Log lines about many connections at once (refusals, connections cut
// while the server is pressed) come in floods from few addresses: the first
// of each second is written in full, and the next one counts the others
// with the addresses most of them came from.

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>

#include "server/score_log.h"

namespace zel {

class ThrottledLines {
 public:
  void note(ScoreLog& log, const std::string& peer, const std::string& what);

 private:
  static constexpr std::size_t kPeersKept = 1024, kPeersShown = 3;

  // The addresses that came most, with their counts.
  std::string peersText() const;

  std::chrono::steady_clock::time_point last_{};
  int more_ = 0;
  std::unordered_map<std::string, int> byPeer_;
};

}  // namespace zel
