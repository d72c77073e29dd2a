/*
 * Renders sounds by arithmetic into Signal buffers. Tones and noise supply the samples, the
 * filters, envelopes and saturation rework a buffer in place, mixInto() layers buffers, and
 * toPcm() turns the result into 16-bit samples. Start times and lengths pass through samplesFor(),
 * so equal durations give equal sample counts. The filters start from rest on each call, so a
 * signal has to be filtered whole rather than in pieces. A Noise keeps its state between calls, so
 * the order of draws decides the samples.
 */
#include "gameplay/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zel::synth {

namespace {

constexpr double kRate = kSoundRate;
constexpr double kTwoPi = 2 * std::numbers::pi;
// Above this the filters lose their shape and partials would alias.
constexpr double kTopHz = 0.45 * kRate;
// Gliding pitches and cutoffs are refreshed this often: far too fast to hear
// as steps, far cheaper than every sample.
constexpr int kControl = 16;

// The upper limit keeps the tangent in svf() finite: tan(0.45 * pi) is about 6.3, but it runs off
// to infinity at half the sample rate.
double clampCutoff(double hz) {
  return std::clamp(hz, 10.0, kTopHz);
}

// 0 -> 1 along half a cosine: no corner at either end.
double smoothRise(double x) {
  return 0.5 - 0.5 * std::cos(std::numbers::pi * std::clamp(x, 0.0, 1.0));
}

enum class Pass { low, band };

// One pass yields both outputs: v2 is the low band and v1 the band around the cutoff. ic1 and ic2
// are the integrator memories. The band output peaks at about `q`, so raising `q` also makes it
// louder.
void svf(Signal& s, const Sweep& cutoff, double q, Pass pass) {
  const double k = 1 / std::max(q, 0.1);
  double ic1 = 0, ic2 = 0;
  double a1 = 0, a2 = 0, a3 = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Trapezoidal integrators keep the filter stable while the cutoff moves.
    if (i % kControl == 0) {
      const double g = std::tan(std::numbers::pi * clampCutoff(cutoff.at(i / kRate)) / kRate);
      a1 = 1 / (1 + g * (g + k));
      a2 = g * a1;
      a3 = g * a2;
    }
    const double v3 = s[i] - ic2;
    const double v1 = a1 * ic1 + a2 * v3;
    const double v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2 * v1 - ic1;
    ic2 = 2 * v2 - ic2;
    s[i] = static_cast<float>(pass == Pass::low ? v2 : v1);
  }
}

}  // namespace

// Written as a negated test so that NaN, which fails every comparison, also gives 0.
int samplesFor(double seconds) {
  if (!(seconds > 0)) return 0;
  return static_cast<int>(std::lround(seconds * kRate));
}

// Xorshift turns 0 into 0 for ever, so a zero seed is replaced by a fixed non-zero one.
Noise::Noise(std::uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}

float Noise::next() {
  return static_cast<float>(unit() * 2 - 1);
}

double Noise::unit() {
  // xorshift32: tiny, fast and the same on every platform.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  // The top 24 bits over 2^24: 1 is never reached, and next() can store its result in a float
  // without rounding up to 1.
  return (state_ >> 8) * (1.0 / 16777216.0);
}

// From 400 to 100 over 1 s gives 400 * 0.25^0.5 = 200 at 0.5 s. Without a usable glide (no
// duration, or an end that is not positive) it jumps: `from` at time 0, `to` afterwards.
double Sweep::at(double t) const {
  if (seconds <= 0 || t >= seconds || from <= 0 || to <= 0) return t <= 0 ? from : to;
  return from * std::pow(to / from, std::max(t, 0.0) / seconds);
}

