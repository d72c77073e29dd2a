#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zel {

// Collision box in picture coordinates (pixels of the picture at scale 1,
// with (0, 0) the picture's top-left corner).
struct Box {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

// What the game knows of a picture: its size, sub-images, origin and
// collision box. The pixels themselves are the canvas's business; the game
// never sees them, so it runs without any image library.
struct Sprite {
  std::string name;
  std::vector<std::string> frames;  // one SVG file (relative to the assets folder) per sub-image
  int width = 0;                    // size of every sub-image at scale 1, in canvas units
  int height = 0;
  double originX = 0;
  double originY = 0;
  Box box;  // collision box
  int frameCount() const { return static_cast<int>(frames.size()); }
};

// The sprite manifest, read once per launch from assets/sprites.json.
class SpriteAtlas {
 public:
  SpriteAtlas() = default;
  // A copy has its own index: the kept names are the original's.
  SpriteAtlas(const SpriteAtlas& o) : dir_(o.dir_), sprites_(o.sprites_) { reindex(); }
  SpriteAtlas& operator=(const SpriteAtlas& o) {
    dir_ = o.dir_;
    sprites_ = o.sprites_;
    reindex();
    return *this;
  }

  // Reads `<assetsDir>/sprites.json` and checks that every file it names
  // exists. Throws AssetError naming the first missing or broken file.
  void load(const std::string& assetsDir);

  // Adds or replaces one sprite (tests build small atlases in code).
  void add(Sprite s);

  // Looks up a picture by name; nullptr when the manifest has none.
  const Sprite* find(std::string_view name) const;
  // Like find, but a missing picture is a programming error: throws AssetError.
  const Sprite& get(std::string_view name) const;

  const std::string& dir() const { return dir_; }
  const std::map<std::string, Sprite>& all() const { return sprites_; }

 private:
  void reindex();
  std::string dir_;
  std::map<std::string, Sprite> sprites_;
  // The same by a hash of the name: a tree's string comparisons cost, and
  // pictures are looked up by name as entities are made.
  std::unordered_map<std::string_view, const Sprite*> byName_;
};

}  // namespace zel
