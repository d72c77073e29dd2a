#include "menus/leaderboard_view.h"

#include <algorithm>
#include <ctime>

#include "core/colours.h"
#include "core/o_init.h"
#include "menus/links.h"

namespace zel {

namespace {

constexpr double kMargin = 24;
constexpr double kPanelHalfHeight = 560;
constexpr double kRowHeight = 80;
constexpr double kCellPad = 14;

// A text style scaled down, if needed, so the text fits `width`.
TextStyle fitted(Canvas& canvas, std::string_view text, TextStyle style, double width) {
  const TextSize size = canvas.measureText(text, style);
  const double scale =
      size.width * style.xscale > width && size.width > 0 ? width / size.width : style.xscale;
  style.xscale = style.yscale = scale;
  return style;
}

}  // namespace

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
  boards_ = {Board{"CLASSIC", kBoardClassic, std::nullopt, {}},
             Board{"RUSH", kBoardRush, std::nullopt, {}},
             Board{"KAMIKAZE", kBoardKamikaze, std::nullopt, {}}};
  // Read once: the boards cannot change while the view stands over a
  // suspended game.
  if (LeaderboardService* service = world().services().leaderboard)
    for (Board& b : boards_) {
      b.scores = service->top(b.id, kRows);
      // Every game over posts the mode's best, also a best of 0: that is no
      // result to list. Zeros come last, so the best ten stay the best ten.
      if (b.scores)
        std::erase_if(*b.scores, [](const LeaderboardScore& s) { return s.score <= 0; });
    }
  // Which rows can be watched: their replay is still on the shelf.
  const Storage* storage = world().services().storage;
  const bool shelf = storage && !storage->isNowhere() && game().watchReplay;
  const Storage replays(shelf ? storage->path("replays") : std::string());
  for (Board& b : boards_) {
    if (!b.scores) continue;
    for (const LeaderboardScore& s : *b.scores)
      b.watchable.push_back(shelf && !s.replay.empty() && replays.exists(s.replay));
  }
  // The start-up entity runs on: the background keeps drifting and R still
  // restarts the program from here.
  world().suspendAllBut({this, world().first<o_init>()});
}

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

std::optional<std::pair<std::size_t, std::size_t>> o_leaderboard_view::rowAt(double px,
                                                                             double py) const {
  const Layout l = layout();
  if (px < l.left || px >= l.right) return std::nullopt;
  const auto board = static_cast<std::size_t>((px - l.left) / l.colW);
  if (board >= boards_.size() || !boards_[board].scores) return std::nullopt;
  // Rows are drawn from their middle line at top + 200, kRowHeight apart.
  const double first = l.top + 110 + 90 - kRowHeight / 2 + 10;
  if (py < first) return std::nullopt;
  const auto row = static_cast<std::size_t>((py - first) / kRowHeight);
  if (row >= boards_[board].scores->size()) return std::nullopt;
  return std::pair{board, row};
}

void o_leaderboard_view::onGlobalPress() {
  if (closing_) return;
  closing_ = true;
  const auto hit = rowAt(world().touchX(), world().touchY());
  if (!hit || !boards_[hit->first].watchable[hit->second]) return;
  const LeaderboardScore& s = (*boards_[hit->first].scores)[hit->second];
  if (game().watchReplay) game().watchReplay(s.replay);
}

void o_leaderboard_view::onKey(Key k) {
  if (k == Key::Back) closing_ = true;
}

void o_leaderboard_view::onStep() {
  // Closing waits for the finger to lift, so the closing press never reaches
  // what stands under it.
  if (closing_ && !world().touchHeld()) destroy();
}

void o_leaderboard_view::onDestroy() {
  world().resumeAll();
}

void o_leaderboard_view::dumpFields(nlohmann::json& out) const {
  out["closing"] = closing_;
  for (const Board& b : boards_) {
    nlohmann::json& j = out["boards"][b.id];
    if (!b.scores) {
      j = nullptr;
      continue;
    }
    j = nlohmann::json::array();
    for (const LeaderboardScore& s : *b.scores) j.push_back({s.score, s.time});
  }
}

