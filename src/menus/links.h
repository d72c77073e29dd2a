#pragma once

#include <string>

#include "core/game.h"

namespace zel {

// The game's ways out: addresses, the share sheet and the leaderboards. All
// are fire-and-forget: nothing they do changes the game.

// Start-up, in this order: prepare sharing, then start the sign-in.
void NUX_share_prepare(Game& game);
void NUX_leaderboard_sign_in(Game& game);

// Opens an address in the system browser or store. When the system cannot
// open it (its opener does not start, or ends with an error, which is heard
// of in a later step), the log says so and the notice "Could not open the
// link" shows.
void NUX_open_url(Game& game, const std::string& address);
inline constexpr const char* kCouldNotOpenNotice = "Could not open the link";
// Shows a short notice near the bottom of the screen for two seconds
// (o_platform_notice); one in its place goes.
void NUX_show_notice(Game& game, const std::string& text);
// Shares the game's store page (rate_page) through the share sheet.
void NUX_share_game(Game& game);
// Posts a score to a named leaderboard.
void NUX_post_score(Game& game, const std::string& board, long long score);
// Shows the leaderboards over the game.
void NUX_show_leaderboards(Game& game);

// The board of a game mode (its row of kModes; Classic's for a number that
// is no mode).
const char* leaderboardFor(int gameMode);

}  // namespace zel
