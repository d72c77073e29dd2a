#include "hosts/desktop/sdl_sound.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/services.h"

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

// A driver that cannot open: silent, and one log line is all that reaches
// the terminal (the log writes there here), not what ALSA prints about the
// cards it could not find. Where ALSA finds one, the device opens, quietly.
TEST(SdlSoundTest, WithoutAudioDeviceIsSilentWithOneLogLineAndNoNoise) {
  for (const char* driver : {"no-such-driver", "alsa"}) {
    SCOPED_TRACE(driver);
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    ::testing::internal::CaptureStderr();
    bool active = true;
    {
      auto log = StreamLog::toStderr();
      SdlSound sound(log.get());
      active = sound.active();
      sound.add("beep", tone(0.1));
      EXPECT_EQ(sound.has("beep"), active);
      sound.play("beep");
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (std::string(driver) == "no-such-driver") {
      EXPECT_FALSE(active);
    }
    if (active) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(err.rfind("no sound device (", 0), 0u) << err;
      EXPECT_NE(err.find("); the game plays silent\n"), std::string::npos) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
  }
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  SdlSound again;  // and the next one works again
  EXPECT_TRUE(again.active());
}

}  // namespace
}  // namespace zel
