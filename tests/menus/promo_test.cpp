// The cross-promotion overlay end to end: the real promotion server and the
// real HTTP on 127.0.0.1, the whole game in-process.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/debug_log.h"
#include "menus/mode_buttons.h"
#include "menus/o_HOUSE_APP.h"
#include "menus/o_menu_controler.h"
#include "services/curl_http.h"
#include "hosts/desktop/picture_decoder.h"
#include "server/promo_server.h"
#include "support/http_fixture.h"
#include "support/test_world.h"

namespace zel {
namespace {

using test::TestGame;
using Kind = RecordingCanvas::Call::Kind;

// Drives a promotion from the download of its picture and store identifier to the touch that ends
// it. PromoSite serves one picture and one identifier under every slot name, and Launch runs a
// game against that address up to the menu. The tests then step the game and compare the overlay's
// fields with the canvas calls, the log and the opened addresses. A server has to be listening
// before its Launch is built, because the constructor takes the address and already runs the game.
// Later tests swap in scripted, silent or refusing servers, and the last two call the identifier
// and file name helpers directly.
constexpr const char* kPromoted = "com.yrtgames.luma";

// The log is kept by address, so it must outlive the returned client. Launch ensures this by
// declaring httpLog before http.
std::unique_ptr<CurlHttp> realHttp(RecordingLog& log,
                                   CurlHttp::Limits limits = CurlHttp::Limits{}) {
  // Shared ownership, because the lambda below keeps its own copy of the pointer: the decoder then
  // lives as long as the callback does, well after this function has returned.
  auto decoder = std::make_shared<PngDecoder>();
  return std::make_unique<CurlHttp>(
      [decoder](const std::string& b, std::string& why) { return decoder->decode(b, why); }, &log,
      true, limits);
}

// The overlay's own lines of the log, from its creation on.
std::vector<std::string> overlayLines(const std::vector<std::string>& all) {
  // No prefix in the list below is the start of another, and a number starts with none of them, so
  // a log line is copied at most once and the order of the log is kept.
  std::vector<std::string> out;
  bool started = false;
  for (const std::string& l : all) {
    if (l == "HOUSE APP object created") started = true;
    if (!started) continue;
    // The letter e admits numbers written with an exponent, such as 1e-05. The empty line has to
    // be excluded by hand, since a search for a foreign character finds none in it and it would
    // pass as a number.
    const bool number = !l.empty() && l.find_first_not_of("0123456789.-e") == std::string::npos;
    for (const char* prefix :
         {"HOUSE APP", "ad drawn", "House ", "App id ", "Loading ", "The same app"})
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    if (number) out.push_back(l);
  }
  return out;
}

// A folder of promotion slot files served by the real server.
class PromoSite {
 public:
  // Every slot gets the same picture and identifier, so the outcome doesn't depend on which slot
  // the overlay draws. The files must exist before the server thread starts.
  PromoSite(int w, int h, const std::string& identifier) {
    root_ = dir_.path() + "/promo";
    std::filesystem::create_directories(root_);
    const std::string png = test::pngBytes(w, h);
    for (int n = 0; n < o_HOUSE_APP::kSlots; ++n) {
      std::ofstream(root_ + "/" + houseSlotFile(OsType::other, n, ".png"), std::ios::binary) << png;
      // The identifier ends in a line break here, yet the tests expect the opened address to end
      // exactly in the identifier, so the overlay has to trim what it receives.
      std::ofstream(root_ + "/" + houseSlotFile(OsType::other, n, ".php")) << identifier << "\n";
    }
    server_ = std::make_unique<PromoServer>(root_, [this](const std::string&) { ++requests; });
    // Port 0 lets the system choose a free port, so tests running side by side don't collide.
    // Binding comes before the thread starts, so base() can give the final address as soon as the
    // constructor returns.
    server_->bind("127.0.0.1", 0);
    thread_ = std::thread([this] { server_->run(); });
  }
  // The server must stop before the join, or the join would wait for run() forever. Without the
  // join, destroying a thread that is still joinable would terminate the program.
  ~PromoSite() {
    server_->stop();
    thread_.join();
  }
  std::string base() const { return server_->baseAddress(); }
  // Atomic because the server's callback raises it while the test's thread reads it.
  std::atomic<int> requests{0};

