// Instances side by side on one PostgreSQL: typical runs (3,000 to 12,000
// steps, each its own player's) posted with the real verifier to one
// instance with two workers, then to four with two each, on a cluster of
// its own (tools/score_pg_cluster.sh) and a fresh database each time, over
// loopback. Reports runs a second for each; the target is four instances
// posting at least three times as fast as one, where the machine has the
// cores for eight workers besides the database.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <libpq-fe.h>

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

#include "replay/replay_fixture.h"
#include "replay/replay_verdict.h"
#include "server/score_server.h"

namespace {

using namespace zel;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 240;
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
  ~Cluster() { std::system((std::string(ZELVORO_PG_CLUSTER) + " stop " + info_).c_str()); }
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
  long long steps = 0;
  for (const Run& r : runs) steps += r.replay.size();  // a rough size, for the log only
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
      // One address posts them all: no allowance may stop them.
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
        for (int i; (i = next++) < static_cast<int>(runs.size());) {
          const Run& r = runs[static_cast<std::size_t>(i)];
          const auto t0 = Clock::now();
          auto res = cl.Post("/api/v1/runs",
                             {{"Authorization", "Bearer " + r.token}, {"X-Player-Name", "Scale"}},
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
  st.counters["replay_kib"] = static_cast<double>(steps) / 1024.0 / static_cast<double>(kRuns);
}
BENCHMARK(BM_TypicalRunsOnInstancesSharingOnePostgres)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
