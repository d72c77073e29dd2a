// The score server program under two attacks from many loopback addresses,
// and what honest clients from other addresses get meanwhile:
//
//   BM_HeaderTrickle: 130 addresses x 32 sockets, each trickling a header
//     byte a second and connecting again when closed;
//   BM_HalfBodies: 100 addresses x N sockets (ZELVORO_BENCH_HALF_EACH,
//     default 10; 30 is the 3,000 of the attack it answers), each declaring
//     8 MiB and sending 1.26 MB of it.
//
//   BM_QueueTurns/0 and /1: one worker, 60 long runs (250 ms each) queued by
//     one address, then one post from another: how long that one waits,
//     with the queue first come first served (/0, as when every job has
//     one address) and with addresses in turn (/1).
//
// Each attack then sends 100 reads and 100 posts, one at a time, each from an
// address of its own and on a connection of its own, and counts those
// answered (anything but 503) within a second, their latency, and the
// server's peak memory (VmHWM). The program is ZELVORO_BENCH_SERVER when set
// (an older build, for a figure before a change), else the one built here.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "server/score_raw_client.h"
#include "server/score_workers.h"
#include "support/http_fixture.h"

namespace {

using namespace std::chrono_literals;
using zel::test::RawClient;
using zel::test::statusOf;
using Clock = std::chrono::steady_clock;

const std::string kToken = "0123456789abcdef0123456789abcdef";

void roomForFiles(rlim_t files) {
  rlimit rl{};
  ::getrlimit(RLIMIT_NOFILE, &rl);
  if (rl.rlim_cur < files) {
    rl.rlim_cur = std::min(files, rl.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &rl);
  }
}

// The server program on a free port with a fresh database, stopped (SIGTERM)
// at the end.
class ServerProgram {
 public:
  ServerProgram() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zelvoro-attack-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
    port_ = zel::test::closedPort();
    const char* env = std::getenv("ZELVORO_BENCH_SERVER");
    const std::string program = env && *env ? env : ZELVORO_SCORE_SERVER;
    const std::string listen = "127.0.0.1:" + std::to_string(port_);
    const std::string db = "sqlite:" + dir_ + "/scores.db";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::freopen("/dev/null", "w", stdout);
      ::freopen((dir_ + "/log").c_str(), "w", stderr);
      ::execl(program.c_str(), program.c_str(), "--listen", listen.c_str(), "--database",
              db.c_str(), "--workers", "2", "--log", "-", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (const auto until = Clock::now() + 30s; Clock::now() < until;) {
      if (RawClient(port_).connected()) return;
      std::this_thread::sleep_for(20ms);
    }
  }
  ~ServerProgram() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  int port() const { return port_; }
  // VmHWM or VmRSS, in MiB.
  double memory(const std::string& field) const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(f, line);)
      if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024;
    return -1;
  }

 private:
  std::string dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

struct Honest {
  int readsOk = 0, postsOk = 0;
  std::vector<double> ms;
};

// 100 reads and 100 posts, each from its own address; answered means any
// status but 503, within a second.
Honest honestClients(int port) {
  Honest h;
  const std::string read = "GET /api/v1/boards/0 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  const std::string body = "not a replay";
  const std::string post =
      "POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: Bearer " +
      kToken + "\r\nX-Player-Name: Ann\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body;
  for (int i = 0; i < 200; ++i) {
    const bool isPost = i % 2;
    const std::string from =
        "127.0." + std::to_string(200 + i / 100) + "." + std::to_string(1 + i % 100);
    const auto t0 = Clock::now();
    RawClient c(port, from);
    int status = -1;
    if (c.connected() && c.send(isPost ? post : read))
      status = statusOf(c.readAnswer(Clock::now() + 5s));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    h.ms.push_back(ms);
    const bool ok = status > 0 && status != 503 && ms < 1000;
    (isPost ? h.postsOk : h.readsOk) += ok;
  }
  std::sort(h.ms.begin(), h.ms.end());
  return h;
}

void report(benchmark::State& state, const Honest& h, const ServerProgram& server) {
  state.counters["reads_ok_of_100"] = h.readsOk;
  state.counters["posts_ok_of_100"] = h.postsOk;
  state.counters["p50_ms"] = h.ms[h.ms.size() / 2];
  state.counters["p95_ms"] = h.ms[h.ms.size() * 95 / 100];
  state.counters["server_peak_MiB"] = server.memory("VmHWM");
}

