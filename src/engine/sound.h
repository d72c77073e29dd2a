#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zel {

// Mono 16-bit PCM at kSoundRate samples per second, made by the game's synthesiser.
inline constexpr int kSoundRate = 44100;
using Pcm = std::vector<std::int16_t>;

// Plays named sounds once. The game registers every sound at start-up.
class SoundService {
 public:
  virtual ~SoundService() = default;
  virtual void add(const std::string& name, const Pcm& samples) = 0;
  // Plays the sound once, overlapping any sound already playing. An unknown
  // name is ignored.
  virtual void play(const std::string& name) = 0;
};

// The sink for tests and headless runs: remembers what was played, in order.
class RecordingSound : public SoundService {
 public:
  void add(const std::string& name, const Pcm& samples) override;
  void play(const std::string& name) override { played.push_back(name); }
  bool has(const std::string& name) const;
  std::vector<std::string> played;

 private:
  std::vector<std::string> known_;
};

}  // namespace zel