void o_leaderboard_view::onDraw(Canvas& canvas) {
  if (closing_) return;
  const ViewRect v = world().view();
  canvas.drawRect(v.x, v.y, v.x + v.w, v.y + v.h, kBlack, 0.75, false);

  const double cx = v.x + v.w / 2;
  const double cy = v.y + v.h / 2;
  const double left = v.x + kMargin;
  const double right = v.x + v.w - kMargin;
  const double top = std::max(v.y + kMargin, cy - kPanelHalfHeight);
  const double bottom = std::min(v.y + v.h - kMargin, cy + kPanelHalfHeight);
  const Color panel = NUX_darken_color(get_background_col(world()), 0.6);
  canvas.drawRect(left, top, right, bottom, panel, 0.95, false);
  canvas.drawRect(left, top, right, bottom, kWhite, 0.8, true);

  TextStyle title;
  title.font = Font::font1;
  title.halign = HAlign::center;
  title.valign = VAlign::middle;
  drawTextShadowed(canvas, cx, top + 50, "LEADERBOARDS", title);

  const bool anyAvailable =
      std::any_of(boards_.begin(), boards_.end(), [](const Board& b) { return b.scores; });
  const double colW = (right - left) / static_cast<double>(boards_.size());
  for (std::size_t i = 0; i < boards_.size(); ++i) {
    const double l = left + colW * static_cast<double>(i);
    if (i > 0) canvas.drawLine(l, top + 110, l, bottom - 90, 2, kWhite, 0.3);
    drawBoard(canvas, boards_[i], l, l + colW, top + 110);
  }
  const bool anyWatchable = std::any_of(boards_.begin(), boards_.end(), [](const Board& b) {
    return std::find(b.watchable.begin(), b.watchable.end(), true) != b.watchable.end();
  });

  TextStyle foot;
  foot.font = Font::font3;
  foot.halign = HAlign::center;
  foot.valign = VAlign::middle;
  foot.alpha = 0.8;
  if (!anyAvailable) {
    TextStyle none = title;
    none.xscale = none.yscale = 0.8;
    drawTextShadowed(canvas, cx, cy, "No scores available", none);
  }
  canvas.drawText(cx, bottom - 45,
                  anyWatchable ? "Tap a marked score to watch it, elsewhere to close"
                               : "Tap or press Back to close",
                  foot);
}

void o_leaderboard_view::drawBoard(Canvas& canvas, const Board& b, double left, double right,
                                   double top) {
  const double mid = (left + right) / 2;
  const double width = right - left - 2 * kCellPad;
  TextStyle head;
  head.font = Font::font1;
  head.halign = HAlign::center;
  head.valign = VAlign::middle;
  head.xscale = head.yscale = 0.7;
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
  double y = top + 90;
  int rank = 1;
  for (const LeaderboardScore& s : *b.scores) {
    TextStyle rankStyle = small;
    rankStyle.alpha = 0.7;
    canvas.drawText(left + kCellPad, y + 12, std::to_string(rank) + ".", rankStyle);
    if (b.watchable[static_cast<std::size_t>(rank - 1)]) {
      // The mark of a row that can be watched: a small play triangle.
      const double tx = left + kCellPad + 4, ty = y + 40;
      for (double d = 0; d < 12; d += 2)
        canvas.drawLine(tx + d, ty - 8 + d * 0.66, tx + d, ty + 8 - d * 0.66, 2, kWhite, 0.8);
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

void o_platform_notice::onCreate() {
  depth = kDepth;
  timer[0] = kSteps;
}

void o_platform_notice::onTimer(int k) {
  if (k == 0) destroy();
}

void o_platform_notice::onDraw(Canvas& canvas) {
  if (text.empty()) return;
  const ViewRect v = world().view();
  const double fade = timer[0] > 0 ? std::min(1.0, timer[0] / 10.0) : 0;
  TextStyle style;
  style.font = Font::font3;
  style.halign = HAlign::center;
  style.valign = VAlign::middle;
  style.alpha = fade;
  const TextSize size = canvas.measureText(text, style);
  const double cx = v.x + v.w / 2;
  const double cy = v.y + v.h - 160;
  const double halfW = size.width / 2 + 28;
  const double halfH = size.height / 2 + 16;
  canvas.drawRect(cx - halfW, cy - halfH, cx + halfW, cy + halfH, kBlack, 0.75 * fade, false);
  canvas.drawText(cx, cy, text, style);
}

}  // namespace zel
