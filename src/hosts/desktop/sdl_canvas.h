#pragma once

// The canvas on an SDL renderer, which the window and the headless canvas
// draw through. Declared whole here (the headless canvas derives from it);
// its parts are defined each in a file of its own, sdl_canvas.cpp (the
// frame, the sprites) and sdl_canvas_*.cpp (pictures, text, shapes, the
// background, the kept stretched copies and the canvas's own blends).

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/canvas.h"
#include "engine/sprite.h"
#include "hosts/desktop/pixel_blend.h"
#include "hosts/desktop/sdl_libs.h"

namespace zel {

// The canvas on an SDL renderer (a window's or a software one). Pictures
// are rasterised from their SVG files at the size they cover on the output,
// so art stays sharp at any window size; text is measured with fonts at
// canvas size (so layout never depends on the window) and drawn with fonts
// at output size.
//
// Pictures and fonts are loaded on first use; preload() loads all of them up
// front. A missing or unreadable file throws AssetError naming it. A frame
// path starting with '/' is absolute, any other is relative to atlas.dir().
class SdlCanvas : public Canvas {
 public:
  SdlCanvas(SDL_Renderer* renderer, const SpriteAtlas& atlas, std::string fontPath);
  ~SdlCanvas() override;
  SdlCanvas(const SdlCanvas&) = delete;
  SdlCanvas& operator=(const SdlCanvas&) = delete;

  // Size of the renderer's output in pixels. Until it is set, beginFrame asks
  // the renderer.
  void setOutputSize(int w, int h);
  // The surface a software renderer not on a window draws into (a
  // window's is asked at each frame). Unknown, nothing is composed ahead
  // or blended by the canvas itself.
  void setOutputSurface(SDL_Surface* surface);

  // Loads every sub-image of the atlas at the current output scale, and the fonts.
  void preload();

  // Maps an output pixel to canvas units through the last frame's view.
  CanvasPoint windowToCanvas(double px, double py) const { return frame_.toCanvas(px, py); }
  const FrameTransform& frame() const { return frame_; }
  // The transform a frame showing `view` would use on the current output.
  FrameTransform transformFor(const ViewRect& view) const;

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

  // Lines of text in the output's top-left corner on a dark box, sized by
  // the output, not the view: the frame overlay. Drawn over the frame after
  // endFrame; its lines are kept apart from the text cache and rendered
  // again only when they change.
  void drawOverlay(const std::vector<std::string>& lines);

  // Rendered line textures kept for reuse (bounded, least recently used go first).
  static constexpr size_t kTextCacheSize = 512;
  size_t cachedTextCount() const { return textLru_.size(); }
  size_t cachedPictureCount() const { return pictures_.size(); }

  // On a software renderer, a picture or line of text drawn larger or
  // smaller than it was rendered is stretched by SDL at every draw, into a
  // temporary copy of the size it covers. One drawn at the same size again
  // (a menu ball, a button's halo, the title) is stretched once, the same
  // way, and the copy kept: the pixels are the same, the work once. Bounded
  // in bytes; the least recently used go first.
  static constexpr size_t kStretchCacheBytes = 48u << 20;
  size_t cachedStretchCount() const { return stretchLru_.size(); }
  // Off, every stretch is SDL's own at each draw (for comparing the two).
  void setStretchCache(bool on);

  // On a software renderer, the background's tiles are blended once for
  // the layer's colours and copied as they are onto the frame, instead of
  // each blended anew at every frame: a tile on the fill shows the same
  // pixels wherever it is. Kept while the picture and colours stay; with
  // the stretch cache off, each is drawn as SDL draws it.
  static constexpr size_t kComposedTiles = 4;
  size_t composedTileCount() const { return composed_.size(); }

 protected:
  SDL_Renderer* renderer() const { return renderer_; }
  // Blends the canvas holds back (see blendOnto) done now, before the
  // output's pixels are read or SDL draws again.
  void flushBlends();

