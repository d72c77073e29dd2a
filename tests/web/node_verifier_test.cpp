#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "replay/replay_corpus.h"
#include "support/test_world.h"

namespace zel {
namespace {

struct Answer {
  int status = -1;
  std::string out;
  bool operator==(const Answer&) const = default;
};

// Runs `command` (quoted by the caller) and keeps its standard output and
// exit status; its standard error goes to the test's.
Answer run(const std::string& command) {
  Answer a;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return a;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) a.out.append(buf, n);
  const int status = ::pclose(p);
  a.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return a;
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Answer native(const std::string& file) {
  return run(quoted(ZELVORO_BINARY) + " --headless --replay " + quoted(file) + " --verify");
}

Answer web(const std::string& file) {
  return run("node " + quoted(ZELVORO_WEB_VERIFIER) + " " + quoted(file));
}

// The same bits on wasm32 (libc++, a 32-bit size_t) as on x86-64: every
// replay of the corpus gets the same JSON line and exit status from the
// WebAssembly verifier under node as from the native one, byte for byte.
TEST(NodeVerifier, EveryReplayOfTheCorpusGetsTheNativeAnswer) {
  const std::vector<test::CorpusFile> corpus = test::recordReplayCorpus(ZELVORO_FUZZ_REPLAY_SEEDS);
  test::TempDir dir;
  std::map<int, int> byStatus;
  for (const test::CorpusFile& f : corpus) {
    SCOPED_TRACE(f.name);
    const std::string file = dir.path() + "/" + f.name + ".replay";
    std::ofstream(file, std::ios::binary) << f.bytes;
    const Answer want = native(file);
    ASSERT_NE(want.status, -1) << want.out;
    ++byStatus[want.status];
    const Answer got = web(file);
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.status, want.status);
    // A recorded run verifies: a verifier that refused everything alike
    // would otherwise pass.
    if (f.name.find("tampered") == std::string::npos && f.name.find("fuzz") == std::string::npos &&
        f.name != "cut_short" && f.name != "damaged_magic" && f.name != "empty" &&
        f.name != "too_large") {
      EXPECT_EQ(want.status, 0) << want.out;
    }
  }
  // Agreeing, differing and refused files all came through.
  EXPECT_GE(byStatus[0], 20);
  EXPECT_GE(byStatus[1], 4);
  EXPECT_GE(byStatus[2], 4);

  // A file that is not there is named the same way.
  const std::string missing = dir.path() + "/none.replay";
  EXPECT_EQ(web(missing), native(missing));
}

}  // namespace
}  // namespace zel
