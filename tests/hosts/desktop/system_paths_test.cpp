// The desktop's facts about the running program and its fonts.
#include "hosts/desktop/system_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zel {
namespace {

namespace fs = std::filesystem;

TEST(SystemPaths, TheProgramsFolderIsWhereItRunsFrom) {
  const std::string dir = executableDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_NE(dir.back(), '/');
  EXPECT_EQ(fs::path(dir), fs::canonical("/proc/self/exe").parent_path());
}

TEST(SystemPaths, TheBoldCutOfTheFamilyOrNothing) {
  // The build needs DejaVu, so the system knows it.
  const std::string dejavu = systemBoldFont("DejaVu Sans");
  ASSERT_FALSE(dejavu.empty());
  EXPECT_TRUE(fs::is_regular_file(dejavu)) << dejavu;
  EXPECT_EQ(fs::path(dejavu).filename(), "DejaVuSans-Bold.ttf");
  // Fontconfig always has some substitute; another family is no answer.
  EXPECT_EQ(systemBoldFont("Zelvoro No Such Family"), "");
}

}  // namespace
}  // namespace zel
