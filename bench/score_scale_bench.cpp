// Instances side by side on one PostgreSQL: typical runs (3,000 to 12,000
// steps, each its own player's) posted with the real verifier to one
// instance with two workers, then to four with two each, on a cluster of
// its own (tools/score_pg_cluster.sh) and a fresh database each time, over
// loopback. Reports runs a second for each; the target is four instances
// posting at least three times as fast as one, where the machine has the
// cores for eight workers besides the database.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/player_identity.h"
#include "replay/replay_file.h"
#include "replay/replay_fixture.h"
#include "replay/replay_verdict.h"
#include "server/score_server.h"

namespace {

using namespace zel;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 480;
constexpr int kClientsPerInstance = 6;

std::string tokenOf(int i) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%032x", 0x5ca1e000 + i);
  return buf;
}

struct Run {
  std::string token, replay;
};

// Each run played by a player of its own, recorded on a few threads.
const std::vector<Run>& typicalRuns() {
  static const std::vector<Run> runs = [] {
    std::vector<Run> out(kRuns);
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&] {
        for (int i; (i = next++) < kRuns;) {
          test::RecordedGame g(static_cast<std::uint64_t>(100 + i));
          g.game.game->playerToken = tokenOf(i);
          const int steps = 3000 + (i * 977) % 9001;
          out[static_cast<std::size_t>(i)] = {tokenOf(i),
                                              test::playLongClassic(g, steps, 1'000'000).replay};
        }
      });
    for (auto& t : threads) t.join();
    return out;
  }();
  return runs;
}

// The throwaway cluster, for the whole benchmark.
class Cluster {
 public:
  Cluster() {
    info_ = (std::filesystem::temp_directory_path() / "zelvoro-scale-bench.path").string();
    if (std::system((std::string(ZELVORO_PG_CLUSTER) + " start " + info_ + " >/dev/null").c_str()))
      throw std::runtime_error("cannot start a PostgreSQL cluster");
    std::ifstream in(info_);
    std::getline(in, dir_);
  }
  ~Cluster() {
    if (std::system((std::string(ZELVORO_PG_CLUSTER) + " stop " + info_).c_str()) != 0)
      std::fprintf(stderr, "the PostgreSQL cluster did not stop\n");
  }
  // A new empty database's address.
  std::string database(const std::string& name) {
    PGconn* c = PQconnectdb(("postgresql:///postgres?host=" + dir_ + "&user=zelvoro").c_str());
    PQclear(PQexec(c, ("DROP DATABASE IF EXISTS " + name).c_str()));
    PQclear(PQexec(c, ("CREATE DATABASE " + name).c_str()));
    PQfinish(c);
    return "postgresql:///" + name + "?host=" + dir_ + "&user=zelvoro";
  }

 private:
  std::string info_, dir_;
};

Cluster& cluster() {
  static Cluster c;
  return c;
}

