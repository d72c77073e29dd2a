/*
 * Shows the leaderboards over the suspended game, one column per mode, with the server's scores
 * beneath the local ones when a server is set. onCreate() reads the local boards, starts the
 * online requests and suspends the rest; onAsync() later fills in the boards or hands over a
 * fetched replay. rowAt() turns a press into a row using the same geometry as the drawing, so the
 * two must change together. Closing only sets `closing_`; onStep() destroys the view once the
 * touch has ended, and onDestroy() resumes the game. A short fading notice is drawn here too.
 */
#include "menus/leaderboard_view.h"

#include <algorithm>
#include <ctime>
#include <tuple>

#include "core/colours.h"
#include "core/o_init.h"
#include "core/player_identity.h"
#include "core/replay_limits.h"
#include "menus/links.h"
#include "menus/online_panel.h"
#include "engine/http.h"

namespace zel {

namespace {

// The mark of a row that can be watched: a small play triangle, its point
// `length` to the right of (x, y), `half` high on each side of it.
void drawWatchMark(Canvas& canvas, double x, double y, double length, double half) {
  // The triangle is built from upright lines two pixels apart, each shorter than the last. With
  // length 10 and half 7 the slope is 0.7, so the half heights run 7, 5.6, 4.2, 2.8 and 1.4.
  const double slope = half / length;
  for (double d = 0; d < length; d += 2)
    canvas.drawLine(x + d, y - half + d * slope, x + d, y + half - d * slope, 2, kWhite, 0.8);
}

constexpr double kMargin = 24;
constexpr double kPanelHalfHeight = 560;
constexpr double kRowHeight = 80;
constexpr double kCellPad = 14;
// With a server set, the local rows and the online ones share the column.
constexpr double kOnlineRowHeight = 40;
constexpr double kFirstRowDY = 200;  // the first row's middle, below the panel's top
constexpr double kOnlineDY = 650;    // the first online row's middle

// Trailing slashes are dropped because `path` brings its own leading one.
std::string serverAddress(const std::string& server, const std::string& path) {
  std::string url = server;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url + path;
}

// Returns the whole number under `key`, or lo - 1 when it is absent, not an integer or outside
// lo..hi. The caller can tell failure by a value below `lo`: with lo = 1 it is 0.
long long wholeIn(const nlohmann::json& j, const char* key, long long lo, long long hi) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return lo - 1;
  const long long v = it->get<long long>();
  return v < lo || v > hi ? lo - 1 : v;
}

// A text style scaled down, if needed, so the text fits `width`.
// The view's headings: the title font, centred on the point, at `scale`.
TextStyle heading(double scale) {
  TextStyle t;
  t.font = Font::font1;
  t.halign = HAlign::center;
  t.valign = VAlign::middle;
  t.xscale = t.yscale = scale;
  return t;
}

TextStyle fitted(Canvas& canvas, std::string_view text, TextStyle style, double width) {
  // The measured width is before scaling. A text 200 wide at scale 0.7 would take 140; for a width
  // of 100 the scale becomes 0.5. Text that already fits keeps its horizontal scale, and both
  // directions end up with the same one.
  const TextSize size = canvas.measureText(text, style);
  const double scale =
      size.width * style.xscale > width && size.width > 0 ? width / size.width : style.xscale;
  style.xscale = style.yscale = scale;
  return style;
}

}  // namespace

// Reads the server's answer strictly: one malformed row rejects the whole board. An empty
// `entries` list is valid and gives an empty board, which the view shows differently from a failed
// one.
std::optional<std::vector<OnlineScore>> parseOnlineBoard(std::string_view body, int mode,
                                                         std::size_t limit) {
  // With exceptions turned off, bad JSON comes back as a discarded value.
  const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  // An answer for another mode must not land in this column; a missing mode reads as -1 and fails
  // as well.
  if (wholeIn(j, "mode", 0, kModeCount - 1) != mode) return std::nullopt;
  const auto entries = j.find("entries");
  if (entries == j.end() || !entries->is_array()) return std::nullopt;
  constexpr long long kMax = 1'000'000'000'000LL;
  std::vector<OnlineScore> rows;
  for (const nlohmann::json& e : *entries) {
    // Entries past the limit are not looked at, so a malformed one there does no harm.
    if (rows.size() == limit) break;
    if (!e.is_object()) return std::nullopt;
    OnlineScore r;
    r.rank = wholeIn(e, "rank", 1, kMax);
    r.score = wholeIn(e, "score", 0, kMax);
    r.run = wholeIn(e, "run", 1, kMax);
    const auto name = e.find("name");
    // A failed wholeIn() gives rank 0, score -1 or run 0, which these comparisons catch.
    if (r.rank < 1 || r.score < 0 || r.run < 1 || name == e.end() || !name->is_string())
      return std::nullopt;
    // A name the game would not accept is not drawn as sent.
    r.name = name->get<std::string>();
    if (!validPlayerName(r.name)) r.name = "?";
    rows.push_back(std::move(r));
  }
  return rows;
}

