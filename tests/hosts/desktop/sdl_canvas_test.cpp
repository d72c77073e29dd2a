/*
 * Draws generated pictures, shapes and text on a HeadlessCanvas and checks the pixels read back,
 * along with text measurement, coordinate mapping, cache sizes and the errors for unreadable
 * files. The fixture writes SVG files into a folder of its own and registers sprites in an atlas,
 * from which each test then builds its canvas. A drawing test opens a frame with a view, draws,
 * ends the frame and only then reads pixels. Expected positions follow from the scale at which the
 * view, 768x1280 by default, fits the output. Tint, rotation and alignment run as parameterised
 * cases on fixtures derived from the same base.
 */
#include <SDL_image.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/errors.h"
#include "engine/excerpt.h"
#include "hosts/headless/headless_canvas.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

const std::string kFont = ZELVORO_FONT;

// Writes small SVG pictures into a private temp folder for each test.
class SdlCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterised tests have slashes in their names, as in "Cases/SdlCanvasTintTest"; left in,
    // they would turn the one folder name into nested folders.
    std::replace(name.begin(), name.end(), '/', '_');
    // The process id keeps test programs running at the same time apart, and the test name
    // separates the tests within one program.
    dir_ = fs::temp_directory_path() / ("zelvoro_sdl_" + std::to_string(getpid()) + "_" + name);
    // A run that died before TearDown may have left a folder under the same process id; removing a
    // folder that does not exist is no error.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& file, const std::string& body) {
    const std::string path = (dir_ / file).string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(path) << body;
    return path;
  }

  // A picture in one colour, or split into a left and a right half.
  std::string svg(const std::string& file, const std::string& left, const std::string& right = "") {
    std::string body =
        "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
        "<rect width='100' height='100' fill='" +
        left + "'/>";
    // Painted over the full-width first rectangle, so the left colour stays visible only in x 0 to
    // 50.
    if (!right.empty()) body += "<rect x='50' width='50' height='100' fill='" + right + "'/>";
    return write(file, body + "</svg>");
  }

  // Registers a one-frame sprite that measures w by h canvas units, with a box over the whole
  // picture, and returns it for use in draw calls. (ox, oy) is the point of the picture that lands
  // on the drawn position and about which it turns.
  Sprite sprite(const std::string& name, const std::string& path, int w = 100, int h = 100,
                double ox = 0, double oy = 0) {
    Sprite s;
    s.name = name;
    s.frames = {path};
    s.width = w;
    s.height = h;
    s.originX = ox;
    s.originY = oy;
    s.box = {0, 0, double(w), double(h)};
    atlas_.add(s);
    return s;
  }

  fs::path dir_;
  // Filled through sprite() before a test builds its canvas from it; tests without pictures leave
  // it empty.
  SpriteAtlas atlas_;
};

MATCHER_P3(IsRgb, r, g, b, "") {
  *result_listener << "pixel is (" << arg.r << ", " << arg.g << ", " << arg.b << ")";
  // The slack of 3 a channel absorbs rounding in blending: half of 255 may come out as 127 or 128.
  return std::abs(arg.r - r) <= 3 && std::abs(arg.g - g) <= 3 && std::abs(arg.b - b) <= 3;
}

constexpr Color kRed{255, 0, 0};

// A layer with nothing but a clear colour set, for tests that need a known background behind what
// they draw.
BackgroundLayer clearTo(Color c) {
  BackgroundLayer l;
  l.clearColor = c;
  return l;
}

// Bounding box of pixels brighter than the black background.
struct Lit {
  // The start values lie outside any picture, so the first lit pixel replaces all four. If none is
  // found, right stays -1, which is what any() looks at.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  // Highest blue value among the lit pixels; text in a colour without blue should leave it near 0.
  int maxBlue = 0;
  bool any() const { return right >= 0; }
};
// Scans the whole surface pixel by pixel, keeping it locked while its memory is read directly.
Lit litBox(HeadlessCanvas& c) {
  Lit b;
  SDL_Surface* s = c.surface();
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      // Rows are stepped by pitch, the row length in bytes, which may be more than four times the
      // width.
      const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;  // RGBA32
      // Skips the background and faint glyph edges. For yellow on black, a pixel one third covered
      // sums to about 170 and is left out, while one half covered sums to about 255 and counts.
      if (p[0] + p[1] + p[2] < 200) continue;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
      b.maxBlue = std::max<int>(b.maxBlue, p[2]);
    }
  SDL_UnlockSurface(s);
  return b;
}

