/*
 * Keeps idle connections in a list under a mutex and lends each to one holder at a time through a
 * Lease. borrow() takes the last one returned or opens another, and the Lease's destructor brings
 * it back, so the pool must outlive its leases.
 */
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zel {

// Database connections for many threads: each call borrows one, opening a
// new one when none is free, and gives it back unless it broke.
template <class Conn>
class ConnectionPool {
 public:
  explicit ConnectionPool(std::function<std::unique_ptr<Conn>()> open) : open_(std::move(open)) {}

  class Lease {
   public:
    Lease(ConnectionPool& pool, std::unique_ptr<Conn> c) : pool_(pool), conn_(std::move(c)) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() {
      // A broken connection stays in conn_ and is destroyed with the lease, so no later borrower
      // gets it.
      if (conn_ && !broken_) pool_.giveBack(std::move(conn_));
    }
    Conn& operator*() { return *conn_; }
    Conn* operator->() { return conn_.get(); }
    void markBroken() { broken_ = true; }

   private:
    ConnectionPool& pool_;
    std::unique_ptr<Conn> conn_;
    bool broken_ = false;
  };

  Lease borrow() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(c));
      }
    }
    // Opened after the lock is released, so a slow open does not hold up other threads.
    return Lease(*this, open_());
  }

 private:
  void giveBack(std::unique_ptr<Conn> c) {
    std::lock_guard lock(mutex_);
    // This bounds the idle connections, not those lent out: with 16 idle already, the returned one
    // is destroyed.
    if (idle_.size() < kMaxIdle) idle_.push_back(std::move(c));
  }

  static constexpr std::size_t kMaxIdle = 16;
  std::function<std::unique_ptr<Conn>()> open_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Conn>> idle_;
};

}  // namespace zel