// Formats the time in the device's time zone; a time that cannot be converted gives an empty text.
std::string o_leaderboard_view::dateText(std::int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  if (!::localtime_r(&t, &local)) return "";
  char buf[32];
  if (std::strftime(buf, sizeof buf, "%Y-%m-%d", &local) == 0) return "";
  return buf;
}

void o_leaderboard_view::onCreate() {
  depth = kDepth;
  for (std::size_t i = 0; i < kModes.size(); ++i) {
    boards_[i] = Board{};
    boards_[i].title = kModes[i].heading;
    boards_[i].id = kModes[i].board;
    boards_[i].mode = kModes[i].number;
  }
  // Read once: the boards cannot change while the view stands over a
  // suspended game.
  if (LeaderboardService* service = world().services().leaderboard)
    for (Board& b : boards_) {
      // An absent value means the board is unavailable, an empty list that it has no results. The
      // drawing and the dump keep the two apart.
      b.scores = service->top(b.id, kRows);
      // Every game over posts the mode's best, also a best of 0: that is no
      // result to list. Zeros come last, so the best ten stay the best ten.
      if (b.scores)
        std::erase_if(*b.scores, [](const LeaderboardScore& s) { return s.score <= 0; });
    }
  // Which rows can be watched: their replay is still on the shelf.
  const Storage* storage = world().services().storage;
  // Without usable storage or a way to play replays, no local row is marked.
  const bool shelf = storage && !storage->isNowhere() && game().watchReplay;
  const Storage replays(shelf ? storage->path("replays") : std::string());
  for (Board& b : boards_) {
    if (!b.scores) continue;
    // One flag per score, in the same order, as drawing and presses index both lists alike. This
    // has to follow the removal of the zero scores.
    for (const LeaderboardScore& s : *b.scores)
      b.watchable.push_back(shelf && !s.replay.empty() && replays.exists(s.replay));
  }
  refreshOnline();
  // The start-up entity runs on: the background keeps drifting and R still
  // restarts the program from here.
  world().suspendAllBut({this, world().first<o_init>()});
  // Made after the others stopped, so it runs.
  button_ = world().create<o_button_online>(0, 0).seq();
  placeButton();
}

void o_leaderboard_view::refreshOnline() {
  // The server's boards come in later; the view never waits for them. An
  // answer to an earlier request no longer finds its board.
  HttpService* http = world().services().http;
  // Each board ends as none without a server, offline without an HTTP service, or loading once its
  // request is out.
  for (Board& b : boards_) {
    b.online = Board::Online::none;
    b.onlineScores.clear();
    b.request = 0;
    if (!online()) continue;
    b.online = Board::Online::offline;
    if (!http) continue;
    HttpRequest r;
    r.url = serverAddress(game().scoreServer(), "/api/v1/boards/" + std::to_string(b.mode) +
                                                    "?limit=" + std::to_string(kRows));
    r.kind = HttpBody::text;
    r.maxBody = kMaxBoardBytes;
    // onAsync() accepts an answer only for a board that is loading, which is set after this call.
    // That relies on the service not answering from inside request().
    b.request = http->request(*this, std::move(r));
    b.online = Board::Online::loading;
  }
}

void o_leaderboard_view::placeButton() {
  // The button is an entity of its own and is found by number each time, as it may no longer
  // exist.
  auto* b = world().find<o_button_online>(button_);
  if (!b) return;
  const Layout l = layout();
  b->x = l.right - 56;
  b->y = l.top + 52;
  b->image_xscale = b->image_yscale = 0.7;
  b->mySprite_xscale = b->mySprite_yscale = 0.7;
  b->visible = !closing_;
}

