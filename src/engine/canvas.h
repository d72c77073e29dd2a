#pragma once

#include <string>
#include <string_view>

#include "engine/color.h"
#include "engine/picture.h"
#include "engine/sprite.h"

namespace zel {

// The three fonts of the game: DejaVu Sans Bold at three sizes (in canvas units).
enum class Font { font1, font2, font3 };
inline constexpr int kFontCount = 3;
int fontSize(Font f);  // canvas units: font1 44, font2 64, font3 24

enum class HAlign { left, center, right };
enum class VAlign { top, middle, bottom };

struct TextSize {
  double width = 0;
  double height = 0;
};

// How a text is laid out. A "#" in the text is a line break; `wrapWidth`
// (canvas units, before scaling, <= 0 for none) wraps at spaces; `lineSep`
// (canvas units, <= 0 for the font's own line height) is the distance from
// one line's top to the next.
struct TextStyle {
  Font font = Font::font1;
  HAlign halign = HAlign::left;
  VAlign valign = VAlign::top;
  double xscale = 1;
  double yscale = 1;
  double wrapWidth = -1;
  double lineSep = -1;
  Color color = kWhite;
  double alpha = 1;
};

// A rectangle of the canvas shown on the output: the screen's view.
struct ViewRect {
  double x = 0;
  double y = 0;
  double w = 768;
  double h = 1280;
};

struct CanvasPoint {
  double x = 0;
  double y = 0;
};

// How a view of the canvas sits on an output of outW x outH pixels: scaled
// uniformly to fit and centred, with black bars on the remaining sides.
struct FrameTransform {
  ViewRect view;
  double scale = 1;
  double offsetX = 0;  // output pixel of the view's left edge
  double offsetY = 0;

  // A degenerate view or output maps at scale 1 without offset.
  static FrameTransform fit(int outW, int outH, const ViewRect& view);

  double toPixelX(double cx) const { return offsetX + (cx - view.x) * scale; }
  double toPixelY(double cy) const { return offsetY + (cy - view.y) * scale; }
  CanvasPoint toCanvas(double px, double py) const {
    return {view.x + (px - offsetX) / scale, view.y + (py - offsetY) / scale};
  }
};

// The background layer "Background" of a screen: one tiled picture with a
// blend colour, alpha and visibility, drawn under every entity.
struct BackgroundLayer {
  const Sprite* sprite = nullptr;
  bool tileX = false;
  bool tileY = false;
  double alpha = 1;
  bool visible = false;
  Color blend = kWhite;
  Color clearColor = kBlack;  // what shows where no picture is drawn
};

// Everything the game draws goes through this interface, in canvas units.
// Angles are degrees counter-clockwise (y grows downward on the canvas).
class Canvas {
 public:
  virtual ~Canvas() = default;

  // Starts a frame showing `view` of the canvas. The canvas maps the view
  // onto its output (a window with letterboxing, a PNG surface, nothing).
  virtual void beginFrame(const ViewRect& view) = 0;
  virtual void endFrame() = 0;

  // Fills the view with the layer's clear colour and, when visible, tiles
  // its picture across the view, tinted and at the layer's alpha.
  virtual void drawBackground(const BackgroundLayer& layer) = 0;

  // One sub-image of a picture, its origin at (x, y), scaled, turned about
  // the origin by `angle` degrees, multiplied by `tint`, at `alpha`.
  virtual void drawSprite(const Sprite& sprite, int subimage, double x, double y, double xscale,
                          double yscale, double angle, Color tint, double alpha) = 0;

  // A picture from outside the game, its top-left corner at (x, y), one
  // pixel one canvas unit at scale 1. A canvas that shows no pixels may
  // leave it out.
  virtual void drawPicture(const Picture& /*picture*/, double /*x*/, double /*y*/,
                           double /*xscale*/, double /*yscale*/, Color /*tint*/, double /*alpha*/) {
  }

  virtual void drawText(double x, double y, std::string_view text, const TextStyle& style) = 0;

  // Size of the text as drawTextwould lay it out, unscaled by the style's
  // xscale/yscale (callers scale it themselves where they need to).
  virtual TextSize measureText(std::string_view text, const TextStyle& style) = 0;

  virtual void drawLine(double x1, double y1, double x2, double y2, double width, Color color,
                        double alpha) = 0;
  virtual void drawCircle(double x, double y, double radius, Color color, double alpha) = 0;
  virtual void drawRect(double x1, double y1, double x2, double y2, Color color, double alpha,
                        bool outline) = 0;
};

// Draws a text with the game's usual drop shadow: a black copy offset by
// (-offset, -offset) first, then the text in the style's colour at (x, y).
void drawTextShadowed(Canvas& canvas, double x, double y, std::string_view text, TextStyle style,
                      double offset = 3);

// Draws a picture with the drop shadow: a black copy at (-offset, -offset), then the picture.
void drawSpriteShadowed(Canvas& canvas, const Sprite& sprite, int subimage, double x, double y,
                        double xscale, double yscale, double angle, Color tint, double alpha,
                        double offset = 3);

}  // namespace zel