void addTone(Signal& out, double start, const Tone& tone) {
  const int first = samplesFor(start);
  // Negative when the tone starts past the end of `out`; the loop then never runs.
  const int n = std::min(samplesFor(tone.seconds), static_cast<int>(out.size()) - first);
  const int releaseN = std::min(samplesFor(tone.release), samplesFor(tone.seconds));
  // Taken from the tone's full length, not from `n`, so a short `out` cuts the tone without moving
  // its release.
  const int lastI = samplesFor(tone.seconds) - 1;
  // Each partial is a rotating phasor with its own phase, so inharmonic ratios
  // stay continuous, and its decay is a per-sample factor: no sin or exp per sample.
  struct Voice {
    double re = 1, im = 0;          // the phasor; the output is im
    double stepRe = 1, stepIm = 0;  // one sample's rotation
    double amp = 0, fade = 1;
    bool audible = true;
  };
  std::vector<Voice> voices(tone.partials.size());
  for (std::size_t k = 0; k < voices.size(); ++k) {
    voices[k].amp = tone.partials[k].gain;
    if (tone.partials[k].decay > 0)
      voices[k].fade = std::exp(-1 / (tone.partials[k].decay * kRate));
  }
  double env = 1;
  const double envFade = tone.decay > 0 ? std::exp(-1 / (tone.decay * kRate)) : 1;
  for (int i = 0; i < n; ++i) {
    if (i % kControl == 0) {
      const double f0 = tone.pitch.at(i / kRate);
      for (std::size_t k = 0; k < voices.size(); ++k) {
        Voice& v = voices[k];
        const double f = f0 * tone.partials[k].ratio;
        // A silenced partial still turns and fades below, so it comes back in step when the glide
        // brings it under the limit.
        v.audible = f < kTopHz;
        v.stepRe = std::cos(kTwoPi * f / kRate);
        v.stepIm = std::sin(kTwoPi * f / kRate);
        // Keeps rounding from slowly growing or shrinking the phasor.
        const double len = std::hypot(v.re, v.im);
        v.re /= len;
        v.im /= len;
      }
    }
    double sum = 0;
    for (Voice& v : voices) {
      if (v.audible) sum += v.amp * v.im;
      const double re = v.re * v.stepRe - v.im * v.stepIm;
      v.im = v.re * v.stepIm + v.im * v.stepRe;
      v.re = re;
      v.amp *= v.fade;
    }
    double shape = env;
    if (tone.attack > 0 && i < samplesFor(tone.attack))
      shape *= smoothRise(i / (tone.attack * kRate));
    // With 1000 samples and a release of 100, sample 900 is scaled by smoothRise(0.99) and sample
    // 999 by 0.
    if (releaseN > 0 && i > lastI - releaseN) shape *= smoothRise(double(lastI - i) / releaseN);
    out[first + i] += static_cast<float>(tone.gain * shape * sum);
    env *= envFade;
  }
}

Signal noise(double seconds, Noise& gen) {
  Signal s(samplesFor(seconds));
  for (float& v : s) v = gen.next();
  return s;
}

void applyDecay(Signal& s, double attack, double decay) {
  const int attackN = samplesFor(attack);
  const double fade = decay > 0 ? std::exp(-1 / (decay * kRate)) : 1;
  double env = 1;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The division is reached only when attackN is above 0, so a zero attack is harmless.
    const double rise = static_cast<int>(i) < attackN ? smoothRise(double(i) / attackN) : 1;
    s[i] = static_cast<float>(s[i] * env * rise);
    env *= fade;
  }
}

void lowpass(Signal& s, const Sweep& cutoff, double q) {
  svf(s, cutoff, q, Pass::low);
}

void bandpass(Signal& s, const Sweep& cutoff, double q) {
  svf(s, cutoff, q, Pass::band);
}

void highpass(Signal& s, double cutoff) {
  const double a = std::exp(-kTwoPi * clampCutoff(cutoff) / kRate);
  double prevIn = 0, prevOut = 0;
  for (float& v : s) {
    // A constant input of 1 comes out as a, a^2, a^3 and so on, dying away to 0.
    const double out = a * (prevOut + v - prevIn);
    prevIn = v;
    prevOut = out;
    v = static_cast<float>(out);
  }
}

void mixInto(Signal& out, const Signal& in, double start, double gain) {
  const std::size_t first = static_cast<std::size_t>(samplesFor(start));
  if (out.size() < first + in.size()) out.resize(first + in.size(), 0.0f);
  for (std::size_t i = 0; i < in.size(); ++i) out[first + i] += static_cast<float>(gain * in[i]);
}

void saturate(Signal& s, double drive) {
  if (!(drive > 0)) return;
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::abs(v));
  if (!(peak > 0) || !std::isfinite(peak)) return;
  // Brings the peak back to exactly 1 after the tanh. With drive 2, a sample at half the peak
  // becomes tanh(1) / tanh(2), about 0.79.
  const double norm = 1 / std::tanh(drive);
  for (float& v : s) v = static_cast<float>(norm * std::tanh(drive * v / peak));
}

void fadeEdges(Signal& s, double fadeIn, double fadeOut) {
  const std::size_t n = s.size();
  if (n == 0) return;
  // Both fades are cut to the signal's length; on a short signal they overlap and multiply.
  const std::size_t inN = std::min<std::size_t>(samplesFor(fadeIn), n);
  const std::size_t outN = std::min<std::size_t>(samplesFor(fadeOut), n);
  for (std::size_t i = 0; i < inN; ++i)
    s[i] = static_cast<float>(s[i] * smoothRise(double(i) / inN));
  for (std::size_t i = 0; i < outN; ++i) {
    float& v = s[n - 1 - i];
    v = static_cast<float>(v * smoothRise(double(i) / outN));
  }
}

// The peak of the whole signal sets the scale, so this comes last. At -6 dB the loudest sample
// lands near 16422.
Pcm toPcm(const Signal& s, double peakDb) {
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::abs(v));
  Pcm pcm(s.size(), 0);
  if (!(peak > 0) || !std::isfinite(peak)) return pcm;
  // One step below full scale at most, so rounding can never reach the rail.
  const double target = 32766.0 * std::pow(10.0, std::min(peakDb, 0.0) / 20);
  const double scale = target / peak;
  for (std::size_t i = 0; i < s.size(); ++i)
    pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(s[i] * scale, -32766.0, 32766.0)));
  return pcm;
}

}  // namespace zel::synth
