#include "core/player_data.h"

#include <cmath>
#include <string>

#include "core/rate_prompt_state.h"
#include "services/protected_store.h"

namespace zel {

namespace {

std::string patternKey(int n) {
  return "pb" + std::to_string(n);
}

// The value of `key` when it is a whole number from 0 to `max`; else `fallback`.
// The file may come from anywhere: nothing in it may index past the patterns
// or overflow a counter.
long long wholeOr(const nlohmann::json& record, const std::string& key, long long fallback,
                  long long max) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return fallback;
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    return v <= static_cast<std::uint64_t>(max) ? static_cast<long long>(v) : fallback;
  }
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    return v >= 0 && v <= max ? v : fallback;
  }
  const double d = it->get<double>();
  if (!std::isfinite(d) || d < 0 || d > static_cast<double>(max) || d != std::floor(d))
    return fallback;
  return static_cast<long long>(d);
}

}  // namespace

void NUX_load_data(Game& game) {
  Storage* storage = game.world.services().storage;
  if (!storage) return;
  auto* rate = game.world.first<RatePromptState>();
  if (!rate) {
    game.world.services().log->line("NUX_load_data: no NUXo_rate_init, nothing loaded");
    return;
  }
  GameState& s = game.state;
  const auto record = ProtectedStore(*storage).load(s.saveFileName);
  if (!record) return;  // no file, or none usable: the start values stand
  const nlohmann::json& r = *record;

  rate->rate_enabled = static_cast<int>(wholeOr(r, "rate_enabled", 1, 1));
  rate->rate_count = static_cast<int>(wholeOr(r, "rate_count", 0, kMaxStoredRateCount));
  s.sound = static_cast<int>(wholeOr(r, "sound", 1, 1));
  s.highScoreC = wholeOr(r, "highScoreC", 0, kMaxStoredWhole);
  s.highScoreZ = wholeOr(r, "highScoreZ", 0, kMaxStoredWhole);
  s.highScoreR = wholeOr(r, "highScoreR", 0, kMaxStoredWhole);
  s.num_stars = wholeOr(r, "num_stars", 0, kMaxStoredWhole);
  s.ball_pattern = static_cast<int>(wholeOr(r, "ball_pattern", 0, kPatternCount - 1));
  for (int i = 0; i < kPatternCount; ++i)
    s.purchased_balls[i] = static_cast<int>(wholeOr(r, patternKey(i), 0, 1));
}

std::optional<std::string> NUX_data_bytes(Game& game) {
  const auto* rate = game.world.first<RatePromptState>();
  if (!rate) return std::nullopt;
  const GameState& s = game.state;
  nlohmann::json r = nlohmann::json::object();
  r["rate_enabled"] = rate->rate_enabled;
  r["rate_count"] = rate->rate_count;
  r["sound"] = s.sound;
  r["highScoreC"] = s.highScoreC;
  r["highScoreZ"] = s.highScoreZ;
  r["highScoreR"] = s.highScoreR;
  r["num_stars"] = s.num_stars;
  r["ball_pattern"] = s.ball_pattern;
  for (int i = 0; i < kPatternCount; ++i) r[patternKey(i)] = s.purchased_balls[i];
  return ProtectedStore::encode(r);
}

void NUX_save_data(Game& game) {
  Storage* storage = game.world.services().storage;
  if (!storage) return;
  const auto bytes = NUX_data_bytes(game);
  if (!bytes) {
    // Saving now would reset the rate prompt in the file.
    game.world.services().log->line("NUX_save_data: no NUXo_rate_init, nothing saved");
    return;
  }
  storage->writeWithBackup(game.state.saveFileName, *bytes);  // the game ignores the result
}

}  // namespace zel
