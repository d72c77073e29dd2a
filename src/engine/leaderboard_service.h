#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

// One entry of a board: the score, who reached it and when (seconds since
// 1970, UTC).
struct LeaderboardScore {
  long long score = 0;
  std::string player;
  std::int64_t time = 0;
  std::string replay;  // the file name of the run's replay, when one was kept
};

// The leaderboard service: fire-and-forget for the game. Nothing it does
// can fail loudly: when it cannot work, posts are dropped and top() says
// that no scores are available.
class LeaderboardService {
 public:
  virtual ~LeaderboardService() = default;
  virtual void signIn() = 0;
  virtual void post(std::string_view board, long long score) = 0;
  // Gives the player's row of `score` on `board` the replay of the run that
  // reached it, unless a run before already gave it one.
  virtual void attachReplay(std::string_view /*board*/, long long /*score*/,
                            std::string_view /*replay*/) {}
  // The best `count` scores of a board, best first; nullopt when the service
  // is not available (not signed in, or its store cannot be read).
  virtual std::optional<std::vector<LeaderboardScore>> top(std::string_view board, int count) = 0;
};

}  // namespace zel