TEST_F(SdlCanvasTest, SpriteLandsOnItsPixelsUnderLetterboxing) {
  // The two sprites differ only in origin: the first hangs from its top left corner, the second
  // from its middle.
  const Sprite sq = sprite("sq", svg("red.svg", "#ff0000"));
  const Sprite centred = sprite("c", svg("red2.svg", "#ff0000"), 100, 100, 50, 50);
  // 540x1000 shows 768x1280 at 0.703125 with 50-pixel bars above and below.
  HeadlessCanvas c(atlas_, kFont, 540, 1000);
  c.beginFrame(ViewRect{});
  c.drawBackground(clearTo(kWhite));
  c.drawSprite(sq, 0, 200, 300, 1, 1, 0, kWhite, 1);       // pixels 140.6..210.9 x 260.9..331.2
  c.drawSprite(sq, 0, 300, -80, 1, 1, 0, kWhite, 1);       // mostly above the view
  c.drawSprite(centred, 0, 384, 900, 1, 1, 0, kWhite, 1);  // centred on pixel (270, 682.8)
  c.endFrame();

  EXPECT_THAT(c.pixel(175, 296), IsRgb(255, 0, 0));
  EXPECT_THAT(c.pixel(136, 296), IsRgb(255, 255, 255));
  EXPECT_THAT(c.pixel(215, 296), IsRgb(255, 255, 255));
  EXPECT_THAT(c.pixel(175, 256), IsRgb(255, 255, 255));
  EXPECT_THAT(c.pixel(175, 336), IsRgb(255, 255, 255));
  // The bars stay black: neither the clear colour nor a sprite reaches them.
  EXPECT_THAT(c.pixel(270, 10), IsRgb(0, 0, 0));
  // The sprite drawn at y -80 would span pixel rows -6 to 64 in this column. Row 45 is in the bar
  // and must be clipped, while row 55 below is inside the view.
  EXPECT_THAT(c.pixel(250, 45), IsRgb(0, 0, 0));
  EXPECT_THAT(c.pixel(250, 55), IsRgb(255, 0, 0));
  EXPECT_THAT(c.pixel(270, 990), IsRgb(0, 0, 0));
  // The origin is the point drawn at (x, y).
  EXPECT_THAT(c.pixel(270 - 33, 683 - 33), IsRgb(255, 0, 0));
  EXPECT_THAT(c.pixel(270 + 33, 683 + 33), IsRgb(255, 0, 0));
  // Half of the sprite is 50 units, about 35.2 pixels at this scale, so 33 pixels from the centre
  // is inside and 38 is outside.
  EXPECT_THAT(c.pixel(270 - 38, 683), IsRgb(255, 255, 255));
  EXPECT_THAT(c.pixel(270 + 38, 683), IsRgb(255, 255, 255));
}

// One blend to check: each channel of fill is multiplied by tint, then laid over background with
// weight alpha. In "tintAndAlpha", white times (0, 255, 0) is pure green, and a quarter of it over
// black gives 63.75, expected as 64.
struct TintCase {
  const char* name;
  const char* fill;
  Color tint;
  double alpha;
  Color background;
  Color expected;
};

// GoogleTest finds this overload through the namespace of TintCase and then prints the case's name
// in its messages instead of the raw bytes.
void PrintTo(const TintCase& c, std::ostream* os) {
  *os << c.name;
}

class SdlCanvasTintTest : public SdlCanvasTest, public ::testing::WithParamInterface<TintCase> {};

TEST_P(SdlCanvasTintTest, TintMultipliesAndAlphaBlends) {
  const TintCase& tc = GetParam();
  const Sprite sq = sprite("sq", svg("sq.svg", tc.fill));
  // At 768x1280 the default view fits at scale 1 without bars, so canvas units and pixels are the
  // same.
  HeadlessCanvas c(atlas_, kFont, 768, 1280);
  c.beginFrame(ViewRect{});
  c.drawBackground(clearTo(tc.background));
  c.drawSprite(sq, 0, 100, 100, 1, 1, 0, tc.tint, tc.alpha);
  c.endFrame();
  EXPECT_THAT(c.pixel(150, 150), IsRgb(tc.expected.r, tc.expected.g, tc.expected.b));
}

