#pragma once

#include <cstdint>
#include <vector>

#include "engine/sound.h"

namespace zel::synth {

// A sound under construction: float samples at kSoundRate, roughly in [-1, 1].
using Signal = std::vector<float>;

// Whole samples in `seconds` at kSoundRate; negative or NaN durations give 0.
int samplesFor(double seconds);

// White noise from our own xorshift generator, so every sound comes out the
// same on every run and never draws from the game's random streams.
class Noise {
 public:
  explicit Noise(std::uint32_t seed);
  float next();   // uniform in [-1, 1)
  double unit();  // uniform in [0, 1)

 private:
  std::uint32_t state_;
};

// An exponential glide from `from` to `to` over `seconds`, then held at `to`.
// Exponential because pitch and cutoff are heard logarithmically.
struct Sweep {
  double from = 440;
  double to = 440;
  double seconds = 0;
  double at(double t) const;
};

// One sine partial of a tone: frequency ratio to the fundamental, gain and
// its own decay time constant (seconds; 0 = no decay).
struct Partial {
  double ratio = 1;
  double gain = 1;
  double decay = 0;
};

// A pitched note: a sum of partials over a gliding fundamental, with a soft
// attack, an exponential decay and a short release at its end so that it
// never stops with a click.
struct Tone {
  Sweep pitch;
  std::vector<Partial> partials = {{1, 1, 0}};
  double seconds = 0.1;
  double attack = 0.004;
  double decay = 0;  // overall time constant; 0 = sustained
  double release = 0.01;
  double gain = 1;
};

// Adds `tone` into `out` starting at `start` seconds; the part beyond the end
// of `out` is dropped. Partials above the audible band are skipped.
void addTone(Signal& out, double start, const Tone& tone);

// `seconds` of white noise.
Signal noise(double seconds, Noise& gen);

// Multiplies by an attack-then-exponential-decay envelope (time constant `decay`).
void applyDecay(Signal& s, double attack, double decay);

// Resonant state-variable filters with a cutoff that may glide; `q` 0.707 is
// flat, higher rings. Cutoffs are clamped to the usable band.
void lowpass(Signal& s, const Sweep& cutoff, double q = 0.707);
void bandpass(Signal& s, const Sweep& cutoff, double q = 1);
// Gentle one-pole highpass, used to take DC and sub-bass rumble out.
void highpass(Signal& s, double cutoff);

// Adds `in` times `gain` into `out` starting at `start` seconds, growing `out`
// when `in` runs past its end.
void mixInto(Signal& out, const Signal& in, double start, double gain = 1);

// Soft tanh saturation of the signal scaled to peak 1: rounds the loudest
// peaks off so a sound with a big transient can sit louder without clipping.
// `drive` 0 leaves the signal as it is.
void saturate(Signal& s, double drive);

// Raised-cosine fades that reach exactly zero at the first and last sample.
void fadeEdges(Signal& s, double fadeIn, double fadeOut);

// Scales the peak to `peakDb` dBFS (at most 0) and rounds to 16 bits; the
// peak never reaches full scale. A silent signal stays silent.
Pcm toPcm(const Signal& s, double peakDb);

}  // namespace zel::synth
