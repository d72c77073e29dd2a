/*
 * Remembers each registered sound name once, in order of first registration, and ignores the
 * samples.
 */
#include "engine/sound.h"

#include <algorithm>

namespace zel {

void RecordingSound::add(const std::string& name, const Pcm&) {
  if (!has(name)) known_.push_back(name);
}

bool RecordingSound::has(const std::string& name) const {
  return std::find(known_.begin(), known_.end(), name) != known_.end();
}

}  // namespace zel
