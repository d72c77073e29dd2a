// The same run gives the same bits whichever code the C library picks for
// this CPU: the binary and the maths probe run as they are and with the
// library's FMA and AVX2 variants turned off.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "scratch_folder.h"

namespace {

const std::string kNoFma = "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA";

class SameBits : public zel::test::ScratchFolderTest {
 protected:
  static std::string slurp(const std::string& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs `command` with `env` in front; its exit code and what it printed.
  std::pair<int, std::string> run(const std::string& env, const std::string& command) const {
    const std::string cmd = env + " " + command + " >" + path("out.txt") + " 2>&1";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(path("out.txt"))};
  }
};

TEST_F(SameBits, OurMathsKeepTheirBitsWhereTheLibrarysMove) {
  const auto plain = run("", ZELVORO_MATH_PROBE);
  const auto noFma = run(kNoFma, ZELVORO_MATH_PROBE);
  ASSERT_EQ(plain.first, 0) << plain.second;
  ASSERT_EQ(noFma.first, 0) << noFma.second;
  const auto line = [](const std::string& out, int n) {
    std::istringstream in(out);
    std::string l;
    for (int i = 0; i <= n; ++i) std::getline(in, l);
    return l;
  };
  EXPECT_EQ(line(plain.second, 0), line(noFma.second, 0));
  // On a CPU with FMA the switch really changes the library's results, so
  // the runs below are compared under two different libraries.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("fma")) {
    EXPECT_NE(line(plain.second, 1), line(noFma.second, 1));
  }
}

TEST_F(SameBits, ALongRunWithSlashesDumpsTheSameState) {
  // A finger sweeping over the throws for the whole run, lifted every 40
  // steps to tap where the game-over dialog's repeat button stands, so runs
  // follow one another.
  std::ofstream script(path("in.txt"));
  const int steps = 9000;
  for (int t = 1; t <= steps; ++t) {
    const double x = 384 + 330 * std::sin(t * 0.45), y = 700 + 350 * std::sin(t * 0.13);
    const int c = t % 40;
    char line[80];
    if (c == 37 || c == 39)
      std::snprintf(line, sizeof line, "%d up\n", t);
    else if (c == 38)
      std::snprintf(line, sizeof line, "%d down 626 738\n", t);
    else
      std::snprintf(line, sizeof line, "%d %s %.3f %.3f\n", t, c == 0 || t == 1 ? "down" : "move",
                    x, y);
    script << line;
  }
  script.close();
  const std::string common = std::string(ZELVORO_BINARY) + " --headless --steps " +
                             std::to_string(steps) +
                             " --seed 3 --start-screen game --mode 0 --input " + path("in.txt");
  for (const std::string& env : {std::string(), kNoFma}) {
    const std::string name = env.empty() ? "plain" : "nofma";
    const auto r = run(
        env, common + " --data-dir " + tokenFolder(name) + " --dump-state " + path(name + ".json"));
    ASSERT_EQ(r.first, 0) << r.second;
  }
  const std::string plain = slurp(path("plain.json"));
  EXPECT_NE(plain.find("\"o_controler\""), std::string::npos);
  EXPECT_EQ(plain, slurp(path("nofma.json")));
}

}  // namespace
