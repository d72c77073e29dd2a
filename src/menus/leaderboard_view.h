#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/game_entity.h"
#include "platform/leaderboard_service.h"

namespace zel {

// The platform's leaderboards view: a panel over everything with the three
// boards side by side (CLASSIC, RUSH, KAMIKAZE), the best 10 scores of each
// with their dates. While it shows, every other entity but the start-up one is
// suspended, so the game below neither acts nor gets input while the
// background drifts on and R restarts; a press anywhere or Back closes it.
// The press that closes it is swallowed too: the game resumes only once the
// touch is lifted.
class o_leaderboard_view : public GameEntity {
 public:
  static constexpr int kDepth = -5000;  // above the promotion overlay and every dialog
  static constexpr int kRows = 10;

  struct Board {
    const char* title;
    const char* id;
    std::optional<std::vector<LeaderboardScore>> scores;  // nullopt: not available
    std::vector<bool> watchable;                          // per row: its replay is still kept
  };

  const char* type() const override { return "o_leaderboard_view"; }
  void onCreate() override;
  // A press on a row whose replay is still kept opens it to watch (where the
  // host can); any other press closes the view.
  void onGlobalPress() override;
  void onKey(Key k) override;
  void onStep() override;
  void onDraw(Canvas& canvas) override;
  void onDestroy() override;
  void dumpFields(nlohmann::json& out) const override;

  const std::array<Board, 3>& boards() const { return boards_; }
  bool closing() const { return closing_; }

  // "2024-05-01", in local time.
  static std::string dateText(std::int64_t time);

  // The row under a point of the canvas: its board and row, or nullopt.
  std::optional<std::pair<std::size_t, std::size_t>> rowAt(double px, double py) const;

 private:
  struct Layout {
    double left, right, top, bottom, colW;
  };
  Layout layout() const;
  void drawBoard(Canvas& canvas, const Board& b, double left, double right, double top);

  std::array<Board, 3> boards_{};
  bool closing_ = false;
};

// A short notice of the platform ("Link copied" after a share to the
// clipboard, "Could not open the link"): a label near the bottom of the view
// that fades out after two seconds. It takes no input and changes nothing.
// Shown through NUX_show_notice.
class o_platform_notice : public GameEntity {
 public:
  static constexpr int kDepth = -6000;
  static constexpr int kSteps = 60;

  const char* type() const override { return "o_platform_notice"; }
  void onCreate() override;
  void onTimer(int k) override;
  void onDraw(Canvas& canvas) override;
  void dumpFields(nlohmann::json& out) const override { out["text"] = text; }

  std::string text;
};

}  // namespace zel
