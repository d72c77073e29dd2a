#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/entity.h"
#include "engine/http.h"
#include "engine/services.h"

namespace zel {

// Real HTTP through libcurl, on one worker thread of its own: the game
// thread only queues requests and collects finished answers, so a slow or
// dead server never holds up a step. Picture bodies are decoded on the
// worker too, by the decoder the platform gives.
//
// Limits: only http and https, also for redirects, at most kMaxRedirects of
// them; connecting may take limits.connectMs and the whole transfer
// limits.totalMs, plus the time the body sent takes at
// limits.slowestUploadBytesPerSecond, or the answer is kHttpTimedOut. Bodies over the request's
// maxBody are refused as they arrive (before a picture is decoded).
class CurlHttp : public HttpService {
 public:
  struct Limits {
    long connectMs = 3000;
    long totalMs = 10000;
    // A large upload (a replay of a long run) gets the time it takes at
    // about 1 Mbit/s on top: 8 MiB may take 74 s in all.
    long slowestUploadBytesPerSecond = 128 * 1024;
  };
  static constexpr long kMaxRedirects = 3;

  // A decoded picture, or null with the reason in `why`.
  using Decoder =
      std::function<std::shared_ptr<const Picture>(const std::string& bytes, std::string& why)>;

  // `waitForAnswers`: deliver() first waits for every transfer asked for
  // before it, so each answer comes in the step after its request whatever
  // the network does (headless runs replay the same). Otherwise deliver()
  // never waits. `log` (may be null) gets one line for each transfer that
  // failed or was refused. Throws std::runtime_error when curl cannot start.
  CurlHttp(Decoder decode, Log* log, bool waitForAnswers, Limits limits);
  CurlHttp(Decoder decode, Log* log, bool waitForAnswers)
      : CurlHttp(std::move(decode), log, waitForAnswers, Limits{}) {}
  // Drops the transfers under way at once, whatever they wait for (a host
  // name being looked up included); their answers never come.
  ~CurlHttp() override;
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;

  int request(const Entity& asker, HttpRequest request) override;
  void deliver() override;

  // Transfers asked for whose answers have not been delivered yet.
  int pending() const;

 private:
  struct Job;
  struct Finished {
    World* world;
    std::uint64_t asker;
    std::string logLine;
    AsyncAnswer answer;
  };

  void run();
  void finish(Job& job, int curlResult);
  void complete(Job& job, AsyncAnswer answer, std::string why);

  Decoder decode_;
  Log* log_;
  bool wait_;
  Limits limits_;
  void* multi_ = nullptr;  // CURLM*, touched only by the worker after start

  mutable std::mutex mutex_;
  std::condition_variable done_;
  std::deque<std::unique_ptr<Job>> queued_;  // asked for, not yet handed to curl
  std::vector<Finished> finished_;
  int unfinished_ = 0;  // queued or running
  bool stop_ = false;
  int next_ = 1;
  std::thread worker_;
};

}  // namespace zel