bool o_leaderboard_view::underPanel() const {
  // While the online panel is open, presses and Back are left to it.
  return world().exists<o_online_panel>();
}

// The panel keeps a margin to the view's edges and is at most 1120 high, centred. In a 720 x 1280
// view at the origin it spans 24..696 across and 80..1200 down; three boards would each get 224.
o_leaderboard_view::Layout o_leaderboard_view::layout() const {
  const ViewRect v = world().view();
  const double cy = v.y + v.h / 2;
  Layout l;
  l.left = v.x + kMargin;
  l.right = v.x + v.w - kMargin;
  l.top = std::max(v.y + kMargin, cy - kPanelHalfHeight);
  l.bottom = std::min(v.y + v.h - kMargin, cy + kPanelHalfHeight);
  l.colW = (l.right - l.left) / static_cast<double>(boards_.size());
  return l;
}

// Gives the board and row at a point. Local rows count from 0 and online rows from kRows, so one
// number tells both the list and the place in it.
std::optional<std::pair<std::size_t, std::size_t>> o_leaderboard_view::rowAt(double px,
                                                                             double py) const {
  const Layout l = layout();
  if (px < l.left || px >= l.right) return std::nullopt;
  const auto board = static_cast<std::size_t>((px - l.left) / l.colW);
  // Guards against the division rounding up to one past the last column at the right edge.
  if (board >= boards_.size()) return std::nullopt;
  const Board& b = boards_[board];
  const double rh = rowHeight();
  // Rows are drawn from their middle line at top + 200, rowHeight() apart.
  const double first = l.top + kFirstRowDY - rh / 2 + (online() ? 0 : 10);
  // Without a server the first row covers 170 to 250 below the panel's top, which takes in the
  // date and mark drawn under the score. A press at 260 gives 90 / 80, so row 1. Testing py first
  // keeps a negative number out of the unsigned cast.
  if (b.scores && py >= first) {
    const auto row = static_cast<std::size_t>((py - first) / rh);
    if (row < b.scores->size() && row < static_cast<std::size_t>(kRows))
      return std::pair{board, row};
  }
  // The first online row covers 630 to 670 below the panel's top. Presses that match no local row
  // come through to here.
  const double firstOnline = l.top + kOnlineDY - rh / 2;
  if (b.online == Board::Online::shown && py >= firstOnline) {
    const auto row = static_cast<std::size_t>((py - firstOnline) / rh);
    if (row < b.onlineScores.size()) return std::pair{board, kRows + row};
  }
  return std::nullopt;
}

double o_leaderboard_view::rowHeight() const {
  return online() ? kOnlineRowHeight : kRowHeight;
}

void o_leaderboard_view::onGlobalPress() {
  // A press is ignored while the view is closing or waits for a replay, so a second fetch cannot
  // start over the first.
  if (closing_ || replayRequest_ != 0 || underPanel()) return;
  const auto hit = rowAt(world().touchX(), world().touchY());
  if (hit && hit->second >= static_cast<std::size_t>(kRows) && game().watchReplay) {
    // The replay is fetched first; the view stays until it has come.
    return fetchReplay(boards_[hit->first].onlineScores[hit->second - kRows].run);
  }
  // From here every press closes the view, whether or not it also starts a replay.
  closing_ = true;
  // The online rows have to be ruled out before `watchable` is indexed, since it holds flags for
  // local rows only.
  if (!hit || hit->second >= static_cast<std::size_t>(kRows) ||
      !boards_[hit->first].watchable[hit->second])
    return;
  const LeaderboardScore& s = (*boards_[hit->first].scores)[hit->second];
  if (game().watchReplay) game().watchReplay(s.replay);
}

void o_leaderboard_view::fetchReplay(long long run) {
  HttpService* http = world().services().http;
  if (!http) return;
  HttpRequest r;
  r.url = serverAddress(game().scoreServer(), "/api/v1/runs/" + std::to_string(run) + "/replay");
  r.maxBody = kReplayMaxBytes;  // an answer past what a replay may be is refused unread
  // A nonzero handle marks the fetch as under way: it blocks further presses and changes the
  // footer until onAsync() clears it.
  replayRequest_ = http->request(*this, std::move(r));
}

