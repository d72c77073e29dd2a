// Records the replay corpus of this build's rules into a folder: every file
// the tests record (each mode, from the menu and straight in, with the
// finger held, continues, and the tampered and damaged copies), with the
// verdict each gets now. tools/record-replay-corpus.sh runs it into
// tests/replay/corpus/rules<N>, whose verdicts the corpus test then holds
// every later build to. A test of its own, so that the scripted players'
// checks stop the recording when they fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "replay/replay_corpus.h"
#include "replay/replay_verdict.h"
#include "support/test_world.h"

namespace {

std::filesystem::path outFolder;

TEST(RecordCorpus, EveryFileWithItsVerdict) {
  std::error_code ec;
  std::filesystem::create_directories(outFolder, ec);
  ASSERT_FALSE(ec) << "cannot make " << outFolder << ": " << ec.message();
  std::ofstream verdicts(outFolder / zel::test::kCorpusVerdicts,
                         std::ios::binary | std::ios::trunc);
  for (const zel::test::CorpusFile& f : zel::test::recordReplayCorpus("")) {
    // The file past the size limit is made again by the test: 8 MiB of '#'
    // in the repository would say nothing more.
    if (f.name == "too_large") continue;
    std::ofstream(outFolder / (f.name + ".replay"), std::ios::binary | std::ios::trunc) << f.bytes;
    verdicts << f.name << " "
             << zel::verdictJson(zel::verifyReplay(f.bytes, zel::test::gameAtlas())) << "\n";
  }
  verdicts.flush();
  EXPECT_TRUE(verdicts) << "cannot write the verdicts in " << outFolder;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::cerr << "usage: zelvoro_record_corpus FOLDER\n";
    return 2;
  }
  outFolder = argv[1];
  return RUN_ALL_TESTS();
}
