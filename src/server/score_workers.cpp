/*
 * Runs submitted jobs on a fixed set of threads that share one queue, one idle count and one stop
 * flag, all under a single mutex. A submitter gets a future at once, or nothing when there is no
 * room. Destruction lets the workers empty the queue before it joins them.
 */
#include "server/score_workers.h"

namespace zel {

VerifyWorkers::VerifyWorkers(int workers, int queue)
    : queueLimit_(static_cast<std::size_t>(queue < 0 ? 0 : queue)) {
  if (workers < 1) workers = 1;
  for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { loop(); });
}

VerifyWorkers::~VerifyWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

std::optional<std::future<ReplayVerdict>> VerifyWorkers::trySubmit(
    std::function<ReplayVerdict()> job) {
  std::packaged_task<ReplayVerdict()> task(std::move(job));
  auto future = task.get_future();
  {
    // With 2 idle workers and a limit of 3, a sixth waiting job is refused.
    std::lock_guard lock(mutex_);
    // Jobs beyond the idle workers wait in the queue; past its limit, refuse.
    if (stopping_ || jobs_.size() >= static_cast<std::size_t>(idle_) + queueLimit_)
      return std::nullopt;
    jobs_.push_back(std::move(task));
  }
  wake_.notify_one();
  return future;
}

void VerifyWorkers::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty()) return;  // stopping, and nothing left to answer
    auto task = std::move(jobs_.front());
    jobs_.pop_front();
    // Unlocked, so other jobs can be queued and taken meanwhile.
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace zel
