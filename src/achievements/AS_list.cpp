#include "achievements/AS_list.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "achievements/AS_controler.h"
#include "achievements/AS_progress.h"
#include "achievements/AS_store.h"
#include "core/colours.h"
#include "core/depths.h"
#include "core/player_data.h"
#include "gameplay/counters.h"
#include "menus/buttons.h"

namespace zel {

namespace {

constexpr double kBorderDarken = -0.2;  // a lighter shade
constexpr double kFillDarken = 0.4;
constexpr double kClaimDarken = 0.3;
constexpr int kFrameLines = 5;
constexpr double kFrameLeft = 5, kFrameTop = 5, kFrameRight = 410, kFrameBottom = 95;
constexpr double kFillLeft = 10, kFillTop = 10, kFillWidth = 395, kFillBottom = 90;
constexpr double kTextLeft = 15, kTextWrap = 380, kLineSep = 30;
constexpr double kNotCompleteX = 510, kNotCompleteY = 20;
constexpr double kCloseIconScale = 0.825;

constexpr double kStarWidth = 58;
constexpr double kStarGap = 10;

TextStyle barText() {
  TextStyle s;
  s.font = Font::font3;
  s.lineSep = kLineSep;
  return s;
}

// The reward a claim button pays: a whole number of stars, never negative.
long long rewardOf(double amount) {
  if (!std::isfinite(amount) || amount <= 0) return 0;
  return static_cast<long long>(std::min(std::floor(amount), 1e12));
}

}  // namespace

// --- The bar ----------------------------------------------------------------

void AS_achievement_object::onCreate() {
  sprite = &picture("s_achievement_bar");
  depth = depth::kAchievementBars;
  image_blend = get_background_col(world());
  border = NUX_darken_color(image_blend, kBorderDarken);
  percent = 0;
  text = "";
  amount = 0;
  myAchievement = -1;
}

AS_record* AS_achievement_object::record() const {
  auto& list = static_cast<Game&>(world().context()).state.AS_list;
  if (myAchievement < 0 || static_cast<std::size_t>(myAchievement) >= list.size()) return nullptr;
  return &list[static_cast<std::size_t>(myAchievement)];
}

void AS_achievement_object::onDraw(Canvas& canvas) {
  canvas.drawSprite(*sprite, 0, x, y, 1, 1, 0, image_blend, image_alpha);
  for (int k = 0; k < kFrameLines; ++k)
    canvas.drawRect(x + kFrameLeft + k, y + kFrameTop + k, x + kFrameRight - k,
                    y + kFrameBottom - k, border, 1, true);
  // A goal past its target shows a full bar, not a longer one.
  const double shown = std::isfinite(percent) ? std::clamp(percent, 0.0, 1.0) : 0;
  canvas.drawRect(x + kFillLeft, y + kFillTop, x + kFillLeft + kFillWidth * shown, y + kFillBottom,
                  NUX_darken_color(image_blend, kFillDarken), 1, false);

  TextStyle goal = barText();
  goal.wrapWidth = kTextWrap;
  goal.valign = VAlign::middle;
  drawTextShadowed(canvas, x + kTextLeft, y + kHeight / 2, text, goal, 1);
  if (shown < 1) {
    TextStyle words = barText();
    words.halign = HAlign::center;
    drawTextShadowed(canvas, x + kNotCompleteX, y + kNotCompleteY, "NOT#COMPLETE", words, 1);
  }
}

void AS_achievement_object::fields(FieldVisitor& out) const {
  out.field("color", image_blend);
  out.field("border", border);
  out.field("percent", percent);
  out.field("text", text);
  out.field("amount", amount);
  if (myAchievement < 0)
    out.none("myAchievement");
  else
    out.field("myAchievement", myAchievement);
}

// --- The claim button ---------------------------------------------------------

void AS_button::onCreate() {
  sprite = &picture("s_achievement_button");
  depth = depth::kClaimButtons;
  image_blend = kWhite;
  val = 0;
  parrent = 0;
  // A button standing near the top would get no countdown at all; it then
  // still ends after one step.
  timer[kEndTimer] = std::max(1, static_cast<int>(std::floor(y / 15)));
}

void AS_button::onTimer(int k) {
  if (k == kEndTimer) destroy();
}

void AS_button::onGlobalPress() {
  destroy();
}

void AS_button::onDestroy() {
  claim();
}

void AS_button::claim() {
  Game& g = game();
  auto* bar = world().find<AS_achievement_object>(parrent);
  // Without its bar the button cannot tell which goal it pays: the goal stays
  // reached and is claimed the next time the list opens.
  if (!bar) return;
  AS_record* rec = bar->record();
  // A goal is paid once: the claim finishes it (completed 1 as well as
  // active 0), so it can neither be marked again nor put back in play, even
  // when the claim comes before the completion check has marked it.
  if (rec && fieldIs(*rec, "active", 1)) {
    // The stars are the player's in the step the goal is finished, and in
    // the saves below: a launch ended at any later step keeps them. The
    // counter only shows them arriving.
    if (g.rules.claimPaysAtOnce) g.state.num_stars = addStars(g.state.num_stars, val);
    world().create<o_global_star_increaser>(x, y).myValue = val;
    (*rec)["active"] = 0;
    (*rec)["completed"] = 1;
    // With no waiting goal left the place stays empty.
    if (AS_record* next = AS_activate_easiest_achievement(g))
      AS_create_achievement_bar(g, bar->x, bar->y, *next,
                                BarColours{bar->image_blend, bar->border});
    AS_save_with_player_data(g);
  }
  bar->destroy();
}

void AS_button::onDraw(Canvas& canvas) {
  canvas.drawSprite(*sprite, 0, x, y, 1, 1, 0, image_blend, image_alpha);
  TextStyle number;
  number.font = Font::font1;
  const std::string label = std::to_string(val);
  const double w = canvas.measureText(label, number).width;
  // The star and the number as one group, centred in the button.
  const double d = (kWidth - (w + kStarGap + kStarWidth)) / 2;
  drawSpriteShadowed(canvas, picture("NUXs_rate_button"), 0, x + d + kStarWidth / 2,
                     y + kHeight / 2, 1, 1, 0, kWhite, 1);
  drawTextShadowed(canvas, x + d + kStarWidth + kStarGap, y + 25, label, number);
}

void AS_button::fields(FieldVisitor& out) const {
  out.field("val", val);
  if (parrent == 0)
    out.none("parrent");
  else
    out.ref("parrent", parrent);
  out.field("color", image_blend);
  out.field("countdown", timer[kEndTimer]);
}

// --- Opening, bars and closing ------------------------------------------------

AS_achievement_object& AS_create_achievement_bar(Game& game, double x, double y, AS_record& record,
                                                 const std::optional<BarColours>& colours) {
  World& w = game.world;
  auto& bar = w.create<AS_achievement_object>(x, y);
  if (colours) {
    bar.image_blend = colours->color;
    bar.border = colours->border;
  }
  const auto act = numberField(record, "act_val");
  const auto max = numberField(record, "max");
  // A record from a hostile file has been checked; one made in memory may
  // still lack a target, and a bar never divides by zero.
  bar.percent = act && max && *max > 0 ? *act / *max : 0;
  if (!std::isfinite(bar.percent)) bar.percent = 0;
  bar.text = textField(record, "description").value_or("");
  bar.amount = numberField(record, "reward_amount").value_or(0);
  AS_records& list = game.state.AS_list;
  const std::less<const AS_record*> before;
  if (!list.empty() && !before(&record, list.data()) && before(&record, list.data() + list.size()))
    bar.myAchievement = &record - list.data();

  if (bar.percent >= 1) {
    auto& claim = w.create<AS_button>(x + as_list::kClaimDX, y + as_list::kClaimDY);
    claim.val = rewardOf(bar.amount);
    claim.parrent = bar.seq();
    claim.image_blend = NUX_darken_color(bar.image_blend, kClaimDarken);
  }
  return bar;
}

void AS_show_achievements(Game& game) {
  World& w = game.world;
  if (AS_list_is_open(w)) return;
  if (auto* ctl = w.first<AS_controler>()) {
    ctl->draw_back = 1;
    ctl->back_color = NUX_reverse_color_rgb(get_background_col(w));
  }
  const auto active = AS_find_achievements(game, "active", 1);
  // A file with more active goals than bars fit on the canvas shows the
  // first ones; the others wait for a later opening.
  const std::size_t shown = std::min(active.size(), as_list::kMaxBars);
  for (std::size_t i = 0; i < shown; ++i)
    AS_create_achievement_bar(game, as_list::kBarX,
                              as_list::kFirstBarY + as_list::kBarStep * static_cast<double>(i),
                              *active[i]);
  w.create<AS_button_achievements_close>(as_list::kCloseX, as_list::kCloseY);
}

bool AS_list_is_open(const World& world) {
  if (world.exists<AS_achievement_object>() || world.exists<AS_button_achievements_close>())
    return true;
  const auto* ctl = world.first<AS_controler>();
  return ctl && ctl->closed_at_step != 0 && ctl->closed_at_step == world.stepCount();
}

void AS_button_achievements_close::onCreate() {
  o_button_common::onCreate();
  setIcon(icon::kMenu, kCloseIconScale);
  depth = depth::kAchievementBars;
}

void AS_button_achievements_close::onPress() {
  Game& g = game();
  World& w = world();
  if (auto* ctl = w.first<AS_controler>()) {
    ctl->draw_back = 0;
    ctl->closed_at_step = w.stepCount();
  }
  AS_save(g);
  NUX_save_data(g);
  log().line("CLOSE");
  // Every claim button still counting claims now. A claim whose new goal is
  // already reached makes a claim button of its own; that one goes with the
  // bars below without paying (its bar is gone first), and its goal stays
  // reached for the next opening. So a closing pays each button it found
  // once, and no chain of claims can run on.
  for (AS_button* b : w.all<AS_button>()) b->destroy();
  for (auto* bar : w.all<AS_achievement_object>()) bar->destroy();
  for (auto* b : w.all<AS_button>()) b->destroy();
  destroy();
}

}  // namespace zel