void o_leaderboard_view::onAsync(const AsyncAnswer& a) {
  // Both request fields use 0 for none, so an answer numbered 0 would otherwise match an idle one.
  if (a.kind != kHttpAnswerKind || a.request == 0) return;
  const bool ok = a.status >= 200 && a.status < 300 && !a.refused;
  if (a.request == replayRequest_) {
    replayRequest_ = 0;
    // The view closes whether the replay came or not; a failure is told by the notice.
    closing_ = true;
    const Storage* storage = world().services().storage;
    // The replay must be written to the shelf first, because watchReplay takes a file name there.
    // The tests run left to right, so nothing is written for a failed answer or without storage.
    const bool kept = ok && storage && !storage->isNowhere() &&
                      Storage(storage->path("replays")).write(kOnlineReplayName, a.payload);
    if (!kept || !game().watchReplay || !game().watchReplay(kOnlineReplayName))
      NUX_show_notice(game(), "Replay not available");
    return;
  }
  for (Board& b : boards_) {
    if (b.request != a.request || b.online != Board::Online::loading) continue;
    b.request = 0;
    // A failed transfer and an unreadable board both end as offline; a valid empty board counts as
    // shown.
    auto rows = ok ? parseOnlineBoard(a.payload, b.mode, kRows) : std::nullopt;
    b.online = rows ? Board::Online::shown : Board::Online::offline;
    if (rows) b.onlineScores = std::move(*rows);
  }
}

void o_leaderboard_view::onKey(Key k) {
  // Back also works while a replay is being fetched, unlike a press.
  if (k == Key::Back && !underPanel()) closing_ = true;
}

void o_leaderboard_view::onStep() {
  placeButton();  // the view may have changed shape
  // Closing waits for the finger to lift, so the closing press never reaches
  // what stands under it.
  if (closing_ && !world().touchHeld()) destroy();
}

void o_leaderboard_view::onDestroy() {
  // The button does not go with the view by itself. Resuming here rather than where closing starts
  // keeps the game suspended until the view is really gone.
  if (Entity* b = world().find(button_)) b->destroy();
  world().resumeAll();
}

// Writes the state as JSON: null for an unavailable local board, otherwise pairs of score and
// time. With a server set, an online board is either a list of rank, name, score and run, or a
// word for its state.
void o_leaderboard_view::dumpFields(nlohmann::json& out) const {
  out["closing"] = closing_;
  for (const Board& b : boards_) {
    nlohmann::json& j = out["boards"][b.id];
    if (!b.scores) {
      j = nullptr;
      continue;
    }
    // Set explicitly so that a board without scores is written as an empty list and not as null.
    j = nlohmann::json::array();
    for (const LeaderboardScore& s : *b.scores) j.push_back({s.score, s.time});
  }
  if (!online()) return;
  for (const Board& b : boards_) {
    nlohmann::json& j = out["online"][b.id];
    if (b.online != Board::Online::shown) {
      j = b.online == Board::Online::loading ? "loading" : "offline";
      continue;
    }
    j = nlohmann::json::array();
    for (const OnlineScore& s : b.onlineScores) j.push_back({s.rank, s.name, s.score, s.run});
  }
}

