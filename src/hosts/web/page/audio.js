// The game's synthesised sounds through Web Audio. The context is made with
// the first sound and, as browsers require, started by the first touch or
// key; until then plays are silent, as without a sound device.

const kMaxVoices = 16; // as a mixer's channels: more at once is noise

export class Audio {
  constructor() {
    this.ctx = null;
    this.buffers = new Map();
    this.voices = 0;
  }

  context() {
    if (this.ctx) return this.ctx;
    const Ctx = window.AudioContext || window.webkitAudioContext;
    if (!Ctx) return null;
    try {
      this.ctx = new Ctx();
    } catch (e) {
      return null;
    }
    return this.ctx;
  }

  // On a touch, click or key: the browser lets the context run from now on.
  unlock() {
    const c = this.context();
    if (c && c.state !== 'running') c.resume().catch(() => {});
  }

  add(name, samples, rate) {
    const c = this.context();
    if (!c || samples.length === 0) return;
    const buffer = c.createBuffer(1, samples.length, rate);
    const out = buffer.getChannelData(0);
    for (let i = 0; i < samples.length; ++i) out[i] = samples[i] / 32768;
    this.buffers.set(name, buffer);
  }

  play(name) {
    const c = this.ctx;
    const buffer = this.buffers.get(name);
    if (!c || !buffer || c.state !== 'running' || this.voices >= kMaxVoices) return;
    const source = c.createBufferSource();
    source.buffer = buffer;
    source.connect(c.destination);
    ++this.voices;
    source.onended = () => {
      --this.voices;
      source.disconnect();
    };
    source.start();
  }
}
