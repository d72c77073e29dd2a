// zelvoro-verify, the verifier alone, against the game's own
// `--headless --replay FILE --verify`: the same line and the same status
// for every kind of file, without any of the game's host libraries.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Launches the game and the verifier through the shell and compares what each leaves behind: exit
// code, standard output and standard error, kept apart in a Ran. One recorded game run supplies
// the good replay; the verdict test derives its other inputs from that or from literals. Launches
// share two capture files in the scratch folder, so they must run one after another, each result
// being read into memory before the next.
struct Ran {
  int code = -1;
  std::string out;
  std::string err;
};

class VerifierProgram : public zel::test::ScratchFolderTest {
 protected:
  // Binary mode keeps replay bytes exact. A file that cannot be opened reads as an empty string,
  // so an empty path from recordRun() stops the verdict test at its first assertion.
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs `program` with `args` (our own paths: no quotes needed).
  Ran run(const std::string& program, const std::string& args) const {
    // The shell empties both capture files before the program starts, so no output of an earlier
    // launch can leak into this result.
    const std::string cmd = program + " " + args + " >" + path("out.txt") + " 2>" + path("err.txt");
    const int status = std::system(cmd.c_str());
    Ran r;
    // A child ended by a signal has no exit status; -1 matches none of the expected codes.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(path("out.txt"));
    r.err = slurp(path("err.txt"));
    return r;
  }

  // A run of the game, slashing now and then, recorded as a replay file.
  std::string recordRun() const {
    {
      // The inner block closes the script, flushing it to disk before the game opens it.
      std::ofstream script(path("swipes.txt"));
      // Seven swipes, starting at steps 120, 160 and so on to 360; the last lifts at 363, within
      // the run's 400 steps.
      for (int step = 120; step < 380; step += 40)
        script << step << " down 150 900\n"
               << step + 1 << " move 300 800\n"
               << step + 2 << " move 450 700\n"
               << step + 3 << " up\n";
    }
    const std::string data = tokenFolder("run");
    const Ran r = run(ZELVORO_BINARY,
                      "--headless --steps 400 --seed 9 --start-screen game --input " +
                          path("swipes.txt") + " --data-dir " + data + " " + offlineSettings());
    EXPECT_EQ(r.code, 0) << r.err;
    // Returns the first entry found, in no particular order, so the run should leave just one
    // replay.
    for (const auto& e : fs::directory_iterator(data + "/replays")) return e.path().string();
    ADD_FAILURE() << "the run left no replay";
    return "";
  }
};

TEST_F(VerifierProgram, GivesTheGamesOwnVerdictLineAndStatusForEveryKindOfFile) {
  const std::string good = slurp(recordRun());
  ASSERT_FALSE(good.empty());
  // A checkpoint's hash changed: the run differs there.
  std::string diverged = good;
  const auto check = diverged.find("# check 60 ");
  ASSERT_NE(check, std::string::npos);
  // The searched text is 11 characters long, so this is the first character of the hash.
  char& digit = diverged[check + 11];
  // Always picks a different character and keeps the file's length.
  digit = digit == '0' ? '1' : '0';

  // The oversized row appends 8u << 20 = 8,388,608 filler bytes, which alone reach 8 MiB.
  const struct {
    const char* name;
    std::string bytes;  // the file's; none: no file at all
    int code;
    const char* says;
  } cases[] = {
      {"good", good, 0, "\"ok\":true"},
      {"diverged", diverged, 1, "\"diverged_at\":60"},
      {"not a replay", "ZELVORO-SOMETHING\nelse\n", 2, "\"error\""},
      {"empty", "", 2, "\"error\""},
      {"over 8 MiB", good + "# " + std::string(8u << 20, 'z') + "\n", 2, "8 MiB"},
      {"missing", {}, 2, "cannot read replay"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string file = path("case-" + std::to_string(++n) + ".replay");
    // The empty and missing rows both have empty bytes, so only the name tells them apart.
    if (std::string(c.name) != "missing") std::ofstream(file, std::ios::binary) << c.bytes;
    const Ran game = run(ZELVORO_BINARY, "--headless --replay " + file + " --verify");
    const Ran alone = run(ZELVORO_VERIFY_BINARY, file);
    EXPECT_EQ(game.code, c.code) << c.name << ": " << game.out << game.err;
    EXPECT_NE(game.out.find(c.says), std::string::npos) << c.name << ": " << game.out;
    EXPECT_EQ(std::count(game.out.begin(), game.out.end(), '\n'), 1) << c.name << ": " << game.out;
    EXPECT_EQ(alone.code, game.code) << c.name << ": " << alone.err;
    EXPECT_EQ(alone.out, game.out) << c.name;
    EXPECT_EQ(alone.err, game.err) << c.name;
  }
}

TEST_F(VerifierProgram, LoadsNoWindowSoundNetworkOrDatabaseLibrary) {
  const Ran libs = run("ldd", ZELVORO_VERIFY_BINARY);
  ASSERT_EQ(libs.code, 0) << libs.err;
  // Names match as substrings: a bare libz would also match libzstd.
  for (const char* lib : {"libSDL2", "libcurl", "libsqlite3", "libpq", "libfontconfig",
                          "libfreetype", "libpng", "libz.so"})
    EXPECT_EQ(libs.out.find(lib), std::string::npos) << lib << " in\n" << libs.out;
  // The game's own program does load them: the check above can see them.
  const Ran game = run("ldd", ZELVORO_BINARY);
  EXPECT_NE(game.out.find("libSDL2"), std::string::npos) << game.out;
}

TEST_F(VerifierProgram, RefusesABadCommandLineWithUsageAndStatusTwo) {
  // The quoted pair reaches the program as one empty argument, unlike the first row, which passes
  // none.
  const struct {
    const char* args;
    const char* says;
  } cases[] = {
      {"", "usage: zelvoro-verify FILE"},
      {"a.replay b.replay", "usage: zelvoro-verify FILE"},
      {"--steps", "unknown option --steps"},
      {"''", "usage: zelvoro-verify FILE"},
  };
  for (const auto& c : cases) {
    const Ran r = run(ZELVORO_VERIFY_BINARY, c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
  const Ran help = run(ZELVORO_VERIFY_BINARY, "--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Usage: zelvoro-verify FILE"), std::string::npos) << help.out;
  const Ran version = run(ZELVORO_VERIFY_BINARY, "--version");
  EXPECT_EQ(version.code, 0);
  // Searching backwards from position 0 can match only at the start, making this a prefix check.
  EXPECT_EQ(version.out.rfind("zelvoro-verify ", 0), 0u) << version.out;
}

}  // namespace
