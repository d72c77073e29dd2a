#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/game_entity.h"

namespace zel {

// The rank in a score server's answer to a posted run ({"rank": 12, ...});
// nothing for an answer that is not such an object. Answers come from the
// network, so anything at all may arrive here.
std::optional<long long> rankInRunAnswer(std::string_view body);
// The "error" of a score server's refusal ({"error": "..."}); "" for an
// answer that is not such an object.
std::string errorOfAnswer(std::string_view body);

// Posts the runs' replays to the score server (Game::scoreServer), from
// the outbox, oldest first, through the platform's HTTP (never waiting on
// the game thread), under the player's name. Alive for the whole program
// while posting is on, and made only then: before the player turns it on
// (or a settings file sets a server) there is no traffic at all. The token
// goes to that server only.
class o_online_scores : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_online_scores, GameEntity);
  const char* type() const override { return "o_online_scores"; }
  void onCreate() override;
  void onScreenStart() override;
  void onAsync(const AsyncAnswer& answer) override;
  void dumpFields(nlohmann::json& out) const override;

  // A run's replay, just kept on the shelf as `name`: into the outbox. A
  // game over's run (its dialog shows) is posted at once, before older
  // runs, and the dialog shows how it stands; others go at the next menu
  // entry.
  void queue(const std::string& name, std::string_view bytes);

  static constexpr const char* kSendingText = "sending…";
  static constexpr const char* kOfflineText = "offline, will retry";
  static constexpr const char* kRefusedText = "not ranked";
  static constexpr const char* kHeldText = "refused, will retry";

  // A server that did not answer, or asked us to wait, is tried again at a
  // menu entry at most once a minute. Counted in steps, so a headless run
  // does the same whatever the clock says.
  static constexpr std::uint64_t kRetrySteps = 30 * 60;
  static constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

  bool active() const { return !token_.empty(); }
  // Takes the player's name and server as they are now; a run kept back by
  // a refusal goes again at once when either changed.
  void follow();
  const std::string& sending() const { return sending_; }

 private:
  void sendNext();
  void showRank(const std::string& name, long long rank);
  // Puts `text` on the game-over dialog when it shows the run `name`.
  bool showOnDialog(const std::string& name, const std::string& text);
  // Whether the server's refusal `code` (4xx) of the run `bytes`, with the
  // server's `answer`, would come again whatever the player does: then the
  // run leaves the outbox.
  static bool refusedForGood(int code, const std::optional<std::string>& bytes,
                             std::string_view answer);

  std::string token_;
  std::string name_;
  std::string url_;
  int request_ = 0;                        // the post under way; 0 for none
  std::string sending_;                    // its outbox name
  std::string shown_;                      // the run whose game-over dialog shows its rank
  std::optional<std::uint64_t> failedAt_;  // the step of the last post that must be retried
};

// A run's replay, kept on the shelf as `name`, for the score server when
// one is set (the world's o_online_scores); nothing otherwise.
void queueForScoreServer(World& world, const std::string& name, std::string_view bytes);

// Fills the start-up hook that makes the poster (and first tidies the run
// folders a kill left half written): every host where a person plays calls
// it after wireGame.
void wireOnlineScores(Game& game);

// The online panel changed the choice: posting starts (a poster is made),
// stops (it ends) or goes on under the new name or to the new server.
void followOnlineChoice(Game& game);

// The text the game shows for an online rank: "ONLINE RANK 12".
std::string onlineRankText(long long rank);

}  // namespace zel
