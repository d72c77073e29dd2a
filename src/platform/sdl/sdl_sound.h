#pragma once

#include <SDL_mixer.h>

#include <map>
#include <string>

#include "platform/sound.h"

namespace zel {

// Sounds through SDL_mixer. Without an audio device (none present, or the
// driver fails) it says so once on stderr and plays nothing; the game runs on.
class SdlSound : public SoundService {
 public:
  static constexpr int kChannels = 16;

  SdlSound();
  ~SdlSound() override;
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  // Replaces a sound already added under the same name.
  void add(const std::string& name, const Pcm& samples) override;
  // When every channel is busy the oldest sound makes way.
  void play(const std::string& name) override;

  bool active() const { return active_; }
  bool has(const std::string& name) const { return chunks_.count(name) != 0; }

 private:
  bool audioInit_ = false;  // the SDL audio subsystem is ours to quit
  bool active_ = false;     // the mixer is open
  std::map<std::string, Mix_Chunk*> chunks_;
};

}  // namespace zel
