// The ball shop: its grid and looks, buying and choosing, refusals, the
// touch that moves between balls, the ways back, and the chosen pattern on
// the balls of the menu and the game.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/colours.h"
#include "gameplay/o_egg.h"
#include "menus/buttons.h"
#include "menus/o_balls_controler.h"
#include "menus/o_shadow_egg.h"
#include "services/protected_store.h"
#include "support/test_world.h"

namespace zel {
namespace {

using Call = RecordingCanvas::Call;
using Kind = Call::Kind;

// Fixture whose tests each begin on the ball shop's screen, reached through the menu. The helpers
// read the live world, so shop() and ball() are for use only while the shop is open.
class Shop : public ::testing::Test {
 protected:
  // An ASSERT in enter() only returns from enter(). The wrapper passes the failure on to SetUp,
  // and gtest then skips the test body.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(enter()); }

  // Also called in mid-test to come back after a tap has led to the menu. The step after
  // goToScreen comes before the name is checked, so the change has taken effect by then.
  void enter() {
    ASSERT_TRUE(g.runUntilScreen("menu"));
    g.world->goToScreen("balls");
    g.run(1);
    ASSERT_EQ(g.world->screenName(), "balls");
  }
  o_balls_controler& shop() { return *g.first<o_balls_controler>(); }
  // Looks a ball up by its pattern, not by its place in the list. A missing ball throws, so the
  // test fails with the ball's number instead of dereferencing null.
  const o_ball_buy_button& ball(int i) {
    for (const auto* b : g.world->all<o_ball_buy_button>())
      if (b->pattern() == i) return *b;
    throw std::logic_error("no ball " + std::to_string(i));
  }
  // Press and release get a step each, so the game sees the finger down before it sees it lift.
  void tap(double x, double y) {
    g.press(x, y);
    g.run(1);
    g.release();
    g.run(1);
  }
  // The ball's place is copied into the arguments before the press, so nothing here refers to the
  // ball once the tap may have changed the screen.
  void tap(int i) { tap(ball(i).x, ball(i).y); }
  // Reads the save back from storage, so it shows what was written and not what the state holds in
  // memory. Without a record it is a null json, and two such results compare equal.
  nlohmann::json file() {
    auto record = ProtectedStore(g.storage).load(g.state().saveFileName);
    return record ? *record : nlohmann::json();
  }
  // The draws at a ball's place, in order.
  std::vector<const Call*> drawsAt(double x, double y) {
    g.world->draw(g.canvas);
    // The pointers lead into g.canvas.calls, so use them before the canvas records another draw.
    std::vector<const Call*> out;
    for (const Call& c : g.canvas.calls)
      if (c.x == x && c.y == y && c.kind != Kind::rect) out.push_back(&c);
    return out;
  }

