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
    std::function<ReplayVerdict()> job, const std::string& from) {
  std::packaged_task<ReplayVerdict()> task(std::move(job));
  auto future = task.get_future();
  {
    std::lock_guard lock(mutex_);
    // Jobs beyond the idle workers wait in the queue; past its limit, refuse.
    if (stopping_ || waiting_ >= static_cast<std::size_t>(idle_) + queueLimit_) return std::nullopt;
    auto& mine = jobs_[from];
    if (mine.empty() && last_ != from) turns_.push_back(from);
    mine.push_back(std::move(task));
    ++waiting_;
  }
  wake_.notify_one();
  return future;
}

int VerifyWorkers::queued() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(waiting_);
}

void VerifyWorkers::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || waiting_ > 0; });
    --idle_;
    if (waiting_ == 0) return;  // stopping, and nothing left to answer
    // The address whose turn it is gives its oldest job. The one served
    // before goes to the back of the line only now, so that an address
    // that comes meanwhile is served before its next job.
    std::string from;
    if (turns_.empty()) {
      from = *last_;
    } else {
      from = std::move(turns_.front());
      turns_.pop_front();
      if (last_ && jobs_.count(*last_)) turns_.push_back(*last_);
    }
    const auto mine = jobs_.find(from);
    auto task = std::move(mine->second.front());
    mine->second.pop_front();
    if (mine->second.empty()) jobs_.erase(mine);
    last_ = std::move(from);
    --waiting_;
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace zel
