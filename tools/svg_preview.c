/* Usage: svg_preview in.svg out.png [tiles]  (rasterises like the game, tiles x tiles copies) */
#include <SDL.h>
#include <SDL_image.h>
#include <stdio.h>
#include <stdlib.h>

/* Exit status 2 means bad arguments, 1 a failure to load, allocate or save. */
int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s in.svg out.png [tiles]\n", argv[0]);
    return 2;
  }
  /* atoi gives 0 for text without a leading number, so the range check refuses that as well. */
  int tiles = argc > 3 ? atoi(argv[3]) : 1;
  if (tiles < 1 || tiles > 16) {
    fprintf(stderr, "error: tiles must be 1..16\n");
    return 2;
  }
  SDL_Surface* img = IMG_Load(argv[1]);
  if (!img) {
    fprintf(stderr, "error: cannot load %s: %s\n", argv[1], IMG_GetError());
    return 1;
  }
  SDL_Surface* out =
      SDL_CreateRGBSurfaceWithFormat(0, img->w * tiles, img->h * tiles, 32, SDL_PIXELFORMAT_RGBA32);
  if (!out) {
    fprintf(stderr, "error: %s\n", SDL_GetError());
    SDL_FreeSurface(img);
    return 1;
  }
  /* Dark backdrop so transparent areas are visible in the preview. */
  SDL_FillRect(out, NULL, SDL_MapRGBA(out->format, 40, 40, 48, 255));
  for (int y = 0; y < tiles; ++y)
    for (int x = 0; x < tiles; ++x) {
      /* Tiles sit edge to edge: for a 32x24 picture, x = 1 and y = 2 give the corner (32, 48). The
         blit may clip the rectangle it is given, so each tile gets a fresh one. */
      SDL_Rect dst = {x * img->w, y * img->h, img->w, img->h};
      SDL_BlitSurface(img, NULL, out, &dst);
    }
  int rc = IMG_SavePNG(out, argv[2]) == 0 ? 0 : 1;
  if (rc) fprintf(stderr, "error: cannot save %s: %s\n", argv[2], IMG_GetError());
  /* Prints the size of one tile, not of the whole sheet, and does so even when saving failed. */
  printf("%s: %dx%d\n", argv[1], img->w, img->h);
  SDL_FreeSurface(out);
  SDL_FreeSurface(img);
  return rc;
}
