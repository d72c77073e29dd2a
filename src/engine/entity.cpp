#include "engine/entity.h"

#include <algorithm>
#include <cmath>

#include "engine/det_math.h"
#include "engine/world.h"

namespace zel {

namespace {

struct Frame {
  double c, s;  // cos and sin of the angle
};

Frame frameOf(double degrees) {
  if (degrees == 0) return {1, 0};  // most boxes are never turned
  const dmath::SinCos t = dmath::sinCosDeg(degrees);
  return {t.cos, t.sin};
}

}  // namespace

void Entity::onDraw(Canvas& canvas) {
  if (sprite)
    canvas.drawSprite(*sprite, image_index, x, y, image_xscale, image_yscale, image_angle,
                      image_blend, image_alpha);
}

void Entity::motion(Motion& m) {
  m.position(x, y);
  m.angle(image_angle);
  m.scale(image_xscale);
  m.scale(image_yscale);
}

void Entity::destroy() {
  if (world_) world_->destroy(*this);
}

// The box is turned counter-clockwise on a canvas whose y grows downward:
// the picture's +x axis maps to (cos a, -sin a).
std::array<std::array<double, 2>, 4> Entity::boxCorners() const {
  const Sprite* m = mask ? mask : sprite;
  const Box b = m ? m->box : Box{};
  const double ox = m ? m->originX : 0, oy = m ? m->originY : 0;
  const double lx[4] = {b.left, b.right, b.right, b.left};
  const double ly[4] = {b.top, b.top, b.bottom, b.bottom};
  const Frame f = frameOf(image_angle);
  std::array<std::array<double, 2>, 4> out{};
  for (int i = 0; i < 4; ++i) {
    const double px = (lx[i] - ox) * image_xscale;
    const double py = (ly[i] - oy) * image_yscale;
    out[i] = {x + px * f.c + py * f.s, y - px * f.s + py * f.c};
  }
  return out;
}

bool Entity::boxHolds(double dx, double dy) const {
  const Sprite* m = mask ? mask : sprite;
  const Frame f = frameOf(image_angle);
  // Undo the turn, then the scale, then compare with the box about the origin.
  const double lx = (dx * f.c - dy * f.s) / image_xscale + m->originX;
  const double ly = (dx * f.s + dy * f.c) / image_yscale + m->originY;
  return lx >= m->box.left && lx <= m->box.right && ly >= m->box.top && ly <= m->box.bottom;
}

bool Entity::overlaps(const Entity& other) const {
  if (!hasBox() || !other.hasBox()) return false;
  return boxesOverlap(boxCorners(), other.boxCorners());
}

bool Entity::boxesOverlap(const std::array<std::array<double, 2>, 4>& a,
                          const std::array<std::array<double, 2>, 4>& b) {
  // Separating axes: the edge normals of both rectangles.
  auto separated = [&](const std::array<std::array<double, 2>, 4>& poly) {
    for (int i = 0; i < 2; ++i) {
      const double ax = poly[i + 1][0] - poly[i][0];
      const double ay = poly[i + 1][1] - poly[i][1];
      const double nx = -ay, ny = ax;
      double amin = INFINITY, amax = -INFINITY, bmin = INFINITY, bmax = -INFINITY;
      for (const auto& p : a) {
        const double d = p[0] * nx + p[1] * ny;
        amin = std::min(amin, d), amax = std::max(amax, d);
      }
      for (const auto& p : b) {
        const double d = p[0] * nx + p[1] * ny;
        bmin = std::min(bmin, d), bmax = std::max(bmax, d);
      }
      if (amax < bmin || bmax < amin) return true;
    }
    return false;
  };
  return !separated(a) && !separated(b);
}

void writeFields(const Entity& e, nlohmann::json& out) {
  JsonFieldWriter w(out);
  e.fields(w);
  e.dumpFields(out);
}

}  // namespace zel
