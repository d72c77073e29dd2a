#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "replay/replay_verdict.h"
#include "server/score_log.h"
#include "server/score_server.h"
#include "server/score_service.h"

namespace zel::test {

// A verdict for a run that re-simulates cleanly.
ReplayVerdict okVerdict(int mode, std::int64_t firstEndScore, std::int64_t finalScore = -1,
                        int continues = 0);
ReplayVerdict badVerdict(ReplayVerdict::Kind kind, std::int64_t divergedAt = -1);

// A verifier that looks the body up in a table; anything else is refused
// as a damaged file. Its header read takes every body in the table as the
// poster's own run, its seed the verdict's run_seed or else made from the
// bytes, so the same body is one run. It can be held closed, to keep
// workers busy.
class FakeVerifier {
 public:
  void add(const std::string& body, const ReplayVerdict& v);
  // Every call waits until open() (or the delay) before answering.
  void hold();
  void open();
  void delay(std::chrono::milliseconds d) { delay_ = d; }
  int calls() const { return calls_; }
  int waiting() const { return waiting_; }
  // The bodies in the order their verification began.
  std::vector<std::string> verified() {
    std::lock_guard lock(mutex_);
    return verified_;
  }
  ReplayVerifier fn();

 private:
  ReplayVerdict verify(std::string_view body);
  ReplayClaim claim(std::string_view body);
  std::mutex mutex_;
  std::map<std::string, ReplayVerdict, std::less<>> table_;
  std::vector<std::string> verified_;
  std::shared_future<void> gate_;
  std::promise<void> gatePromise_;
  bool held_ = false;
  std::chrono::milliseconds delay_{0};
  std::atomic<int> calls_{0}, waiting_{0};
};

// A scratch folder removed when the test ends.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A database for one test: a SQLite file in a scratch folder, or a database
// of its own on the throwaway PostgreSQL that ctest starts for these tests
// (dropped at the end). `make` gives nothing when that cluster is missing.
class TestDatabase {
 public:
  static std::unique_ptr<TestDatabase> make(const std::string& kind);
  ~TestDatabase();
  const std::string& url() const { return url_; }

 private:
  TestDatabase() = default;
  std::unique_ptr<ScratchDir> dir_;
  std::string url_;
  std::string pgAdminUrl_, pgName_;
};

// Runs SQL straight on a test database (sqlite:PATH or postgresql://...).
void execSql(const std::string& url, const std::string& sql);

// The PostgreSQL cluster's admin address, or "" when the tests run without one.
std::string testPostgresAdminUrl();

// A score server on a free port of `config.host` (loopback by default), with
// any verifier, answering on its own thread until the test ends.
// `config.database` is used as given; an empty one is a fresh SQLite file.
class RunningScoreServer {
 public:
  explicit RunningScoreServer(ReplayVerifier verify, ScoreServerConfig config = {});
  ~RunningScoreServer();

  int port() const { return server_->port(); }
  std::unique_ptr<httplib::Client> client(
      std::chrono::seconds timeout = std::chrono::seconds(30)) const;
  ScoreStore& store() { return server_->store(); }
  int verifyQueued() const { return server_->verifyQueued(); }
  // Asks it to stop, as a signal does; it ends by itself once it has.
  void stop() { server_->stop(); }
  bool running() const { return server_->running(); }
  // What it has logged so far.
  std::string log() const;

 private:
  std::unique_ptr<ScratchDir> dir_;
  std::unique_ptr<ScoreLog> log_;
  std::unique_ptr<ScoreServer> server_;
  std::thread thread_;
};

// A token and the headers of a post. No name: the game's default name for
// the token, which no other player's name keeps it from (see
// PlayerStanding), so that posts of many tokens need no names of their own.
std::string tokenFor(int n);
httplib::Headers postHeaders(const std::string& token, const std::string& name = "");

}  // namespace zel::test
