/*
 * Lays the string values of a JSON file over a default-built Settings and returns the result by
 * value. One table ties the accepted keys to the fields they fill, and both the current and the
 * older key names are resolved through it. The loop walks the file's entries, not the table, which
 * is how an unknown key gets noticed. Errors are thrown before the return, so a caller never
 * receives half-filled settings.
 */
#include "core/settings.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "core/online_choice.h"
#include "core/player_identity.h"
#include "engine/errors.h"
#include "engine/excerpt.h"

#ifndef ZELVORO_PROMO_BASE
#define ZELVORO_PROMO_BASE ""
#endif

namespace zel {

std::string builtInPromoBase() {
  return ZELVORO_PROMO_BASE;
}

Settings loadSettings(const std::string& path) {
  Settings s;
  // The pointers aim into the local s, so a write through the table changes the result directly.
  std::pair<const char*, std::string*> keys[] = {
      {"rate_page_ios", &s.rate_page_ios},
      {"rate_page_android", &s.rate_page_android},
      {"rate_page_desktop", &s.rate_page_desktop},
      {"pub_location_ios", &s.pub_location_ios},
      {"pub_location_android", &s.pub_location_android},
      {"pub_location_desktop", &s.pub_location_desktop},
      {"facebook_page", &s.facebook_page},
      {"twitter_page", &s.twitter_page},
      {"subscribe_page", &s.subscribe_page},
      {"promo_base", &s.promo_base},
      {"store_id", &s.store_id},
      {"store_id_ios", &s.store_id_ios},
      {"store_prefix_ios", &s.store_prefix_ios},
      {"store_prefix_android", &s.store_prefix_android},
      {"store_prefix_desktop", &s.store_prefix_desktop},
      {"score_server", &s.score_server},
      {"player_name", &s.player_name},
  };
  const std::string shown = excerpt(path);
  std::ifstream in(path);
  if (!in) throw UsageError("cannot read settings file " + shown);
  // With exceptions turned off, a syntax error yields a discarded value, which the next test turns
  // into a UsageError.
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    throw UsageError("settings file " + shown + " is not a JSON object");
  auto field = [&](std::string_view name) -> std::string* {
    for (auto& [known, f] : keys)
      if (name == known) return f;
    return nullptr;
  };
  for (const auto& [key, value] : doc.items()) {
    std::string* target = field(key);
    // "rate_page_other" passes because "rate_page_desktop" is in the table; "store_id_other" is
    // refused, as there is no "store_id_desktop".
    const bool older =
        !target && key.ends_with("_other") && field(key.substr(0, key.size() - 6) + "_desktop");
    if (!target && !older)
      throw UsageError("settings file " + shown + ": unknown key " + excerpt(key));
    // Tested before get, which would throw the JSON library's own exception on another type.
    if (!value.is_string())
      throw UsageError("settings file " + shown + ": " + key + " must be a string");
    if (target) {
      *target = value.get<std::string>();
      continue;
    }
    // Files made before phones and the desktop had keys of their own name
    // the value for every system but iOS "<key>_other". It still serves
    // both, where the file does not name the newer key itself.
    const std::string stem = key.substr(0, key.size() - 6);
    // Looking in the whole document makes the order of keys irrelevant. The dereference needs
    // every stem with a "_desktop" key in the table to have an "_android" one too.
    for (const char* system : {"_android", "_desktop"})
      if (!doc.contains(stem + system)) *field(stem + system) = value.get<std::string>();
  }
  if (!s.player_name.empty() && !validPlayerName(s.player_name))
    throw UsageError("settings file " + shown +
                     ": player_name must be 1 to 20 printable characters");
  if (!s.score_server.empty() && !validServerAddress(s.score_server))
    throw UsageError("settings file " + shown + ": score_server must be an http or https address");
  return s;
}

}  // namespace zel