// The last argument builds the test names from the case names, which therefore have to be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SdlCanvasTintTest,
    ::testing::Values(TintCase{"tint", "#ffffff", {255, 128, 0}, 1, kBlack, {255, 128, 0}},
                      TintCase{
                          "tintOfColour", "#ff8000", {128, 255, 255}, 1, kBlack, {128, 128, 0}},
                      TintCase{"halfOverBlue", "#ff0000", kWhite, 0.5, {0, 0, 255}, {128, 0, 127}},
                      TintCase{"tintAndAlpha", "#ffffff", {0, 255, 0}, 0.25, kBlack, {0, 64, 0}},
                      TintCase{"invisible", "#ffffff", kWhite, 0, {10, 20, 30}, {10, 20, 30}}),
    [](const auto& info) { return std::string(info.param.name); });

// One way to turn the bar. It reaches 100 units from (300, 300) and both probes lie 60 units away,
// so exactly one of them should be covered.
struct TurnCase {
  const char* name;
  // In degrees. As y grows downwards, a counter-clockwise quarter turn points the bar at smaller
  // y, to (300, 240).
  double angle;
  // -1 mirrors the bar about its origin, so that it points left.
  double xscale;
  int litX, litY;    // a pixel the bar covers
  int darkX, darkY;  // where it would be if turned the other way
};

void PrintTo(const TurnCase& c, std::ostream* os) {
  *os << c.name;
}

class SdlCanvasTurnTest : public SdlCanvasTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(SdlCanvasTurnTest, TurnsCounterClockwiseAboutTheOrigin) {
  const TurnCase& tc = GetParam();
  // A 100x20 bar with its origin at the middle of its left end, drawn at (300, 300).
  const Sprite bar = sprite("bar", svg("bar.svg", "#ff0000"), 100, 20, 0, 10);
  HeadlessCanvas c(atlas_, kFont, 768, 1280);
  c.beginFrame(ViewRect{});
  // No background is drawn, so the dark probe also relies on an untouched view being black.
  c.drawSprite(bar, 0, 300, 300, tc.xscale, 1, tc.angle, kWhite, 1);
  c.endFrame();
  EXPECT_THAT(c.pixel(tc.litX, tc.litY), IsRgb(255, 0, 0));
  EXPECT_THAT(c.pixel(tc.darkX, tc.darkY), IsRgb(0, 0, 0));
}

// "flippedQuarter" pins the order of mirroring and turning. Mirrored first, the bar points left
// and the quarter turn brings it down to (300, 360); turned first, it would point up and mirroring
// would leave it there.
INSTANTIATE_TEST_SUITE_P(Cases, SdlCanvasTurnTest,
                         ::testing::Values(TurnCase{"none", 0, 1, 360, 300, 240, 300},
                                           TurnCase{"quarter", 90, 1, 300, 240, 300, 360},
                                           TurnCase{"backwards", -90, 1, 300, 360, 300, 240},
                                           TurnCase{"half", 180, 1, 240, 300, 360, 300},
                                           TurnCase{"flipped", 0, -1, 240, 300, 360, 300},
                                           TurnCase{"flippedQuarter", 90, -1, 300, 360, 300, 240}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SdlCanvasTest, WindowToCanvasInvertsTheFrame) {
  struct Case {
    int w, h;
    ViewRect view;
    // For 1200x900 the height limits the scale to 900 / 1280 = 0.703125; the view is then 540
    // pixels wide and (1200 - 540) / 2 = 330 remain on each side.
    double barX, barY;  // expected letterbox offsets
  };
  const Case cases[] = {
      {540, 1000, {0, 0, 768, 1280}, 0, 50},       // bars above and below
      {1200, 900, {100, 200, 768, 1280}, 330, 0},  // bars left and right, scrolled view
      {768, 1280, {-50, 30, 768, 1280}, 0, 0},     // exact fit
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h));
    HeadlessCanvas c(atlas_, kFont, k.w, k.h);
    c.beginFrame(k.view);
    // The mapping is asked for after the frame has ended, as input arrives between frames, so the
    // transform has to stay valid past endFrame.
    c.endFrame();
    const CanvasPoint topLeft = c.windowToCanvas(k.barX, k.barY);
    EXPECT_NEAR(topLeft.x, k.view.x, 1e-9);
    EXPECT_NEAR(topLeft.y, k.view.y, 1e-9);
    const CanvasPoint bottomRight = c.windowToCanvas(k.w - k.barX, k.h - k.barY);
    EXPECT_NEAR(bottomRight.x, k.view.x + k.view.w, 1e-9);
    EXPECT_NEAR(bottomRight.y, k.view.y + k.view.h, 1e-9);
    // A point in a bar maps outside the view.
    if (k.barY > 0) {
      EXPECT_LT(c.windowToCanvas(k.w / 2.0, k.barY / 2).y, k.view.y);
    }
    if (k.barX > 0) {
      EXPECT_LT(c.windowToCanvas(k.barX / 2, k.h / 2.0).x, k.view.x);
    }
    // A round trip through the frame's own transform. The fractional 384.5 and the tight tolerance
    // would show up any rounding to whole pixels on the way.
    for (double cx : {k.view.x + 10, k.view.x + 384.5, k.view.x + 700})
      for (double cy : {k.view.y + 5, k.view.y + 1000}) {
        const FrameTransform& f = c.frame();
        const CanvasPoint p = c.windowToCanvas(f.toPixelX(cx), f.toPixelY(cy));
        EXPECT_NEAR(p.x, cx, 1e-9);
        EXPECT_NEAR(p.y, cy, 1e-9);
      }
  }
}

