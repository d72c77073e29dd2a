#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/canvas.h"
#include "engine/sprite.h"

namespace zel {

// The canvas of the browser: the page's <canvas> element, drawn through its
// 2D context by the page's renderer (zelvoro_web.js). The mapping of canvas
// units to output pixels is the window's (FrameTransform: the view scaled to
// fit, centred, black bars), and so is the rule for pictures: each SVG is
// rasterised at the size it covers on the output, so art stays sharp at any
// size and device pixel ratio. Text is measured at the font's canvas size (so
// layout never depends on the output) and drawn at output size, in DejaVu
// Sans Bold, which the page loads before the game starts.
class WebCanvas : public Canvas {
 public:
  // Registers every sub-image of the atlas with the page's renderer.
  explicit WebCanvas(const SpriteAtlas& atlas);

  // Size of the output in pixels (the <canvas> element's backing store).
  void setOutputSize(int w, int h);
  int outputWidth() const { return outW_; }
  int outputHeight() const { return outH_; }
  // The transform a frame showing `view` would use on the current output.
  FrameTransform transformFor(const ViewRect& view) const {
    return FrameTransform::fit(outW_, outH_, view);
  }
  // Rasterises every sub-image for the output's current scale of the last
  // frame's view, so the first frames of a screen do not wait for them.
  void preload();

  void beginFrame(const ViewRect& view) override;
  void endFrame() override;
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

  // The F3 overlay: lines of text in the output's top-left corner on a dark
  // box, sized by the output. Drawn after endFrame.
  void drawOverlay(const std::vector<std::string>& lines);

 private:
  int frameId(const Sprite& sprite, int frame) const;
  void image(int id, const Sprite& sprite, double x, double y, double xscale, double yscale,
             double angle, Color tint, double alpha);
  void fillQuad(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                double y4, Color color, double alpha);

  const SpriteAtlas& atlas_;
  // The page's id of each sub-image, by sprite name.
  std::unordered_map<std::string, std::vector<int>> ids_;
  int outW_ = 1;
  int outH_ = 1;
  FrameTransform frame_;
  double pictureScale_ = 0;
};

}  // namespace zel
