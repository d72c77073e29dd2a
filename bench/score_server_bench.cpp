// The score server's own cost per request, over loopback HTTP on SQLite: a
// post with a verifier that answers at once (so what is left is parsing,
// the limits, storing and ranking), a board and the web page over 3000 runs
// of 60 players.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "server/score_server.h"

namespace {

using namespace zel;

ReplayVerdict instant(std::string_view body) {
  ReplayVerdict v;
  v.kind = ReplayVerdict::Kind::ok;
  v.mode = static_cast<int>(body.size() % 3);
  v.first_end_score = static_cast<std::int64_t>(std::hash<std::string_view>{}(body) % 100000);
  v.score = v.first_end_score;
  return v;
}

// Every body is its poster's run, its seed made from its bytes.
ReplayClaim instantClaim(std::string_view body, std::string_view) {
  ReplayClaim c;
  c.version = kReplayVersion;
  c.runSeed = std::hash<std::string_view>{}(body);
  c.playedByPoster = true;
  c.date = "2026-12-23T20:00:00Z";
  return c;
}

struct Server {
  Server() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zelvoro-bench-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    ScoreServerConfig c;
    c.database = "sqlite:" + dir + "/scores.db";
    // Every post comes from loopback: the limits per address would stop it.
    c.rules.runsPerAddressHour = 1'000'000'000;
    c.rules.newPlayersPerAddressDay = 1'000'000'000;
    server = std::make_unique<ScoreServer>(c, ReplayVerifier(instant, instantClaim), log);
    thread = std::thread([this] { server->run(); });
    while (!server->running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    client->set_tcp_nodelay(true);
    client->set_keep_alive(true);
  }
  ~Server() {
    client.reset();
    server->stop();
    thread.join();
    server.reset();
    std::filesystem::remove_all(dir);
  }
  bool post(std::int64_t n) {
    char token[40];
    std::snprintf(token, sizeof token, "%032llx", static_cast<unsigned long long>(n / 50 + 1));
    auto r = client->Post(
        "/api/v1/runs",
        {{"Authorization", std::string("Bearer ") + token}, {"X-Player-Name", "Bench"}},
        "replay " + std::to_string(n) + std::string(2000, 'x'), "application/octet-stream");
    return r && r->status == 201;
  }
  std::string dir;
  ScoreLog log;
  std::unique_ptr<ScoreServer> server;
  std::thread thread;
  std::unique_ptr<httplib::Client> client;
};

void BM_PostRun(benchmark::State& st) {
  Server s;
  std::int64_t n = 0;
  for (auto _ : st)
    if (!s.post(n++)) st.SkipWithError("post refused");
  st.SetItemsProcessed(n);
}
BENCHMARK(BM_PostRun)->Unit(benchmark::kMicrosecond);

void readBench(benchmark::State& st, const char* path) {
  Server s;
  for (std::int64_t n = 0; n < 3000; ++n)
    if (!s.post(n)) {
      st.SkipWithError("post refused");
      return;
    }
  for (auto _ : st) {
    auto r = s.client->Get(path);
    if (!r || r->status != 200) st.SkipWithError("read failed");
  }
}
void BM_BoardOf3000Runs(benchmark::State& st) {
  readBench(st, "/api/v1/boards/0?limit=100");
}
void BM_Page(benchmark::State& st) {
  readBench(st, "/");
}
BENCHMARK(BM_BoardOf3000Runs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Page)->Unit(benchmark::kMicrosecond);

}  // namespace
