#include "platform/sdl/sdl_sound.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

namespace zel {
namespace {

Pcm tone(double seconds) {
  Pcm p(static_cast<size_t>(seconds * kSoundRate));
  for (size_t i = 0; i < p.size(); ++i)
    p[i] = static_cast<std::int16_t>(8000 * std::sin(i * 2 * 3.14159265 * 440 / kSoundRate));
  return p;
}

TEST(SdlSoundTest, PlaysAddedSoundsOnFreeChannels) {
  SdlSound sound;  // SDL_AUDIODRIVER=dummy gives a working device without hardware
  ASSERT_TRUE(sound.active());
  sound.add("beep", tone(2));
  ASSERT_TRUE(sound.has("beep"));
  sound.play("nothing");  // unknown: ignored
  EXPECT_EQ(Mix_Playing(-1), 0);
  sound.play("beep");
  sound.play("beep");
  EXPECT_EQ(Mix_Playing(-1), 2);  // overlapping, not restarted
  for (int i = 0; i < 40; ++i) sound.play("beep");
  EXPECT_EQ(Mix_Playing(-1), SdlSound::kChannels);

  // Replacing a sound stops the old one; an empty one plays nothing.
  sound.add("beep", Pcm{});
  EXPECT_FALSE(sound.has("beep"));
  EXPECT_EQ(Mix_Playing(-1), 0);
  sound.play("beep");
  EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST(SdlSoundTest, WithoutAudioDeviceIsSilent) {
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "no-such-driver", SDL_HINT_OVERRIDE);
  {
    SdlSound sound;
    EXPECT_FALSE(sound.active());
    sound.add("beep", tone(0.1));
    EXPECT_FALSE(sound.has("beep"));
    sound.play("beep");
  }
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  SdlSound again;  // and the next one works again
  EXPECT_TRUE(again.active());
}

}  // namespace
}  // namespace zel
