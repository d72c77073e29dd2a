/*
 * Runs a real score server inside the test process, with a table lookup in place of replay
 * simulation. FakeVerifier::fn() packs the header read and the verification into one
 * ReplayVerifier, and RunningScoreServer hands that to a ScoreServer running on its own thread.
 * TestDatabase supplies a URL for either store, which goes into the server's config, while
 * ScratchDir holds the SQLite files and the server log. The verifier's table, gate and list of
 * bodies are shared between test and server threads under one mutex.
 */
#include "server/score_fixture.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/player_identity.h"
#include "engine/digest.h"

namespace zel::test {

ReplayVerdict okVerdict(int mode, std::int64_t firstEndScore, std::int64_t finalScore,
                        int continues) {
  ReplayVerdict v;
  v.kind = ReplayVerdict::Kind::ok;
  v.mode = mode;
  v.first_end_score = firstEndScore;
  // A negative finalScore means no play after the first end: okVerdict(0, 800) scores 800 in both
  // fields, while okVerdict(0, 500, 9000, 2) keeps 500 and 9000 apart.
  v.score = finalScore < 0 ? firstEndScore : finalScore;
  v.continues = continues;
  v.steps = 900;
  v.game_version = "0.1.0";
  v.date = "2026-12-23T20:00:00Z";
  v.version = kReplayVersion;
  return v;
}

ReplayVerdict badVerdict(ReplayVerdict::Kind kind, std::int64_t divergedAt) {
  ReplayVerdict v;
  v.kind = kind;
  v.error = "bad replay";
  v.diverged_at = divergedAt;
  return v;
}

void FakeVerifier::add(const std::string& body, const ReplayVerdict& v) {
  std::lock_guard lock(mutex_);
  table_[body] = v;
}

void FakeVerifier::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
  // A promise can be fulfilled only once, so each hold needs a new one; the shared future lets
  // several calls wait on it.
  gatePromise_ = std::promise<void>();
  gate_ = gatePromise_.get_future().share();
}

void FakeVerifier::open() {
  std::lock_guard lock(mutex_);
  // The held_ check makes a repeated open() do nothing, where a second set_value would throw.
  if (held_) gatePromise_.set_value();
  held_ = false;
}

ReplayVerifier FakeVerifier::fn() {
  // Both callbacks keep a bare pointer to this object, so it must outlive every server given the
  // result.
  return ReplayVerifier([this](std::string_view body) { return verify(body); },
                        [this](std::string_view body, std::string_view) { return claim(body); });
}

ReplayClaim FakeVerifier::claim(std::string_view body) {
  std::lock_guard lock(mutex_);
  ReplayClaim c;
  auto it = table_.find(body);
  if (it == table_.end()) {
    c.error = "not a replay file";
    return c;
  }
  const ReplayVerdict& v = it->second;
  c.version = v.version > 0 ? v.version : kReplayVersion;
  c.runSeed = v.run_seed;
  // Sixteen hex digits are 64 bits, which fit stoull's result without overflow.
  if (c.runSeed == 0) c.runSeed = std::stoull(sha256Hex(body).substr(0, 16), nullptr, 16);
  c.playedByPoster = true;
  c.date = v.date.empty() ? "2026-12-23T20:00:00Z" : v.date;
  return c;
}

ReplayVerdict FakeVerifier::verify(std::string_view body) {
  ++calls_;
  {
    std::lock_guard lock(mutex_);
    verified_.emplace_back(body);
  }
  // The gate is copied under the lock but waited on outside it; waiting with mutex_ held would
  // block open() and never end.
  std::shared_future<void> gate;
  {
    std::lock_guard lock(mutex_);
    if (held_) gate = gate_;
  }
  ++waiting_;
  if (gate.valid()) gate.wait();
  if (delay_.count()) std::this_thread::sleep_for(delay_);
  --waiting_;
  // The table is read after the wait, so a body added while the gate was closed is still found.
  std::lock_guard lock(mutex_);
  auto it = table_.find(body);
  if (it == table_.end()) return badVerdict(ReplayVerdict::Kind::refused);
  return it->second;
}

