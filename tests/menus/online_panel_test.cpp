// The online panel through the real screens: opened from the leaderboards
// view, names typed through the text entry, the switch and the poster, and
// the choice kept for the next launch.
#include "menus/online_panel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/player_identity.h"
#include "menus/buttons.h"
#include "menus/leaderboard_view.h"
#include "replay/online_scores.h"
#include "replay/score_outbox.h"
#include "support/test_world.h"

namespace zel {
namespace {

// HTTP that keeps every request and answers none of them.
class KeptHttp : public HttpService {
 public:
  std::vector<HttpRequest> asked;
  int request(const Entity&, HttpRequest r) override {
    asked.push_back(std::move(r));
    // Request numbers count from 1, as the size is taken after the push.
    return static_cast<int>(asked.size());
  }
  // With nothing delivered, requests stay unanswered for the whole test. What is checked is
  // therefore what was asked, not what an answer would lead to.
  void deliver() override {}
  // Returns copies, so a list taken earlier does not grow when more requests are made.
  std::vector<HttpRequest> posts() const {
    std::vector<HttpRequest> out;
    for (const HttpRequest& r : asked)
      if (r.method == "POST") out.push_back(r);
    return out;
  }
};

// Leaves the score server at its default, so the panel begins with no address to post to.
Settings offline() {
  Settings s;
  s.promo_base = "http://127.0.0.1:1/";
  return s;
}

// Written without a closing slash, since the tests append "/api/v1/..." to it directly.
constexpr const char* kServer = "http://scores.test:8080";
constexpr const char* kRunA = "20261201-100000-classic-120.replay";
constexpr const char* kRunB = "20261201-100500-rush-80.replay";

struct PanelGame {
  // `before` is called with the new game's storage folder ahead of the launch, which lets a test
  // put files there for the game to find.
  explicit PanelGame(const std::function<void(const std::string&)>& before = {},
                     Settings settings = offline())
      : game(1, 540, 900, before, &http, std::move(settings)) {
    EXPECT_TRUE(game.runUntilScreen("menu"));
    game.endPromotion();
  }
  // Press and release each get a step of their own, so the game sees the touch go down and come up
  // as two events.
  void tap(double x, double y) {
    game.press(x, y);
    game.run(1);
    game.release();
    game.run(1);
  }
  void tap(const o_online_panel::Box& b) { tap((b.left + b.right) / 2, (b.top + b.bottom) / 2); }
  // Through the menu's podium and the view's globe, as a player goes.
  o_online_panel& open() {
    const auto* boards = game.first<o_button_leaderboards>();
    // EXPECT reports a missing button; ASSERT cannot be used in a function that returns a value.
    EXPECT_NE(boards, nullptr);
    tap(boards->x, boards->y);
    const auto* globe = game.first<o_button_online>();
    EXPECT_NE(globe, nullptr);
    tap(globe->x, globe->y);
    EXPECT_NE(game.first<o_leaderboard_view>(), nullptr) << "the view stays under the panel";
    return panel();
  }
  o_online_panel& panel() {
    auto* p = game.first<o_online_panel>();
    EXPECT_NE(p, nullptr);
    return *p;
  }
  void type(const std::string& text) {
    game.type(text);
    game.run(1);
  }
  void typeKey(TextEdit e) {
    game.typeKey(e);
    game.run(1);
  }
  // The first Back closes the panel and the second the view beneath it. No field may be open for
  // typing, or the first Back would be spent on leaving that field.
  void closeAll() {
    game.key(Key::Back);
    game.run(2);
    game.key(Key::Back);
    game.run(2);
  }
  // Goes to another screen and back so that the menu is entered afresh. The posting test calls
  // this after queueing a run and then looks for the request.
  void enterMenu() {
    game.world->goToScreen("balls");
    game.run(1);
    game.world->goToScreen("menu");
    game.run(1);
  }
  // Gives nothing both when the file is absent and when its text does not parse, so a comparison
  // with an expected choice fails in either case.
  std::optional<OnlineChoice> saved() const {
    const auto text = game.storage.read(kOnlineChoiceFile);
    return text ? parseOnlineChoice(*text) : std::nullopt;
  }