TEST_F(SdlCanvasTest, PicturesFollowTheOutputScaleWithoutPilingUp) {
  const Sprite sq = sprite("sq", svg("red.svg", "#ff0000"));
  HeadlessCanvas c(atlas_, kFont, 768, 1280);
  // Views of different sizes change the output scale; each frame rasterises
  // anew, the old texture goes.
  for (double scale : {1.0, 2.0, 0.5, 1.5}) {
    SCOPED_TRACE(scale);
    // Dividing the view by the scale keeps its shape, so the output is filled without bars: scale
    // 2 shows 384x640 units on 768x1280 pixels.
    const ViewRect view{0, 0, 768 / scale, 1280 / scale};
    c.beginFrame(view);
    c.drawBackground(clearTo(kWhite));
    c.drawSprite(sq, 0, 10, 10, 1, 1, 0, kWhite, 1);
    c.endFrame();
    // The sprite covers units 10 to 110, which at scale 1.5 is pixels 15 to 165. The probes keep 2
    // pixels away from the edges, where colours may mix.
    const int lo = static_cast<int>(10 * scale), hi = static_cast<int>(110 * scale);
    EXPECT_THAT(c.pixel(lo + 2, lo + 2), IsRgb(255, 0, 0));
    EXPECT_THAT(c.pixel(hi - 2, hi - 2), IsRgb(255, 0, 0));
    EXPECT_THAT(c.pixel(hi + 2, hi + 2), IsRgb(255, 255, 255));
    // One picture was drawn at several scales; a count above 1 would mean that rasters of earlier
    // scales are being kept.
    EXPECT_EQ(c.cachedPictureCount(), 1u);
  }
}

TEST_F(SdlCanvasTest, PicturesStaySharpWhenTheOutputGrows) {
  // A stripe half a unit wide: only a raster at the output's scale shows it
  // at full strength; a stretched unit-scale raster would be half grey.
  const Sprite stripe =
      sprite("stripe", write("stripe.svg",
                             "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
                             "<rect x='50' width='0.5' height='100' fill='#ffffff'/></svg>"));
  HeadlessCanvas c(atlas_, kFont, 768, 1280);
  // At scale 4 the stripe is 2 whole pixels wide and can reach full white; at scale 1 it covers
  // half a pixel and comes out about half as bright.
  for (double scale : {1.0, 4.0}) {
    SCOPED_TRACE(scale);
    c.beginFrame(ViewRect{0, 0, 768 / scale, 1280 / scale});
    c.drawSprite(stripe, 0, 0, 0, 1, 1, 0, kWhite, 1);
    c.endFrame();
    int brightest = 0;
    // Searches a whole row a little past the sprite's 100 units, so the test does not depend on
    // the exact column the stripe falls in.
    for (int x = 0; x < 120 * scale; ++x) brightest = std::max(brightest, c.pixel(x, 40).r);
    if (scale > 1) {
      EXPECT_GT(brightest, 240);
    } else {
      EXPECT_LT(brightest, 200);  // the stripe really is thinner than a pixel here
    }
  }
}

TEST_F(SdlCanvasTest, FramesAreRelativeToTheAtlasFolder) {
  // The returned full path is dropped on purpose: the JSON below names the picture by its bare
  // file name.
  svg("sq.svg", "#00ff00");
  write("sprites.json", R"({"sq": {"frames": ["sq.svg"], "width": 100, "height": 100}})");
  // A separate atlas, because the fixture's sprite() registers full paths and would not exercise
  // the folder given to load().
  SpriteAtlas atlas;
  atlas.load(dir_.string());
  HeadlessCanvas c(atlas, kFont, 768, 1280);
  c.preload();
  c.beginFrame(ViewRect{});
  c.drawSprite(atlas.get("sq"), 0, 0, 0, 1, 1, 0, kWhite, 1);
  c.endFrame();
  EXPECT_THAT(c.pixel(50, 50), IsRgb(0, 255, 0));
}

