// The world's queries: points against placed boxes, the shortlist, types,
// the overlaps' order and the drawing order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "engine/point_shortlist.h"
#include "engine/recording_canvas.h"
#include "engine/world.h"
#include "world_fixture.h"

namespace zel {
namespace {

TEST_F(WorldTest, PointQueryUsesTheBoxAsPlacedScaledAndTurned) {
  Probe* p = nullptr;
  startWith([&](World&) { p = &boxed("p", 400, 400); });
  // The box spans x -30..30 and y -10..10 about the origin at scale 1.
  const struct {
    double xscale, yscale, angle, px, py;
    bool inside;
  } cases[] = {
      {1, 1, 0, 429, 400, true},   {1, 1, 0, 431, 400, false},  {1, 1, 0, 400, 411, false},
      {2, 1, 0, 459, 400, true},   {2, 1, 0, 461, 400, false},  {1, 3, 0, 400, 429, true},
      {-1, 1, 0, 371, 400, true},  {1, 1, 90, 400, 371, true},  {1, 1, 90, 429, 400, false},
      {1, 1, 90, 409, 400, true},  {2, 1, 90, 400, 341, true},  {1, 1, 45, 418, 382, true},
      {1, 1, 45, 418, 418, false}, {1, 1, -45, 418, 418, true}, {0, 1, 0, 400, 400, false},
  };
  for (const auto& c : cases) {
    p->image_xscale = c.xscale;
    p->image_yscale = c.yscale;
    p->image_angle = c.angle;
    EXPECT_EQ(world.pointQuery(c.px, c.py) == p, c.inside)
        << "scale " << c.xscale << "x" << c.yscale << " angle " << c.angle << " at " << c.px << ","
        << c.py;
  }
}

TEST_F(WorldTest, PointQueryPicksTheTopmostAndCanLeaveOneOut) {
  Probe *low = nullptr, *high = nullptr, *tieLater = nullptr;
  startWith([&](World&) {
    low = &boxed("low", 100, 100, 10);
    high = &boxed("high", 100, 100, -50);
    tieLater = &boxed("tie", 100, 100, -50);
  });
  EXPECT_EQ(world.pointQuery(100, 100), tieLater);  // equal depth: the later one draws on top
  EXPECT_EQ(world.pointQuery(100, 100, tieLater), high);
  high->destroy();
  tieLater->destroy();
  EXPECT_EQ(world.pointQuery(100, 100), low);
  EXPECT_EQ(world.pointQuery<Special>(100, 100), nullptr);
}

TEST_F(WorldTest, AShortlistAnswersEveryPointOfItsRectangleLikeThePointQuery) {
  Probe *except = nullptr, *keptA = nullptr, *keptB = nullptr, *keptC = nullptr, *far = nullptr;
  startWith([&](World& w) {
    // Boxes of every scale and turn over the rectangle and around it, ones
    // that only just reach in over an edge with a corner, and ones that must
    // never answer.
    int k = 0;
    for (double x : {150.0, 195.0, 240.0, 330.0, 371.0, 420.0})
      for (double y : {180.0, 215.0, 260.0, 305.0, 350.0}) {
        Probe& p = boxed(std::string("b").append(std::to_string(k)), x, y, (k * 7) % 5 - 2);
        p.image_xscale = 0.5 + (k % 4) * 0.6;
        p.image_yscale = (k % 3 == 0 ? -1 : 1) * (0.4 + (k % 5) * 0.3);
        p.image_angle = k * 37.5;
        if (k == 7) keptA = &p;
        if (k == 12) keptB = &p;
        if (k == 18) keptC = &p;
        ++k;
      }
    // The turns put a corner of the 60 x 20 box straight along an axis.
    for (double angle : {0.0, 18.434948822922, -18.434948822922, 71.565051177078, 123.0})
      for (double scale : {0.5, 2.3}) {
        for (int edge = 0; edge < 4; ++edge) {
          Probe& p = boxed(std::string("edge").append(std::to_string(k++)), 0, 0, edge);
          p.image_xscale = scale;
          p.image_angle = angle;
          const auto corners = p.boxCorners();
          auto far = [&](int axis, bool most) {
            double v = corners[0][axis];
            for (const auto& c : corners) v = most ? std::max(v, c[axis]) : std::min(v, c[axis]);
            return v;
          };
          // Half a unit in over the edge, from outside it.
          if (edge == 0) p.x = 200.5 - far(0, true), p.y = 260;
          if (edge == 1) p.x = 359.5 - far(0, false), p.y = 260;
          if (edge == 2) p.x = 280, p.y = 220.5 - far(1, true);
          if (edge == 3) p.x = 280, p.y = 299.5 - far(1, false);
        }
      }
    except = &boxed("except", 300, 260, -100);
    far = &boxed("far", 280, 420, -100);
    boxed("gone", 260, 250, -80).destroy();
    w.create<Probe>(270, 250, "no box");
  });
  const double left = 200, top = 220, right = 360, bottom = 300;
  auto agree = [&](const char* what) {
    std::vector<Entity*> near;
    world.pointCandidates(left, top, right, bottom, except, near);
    EXPECT_EQ(std::count(near.begin(), near.end(), far), 0) << what;  // a shortlist
    // A grid, and the points just inside every corner: the farthest a box
    // reaches from its entity.
    std::vector<std::array<double, 2>> points;
    for (double px = left; px <= right; px += 2.5)
      for (double py = top; py <= bottom; py += 2.5) points.push_back({px, py});
    for (const Entity* e : world.entities()) {
      if (!e->hasBox()) continue;
      for (const auto& c : e->boxCorners()) {
        const double px = c[0] + (e->x - c[0]) * 1e-3, py = c[1] + (e->y - c[1]) * 1e-3;
        if (px >= left && px <= right && py >= top && py <= bottom) points.push_back({px, py});
      }
    }
    for (const auto& [px, py] : points)
      ASSERT_EQ(World::pointQueryAmong(near, px, py), world.pointQuery(px, py, except))
          << what << " at " << px << "," << py;
    // The kept list with its grid, also leaving out what is drawn below a
    // depth: it answers as the query wherever that answer is at the depth
    // or above, and nothing where it is below.
    for (const int deepest : {std::numeric_limits<int>::max(), 1, 0, -1, -2}) {
      PointShortlist list;
      world.pointCandidates(left, top, right, bottom, except, list, deepest);
      for (const auto& [px, py] : points) {
        Entity* answer = world.pointQuery(px, py, except);
        ASSERT_EQ(list.at(px, py), answer && answer->depth <= deepest ? answer : nullptr)
            << what << " below " << deepest << " at " << px << "," << py;
      }
    }
  };
  agree("all awake");
  world.suspendAllBut({except, keptA, keptB, keptC, far});
  agree("most asleep");
}

TEST_F(WorldTest, DrawsLargerDepthFirstAndEqualDepthsInCreationOrder) {
  startWith([&](World& w) {
    w.create<Probe>(0, 0, "mid1").depth = 0;
    w.create<Probe>(0, 0, "top").depth = -100;
    w.create<Probe>(0, 0, "back").depth = 50;
    w.create<Probe>(0, 0, "mid2").depth = 0;
    auto& hidden = w.create<Probe>(0, 0, "hidden");
    hidden.visible = false;
  });
  RecordingCanvas canvas;
  world.draw(canvas);
  EXPECT_EQ(events, (std::vector<std::string>{"back.draw", "mid1.draw", "mid2.draw", "top.draw"}));
  EXPECT_EQ(canvas.calls.front().kind, RecordingCanvas::Call::Kind::background);
}

TEST_F(WorldTest, TypeQueriesIncludeSubclassesAndOverlapsFollowDeclaredTypes) {
  Probe* watcher = nullptr;
  startWith([&](World& w) {
    watcher = &boxed("watcher", 100, 100);
    watcher->overlapWith<Special>();
    boxed("plain", 100, 100);
    auto& s = w.create<Special>(120, 100, "special");
    s.sprite = box;
    auto& far = w.create<Special>(600, 600, "far");
    far.sprite = box;
  });
  EXPECT_EQ(world.count<Probe>(), 4);
  EXPECT_EQ(world.count<Special>(), 2);
  EXPECT_EQ(world.first<Special>()->name, "special");
  world.step();
  std::vector<std::string> overlaps;
  for (const auto& e : events)
    if (e.find(".overlap") != std::string::npos) overlaps.push_back(e);
  EXPECT_EQ(overlaps, (std::vector<std::string>{"watcher.overlap special"}));
}

TEST_F(WorldTest, OverlapsComeInTheOrderOfAFullScanWhateverEachWants) {
  // Two kinds of watcher on one spot with every kind of partner; the first
  // swallows its partner as a merge does, and one partner sleeps.
  Probe* sleeper = nullptr;
  startWith([&](World& w) {
    auto boxedSpecial = [&](const std::string& n) -> Probe& {
      auto& s = w.create<Special>(100, 100, n);
      s.sprite = box;
      return s;
    };
    boxedSpecial("s1");
    Probe& eater = boxed("eater", 100, 100);
    eater.overlapWith<Special>();
    eater.overlapAction = [](Probe&, Entity& other) { other.destroy(); };
    boxed("plain", 110, 100);
    Probe& all = boxedSpecial("all");
    all.overlapWith<Probe>();
    boxedSpecial("s2");
    sleeper = &boxedSpecial("sleeper");
    Probe& both = boxed("both", 100, 105);
    both.overlapWith<Special>();
    both.overlapWith<Probe>();
    boxedSpecial("s3");
  });
  std::vector<Entity*> awake;
  for (Entity* e : world.entities())
    if (e != sleeper) awake.push_back(e);
  ASSERT_EQ(awake.size(), 7u);
  world.suspendAllBut({awake[0], awake[1], awake[2], awake[3], awake[4], awake[5], awake[6]});
  world.step();
  std::vector<std::string> overlaps;
  for (const auto& e : events)
    if (e.find(".overlap") != std::string::npos) overlaps.push_back(e);
  EXPECT_EQ(overlaps, (std::vector<std::string>{"eater.overlap s1", "eater.overlap all",
                                                "eater.overlap s2", "eater.overlap s3",
                                                "both.overlap eater", "both.overlap plain"}));
}

}  // namespace
}  // namespace zel
