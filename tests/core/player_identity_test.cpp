#include "core/player_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "engine/digest.h"
#include "engine/services.h"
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
  // The mask drops the file type bits, leaving exactly read and write for the owner and nothing
  // for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // An equal token on the second call shows that the first one was stored, not made afresh.
  EXPECT_EQ(loadOrMakePlayerToken(storage, &log), first);

  // Another folder, another player.
  test::TempDir other;
  EXPECT_NE(loadOrMakePlayerToken(Storage(other.path()), &log), first);
}

TEST(PlayerIdentity, AFileThatHoldsNoTokenIsKeptAndReplaced) {
  test::TempDir dir;
  Storage storage(dir.path());
  // The length is right, but the capitals in the first half make it no token. The temporary stream
  // closes at the end of this statement, so the text is on disk before the load.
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
  EXPECT_EQ(publicPlayerId(token), sha256Hex(token).substr(0, 8));
  // Known digests pin the hash itself; the comparison above would hold for any function used on
  // both sides.
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(publicIdOfTokenHash(sha256Hex("abc")), "ba7816bf");
  EXPECT_EQ(defaultPlayerName("3fa2c01d"), "Player 3fa2");
  EXPECT_TRUE(validPlayerName(defaultPlayerName(publicPlayerId(token))));
}

TEST(PlayerIdentity, NamesArePrintableUtf8OfOneToTwentyCharacters) {
  const struct {
    std::string name;
    bool ok;
  } cases[] = {
      {"Ann", true},
      {"A", true},
      {"<b>Ann</b>", true},
      {"O'Brien", true},
      {"x'); DROP TABLE runs;--", false},  // 23 characters
      {"x'); DROP TABLE runs", true},
      {"x');DROP TABLE runs;", true},  // 20
      {"Zoë Ångström", true},
      {"日本語のなまえ", true},
      {"🐢🐢🐢", true},
      {"👩\u200d💻 Dev", true},  // a joined emoji
      {"A\xe2\x80\x8e"
       "B",
       false},  // left-to-right mark
      {std::string(20, 'a'), true},
      {std::string(21, 'a'), false},
      {std::string(1000, 'a'), false},
      {std::string(10, 'a') + std::string("\xc3\xa9", 2) + std::string(9, 'b'), true},  // 20
      {"", false},
      {"   ", false},
      {"\xe2\x80\x8d", false},  // a joiner alone
      {"Ann\n", false},
      {"Ann\tB", false},
      {std::string("A\0B", 3), false},
      {"A\x7f", false},
      {"A\xc2\x85", false},  // NEL
      {"A\xe2\x80\xae"
       "B",
       false},  // right-to-left override
      {"A\xe2\x80\x8b"
       "B",
       false},  // zero-width space
      {"A\xe2\x80\xa8"
       "B",
       false},  // line separator
      {"\xef\xbb\xbf"
       "Ann",
       false},  // byte order mark
      {"\xff"
       "Ann",
       false},                  // not UTF-8
      {"\xc0\xaf", false},      // overlong
      {"\xed\xa0\x80", false},  // surrogate
      {"\xe6\x97", false},      // cut
      // What looks blank or hides: fillers, the blank Braille pattern, an
      // invisible mark, punctuation alone.
      {"\xe3\x85\xa4", false},                // U+3164 Hangul filler alone
      {"\xe2\xa0\x80", false},                // U+2800 blank Braille pattern alone
      {"\xe2\xa0\x80\xe2\xa0\x80 !", false},  // and punctuation
      {"...", false},
      {"A\xcd\x8f"
       "B",
       false},  // U+034F combining grapheme joiner
      {"Ann!", true},
      // Marks: two on a letter are fine (Vietnamese), three are a stack.
      {"Vi\xe1\xbb\x87t", true},              // precomposed ệ
      {"Ve\xcc\xa3\xcc\x82t", true},          // e + two marks
      {"Ze\xcc\x81\xcc\x82\xcc\x83", false},  // three
      {"\xcc\x81"
       "Ann",
       false},  // a mark on nothing
      // Emoji keep their selectors and joiners.
      {"\xe2\x9d\xa4\xef\xb8\x8f", true},                      // heart + VS16
      {"\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb", true},  // woman technologist
  };
  for (const auto& c : cases) EXPECT_EQ(validPlayerName(c.name), c.ok) << c.name;
}

// A name goes in the X-Player-Name header as printable ASCII that reads back
// as the very name; the plain ASCII names of before go as they did.
TEST(PlayerIdentity, TheNameHeaderCarriesEveryNameWhole) {
  const std::string names[] = {
      "Ann",
      "Tess Wéb",
      "Zoë Łucja",
      "日本語のなまえ",
      "🐢🐢🐢",
      "👩\u200d💻 Dev",
      " Ann",
      "Ann ",
      "100%",
      "A%41",
      "5%",
      "x%%20",
      std::string(20, 'a'),
      "<b>Ann</b>",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(validPlayerName(name));
    const std::string header = playerNameHeader(name);
    for (unsigned char c : header) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << header;
    // Nothing an HTTP stack trims from a value's ends.
    EXPECT_NE(header.front(), ' ');
    EXPECT_NE(header.back(), ' ');
    EXPECT_EQ(playerNameOfHeader(header), name) << header;
  }
  EXPECT_EQ(playerNameHeader("Ann Lee"), "Ann Lee");
  EXPECT_EQ(playerNameHeader("Zoë Łucja"), "Zo%C3%AB %C5%81ucja");
  EXPECT_EQ(playerNameHeader(" 5%"), "%205%25");
}

// What games from before the escapes sent, the name's raw UTF-8, still reads
// where no escapes could have made it; a browser's Latin-1 never made a name.
TEST(PlayerIdentity, TheNameHeaderOfOlderGamesReadsAsItCame) {
  const struct {
    std::string header, name;
  } cases[] = {
      {"Zoë Łucja", "Zoë Łucja"},  // raw UTF-8
      {"Zoë %41", "Zoë %41"},      // raw, so its "%41" is the name's own
      {"100%", "100%"},            // a "%" that begins no escape
      {"50%off", "50%off"},
      {"%0A", "%0A"},        // the escape makes no valid name
      {"100%AB", "100%AB"},  // nor this one: a byte that is not UTF-8
      {"Ann", "Ann"},
      {"A%41", "AA"},  // both readings are names: the escape's wins
  };
  for (const auto& c : cases) EXPECT_EQ(playerNameOfHeader(c.header), c.name) << c.header;
  EXPECT_FALSE(
      validPlayerName(playerNameOfHeader("Tess W\xe9"
                                         "b")));
  EXPECT_FALSE(validPlayerName(playerNameOfHeader("")));
}

}  // namespace
}  // namespace zel
