#include "dialogs/o_dialog_over.h"

#include <string>

#include "achievements/AS_list.h"
#include "achievements/AS_progress.h"
#include "achievements/AS_store.h"
#include "core/depths.h"
#include "core/modes.h"
#include "core/player_data.h"
#include "dialogs/dialog_buttons.h"
#include "gameplay/counters.h"
#include "menus/buttons.h"
#include "menus/links.h"

namespace zel {

namespace {
constexpr double kTitleY = 400;
constexpr double kTitleScale = 1.6;
constexpr double kLabelY = 500;
constexpr double kScoreY = 560;
constexpr double kOnlineY = 620;

// The best score of the run's mode.
long long& bestScore(GameState& s) {
  const ModeInfo* m = modeNumbered(s.gameMode);
  return bestScoreOf(s, m ? *m : kModes[0]);
}

template <class T>
std::uint64_t makeButton(World& w, double x, double y) {
  auto& b = w.create<T>(x, y);
  b.depth = depth::kOverDialogButtons;
  return b.seq();
}
}  // namespace

void o_dialog_over::onCreate() {
  sprite = &picture("s_dialog_over");
  depth = depth::kOverlay;
  timer[kSlideTimer] = kSlideSteps;
  x = kStartX;
  absorbPendingCounters(game());
  // The run is over: the goals it reached are marked now, not at the next
  // periodic check, which a quick Repeat would beat (its new run resets the
  // one-run progress), and the list below shows them.
  if (game().rules.runEndMarksGoals) AS_update_system(game());
  recordBestScore();
  GameState& s = state();
  s.num_stars += s.game_stars;
  NUX_save_data(game());
  AS_save(game());
  World& w = world();
  const double by = y + kButtonDY;
  menu_ = makeButton<o_button_menu>(w, x + kMenuDX, by);
  repeat_ = makeButton<o_button_repeat>(w, x + kRepeatDX, by);
  share_ = makeButton<o_button_share>(w, x + kShareDX, by);
  // The mode's best, not the run's score: posted at every game over.
  NUX_post_score(game(), leaderboardFor(s.gameMode), bestScore(s));
  // The run cannot go on: its replay is finished now, with the best score and
  // its leaderboard row already in place, and goes to the score server while
  // the dialog shows.
  if (game().runObserver) game().runObserver->runEnded(game(), true);
}

void o_dialog_over::recordBestScore() {
  GameState& s = state();
  long long& best = bestScore(s);
  if (s.playerScore > best) best = s.playerScore;
}

void o_dialog_over::onStep() {
  const int r = timer[kSlideTimer];
  x = r > 0 ? slideInX(r) : kRestX;
  placeButtons();
}

void o_dialog_over::placeButtons() {
  const double by = y + kButtonDY;
  const auto place = [by](Entity* b, double bx) {
    if (!b) return;
    b->x = bx;
    b->y = by;
  };
  place(alive<o_button_menu>(menu_), x + kMenuDX);
  place(alive<o_button_share>(share_), x + kShareDX);
  place(alive<o_button_repeat>(repeat_), x + kRepeatDX);
}

void o_dialog_over::onTimer(int k) {
  if (k != kSlideTimer) return;
  // Rewards reached in this run are claimed right over the dialog.
  if (AS_check_is_any_completed(game())) AS_show_achievements(game());
}

void o_dialog_over::onDestroy() {
  for (std::uint64_t id : {menu_, share_, repeat_})
    if (auto* b = world().find(id)) b->destroy();
}

void o_dialog_over::onDraw(Canvas& canvas) {
  drawPanel(canvas);
  TextStyle text;
  text.font = Font::font1;
  text.halign = HAlign::center;
  const double mid = panelMidX();
  text.xscale = text.yscale = kTitleScale;
  canvas.drawText(mid, kTitleY, "GAME OVER", text);
  text.xscale = text.yscale = 1;
  canvas.drawText(mid, kLabelY, "Your score", text);
  canvas.drawText(mid, kScoreY, std::to_string(state().playerScore), text);
  if (!online_rank.empty()) canvas.drawText(mid, kOnlineY, online_rank, text);
}

}  // namespace zel
