#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/score_service.h"

namespace zel {

// The score server's command line.
struct ScoreServerOptions {
  bool help = false;
  bool version = false;
  std::string host = "127.0.0.1";
  int port = 8080;  // 0 picks a free port; the address printed at start shows it
  std::string database = "sqlite:scores.db";
  int workers = 0;         // replays re-simulated at once; 0 is one per core
  int queue = 64;          // replays waiting for a worker before posts get 503
  std::string logTarget;   // "" none, "-" stderr, else a file
  std::string web;         // the web build served at /play/; "" none
  int connections = 4096;  // open at once, in all
  int connectionsPerAddress = 32;
  std::int64_t bodyMemory = std::int64_t(256) << 20;  // request bodies in flight
  ScoreRules rules;  // the per-address limits, trusted proxies, storage
};

// Parses the command line (without the program name). Throws UsageError with
// a one-line message on a bad flag or value.
ScoreServerOptions parseScoreServerOptions(const std::vector<std::string>& args);

std::string scoreServerUsage();

// Throws UsageError unless `url` names a database the stores open:
// sqlite:PATH or postgresql://... (postgres://...).
void checkDatabaseUrl(const std::string& url);

// A size in bytes: digits, then K, M, G or T for binary multiples (500M,
// 2G). Nothing for anything else, nought or past 2^62.
std::optional<std::int64_t> parseByteSize(const std::string& text);

}  // namespace zel
