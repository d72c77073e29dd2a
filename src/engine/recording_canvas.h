#pragma once

#include <string>
#include <vector>

#include "engine/canvas.h"

namespace zel {

// Keeps the list of draw calls of the last frame, for tests and benchmarks.
// Text is measured with fixed metrics (see approxTextSize), so layouts are
// the same on every machine.
class RecordingCanvas : public Canvas {
 public:
  struct Call {
    enum class Kind { background, sprite, text, line, circle, rect, picture };
    Kind kind = Kind::sprite;
    std::string name;  // picture name, or the text; "WxH" for an outside picture
    int subimage = 0;
    double x = 0, y = 0, x2 = 0, y2 = 0;
    double xscale = 1, yscale = 1, angle = 0;
    Color color = kWhite;
    double alpha = 1;
    bool outline = false;
    TextStyle style;
  };

  void beginFrame(const ViewRect& view) override;
  void endFrame() override { ++frames; }
  void drawBackground(const BackgroundLayer& layer) override;
  void drawSprite(const Sprite& sprite, int subimage, double x, double y, double xscale,
                  double yscale, double angle, Color tint, double alpha) override;
  void drawPicture(const Picture& picture, double x, double y, double xscale, double yscale,
                   Color tint, double alpha) override;
  void drawText(double x, double y, std::string_view text, const TextStyle& style) override;
  TextSize measureText(std::string_view text, const TextStyle& style) override;
  void drawLine(double x1, double y1, double x2, double y2, double width, Color color,
                double alpha) override;
  void drawCircle(double x, double y, double radius, Color color, double alpha) override;
  void drawRect(double x1, double y1, double x2, double y2, Color color, double alpha,
                bool outline) override;

  // Calls of one kind, optionally only those naming `name`.
  std::vector<const Call*> find(Call::Kind kind, std::string_view name = {}) const;

  std::vector<Call> calls;
  ViewRect lastView;
  int frames = 0;
};

}  // namespace zel