void o_leaderboard_view::onDraw(Canvas& canvas) {
  // The view disappears at once on closing, though it lives on until the touch ends.
  if (closing_) return;
  const ViewRect v = world().view();
  canvas.drawRect(v.x, v.y, v.x + v.w, v.y + v.h, kBlack, 0.75, false);

  const double cx = v.x + v.w / 2;
  const double cy = v.y + v.h / 2;
  // These edges repeat layout(), which rowAt() uses; if they differ, presses hit the wrong rows.
  const double left = v.x + kMargin;
  const double right = v.x + v.w - kMargin;
  const double top = std::max(v.y + kMargin, cy - kPanelHalfHeight);
  const double bottom = std::min(v.y + v.h - kMargin, cy + kPanelHalfHeight);
  const Color panel = NUX_darken_color(get_background_col(world()), 0.6);
  canvas.drawRect(left, top, right, bottom, panel, 0.95, false);
  canvas.drawRect(left, top, right, bottom, kWhite, 0.8, true);

  drawTextShadowed(canvas, cx, top + 50, "LEADERBOARDS", heading(1));

  const bool anyAvailable =
      std::any_of(boards_.begin(), boards_.end(), [](const Board& b) { return b.scores; });
  const double colW = (right - left) / static_cast<double>(boards_.size());
  for (std::size_t i = 0; i < boards_.size(); ++i) {
    const double l = left + colW * static_cast<double>(i);
    if (i > 0) canvas.drawLine(l, top + 110, l, bottom - 90, 2, kWhite, 0.3);
    // drawBoard() gets the column's top, 110 below the panel's, while drawOnline() gets the
    // panel's own top.
    drawBoard(canvas, boards_[i], l, l + colW, top + 110);
    if (online()) drawOnline(canvas, boards_[i], l, l + colW, top);
  }
  const bool canWatch = static_cast<bool>(game().watchReplay);
  // The local flags already include whether replays can be played; the online rows need that test
  // here.
  const bool anyWatchable = std::any_of(boards_.begin(), boards_.end(), [&](const Board& b) {
    return std::find(b.watchable.begin(), b.watchable.end(), true) != b.watchable.end() ||
           (canWatch && !b.onlineScores.empty());
  });

  TextStyle foot;
  foot.font = Font::font3;
  foot.halign = HAlign::center;
  foot.valign = VAlign::middle;
  foot.alpha = 0.8;
  if (!anyAvailable) {
    drawTextShadowed(canvas, cx, cy, "No scores available", heading(0.8));
  }
  // The fetch comes first in this choice, since taps do nothing while it runs.
  canvas.drawText(cx, bottom - 45,
                  replayRequest_ != 0 ? "Fetching the replay..."
                  : anyWatchable      ? "Tap a marked score to watch it, elsewhere to close"
                                      : "Tap or press Back to close",
                  foot);
}

void o_leaderboard_view::drawBoard(Canvas& canvas, const Board& b, double left, double right,
                                   double top) {
  const double mid = (left + right) / 2;
  const double width = right - left - 2 * kCellPad;
  const TextStyle head = heading(0.7);
  drawTextShadowed(canvas, mid, top + 30, b.title, fitted(canvas, b.title, head, width), 2);
  if (!b.scores) return;  // the panel says it once for all boards

  TextStyle small;
  small.font = Font::font3;
  small.valign = VAlign::middle;
  if (b.scores->empty()) {
    small.halign = HAlign::center;
    canvas.drawText(mid, top + 110, "No scores yet", fitted(canvas, "No scores yet", small, width));
    return;
  }
  // This is 200 below the panel's top (110 from the caller plus 90) and must stay equal to
  // kFirstRowDY for presses to match.
  double y = top + 90;
  int rank = 1;
  if (online()) {
    // Beside the server's board the local rows are one line each: rank,
    // mark and score; the dates make room for it.
    for (const LeaderboardScore& s : *b.scores) {
      TextStyle rankStyle = small;
      rankStyle.alpha = 0.7;
      rankStyle.xscale = rankStyle.yscale = 0.75;
      canvas.drawText(left + kCellPad, y, std::to_string(rank) + ".", rankStyle);
      // `rank` counts from 1, the flags from 0.
      if (b.watchable[static_cast<std::size_t>(rank - 1)]) {
        drawWatchMark(canvas, left + kCellPad + 40, y, 10, 7);
      }
      TextStyle score;
      score.font = Font::font1;
      score.halign = HAlign::right;
      score.valign = VAlign::middle;
      score.xscale = score.yscale = 0.42;
      const std::string value = std::to_string(s.score);
      // The score may start no further left than 74 from the column's edge; the mark ends at 64,
      // so the two cannot touch.
      canvas.drawText(right - kCellPad, y, value, fitted(canvas, value, score, width - 60));
      y += kOnlineRowHeight;
      ++rank;
    }
    return;
  }
  // Without a server a row has two lines: the score at y with the date 30 below it, and on the
  // left the rank with the mark under it.
  for (const LeaderboardScore& s : *b.scores) {
    TextStyle rankStyle = small;
    rankStyle.alpha = 0.7;
    canvas.drawText(left + kCellPad, y + 12, std::to_string(rank) + ".", rankStyle);
    if (b.watchable[static_cast<std::size_t>(rank - 1)]) {
      drawWatchMark(canvas, left + kCellPad + 4, y + 40, 12, 8);
    }

    TextStyle score;
    score.font = Font::font1;
    score.halign = HAlign::right;
    score.valign = VAlign::middle;
    score.xscale = score.yscale = 0.6;
    const std::string value = std::to_string(s.score);
    canvas.drawText(right - kCellPad, y, value, fitted(canvas, value, score, width - 40));

    TextStyle date = small;
    date.halign = HAlign::right;
    date.xscale = date.yscale = 0.75;
    date.alpha = 0.7;
    canvas.drawText(right - kCellPad, y + 30, dateText(s.time), date);
    y += kRowHeight;
    ++rank;
  }
}

