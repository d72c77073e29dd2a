// Pictures are found by name in an atlas and in any copy of it, also once
// the original is gone or a picture was replaced.
#include <gtest/gtest.h>

#include <memory>

#include "engine/errors.h"
#include "engine/sprite.h"

namespace zel {
namespace {

Sprite named(const char* name, int width) {
  Sprite s;
  s.name = name;
  s.width = width;
  return s;
}

TEST(SpriteAtlas, FindsByNameInItselfAndInCopies) {
  auto original = std::make_unique<SpriteAtlas>();
  original->add(named("s_drop", 8));
  original->add(named("s_egg", 64));
  original->add(named("s_drop", 9));  // replaced in place
  ASSERT_NE(original->find("s_drop"), nullptr);
  EXPECT_EQ(original->find("s_drop")->width, 9);
  EXPECT_EQ(original->find(std::string("s_egg"))->width, 64);
  EXPECT_EQ(original->find("s_dro"), nullptr);
  EXPECT_THROW(original->get("s_bomb"), AssetError);

  SpriteAtlas copy = *original;
  SpriteAtlas assigned;
  assigned.add(named("s_old", 1));
  assigned = *original;
  original.reset();
  for (const SpriteAtlas* atlas : {&copy, &assigned}) {
    EXPECT_EQ(atlas->get("s_drop").width, 9);
    EXPECT_EQ(&atlas->get("s_egg"), &atlas->all().at("s_egg"));  // its own, not the original's
    EXPECT_EQ(atlas->find("s_old"), nullptr);
  }
}

}  // namespace
}  // namespace zel
