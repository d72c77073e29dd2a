// The player's online choice in online.json: what the file may hold, the
// settings as the choice until the panel saves one, and a damaged file.
#include "core/online_choice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/services.h"
#include "support/test_world.h"

namespace zel {
namespace {

// Each text is either read as the whole choice beside it or refused outright, so one bad or absent
// field yields nothing, never a half-filled choice. A key it doesn't know, such as "later", is
// ignored, and with posting false an empty name and server are accepted. The long name is 21
// characters, one more than a name may have.
TEST(OnlineChoice, OnlyAWholeChoiceTheBoardWouldTakeIsRead) {
  const struct {
    std::string text;
    std::optional<OnlineChoice> choice;
  } cases[] = {
      {R"({"posting": true, "name": "Zoë", "server": "https://scores.example/z"})",
       OnlineChoice{true, "Zoë", "https://scores.example/z"}},
      {R"({"posting": false, "name": "", "server": "", "later": 1})", OnlineChoice{}},
      {R"({"posting": "yes", "name": "", "server": ""})", std::nullopt},
      {R"({"name": "Ann", "server": ""})", std::nullopt},
      {R"({"posting": true, "name": 7, "server": ""})", std::nullopt},
      {R"({"posting": true, "name": "Ann", "server": null})", std::nullopt},
      {R"({"posting": true, "name": "a\u0007b", "server": ""})", std::nullopt},
      {R"({"posting": true, "name": "123456789012345678901", "server": ""})", std::nullopt},
      {R"({"posting": true, "name": "Ann", "server": "file:///etc/passwd"})", std::nullopt},
      {R"({"posting": true, "name": "Ann", "server": "http://x/?a=1"})", std::nullopt},
      {R"([true, "Ann", ""])", std::nullopt},
      {"{\"posting\": true", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseOnlineChoice(c.text), c.choice) << c.text;
    // What formatOnlineChoice writes must parse back to an equal choice; this covers the non-ASCII
    // name as well as the empty strings.
    if (c.choice) {
      EXPECT_EQ(parseOnlineChoice(formatOnlineChoice(*c.choice)), c.choice) << c.text;
    }
  }
}

TEST(OnlineChoice, AddressesAreHttpOrHttpsToAHostWithNothingThatBreaksAPath) {
  for (const char* good : {"http://127.0.0.1:8080", "https://scores.example/zelvoro/",
                           "http://[::1]:8080", "http://host"})
    EXPECT_TRUE(validServerAddress(good)) << good;
  for (const std::string& bad :
       {std::string(""), std::string("127.0.0.1:8080"), std::string("ftp://host"),
        std::string("http://"), std::string("http:///path"), std::string("http://a b"),
        std::string("http://host/#x"), std::string("http://host/\x01"), std::string("http://hôst"),
        "http://" + std::string(kMaxServerChars, 'a')})
    EXPECT_FALSE(validServerAddress(bad)) << bad;
}

// With no file, the name and server in the settings give a choice that posts. A refused file keeps
// that name and server but turns posting off, so damage can't put a player online who may have
// chosen otherwise.
TEST(OnlineChoice, WithoutTheFileTheSettingsDecideAndADamagedOneGoesOffline) {
  Settings settings;
  settings.score_server = "http://scores.test";
  settings.player_name = "Ann";
  const OnlineChoice fromSettings{true, "Ann", "http://scores.test"};
  // The "too large" text is padded with 70000 spaces, which JSON allows after a value, so its
  // syntax is still good and its size is what the row is about.
  const struct {
    const char* what;
    std::optional<std::string> file;  // nothing: no file
    OnlineChoice choice;
    bool damaged;
  } cases[] = {
      {"no file", std::nullopt, fromSettings, false},
      {"the panel's choice", R"({"posting": false, "name": "Bo", "server": ""})",
       OnlineChoice{false, "Bo", ""}, false},
      {"not JSON", "posting=yes", OnlineChoice{false, "Ann", "http://scores.test"}, true},
      {"a refused name", R"({"posting": true, "name": "\t", "server": ""})",
       OnlineChoice{false, "Ann", "http://scores.test"}, true},
      {"too large",
       "{\"posting\": true, \"name\": \"Bo\", \"server\": \"\"}" + std::string(70000, ' '),
       OnlineChoice{false, "Ann", "http://scores.test"}, true},
  };
  // Every row gets its own folder, so a damaged copy set aside by one row can't satisfy the check
  // of the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    Storage data(dir.path());
    if (c.file) {
      ASSERT_TRUE(data.write(kOnlineChoiceFile, *c.file));
    }
    RecordingLog log;
    EXPECT_EQ(loadOnlineChoice(data, settings, &log), c.choice);
    EXPECT_EQ(data.exists(Storage::damagedName(kOnlineChoiceFile)), c.damaged);
    if (c.damaged) {
      // Both sides are optionals, so a missing copy fails here just as changed bytes do.
      EXPECT_EQ(data.read(Storage::damagedName(kOnlineChoiceFile)), c.file) << "nothing lost";
    }
  }
  // A save is read back as saved, and replaces the file whole.
  test::TempDir dir;
  Storage data(dir.path());
  const OnlineChoice mine{true, "Zoë K", "http://127.0.0.1:9"};
  ASSERT_TRUE(saveOnlineChoice(data, mine));
  // Default settings are passed so that they don't supply this choice themselves, and the log may
  // be null.
  EXPECT_EQ(loadOnlineChoice(data, Settings{}, nullptr), mine);
}

}  // namespace
}  // namespace zel