 private:
  // Declared before the server so that it is destroyed after it: the folder stays in place as long
  // as something may serve from it.
  test::TempDir dir_;
  std::string root_;
  std::unique_ptr<PromoServer> server_;
  std::thread thread_;
};

// One launch of the game against a promotion base, up to its menu.
struct Launch {
  // The default seed is fixed, so a run that depends on random choices, such as the slot, can be
  // repeated.
  explicit Launch(const std::string& base, std::uint64_t seed = 3,
                  CurlHttp::Limits limits = CurlHttp::Limits{})
      : http(realHttp(httpLog, limits)) {
    Settings s;
    s.promo_base = base;
    g = std::make_unique<TestGame>(seed, 540, 900, std::function<void(const std::string&)>{},
                                   http.get(), s);
    // An EXPECT rather than an ASSERT, because a fatal assertion returns from the function and
    // can't be used in a constructor. A launch that fails here still goes on into the test body.
    EXPECT_TRUE(g->runUntilScreen("menu"));
  }
  // Looked up anew on each call, since the overlay can end or be replaced between two steps. Null
  // means there is none at the moment.
  o_HOUSE_APP* overlay() const { return g->first<o_HOUSE_APP>(); }
  // Steps until the overlay waits for a touch (at most `limit` steps).
  bool untilWaiting(int limit = 60) {
    // The state is tested before each step, so an overlay that already waits costs no step. The
    // return below tests once more, for a change made by the last step.
    for (int i = 0; i < limit; ++i) {
      if (overlay() && overlay()->deactivated_all) return true;
      g->run(1);
    }
    return overlay() && overlay()->deactivated_all;
  }
  // Press and release each get a step of their own, so the game sees the button down in one step
  // and up in the next.
  void tap(double x, double y) {
    g->press(x, y);
    g->run(1);
    g->release();
    g->run(1);
  }
  // Counts whole lines that are equal, not prefixes. A line that carries a slot number needs the
  // prefix counts used further down.
  long long logged(const std::string& line) const {
    return std::count(g->log.lines.begin(), g->log.lines.end(), line);
  }

