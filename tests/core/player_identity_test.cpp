#include "core/player_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/digest.h"
#include "platform/services.h"
#include "support/test_world.h"

namespace zel {
namespace {

TEST(PlayerIdentity, TheTokenIsMadeOnceKeptPrivateAndReadBack) {
  test::TempDir dir;
  Storage storage(dir.path());
  RecordingLog log;
  const auto first = loadOrMakePlayerToken(storage, &log);
  ASSERT_TRUE(first);
  EXPECT_TRUE(isPlayerToken(*first));
  struct stat st {};
  ASSERT_EQ(::stat(storage.path(kPlayerTokenFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(loadOrMakePlayerToken(storage, &log), first);

  // Another folder, another player.
  test::TempDir other;
  EXPECT_NE(loadOrMakePlayerToken(Storage(other.path()), &log), first);
}

TEST(PlayerIdentity, AFileThatHoldsNoTokenIsKeptAndReplaced) {
  test::TempDir dir;
  Storage storage(dir.path());
  std::ofstream(storage.path(kPlayerTokenFile)) << "0123456789ABCDEF0123456789abcdef\n";
  const auto token = loadOrMakePlayerToken(storage, nullptr);
  ASSERT_TRUE(token);
  EXPECT_TRUE(isPlayerToken(*token));
  EXPECT_EQ(storage.read(Storage::damagedName(kPlayerTokenFile)),
            "0123456789ABCDEF0123456789abcdef\n");
}

TEST(PlayerIdentity, TokenFormsAndPublicIds) {
  EXPECT_TRUE(isPlayerToken("0123456789abcdef0123456789abcdef"));
  for (const char* bad :
       {"", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
        "0123456789abcdeg0123456789abcdef", "0123456789ABCDEF0123456789abcdef"})
    EXPECT_FALSE(isPlayerToken(bad)) << bad;
  // The id is the start of the token's hash, which is what the server keeps.
  const std::string token = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(publicPlayerId(token), sha256Hex(token).substr(0, 10));
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(defaultPlayerName("3fa2c01d9e"), "Player 3fa2");
  EXPECT_TRUE(validPlayerName(defaultPlayerName(publicPlayerId(token))));
}

TEST(PlayerIdentity, NamesArePrintableUtf8OfOneToTwentyCharacters) {
  const struct {
    std::string name;
    bool ok;
  } cases[] = {
      {"Ann", true},
      {"O'Brien", true},
      {"<b>Ann</b>", true},
      {"x');DROP TABLE runs;", true},
      {"x'); DROP TABLE runs;--", false},  // 23 characters
      {"\xC3\xA9l\xC3\xA8ve \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xA8", true},
      {std::string(20, 'a'), true},
      {std::string(21, 'a'), false},
      {std::string(20, '\0') + "", false},
      {"", false},
      {"a\tb", false},
      {"a\x7F", false},
      {"a\xC2\x85", false},         // C1 control
      {"a\xE2\x80\xA8", false},     // line separator
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"abc\xE6\x97", false},       // cut sequence
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validPlayerName(c.name), c.ok) << c.name;
  // Twenty characters of three bytes each are still twenty characters.
  std::string wide;
  for (int i = 0; i < 20; ++i) wide += "\xE6\x97\xA5";
  EXPECT_TRUE(validPlayerName(wide));
}

}  // namespace
}  // namespace zel
