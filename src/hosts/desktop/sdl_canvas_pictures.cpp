// The SDL canvas's pictures: each sub-image read from its file and
// rasterised at the size it covers on the output (an SVG; other formats as
// they are), made a texture and, on a software renderer, kept as pixels
// too; found again by sprite, or by file and size. A new output scale drops
// them all (beginFrame).
#include <SDL_image.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/errors.h"
#include "engine/excerpt.h"
#include "hosts/desktop/sdl_canvas.h"
#include "hosts/desktop/sdl_canvas_draw.h"

namespace zel {

using namespace sdl_canvas_draw;

namespace {

bool isSvg(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == ".svg";
}

std::string readFile(const std::string& path) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int err = errno;
    throw AssetError("cannot load " + excerpt(path) + ": " +
                     (err ? std::strerror(err) : "cannot open"));
  }
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw AssetError("cannot load " + excerpt(path) + ": read error");
  if (data.empty()) throw AssetError("cannot load " + excerpt(path) + ": empty file");
  if (data.size() > (1u << 28))
    throw AssetError("cannot load " + excerpt(path) + ": file too large");
  return data;
}

}  // namespace

std::string SdlCanvas::framePath(const Sprite& sprite, int frame) const {
  const std::string& f = sprite.frames[static_cast<size_t>(frame)];
  if (f.starts_with('/') || atlas_.dir().empty()) return f;
  return atlas_.dir() + "/" + f;
}

bool SdlCanvas::render(Rendered& out, SDL_Surface* surface) {
  out.texture.reset(SDL_CreateTextureFromSurface(renderer_, surface));
  if (!out.texture) return false;
  out.w = surface->w;
  out.h = surface->h;
  SDL_SetTextureBlendMode(out.texture.get(), SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(out.texture.get(), SDL_ScaleModeLinear);
  Uint32 format = 0;
  // The texture's own copy, converted as SDL_CreateTextureFromSurface does.
  if (software_ && SDL_QueryTexture(out.texture.get(), &format, nullptr, nullptr, nullptr) == 0 &&
      SDL_BYTESPERPIXEL(format) == 4)
    out.pixels.reset(SDL_ConvertSurfaceFormat(surface, format, 0));
  return true;
}

const SdlCanvas::Rendered& SdlCanvas::picture(const Sprite& sprite, int frame) {
  const auto [w, h] = rasterSize(sprite.width, sprite.height, pictureScale_);
  // Found by the sprite first: no path or key to build at every draw.
  auto& known = bySprite_[&sprite];
  for (const KnownPicture& k : known)
    if (k.frame == frame && k.w == w && k.h == h &&
        k.file == sprite.frames[static_cast<size_t>(frame)])
      return *k.picture;
  const std::string path = framePath(sprite, frame);
  std::string key = "p" + path;
  key += '\n';
  key += std::to_string(w) + "x" + std::to_string(h);
  if (auto it = pictures_.find(key); it != pictures_.end()) {
    known.push_back({frame, w, h, sprite.frames[static_cast<size_t>(frame)], &it->second});
    return it->second;
  }

  const std::string data = readFile(path);
  const bool svg = isSvg(path);
  // SDL_image leaks the parse of a document without an <svg> element, and a
  // clear reason is better than "couldn't parse" anyway.
  if (svg && data.find("<svg") == std::string::npos)
    throw AssetError("cannot load " + excerpt(path) + ": not an SVG picture");
  SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
  if (!rw) throw AssetError("cannot load " + excerpt(path) + ": " + excerpt(SDL_GetError()));
  SDL_Surface* surface = svg ? IMG_LoadSizedSVG_RW(rw, w, h) : IMG_Load_RW(rw, 0);
  SDL_RWclose(rw);
  if (!surface) throw AssetError("cannot load " + excerpt(path) + ": " + excerpt(IMG_GetError()));
  Rendered r;
  r.key = key;
  const bool made = render(r, surface);
  SDL_FreeSurface(surface);
  if (!made) throw AssetError("cannot load " + excerpt(path) + ": " + excerpt(SDL_GetError()));
  const Rendered& madePicture = pictures_.emplace(std::move(key), std::move(r)).first->second;
  known.push_back({frame, w, h, sprite.frames[static_cast<size_t>(frame)], &madePicture});
  return madePicture;
}

}  // namespace zel
