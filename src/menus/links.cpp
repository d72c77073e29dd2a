#include "menus/links.h"

namespace zel {

// Not yet written: the links and leaderboards issue makes these open
// addresses, share through the desktop share sheet and keep the local
// leaderboard database. Until then each one says so in the log.
namespace {
void notYet(Game& game, const std::string& what) {
  game.world.services().log->line(what + ": not yet available");
}
}  // namespace

void NUX_share_prepare(Game&) {}
void NUX_leaderboard_sign_in(Game&) {}
void NUX_open_url(Game& game, const std::string& address) {
  notYet(game, "open " + address);
}
void NUX_share_game(Game& game) {
  notYet(game, "share");
}
void NUX_post_score(Game& game, const std::string& board, long long) {
  notYet(game, "post to " + board);
}
void NUX_show_leaderboards(Game& game) {
  notYet(game, "leaderboards");
}

const char* leaderboardFor(int gameMode) {
  switch (gameMode) {
    case kModeKamikaze:
      return kBoardKamikaze;
    case kModeRush:
      return kBoardRush;
    default:
      return kBoardClassic;
  }
}

}  // namespace zel
