#include "hosts/desktop/sdl_libs.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace zel {

namespace {
std::mutex gMutex;
int gUsers = 0;
}  // namespace

SdlLibs::SdlLibs() {
  std::lock_guard lock(gMutex);
  if (gUsers == 0) {
    if (TTF_Init() != 0)
      throw std::runtime_error(std::string("cannot start SDL_ttf: ") + TTF_GetError());
    // PNG support is only needed for saving; SVG is built into SDL_image.
    IMG_Init(IMG_INIT_PNG);
  }
  ++gUsers;
}

SdlLibs::~SdlLibs() {
  std::lock_guard lock(gMutex);
  if (--gUsers == 0) {
    IMG_Quit();
    TTF_Quit();
  }
}

}  // namespace zel
