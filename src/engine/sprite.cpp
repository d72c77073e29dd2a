/*
 * Turns JSON manifests into sprites and answers lookups by name. load() collects the manifests,
 * has parseSprite() check each entry, confirms that the frame files exist and stores the result in
 * sprites_, which owns the sprites. byName_ is an index over that map: its keys and pointers refer
 * into the map's nodes, so every change to sprites_ must keep the two in step. Bad input surfaces
 * as an AssetError naming the manifest or file at fault.
 */
#include "engine/sprite.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/errors.h"
#include "engine/excerpt.h"

namespace zel {

namespace {

// A key that is absent or holds something other than a number gives the fallback, without an
// error.
double num(const nlohmann::json& j, const char* key, double fallback) {
  auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<double>() : fallback;
}

Sprite parseSprite(const std::string& name, const nlohmann::json& j, const std::string& manifest) {
  auto bad = [&](const std::string& why) {
    return AssetError(excerpt(manifest) + ": sprite " + excerpt(name) + ": " + why);
  };
  if (!j.is_object()) throw bad("not an object");
  Sprite s;
  s.name = name;
  auto frames = j.find("frames");
  if (frames == j.end() || !frames->is_array() || frames->empty()) throw bad("no frames");
  for (const auto& f : *frames) {
    if (!f.is_string()) throw bad("frame is not a file name");
    s.frames.push_back(f.get<std::string>());
  }
  // A missing size reads as 0 and is refused by the range check below; a fraction is cut off, so
  // 64.9 becomes 64.
  s.width = static_cast<int>(num(j, "width", 0));
  s.height = static_cast<int>(num(j, "height", 0));
  if (s.width <= 0 || s.height <= 0 || s.width > 8192 || s.height > 8192) throw bad("bad size");
  if (auto o = j.find("origin"); o != j.end()) {
    if (!o->is_array() || o->size() != 2 || !(*o)[0].is_number() || !(*o)[1].is_number())
      throw bad("origin must be [x, y]");
    s.originX = (*o)[0].get<double>();
    s.originY = (*o)[1].get<double>();
  }
  // Without a "box" entry the whole picture collides: a 64 by 32 sprite gets {0, 0, 64, 32}.
  s.box = {0, 0, double(s.width), double(s.height)};
  if (auto b = j.find("box"); b != j.end()) {
    if (!b->is_array() || b->size() != 4) throw bad("box must be [left, top, right, bottom]");
    for (const auto& v : *b)
      if (!v.is_number()) throw bad("box must be numbers");
    s.box = {(*b)[0].get<double>(), (*b)[1].get<double>(), (*b)[2].get<double>(),
             (*b)[3].get<double>()};
  }
  return s;
}

}  // namespace

void SpriteAtlas::load(const std::string& assetsDir) {
  namespace fs = std::filesystem;
  dir_ = assetsDir;
  // The main manifest, then one per subfolder, so each area of the game keeps
  // its own list; a name may be given only once.
  std::vector<fs::path> manifests = {fs::path(assetsDir) / "sprites.json"};
  // With an error code, a folder that cannot be opened gives no entries here instead of a
  // filesystem exception.
  std::error_code ec;
  std::vector<fs::path> parts;
  for (const auto& entry : fs::directory_iterator(assetsDir, ec))
    if (entry.is_directory(ec) && fs::is_regular_file(entry.path() / "sprites.json", ec))
      parts.push_back(entry.path() / "sprites.json");
  // Directory order is unspecified; sorting fixes the order of reading, and so which manifest is
  // blamed for a duplicate name.
  std::sort(parts.begin(), parts.end());
  manifests.insert(manifests.end(), parts.begin(), parts.end());

  for (const fs::path& path : manifests) {
    const std::string manifest = path.string();
    std::ifstream in(manifest);
    if (!in) throw AssetError("missing asset: " + excerpt(manifest));
    // With exceptions off, broken JSON comes back as a discarded value, which the next check turns
    // into an AssetError.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
      throw AssetError("cannot read " + excerpt(manifest) + ": not a JSON object");
    for (const auto& [name, j] : doc.items()) {
      if (name.starts_with("_")) continue;  // comments
      Sprite s = parseSprite(name, j, manifest);
      for (const auto& f : s.frames) {
        // Frame paths start at the assets folder even in a subfolder's manifest, so one in "menu"
        // must write "menu/ball.svg".
        const fs::path p = fs::path(assetsDir) / f;
        if (!fs::is_regular_file(p, ec)) throw AssetError("missing asset: " + excerpt(p.string()));
      }
      if (sprites_.count(name))
        throw AssetError(excerpt(manifest) + ": sprite " + excerpt(name) + " is named twice");
      // The index key must view the map's own string, as `name` dies with this document. Map nodes
      // never move, so later insertions leave earlier index entries valid.
      const auto [it, made] = sprites_.emplace(name, std::move(s));
      if (made) byName_.emplace(it->first, &it->second);
    }
  }
}

// Needed after sprites_ is copied as a whole, since the old index would point into other nodes.
void SpriteAtlas::reindex() {
  byName_.clear();
  for (const auto& [name, sprite] : sprites_) byName_.emplace(name, &sprite);
}

void SpriteAtlas::add(Sprite s) {
  std::string name = s.name;
  const auto [it, made] = sprites_.insert_or_assign(std::move(name), std::move(s));
  // Replacing a sprite assigns into the existing node, so its index entry still holds and only a
  // new name needs one.
  if (made) byName_.emplace(it->first, &it->second);
}

const Sprite* SpriteAtlas::find(std::string_view name) const {
  const auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

const Sprite& SpriteAtlas::get(std::string_view name) const {
  if (const Sprite* s = find(name)) return *s;
  throw AssetError("missing picture: " + excerpt(name) + " (not in " +
                   excerpt(dir_ + "/sprites.json") + ")");
}

}  // namespace zel
