#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "server/score_log.h"
#include "server/score_service.h"
#include "server/score_store.h"

namespace zel {

class ScoreHttp;
class ScoreTasks;
class WebGame;
struct ScoreRequest;

struct ScoreServerConfig {
  std::string host = "127.0.0.1";
  int port = 0;  // 0 picks a free port
  std::string database = "sqlite:scores.db";
  int workers = 0;  // 0: one per core
  int queue = 64;
  // A request's headers must arrive within `headerTimeLimit` and the whole
  // request within `requestTimeLimit` plus its size at `bytesPerSecond`
  // (8 MiB: 148 s), so clients trickling bytes hold nothing for long. An
  // answer gets as long to be taken.
  std::chrono::milliseconds headerTimeLimit{10000};
  std::chrono::milliseconds requestTimeLimit{20000};
  std::size_t bytesPerSecond = 64 * 1024;
  // A kept-alive connection closes when no request comes in this time.
  std::chrono::milliseconds idleTimeLimit{5000};
  int connectionsPerAddress = 32;
  int connections = 4096;
  // Past three quarters of `connections`, a connection without whole
  // headers gets this long from its start, and an address's share shrinks.
  std::chrono::milliseconds pressedHeaderTimeLimit{2000};
  // What the request bodies in flight may take together (by their declared
  // length); an address may take an eighth of it.
  std::size_t bodyMemory = std::size_t(256) << 20;
  int readers = 0;     // threads for the boards, replays and page; 0: one per core, 2 to 8
  ScoreRules rules{};  // what posts are held to: limits, trusted proxies, storage
  std::string web{};   // the folder of the web build served at /play/; "" none
};

// The score server: the HTTP routes over a ScoreService, a store opened (and
// migrated) from the database URL, the verifying workers, and the threads
// that run the routes' database calls off the event loop. Bound when
// constructed, so port() is known before run().
class ScoreServer {
 public:
  // Throws std::runtime_error (ScoreStoreError for the database) with one
  // line when the web folder, the database or the address cannot be used
  // (also a port where another program listens).
  ScoreServer(const ScoreServerConfig& config, ReplayVerifier verify, ScoreLog& log);
  ~ScoreServer();
  ScoreServer(const ScoreServer&) = delete;
  ScoreServer& operator=(const ScoreServer&) = delete;

  int port() const;
  // "http://HOST:PORT/" as a browser would open it.
  std::string address() const;
  ScoreStore& store() { return *store_; }
  // Posted runs waiting for a worker.
  int verifyQueued() const;

  // Answers until stop() is called (from any thread, also before run()).
  void run();
  void stop();
  bool running() const;

 private:
  void route(ScoreRequest&& req, std::function<void(ScoreAnswer)> reply);
  void routeGame(const ScoreRequest& req, std::function<void(ScoreAnswer)>& reply);

  ScoreServerConfig config_;
  ScoreLog& log_;
  std::unique_ptr<const WebGame> web_;
  std::unique_ptr<ScoreStore> store_;
  std::unique_ptr<VerifyWorkers> workers_;
  std::unique_ptr<ScoreService> service_;
  std::unique_ptr<ScoreHttp> http_;
  // After the transport, so they are joined (their answers sent to it)
  // before it goes.
  std::unique_ptr<ScoreTasks> reads_, posts_;
};

}  // namespace zel
