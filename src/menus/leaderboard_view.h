#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/game_entity.h"
#include "core/modes.h"
#include "engine/leaderboard_service.h"

namespace zel {

// The platform's leaderboards view: a panel over everything with the three
// boards side by side (CLASSIC, RUSH, KAMIKAZE), the best 10 scores of each
// with their dates. While it shows, every other entity but the start-up one is
// suspended, so the game below neither acts nor gets input while the
// background drifts on and R restarts; a press anywhere or Back closes it.
// The press that closes it is swallowed too: the game resumes only once the
// touch is lifted. A button at its top right corner opens the online panel.
// One row of a score server's board.
struct OnlineScore {
  long long rank = 0;
  std::string name;
  long long score = 0;
  long long run = 0;  // the run's id, for its replay
};

// The rows of a score server's board answer ({"mode", "entries": [...]}),
// at most `limit` of them; nullopt for an answer that is not such a board.
// Answers come from the network: anything may arrive, nothing is trusted.
std::optional<std::vector<OnlineScore>> parseOnlineBoard(std::string_view body, int mode,
                                                         std::size_t limit);

class o_leaderboard_view : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_leaderboard_view, GameEntity);
  static constexpr int kDepth = -5000;  // above the promotion overlay and every dialog
  static constexpr int kRows = 10;

  struct Board {
    const char* title;
    const char* id;
    std::optional<std::vector<LeaderboardScore>> scores;  // nullopt: not available
    std::vector<bool> watchable;                          // per row: its replay is still kept
    int mode = 0;
    // With a score server set: its top of the mode, fetched as the view opens.
    enum class Online { none, loading, offline, shown } online = Online::none;
    std::vector<OnlineScore> onlineScores;
    int request = 0;
  };
  // Where an online run's replay is kept to be watched, in the replays
  // folder; each one fetched replaces the last.
  static constexpr const char* kOnlineReplayName = "online.replay";
  static constexpr std::size_t kMaxBoardBytes = 256 * 1024;

  const char* type() const override { return "o_leaderboard_view"; }
  void onCreate() override;
  // A press on a row whose replay is still kept opens it to watch (where the
  // host can); any other press closes the view.
  void onGlobalPress() override;
  void onKey(Key k) override;
  void onAsync(const AsyncAnswer& answer) override;
  void onStep() override;
  void onDraw(Canvas& canvas) override;
  void onDestroy() override;
  void dumpFields(nlohmann::json& out) const override;

  const std::array<Board, kModes.size()>& boards() const { return boards_; }
  bool closing() const { return closing_; }

  // "2024-05-01", in local time.
  static std::string dateText(std::int64_t time);

  // The row under a point of the canvas: its board and row, or nullopt.
  // Online rows follow the local ones: row kRows + i is online row i.
  std::optional<std::pair<std::size_t, std::size_t>> rowAt(double px, double py) const;
  bool online() const { return !game().scoreServer().empty(); }
  // The server's boards again, from the server as it is now (the online
  // panel changed it).
  void refreshOnline();
  // The online replay being fetched (0: none).
  int fetching() const { return replayRequest_; }

 private:
  struct Layout {
    double left, right, top, bottom, colW;
  };
  Layout layout() const;
  void drawBoard(Canvas& canvas, const Board& b, double left, double right, double top);
  void drawOnline(Canvas& canvas, const Board& b, double left, double right, double top);
  double rowHeight() const;
  void fetchReplay(long long run);
  void placeButton();
  // The online panel stands over the view: it takes the input.
  bool underPanel() const;

  std::array<Board, kModes.size()> boards_{};
  bool closing_ = false;
  int replayRequest_ = 0;
  std::uint64_t button_ = 0;  // the online panel's button
};

// A short notice of the platform ("Link copied" after a share to the
// clipboard, "Could not open the link"): a label near the bottom of the view
// that fades out after two seconds. It takes no input and changes nothing.
// Shown through NUX_show_notice.
class o_platform_notice : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_platform_notice, GameEntity);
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
