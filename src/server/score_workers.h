#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "replay/replay_verdict.h"

namespace zel {

// The threads that re-simulate replays, with a bounded queue in front: a
// post that finds the queue full is turned away at once (503) instead of
// waiting without end.
class VerifyWorkers {
 public:
  VerifyWorkers(int workers, int queue);
  ~VerifyWorkers();
  VerifyWorkers(const VerifyWorkers&) = delete;
  VerifyWorkers& operator=(const VerifyWorkers&) = delete;

  // The verdict to come, or nothing when every worker is busy and `queue`
  // jobs already wait.
  std::optional<std::future<ReplayVerdict>> trySubmit(std::function<ReplayVerdict()> job);

  int workers() const { return static_cast<int>(threads_.size()); }

 private:
  void loop();

  const std::size_t queueLimit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<ReplayVerdict()>> jobs_;
  int idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zel