TEST_F(SdlCanvasTest, SubimagesWrapAround) {
  Sprite s = sprite("two", svg("a.svg", "#ff0000"));
  s.frames.push_back(svg("b.svg", "#0000ff"));
  HeadlessCanvas c(atlas_, kFont, 768, 1280);
  c.beginFrame(ViewRect{});
  c.drawSprite(s, 0, 0, 0, 1, 1, 0, kWhite, 1);
  c.drawSprite(s, 1, 100, 0, 1, 1, 0, kWhite, 1);
  // With two frames, index 3 wraps to 1, the blue one, and -2 in the next call wraps to 0, the red
  // one.
  c.drawSprite(s, 3, 200, 0, 1, 1, 0, kWhite, 1);
  c.drawSprite(s, -2, 300, 0, 1, 1, 0, kWhite, 1);
  c.endFrame();
  EXPECT_THAT(c.pixel(50, 50), IsRgb(255, 0, 0));
  EXPECT_THAT(c.pixel(150, 50), IsRgb(0, 0, 255));
  EXPECT_THAT(c.pixel(250, 50), IsRgb(0, 0, 255));
  EXPECT_THAT(c.pixel(350, 50), IsRgb(255, 0, 0));
}

TEST_F(SdlCanvasTest, UnreadablePicturesThrowNamingTheFile) {
  const std::string missing = (dir_ / "missing.svg").string();
  const std::string broken = write("broken.svg", "this is not a picture");
  const std::string empty = write("empty.svg", "");
  // Three ways to fail: no such file, a file with the wrong content and a file of zero bytes.
  for (const std::string& path : {missing, broken, empty}) {
    SCOPED_TRACE(path);
    SpriteAtlas atlas;
    Sprite s;
    s.name = "bad";
    s.frames = {path};
    s.width = s.height = 10;
    atlas.add(s);
    // Building the canvas is outside the try block, so a bad picture must not be an error until it
    // is drawn or preloaded.
    HeadlessCanvas c(atlas, kFont, 100, 100);
    c.beginFrame(ViewRect{});
    try {
      c.drawSprite(s, 0, 0, 0, 1, 1, 0, kWhite, 1);
      ADD_FAILURE() << "no AssetError";
    } catch (const AssetError& e) {
      // Long paths are quoted by their start and their end, the file name.
      EXPECT_NE(std::string(e.what()).find("cannot load " + excerpt(path)), std::string::npos)
          << e.what();
    }
    // A new canvas, so that preload meets the bad file by itself and not in whatever state the
    // failed draw left behind.
    HeadlessCanvas fresh(atlas, kFont, 100, 100);
    EXPECT_THROW(fresh.preload(), AssetError);
  }
}

TEST_F(SdlCanvasTest, MissingFontThrowsNamingTheFile) {
  const std::string font = (dir_ / "nofont.ttf").string();
  const std::string notAFont = write("bad.ttf", "not a font");
  for (const std::string& path : {font, notAFont}) {
    // As with pictures, construction has to succeed with a bad font; the error is due at the first
    // use of the text.
    HeadlessCanvas c(atlas_, path, 100, 100);
    try {
      c.measureText("hello", TextStyle{});
      ADD_FAILURE() << "no AssetError";
    } catch (const AssetError& e) {
      EXPECT_NE(std::string(e.what()).find(excerpt(path)), std::string::npos) << e.what();
    }
    // Asked of the same canvas after the first failure: a font that failed to open must not count
    // as loaded from then on.
    EXPECT_THROW(c.preload(), AssetError);
  }
}

