#pragma once

// Making the window and its renderer: where it goes, which renderer draws it
// (the software one where OpenGL runs on the CPU), and what the display
// says of its refresh and vsync.

#include <SDL.h>

#include <string>
#include <string_view>

#include "engine/services.h"
#include "hosts/desktop/window_size.h"

namespace zel {

struct WindowCloser {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct RendererCloser {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};

// SDL's video and events for as long as it lives.
struct VideoSubsystem {
  bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  ~VideoSubsystem() {
    if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
};

// True when an OpenGL renderer's GL_RENDERER string names one of Mesa's
// rasterisers on the CPU (llvmpipe, softpipe, the classic software one,
// OpenSWR): there is no GPU to draw with.
bool isCpuGl(std::string_view glRenderer);

// The window's renderer: accelerated with vsync, or SDL's software renderer
// where there is none or its OpenGL is drawn on the CPU (see runDesktop);
// null when neither can be made. `log` hears of the swap.
SDL_Renderer* createWindowRenderer(SDL_Window* window, Log* log);

// The display's refresh rate; 0 when it does not say.
int refreshRateOf(SDL_Window* window);
// The GL_RENDERER of an OpenGL renderer's context; "" for any other renderer.
std::string glRendererOf(SDL_Renderer* renderer);
bool hasVsync(SDL_Renderer* renderer);

// The window's place and size: the requested size in points (0 for the
// default, the largest 3:5 window that fits), fitted to the usable area of
// the first display, with one line on stderr when a request was reduced.
struct WindowPlace {
  WindowPoint at{static_cast<int>(SDL_WINDOWPOS_CENTERED),
                 static_cast<int>(SDL_WINDOWPOS_CENTERED)};
  WindowSize size;
};
WindowPlace windowPlace(int width, int height);

}  // namespace zel