ScratchDir::ScratchDir() {
  // mkdtemp writes the folder's real name over the X's, so it needs a buffer it may change.
  std::string tmpl = (std::filesystem::temp_directory_path() / "zelvoro-scores-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// The first line of the file named by the environment variable becomes libpq's host. A missing
// variable, file or line gives "", on which TestDatabase::make returns null.
std::string testPostgresAdminUrl() {
  const char* info = std::getenv("ZELVORO_TEST_PG_INFO");
  if (!info) return {};
  std::ifstream in(info);
  std::string dir;
  if (!std::getline(in, dir) || dir.empty()) return {};
  return "postgresql:///postgres?host=" + dir + "&user=zelvoro";
}

namespace {

void adminExec(const std::string& url, const std::string& sql) {
  PGconn* c = PQconnectdb(url.c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    std::string m = PQerrorMessage(c);
    PQfinish(c);
    throw std::runtime_error("test cluster: " + m);
  }
  PGresult* r = PQexec(c, sql.c_str());
  // Only statements that return no rows count as success; a SELECT would throw here.
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  std::string m = PQerrorMessage(c);
  PQclear(r);
  PQfinish(c);
  if (!ok) throw std::runtime_error("test cluster: " + m);
}

}  // namespace

void execSql(const std::string& url, const std::string& sql) {
  if (url.rfind("sqlite:", 0) != 0) return adminExec(url, sql);
  sqlite3* h = nullptr;
  const bool ok = sqlite3_open(url.substr(7).c_str(), &h) == SQLITE_OK &&
                  sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  // The message belongs to the handle, so it is copied before the close.
  std::string m = h ? sqlite3_errmsg(h) : "no handle";
  sqlite3_close(h);
  if (!ok) throw std::runtime_error("sqlite: " + m);
}

std::unique_ptr<TestDatabase> TestDatabase::make(const std::string& kind) {
  std::unique_ptr<TestDatabase> db(new TestDatabase());
  if (kind == "sqlite") {
    db->dir_ = std::make_unique<ScratchDir>();
    db->url_ = "sqlite:" + db->dir_->path() + "/scores.db";
    return db;
  }
  const std::string admin = testPostgresAdminUrl();
  if (admin.empty()) return nullptr;
  // The process id and this counter keep names apart between parallel test processes and within
  // one, as in zt_4711_0 and zt_4711_1.
  static std::atomic<int> serial{0};
  db->pgAdminUrl_ = admin;
  db->pgName_ = "zt_" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
  adminExec(admin, "CREATE DATABASE " + db->pgName_);
  db->url_ = admin;
  // The 10 characters "/postgres?" give way to the new name, leaving host and user as they were.
  db->url_.replace(db->url_.find("/postgres?"), 10, "/" + db->pgName_ + "?");
  return db;
}

TestDatabase::~TestDatabase() {
  if (pgName_.empty()) return;
  try {
    // FORCE ends connections still open, which would otherwise make the drop fail.
    adminExec(pgAdminUrl_, "DROP DATABASE IF EXISTS " + pgName_ + " WITH (FORCE)");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
}

RunningScoreServer::RunningScoreServer(ReplayVerifier verify, ScoreServerConfig config) {
  std::signal(SIGPIPE, SIG_IGN);  // as the program does: a client gone mid-answer is no crash
  dir_ = std::make_unique<ScratchDir>();
  // The config's default database counts as not given, so a test that sets none gets its own file.
  if (config.database.empty() || config.database == ScoreServerConfig{}.database)
    config.database = "sqlite:" + dir_->path() + "/scores.db";
  log_ = std::make_unique<ScoreLog>(dir_->path() + "/server.log");
  // A test may ask for a port it knows to be free; otherwise any free one.
  server_ = std::make_unique<ScoreServer>(config, std::move(verify), *log_);
  thread_ = std::thread([this] { server_->run(); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->running()) {
    if (std::chrono::steady_clock::now() > until)
      throw std::runtime_error("the server never listened");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

RunningScoreServer::~RunningScoreServer() {
  // The thread uses server_ until run() returns, so the join must come before the reset.
  server_->stop();
  thread_.join();
  server_.reset();
}

std::string RunningScoreServer::log() const {
  std::ifstream in(dir_->path() + "/server.log");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::unique_ptr<httplib::Client> RunningScoreServer::client(std::chrono::seconds timeout) const {
  auto c = std::make_unique<httplib::Client>("127.0.0.1", port());
  c->set_read_timeout(timeout);
  c->set_write_timeout(timeout);
  c->set_connection_timeout(std::chrono::seconds(5));
  c->set_tcp_nodelay(true);
  return c;
}

std::string tokenFor(int n) {
  char buf[40];
  // Pads to 32 lower-case hex digits: n = 1 gives 0xa6, thirty zeros and then "a6".
  std::snprintf(buf, sizeof buf, "%032x", n + 0xa5);
  return buf;
}

httplib::Headers postHeaders(const std::string& token, const std::string& name) {
  return {{"Authorization", "Bearer " + token},
          {"X-Player-Name", name.empty() ? defaultPlayerName(publicPlayerId(token)) : name}};
}

}  // namespace zel::test
