// The score server's throttled log lines (score_http_lines.h): one a
// second in full, the rest counted by the address they came from.
#include "server/score_http_lines.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zel {

void ThrottledLines::note(ScoreLog& log, const std::string& peer, const std::string& what) {
  const auto now = std::chrono::steady_clock::now();
  // The second runs from the last line written; held-back calls don't move it, so a steady flood
  // still gets its line each second.
  if (now - last_ < std::chrono::seconds(1)) {
    ++more_;
    // Past 1024 addresses a new one adds to more_ alone, which bounds the map; known ones keep
    // counting.
    if (byPeer_.size() < kPeersKept || byPeer_.count(peer)) ++byPeer_[peer];
    return;
  }
  std::string line = peer + ": " + what;
  // Must come before the resets below, since peersText() reads both more_ and byPeer_.
  if (more_ > 0)
    line += " (and " + std::to_string(more_) + " more before, from " + peersText() + ")";
  log.line(line);
  last_ = now;
  more_ = 0;
  byPeer_.clear();
}

std::string ThrottledLines::peersText() const {
  std::vector<std::pair<int, std::string>> v;
  for (const auto& [peer, n] : byPeer_) v.emplace_back(n, peer);
  const std::size_t shown = std::min(v.size(), kPeersShown);
  // Highest count first, ties by address, so equal counts list in a fixed order.
  std::partial_sort(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(shown), v.end(),
                    [](const auto& a, const auto& b) {
                      return a.first != b.first ? a.first > b.first : a.second < b.second;
                    });
  std::string out;
  int listed = 0;
  for (std::size_t i = 0; i < shown; ++i) {
    out += (i ? ", " : "") + v[i].second + " x" + std::to_string(v[i].first);
    listed += v[i].first;
  }
  // With more_ 10 and 5, 2 and 1 listed, this adds ", 2 from others": addresses not shown or never
  // kept.
  if (more_ > listed) out += ", " + std::to_string(more_ - listed) + " from others";
  return out;
}

}  // namespace zel