TEST_F(SdlCanvasTest, BackgroundTilesFromTheCanvasOrigin) {
  // Left half red, right half blue, 100 units wide: canvas x in [0, 50) of
  // every tile is red whatever the view.
  const Sprite tile = sprite("tile", svg("tile.svg", "#ffffff", "#0000ff"));
  HeadlessCanvas c(atlas_, kFont, 768, 1280);
  BackgroundLayer layer = clearTo({0, 255, 0});
  // The layer holds only a pointer, so tile has to outlive every drawBackground call made with it.
  layer.sprite = &tile;
  layer.visible = true;
  layer.tileX = layer.tileY = true;
  layer.blend = {255, 0, 0};  // white becomes red, blue becomes black

  c.beginFrame(ViewRect{30, 0, 768, 1280});
  c.drawBackground(layer);
  c.endFrame();
  // Canvas x = 30 + pixel x.
  EXPECT_THAT(c.pixel(5, 5), IsRgb(255, 0, 0));       // x 35: red part
  EXPECT_THAT(c.pixel(40, 5), IsRgb(0, 0, 0));        // x 70: blue part, blended to black
  EXPECT_THAT(c.pixel(100, 700), IsRgb(255, 0, 0));   // x 130: red part of the next tile
  EXPECT_THAT(c.pixel(125, 700), IsRgb(0, 0, 0));     // x 155: its blue part
  EXPECT_THAT(c.pixel(700, 1275), IsRgb(255, 0, 0));  // x 730: tiles reach the far corner

  layer.tileX = layer.tileY = false;  // one picture at (0, 0)
  layer.alpha = 0.5;
  c.beginFrame(ViewRect{});
  c.drawBackground(layer);
  c.endFrame();
  // The white half is tinted red and then mixed evenly with the green clear colour. The two probes
  // after it lie beyond the single 100-unit picture and show the clear colour alone.
  EXPECT_THAT(c.pixel(20, 20), IsRgb(128, 128, 0));
  EXPECT_THAT(c.pixel(150, 20), IsRgb(0, 255, 0));
  EXPECT_THAT(c.pixel(20, 150), IsRgb(0, 255, 0));

  layer.visible = false;
  c.beginFrame(ViewRect{});
  c.drawBackground(layer);
  c.endFrame();
  // Hiding the layer drops its picture but not the clearing; otherwise the mixed colour of the
  // previous frame would still be here.
  EXPECT_THAT(c.pixel(20, 20), IsRgb(0, 255, 0));
}

TEST_F(SdlCanvasTest, ShapesCoverTheirArea) {
  HeadlessCanvas c(atlas_, kFont, 384, 640);  // half scale: canvas (x, y) at pixel (x/2, y/2)
  c.beginFrame(ViewRect{});
  c.drawRect(100, 100, 300, 200, kRed, 1, false);
  // The last argument asks for an outline. In pixels its edges run along x 200 and 300 and y 50
  // and 100, and two of them are probed below.
  c.drawRect(400, 100, 600, 200, {0, 0, 255}, 1, true);
  c.drawCircle(200, 600, 100, {0, 255, 0}, 1);
  // 20 units wide around y 1000, which is pixel rows 495 to 505: row 500 is hit and row 510 is
  // not.
  c.drawLine(100, 1000, 600, 1000, 20, kWhite, 0.5);
  c.endFrame();
  EXPECT_THAT(c.pixel(100, 75), IsRgb(255, 0, 0));
  EXPECT_THAT(c.pixel(155, 75), IsRgb(0, 0, 0));
  EXPECT_THAT(c.pixel(250, 75), IsRgb(0, 0, 0));  // outline: hollow inside
  EXPECT_THAT(c.pixel(250, 50), IsRgb(0, 0, 255));
  EXPECT_THAT(c.pixel(200, 75), IsRgb(0, 0, 255));
  EXPECT_THAT(c.pixel(100, 300), IsRgb(0, 255, 0));
  // The diagonal distance decides: 32 pixels each way is 45.3 from the centre, and 40 each way is
  // 56.6.
  EXPECT_THAT(c.pixel(100 + 32, 300 + 32), IsRgb(0, 255, 0));  // inside the radius of 50 px
  EXPECT_THAT(c.pixel(100 + 40, 300 + 40), IsRgb(0, 0, 0));    // outside it
  EXPECT_THAT(c.pixel(200, 500), IsRgb(128, 128, 128));
  EXPECT_THAT(c.pixel(200, 510), IsRgb(0, 0, 0));
}

