/*
 * Carries a bonus from creation to slash. onCreate draws what it is worth into myType, and slash
 * and onDraw both branch on that one number, so the icon shown matches the reward given. onStep
 * moves it until it is out of play. slash, reached from the controller's swipe, leaves a burst
 * behind, pays out and destroys the bonus.
 */
#include "gameplay/o_bonus.h"

#include <string>
#include <vector>

#include "achievements/AS_progress.h"
#include "core/colours.h"
#include "core/depths.h"
#include "core/game_state.h"
#include "gameplay/bursts.h"
#include "gameplay/counters.h"
#include "gameplay/sounds.h"

namespace zel {

int o_bonus::drawType(Random& rng) {
  if (rng.irandom_range(0, 1) == 0) return kStar;
  // Zero is kLife; the other entries are both the kind and its points. A star comes up with a
  // chance of 1/2, a life with 1/2 * 5/10 = 1/4 and each point value with 1/20. An entry of 1
  // would be taken for a star.
  static const std::vector<int> kValues = {100, 250, 500, 750, 1000, 0, 0, 0, 0, 0};
  return rng.choose(kValues);
}

void o_bonus::onCreate() {
  sprite = &picture("s_bonus_ball");
  image_index = state().ball_pattern;
  mySize = kSize;
  image_xscale = image_yscale = mySize;  // the collision box and the shadow follow the size
  moveVectorX = moveVectorY = 0;
  // Colour first, then type: both draw from the run's generator, so swapping them changes what a
  // given seed produces.
  color = randomColor(rng());
  myType = drawType(rng());
  delay = 1.2 * mySize;
  mainRot = 0;
}

void o_bonus::onStep() {
  if (state().pause == 1) return;
  delay -= 0.033;
  x += moveVectorX;
  y += moveVectorY;
  // Added after the move, so it first counts in the next step: size 1.6 gains 1.44 of downward
  // speed per step.
  moveVectorY += 0.9 * mySize;  // the same gravity in every mode
  // A missed bonus costs nothing: it just leaves.
  if (outOfPlay()) destroy();
}

void o_bonus::slash() {
  GameState& s = state();
  if (s.pause == 1) return;
  World& w = world();
  auto& burst = w.create<o_splash_chicken>(x, y);
  burst.depth = depth::kGround;
  burst.mySize = mySize;
  burst.myType = myType;
  burst.image_index = 0;
  burst.image_blend = kWhite;

  if (myType == kLife) {
    AS_increase_values(game(), as_category::kLifeBonuses, 1);
    s.playerLives += 1;  // no upper limit
    burst.sprite = &picture("s_egg");
    playSound(game(), snd_life);
  } else if (myType == kStar) {
    const Sprite& star = picture("NUXs_rate_button");
    burst.sprite = &star;
    // A black star behind the white one, at the burst's own larger size.
    auto& dark = w.create<o_splash_chicken>(x, y);
    dark.depth = depth::kGround;
    dark.sprite = &star;
    dark.image_index = 0;
    dark.image_blend = kBlack;
    AS_increase_values(game(), as_category::kStarBonuses, 1);
    // Stars and points are handed to a counter object, while a life goes straight into the state.
    auto& counter = w.create<o_star_increaser>(x, y);
    counter.depth = depth::kGround;
    counter.myValue = 1;
    playSound(game(), snd_star);
  } else {
    burst.sprite = &picture("s_bonus");
    burst.myValue = myType;  // the burst writes the points on itself
    AS_increase_values(game(), as_category::kScoreBonuses, 1);
    auto& counter = w.create<o_score_increaser>(x, y);
    counter.depth = depth::kGround;
    counter.myValue = myType;
    playSound(game(), snd_bonus_score);
  }
  destroy();
}

void o_bonus::onDraw(Canvas& canvas) {
  canvas.drawSprite(*sprite, state().ball_pattern, x, y, mySize, mySize, 0,
                    NUX_darken_color(color, 0.4), 1);
  if (myType == kLife) {
    drawSpriteShadowed(canvas, picture("s_egg"), 0, x, y, 0.7, 0.7, 0, kWhite, 1);
    canvas.drawSprite(picture("s_egg_hallo"), 0, x, y, 0.7, 0.7, 0, kWhite, 1);
  } else if (myType == kStar) {
    drawSpriteShadowed(canvas, picture("NUXs_rate_button"), 0, x, y, 1.3, 1.3, 0, kWhite, 1);
  } else {
    TextStyle style;
    style.font = Font::font1;
    style.xscale = style.yscale = 0.8;
    const std::string text = std::to_string(myType);
    // Placed by the unscaled size of the text, as the burst places it.
    const TextSize size = canvas.measureText(text, style);
    // A text measured 60 wide starts at x - 30 + 15 = x - 15.
    drawTextShadowed(canvas, x - size.width / 2 + 15, y - size.height / 2 + 5, text, style);
  }
  canvas.drawSprite(picture("s_egg_hallo"), 0, x, y, mySize, mySize, 0, kWhite, 1);
}

void o_bonus::fields(FieldVisitor& out) const {
  FlyingObject::fields(out);
  out.field("myType", myType);
}

}  // namespace zel
