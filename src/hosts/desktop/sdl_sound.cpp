#include "hosts/desktop/sdl_sound.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace zel {

namespace {

void put16(std::vector<Uint8>& b, std::uint16_t v) {
  b.push_back(static_cast<Uint8>(v & 0xFF));
  b.push_back(static_cast<Uint8>(v >> 8));
}

void put32(std::vector<Uint8>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<Uint8>((v >> (8 * i)) & 0xFF));
}

void putTag(std::vector<Uint8>& b, const char* tag) {
  b.insert(b.end(), tag, tag + 4);
}

// A mono 16-bit WAV file in memory, so the mixer converts it to whatever
// format the device opened with.
std::vector<Uint8> wavFile(const Pcm& samples) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<Uint8> b;
  b.reserve(44 + dataBytes);
  putTag(b, "RIFF");
  put32(b, 36 + dataBytes);
  putTag(b, "WAVE");
  putTag(b, "fmt ");
  put32(b, 16);
  put16(b, 1);  // PCM
  put16(b, 1);  // mono
  put32(b, kSoundRate);
  put32(b, kSoundRate * 2);  // bytes per second
  put16(b, 2);               // bytes per frame
  put16(b, 16);              // bits per sample
  putTag(b, "data");
  put32(b, dataBytes);
  for (std::int16_t s : samples) put16(b, static_cast<std::uint16_t>(s));
  return b;
}

// While it lives, whatever is written to stderr goes nowhere. Only the
// opening and closing of the audio device run under it, on the main thread
// before the first step and after the last, when nothing else writes there.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ < 0) return;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || ::dup2(null, STDERR_FILENO) < 0) {
      if (null >= 0) ::close(null);
      ::close(saved_);
      saved_ = -1;
      return;
    }
    ::close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

SdlSound::SdlSound(Log* log) : log_(log) {
  // Logged once stderr is back: the log may be writing there.
  std::string missing;
  {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      missing = SDL_GetError();
    } else {
      audioInit_ = true;
      if (Mix_OpenAudio(kSoundRate, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        missing = Mix_GetError();
      } else {
        Mix_AllocateChannels(kChannels);
        active_ = true;
      }
    }
  }
  if (!active_) note("no sound device (" + missing + "); the game plays silent");
}

SdlSound::~SdlSound() {
  QuietStderr quiet;
  if (active_) Mix_HaltChannel(-1);
  for (auto& [name, chunk] : chunks_) Mix_FreeChunk(chunk);
  chunks_.clear();
  if (active_) Mix_CloseAudio();
  if (audioInit_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSound::note(const std::string& line) {
  if (log_) log_->line(line);
}

void SdlSound::add(const std::string& name, const Pcm& samples) {
  if (!active_) return;
  if (auto it = chunks_.find(name); it != chunks_.end()) {
    Mix_FreeChunk(it->second);  // also stops it where it is playing
    chunks_.erase(it);
  }
  if (samples.empty()) return;
  const std::vector<Uint8> wav = wavFile(samples);
  Mix_Chunk* chunk =
      Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
  if (!chunk) {
    note("sound " + name + ": " + Mix_GetError());
    return;
  }
  chunks_.emplace(name, chunk);
}

void SdlSound::play(const std::string& name) {
  if (!active_) return;
  auto it = chunks_.find(name);
  if (it == chunks_.end()) return;
  if (Mix_PlayChannel(-1, it->second, 0) >= 0) return;
  const int oldest = Mix_GroupOldest(-1);
  if (oldest < 0) return;
  Mix_HaltChannel(oldest);
  Mix_PlayChannel(oldest, it->second, 0);
}

}  // namespace zel
