/*
 * Shows an error box through SDL, starting the video subsystem just for the box when it is not
 * already up.
 */
#include "hosts/desktop/message_box.h"

#include <SDL.h>

#include <string_view>

namespace zel {

bool showErrorBox(const std::string& title, const std::string& text) {
  const bool wasUp = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  if (!wasUp && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string_view name = driver ? driver : "";
  bool shown = false;
  if (!name.empty() && name != "dummy" && name != "offscreen")
    shown =
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
  // Undoes only the start made above, leaving a caller's video running.
  if (!wasUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return shown;
}

}  // namespace zel
