#pragma once

#include <string>

namespace zel {

// Where a launch looks for its pictures, in this order:
// - `override` (ZELVORO_ASSETS), taken as it stands when set;
// - `<exeDir>/../share/zelvoro`, the installed layout wherever its prefix
//   was copied or unpacked;
// - `sourceAssets`, only when the program runs from inside `buildDir`, so an
//   installed copy never falls back silently to a source folder that may
//   not be there tomorrow.
// A folder counts when it holds sprites.json.
struct AssetPlaces {
  std::string override;
  std::string exeDir;
  std::string buildDir;
  std::string sourceAssets;
};

// The pictures' folder; throws AssetError (one line, naming where it
// looked) when there is none.
std::string findAssets(const AssetPlaces& places);

// The one rule every program follows (the game, its verifier, the score
// server): ZELVORO_ASSETS, then beside the running program, then the source
// folder, which only a developer build knows of.
std::string gameAssetsDir();

// The folder that holds the running program, links resolved; "" when the
// system cannot say.
std::string runningProgramDir();

// The font file: `override` (ZELVORO_FONT_FILE) when set, else what the
// system's font configuration found (`system`, "" for nothing), else
// `builtIn`. Whether the file is there is checked by its reader, so a missing
// font is still the one line it has always been.
std::string chooseFont(const std::string& override, const std::string& system,
                       const std::string& builtIn);

}  // namespace zel