void o_leaderboard_view::drawOnline(Canvas& canvas, const Board& b, double left, double right,
                                    double top) {
  const double mid = (left + right) / 2;
  const double width = right - left - 2 * kCellPad;
  const TextStyle head = heading(0.5);
  // The heading's middle is 650 - 40 - 6 = 604 below the panel's top, one row and a little above
  // the first online score.
  const double headY = top + kOnlineDY - kOnlineRowHeight - 6;
  drawTextShadowed(canvas, mid, headY, "ONLINE", head, 2);

  TextStyle small;
  small.font = Font::font3;
  small.valign = VAlign::middle;
  small.xscale = small.yscale = 0.75;
  // Only a shown board without rows reaches the last text; loading and offline have their own.
  if (b.online != Board::Online::shown || b.onlineScores.empty()) {
    small.halign = HAlign::center;
    const char* what = b.online == Board::Online::loading   ? "..."
                       : b.online == Board::Online::offline ? "offline"
                                                            : "No scores yet";
    canvas.drawText(mid, top + kOnlineDY, what, small);
    return;
  }
  double y = top + kOnlineDY;
  for (const OnlineScore& s : b.onlineScores) {
    TextStyle rank = small;
    rank.alpha = 0.7;
    const std::string r = std::to_string(s.rank) + ".";
    canvas.drawText(left + kCellPad, y, r, rank);
    TextStyle score = small;
    score.halign = HAlign::right;
    const std::string value = std::to_string(s.score);
    // The score gets at most half of the cell, so a long number still leaves room for the name.
    const TextStyle fit = fitted(canvas, value, score, width / 2);
    canvas.drawText(right - kCellPad, y, value, fit);
    // The name takes what is left between the rank and the score.
    const double nameLeft = left + kCellPad + 44;
    // The measured width is unscaled and has to be multiplied by the fitted scale. In a column
    // from 0 to 224 with a score drawn 40 wide, the name runs from 58 to 224 - 14 - 40 - 8 = 162.
    const double nameRight =
        right - kCellPad - canvas.measureText(value, fit).width * fit.xscale - 8;
    // With 10 pixels or less left the name is omitted; the rank and score are still drawn.
    if (nameRight > nameLeft + 10)
      canvas.drawText(nameLeft, y, s.name, fitted(canvas, s.name, small, nameRight - nameLeft));
    y += kOnlineRowHeight;
  }
}

void o_platform_notice::onCreate() {
  depth = kDepth;
  // The notice ends itself: when this timer runs out, onTimer() destroys it.
  timer[0] = kSteps;
}

void o_platform_notice::onTimer(int k) {
  if (k == 0) destroy();
}

void o_platform_notice::onDraw(Canvas& canvas) {
  if (text.empty()) return;
  const ViewRect v = world().view();
  // Full strength until the timer is below 10, then fading: 4 left gives 0.4. Text and box use the
  // same factor, so they vanish together.
  const double fade = timer[0] > 0 ? std::min(1.0, timer[0] / 10.0) : 0;
  TextStyle style;
  style.font = Font::font3;
  style.halign = HAlign::center;
  style.valign = VAlign::middle;
  style.alpha = fade;
  const TextSize size = canvas.measureText(text, style);
  const double cx = v.x + v.w / 2;
  const double cy = v.y + v.h - 160;
  // The box follows the text with 28 to spare on each side and 16 above and below: a text of 200 x
  // 20 gets a box of 256 x 52.
  const double halfW = size.width / 2 + 28;
  const double halfH = size.height / 2 + 16;
  canvas.drawRect(cx - halfW, cy - halfH, cx + halfW, cy + halfH, kBlack, 0.75 * fade, false);
  canvas.drawText(cx, cy, text, style);
}

}  // namespace zel
