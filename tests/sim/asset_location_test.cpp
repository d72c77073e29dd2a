// Where a launch finds its pictures and its font.
#include "sim/asset_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/errors.h"
#include "support/test_world.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

// A scratch tree with an installed prefix, a build folder and a source
// folder's pictures, each holding a manifest unless the case removes it.
class AssetPlacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"usr/games", "usr/share/zelvoro", "src/assets", "build/tests",
                            "build-other", "bare/games"})
      fs::create_directories(at(dir));
    for (const char* manifest : {"usr/share/zelvoro/sprites.json", "src/assets/sprites.json"})
      std::ofstream(at(manifest)) << "{}";
  }
  std::string at(const std::string& rel) const { return (fs::path(tmp.path()) / rel).string(); }

  test::TempDir tmp;
};

TEST_F(AssetPlacesTest, InstalledTreeFirstThenTheSourceOnlyFromTheBuildFolder) {
  fs::create_directories(at("build/share/zelvoro"));  // no manifest: does not count
  struct Case {
    const char* exe;
    const char* expect;  // relative to the scratch tree
  } cases[] = {
      {"usr/games", "usr/share/zelvoro"},
      {"build", "src/assets"},
      {"build/tests", "src/assets"},
      {"build/tests/../tests", "src/assets"},
  };
  for (const Case& c : cases) {
    const std::string found = findAssets({"", at(c.exe), at("build"), at("src/assets")});
    EXPECT_EQ(fs::weakly_canonical(found), fs::weakly_canonical(at(c.expect))) << c.exe;
  }
  // Installed pictures beside a program in the build folder still come first.
  fs::create_directories(at("build/games"));
  std::ofstream(at("build/share/zelvoro/sprites.json")) << "{}";
  EXPECT_EQ(
      fs::weakly_canonical(findAssets({"", at("build/games"), at("build"), at("src/assets")})),
      fs::weakly_canonical(at("build/share/zelvoro")));
}

TEST_F(AssetPlacesTest, AProgramOutsideTheBuildFolderNeverFallsBackToTheSource) {
  // A sibling whose name starts like the build folder's is outside it.
  for (const char* exe : {"bare/games", "build-other"}) {
    try {
      findAssets({"", at(exe), at("build"), at("src/assets")});
      ADD_FAILURE() << exe << ": found pictures";
    } catch (const AssetError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("share/zelvoro"), std::string::npos) << what;
      EXPECT_EQ(what.find("src/assets"), std::string::npos) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
  // Without its own folder a program outside the build says so.
  EXPECT_THROW(findAssets({"", "", at("build"), at("src/assets")}), AssetError);
}

TEST_F(AssetPlacesTest, TheSourceFolderWithoutPicturesIsNamedInTheError) {
  fs::remove(at("src/assets/sprites.json"));
  try {
    findAssets({"", at("build/tests"), at("build"), at("src/assets")});
    ADD_FAILURE() << "found pictures";
  } catch (const AssetError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("build/share/zelvoro"), std::string::npos) << what;
    EXPECT_NE(what.find("src/assets"), std::string::npos) << what;
  }
}

TEST_F(AssetPlacesTest, TheOverrideStandsEvenWhereNothingIs) {
  // The reader then names the missing manifest, as it always has.
  EXPECT_EQ(findAssets({at("nowhere"), at("usr/games"), at("build"), at("src/assets")}),
            at("nowhere"));
}

TEST(FontChoice, OverrideThenSystemThenBuiltIn) {
  struct Case {
    const char* override;
    const char* system;
    const char* expect;
  } cases[] = {
      {"/mine.ttf", "/sys.ttf", "/mine.ttf"},
      {"/mine.ttf", "", "/mine.ttf"},
      {"", "/sys.ttf", "/sys.ttf"},
      {"", "", "/built-in.ttf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chooseFont(c.override, c.system, "/built-in.ttf"), c.expect)
        << c.override << " | " << c.system;
}

}  // namespace
}  // namespace zel
