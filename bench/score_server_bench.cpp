// The score server's own cost per request, over loopback HTTP on SQLite: a
// post with a verifier that answers at once (so what is left is parsing,
// the limits, storing and ranking), a board and the web page over 3000 runs
// of 60 players, and a board while a thousand sockets idle and a hundred
// trickle (its p50 and p99; the target is p99 under 100 ms).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/player_identity.h"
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
    // Each token under the game's default name for it: one name for many
    // players would be taken after the first.
    auto r = client->Post("/api/v1/runs",
                          {{"Authorization", std::string("Bearer ") + token},
                           {"X-Player-Name", defaultPlayerName(publicPlayerId(token))}},
                          "replay " + std::to_string(n) + std::string(2000, 'x'),
                          "application/octet-stream");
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

// A socket to the server from `from`, an address of the loopback network,
// so that each attacking address stays within its share; -1 on failure.
int connectFrom(int port, const std::string& from) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{}, to{};
  local.sin_family = to.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
    return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

void BM_BoardWhileSocketsIdleAndTrickle(benchmark::State& st) {
  constexpr int kIdle = 1000, kSlow = 100;
  rlimit rl{};
  ::getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = std::max<rlim_t>(rl.rlim_cur, std::min<rlim_t>(rl.rlim_max, 8192));
  ::setrlimit(RLIMIT_NOFILE, &rl);
  Server s;
  for (std::int64_t n = 0; n < 300; ++n)
    if (!s.post(n)) return st.SkipWithError("post refused");
  std::vector<int> idle, slow;
  for (int i = 0; i < kIdle + kSlow; ++i) {
    const bool trickles = i >= kIdle;
    const int fd = connectFrom(s.server->port(), "127.0." + std::to_string(trickles ? 2 : 1) + "." +
                                                     std::to_string(1 + i / 25));
    if (fd < 0) return st.SkipWithError("cannot open the sockets (open-file limit?)");
    (trickles ? slow : idle).push_back(fd);
    static const std::string kStart = "GET / HTTP/1.1\r\nX-Slow: ";
    if (trickles) ::send(fd, kStart.data(), kStart.size(), MSG_NOSIGNAL);
  }
  std::atomic<bool> attacking{true};
  std::thread trickle([&] {
    for (int tick = 1; attacking && tick < 600; ++tick) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (tick % 10 == 0)
        for (int fd : slow) ::send(fd, "a", 1, MSG_NOSIGNAL);
    }
  });
  std::vector<double> ms;
  for (auto _ : st) {
    const auto t0 = std::chrono::steady_clock::now();
    auto r = s.client->Get("/api/v1/boards/0?limit=100");
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (!r || r->status != 200) st.SkipWithError("read failed");
  }
  attacking = false;
  trickle.join();
  for (int fd : idle) ::close(fd);
  for (int fd : slow) ::close(fd);
  std::sort(ms.begin(), ms.end());
  st.counters["p50_ms"] = ms[ms.size() / 2];
  st.counters["p99_ms"] = ms[ms.size() * 99 / 100];
}
// Done well within the 10 s the idle sockets have before they are cut.
BENCHMARK(BM_BoardWhileSocketsIdleAndTrickle)
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
