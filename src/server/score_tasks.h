#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zel {

// Threads for the routes' blocking work (database calls, waiting for a
// verdict), so that the event loop never waits on them. Threads start as
// work arrives, up to `threads`; beyond them up to `queue` tasks wait.
class ScoreTasks {
 public:
  static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

  ScoreTasks(int threads, std::size_t queue);
  // Runs what was handed in, then joins.
  ~ScoreTasks();
  ScoreTasks(const ScoreTasks&) = delete;
  ScoreTasks& operator=(const ScoreTasks&) = delete;

  // False, and nothing done, when every thread is busy and the queue full.
  bool tryRun(std::function<void()> task);

 private:
  void loop();

  const std::size_t maxThreads_, queueLimit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zel
