#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "server/score_log.h"
#include "server/score_service.h"
#include "server/score_store.h"

namespace httplib {
class Server;
}

namespace zel {

class ConnectionWatch;

struct ScoreServerConfig {
  std::string host = "127.0.0.1";
  int port = 0;  // 0 picks a free port
  std::string database = "sqlite:scores.db";
  int workers = 0;  // 0: one per core
  int queue = 64;
  // How long one connection may take to send a request or receive an answer.
  // Long enough for the largest replay (8 MiB) at about 1 Mbit/s, short
  // enough that clients trickling bytes cannot hold the threads for long.
  std::chrono::milliseconds requestTimeLimit{60000};
  int connectionThreads = 0;  // 0: enough for the workers and readers of boards
  ScoreRules rules{};         // what posts are held to: limits, trusted proxies, storage
};

// The score server: the HTTP routes over a ScoreService, a store opened (and
// migrated) from the database URL, the verifying workers and the connection
// time limit. Bound when constructed, so port() is known before run().
class ScoreServer {
 public:
  // Throws std::runtime_error (ScoreStoreError for the database) with one
  // line when the database or the address cannot be used.
  ScoreServer(const ScoreServerConfig& config, ReplayVerifier verify, ScoreLog& log);
  ~ScoreServer();
  ScoreServer(const ScoreServer&) = delete;
  ScoreServer& operator=(const ScoreServer&) = delete;

  int port() const { return port_; }
  // "http://HOST:PORT/" as a browser would open it.
  std::string address() const;
  ScoreStore& store() { return *store_; }

  // Answers until stop() is called (from any thread, also before run()).
  void run();
  void stop();
  bool running() const;

 private:
  void routes();

  ScoreServerConfig config_;
  ScoreLog& log_;
  std::unique_ptr<ScoreStore> store_;
  std::unique_ptr<VerifyWorkers> workers_;
  std::unique_ptr<ScoreService> service_;
  std::unique_ptr<ConnectionWatch> watch_;
  std::unique_ptr<httplib::Server> http_;
  int port_ = 0;
  std::atomic<bool> runStarted_{false}, runEnded_{false}, stopRequested_{false};
};

}  // namespace zel