  // Must come before game, whose constructor takes its address, and so be destroyed after it.
  KeptHttp http;
  test::TestGame game;
};

TEST(OnlinePanel, ANameIsTypedAndKeptAsTheBoardWouldTakeIt) {
  using E = TextEdit;
  struct Step {
    std::optional<E> key;  // else an insert of `text`
    std::string text;
  };
  auto typed = [](std::string t) { return Step{std::nullopt, std::move(t)}; };
  auto key = [](E e) { return Step{e, {}}; };
  // In the second case one erase takes the whole two-byte "ë": "Zoë" becomes "Zo", and "e K" then
  // makes "Zoe K". The control character case splits its literal after \x01 because a hex escape
  // takes in all the hex digits that follow, and the C would otherwise become part of it.
  const struct {
    const char* what;
    std::vector<Step> steps;
    // Empty means that no name of the player's own is kept, whether it was erased, refused or
    // cancelled.
    std::string name;  // kept
    // True just for the refused name: the field stays open there, while submit and cancel close it
    // in the other cases.
    bool stillTyping;
    const char* note;
  } cases[] = {
      {"multibyte", {typed("Zoë 東京"), key(E::submit)}, "Zoë 東京", false, ""},
      {"typed in pieces, one erased",
       {typed("Zoë"), key(E::erase), typed("e K"), key(E::submit)},
       "Zoe K",
       false,
       ""},
      {"21 characters: the 21st is not taken",
       {typed(std::string(21, 'a')), key(E::submit)},
       std::string(20, 'a'),
       false,
       ""},
      {"control characters are not taken",
       {typed("A\tB\x01"
              "C\n"),
        key(E::submit)},
       "ABC",
       false,
       ""},
      {"erased to empty: the default name",
       {typed("Bo"), key(E::erase), key(E::erase), key(E::submit)},
       "",
       false,
       ""},
      {"blank is refused and stays to be put right",
       {typed("   "), key(E::submit)},
       "",
       true,
       o_online_panel::kNameRefused},
      {"Escape keeps the old name", {typed("Bo"), key(E::cancel)}, "", false, ""},
  };
  // Each case starts a new game, so a name kept by one cannot show up in the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PanelGame g;
    o_online_panel& p = g.open();
    g.tap(p.layout().name);
    ASSERT_EQ(p.editing(), o_online_panel::Field::name);
    ASSERT_TRUE(g.game.textEntry.open());
    // The limit counts characters, not bytes: "Zoë 東京" is 6 characters but 11 bytes in UTF-8.
    EXPECT_EQ(g.game.textEntry.field().maxChars, 20u);
    for (const Step& s : c.steps) {
      if (s.key)
        g.typeKey(*s.key);
      else
        g.type(s.text);
    }
    // The panel's own state and the platform's text entry must agree; an entry left open would go
    // on taking keys for no field.
    EXPECT_EQ(p.editing() != o_online_panel::Field::none, c.stillTyping);
    EXPECT_EQ(g.game.textEntry.open(), c.stillTyping);
    EXPECT_EQ(p.note(), c.note);
    // A refused or cancelled text must not reach the game's choice, though it was typed into the
    // field.
    EXPECT_EQ(g.game.game->online.name, c.name);
    EXPECT_TRUE(c.name.empty() || validPlayerName(c.name));
    if (!c.name.empty()) {
      // The three values are the posting switch, the name and the server address. Keeping a name
      // must leave the other two as they were.
      EXPECT_EQ(g.saved(), (OnlineChoice{false, c.name, ""}));
    }
    // With no name kept, the name in use is derived from the public id, which itself comes from
    // the test's fixed token, so the expected text is the same on each run.
    EXPECT_EQ(g.game.game->playerName(),
              c.name.empty() ? defaultPlayerName(publicPlayerId(test::kTestPlayerToken)) : c.name);
    EXPECT_FALSE(g.game.canvas.find(RecordingCanvas::Call::Kind::text, "POST MY RUNS").empty());
    // Back while typing leaves the field; then it closes the panel only.
    if (c.stillTyping) {
      g.game.key(Key::Back);
      g.game.run(1);
      EXPECT_EQ(g.game.game->online.name, c.name);
      EXPECT_FALSE(g.game.textEntry.open());
    }
    g.game.key(Key::Back);
    g.game.run(2);
    EXPECT_EQ(g.game.first<o_online_panel>(), nullptr);
    EXPECT_FALSE(g.game.textEntry.open());
    EXPECT_NE(g.game.first<o_leaderboard_view>(), nullptr);
  }
}

TEST(OnlinePanel, RunsArePostedOnlyWhileTheSwitchIsOnAndTheChoiceOutlivesTheLaunch) {
  PanelGame g;
  o_online_panel& p = g.open();
  // Nothing to post to yet.
  g.tap(p.layout().toggle);
  // Without an address the switch does not turn on; the panel explains why in its note instead.
  EXPECT_EQ(p.note(), o_online_panel::kServerFirst);
  EXPECT_FALSE(g.game.game->online.posting);
  g.tap(p.layout().server);
  ASSERT_EQ(p.editing(), o_online_panel::Field::server);
  g.type("scores.test");
  g.typeKey(TextEdit::submit);
  // An address without a scheme is refused and its text stays in the field.
  EXPECT_EQ(p.note(), o_online_panel::kServerRefused);
  // "scores.test" has 11 characters, so 11 erases empty the field before the full address is
  // typed.
  for (int i = 0; i < 11; ++i) g.typeKey(TextEdit::erase);
  g.type(kServer);
  g.tap(p.layout().toggle);  // keeps the address as Enter would, then turns on
  EXPECT_EQ(p.editing(), o_online_panel::Field::none);
  EXPECT_EQ(g.game.game->scoreServer(), kServer);
  EXPECT_TRUE(g.game.game->online.posting);
  EXPECT_EQ(g.saved(), (OnlineChoice{true, "", kServer}));
  ASSERT_NE(g.game.first<o_online_scores>(), nullptr);
  EXPECT_TRUE(g.game.first<o_online_scores>()->active());
  EXPECT_TRUE(g.http.posts().empty()) << "nothing until a run is kept";

  // Closing the panel asks the new server for its boards.
  g.game.key(Key::Back);
  g.game.run(2);
  auto asked = [&](const std::string& url) {
    return std::any_of(g.http.asked.begin(), g.http.asked.end(),
                       [&](const HttpRequest& r) { return r.url == url; });
  };
  // The view was opened before an address existed, so this request can only come from the panel's
  // closing.
  EXPECT_TRUE(asked(std::string(kServer) + "/api/v1/boards/0?limit=10"));
  g.game.key(Key::Back);
  g.game.run(2);

  queueForScoreServer(*g.game.world, kRunA, "replay A");  // a run ended
  g.enterMenu();
  const std::vector<HttpRequest> posts = g.http.posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].url, std::string(kServer) + "/api/v1/runs");
  EXPECT_EQ(posts[0].body, "replay A");
  // Copied into a map so that a header can be looked up by name, whatever its place in the list.
  std::map<std::string, std::string> headers(posts[0].headers.begin(), posts[0].headers.end());
  EXPECT_EQ(headers["X-Player-Name"], defaultPlayerName(publicPlayerId(test::kTestPlayerToken)));

  // Off: the poster goes, and a run kept meanwhile is never sent.
  g.tap(g.open().layout().toggle);
  EXPECT_FALSE(g.game.game->online.posting);
  EXPECT_EQ(g.game.first<o_online_scores>(), nullptr);
  g.closeAll();
  queueForScoreServer(*g.game.world, kRunB, "replay B");
  g.enterMenu();
  // Still the one post of replay A, since the count covers the whole game and not just the time
  // since the switch went off.
  EXPECT_EQ(g.http.posts().size(), 1u);
  // The outbox is read again from the folder. Replay B must not be waiting there, or turning the
  // switch on later would send a run finished while it was off.
  const auto waiting = ScoreOutbox(g.game.storage).names();
  EXPECT_EQ(std::find(waiting.begin(), waiting.end(), kRunB), waiting.end());

  // On again under a name: the next launch on the folder posts as it was left.
  o_online_panel& again = g.open();
  g.tap(again.layout().toggle);
  g.tap(again.layout().name);
  g.type("Zoë");
  g.typeKey(TextEdit::submit);
  nlohmann::json poster;
  // The poster's state is read through its field dump, which shows the new name without a further
  // run having to be posted.
  g.game.first<o_online_scores>()->dumpFields(poster);
  EXPECT_EQ(poster["name"], "Zoë") << "the name follows at once";
  const std::string folder = g.game.storage.dir();
  // Just the choice file is carried over, so whatever the second launch knows about posting comes
  // from it.
  PanelGame next([&](const std::string& dir) {
    std::filesystem::copy_file(folder + "/online.json", dir + "/online.json");
  });
  EXPECT_EQ(next.game.game->online, (OnlineChoice{true, "Zoë", kServer}));
  ASSERT_NE(next.game.first<o_online_scores>(), nullptr);
  EXPECT_TRUE(next.game.first<o_online_scores>()->active());
}

