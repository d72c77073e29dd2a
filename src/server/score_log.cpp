/*
 * Appends time-stamped lines to a file, or to stderr when the target is "-", flushing each one; a
 * mutex keeps lines from different threads whole.
 */
#include "server/score_log.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "engine/excerpt.h"
#include "engine/utc_text.h"

namespace zel {

ScoreLog::ScoreLog(const std::string& target) {
  if (target == "-") {
    out_ = stderr;
    return;
  }
  out_ = std::fopen(target.c_str(), "a");
  if (!out_)
    throw std::runtime_error("cannot open the log '" + excerpt(target) +
                             "': " + std::strerror(errno));
  // Set only for a file opened here, so the destructor never closes stderr.
  owned_ = true;
}

ScoreLog::~ScoreLog() {
  if (owned_) std::fclose(out_);
}

void ScoreLog::line(std::string_view text) {
  if (!out_) return;
  const std::string stamp = utcText(std::time(nullptr));
  const std::string safe = lineSafe(text);
  std::lock_guard lock(mutex_);
  std::fprintf(out_, "%s %s\n", stamp.c_str(), safe.c_str());
  std::fflush(out_);
}

}  // namespace zel
