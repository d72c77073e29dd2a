#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/game.h"
#include "engine/sound.h"

namespace zel {

// The game's sounds, synthesised by our own code at start-up.
inline constexpr std::array<const char*, 4> kSlashSounds = {"snd_slash1", "snd_slash2",
                                                            "snd_slash3", "snd_slash4"};
inline constexpr const char* snd_star = "snd_star";
inline constexpr const char* snd_life = "snd_life";
inline constexpr const char* snd_bonus_score = "snd_bonus_score";
inline constexpr const char* snd_bum = "snd_bum";

// One of the game's sounds and how to synthesise it. Making one reads and
// writes nothing outside itself, so sounds may be made on any thread.
struct SoundRecipe {
  std::string name;
  std::function<Pcm()> make;
};

// Every sound of the game, in the order they are registered.
std::vector<SoundRecipe> gameSoundRecipes();

// Synthesises every sound and adds it to the service.
void registerGameSounds(SoundService& sound);

// Plays a sound once, only while the sound switch is on.
void playSound(Game& game, const std::string& name);

}  // namespace zel
