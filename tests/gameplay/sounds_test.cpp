/*
 * Checks the synthesised game sounds at three levels: the finished samples, the switch that
 * decides whether a sound is played, and the synth functions underneath. The sample tests let
 * registerGameSounds fill a capturing service and then measure the result for length, level, fades
 * and brightness. The switch is tested on a whole game, whose recording service lists the names
 * played. No test needs an audio device or compares against stored recordings; the limits are
 * ranges, so a sound may be retuned within them.
 */
#include "gameplay/sounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>

#include "gameplay/synth.h"
#include "support/test_world.h"

namespace zel {
namespace {

// Keeps the samples, which the recording sound does not.
class CaptureSound : public SoundService {
 public:
  // Registering a name twice overwrites the first entry, so the size of the map counts distinct
  // names.
  void add(const std::string& name, const Pcm& samples) override { sounds[name] = samples; }
  void play(const std::string&) override {}
  std::map<std::string, Pcm> sounds;
};

std::map<std::string, Pcm> synthesiseAll() {
  CaptureSound c;
  registerGameSounds(c);
  return c.sounds;
}

// The range is half-open and its end is cut to the length, so the default covers everything to the
// last sample. Widening to int first matters for -32768, whose magnitude does not fit 16 bits.
int peakOf(const Pcm& p, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  int peak = 0;
  for (std::size_t i = from; i < std::min(to, p.size()); ++i)
    peak = std::max(peak, std::abs(int(p[i])));
  return peak;
}

double seconds(const Pcm& p) {
  return double(p.size()) / kSoundRate;
}

// Sign changes per second: a rough measure of how bright a sound is.
double crossingRate(const Pcm& p) {
  // Zero counts as positive, so a stretch of silence adds no crossings. Dividing by the length
  // lets sounds of different duration be compared.
  int crossings = 0;
  for (std::size_t i = 1; i < p.size(); ++i) crossings += (p[i - 1] < 0) != (p[i] < 0);
  return crossings / seconds(p);
}

struct Expected {
  const char* name;
  double minSeconds;
  double maxSeconds;
};

const Expected kSounds[] = {
    {"snd_slash1", 0.15, 0.35},    {"snd_slash2", 0.15, 0.35}, {"snd_slash3", 0.15, 0.35},
    {"snd_slash4", 0.15, 0.35},    {"snd_star", 0.25, 0.35},   {"snd_life", 0.35, 0.45},
    {"snd_bonus_score", 0.3, 0.4}, {"snd_bum", 0.8, 1.2},
};

TEST(SoundsTest, RegistersEveryGameSound) {
  RecordingSound rec;
  registerGameSounds(rec);
  for (const Expected& e : kSounds) EXPECT_TRUE(rec.has(e.name)) << e.name;
  // The loop finds missing sounds and the equal count finds extra ones, so a new sound has to be
  // added to the table too.
  EXPECT_EQ(synthesiseAll().size(), std::size(kSounds));
}

TEST(SoundsTest, EverySoundIsCleanLoudAndOfItsLength) {
  const auto all = synthesiseAll();
  const std::size_t edge = kSoundRate / 2000;  // half a millisecond
  for (const Expected& e : kSounds) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(all.count(e.name));
    const Pcm& p = all.at(e.name);
    // Also protects the subtraction further down: sizes are unsigned, and a sound shorter than the
    // edge would wrap round to a huge start index.
    ASSERT_GT(p.size(), 2 * edge);
    EXPECT_GE(seconds(p), e.minSeconds);
    EXPECT_LE(seconds(p), e.maxSeconds);

    // About -3 dBFS, and never on the rail.
    const int peak = peakOf(p);
    EXPECT_LT(peak, 32767);
    // A peak of about 23200 is -3 dB; the limits allow roughly 20700 to 26000.
    const double peakDb = 20 * std::log10(peak / 32767.0);
    EXPECT_GT(peakDb, -4);
    EXPECT_LT(peakDb, -2);

    // Fades in and out: no click at either end.
    EXPECT_LE(std::abs(int(p.front())), 328);
    EXPECT_LE(std::abs(int(p.back())), 328);
    EXPECT_LT(peakOf(p, 0, edge), peak / 10);
    EXPECT_LT(peakOf(p, p.size() - edge), peak / 10);
  }
}

TEST(SoundsTest, TheFourSplatsSoundDifferent) {
  const auto all = synthesiseAll();
  for (std::size_t a = 0; a < kSlashSounds.size(); ++a) {
    for (std::size_t b = a + 1; b < kSlashSounds.size(); ++b) {
      SCOPED_TRACE(std::string(kSlashSounds[a]) + " vs " + kSlashSounds[b]);
      const Pcm& pa = all.at(kSlashSounds[a]);
      const Pcm& pb = all.at(kSlashSounds[b]);
      // Each pair has to differ in both length and brightness: by more than 10 ms, and by more
      // than 15 percent of the higher crossing rate.
      EXPECT_GT(std::abs(seconds(pa) - seconds(pb)), 0.01);
      const double ra = crossingRate(pa), rb = crossingRate(pb);
      EXPECT_GT(std::abs(ra - rb) / std::max(ra, rb), 0.15) << ra << " " << rb;
    }
  }
}

TEST(SoundsTest, SynthesisIsTheSameEveryTime) {
  const auto first = synthesiseAll();
  const auto second = synthesiseAll();
  EXPECT_TRUE(first == second);
}

TEST(SoundsTest, PlaysOnlyWhileTheSoundSwitchIsOn) {
  struct Case {
    int sound;
    bool plays;
  };
  // Only the value 1 means on; 2 is here to show that not every nonzero value plays.
  for (const Case c : {Case{1, true}, Case{0, false}, Case{2, false}}) {
    SCOPED_TRACE(c.sound);
    test::TestGame g;
    // Drops whatever starting the game may have played.
    g.sound.played.clear();
    g.game->state.sound = c.sound;
    playSound(*g.game, snd_bum);
    playSound(*g.game, kSlashSounds[2]);
    const std::vector<std::string> expected =
        c.plays ? std::vector<std::string>{"snd_bum", "snd_slash3"} : std::vector<std::string>{};
    EXPECT_EQ(g.sound.played, expected);
  }
}

// The toolkit's own guarantees the sounds lean on.

TEST(SynthTest, ToPcmNormalisesWithoutEverClipping) {
  synth::Signal s = {0.0f, 5.0f, -10.0f, 2.5f};
  for (double db : {-3.0, 0.0, 6.0}) {
    SCOPED_TRACE(db);
    const Pcm p = synth::toPcm(s, db);
    ASSERT_EQ(p.size(), s.size());
    // Levels above 0 dB are cut to 0, so asking for 6 gives the same result as 0. The largest
    // magnitude, here the negative -10, sets the scale, and 5 lands at half of it: about -23200
    // and 11600 for -3 dB.
    const double target = 32767 * std::pow(10.0, std::min(db, 0.0) / 20);
    EXPECT_NEAR(-p[2], target, 2);
    EXPECT_NEAR(p[1], target / 2, 2);
    EXPECT_LT(peakOf(p), 32767);
  }
  // Silence has no peak to scale by and has to stay silent instead of dividing by zero.
  EXPECT_EQ(synth::toPcm(synth::Signal(8, 0.0f), -3), Pcm(8, 0));
  EXPECT_TRUE(synth::toPcm({}, -3).empty());
}

TEST(SynthTest, LowpassKeepsLowsAndCutsHighs) {
  auto sineLevel = [](double hz) {
    synth::Signal s(kSoundRate / 4);
    for (std::size_t i = 0; i < s.size(); ++i)
      s[i] = float(std::sin(2 * std::numbers::pi * hz * double(i) / kSoundRate));
    synth::lowpass(s, synth::Sweep{500, 500, 0});
    float peak = 0;
    // Only the second half is measured, because the filter needs time to settle and its start
    // would distort the level.
    for (std::size_t i = s.size() / 2; i < s.size(); ++i) peak = std::max(peak, std::abs(s[i]));
    return 20 * std::log10(double(peak));
  };
  EXPECT_NEAR(sineLevel(100), 0, 1);
  EXPECT_LT(sineLevel(8000), -40);
}

TEST(SynthTest, NoiseIsRepeatableAndBounded) {
  synth::Noise a(7), b(7), c(8);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    const float va = a.next();
    EXPECT_EQ(va, b.next());
    // The call comes first in the comparison and is made in every round, so the third generator
    // keeps pace. Single equal values are allowed; one difference is enough.
    differs |= va != c.next();
    EXPECT_GE(va, -1.0f);
    EXPECT_LT(va, 1.0f);
  }
  EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace zel