TEST_F(SdlCanvasTest, ShadowedSpriteDrawsBlackCopyUpLeftFirst) {
  const Sprite sq = sprite("sq", svg("red.svg", "#ff0000"));
  HeadlessCanvas c(atlas_, kFont, 768, 1280);
  c.beginFrame(ViewRect{});
  c.drawBackground(clearTo(kWhite));
  // The final 6 is the shadow's offset: the black copy covers 294 to 394 on both axes and the
  // picture 300 to 400, so a probe at 296 sees shadow only.
  drawSpriteShadowed(c, sq, 0, 300, 300, 1, 1, 0, kWhite, 1, 6);
  c.endFrame();
  EXPECT_THAT(c.pixel(296, 350), IsRgb(0, 0, 0));
  EXPECT_THAT(c.pixel(350, 296), IsRgb(0, 0, 0));
  // Both squares cover this pixel, so red here shows that the shadow was drawn first.
  EXPECT_THAT(c.pixel(350, 350), IsRgb(255, 0, 0));
  EXPECT_THAT(c.pixel(397, 397), IsRgb(255, 0, 0));  // the picture covers its shadow
  EXPECT_THAT(c.pixel(402, 350), IsRgb(255, 255, 255));
}

TEST_F(SdlCanvasTest, TextLinesBreakAndWrap) {
  HeadlessCanvas c(atlas_, kFont, 540, 900);
  TextStyle st;
  const TextSize one = c.measureText("Ab", st);
  const TextSize other = c.measureText("Cdefg", st);
  ASSERT_GT(one.width, 0);
  ASSERT_GT(one.height, 0);
  // Both '#' and a newline break a line; the block is as wide as its widest line.
  const TextSize two = c.measureText("Ab#Cdefg", st);
  EXPECT_DOUBLE_EQ(two.height, 2 * one.height);
  EXPECT_DOUBLE_EQ(two.width, std::max(one.width, other.width));
  EXPECT_DOUBLE_EQ(c.measureText("Ab\nCdefg", st).height, two.height);

  const double full = c.measureText("one two three", st).width;
  const double firstTwo = c.measureText("one two", st).width;
  // Halfway between the two widths, so "one two" fits and "three" has to move to the second line.
  st.wrapWidth = (full + firstTwo) / 2;
  const TextSize wrapped = c.measureText("one two three", st);
  EXPECT_DOUBLE_EQ(wrapped.height, 2 * one.height);
  // The space at which the line was broken must not add to the width.
  EXPECT_DOUBLE_EQ(wrapped.width, firstTwo);

  st.lineSep = 100;
  // A set line separation replaces the font's own line height: two lines at 100 each.
  EXPECT_DOUBLE_EQ(c.measureText("one two three", st).height, 200);
  // Scales do not change the measurement.
  st.xscale = 3;
  st.yscale = 0.5;
  EXPECT_DOUBLE_EQ(c.measureText("one two three", st).width, firstTwo);

  // Fonts differ in size.
  TextStyle big;
  big.font = Font::font2;
  TextStyle small;
  small.font = Font::font3;
  EXPECT_GT(c.measureText("Ab", big).height, one.height);
  EXPECT_LT(c.measureText("Ab", small).height, one.height);
}

TEST_F(SdlCanvasTest, MeasurementDoesNotDependOnTheOutput) {
  TextStyle st;
  st.wrapWidth = 300;
  const std::string text = "Zelvoro is a game about falling#and rising again, gently";
  HeadlessCanvas small(atlas_, kFont, 270, 450);
  HeadlessCanvas large(atlas_, kFont, 1080, 1800);
  // This view is shown at 5.4 pixels a unit, while the small canvas has not begun a frame at all;
  // both still have to break the text at the same words.
  large.beginFrame(ViewRect{0, 0, 200, 200});  // a very different scale
  const TextSize a = small.measureText(text, st);
  const TextSize b = large.measureText(text, st);
  EXPECT_DOUBLE_EQ(a.width, b.width);
  EXPECT_DOUBLE_EQ(a.height, b.height);
}

struct AlignCase {
  const char* name;
  HAlign h;
  VAlign v;
};

void PrintTo(const AlignCase& c, std::ostream* os) {
  *os << c.name;
}

