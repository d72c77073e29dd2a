#pragma once

#include <atomic>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "gameplay/sounds.h"
#include "engine/sound.h"

namespace zel {

// The window's sound service as the game sees it. The game's sounds are
// synthesised on a thread of their own from the moment it is made, so the
// first frame does not wait for them; the real service (which the desktop
// host opens only after the first frame) is connected later and gets every
// sound, the same samples registerGameSounds makes, before the first step.
// Until then plays are silent, as without a sound device.
class BackgroundSounds : public SoundService {
 public:
  explicit BackgroundSounds(std::vector<SoundRecipe> recipes);
  // Stops making sounds after the one in hand and waits for the thread.
  ~BackgroundSounds() override;
  BackgroundSounds(const BackgroundSounds&) = delete;
  BackgroundSounds& operator=(const BackgroundSounds&) = delete;

  // Hands every sound to `target`, waiting for those still being made; and
  // from then on forwards adds and plays to it.
  void connect(SoundService& target);
  void disconnect() { target_ = nullptr; }

  // A sound added by the game itself: forwarded, or kept until connected.
  void add(const std::string& name, const Pcm& samples) override;
  void play(const std::string& name) override;

 private:
  using Made = std::vector<std::pair<std::string, Pcm>>;
  std::atomic<bool> stop_{false};
  std::future<Made> making_;
  Made early_;
  SoundService* target_ = nullptr;
};

}  // namespace zel
