#pragma once

#include <string>

#include "engine/sound.h"

namespace zel {

// The game's synthesised sounds through Web Audio. Sounds are handed to the
// page as they are added; the page's audio context starts at the first touch
// or key, as browsers require, and a sound played before then is silent.
class WebSound : public SoundService {
 public:
  void add(const std::string& name, const Pcm& samples) override;
  void play(const std::string& name) override;
};

}  // namespace zel
