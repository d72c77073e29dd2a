#include "achievements/AS_controler.h"

#include <string>

#include "achievements/AS_catalogue.h"
#include "achievements/AS_list.h"
#include "achievements/AS_notification.h"
#include "achievements/AS_progress.h"
#include "achievements/AS_store.h"
#include "core/debug_log.h"
#include "core/depths.h"
#include "core/star_total_display.h"
#include "gameplay/counters.h"

namespace zel {

void AS_controler::onCreate() {
  persistent = true;
  Game& g = game();

  // 1, 2.
  AS_init(g);
  const int loaded = AS_load(g);
  if (loaded == -1) {
    log().line("achievements created");
    AS_achievement_setup(g);
  } else if (loaded == 0) {
    // A file with nothing usable in it (empty, cut short, garbage, and its
    // backup too) would leave the player without goals for ever.
    log().line("achievement file unusable: achievements created");
    AS_achievement_setup(g);
  } else {
    log().line("achievements loaded");
  }

  // 3, 4. Nothing is saved here: a new catalogue reaches the file at the
  // first save of any kind.
  const int count = static_cast<int>(AS_find_achievements(g, "active", 1).size());
  log().line(numberText(count));
  for (int i = count; i < kActiveGoals; ++i) AS_activate_easiest_achievement(g);

  // 5.
  back_color = kWhite;
  draw_back = 0;
  update_rate = 30;
  star_scale = 1;
  timer[kCheckTimer] = update_rate;
  timer[kSaveTimer] = kSaveSteps;
  depth = depth::kAchievementPanel;
}

void AS_controler::onTimer(int k) {
  if (k == kCheckTimer) {
    AS_update_system(game());
    timer[kCheckTimer] = update_rate > 0 ? update_rate : 30;
  } else if (k == kSaveTimer) {
    timer[kSaveTimer] = kSaveSteps;
    log().line("scheduled automatic achievements save");
    AS_save(game());
  }
}

void AS_controler::onKey(Key k) {
  switch (k) {
    case Key::M:
      world().create<AS_notification>(AS_notification::kX, AS_notification::kStartY);
      break;
    case Key::A:
      AS_show_achievements(game());
      break;
    case Key::Space:
      AS_draw_debug(game(), state().AS_list);
      break;
    default:
      break;
  }
}

void AS_controler::onStep() {
  settleStarPulse(star_scale);
}

void AS_controler::onScreenStart() {
  // The bars, claim buttons and close button ended with the screen they
  // were made on; their reached goals wait for the next opening.
  draw_back = 0;
}

void AS_controler::onDraw(Canvas& canvas) {
  if (draw_back != 1) return;
  const GameState& s = state();
  canvas.drawRect(s.bLeftX, kPanelTop, s.bRightX, kPanelBottom, back_color, 1, false);

  drawStarTotal(canvas, picture("NUXs_rate_button"), shownStars(game()),
                kCanvasWidth / 2 + kStarsShiftX, kStarsY, star_scale);
}

void AS_controler::fields(FieldVisitor& out) const {
  out.field("back_color", back_color);
  out.field("draw_back", draw_back);
  out.field("update_rate", update_rate);
  out.field("star_scale", star_scale);
  out.field("check_timer", timer[kCheckTimer]);
  out.field("save_timer", timer[kSaveTimer]);
}

}  // namespace zel
