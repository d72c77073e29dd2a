/*
 * Checks the online leaderboards from answer text to screen, with a table of canned HTTP answers
 * in place of a server. The parser is first fed good and bad bodies directly. The view tests then
 * fill the table, open the leaderboards from the menu and step the game, because a request is only
 * queued when made and its answer is posted on a later delivery. Table entries must therefore be
 * in place before the step that asks for them. The last test runs with default settings and checks
 * that no score address is requested.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "core/replay_limits.h"
#include "menus/leaderboard_view.h"
#include "menus/links.h"
#include "support/test_world.h"

namespace zel {
namespace {

// HTTP answering by address, one step later; an address not in the table
// gets no answer at all.
class TableHttp : public HttpService {
 public:
  std::map<std::string, std::pair<int, std::string>> answers;
  std::vector<std::string> asked;

  int request(const Entity& asker, HttpRequest r) override {
    AsyncAnswer a(std::string(kHttpAnswerKind), next_, kHttpFailed);
    // An address missing from the table keeps the kHttpFailed status set above. It is still queued
    // and posted, so the asker learns of the failure.
    if (auto it = answers.find(r.url); it != answers.end()) {
      a.status = it->second.first;
      a.payload = it->second.second;
      // A body of exactly maxBody bytes passes and one byte more is refused. The payload is then
      // dropped but the status stays, so a refused answer can still carry 200.
      a.refused = a.payload.size() > r.maxBody;
      if (a.refused) a.payload.clear();
    }
    asked.push_back(r.url);
    // The asker is remembered by world and sequence number rather than by pointer, so an entity
    // destroyed before delivery is just not found and its answer is dropped.
    pending_.push_back({&asker.world(), asker.seq(), std::move(a)});
    // The number returned is the one already put in the answer, which lets the asker match the
    // two; it may only advance here, after both uses.
    return next_++;
  }
  void deliver() override {
    // The list is swapped for an empty one before the loop, so a request made while answers are
    // posted waits for the next delivery and cannot disturb the iteration.
    for (auto& [world, seq, answer] : std::exchange(pending_, {}))
      if (Entity* e = world->find(seq)) world->postAnswer(*e, std::move(answer));
  }

 private:
  std::vector<std::tuple<World*, std::uint64_t, AsyncAnswer>> pending_;
  int next_ = 1;
};

constexpr const char* kServer = "http://scores.test/";
// kServer ends in a slash and this address has a single one at the join. The table is matched by
// exact text, so a doubled slash in a request would find no entry.
const std::string kBoard = "http://scores.test/api/v1/boards/";

TEST(OnlineBoardAnswer, OnlyAWellFormedBoardOfTheModeIsTaken) {
  const std::string row = R"({"rank": 1, "name": "Ann", "player": "ab12cd34", "score": 900,
                              "final_score": 1200, "continues": 1, "date": "2026-12-23", "run": 7})";
  // An empty `rows` means the whole body must be refused, which differs from 0, a valid board
  // without entries. One bad entry refuses the board rather than being skipped.
  const struct {
    std::string body;
    int mode;
    std::optional<std::size_t> rows;
  } cases[] = {
      {R"({"mode": 0, "entries": [)" + row + "]}", 0, 1},
      {R"({"mode": 0, "entries": []})", 0, 0},
      {R"({"mode": 2, "entries": [)" + row + "]}", 0, std::nullopt},   // another mode's board
      {R"({"mode": 0, "entries": [)" + row + "," + row + "]}", 0, 1},  // cut at the limit
      {R"({"mode": 0, "entries": {"rank": 1}})", 0, std::nullopt},
      {R"({"mode": 0, "entries": [{"rank": "1", "name": "A", "score": 5, "run": 1}]})", 0,
       std::nullopt},
      {R"({"mode": 0, "entries": [{"rank": 1, "name": 5, "score": 5, "run": 1}]})", 0,
       std::nullopt},
      {R"({"mode": 0, "entries": [{"rank": 1, "name": "A", "score": -5, "run": 1}]})", 0,
       std::nullopt},
      {R"({"mode": 0, "entries": [{"rank": 1, "name": "A", "score": 5}]})", 0, std::nullopt},
      {R"({"mode": 0, "entries": [7]})", 0, std::nullopt},
      {"[]", 0, std::nullopt},
      {"{\"mode\": 0, \"entries\": [", 0, std::nullopt},
      {"", 0, std::nullopt},
      {std::string(100000, '['), 0, std::nullopt},
  };
  for (const auto& c : cases) {
    // With a limit of 1, the body holding two rows must come back as one row, not as a refusal.
    const auto rows = parseOnlineBoard(c.body, c.mode, 1);
    // The message is cut to 80 characters because one of the bodies is 100000 brackets long.
    ASSERT_EQ(rows.has_value(), c.rows.has_value()) << c.body.substr(0, 80);
    if (rows) {
      EXPECT_EQ(rows->size(), *c.rows) << c.body.substr(0, 80);
    }
  }
  const auto ann = parseOnlineBoard(R"({"mode": 0, "entries": [)" + row + "]}", 0, 10);
  ASSERT_TRUE(ann && ann->size() == 1);
  EXPECT_EQ((*ann)[0].name, "Ann");
  EXPECT_EQ((*ann)[0].score, 900);
  EXPECT_EQ((*ann)[0].run, 7);
  // A name the game would refuse is not drawn as it came.
  const auto odd = parseOnlineBoard(
      R"({"mode": 0, "entries": [{"rank": 1, "name": "a\u0007b", "score": 1, "run": 2}]})", 0, 10);
  ASSERT_TRUE(odd && odd->size() == 1);
  // The control character costs the row its name, not its place: the entry is kept and the whole
  // name becomes a question mark.
  EXPECT_EQ((*odd)[0].name, "?");
}

struct OnlineView {
  OnlineView() : game(1, 540, 900, {}, &http, settings()) {
    // EXPECT is used because gtest's ASSERT macros return from the function, which a constructor
    // does not allow.
    EXPECT_TRUE(game.runUntilScreen("menu"));
    game.endPromotion();
  }
  static Settings settings() {
    Settings s;
    s.score_server = kServer;
    // This address is not in the table, so a request for a promotion fails instead of bringing a
    // picture.
    s.promo_base = "http://127.0.0.1:1/";
    return s;
  }
  o_leaderboard_view& open() {
    NUX_show_leaderboards(*game.game);
    return *game.first<o_leaderboard_view>();
  }
  // The middle of a row of the first column.
  std::pair<double, double> rowPoint(const o_leaderboard_view& view, std::size_t row) {
    // Scans from the top left in steps of 4, so the first hit lies just inside the row's top and
    // left edges. The 30 and 10 added then move the point further into the row.
    for (double py = 0; py < 1280; py += 4)
      for (double px = 0; px < 768; px += 4)
        if (auto hit = view.rowAt(px, py); hit && hit->first == 0 && hit->second == row)
          return {px + 30, py + 10};
    ADD_FAILURE() << "no row " << row;
    return {0, 0};
  }
  // Declared before game, which is given its address: members are built in this order and
  // destroyed in reverse.
  TableHttp http;
  test::TestGame game;
};

const std::string kGoodBoard =
    R"({"mode": 0, "entries": [{"rank": 1, "name": "Ann", "score": 900, "run": 7},
                               {"rank": 2, "name": "Bob", "score": 400, "run": 3}]})";

TEST(OnlineBoardView, ShowsEachModesTopWithoutWaitingAndOfflineWhenItCannot) {
  OnlineView v;
  v.http.answers[kBoard + "0?limit=10"] = {200, kGoodBoard};
  v.http.answers[kBoard + "2?limit=10"] = {200, "<html>not a board</html>"};
  // The table gives an HTTP error as a negative status, so a 503 is written -503.
  v.http.answers[kBoard + "1?limit=10"] = {-503, ""};
  o_leaderboard_view& view = v.open();
  using Online = o_leaderboard_view::Board::Online;
  // Checked before any step has run: opening the view must return with its boards still loading.
  for (const auto& b : view.boards()) EXPECT_EQ(b.online, Online::loading) << b.id;
  v.game.run(2);
  ASSERT_EQ(view.boards()[0].online, Online::shown);
  ASSERT_EQ(view.boards()[0].onlineScores.size(), 2u);
  EXPECT_EQ(view.boards()[0].onlineScores[1].name, "Bob");
  // Position and mode number differ, by the notes here: the garbage was served for mode 2 and the
  // 503 for mode 1.
  EXPECT_EQ(view.boards()[1].online, Online::offline);  // rush: garbage
  EXPECT_EQ(view.boards()[2].online, Online::offline);  // kamikaze: 503
  // Drawn with its rows and notes, and an online row is found where it is drawn.
  for (const char* text : {"ONLINE", "offline", "Bob", "900"})
    EXPECT_FALSE(v.game.canvas.find(RecordingCanvas::Call::Kind::text, text).empty()) << text;
}

TEST(OnlineBoardView, ARowOpensItsReplayFetchedFromTheServer) {
  const struct {
    std::pair<int, std::string> answer;
    bool watched;
  } cases[] = {
      {{200, "ZELVORO-REPLAY 1\nthe run"}, true},
      {{-404, "{\"error\": \"no such run\"}"}, false},
      {{200, std::string(kReplayMaxBytes + 1, 'x')}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.first);
    OnlineView v;
    v.http.answers[kBoard + "0?limit=10"] = {200, kGoodBoard};
    v.http.answers["http://scores.test/api/v1/runs/3/replay"] = c.answer;
    std::vector<std::string> watched;
    // Stands in for the playing of a replay. It records where the file was stored and returns true
    // as if playback had begun.
    v.game.game->watchReplay = [&](const std::string& name) {
      watched.push_back(v.game.storage.path("replays/" + name));
      return true;
    };
    o_leaderboard_view& view = v.open();
    v.game.run(2);
    // Online rows are numbered after the kRows local ones, so kRows is Ann and kRows + 1 is Bob.
    // Bob's entry has run 3, hence the address runs/3/replay in the table.
    const auto [x, y] = v.rowPoint(view, o_leaderboard_view::kRows + 1);  // Bob's run
    v.game.press(x, y);
    v.game.run(1);
    v.game.release();
    ASSERT_TRUE(v.game.world->exists<o_leaderboard_view>()) << "waits for the replay";
    v.game.run(3);
    EXPECT_FALSE(v.game.world->exists<o_leaderboard_view>());
    if (c.watched) {
      ASSERT_EQ(watched.size(), 1u);
      std::ifstream in(watched[0], std::ios::binary);
      // Read in binary and compared whole, so the stored file must hold the served bytes
      // unchanged, line break included.
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.answer.second);
    } else {
      EXPECT_TRUE(watched.empty());
      ASSERT_TRUE(v.game.first<o_platform_notice>());
      EXPECT_EQ(v.game.first<o_platform_notice>()->text, "Replay not available");
    }
  }
}

TEST(OnlineBoardView, WithoutAServerNothingIsAsked) {
  TableHttp http;
  test::TestGame g(1, 540, 900, {}, &http);
  ASSERT_TRUE(g.runUntilScreen("menu"));
  NUX_show_leaderboards(*g.game);
  g.run(2);
  // Other requests, such as the promotion's, may be made; what must be absent is the score
  // server's path.
  for (const std::string& url : http.asked) EXPECT_EQ(url.find("/api/v1/"), std::string::npos);
  for (const auto& b : g.first<o_leaderboard_view>()->boards())
    EXPECT_EQ(b.online, o_leaderboard_view::Board::Online::none);
}

}  // namespace
}  // namespace zel