  test::TestGame g{3};
};

TEST_F(Shop, OnAFirstStartPatternZeroIsInColourAndTheOthersBlackWithTheirPrice) {
  ASSERT_EQ(g.world->count<o_ball_buy_button>(), 13);
  // Taken from the world's present background, so the expected colour follows whatever background
  // this game has.
  const Color tint = NUX_reverse_color_rgb(get_background_col(*g.world));
  for (int i = 0; i < 13; ++i) {
    SCOPED_TRACE(i);
    const auto& b = ball(i);
    // Four columns, 177 apart both ways: ball 6 is in column 2 of row 1, at 117 + 354 = 471 and
    // 417 + 177 = 594.
    EXPECT_EQ(b.x, 117 + (i % 4) * 177);
    EXPECT_EQ(b.y, 417 + (i / 4) * 177);
    EXPECT_EQ(b.depth, -100);
    const auto draws = drawsAt(b.x, b.y);
    // An owned ball is egg and halo; a black one has its price between them. That is why the halo
    // is read with back() below.
    ASSERT_EQ(draws.size(), i == 0 ? 2u : 3u);
    const Call& egg = *draws[0];
    EXPECT_EQ(egg.name, "s_egg");
    EXPECT_EQ(egg.subimage, i);
    EXPECT_EQ(egg.xscale, 1.5);
    EXPECT_EQ(egg.color, i == 0 ? tint : kBlack);
    if (i > 0) {
      EXPECT_EQ(draws[1]->name, "100");
      EXPECT_EQ(draws[1]->color, kWhite);
      EXPECT_EQ(draws[1]->style.halign, HAlign::center);
      EXPECT_EQ(draws[1]->style.valign, VAlign::middle);
    }
    const Call& halo = *draws.back();
    EXPECT_EQ(halo.name, "s_egg_hallo");
    EXPECT_EQ(halo.xscale, 1.5);
    EXPECT_EQ(halo.alpha, 0.7);
  }
  // The star total at height 200, the icon and the number with their shadows.
  g.world->draw(g.canvas);
  // Results come in drawing order, so index 0 is the shadow and index 1 the icon or number on top
  // of it.
  const auto icons = g.canvas.find(Kind::sprite, "NUXs_rate_button");
  const auto numbers = g.canvas.find(Kind::text, "0");
  ASSERT_EQ(icons.size(), 2u);
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_EQ(icons[1]->y, 200);
  EXPECT_EQ(icons[0]->color, kBlack);
  EXPECT_EQ(numbers[1]->x, icons[1]->x - 29 + 78);
  EXPECT_LT(numbers[1]->y, 200);
}

TEST_F(Shop, ATapOnABlackBallBuysItWithEnoughStarsAndOtherwiseOnlyPulses) {
  // One star short, the exact price, and a surplus that must leave 150.
  const struct {
    long long stars;
    bool buys;
  } cases[] = {{99, false}, {100, true}, {250, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stars);
    // All cases share one game, so ownership, choice, stars and pulse are put back by hand;
    // otherwise ball 5 would still be owned in the third case.
    GameState& s = g.state();
    s.purchased_balls.fill(0);
    s.purchased_balls[0] = 1;
    s.ball_pattern = 0;
    s.num_stars = c.stars;
    shop().star_scale = 1;
    // A refused tap must leave the saved record exactly as it was, so it is read before the press.
    const nlohmann::json before = file();
    g.press(ball(5).x, ball(5).y);
    g.run(1);
    g.release();
    g.world->step();  // release, then the shop's own step
    EXPECT_EQ(g.world->screenName(), "balls") << "the shop stays";
    EXPECT_DOUBLE_EQ(shop().star_scale, 1.4) << "the counter did not pulse";
    EXPECT_EQ(s.num_stars, c.buys ? c.stars - 100 : c.stars);
    EXPECT_EQ(s.purchased_balls[5], c.buys ? 1 : 0);
    EXPECT_EQ(s.ball_pattern, c.buys ? 5 : 0);
    if (c.buys) {
      // A missing key in the returned copy reads as null, so the check fails without an exception.
      EXPECT_EQ(file()["pb5"], 1) << "the purchase was not saved at once";
      EXPECT_EQ(file()["num_stars"], c.stars - 100);
      EXPECT_EQ(file()["ball_pattern"], 5);
    } else {
      EXPECT_EQ(file(), before);
    }
    g.run(5);
    EXPECT_DOUBLE_EQ(shop().star_scale, 1);
  }
}

TEST_F(Shop, ATapOnAnOwnedBallChoosesItAndReturnsToTheMenu) {
  const struct {
    const char* what;
    int pattern;
  } cases[] = {{"the ball just bought", 7}, {"the ball already chosen", 7}, {"pattern 0", 0}};
  // Enough for one ball exactly. The total is 0 after the purchase and must stay 0, which shows
  // that choosing costs nothing.
  g.state().num_stars = 100;
  tap(7);  // bought, the shop stays
  ASSERT_EQ(g.world->screenName(), "balls");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first case still stands in the shop after the purchase; later ones were sent to the menu
    // by the tap before.
    if (g.world->screenName() != "balls") enter();
    tap(c.pattern);
    EXPECT_EQ(g.world->screenName(), "menu");
    EXPECT_EQ(g.state().ball_pattern, c.pattern);
    EXPECT_EQ(g.state().num_stars, 0);
  }
}

TEST_F(Shop, ATouchActsOnTheBallWhereItEnds) {
  g.state().num_stars = 100;
  g.press(ball(3).x, ball(3).y);
  g.run(1);
  // Moves the finger while it is still down; tap() would have lifted it over ball 3.
  g.world->queueInput({InputEvent::Kind::move, ball(8).x, ball(8).y});
  g.run(1);
  g.release();
  g.run(1);
  EXPECT_EQ(g.state().purchased_balls[3], 0);
  EXPECT_EQ(g.state().purchased_balls[8], 1);
  // And from a black ball onto an owned one: chosen, no purchase.
  g.state().num_stars = 100;
  // Buying ball 8 left the shop open. With 100 stars again, ball 4 could be afforded, so an
  // unchanged total proves that it was not bought.
  g.press(ball(4).x, ball(4).y);
  g.run(1);
  g.world->queueInput({InputEvent::Kind::move, ball(0).x, ball(0).y});
  g.run(1);
  g.release();
  g.run(1);
  EXPECT_EQ(g.state().num_stars, 100);
  EXPECT_EQ(g.state().ball_pattern, 0);
  EXPECT_EQ(g.world->screenName(), "menu");
}

TEST_F(Shop, BackAndTheBackButtonReturnToTheMenuWithoutAChoice) {
  const auto* back = g.first<o_button_balls_back>();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->x, o_balls_controler::kBackX);
  EXPECT_EQ(back->y, g.state().bDownY - 100) << "not anchored like the menu's bottom row";
  EXPECT_EQ(back->mySprite->name, icon::kMenu);
  // Clear of the grid's last row.
  EXPECT_GT(back->y - 58, ball(12).y + 40 * 1.5);

