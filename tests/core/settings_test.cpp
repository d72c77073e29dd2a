/*
 * Writes small settings files into a temporary folder and loads them, checking which value each
 * key ends up with and how a bad file is refused. Loading starts from the defaults and replaces
 * only what the file names, with older "_other" keys standing in for newer ones that are absent. A
 * refused file surfaces as a UsageError, whose text is checked.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/errors.h"
#include "support/test_world.h"

namespace zel {
namespace {

// Each call overwrites the same file. The stream is a temporary, destroyed at the end of its
// statement, so the text is flushed and closed before loadSettings opens the path.
Settings loadText(const test::TempDir& dir, const std::string& json) {
  const std::string path = dir.path() + "/settings.json";
  std::ofstream(path) << json;
  return loadSettings(path);
}

TEST(Settings, KeysReplaceTheDefaultsAndTheOlderOtherKeysStillServe) {
  test::TempDir dir;
  const Settings defaults;

  Settings s =
      loadText(dir, R"({"rate_page_desktop": "https://a/", "facebook_page": "https://f/"})");
  EXPECT_EQ(s.rate_page_desktop, "https://a/");
  EXPECT_EQ(s.facebook_page, "https://f/");
  EXPECT_EQ(s.rate_page_android, defaults.rate_page_android);

  // A file from before the desktop had its own keys: "_other" was every
  // system but iOS.
  s = loadText(dir, R"({"rate_page_other": "https://r/", "pub_location_other": "https://p/"})");
  EXPECT_EQ(s.rate_page_android, "https://r/");
  EXPECT_EQ(s.rate_page_desktop, "https://r/");
  EXPECT_EQ(s.pub_location_desktop, "https://p/");
  EXPECT_EQ(s.rate_page_ios, defaults.rate_page_ios);

  // The newer key wins over the older one, whatever their order.
  s = loadText(dir, R"({"rate_page_other": "https://old/", "rate_page_desktop": "https://new/"})");
  EXPECT_EQ(s.rate_page_desktop, "https://new/");
  // Precedence is settled key by key: the desktop has its own value here, while Android has none
  // and still takes the older one.
  EXPECT_EQ(s.rate_page_android, "https://old/");
}

TEST(Settings, BadFilesAreOneLineErrors) {
  test::TempDir dir;
  const struct {
    const char* json;
    const char* says;
  } cases[] = {
      {R"({"facebook_other": "x"})", "unknown key facebook_other"},
      {R"({"bad_key": "x"})", "unknown key bad_key"},
      {R"({"rate_page_other": 5})", "rate_page_other must be a string"},
      {"[1, 2]", "is not a JSON object"},
      {R"({"player_name": "a\u0007b"})", "player_name must be 1 to 20 printable characters"},
      {R"({"player_name": "123456789012345678901"})", "player_name must be"},
      {R"({"score_server": "file:///etc/passwd"})", "score_server must be an http or https"},
  };
  // Reaching ADD_FAILURE means the file was accepted. The message need only contain the fragment,
  // and must hold no newline so that it prints as one line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      loadText(dir, c.json);
      ADD_FAILURE() << "no error";
    } catch (const UsageError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
}

}  // namespace
}  // namespace zel
