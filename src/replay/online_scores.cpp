#include "replay/online_scores.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/player_identity.h"
#include "dialogs/o_dialog_over.h"
#include "menus/links.h"
#include "engine/excerpt.h"
#include "engine/http.h"
#include "replay/replay_file.h"
#include "replay/replay_shelf.h"
#include "replay/score_outbox.h"

namespace zel {

std::optional<long long> rankInRunAnswer(std::string_view body) {
  const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  const auto it = j.find("rank");
  if (it == j.end() || !it->is_number_integer()) return std::nullopt;
  const long long rank = it->get<long long>();
  if (rank < 1 || rank > 1'000'000'000LL) return std::nullopt;
  return rank;
}

std::string errorOfAnswer(std::string_view body) {
  const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return {};
  const auto it = j.find("error");
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void queueForScoreServer(World& world, const std::string& name, std::string_view bytes) {
  if (o_online_scores* online = world.first<o_online_scores>()) online->queue(name, bytes);
}

void wireOnlineScores(Game& game) {
  game.startup.createOnlineScores = [](Game& g) {
    const bool serverSet = g.postsRuns();
    // Before the poster reads the outbox and before any run is kept.
    if (const Storage* storage = g.world.services().storage)
      settleRunFolders(*storage, serverSet, g.world.services().log);
    if (serverSet) g.world.create<o_online_scores>(0, 0);
  };
  game.startup.followOnlineChoice = followOnlineChoice;
}

std::string onlineRankText(long long rank) {
  // Without "#": in a displayed text it breaks the line.
  return "ONLINE RANK " + std::to_string(rank);
}

void o_online_scores::onCreate() {
  persistent = true;
  follow();
}

void o_online_scores::follow() {
  token_.clear();
  const Storage* storage = world().services().storage;
  if (!game().postsRuns() || !storage || storage->isNowhere()) return;
  // Start-up made the token (or found it) just before.
  if (game().playerToken.empty()) {
    log().line("online: no player token; runs are not posted");
    return;
  }
  token_ = game().playerToken;
  const std::string name = game().playerName();
  std::string url = game().scoreServer();
  while (!url.empty() && url.back() == '/') url.pop_back();
  url += "/api/v1/runs";
  const bool changed = name != name_ || url != url_;
  name_ = name;
  url_ = std::move(url);
  // What waited for the player's choice (a name the server refused, an
  // address with no score server) goes at once under the new one.
  if (changed && failedAt_ && request_ == 0) {
    failedAt_.reset();
    sendNext();
  }
}

void followOnlineChoice(Game& game) {
  World& world = game.world;
  o_online_scores* poster = world.first<o_online_scores>();
  const bool posting = game.postsRuns();
  if (const Storage* storage = world.services().storage; storage && posting != (poster != nullptr))
    // Turned on, only runs kept from now on are due; turned off, none kept
    // meanwhile is ever sent later, as at a start without a server.
    ScoreOutbox(*storage, world.services().log)
        .recover(ReplayShelf(*storage, world.services().log), posting);
  if (!posting) {
    if (poster) poster->destroy();
  } else if (poster) {
    poster->follow();  // another name or server
  } else {
    world.create<o_online_scores>(0, 0);
  }
}

void o_online_scores::queue(const std::string& name, std::string_view bytes) {
  if (!active()) return;
  if (!ScoreOutbox(*world().services().storage, &log()).add(name, bytes)) return;
  // A game over's run is posted at once, ahead of older ones, so that its
  // rank can show on the dialog; other runs wait for the next menu entry.
  o_dialog_over* over = world().first<o_dialog_over>();
  if (!over) return;
  shown_ = name;
  over->online_rank = kSendingText;
  if (request_ == 0) sendNext();
}

void o_online_scores::onScreenStart() {
  if (!active() || request_ != 0 || world().screenName() != "menu") return;
  if (failedAt_ && world().stepCount() - *failedAt_ < kRetrySteps) return;
  sendNext();
}

void o_online_scores::sendNext() {
  HttpService* http = world().services().http;
  if (!http) return;
  ScoreOutbox outbox(*world().services().storage, &log());
  std::vector<std::string> names = outbox.names();
  if (const auto it = std::find(names.begin(), names.end(), shown_); it != names.end())
    std::rotate(names.begin(), it, it + 1);
  for (const std::string& name : names) {
    const std::optional<std::string> bytes = outbox.read(name);
    if (!bytes) continue;
    if (const ReplayRead head = readReplayHeader(*bytes);
        head.status == ReplayRead::Status::ok && rulesToTry(head.replay.header).empty()) {
      // Played under rules this build cannot check (a newer version's): the
      // server would refuse it as this build does. It stays on the shelf.
      outbox.remove(name);
      log().line("online: " + excerpt(name) +
                 " not posted: " + otherRulesError(head.replay.header));
      continue;
    }
    HttpRequest r;
    r.method = "POST";
    r.url = url_;
    r.headers = {{"Authorization", "Bearer " + token_},
                 {"X-Player-Name", playerNameHeader(name_)},
                 {"Content-Type", "application/octet-stream"}};
    r.body = *bytes;
    r.kind = HttpBody::text;
    r.maxBody = kMaxAnswerBytes;
    sending_ = name;
    request_ = http->request(*this, std::move(r));
    return;
  }
}

void o_online_scores::onAsync(const AsyncAnswer& a) {
  if (a.kind != kHttpAnswerKind || a.request != request_ || request_ == 0) return;
  request_ = 0;
  const std::string name = std::move(sending_);
  sending_.clear();
  ScoreOutbox outbox(*world().services().storage, &log());
  const int code = a.status < 0 ? -a.status : a.status;
  if (a.status >= 200 && a.status < 300) {
    outbox.remove(name);
    failedAt_.reset();
    if (const std::optional<long long> rank = a.refused ? std::nullopt : rankInRunAnswer(a.payload))
      showRank(name, *rank);
    else
      log().line("online: " + excerpt(name) + " taken, but the answer gave no rank");
    if (name == shown_) shown_.clear();
    return sendNext();
  }
  const bool refused = a.status < 0 && code >= 400 && code < 500 && code != 408 && code != 429;
  if (refused && refusedForGood(code, outbox.read(name), a.payload)) {
    // Sending it again would be refused again. The replay itself stays on
    // the shelf.
    outbox.remove(name);
    log().line("online: " + excerpt(name) + " refused by the server (" + std::to_string(code) +
               ")");
    showOnDialog(name, kRefusedText);
    if (name == shown_) shown_.clear();
    return sendNext();
  }
  // No answer, too many posts, the server's own trouble, or a refusal of
  // what the player chose: kept, and tried again later (at once when the
  // choice changes). The ones after it would fare no better.
  failedAt_ = world().stepCount();
  if (refused) {
    log().line("online: " + excerpt(name) + " refused by the server (" + std::to_string(code) +
               "), not for the run itself; kept to send again");
    showOnDialog(name, kHeldText);
    return;
  }
  log().line("online: cannot post " + excerpt(name) + " (" + std::to_string(a.status) +
             "); trying again later");
  showOnDialog(name, kOfflineText);
}

bool o_online_scores::refusedForGood(int code, const std::optional<std::string>& bytes,
                                     std::string_view answer) {
  switch (code) {
    case 409:
      // Another player posted this run first; or the name looks like another
      // player's, which the player can change.
      return errorOfAnswer(answer) != kNameTakenError;
    case 413:  // too large or too long: it will not shrink
    case 422:  // it does not verify, or it was played under another token
      return true;
    case 400: {
      // The same reader as the server's: a file it refuses is damaged, and
      // no server takes it. A sound file was refused for the name, or by a
      // server older than this game's replays.
      if (!bytes) return true;
      const ReplayRead r = readReplay(*bytes);
      return r.status != ReplayRead::Status::ok || !r.checksumOk;
    }
    default:
      // Not a verdict on the run (401, 403, 404, 405...): no score server
      // takes posts at that address as it is now, which the player or the
      // server's keeper can change.
      return false;
  }
}

bool o_online_scores::showOnDialog(const std::string& name, const std::string& text) {
  if (name != shown_) return false;
  o_dialog_over* over = world().first<o_dialog_over>();
  if (!over) return false;
  over->online_rank = text;
  return true;
}

void o_online_scores::showRank(const std::string& name, long long rank) {
  // The rank of the run whose dialog shows goes on the dialog; any other's
  // (an older run, or the dialog already left) is a notice.
  if (!showOnDialog(name, onlineRankText(rank))) NUX_show_notice(game(), onlineRankText(rank));
}

void o_online_scores::dumpFields(nlohmann::json& out) const {
  out["active"] = active();
  out["name"] = name_;
  out["url"] = url_;
  out["sending"] = sending_;
  out["on_dialog"] = shown_;
  out["retry_after_step"] =
      failedAt_ ? nlohmann::json(*failedAt_ + kRetrySteps) : nlohmann::json(nullptr);
}

}  // namespace zel