  const struct {
    const char* how;
    bool key;
  } ways[] = {{"Back", true}, {"the back button", false}};
  for (const auto& w : ways) {
    SCOPED_TRACE(w.how);
    if (g.world->screenName() != "balls") enter();
    g.state().ball_pattern = 0;
    if (w.key) {
      g.key(Key::Back);
      g.run(1);
    } else {
      // Looked up afresh, because the shop has been left and entered again since the first lookup.
      const auto* b = g.first<o_button_balls_back>();
      tap(b->x, b->y);
    }
    EXPECT_EQ(g.world->screenName(), "menu");
    // Back leads to the menu here and must not end the game.
    EXPECT_FALSE(g.world->finished());
    EXPECT_EQ(g.state().ball_pattern, 0);
  }
}

TEST_F(Shop, TheChosenPatternIsWhatTheMenuAndTheGameDrawTheirBallsWith) {
  g.state().num_stars = 100;
  // The first tap buys the ball and stays in the shop; the second chooses it and opens the menu.
  tap(9);
  tap(9);
  ASSERT_EQ(g.world->screenName(), "menu");
  g.run(1);
  EXPECT_EQ(g.first<o_button_ball_selection>()->myIndex, 9);
  g.world->draw(g.canvas);
  const auto shadows = g.canvas.find(Kind::sprite, "s_egg");
  ASSERT_FALSE(shadows.empty());
  for (const Call* c : shadows) EXPECT_EQ(c->subimage, 9);

  g.world->goToScreen("game");
  // The wait is bounded, so a game that never brings an egg fails the next check instead of
  // hanging the test.
  for (int i = 0; i < 300 && !g.world->exists<o_egg>(); ++i) g.run(1);
  ASSERT_TRUE(g.world->exists<o_egg>());
  const o_egg& egg = *g.first<o_egg>();
  g.world->draw(g.canvas);
  const auto drawn = drawsAt(egg.x, egg.y);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn[0]->name, "s_egg");
  EXPECT_EQ(drawn[0]->subimage, 9);
}

}  // namespace
}  // namespace zel
