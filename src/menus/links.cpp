#include "menus/links.h"

#include <array>

#include "core/modes.h"
#include "menus/leaderboard_view.h"
#include "engine/excerpt.h"
#include "engine/leaderboard_service.h"
#include "engine/share_sheet.h"
#include "engine/url_opener.h"

namespace zel {

namespace {

const Services& services(Game& game) {
  return game.world.services();
}

void logLine(Game& game, const std::string& text) {
  if (Log* log = services(game).log) log->line(text);
}

// Only the game's own addresses leave the game: the pages of the settings,
// and store pages built from the store prefixes (the promotions).
bool gameAddress(const Game& game, const std::string& address) {
  const GameState& s = game.state;
  const Settings& c = game.settings;
  const std::array<const std::string*, 5> pages = {&s.rate_page, &s.pub_location, &s.facebook_page,
                                                   &s.twitter_page, &c.subscribe_page};
  for (const std::string* p : pages)
    if (!p->empty() && address == *p) return true;
  for (const std::string* prefix :
       {&c.store_prefix_ios, &c.store_prefix_android, &c.store_prefix_desktop})
    if (!prefix->empty() && address.size() > prefix->size() && address.starts_with(*prefix))
      return true;
  return false;
}

// The notice of a failed opening, with its log line.
void couldNotOpen(Game& game, const std::string& address, const std::string& reason) {
  logLine(game, "open " + excerpt(address) + ": the system could not open it (" + reason + ")");
  NUX_show_notice(game, kCouldNotOpenNotice);
}

// Openers that fail after they started are heard of between steps; the
// world asks the opener for them once the game has opened something.
void watchOpenings(Game& game) {
  if (game.world.onAddressFailed) return;
  game.world.onAddressFailed = [&game](const std::string& address, const std::string& reason) {
    couldNotOpen(game, address, reason);
  };
}

}  // namespace

void NUX_show_notice(Game& game, const std::string& text) {
  // A second notice while one shows replaces it instead of stacking.
  o_platform_notice* shown = game.world.first<o_platform_notice>();
  if (!shown) shown = &game.world.create<o_platform_notice>(0, 0);
  shown->text = text;
  shown->timer[0] = o_platform_notice::kSteps;
}

void NUX_share_prepare(Game& game) {
  if (ShareSheet* sheet = services(game).share) sheet->prepare();
}

void NUX_leaderboard_sign_in(Game& game) {
  if (LeaderboardService* board = services(game).leaderboard) board->signIn();
}

void NUX_open_url(Game& game, const std::string& address) {
  if (!gameAddress(game, address)) {
    logLine(game, "open " + excerpt(address) + ": refused, not one of the game's addresses");
    return;
  }
  UrlOpener* opener = services(game).urls;
  if (!opener) return;
  switch (opener->open(address)) {
    case UrlOpener::Result::opened:
      watchOpenings(game);
      return;
    case UrlOpener::Result::refused:
      logLine(game, "open " + excerpt(address) + ": refused, only web and store addresses open");
      return;
    case UrlOpener::Result::failed:
      couldNotOpen(game, address, "its opener did not start");
      return;
  }
}

void NUX_share_game(Game& game) {
  ShareSheet* sheet = services(game).share;
  if (!sheet) return;
  // Only tablets show the sheet as a popover; elsewhere this does nothing.
  sheet->setPopoverOrigin(0, 300);
  if (!sheet->share(game.state.rate_page)) return;
  const std::string notice = sheet->notice();
  if (!notice.empty()) NUX_show_notice(game, notice);
}

void NUX_post_score(Game& game, const std::string& board, long long score) {
  if (LeaderboardService* service = services(game).leaderboard) service->post(board, score);
}

void NUX_show_leaderboards(Game& game) {
  if (game.world.exists<o_leaderboard_view>()) return;
  game.world.create<o_leaderboard_view>(0, 0);
}

const char* leaderboardFor(int gameMode) {
  const ModeInfo* m = modeNumbered(gameMode);
  return (m ? *m : kModes[0]).board;
}

}  // namespace zel
