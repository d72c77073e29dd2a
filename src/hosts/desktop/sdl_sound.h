#pragma once

#include <SDL_mixer.h>

#include <map>
#include <string>

#include "engine/services.h"
#include "engine/sound.h"

namespace zel {

// Sounds through SDL_mixer. Without an audio device (none present, or the
// driver fails) it writes one line to the log and plays nothing; the game
// runs on. What the audio libraries print while a device is tried (ALSA and
// JACK list every card and server they could not reach) never reaches the
// terminal.
class SdlSound : public SoundService {
 public:
  static constexpr int kChannels = 16;

  explicit SdlSound(Log* log = nullptr);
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
  void note(const std::string& line);

  Log* log_;
  bool audioInit_ = false;  // the SDL audio subsystem is ours to quit
  bool active_ = false;     // the mixer is open
  std::map<std::string, Mix_Chunk*> chunks_;
};

}  // namespace zel
