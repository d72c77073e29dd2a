#pragma once

#include <string>
#include <vector>

namespace zel::test {

// One file of the replay corpus: a name to tell it by and its bytes.
struct CorpusFile {
  std::string name;
  std::string bytes;
};

// The replays the tests record, recorded again the same ways: the scripted
// Classic run, every mode reached from the menu (by its button, Repeat,
// after the shop and the achievement list, with the finger held or not),
// held runs from a script's first step, a long run buying continues, the
// tampered and damaged copies the verifier must refuse or find diverging,
// and the fuzzer's seed replays in `fuzzSeeds`. Takes a minute or so.
std::vector<CorpusFile> recordReplayCorpus(const std::string& fuzzSeeds);

// A kept corpus: tests/replay/corpus/rules<N>/, one folder for the rules
// each was recorded under, holding NAME.replay files and this file, a line
// "NAME VERDICT-JSON" for each.
inline constexpr const char* kCorpusVerdicts = "verdicts.txt";

}  // namespace zel::test
