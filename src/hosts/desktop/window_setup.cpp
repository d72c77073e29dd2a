/*
 * Works out the window's place and size, creates its renderer and asks SDL about the display.
 * createWindowRenderer tries acceleration first, uses glRendererOf and isCpuGl to see whether
 * OpenGL really runs on the CPU, and falls back to software drawing. The queries answer 0, an
 * empty string or false when SDL tells them nothing.
 */
#include "hosts/desktop/window_setup.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace zel {

bool isCpuGl(std::string_view glRenderer) {
  for (std::string_view cpu : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
    if (glRenderer.find(cpu) != std::string_view::npos) return true;
  return false;
}

int refreshRateOf(SDL_Window* window) {
  SDL_DisplayMode mode{};
  // SDL may succeed and still give 0 for an unspecified rate, so the display's current mode is
  // asked next.
  if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0)
    return mode.refresh_rate;
  const int display = SDL_GetWindowDisplayIndex(window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) return mode.refresh_rate;
  return 0;
}

std::string glRendererOf(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  // Comparing six letters lets "opengl", "opengles" and "opengles2" through; other drivers leave
  // before any GL call.
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name ||
      std::string_view(info.name).substr(0, 6) != "opengl")
    return "";
  using GetString = const unsigned char* (*)(unsigned);
  // Looked up at run time, so no GL library need be linked. glGetString answers for the current
  // context, which must be this renderer's.
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : "";
}

bool hasVsync(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
}

WindowPlace windowPlace(int width, int height) {
  std::optional<WindowSize> requested;
  if (width > 0 && height > 0)
    requested = WindowSize{std::min(width, 16384), std::min(height, 16384)};
  SDL_Rect usable{};
  const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
  // An unknown area stays 0x0, which makes chooseWindowSize skip fitting.
  const WindowSize area = known ? WindowSize{usable.w, usable.h} : WindowSize{};
  const WindowChoice c = chooseWindowSize(area, requested);
  // Only a request can be reduced, so requested holds a value here.
  if (c.reduced)
    std::fprintf(stderr, "zelvoro: a %dx%d window does not fit the screen; using %dx%d\n",
                 requested->w, requested->h, c.size.w, c.size.h);
  WindowPlace p;
  p.size = c.size;
  // On a 1920x1080 area at 0,0 the default size is 624x1040, placed at 648,20. With the area
  // unknown, the centred default stays.
  if (known) p.at = windowPosition({usable.x, usable.y}, area, c.size);
  return p;
}

SDL_Renderer* createWindowRenderer(SDL_Window* window, Log* log) {
  auto accelerated = [&] {
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  };
  SDL_Renderer* renderer = accelerated();
  // A driver named through the hint is kept, even if it draws on the CPU.
  if (renderer && !SDL_GetHint(SDL_HINT_RENDER_DRIVER)) {
    const std::string gl = glRendererOf(renderer);
    if (isCpuGl(gl)) {
      // Straight to the window's pixels, not through that GL again.
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      SDL_DestroyRenderer(renderer);  // a window has one renderer at a time
      renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
      // The first renderer is already destroyed, so an accelerated one is made again rather than
      // leaving the window without any.
      if (!renderer)
        renderer = accelerated();
      else if (log)
        log->line("OpenGL draws on the CPU here (" + gl.substr(0, 60) +
                  "): drawing with the software renderer");
    }
  }
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  return renderer;
}

}  // namespace zel
