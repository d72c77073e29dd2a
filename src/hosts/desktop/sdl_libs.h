#pragma once

namespace zel {

// Keeps SDL_ttf and SDL_image initialised while any canvas needs them.
// IMG_Quit is not reference-counted by SDL_image itself, so several canvases
// (or a canvas outliving another) share this count instead.
class SdlLibs {
 public:
  SdlLibs();  // throws std::runtime_error when SDL_ttf cannot start
  ~SdlLibs();
  SdlLibs(const SdlLibs&) = delete;
  SdlLibs& operator=(const SdlLibs&) = delete;
};

}  // namespace zel
