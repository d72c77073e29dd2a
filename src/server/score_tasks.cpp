#include "server/score_tasks.h"

#include <system_error>

namespace zel {

ScoreTasks::ScoreTasks(int threads, std::size_t queue)
    : maxThreads_(threads < 1 ? 1 : static_cast<std::size_t>(threads)), queueLimit_(queue) {}

ScoreTasks::~ScoreTasks() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

bool ScoreTasks::tryRun(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    // Tasks handed in that no idle thread will take at once.
    const std::size_t waiting = tasks_.size() > idle_ ? tasks_.size() - idle_ : 0;
    if (tasks_.size() < idle_) {
      tasks_.push_back(std::move(task));
    } else if (threads_.size() < maxThreads_) {
      try {
        threads_.emplace_back([this] { loop(); });
      } catch (const std::system_error&) {
        // No thread to be had now: the queue decides, as when all are busy.
        if (waiting >= queueLimit_) return false;
      }
      tasks_.push_back(std::move(task));
    } else if (waiting < queueLimit_) {
      tasks_.push_back(std::move(task));
    } else {
      return false;
    }
  }
  wake_.notify_one();
  return true;
}

void ScoreTasks::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    --idle_;
    if (tasks_.empty()) return;  // stopping, and nothing left to run
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace zel
