#pragma once

#include <string>

namespace zel {

// The promotion server the build names (ZELVORO_PROMO_BASE); empty unless a
// packager sets one.
std::string builtInPromoBase();

// The outside addresses of the game. The values are ours; a settings file
// (JSON, keys as below) can replace any of them. Phones open their store's
// own links (itms-apps://, market://); a desktop has no store app, so it gets
// the store's web pages.
struct Settings {
  std::string rate_page_ios = "itms-apps://itunes.apple.com/app/id1489237650";
  std::string rate_page_android = "market://details?id=com.yrtgames.zelvoro";
  std::string rate_page_desktop =
      "https://play.google.com/store/apps/details?id=com.yrtgames.zelvoro";
  std::string pub_location_ios = "itms-apps://itunes.apple.com/developer/id1489237651";
  std::string pub_location_android = "market://search?q=pub:YRT%20Games";
  std::string pub_location_desktop =
      "https://play.google.com/store/search?q=pub:YRT%20Games&c=apps";
  std::string facebook_page = "https://www.facebook.com/yrtgames";
  std::string twitter_page = "https://twitter.com/yrtgames";
  std::string subscribe_page = "https://yrtgames.com/subscribe/";
  // The promotion server's folder of slot files. Empty, as built by default:
  // no promotion, and nothing asked of any host. A packager builds one in
  // with -DZELVORO_PROMO_BASE=URL; a settings file sets another (or "").
  std::string promo_base = builtInPromoBase();
  // The game's own store identifier: the package name, and on iOS the app
  // store's "id" and number.
  std::string store_id = "com.yrtgames.zelvoro";
  std::string store_id_ios = "id1489237650";
  std::string store_prefix_ios = "itms-apps://itunes.apple.com/app/";
  std::string store_prefix_android = "market://details?id=";
  std::string store_prefix_desktop = "https://play.google.com/store/apps/details?id=";
  // The score server runs are posted to; empty: no traffic at all.
  std::string score_server;
  // The name shown on the online boards; empty: "Player" and four characters
  // of the player's public id.
  std::string player_name;
};

// Reads a settings file over the defaults. Keys that are missing keep their
// default; an unknown key, a value that is not a string, or a file that is
// not a JSON object is an error: throws UsageError with a one-line message
// naming the file (and the key).
Settings loadSettings(const std::string& path);

}  // namespace zel
