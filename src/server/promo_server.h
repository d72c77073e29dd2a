#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zel {

// Whether `name` is one of the promotion slot files: "_house_", "i" or "a",
// "YRT", a slot 0 to 11 in decimal without leading zeros, then `extension`.
bool promoSlotFile(std::string_view name, std::string_view extension);

// A small HTTP server for the game's cross-promotion: it serves the slot
// files of one folder under /app_promo/, the pictures (.png) by GET and the
// identifiers (.php) by POST, and nothing else: no listing, no other names,
// no sub-folders and no links, so no path reaches outside the folder. Every
// request is logged in one line.
class PromoServer {
 public:
  using LogFn = std::function<void(const std::string&)>;
  static constexpr std::string_view kBasePath = "/app_promo/";
  // Served files are read whole, up to this size; larger ones are refused.
  static constexpr long long kMaxFile = 16LL << 20;

  // Throws std::runtime_error (one line) when `root` is not a folder.
  PromoServer(std::string root, LogFn log);
  ~PromoServer();
  PromoServer(const PromoServer&) = delete;
  PromoServer& operator=(const PromoServer&) = delete;

  // Binds `host`:`port` (0 for a free port); returns the port, or -1.
  int bind(const std::string& host, int port);
  // Serves until stop(); after bind.
  void run();
  // From any thread, also before run(): run() returns (or never serves).
  void stop();
  // Whether run() is serving.
  bool running() const;
  // The address the game's promo_base takes: "http://host:port/app_promo/".
  std::string baseAddress() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zel
