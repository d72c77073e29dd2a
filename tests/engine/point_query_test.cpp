// The box test of the point query near the corners of turned, scaled and
// mirrored boxes, where a quick distance test would first turn a point away.
#include <gtest/gtest.h>

#include "engine/entity.h"
#include "engine/sprite.h"

namespace zel {
namespace {

class Boxed : public Entity {
 public:
  ZEL_ENTITY_TYPE(Boxed, Entity);
  const char* type() const override { return "boxed"; }
};

TEST(PointQuery, PointsJustInsideEveryCornerAreInAndJustOutsideAreOut) {
  const struct {
    Box box;
    double originX, originY, xscale, yscale;
  } shapes[] = {
      {{10, 10, 90, 90}, 50, 50, 1, 1},      {{0, 0, 100, 20}, 0, 0, 2.5, 0.5},
      {{-30, 5, 40, 300}, 35, 290, -1, 1},   {{0, 0, 1, 1}, 0.5, 0.5, 0.01, 0.01},
      {{0, 0, 400, 400}, 200, 0, 1.3, -2.2}, {{5, 5, 6, 200}, -80, 90, 1, 1},
  };
  const double angles[] = {0, 1, 33.3, 45, 90, 137.25, 180, 271.9, -60, 3601};
  for (const auto& s : shapes) {
    Sprite sprite{"box", {"box.svg"}, 100, 100, s.originX, s.originY, s.box};
    for (double angle : angles) {
      Boxed e;
      e.sprite = &sprite;
      e.x = 300;
      e.y = 500;
      e.image_xscale = s.xscale;
      e.image_yscale = s.yscale;
      e.image_angle = angle;
      const auto corners = e.boxCorners();
      double cx = 0, cy = 0;
      for (const auto& c : corners) cx += c[0] / 4, cy += c[1] / 4;
      for (const auto& c : corners) {
        // A thousandth of the way in from the corner, and out from it.
        const double ix = c[0] + (cx - c[0]) * 1e-3, iy = c[1] + (cy - c[1]) * 1e-3;
        const double ox = c[0] - (cx - c[0]) * 1e-3, oy = c[1] - (cy - c[1]) * 1e-3;
        EXPECT_TRUE(e.containsPoint(ix, iy)) << angle << " " << c[0] << "," << c[1];
        EXPECT_FALSE(e.containsPoint(ox, oy)) << angle << " " << c[0] << "," << c[1];
      }
      EXPECT_TRUE(e.containsPoint(cx, cy));
      EXPECT_FALSE(e.containsPoint(cx + 5000, cy));
    }
  }
}

}  // namespace
}  // namespace zel
