// The score server under load with the real verifier: 8 clients post
// distinct recorded runs while 8 read boards, over loopback on SQLite.
// Reports runs verified per second, per worker core, and the posts'
// p50/p99 latency.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "replay/replay_fixture.h"
#include "replay/replay_verdict.h"
#include "server/score_server.h"

namespace {

using namespace zel;
using Clock = std::chrono::steady_clock;

// An upper bound on the runs recorded, not a promise. The benchmark works from the size of the
// recorded list, which can be smaller.
constexpr int kRuns = 96;
constexpr int kPosters = 8;
constexpr int kReaders = 8;

// Distinct runs of the scripted player, one seed each.
const std::vector<std::string>& recordedRuns() {
  static const std::vector<std::string> runs = [] {
    std::vector<std::string> out;
    // Seeds whose replay comes back empty are skipped, so the loop may go past seed 96. The cap at
    // 287 ends it even when too few runs came out.
    for (int seed = 1; static_cast<int>(out.size()) < kRuns && seed < kRuns * 3; ++seed) {
      test::RecordedGame t(static_cast<std::uint64_t>(seed));
      // The second argument cycles with the seed from 300 to 600: seed 1 gives 350, seed 6 gives
      // 600, seed 7 gives 300 again.
      std::string r = test::playScriptedClassic(t, 300 + seed % 7 * 50).replay;
      if (!r.empty()) out.push_back(std::move(r));
    }
    return out;
  }();
  return runs;
}

void BM_VerifiedPostsUnderLoad(benchmark::State& st) {
  // Fetched before the timed loop, so recording the runs is not measured; the second worker count
  // reuses the same list.
  const std::vector<std::string>& runs = recordedRuns();
  const int workers = static_cast<int>(st.range(0));
  for (auto _ : st) {
    // mkdtemp writes the real name over the Xs, hence a mutable string and not a literal.
    std::string tmpl = (std::filesystem::temp_directory_path() / "zelvoro-load-XXXXXX").string();
    const std::string dir = ::mkdtemp(tmpl.data());
    ScoreServerConfig c;
    c.database = "sqlite:" + dir + "/scores.db";
    c.workers = workers;
    c.queue = 256;
    // Every run is the scripted player's, from loopback: no limit may stop them.
    c.rules.runsPerTokenHour = 1'000'000;
    c.rules.runsPerAddressHour = 1'000'000;
    ScoreLog log;
    ScoreServer server(c, workerVerifier(test::gameAtlas()), log);
    // run() holds its thread until stop(), so it gets one of its own. The wait below keeps clients
    // from connecting before the server is up.
    std::thread serving([&] { server.run(); });
    while (!server.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::atomic<int> next{0}, accepted{0};
    std::atomic<bool> posting{true};
    // One list per poster, so pushes need no lock; they are merged after the threads have joined.
    std::vector<std::vector<double>> latency(kPosters);
    const auto start = Clock::now();
    std::vector<std::thread> clients;
    for (int p = 0; p < kPosters; ++p)
      clients.emplace_back([&, p] {
        httplib::Client cl("127.0.0.1", server.port());
        cl.set_read_timeout(120, 0);
        // The atomic increment gives each index to one client only. Every client stops at its
        // first index past the end.
        for (int i; (i = next++) < static_cast<int>(runs.size());) {
          const auto t0 = Clock::now();
          auto r = cl.Post("/api/v1/runs",
                           {{"Authorization", "Bearer " + std::string(test::kTestPlayerToken)},
                            {"X-Player-Name", "Load"}},
                           runs[static_cast<std::size_t>(i)], "application/octet-stream");
          latency[static_cast<std::size_t>(p)].push_back(
              std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
          // r is empty when no response arrived. Such a post still adds a latency sample but is
          // not counted as accepted.
          if (r && r->status == 201) ++accepted;
        }
      });
    std::vector<std::thread> readers;
    for (int q = 0; q < kReaders; ++q)
      readers.emplace_back([&, q] {
        httplib::Client cl("127.0.0.1", server.port());
        while (posting) cl.Get("/api/v1/boards/" + std::to_string(q % 3) + "?limit=10");
      });
    for (std::thread& t : clients) t.join();
    // Taken before the readers are told to stop, so their winding down does not lower the rate.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Readers keep up their load until the last post is answered, and the server stops only after
    // they have finished.
    posting = false;
    for (std::thread& t : readers) t.join();
    server.stop();
    serving.join();
    std::filesystem::remove_all(dir);

    std::vector<double> all;
    for (const auto& l : latency) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    // Takes the sample at index p * n, rounded down and held to the last. With 96 samples p50 is
    // index 48 and p99 is index 95, the slowest post.
    auto pct = [&](double p) {
      return all.empty() ? 0.0
                         : all[std::min(all.size() - 1, static_cast<std::size_t>(p * all.size()))];
    };
    if (accepted != static_cast<int>(runs.size())) st.SkipWithError("a verified run was refused");
    st.counters["runs"] = static_cast<double>(runs.size());
    st.counters["runs_per_s"] = static_cast<double>(accepted) / seconds;
    st.counters["runs_per_s_per_core"] = static_cast<double>(accepted) / seconds / workers;
    st.counters["p50_ms"] = pct(0.50);
    st.counters["p99_ms"] = pct(0.99);
  }
}
// Real time is used because the work happens on other threads while this one mostly waits in join.
BENCHMARK(BM_VerifiedPostsUnderLoad)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