 private:
  struct TextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
  };
  struct FontCloser {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
  };
  struct SurfaceFreer {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
  };
  using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;
  using FontPtr = std::unique_ptr<TTF_Font, FontCloser>;
  using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFreer>;

  // A texture and, on a software renderer, its pixels as the texture holds
  // them (its own format), to stretch from.
  struct Rendered {
    std::string key;
    TexturePtr texture;
    SurfacePtr pixels;
    int w = 0;
    int h = 0;
    // The pixels in the output's byte order, to blend from (made on first use).
    mutable SurfacePtr blend;
    mutable Uint32 blendFormat = 0;
  };
  using TextEntry = Rendered;

  struct Stretched {
    std::string key;
    TexturePtr texture;
    SurfacePtr blend;  // the same in the output's byte order, when it can be blended so
    size_t bytes = 0;
  };

  // The output (sdl_canvas.cpp).
  void outputSize(int& w, int& h) const;
  // The pictures (sdl_canvas_pictures.cpp).
  std::string framePath(const Sprite& sprite, int frame) const;
  const Rendered& picture(const Sprite& sprite, int frame);
  // A texture made from `surface`, with its pixels kept on a software renderer.
  bool render(Rendered& out, SDL_Surface* surface);
  // The kept stretched copies (sdl_canvas_copies.cpp).
  // Draws `r` into `dst` unturned and unflipped, from a kept stretched copy
  // when that gives SDL's pixels; false when it must be drawn as usual.
  bool drawStretched(const Rendered& r, const SDL_FRect& dst, Color tint, double alpha);
  // Whether SDL's software renderer stretches a copy at (x, y) of w x h
  // pixels as one whole picture: one inside the output and its clip, or
  // one past the output's edge (stretched whole apart, then blitted cut).
  // One cut only by the clip it stretches in the part that shows, to other
  // pixels than a cut whole copy.
  bool wholeStretch(int x, int y, int w, int h) const;
  // The canvas's own blends (sdl_canvas_blend.cpp).
  // A copy with colour or alpha modulation blended straight into the
  // output's pixels, by SDL's arithmetic (see pixel_blend.h), many pixels
  // at a time where SDL goes one by one; false when it must go through SDL.
  // `from` is in blendFormat_.
  bool blendOnto(SDL_Surface* from, int x, int y, Color tint, double alpha);
  SDL_Surface* blendCopy(const Rendered& r);  // r's pixels in blendFormat_, or null
  // Blends held back until SDL draws next or the frame ends, then done band
  // by band of the output; while any wait, SDL has nothing queued.
  struct PendingBlend {
    const SDL_Surface* from = nullptr;
    int x = 0;
    int y = 0;
    SDL_Rect shown{};  // the part of it that shows on the output
    BlendMods mods;
  };
  std::vector<PendingBlend> pending_;
  void findBlendLayout();
  BlendMods modsFor(const SDL_PixelFormat* f, SDL_Color m) const;  // m's bytes where f has them
  // `from` (in the output's own format) copied as it is onto the output at
  // (x, y), within the clip, as SDL copies it; false when SDL must.
  bool copyOnto(const SDL_Surface* from, int x, int y);
  // The background's composed tiles (sdl_canvas_background.cpp).
  // The background tile `tile` at `dst` blended on the clear colour, ready
  // to copy as it is; null when it must be drawn as usual. `filled` is
  // the output's part the background's fill covers.
  struct ComposedTile;
  const ComposedTile* composedTile(const Rendered& tile, const SDL_FRect& dst,
                                   const SDL_Rect& filled, const BackgroundLayer& layer);
  const ComposedTile* keepComposed(int w, int h, SurfacePtr pixels);
  // The text (sdl_canvas_text.cpp).
  TTF_Font* measureFont(Font f);
  TTF_Font* drawFont(Font f, int px);
  FontPtr openFont(int px) const;
  const TextEntry* lineTexture(Font f, int px, const std::string& line);
  double lineWidth(Font f, std::string_view line);
  // The shapes (sdl_canvas_shapes.cpp).
  void fillGeometry(const SDL_FPoint* pts, int count, const int* indices, int indexCount,
                    Color color, double alpha);
  void fillQuad(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                double y4, Color color, double alpha);

