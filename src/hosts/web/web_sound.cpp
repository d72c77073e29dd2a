/*
 * Hands the game's sounds to the page's audio and plays them there by name.
 */
#include "hosts/web/web_sound.h"

#include <climits>

#include "hosts/web/web_imports.h"

namespace zel {

void WebSound::add(const std::string& name, const Pcm& samples) {
  // The page takes the sample count as an int.
  if (samples.empty() || samples.size() > static_cast<std::size_t>(INT_MAX)) return;
  zel_sound_add(name.c_str(), samples.data(), static_cast<int>(samples.size()), kSoundRate);
}

void WebSound::play(const std::string& name) {
  zel_sound_play(name.c_str());
}

}  // namespace zel