  RecordingLog httpLog;
  std::unique_ptr<CurlHttp> http;
  std::unique_ptr<TestGame> g;
};

TEST(PromoOverlay, TheWholeShow) {
  PromoSite site(480, 720, kPromoted);
  Launch l(site.base());
  o_HOUSE_APP* o = l.overlay();
  ASSERT_NE(o, nullptr);
  // Drawn at random, so it is read here and used to build the expected log lines below.
  const int slot = o->current_check;
  EXPECT_EQ(o->depth, -1000);
  EXPECT_EQ(o->images[0], "_house_aYRT0.png");
  EXPECT_EQ(o->appids[11], "_house_aYRT11.php");

  // The opening, frame by frame: the dimming and the zoom from the centre.
  std::vector<double> zooms;
  // The bound of 40 leaves room for the steps before the picture is displayed on top of the 30
  // frames of the opening. If the overlay never gets to waiting, the loop still ends and the
  // assertion after it fails.
  for (int i = 0; i < 40 && !o->deactivated_all; ++i) {
    l.g->run(1);
    const auto pictures = l.g->canvas.find(Kind::picture);
    if (!o->displayed) {
      EXPECT_TRUE(pictures.empty());
      continue;
    }
    ASSERT_EQ(pictures.size(), 1u);
    const auto* p = pictures[0];
    // Dividing by the final scale leaves the animation's share alone, from just above 0 up to 1.
    const double zoom = p->xscale / o->scale;
    zooms.push_back(zoom);
    // The picture is placed by its top left corner, so growing from the centre means moving that
    // corner by half of the missing size. The full width is 568 units: at zoom 0.5 the picture is
    // 284 wide and starts 142 to the right of xpos, at 242.
    EXPECT_DOUBLE_EQ(p->x, o->xpos + o->sprw * o->scale * (1 - zoom) / 2);
    EXPECT_DOUBLE_EQ(p->y, o->ypos + o->sprh * o->scale * (1 - zoom) / 2);
    EXPECT_EQ(p->name, "480x720");
    const auto dims = l.g->canvas.find(Kind::rect);
    ASSERT_FALSE(dims.empty());
    // The dimming follows the same progress as the zoom and reaches 0.8 at full size.
    EXPECT_NEAR(dims[0]->alpha, 0.8 * o_HOUSE_APP::zoomProgress(o->delay), 1e-12);
    EXPECT_EQ(dims[0]->x, l.g->state().bLeftX);
    EXPECT_EQ(dims[0]->y2, l.g->state().bDownY);
    // No close mark until the opening is over.
    EXPECT_EQ(l.g->canvas.find(Kind::sprite, "s_circle_cross").empty(), o->delay > 0);
  }
  ASSERT_EQ(o->deactivated_all, 1);
  ASSERT_EQ(zooms.size(), 30u);
  // The zoom takes only the first half of the opening: frame 0 shows 1/15, frame 14 reaches 15/15,
  // and the 15 frames after that stay at full size while the delay runs out.
  for (int f = 0; f < 30; ++f) {
    SCOPED_TRACE(f);
    EXPECT_NEAR(zooms[static_cast<std::size_t>(f)], std::min((f + 1) / 15.0, 1.0), 1e-12);
  }

  // Fitted with 100 units to spare, centred on the canvas.
  EXPECT_EQ(o->sprw, 480);
  EXPECT_EQ(o->sprh, 720);
  // The canvas is 768 by 1280, so 568 by 1080 units remain inside the margins. The width allows
  // 568 / 480, about 1.18, and the height 1080 / 720 = 1.5. The smaller one wins, which makes the
  // picture 852 high and puts its top at 214.
  EXPECT_DOUBLE_EQ(o->scale, 568.0 / 480);
  EXPECT_DOUBLE_EQ(o->xpos, 100);
  EXPECT_DOUBLE_EQ(o->ypos, (1280 - 720 * 568.0 / 480) / 2);

  // Only the overlay is left: the menu neither steps nor draws, Back does nothing.
  EXPECT_TRUE(l.g->first<o_menu_controler>()->suspended());
  // On the bare menu Back would end the program, so an unfinished world shows that the key never
  // got there.
  l.g->key(Key::Back);
  l.g->run(3);
  EXPECT_FALSE(l.g->world->finished());
  EXPECT_EQ(l.g->world->screenName(), "menu");
  EXPECT_TRUE(l.g->canvas.find(Kind::sprite, "s_title").empty());
  ASSERT_EQ(l.g->canvas.find(Kind::sprite, "s_circle_cross").size(), 1u);
  EXPECT_EQ(l.g->canvas.find(Kind::sprite, "s_circle_cross")[0]->x, o->closeX());

  // Every line of the show, in order.
  const std::string n = std::to_string(slot);
  std::vector<std::string> expected = {"HOUSE APP object created",
                                       "ad drawn" + n,
                                       "House image " + n + " requested",
                                       "1",
                                       "HOUSE APP image loaded",
                                       "App id " + n + " requested",
                                       "30",
                                       "HOUSE APP url loaded",
                                       "30",
                                       "House ad ready displaying",
                                       numberText(1 - 14 / 15.0)};
  // A step logs the delay, lowers it and then logs the zoom for the lowered value. For 29 that is
  // "29" followed by 1 - 13/15, because the delay is 28 by then. From "16" on the max() holds the
  // zoom at 1. The step that logs "1" brings the delay to 0 and logs no zoom, so "0" comes next.
  for (int d = 29; d >= 2; --d) {
    expected.push_back(std::to_string(d));
    expected.push_back(numberText(1 - std::max(d - 1 - 15, 0) / 15.0));
  }
  expected.push_back("1");
  const auto lines = overlayLines(l.g->log.lines);
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
  EXPECT_EQ(lines[expected.size()], "0");
  EXPECT_EQ(site.requests, 2);  // the picture, then the identifier

  // A touch on the close mark: gone, the menu back, nothing opened.
  l.tap(o->closeX(), o->closeY());
  EXPECT_EQ(l.overlay(), nullptr);
  EXPECT_EQ(l.logged("House add dismissed"), 1);
  EXPECT_EQ(l.logged("HOUSE APP object destroyed"), 1);
  EXPECT_TRUE(l.g->urls.opened.empty());
  EXPECT_FALSE(l.g->first<o_menu_controler>()->suspended());
  EXPECT_FALSE(l.g->canvas.find(Kind::sprite, "s_title").empty());
}

TEST(PromoOverlay, FitsEveryPictureWithAMarginAndCentresIt) {
  struct Case {
    int w, h;
    double scale, xpos, ypos;
  };
  // The scale is the smaller of 568 / w and 1080 / h. For 300 by 1000 that is 1.08 against 1.89,
  // so the picture is 324 wide and touches the upper and lower margins. For 1000 by 200 it is
  // 0.568 against 5.4, giving a height of 113.6. For 2 by 1 it is 284 against 1080.
  const std::vector<Case> cases = {
      {300, 1000, 1.08, (768 - 324) / 2.0, 100},    // tall: the height decides
      {1000, 200, 0.568, 100, (1280 - 113.6) / 2},  // wide: reduced
      {2, 1, 284, 100, (1280 - 284) / 2.0},         // the smallest shown: enlarged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    PromoSite site(c.w, c.h, kPromoted);
    Launch l(site.base());
    ASSERT_TRUE(l.untilWaiting());
    const o_HOUSE_APP& o = *l.overlay();
    EXPECT_NEAR(o.scale, c.scale, 1e-9);
    EXPECT_NEAR(o.xpos, c.xpos, 1e-9);
    EXPECT_NEAR(o.ypos, c.ypos, 1e-9);
  }
}

TEST(PromoOverlay, TheCloseMarksSquareDismissesAndEverywhereElseOpensTheStore) {
  PromoSite site(480, 720, kPromoted);
  struct Case {
    const char* what;
    double dx, dy;  // from the close mark's centre, or from the canvas origin when absolute
    bool absolute;
    bool dismissed;
  };
  // The mark reacts in a square that reaches 50 units to each side, edge included: the corner at
  // (50, -50) is about 71 units from the centre and still dismisses, while 51 along one axis
  // doesn't. The picture covers y from 214 to 1066, so 1150 lies below it and still opens the
  // store.
  const std::vector<Case> cases = {
      {"centre", 0, 0, false, true},
      {"50 right, 50 up", 50, -50, false, true},
      {"50 left, 50 down", -50, 50, false, true},
      {"51 right", 51, 0, false, false},
      {"51 up", 0, -51, false, false},
      {"inside the picture", 384, 640, true, false},
      {"outside the picture", 384, 1150, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A tap ends the overlay, so each case needs a launch of its own. The site can be shared
    // because it only serves files.
    Launch l(site.base());
    ASSERT_TRUE(l.untilWaiting());
    o_HOUSE_APP& o = *l.overlay();
    const double x = c.absolute ? c.dx : o.closeX() + c.dx;
    const double y = c.absolute ? c.dy : o.closeY() + c.dy;
    l.tap(x, y);
    EXPECT_EQ(l.overlay(), nullptr);
    EXPECT_EQ(l.logged("House add dismissed"), c.dismissed ? 1 : 0);
    EXPECT_EQ(l.logged("House add clicked"), c.dismissed ? 0 : 1);
    // The address is the store prefix with the bare identifier behind it. Comparing the whole list
    // also catches a page that is opened twice.
    const std::vector<std::string> page = {l.g->game->settings.store_prefix_desktop + kPromoted};
    EXPECT_EQ(l.g->urls.opened, c.dismissed ? std::vector<std::string>{} : page);
    // The touch was the overlay's: it reaches nothing below.
    EXPECT_EQ(l.g->world->screenName(), "menu");
    EXPECT_FALSE(l.g->first<o_menu_controler>()->suspended());
  }
}

TEST(PromoOverlay, PressesDuringTheOpeningReachTheMenu) {
  PromoSite site(480, 720, kPromoted);
  Launch l(site.base());
  // Stops once the delay is below 20, with the opening well under way. The assertion below makes
  // sure that it isn't over yet, since a waiting overlay would take the tap itself.
  for (int i = 0; i < 20 && !(l.overlay() && l.overlay()->delay < 20); ++i) l.g->run(1);
  ASSERT_TRUE(l.overlay() && l.overlay()->displayed && l.overlay()->delay > 0);
  const auto* classic = l.g->first<o_button_play>();
  l.tap(classic->x, classic->y);
  EXPECT_EQ(l.g->world->screenName(), "game");
  // Leaving the menu takes the half-open overlay with it, and the tap that started the game
  // doesn't count as a touch on the promotion.
  EXPECT_EQ(l.overlay(), nullptr);
  EXPECT_EQ(l.logged("HOUSE APP object destroyed"), 1);
  EXPECT_TRUE(l.g->urls.opened.empty());
}

// Each overlay that finds the game itself starts over with a slot not
// drawn yet; once every slot has offered the game, it ends.
TEST(PromoOverlay, TheGamesOwnIdentifierOnEverySlotTriesEachSlotOnceThenEnds) {
  // The default settings also give the launched game its store identifier, so each slot offers the
  // game to itself.
  PromoSite site(480, 720, Settings{}.store_id);
  Launch l(site.base());
  l.g->run(120);
  EXPECT_EQ(l.g->world->count<o_HOUSE_APP>(), 0);
  EXPECT_EQ(site.requests, 2 * o_HOUSE_APP::kSlots);  // a picture and an identifier each
  std::set<std::string> drawn;
  for (const std::string& line : l.g->log.lines)
    if (line.rfind("ad drawn", 0) == 0) drawn.insert(line);
  // Taken together with the count below, this proves that no slot repeats: there are kSlots draws
  // in all, and as many different lines among them.
  EXPECT_EQ(drawn.size(), std::size_t{o_HOUSE_APP::kSlots});
  // Matched by prefix, because "ad drawn" is followed by the slot number. The last overlay logs
  // "The same app recreate" too, although no other follows it, so all four counts are equal.
  for (const char* line : {"ad drawn", "The same app recreate", "HOUSE APP object created",
                           "HOUSE APP object destroyed"})
    EXPECT_EQ(std::count_if(l.g->log.lines.begin(), l.g->log.lines.end(),
                            [&](const std::string& s) { return s.rfind(line, 0) == 0; }),
              o_HOUSE_APP::kSlots)
        << line;
  EXPECT_TRUE(l.g->canvas.find(Kind::picture).empty());
  // The menu works on.
  const auto* classic = l.g->first<o_button_play>();
  l.tap(classic->x, classic->y);
  EXPECT_EQ(l.g->world->screenName(), "game");
}

TEST(PromoOverlay, WithoutANetworkNothingShowsAndNothingIsTriedAgain) {
  Settings settings;
  settings.promo_base = "http://promo.test/app_promo/";
  // With no HTTP client passed in, the game's requests are recorded in g.offline, where they can
  // be counted.
  TestGame g(3, 540, 900, {}, nullptr, settings);
  ASSERT_TRUE(g.runUntilScreen("menu"));
  g.run(40);
  ASSERT_NE(g.first<o_HOUSE_APP>(), nullptr);
  EXPECT_EQ(g.first<o_HOUSE_APP>()->displayed, 0);
  EXPECT_TRUE(g.canvas.find(Kind::picture).empty());
  EXPECT_FALSE(g.first<o_menu_controler>()->suspended());
  // Only the picture of the drawn slot was asked for. The identifier is requested after a picture
  // has loaded, so it never gets its turn.
  ASSERT_EQ(g.offline.requests.size(), 1u);
  EXPECT_EQ(g.offline.requests[0].url,
            settings.promo_base +
                g.first<o_HOUSE_APP>()
                    ->images[static_cast<std::size_t>(g.first<o_HOUSE_APP>()->current_check)]);
  // Leaves the menu and enters it again within the same launch. No overlay is there afterwards and
  // the request count stays at 1.
  g.world->goToScreen("game");
  g.run(2);
  g.world->goToScreen("menu");
  g.run(40);
  EXPECT_EQ(g.first<o_HOUSE_APP>(), nullptr);
  EXPECT_EQ(g.offline.requests.size(), 1u);
}

// --- Hostile servers ------------------------------------------------------------

std::string bigPng(std::size_t size) {
  // Starts with a valid 4 by 4 picture and pads it with zeros, so that the size is the reason for
  // a refusal. The size must be larger than the picture itself, or resize() would cut it off.
  std::string b = test::pngBytes(4, 4);
  b.resize(size, '\0');
  return b;
}

// A PNG that declares 100000 x 100000 pixels over a few bytes of zeros.
std::string bombPng() {
  // The length is given because the text holds zero bytes, and a plain C string would end at the
  // first of them. The 16 bytes are the 8 of the signature, 4 of the chunk length and 4 of the
  // chunk name.
  std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // PNG stores numbers with the highest byte first, so 100000, which is 0x000186A0, is written as
  // 00 01 86 A0. Decoded at three bytes a pixel, the picture would need about 30 GB.
  for (std::uint32_t v : {100000u, 100000u})
    for (int s = 24; s >= 0; s -= 8) b += static_cast<char>((v >> s) & 0xff);
  b += std::string("\x08\x02\x00\x00\x00\0\0\0\0", 9);
  b += std::string(2000, '\0');
  return b;
}

TEST(PromoOverlay, HostileAnswersNeverShowAnythingBad) {
  const std::string png = test::pngBytes(480, 720);
  struct Case {
    std::string what;
    std::function<void(httplib::Response&)> picture;
    std::function<void(httplib::Response&)> identifier;
    int pictureRequests;
    int identifierRequests;
    bool ended;  // given up; otherwise alive, hidden, unless `shown`
    bool shown;
  };
  auto status = [](int code) { return [code](httplib::Response& r) { r.status = code; }; };
  // The text is captured by value, since the handler runs long after the argument is gone.
  auto body = [](std::string text, const char* type = "text/plain") {
    return [text, type](httplib::Response& r) { r.set_content(text, type); };
  };
  const auto goodPicture = body(png, "image/png");
  const auto goodId = body(kPromoted);
  // A failed status ends the requests at once and leaves the overlay alive but hidden. An answer
  // that arrives and is unusable is asked for again: once for a picture, three times for an
  // identifier, and then the overlay ends. An identifier needs more than 10 characters, hence the
  // pair of 10 and 11. The one without a dot has 15, so its length isn't what fails it.
  const std::vector<Case> cases = {
      {"picture 404", status(404), goodId, 1, 0, false, false},
      {"picture 500", status(500), goodId, 1, 0, false, false},
      {"1-pixel picture", body(test::pngBytes(1, 1), "image/png"), goodId, 2, 0, true, false},
      {"1 pixel wide", body(test::pngBytes(1, 50), "image/png"), goodId, 2, 0, true, false},
      {"2 by 1 pixels", body(test::pngBytes(2, 1), "image/png"), goodId, 1, 1, false, true},
      {"garbage bytes", body("\x01\x02garbage\xff", "image/png"), goodId, 2, 0, true, false},
      {"decompression bomb", body(bombPng(), "image/png"), goodId, 2, 0, true, false},
      {"picture over 4 MiB", body(bigPng((4u << 20) + 1), "image/png"), goodId, 2, 0, true, false},
      {"identifier 404", goodPicture, status(404), 1, 1, false, false},
      {"identifier of 10 characters", goodPicture, body("com.abc.de"), 1, 4, true, false},
      {"identifier of 11 characters", goodPicture, body("com.abc.def"), 1, 1, false, true},
      {"white space around", goodPicture, body(" \t com.yrtgames.luma \r\n"), 1, 1, false, true},
      {"empty identifier", goodPicture, body(""), 1, 4, true, false},
      {"with &", goodPicture, body("com.yrtgames.a&b=c"), 1, 4, true, false},
      {"with /", goodPicture, body("com.yrtgames/../evil"), 1, 4, true, false},
      {"with :", goodPicture, body("com.yrtgames:evil"), 1, 4, true, false},
      {"with a space", goodPicture, body("com.yrtgames evil.app"), 1, 4, true, false},
      {"with a scheme", goodPicture, body("https://evil.example/app"), 1, 4, true, false},
      {"javascript", goodPicture, body("javascript:alert(1)"), 1, 4, true, false},
      {"a part starting with a digit", goodPicture, body("com.yrtgames.1up"), 1, 4, true, false},
      {"one part only", goodPicture, body("yrtgameslumarun"), 1, 4, true, false},
      {"identifier over 4 KiB", goodPicture, body("com." + std::string(5000, 'a')), 1, 4, true,
       false},
      {"not text", goodPicture, body(std::string("com.yrtgames.\xff\xfe")), 1, 4, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::LocalServer server;
    std::atomic<int> pictures{0}, identifiers{0};
    // The pattern takes any slot number, because the drawn slot is random. Pictures are fetched
    // with GET and identifiers with POST, so each handler counts one kind.
    server.server.Get(R"(/app_promo/_house_aYRT\d+\.png)",
                      [&](const httplib::Request&, httplib::Response& r) {
                        ++pictures;
                        c.picture(r);
                      });
    server.server.Post(R"(/app_promo/_house_aYRT\d+\.php)",
                       [&](const httplib::Request&, httplib::Response& r) {
                         ++identifiers;
                         c.identifier(r);
                       });
    server.start();
    Launch l(server.url("/app_promo/"));
    l.g->run(50);
    EXPECT_EQ(pictures, c.pictureRequests);
    EXPECT_EQ(identifiers, c.identifierRequests);
    EXPECT_EQ(l.overlay() == nullptr, c.ended);
    EXPECT_EQ(l.logged("HOUSE APP object destroyed"), c.ended ? 1 : 0);
    if (!c.ended) {
      EXPECT_EQ(l.overlay()->displayed, c.shown ? 1 : 0);
    }
    // An overlay that shows nothing must not hold the menu either, whether it has ended or stays
    // hidden.
    if (!c.shown) {
      EXPECT_TRUE(l.g->canvas.find(Kind::picture).empty());
      EXPECT_FALSE(l.g->first<o_menu_controler>()->suspended());
    }
    EXPECT_TRUE(l.g->urls.opened.empty());
    // The retries, as the log tells them.
    EXPECT_EQ(std::count_if(l.g->log.lines.begin(), l.g->log.lines.end(),
                            [](const std::string& s) { return s.rfind("Loading image ", 0) == 0; }),
              c.pictureRequests - 1);
    EXPECT_EQ(
        std::count_if(l.g->log.lines.begin(), l.g->log.lines.end(),
                      [](const std::string& s) { return s.rfind("Loading app id ", 0) == 0; }),
        std::max(c.identifierRequests - 1, 0));
  }
}

TEST(PromoOverlay, DeadServersLeaveItHiddenAndTheMenuWorking) {
  // One that takes the connection and never answers, one that refuses it.
  const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and the system picks one; getsockname() below reads back which. The
  // socket listens but never accepts: the system completes the connection by itself, and the
  // client then waits for an answer that doesn't come.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len);
  const std::vector<std::pair<std::string, int>> servers = {{"never answers", ntohs(a.sin_port)},
                                                            {"refused", test::closedPort()}};
  for (const auto& [what, port] : servers) {
    SCOPED_TRACE(what);
    // Passes limits of its own in place of the defaults, which bounds the wait for the silent
    // server.
    Launch l("http://127.0.0.1:" + std::to_string(port) + "/app_promo/", 3, {300, 600});
    l.g->run(10);
    ASSERT_NE(l.overlay(), nullptr);
    EXPECT_EQ(l.overlay()->displayed, 0);
    EXPECT_EQ(l.logged("HOUSE APP image loaded"), 0);
    // The failed request must be finished, not still open in the background.
    EXPECT_EQ(l.http->pending(), 0);
    const auto* classic = l.g->first<o_button_play>();
    l.tap(classic->x, classic->y);
    EXPECT_EQ(l.g->world->screenName(), "game");
  }
  ::close(silent);
}

TEST(PromoIdentifiers, TheStoresOwnForms) {
  struct Case {
    OsType os;
    const char* id;
    bool ok;
  };
  // Outside iOS an identifier is at least two parts joined by single dots. A part starts with a
  // letter and may go on with letters, digits and underscores, but not with a hyphen. On iOS it is
  // a lower-case "id" followed by digits alone, at least one. This check passes "a.b", so the
  // overlay's demand for more than 10 characters is a separate rule.
  const std::vector<Case> cases = {
      {OsType::other, "com.yrtgames.luma", true},
      {OsType::android, "a.b", true},
      {OsType::other, "com.yrt_games.Luma2", true},
      {OsType::other, "com", false},
      {OsType::other, "com..luma", false},
      {OsType::other, ".com.luma", false},
      {OsType::other, "com.luma.", false},
      {OsType::other, "com._luma", false},
      {OsType::other, "com.luma-run", false},
      {OsType::other, "id1489237650", false},
      {OsType::ios, "id1489237650", true},
      {OsType::ios, "id", false},
      {OsType::ios, "id12a", false},
      {OsType::ios, "com.yrtgames.luma", false},
      {OsType::ios, "ID1489237650", false},
  };
  for (const Case& c : cases) EXPECT_EQ(storeIdentifier(c.os, c.id), c.ok) << c.id;
}

TEST(PromoSlots, NamesFollowTheSystem) {
  EXPECT_EQ(houseSlotFile(OsType::ios, 0, ".png"), "_house_iYRT0.png");
  EXPECT_EQ(houseSlotFile(OsType::ios, 11, ".php"), "_house_iYRT11.php");
  // Only iOS has names of its own; the other systems share one set of slot files.
  for (OsType os : {OsType::android, OsType::windows, OsType::other})
    EXPECT_EQ(houseSlotFile(os, 7, ".php"), "_house_aYRT7.php");
}

}  // namespace
}  // namespace zel
