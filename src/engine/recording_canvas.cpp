/*
 * Turns each draw call into a Call appended to `calls`, so a frame can be inspected without
 * drawing pixels. beginFrame empties the list, the draw methods append in the order they are
 * called, and find picks entries out again. Fields that a kind does not set keep the defaults of
 * Call.
 */
#include "engine/recording_canvas.h"

#include "engine/text_layout.h"

namespace zel {

using Kind = RecordingCanvas::Call::Kind;

namespace {

RecordingCanvas::Call makeCall(Kind kind, std::string name = {}, double x = 0, double y = 0) {
  RecordingCanvas::Call c;
  c.kind = kind;
  c.name = std::move(name);
  c.x = x;
  c.y = y;
  return c;
}

}  // namespace

void RecordingCanvas::beginFrame(const ViewRect& view) {
  // Cleared here and not in endFrame, so a finished frame stays readable until the next one
  // begins.
  calls.clear();
  lastView = view;
}

void RecordingCanvas::drawBackground(const BackgroundLayer& layer) {
  // A hidden layer or one without a sprite is still recorded, with an empty name.
  Call c = makeCall(Kind::background, layer.sprite && layer.visible ? layer.sprite->name : "");
  c.color = layer.blend;
  c.alpha = layer.alpha;
  calls.push_back(std::move(c));
}

void RecordingCanvas::drawSprite(const Sprite& sprite, int subimage, double x, double y,
                                 double xscale, double yscale, double angle, Color tint,
                                 double alpha) {
  Call c = makeCall(Kind::sprite, sprite.name, x, y);
  c.subimage = subimage;
  c.xscale = xscale;
  c.yscale = yscale;
  c.angle = angle;
  c.color = tint;
  c.alpha = alpha;
  calls.push_back(std::move(c));
}

void RecordingCanvas::drawPicture(const Picture& picture, double x, double y, double xscale,
                                  double yscale, Color tint, double alpha) {
  // A picture of 64 by 32 pixels is named "64x32", so two of equal size share a name.
  Call c = makeCall(Kind::picture,
                    std::to_string(picture.width) + "x" + std::to_string(picture.height), x, y);
  c.xscale = xscale;
  c.yscale = yscale;
  c.color = tint;
  c.alpha = alpha;
  calls.push_back(std::move(c));
}

void RecordingCanvas::drawText(double x, double y, std::string_view text, const TextStyle& style) {
  Call c = makeCall(Kind::text, std::string(text), x, y);
  c.color = style.color;
  c.alpha = style.alpha;
  c.xscale = style.xscale;
  c.yscale = style.yscale;
  c.style = style;
  calls.push_back(std::move(c));
}

TextSize RecordingCanvas::measureText(std::string_view text, const TextStyle& style) {
  // Adds no call, so measuring leaves the recorded list unchanged.
  return approxTextSize(text, style);
}

void RecordingCanvas::drawLine(double x1, double y1, double x2, double y2, double width,
                               Color color, double alpha) {
  Call c = makeCall(Kind::line, "", x1, y1);
  c.x2 = x2;
  c.y2 = y2;
  // A line has no scale: xscale carries its width.
  c.xscale = width;
  c.color = color;
  c.alpha = alpha;
  calls.push_back(std::move(c));
}

void RecordingCanvas::drawCircle(double x, double y, double radius, Color color, double alpha) {
  Call c = makeCall(Kind::circle, "", x, y);
  // Here xscale carries the radius.
  c.xscale = radius;
  c.color = color;
  c.alpha = alpha;
  calls.push_back(std::move(c));
}

void RecordingCanvas::drawRect(double x1, double y1, double x2, double y2, Color color,
                               double alpha, bool outline) {
  Call c = makeCall(Kind::rect, "", x1, y1);
  c.x2 = x2;
  c.y2 = y2;
  c.color = color;
  c.alpha = alpha;
  c.outline = outline;
  calls.push_back(std::move(c));
}

std::vector<const RecordingCanvas::Call*> RecordingCanvas::find(Call::Kind kind,
                                                                std::string_view name) const {
  // The pointers lead into `calls`, so they hold only until the next draw call or beginFrame. An
  // empty `name` matches every call of the kind.
  std::vector<const Call*> out;
  for (const auto& c : calls)
    if (c.kind == kind && (name.empty() || c.name == name)) out.push_back(&c);
  return out;
}

}  // namespace zel
