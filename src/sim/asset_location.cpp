#include "sim/asset_location.h"

#include <cstdlib>
#include <filesystem>

#include "engine/errors.h"
#include "engine/excerpt.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

bool holdsPictures(const fs::path& dir) {
  std::error_code ec;
  return fs::is_regular_file(dir / "sprites.json", ec);
}

// Whether `inner` is `outer` or lies below it, both as the file system sees
// them (links and "..", so a relative or linked build folder still counts).
bool within(const std::string& inner, const std::string& outer) {
  if (inner.empty() || outer.empty()) return false;
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(inner, ec);
  if (ec) return false;
  const fs::path b = fs::weakly_canonical(outer, ec);
  if (ec) return false;
  std::string in = a.string();
  std::string out = b.string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  if (out == "/") return true;
  return in == out || in.starts_with(out + "/");
}

}  // namespace

std::string findAssets(const AssetPlaces& places) {
  if (!places.override.empty()) return places.override;
  std::string tried;
  if (!places.exeDir.empty()) {
    const fs::path installed = (fs::path(places.exeDir) / ".." / "share" / "zelvoro");
    const fs::path shown = installed.lexically_normal();
    if (holdsPictures(installed)) return shown.string();
    tried = excerpt(shown.string());
  }
  if (within(places.exeDir, places.buildDir)) {
    if (holdsPictures(places.sourceAssets)) return places.sourceAssets;
    tried += (tried.empty() ? "" : " or ") + excerpt(places.sourceAssets);
  }
  if (tried.empty()) tried = "no folder (the program's own folder is unknown)";
  throw AssetError("missing assets: no sprites.json in " + tried +
                   "; ZELVORO_ASSETS may name their folder");
}

std::string runningProgramDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

std::string gameAssetsDir() {
  const char* own = std::getenv("ZELVORO_ASSETS");
#ifdef ZELVORO_DEV_BUILD_DIR
  // A developer build runs from its build folder with the source's pictures.
  const std::string buildDir = ZELVORO_DEV_BUILD_DIR, sourceAssets = ZELVORO_DEV_ASSETS_DIR;
#else
  // A release build names no folder of the machine it was built on.
  const std::string buildDir, sourceAssets;
#endif
  return findAssets({own ? own : "", runningProgramDir(), buildDir, sourceAssets});
}

std::string chooseFont(const std::string& override, const std::string& system,
                       const std::string& builtIn) {
  if (!override.empty()) return override;
  if (!system.empty()) return system;
  return builtIn;
}

}  // namespace zel
