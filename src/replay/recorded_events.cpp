/*
 * Stores input events as small records in blocks of fixed size and rebuilds script events from
 * them on request. Record i is slot i % kBlock of block i / kBlock, so adding one never moves
 * those already stored.
 */
#include "replay/recorded_events.h"

#include <algorithm>

namespace zel {

void RecordedEvents::add(std::int64_t step, const InputEvent& e) {
  if (size_ == blocks_.size() * kBlock) blocks_.push_back(std::make_unique<Block>());
  Record& r = (*blocks_[size_ / kBlock])[size_ % kBlock];
  // A step outside 0 to kMaxStep is pinned to the nearer end, so the 32-bit cast cannot wrap.
  r.step = static_cast<std::uint32_t>(std::clamp<std::int64_t>(step, 0, kMaxStep));
  r.kind = static_cast<std::uint8_t>(e.kind);
  r.key = static_cast<std::uint8_t>(e.key);
  if (e.kind == InputEvent::Kind::resize) {
    r.x = e.width;
    r.y = e.height;
  } else {
    r.x = e.x;
    r.y = e.y;
  }
  ++size_;
}

void RecordedEvents::clear() {
  blocks_.clear();
  // The table's capacity counts in bytes() and outlives clear().
  blocks_.shrink_to_fit();
  size_ = 0;
}

std::vector<ScriptEvent> RecordedEvents::upTo(std::int64_t lastStep) const {
  std::size_t n = 0;
  // Counts first to reserve once; a later step is skipped, not taken as the end.
  for (std::size_t i = 0; i < size_; ++i)
    if ((*blocks_[i / kBlock])[i % kBlock].step <= lastStep) ++n;
  std::vector<ScriptEvent> out;
  out.reserve(n);
  for (std::size_t i = 0; i < size_; ++i) {
    const Record& r = (*blocks_[i / kBlock])[i % kBlock];
    if (r.step > lastStep) continue;
    ScriptEvent s;
    s.step = r.step;
    s.event.kind = static_cast<InputEvent::Kind>(r.kind);
    s.event.key = static_cast<Key>(r.key);
    if (s.event.kind == InputEvent::Kind::resize) {
      s.event.width = static_cast<int>(r.x);
      s.event.height = static_cast<int>(r.y);
    } else {
      s.event.x = r.x;
      s.event.y = r.y;
    }
    out.push_back(s);
  }
  return out;
}

std::size_t RecordedEvents::bytes() const {
  return blocks_.size() * sizeof(Block) + blocks_.capacity() * sizeof(blocks_[0]);
}

}  // namespace zel