void BM_TypicalRunsOnInstancesSharingOnePostgres(benchmark::State& st) {
  const int instances = static_cast<int>(st.range(0));
  const std::vector<Run>& runs = typicalRuns();
  double steps = 0, bytes = 0;
  for (const Run& r : runs) {
    steps += static_cast<double>(readReplay(r.replay).replay.result.steps);
    bytes += static_cast<double>(r.replay.size());
  }
  for (auto _ : st) {
    const std::string url = cluster().database("scale_" + std::to_string(instances));
    ScoreLog log;
    std::vector<std::unique_ptr<ScoreServer>> servers;
    std::vector<std::thread> serving;
    for (int i = 0; i < instances; ++i) {
      ScoreServerConfig c;
      c.database = url;
      c.workers = 2;
      c.queue = 64;
      // No allowance may stop them.
      c.rules.runsPerAddressHour = 1'000'000'000;
      c.rules.newPlayersPerAddressDay = 1'000'000'000;
      servers.push_back(std::make_unique<ScoreServer>(c, workerVerifier(test::gameAtlas()), log));
    }
    for (auto& s : servers) serving.emplace_back([&s] { s->run(); });
    for (auto& s : servers)
      while (!s->running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::atomic<int> next{0}, accepted{0};
    std::vector<double> latency(runs.size());
    const auto start = Clock::now();
    std::vector<std::thread> clients;
    for (int k = 0; k < instances * kClientsPerInstance; ++k)
      clients.emplace_back([&, k] {
        httplib::Client cl("127.0.0.1", servers[static_cast<std::size_t>(k % instances)]->port());
        cl.set_read_timeout(120, 0);
        // Each client from an address of its own, as players are: one
        // address's posts are counted one at a time.
        const std::string from = "127.1.0." + std::to_string(k + 1);
        cl.set_socket_options([from](socket_t fd) {
          sockaddr_in local{};
          local.sin_family = AF_INET;
          ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
          ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        });
        for (int i; (i = next++) < static_cast<int>(runs.size());) {
          const Run& r = runs[static_cast<std::size_t>(i)];
          const auto t0 = Clock::now();
          // Each token under the game's default name for it: one name for
          // many players would be taken after the first.
          auto res = cl.Post("/api/v1/runs",
                             {{"Authorization", "Bearer " + r.token},
                              {"X-Player-Name", defaultPlayerName(publicPlayerId(r.token))}},
                             r.replay, "application/octet-stream");
          latency[static_cast<std::size_t>(i)] =
              std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
          if (res && res->status == 201) ++accepted;
        }
      });
    for (auto& t : clients) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& s : servers) s->stop();
    for (auto& t : serving) t.join();
    servers.clear();
    if (accepted != static_cast<int>(runs.size())) st.SkipWithError("a verified run was refused");
    std::sort(latency.begin(), latency.end());
    st.counters["runs_per_s"] = accepted / seconds;
    st.counters["p50_ms"] = latency[latency.size() / 2];
    st.counters["p99_ms"] = latency[latency.size() * 99 / 100];
  }
  st.counters["steps_per_run"] = steps / kRuns;
  st.counters["kib_per_run"] = bytes / 1024 / kRuns;
}
BENCHMARK(BM_TypicalRunsOnInstancesSharingOnePostgres)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// A board of 100,000 players on PostgreSQL, filled in one go, and a server
// reading it: the top ten, a page near the end after a place, the player
// there with their neighbours, and the deep offset that walks the index.
struct DeepBoard {
  DeepBoard() {
    url = cluster().database("deep_board");
    makeSchema();
    PGconn* c = PQconnectdb(url.c_str());
    for (const char* sql :
         {"INSERT INTO players SELECT md5(i::TEXT), substr(md5(md5(i::TEXT)), 1, 8), 'p' || i, 0"
          " FROM generate_series(1, 100000) AS i",
          "INSERT INTO runs (run_seed, replay_hash, token_hash, mode, score, final_score,"
          " continues, stars, steps, game_version, run_date, posted_at)"
          " SELECT lpad(to_hex(i), 16, '0'), md5(i::TEXT), md5(i::TEXT), 0, (i * 7919) % 50000,"
          " 0, 0, 0, 100, '0.1.0', '2026-12-23T20:00:00Z', 0 FROM generate_series(1, 100000) AS i",
          "INSERT INTO bests SELECT 0, token_hash, id, score FROM runs", "VACUUM ANALYZE"})
      PQclear(PQexec(c, sql));
    PGresult* r = PQexec(c,
                         "SELECT b.score, b.run_id, p.player FROM bests b JOIN players p"
                         " ON p.token_hash = b.token_hash ORDER BY b.score DESC, b.run_id"
                         " OFFSET 99900 LIMIT 1");
    deep = "after_score=" + std::string(PQgetvalue(r, 0, 0)) +
           "&after_run=" + std::string(PQgetvalue(r, 0, 1));
    player = PQgetvalue(r, 0, 2);
    PQclear(r);
    PQfinish(c);
    ScoreServerConfig config;
    config.database = url;
    server = std::make_unique<ScoreServer>(config, workerVerifier(test::gameAtlas()), log);
    serving = std::thread([this] { server->run(); });
    while (!server->running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The schema, made by a store opened once.
  void makeSchema() { openScoreStore(url); }
  ~DeepBoard() {
    server->stop();
    serving.join();
  }
  std::string url, deep, player;
  ScoreLog log;
  std::unique_ptr<ScoreServer> server;
  std::thread serving;
};

void BM_DeepBoardOf100000Players(benchmark::State& st) {
  static DeepBoard board;
  const std::string paths[] = {
      "/api/v1/boards/0?limit=10",
      "/api/v1/boards/0?limit=100&" + board.deep,
      "/api/v1/players/" + board.player,
      "/api/v1/boards/0?limit=100&offset=99900",
  };
  const std::string& path = paths[st.range(0)];
  httplib::Client cl("127.0.0.1", board.server->port());
  cl.set_keep_alive(true);
  int status = 0;
  for (auto _ : st) {
    auto r = cl.Get(path);
    status = r ? r->status : 0;
  }
  st.SetLabel(path + " -> " + std::to_string(status));
}
// 0: the top ten; 1: a page after the place at rank 99,901; 2: that
// player and their neighbours; 3: offset 99900.
BENCHMARK(BM_DeepBoardOf100000Players)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
