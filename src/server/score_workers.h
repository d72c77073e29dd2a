#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "replay/replay_verdict.h"

namespace zel {

// The threads that re-simulate replays, with a bounded queue in front: a
// post that finds the queue full is turned away at once (503) instead of
// waiting without end. The queue takes the addresses in turn, so one
// address's many long runs wait behind everyone else's next one.
class VerifyWorkers {
 public:
  VerifyWorkers(int workers, int queue);
  ~VerifyWorkers();
  VerifyWorkers(const VerifyWorkers&) = delete;
  VerifyWorkers& operator=(const VerifyWorkers&) = delete;

  // The verdict to come, or nothing when every worker is busy and `queue`
  // jobs already wait. `from` is whose turn it waits for (the address a
  // post counts against).
  std::optional<std::future<ReplayVerdict>> trySubmit(std::function<ReplayVerdict()> job,
                                                      const std::string& from = {});

  int workers() const { return static_cast<int>(threads_.size()); }
  // Jobs that wait for a worker.
  int queued();

 private:
  void loop();

  const std::size_t queueLimit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // Each address's jobs in order, and the addresses with jobs in turn.
  std::unordered_map<std::string, std::deque<std::packaged_task<ReplayVerdict()>>> jobs_;
  std::deque<std::string> turns_;
  // The address served last. Its jobs wait out of the line, and join its
  // back only at the next turn, behind any address that came meanwhile.
  std::optional<std::string> last_;
  std::size_t waiting_ = 0;
  int idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zel