void BM_HeaderTrickle(benchmark::State& state) {
  constexpr int kAddresses = 130, kEach = 32;
  roomForFiles(2 * kAddresses * kEach + 1024);
  for (auto _ : state) {
    ServerProgram server;
    std::vector<std::string> from;
    for (int a = 0; a < kAddresses; ++a)
      for (int i = 0; i < kEach; ++i) from.push_back("127.0.10." + std::to_string(1 + a));
    std::atomic<bool> stop{false};
    std::atomic<int> opened{0};
    std::thread attack([&] {
      const std::string start = "GET /api/v1/boards/0 HTTP/1.1\r\nHost: x\r\nX-Trickle: ";
      std::vector<RawClient> s;
      for (const auto& f : from) {
        s.emplace_back(server.port(), f);
        s.back().send(start);
      }
      auto nextByte = Clock::now() + 1s;
      for (const auto end = Clock::now() + 120s; !stop && Clock::now() < end;) {
        std::vector<pollfd> fds;
        for (const auto& c : s) fds.push_back({c.fd(), POLLIN, 0});
        ::poll(fds.data(), fds.size(), 50);
        for (std::size_t i = 0; i < fds.size(); ++i) {
          if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
          std::string ignored;
          if (s[i].readSome(ignored, Clock::now() + 50ms) <= 0) {
            s[i] = RawClient(server.port(), from[i]);
            s[i].send(start);
            ++opened;
          }
        }
        if (Clock::now() >= nextByte) {
          for (auto& c : s) c.send("a");
          nextByte += 1s;
        }
      }
    });
    std::this_thread::sleep_for(5s);
    const Honest h = honestClients(server.port());
    report(state, h, server);
    state.counters["reconnects"] = opened.load();
    stop = true;
    attack.join();
  }
}
BENCHMARK(BM_HeaderTrickle)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_HalfBodies(benchmark::State& state) {
  const char* env = std::getenv("ZELVORO_BENCH_HALF_EACH");
  const int each = env && *env ? std::atoi(env) : 10;
  constexpr int kAddresses = 100;
  constexpr std::size_t kSent = 1'260'000;
  roomForFiles(static_cast<rlim_t>(2 * kAddresses * each + 1024));
  for (auto _ : state) {
    ServerProgram server;
    const double before = server.memory("VmRSS");
    const std::string head = "POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                             kToken + "\r\nX-Player-Name: Ann\r\nContent-Length: 8388608\r\n\r\n";
    const std::string part(kSent, 'x');
    std::vector<RawClient> held(static_cast<std::size_t>(kAddresses * each));
    std::vector<std::thread> senders;
    for (int t = 0; t < 8; ++t)
      senders.emplace_back([&, t] {
        for (int k = t; k < kAddresses * each; k += 8) {
          RawClient c(server.port(), "127.0.20." + std::to_string(1 + k % kAddresses));
          c.send(head);
          c.send(part);
          held[static_cast<std::size_t>(k)] = std::move(c);
        }
      });
    for (auto& t : senders) t.join();
    std::this_thread::sleep_for(2s);  // stalled now
    const Honest h = honestClients(server.port());
    report(state, h, server);
    state.counters["server_before_MiB"] = before;
    state.counters["server_now_MiB"] = server.memory("VmRSS");
  }
}
BENCHMARK(BM_HalfBodies)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_QueueTurns(benchmark::State& state) {
  const bool turns = state.range(0) != 0;
  for (auto _ : state) {
    zel::VerifyWorkers workers(1, 100);
    const auto slow = [] {
      std::this_thread::sleep_for(250ms);
      return zel::ReplayVerdict{};
    };
    std::vector<std::future<zel::ReplayVerdict>> long_;
    for (int i = 0; i < 60; ++i) long_.push_back(*workers.trySubmit(slow, "203.0.113.1"));
    const auto t0 = Clock::now();
    auto honest = workers.trySubmit([] { return zel::ReplayVerdict{}; },
                                    turns ? "198.51.100.1" : "203.0.113.1");
    honest->get();
    state.counters["honest_wait_s"] = std::chrono::duration<double>(Clock::now() - t0).count();
    for (auto& f : long_) f.get();
  }
}
BENCHMARK(BM_QueueTurns)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
