#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/input.h"
#include "sim/input_script.h"

namespace zel {

// A run's input events as the recorder keeps them while the run is on: one
// fixed-size record each (24 bytes, positions as doubles) in blocks of a
// fixed number, so the memory grows with the events and never by doubling a
// copy. The replay's text is made from them only when the run ends.
class RecordedEvents {
 public:
  static constexpr std::size_t kBlock = 4096;  // records per block

  // `step` counts from 1 and is at most kMaxStep.
  void add(std::int64_t step, const InputEvent& e);
  std::size_t size() const { return size_; }
  void clear();
  // The events of steps up to `lastStep`, in the order they were added.
  std::vector<ScriptEvent> upTo(std::int64_t lastStep) const;
  // What the records take, blocks and their table.
  std::size_t bytes() const;

  static constexpr std::int64_t kMaxStep = 0xffffffff;

 private:
  struct Record {
    std::uint32_t step;
    std::uint8_t kind;  // InputEvent::Kind
    std::uint8_t key;   // Key, for a key
    // A touch's point; a resize's width and height, which doubles hold exactly.
    double x, y;
  };
  static_assert(sizeof(Record) == 24);
  using Block = std::array<Record, kBlock>;
  std::vector<std::unique_ptr<Block>> blocks_;
  std::size_t size_ = 0;
};

}  // namespace zel