class SdlCanvasAlignTest : public SdlCanvasTest, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(SdlCanvasAlignTest, TextBlockIsPlacedByItsAlignment) {
  const AlignCase& tc = GetParam();
  // Two scales: glyphs are drawn at output size but cover the same canvas area.
  for (int w : {768, 1152}) {
    SCOPED_TRACE(w);
    // Both widths divide evenly, to 1280 and 1920 pixels of height, so the view fills the output
    // and dividing a pixel position by s gives canvas units.
    HeadlessCanvas c(atlas_, kFont, w, w * 5 / 3);
    const double s = w / 768.0;
    TextStyle st;
    st.halign = tc.h;
    st.valign = tc.v;
    st.color = {255, 255, 0};
    const std::string text = "HMMH#HH";
    const TextSize size = c.measureText(text, st);
    c.beginFrame(ViewRect{});
    c.drawText(384, 640, text, st);
    c.endFrame();
    const Lit box = litBox(c);
    ASSERT_TRUE(box.any());
    // box.right is the last lit pixel itself; its far edge lies one pixel further on.
    const double left = box.left / s, right = (box.right + 1) / s;
    const double top = box.top / s, bottom = (box.bottom + 1) / s;
    EXPECT_LT(box.maxBlue, 10);  // drawn in the style's yellow
    // Glyphs sit inside the measured block, which is placed by the alignment.
    double blockLeft = 384, blockTop = 640;
    // Works out the block's top left corner from the anchor (384, 640): left and top alignment
    // leave it there, the others move it back by half or all of the measured size.
    if (tc.h == HAlign::center) blockLeft -= size.width / 2;
    if (tc.h == HAlign::right) blockLeft -= size.width;
    if (tc.v == VAlign::middle) blockTop -= size.height / 2;
    if (tc.v == VAlign::bottom) blockTop -= size.height;
    // One unit of slack allows for smoothed glyph edges and for positions rounded to pixels.
    EXPECT_GE(left, blockLeft - 1);
    EXPECT_LE(right, blockLeft + size.width + 1);
    EXPECT_GT(right - left, size.width * 0.8);  // the wide first line spans most of it
    EXPECT_GE(top, blockTop - 1);
    EXPECT_LE(bottom, blockTop + size.height + 1);
    EXPECT_GT(bottom - top, size.height * 0.55);  // two lines of capitals
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SdlCanvasAlignTest,
                         ::testing::Values(AlignCase{"leftTop", HAlign::left, VAlign::top},
                                           AlignCase{"centreMiddle", HAlign::center,
                                                     VAlign::middle},
                                           AlignCase{"rightBottom", HAlign::right, VAlign::bottom}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SdlCanvasTest, TextCacheStaysBounded) {
  HeadlessCanvas c(atlas_, kFont, 270, 450);
  c.beginFrame(ViewRect{});
  // Each string is different, so each needs an entry of its own, and they all fall within a single
  // frame: old entries have to go while the frame is still open.
  for (int i = 0; i < 700; ++i) c.drawText(10, 10, "score " + std::to_string(i), TextStyle{});
  c.endFrame();
  EXPECT_EQ(c.cachedTextCount(), SdlCanvas::kTextCacheSize);
  // Invalid UTF-8 is skipped, not fatal.
  c.beginFrame(ViewRect{});
  // The bytes 0xff and 0xfe cannot occur anywhere in valid UTF-8.
  EXPECT_NO_THROW(c.drawText(10, 10, "bad \xff\xfe text", TextStyle{}));
  c.endFrame();
}

TEST_F(SdlCanvasTest, SavePngWritesTheWindowPicture) {
  const Sprite sq = sprite("sq", svg("red.svg", "#ff0000"));
  HeadlessCanvas c(atlas_, kFont);
  ASSERT_EQ(c.width(), 540);
  ASSERT_EQ(c.height(), 900);
  c.beginFrame(ViewRect{});
  // Doubled to 200 units, the sprite covers about 140 pixels at this output's scale, so the pixel
  // at (50, 50) read below is well inside it.
  c.drawSprite(sq, 0, 0, 0, 2, 2, 0, kWhite, 1);
  c.endFrame();
  const std::string path = (dir_ / "shot.png").string();
  std::string error;
  ASSERT_TRUE(c.savePng(path, &error)) << error;
  SDL_Surface* png = IMG_Load(path.c_str());
  ASSERT_NE(png, nullptr) << IMG_GetError();
  EXPECT_EQ(png->w, 540);
  EXPECT_EQ(png->h, 900);
  // The loader picks the pixel format; converting fixes the byte order to red, green, blue, alpha
  // for the reads below.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_RGBA32, 0);
  ASSERT_NE(rgba, nullptr);
  const Uint8* p = static_cast<const Uint8*>(rgba->pixels) + 50 * rgba->pitch + 50 * 4;
  EXPECT_GT(p[0], 250);
  EXPECT_LT(p[1], 5);
  SDL_FreeSurface(rgba);
  SDL_FreeSurface(png);

  // The parent folders do not exist, so the file cannot be created.
  const std::string bad = (dir_ / "no" / "such" / "dir.png").string();
  // Emptied first, so that the last check can only see a message from the failing call.
  error.clear();
  EXPECT_FALSE(c.savePng(bad, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace zel
