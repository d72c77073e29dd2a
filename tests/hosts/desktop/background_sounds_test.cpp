// The window's sounds, made on a thread of their own while the window opens.
#include "hosts/desktop/background_sounds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace zel {
namespace {

// Keeps the samples and the plays.
class CaptureSound : public SoundService {
 public:
  void add(const std::string& name, const Pcm& samples) override {
    sounds[name] = samples;
    order.push_back(name);
  }
  void play(const std::string& name) override { played.push_back(name); }
  std::map<std::string, Pcm> sounds;
  std::vector<std::string> order;
  std::vector<std::string> played;
};

TEST(BackgroundSoundsTest, TheDeviceGetsTheSameSoundsAsMadeOnTheMainThread) {
  CaptureSound direct;
  registerGameSounds(direct);
  ASSERT_EQ(direct.sounds.size(), 8u);

  BackgroundSounds sounds(gameSoundRecipes());
  sounds.play("snd_bum");  // no device yet: silent
  sounds.add("extra", Pcm(10, 7));
  CaptureSound device;
  sounds.connect(device);  // waits for whatever is still being made
  EXPECT_TRUE(device.played.empty());
  for (const auto& [name, pcm] : direct.sounds) {
    ASSERT_TRUE(device.sounds.count(name)) << name;
    EXPECT_EQ(device.sounds[name], pcm) << name << " differs";
  }
  EXPECT_EQ(device.sounds["extra"], Pcm(10, 7));
  EXPECT_EQ(device.order.size(), 9u);

  sounds.play("snd_star");
  sounds.add("late", Pcm(3, 1));
  EXPECT_EQ(device.played, (std::vector<std::string>{"snd_star"}));
  EXPECT_EQ(device.sounds["late"], Pcm(3, 1));
  sounds.disconnect();
  sounds.play("snd_star");
  EXPECT_EQ(device.played.size(), 1u);
}

TEST(BackgroundSoundsTest, ALaunchThatEndsEarlyStopsMakingSounds) {
  std::atomic<int> made{0};
  std::vector<SoundRecipe> recipes;
  for (int i = 0; i < 50; ++i)
    recipes.push_back({std::to_string(i), [&made] {
                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                         ++made;
                         return Pcm(4, 1);
                       }});
  { BackgroundSounds sounds(std::move(recipes)); }  // never connected: the window did not open
  EXPECT_LE(made.load(), 1);
}

}  // namespace
}  // namespace zel