  SdlLibs libs_;
  SDL_Renderer* renderer_;
  const SpriteAtlas& atlas_;
  std::string fontPath_;
  int outW_ = 0;
  int outH_ = 0;
  FrameTransform frame_;

  // Pictures rasterised for pictureScale_; a new scale drops them all.
  double pictureScale_ = 1;
  std::unordered_map<std::string, Rendered> pictures_;
  // The same, by sprite: each frame of it as rasterised, with its file.
  struct KnownPicture {
    int frame = 0;
    int w = 0;
    int h = 0;
    std::string file;
    const Rendered* picture = nullptr;
  };
  std::unordered_map<const Sprite*, std::vector<KnownPicture>> bySprite_;
  // Line widths by font and text, measured once (cleared when full).
  static constexpr size_t kWidthCacheSize = 4096;
  std::unordered_map<std::string, double> widths_;

  bool software_ = false;  // the renderer draws with SDL's own blitters
  bool stretchCache_ = true;
  SDL_Rect clip_{};  // this frame's clip rectangle and the output's size
  int surfaceW_ = 0;
  int surfaceH_ = 0;
  // Stretched copies by source and size, most recently used first. A size
  // is copied the second time it is asked for: one that changes every frame
  // (a growing splash) is never copied.
  std::list<Stretched> stretchLru_;
  std::unordered_map<std::string, std::list<Stretched>::iterator> stretchIndex_;
  size_t stretchBytes_ = 0;
  std::unordered_map<std::string, std::uint64_t> stretchAsked_;  // key -> frame last asked
  // Background tiles composed for one picture and its colours, one a size.
  struct ComposedTile {
    int w = 0;
    int h = 0;
    TexturePtr texture;
    SurfacePtr pixels;  // the same pixels, to copy straight onto the output
  };
  struct Tile {
    SDL_FRect dst{};
    const ComposedTile* composed = nullptr;
  };
  std::vector<Tile> tiles_;  // this frame's background tiles
  std::vector<ComposedTile> composed_;
  const Rendered* composedOf_ = nullptr;
  SDL_Color composedTint_{};
  SDL_Color composedClear_{};
  Uint32 composedFormat_ = 0;
  SDL_Surface* fixedSurface_ = nullptr;
  SDL_Surface* output_ = nullptr;  // this frame's output pixels, on a software renderer
  Uint32 outputFormat_ = 0;
  // The output's byte order with an alpha byte, when pictures can be
  // blended into it directly; 0 when not.
  Uint32 blendFormat_ = 0;
  int blendAlphaByte_ = 3;
  bool blendDstAlpha_ = false;
  // Outside pictures by serial, with the frame that last drew each: one not
  // drawn in a frame is let go at its end.
  struct Upload {
    TexturePtr texture;
    std::uint64_t frame = 0;
  };
  std::unordered_map<std::uint64_t, Upload> uploads_;
  std::uint64_t frameCount_ = 0;

  std::array<FontPtr, kFontCount> measureFonts_;
  std::array<FontPtr, kFontCount> drawFonts_;
  std::array<int, kFontCount> drawFontPx_{};
  FontPtr overlayFont_;
  int overlayPx_ = 0;

  std::list<TextEntry> textLru_;  // most recently used first
  std::unordered_map<std::string, std::list<TextEntry>::iterator> textIndex_;

  // The overlay's lines as last rendered; they change a few times a second.
  std::vector<std::string> overlayText_;
  std::vector<Rendered> overlayLines_;
};

}  // namespace zel