// In a page served by a score server the address is that server's: shown,
// never typed, and posting needs no address typed first.
TEST(OnlinePanel, AnAddressTheHostFixesIsShownButNotTyped) {
  PanelGame g;
  // Set after the game has reached the menu but before the panel opens; the panel must take it
  // into account from there.
  g.game.device.fixedScoreServer = "http://127.0.0.1:8080";
  o_online_panel& p = g.open();
  EXPECT_TRUE(p.serverFixed());
  g.tap(p.layout().server);
  EXPECT_EQ(p.editing(), o_online_panel::Field::none);
  EXPECT_FALSE(g.game.textEntry.open());
  g.tap(p.layout().toggle);
  // The first tap on the switch is enough, unlike with an empty address, where it only brings up a
  // note.
  EXPECT_TRUE(g.game.game->postsRuns());
  ASSERT_NE(g.game.first<o_online_scores>(), nullptr);
  nlohmann::json fields;
  g.game.first<o_online_scores>()->dumpFields(fields);
  // The poster's address is built from the host's server, though no address was typed or saved.
  EXPECT_EQ(fields["url"], "http://127.0.0.1:8080/api/v1/runs");
  EXPECT_FALSE(
      g.game.canvas.find(RecordingCanvas::Call::Kind::text, "http://127.0.0.1:8080").empty());
}

}  // namespace
}  // namespace zel
