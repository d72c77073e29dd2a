/*
 * Puts a link on the system clipboard through SDL, reporting failure as false.
 */
#include "hosts/desktop/sdl_share.h"

#include <SDL.h>

namespace zel {

bool SdlShareSheet::share(const std::string& address) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  return SDL_SetClipboardText(address.c_str()) == 0;
}

}  // namespace zel
