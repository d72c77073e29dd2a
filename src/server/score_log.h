#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace zel {

// The server's log: one line per event, from any thread, to stderr, a file
// or nowhere. Every line goes through lineSafe, so no request can break it.
class ScoreLog {
 public:
  ScoreLog() = default;  // nowhere
  // "-" is stderr; anything else a file opened for appending. Throws
  // std::runtime_error when the file cannot be opened.
  explicit ScoreLog(const std::string& target);
  ~ScoreLog();
  ScoreLog(const ScoreLog&) = delete;
  ScoreLog& operator=(const ScoreLog&) = delete;

  void line(std::string_view text);

 private:
  std::mutex mutex_;
  std::FILE* out_ = nullptr;
  bool owned_ = false;
};

}  // namespace zel
