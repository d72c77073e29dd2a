#include "gameplay/sounds.h"

#include <cmath>
#include <numbers>

#include "gameplay/synth.h"

namespace zel {

namespace {

using namespace synth;

// Every sound peaks here: loud enough, with headroom for overlapping plays.
constexpr double kPeakDb = -3;
constexpr double kFadeIn = 0.003;

// What makes one paint splat differ from another.
struct Splat {
  double seconds;
  Sweep cutoff;  // of the noise burst, falling as the paint spreads
  double q;      // resonance: higher sounds wetter
  double noiseDecay;
  Sweep body;  // the pitch-dropping "thwip"
  double bodyDecay;
  double bodyGain;
  int drops;  // tiny droplet blips after the hit
  std::uint32_t seed;
};

Pcm makeSplat(const Splat& p) {
  Noise gen(p.seed);
  Signal out(samplesFor(p.seconds), 0.0f);

  Signal burst = noise(p.seconds, gen);
  bandpass(burst, p.cutoff, p.q);
  lowpass(burst, Sweep{p.cutoff.from * 1.5, p.cutoff.to * 1.5, p.cutoff.seconds});
  applyDecay(burst, 0.002, p.noiseDecay);
  mixInto(out, burst, 0, 1);

  addTone(out, 0,
          Tone{p.body,
               {{1, 1, 0}, {2, 0.3, 0.03}},
               p.seconds * 0.8,
               0.002,
               p.bodyDecay,
               0.01,
               p.bodyGain});

  // The drops land at seed-picked moments in the second half, each a soft rising blip.
  for (int d = 0; d < p.drops; ++d) {
    const double at = p.seconds * (0.35 + 0.4 * gen.unit());
    const double f = 900 + 900 * gen.unit();
    addTone(out, at, Tone{{f, f * 1.6, 0.02}, {{1, 1, 0}}, 0.03, 0.002, 0.008, 0.008, 0.12});
  }

  highpass(out, 40);
  fadeEdges(out, kFadeIn, 0.03);
  return toPcm(out, kPeakDb);
}

// A small bell: a bright fundamental with soft, quicker-fading overtones.
Tone bell(double hz, double seconds, double gain) {
  return Tone{{hz * 0.97, hz, 0.015},
              {{1, 1, 0.12}, {2, 0.35, 0.06}, {3, 0.12, 0.04}, {4.2, 0.06, 0.025}},
              seconds,
              0.002,
              0,
              0.02,
              gain};
}

Pcm makeStar() {
  const double seconds = 0.3;
  Signal out(samplesFor(seconds), 0.0f);
  addTone(out, 0, bell(1318.5, seconds, 0.7));          // E6
  addTone(out, 0.06, bell(1975.5, seconds - 0.06, 1));  // B6
  // A few faint glints on top make it sparkle rather than ring.
  Noise gen(0x57a2u);
  for (int i = 0; i < 4; ++i) {
    const double f = 3000 + 1500 * gen.unit();
    addTone(out, 0.02 + 0.05 * i, Tone{{f, f, 0}, {{1, 1, 0}}, 0.025, 0.002, 0.006, 0.01, 0.08});
  }
  fadeEdges(out, kFadeIn, 0.04);
  return toPcm(out, kPeakDb);
}

Pcm makeLife() {
  const double seconds = 0.4;
  Signal out(samplesFor(seconds), 0.0f);
  // C major rising, with a rounded tone: strong fundamental, gentle harmonics.
  const double notes[] = {523.25, 659.25, 783.99, 1046.5};
  for (int i = 0; i < 4; ++i) {
    const double at = 0.07 * i;
    addTone(out, at,
            Tone{{notes[i], notes[i], 0},
                 {{1, 1, 0}, {2, 0.3, 0.12}, {3, 0.12, 0.08}},
                 seconds - at,
                 0.006,
                 0.18,
                 0.03,
                 0.7 + 0.1 * i});
  }
  lowpass(out, Sweep{3500, 3500, 0});
  fadeEdges(out, kFadeIn, 0.05);
  return toPcm(out, kPeakDb);
}

Pcm makeBonusScore() {
  const double seconds = 0.35;
  Signal out(samplesFor(seconds), 0.0f);
  // "Ka": a short low note; "ching": a higher one that rings, with a metallic edge.
  const std::vector<Partial> coin = {{1, 1, 0}, {3, 0.25, 0.05}, {5, 0.1, 0.03}};
  addTone(out, 0, Tone{{987.77, 987.77, 0}, coin, 0.075, 0.002, 0, 0.01, 0.8});  // B5
  std::vector<Partial> ching = coin;
  ching.push_back({2.76, 0.12, 0.05});
  ching.push_back({5.4, 0.06, 0.03});
  addTone(out, 0.07, Tone{{1318.5, 1318.5, 0}, ching, seconds - 0.07, 0.002, 0.12, 0.03, 1});  // E6
  lowpass(out, Sweep{7000, 7000, 0});
  fadeEdges(out, kFadeIn, 0.04);
  return toPcm(out, kPeakDb);
}

Pcm makeBum() {
  const double seconds = 1.0;
  Noise gen(0xb0bu);
  Signal out(samplesFor(seconds), 0.0f);

  // The rumble: noise closing down from a roar to a low grumble, 24 dB/octave.
  Signal rumble = noise(seconds, gen);
  const Sweep closing{1800, 150, 0.8};
  lowpass(rumble, closing, 0.8);
  lowpass(rumble, closing, 0.7);
  applyDecay(rumble, 0.006, 0.4);
  // A slow wobble so it rolls instead of hissing evenly.
  for (std::size_t i = 0; i < rumble.size(); ++i)
    rumble[i] = static_cast<float>(
        rumble[i] * (1 + 0.3 * std::sin(2 * std::numbers::pi * 6 * double(i) / kSoundRate)));
  mixInto(out, rumble, 0, 3.0);

  // The blast: a short brighter crack at the very start.
  Signal crack = noise(0.08, gen);
  lowpass(crack, Sweep{4000, 800, 0.06}, 0.7);
  applyDecay(crack, 0.002, 0.02);
  mixInto(out, crack, 0, 0.5);

  // The thump: a falling sub-bass hit.
  addTone(out, 0, Tone{{110, 38, 0.25}, {{1, 1, 0}, {2, 0.25, 0.1}}, 0.7, 0.003, 0.18, 0.05, 1});

  highpass(out, 25);
  saturate(out, 1.5);
  fadeEdges(out, kFadeIn, 0.15);
  return toPcm(out, kPeakDb);
}

}  // namespace

std::vector<SoundRecipe> gameSoundRecipes() {
  const Splat splats[] = {
      // seconds, cutoff, q, noiseDecay, body, bodyDecay, bodyGain, drops, seed
      {0.18, {5000, 900, 0.1}, 0.9, 0.04, {520, 140, 0.06}, 0.04, 0.8, 2, 0x51a1u},
      {0.24, {3200, 500, 0.15}, 1.4, 0.06, {380, 90, 0.09}, 0.06, 0.9, 3, 0x51a2u},
      {0.31, {2000, 320, 0.2}, 2.0, 0.08, {300, 70, 0.12}, 0.07, 1.0, 1, 0x51a3u},
      {0.21, {7000, 1500, 0.08}, 0.8, 0.035, {700, 220, 0.05}, 0.035, 0.6, 3, 0x51a4u},
  };
  std::vector<SoundRecipe> out;
  for (std::size_t i = 0; i < kSlashSounds.size(); ++i) {
    const Splat p = splats[i];
    out.push_back({kSlashSounds[i], [p] { return makeSplat(p); }});
  }
  out.push_back({snd_star, makeStar});
  out.push_back({snd_life, makeLife});
  out.push_back({snd_bonus_score, makeBonusScore});
  out.push_back({snd_bum, makeBum});
  return out;
}

void registerGameSounds(SoundService& sound) {
  for (const SoundRecipe& r : gameSoundRecipes()) sound.add(r.name, r.make());
}

void playSound(Game& game, const std::string& name) {
  if (game.state.sound != 1) return;
  // No sound service (a bare world) means silence, not a crash.
  if (SoundService* s = game.world.services().sound) s->play(name);
}

}  // namespace zel
