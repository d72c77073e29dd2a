// Usage: icon_raster in.svg SIZE out.png — renders a square SVG at SIZE x SIZE
// pixels with the same library the game draws its pictures with, so the
// installed PNG icons look like the scalable one. Used by the build.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s in.svg SIZE out.png\n", argv[0]);
    return 2;
  }
  char* end = nullptr;
  const long size = std::strtol(argv[2], &end, 10);
  if (*argv[2] == '\0' || *end != '\0' || size < 1 || size > 4096) {
    std::fprintf(stderr, "icon_raster: SIZE must be a whole number from 1 to 4096\n");
    return 2;
  }
  SDL_RWops* in = SDL_RWFromFile(argv[1], "rb");
  if (!in) {
    std::fprintf(stderr, "icon_raster: cannot open %s: %s\n", argv[1], SDL_GetError());
    return 1;
  }
  SDL_Surface* img = IMG_LoadSizedSVG_RW(in, int(size), int(size));
  SDL_RWclose(in);
  if (!img) {
    std::fprintf(stderr, "icon_raster: cannot render %s: %s\n", argv[1], IMG_GetError());
    return 1;
  }
  int rc = 0;
  if (img->w != size || img->h != size) {
    std::fprintf(stderr, "icon_raster: %s is not square (%dx%d at size %ld)\n", argv[1], img->w,
                 img->h, size);
    rc = 1;
  } else if (IMG_SavePNG(img, argv[3]) != 0) {
    std::fprintf(stderr, "icon_raster: cannot write %s: %s\n", argv[3], IMG_GetError());
    rc = 1;
  }
  SDL_FreeSurface(img);
  return rc;
}
