// The installed tree and the Debian package, as a player and a packager get
// them: installed from this build folder into scratch prefixes, copied
// elsewhere, unpacked, run headless and checked by the system's validators.
// One process, so that the installs from this build folder never overlap.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string kAppId = "io.github.zelvoro.Zelvoro";

struct Ran {
  int code = -1;
  std::string out;  // stdout and stderr together
};

// Runs a shell command of ours (paths from our scratch folders, no quotes
// needed) and keeps what it printed.
Ran shell(const std::string& cmd) {
  Ran r;
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool onPath(const std::string& tool) {
  return shell("command -v " + tool + " >/dev/null").code == 0;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The long options a text names: "--" and a letter, then letters, digits
// and inner hyphens.
std::set<std::string> longFlags(const std::string& text) {
  auto word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; };
  std::set<std::string> out;
  for (std::size_t i = text.find("--"); i != std::string::npos; i = text.find("--", i)) {
    std::size_t end = i + 2;
    if (end >= text.size() || text[end] < 'a' || text[end] > 'z') {
      i = end;
      continue;
    }
    while (end < text.size() && word(text[end])) ++end;
    std::string flag = text.substr(i, end - i);
    while (flag.back() == '-') flag.pop_back();
    out.insert(flag);
    i = end;
  }
  return out;
}

// A manual page's source as its words read: roff's escaped hyphens, font
// changes and zero-width marks taken out.
std::string deroff(const std::string& page) {
  std::string out;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\\' && i + 1 < page.size()) {
      const char next = page[i + 1];
      if (next == '-') {
        out += '-';
        ++i;
        continue;
      }
      if (next == '&') {
        ++i;
        continue;
      }
      if (next == 'f' && i + 2 < page.size()) {
        i += 2;
        continue;
      }
    }
    out += page[i];
  }
  return out;
}

struct Picture {
  int w = 0;
  int h = 0;
  std::vector<std::uint32_t> pixels;  // RGBA
};

Picture loadPng(const fs::path& p) {
  Picture pic;
  SDL_Surface* s = IMG_Load(p.c_str());
  if (!s) return pic;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  if (!rgba) return pic;
  pic.w = rgba->w;
  pic.h = rgba->h;
  for (int y = 0; y < rgba->h; ++y)
    for (int x = 0; x < rgba->w; ++x)
      pic.pixels.push_back(static_cast<std::uint32_t*>(rgba->pixels)[y * (rgba->pitch / 4) + x]);
  SDL_FreeSurface(rgba);
  return pic;
}

std::size_t colourCount(const Picture& pic) {
  std::set<std::uint32_t> colours(pic.pixels.begin(), pic.pixels.end());
  return colours.size();
}

// Every regular file below `root`, as paths relative to it.
std::set<std::string> filesBelow(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).string());
  return out;
}

class Installed : public zel::test::ScratchFolderTest {
 protected:
  // Installs this build folder under `prefix`.
  static void install(const fs::path& prefix) {
    const Ran r = shell(std::string(CMAKE_COMMAND) + " --install " + ZELVORO_BUILD_TREE +
                        " --prefix " + prefix.string());
    ASSERT_EQ(r.code, 0) << r.out;
  }

  // Runs a game program headless for 300 steps from a fresh data folder,
  // with nothing in its environment pointing at pictures or a font.
  Ran play(const fs::path& program, const std::string& name) const {
    return shell("env -u ZELVORO_ASSETS -u ZELVORO_FONT_FILE " + program.string() +
                 " --headless --steps 300 --seed 9 --data-dir " + path(name + "-data") +
                 " --screenshot " + path(name + ".png"));
  }

  // The screenshot of `name`'s run: the window's size and not blank.
  Picture shot(const std::string& name) const {
    Picture pic = loadPng(path(name + ".png"));
    EXPECT_EQ(pic.w, 540) << name;
    EXPECT_EQ(pic.h, 900) << name;
    EXPECT_GT(colourCount(pic), 16u) << name;
    return pic;
  }

  // The key's value in the desktop entry at `file`.
  static std::string desktopKey(const fs::path& file, const std::string& key) {
    std::istringstream in(slurp(file));
    for (std::string line; std::getline(in, line);)
      if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    return {};
  }
};

TEST_F(Installed, TheTreeHoldsTheGameItsPicturesAndItsDesktopFiles) {
  const fs::path p = path("prefix");
  install(p);
  EXPECT_EQ(fs::status(p / "games/zelvoro").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  // Every picture and manifest of the source folder, and nothing else.
  EXPECT_EQ(filesBelow(p / "share/zelvoro"), filesBelow(ZELVORO_SOURCE_TREE "/assets"));

  for (const char* f : {"share/applications/io.github.zelvoro.Zelvoro.desktop",
                        "share/metainfo/io.github.zelvoro.Zelvoro.metainfo.xml",
                        "share/icons/hicolor/scalable/apps/io.github.zelvoro.Zelvoro.svg",
                        "share/man/man6/zelvoro.6.gz", "share/doc/zelvoro/README.md",
                        "share/doc/zelvoro/docs/menu.png", "share/doc/zelvoro/docs/gameplay.png"})
    EXPECT_TRUE(fs::is_regular_file(p / f)) << f;
  for (int size : {64, 128, 256}) {
    const std::string dir = std::to_string(size) + "x" + std::to_string(size);
    const Picture icon = loadPng(p / "share/icons/hicolor" / dir / "apps" / (kAppId + ".png"));
    EXPECT_EQ(icon.w, size);
    EXPECT_EQ(icon.h, size);
    EXPECT_GT(colourCount(icon), 16u) << size;
  }

  // The servers, when this build has them, with their pages and the unit.
  const struct {
    const char* program;
    bool built;
  } servers[] = {{"zelvoro-promo-server", HAVE_PROMO_SERVER},
                 {"zelvoro-score-server", HAVE_SCORE_SERVER}};
  for (const auto& s : servers) {
    const std::string name = s.program;
    EXPECT_EQ(fs::exists(p / "bin" / name), s.built) << name;
    EXPECT_EQ(fs::exists(p / "share/man/man1" / (name + ".1.gz")), s.built) << name;
  }
  if (HAVE_SCORE_SERVER) {
    const fs::path unit = p / "share/doc/zelvoro/examples/zelvoro-score-server.service";
    EXPECT_NE(slurp(unit).find("ExecStart=" + (p / "bin/zelvoro-score-server").string() + " "),
              std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(p / "share/doc/zelvoro/examples/zelvoro-score-server.conf"));
  }

  // The menu entry starts this tree's game and shows the installed icon.
  const fs::path entry = p / "share/applications" / (kAppId + ".desktop");
  EXPECT_EQ(desktopKey(entry, "Exec"), (p / "games/zelvoro").string());
  EXPECT_EQ(desktopKey(entry, "Icon"), kAppId);
  EXPECT_EQ(desktopKey(entry, "Categories"), "Game;ArcadeGame;");
}

TEST_F(Installed, TheGameRunsWithItsOwnPicturesWhereverTheTreeIsCopied) {
  const fs::path p = path("prefix");
  install(p);
  Ran r = play(ZELVORO_BINARY, "build");
  ASSERT_EQ(r.code, 0) << r.out;
  const Picture build = shot("build");
  r = play(p / "games/zelvoro", "installed");
  ASSERT_EQ(r.code, 0) << r.out;
  // The same pictures and font as the build folder's game draws with.
  EXPECT_EQ(shot("installed").pixels, build.pixels);

  // Another prefix, as an unpacked archive or a moved folder would be, with
  // the first one gone.
  const fs::path moved = path("elsewhere/opt/zelvoro");
  fs::create_directories(moved.parent_path());
  fs::copy(p, moved, fs::copy_options::recursive);
  fs::remove_all(p);
  r = play(moved / "games/zelvoro", "moved");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(shot("moved").pixels, build.pixels);

  // Its pictures gone, it says where it looked and never takes the source's.
  fs::remove_all(moved / "share/zelvoro");
  r = play(moved / "games/zelvoro", "bare");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("missing assets"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("share/zelvoro"), std::string::npos) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

TEST_F(Installed, TheValidatorsAcceptTheDesktopEntryAndTheMetainfo) {
  const fs::path p = path("prefix");
  install(p);
  std::vector<std::string> missing;
  if (onPath("desktop-file-validate")) {
    const Ran r = shell("desktop-file-validate " +
                        (p / "share/applications" / (kAppId + ".desktop")).string());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "") << "warnings count too";
  } else {
    missing.push_back("desktop-file-validate");
  }
  if (onPath("appstreamcli")) {
    const Ran r = shell("appstreamcli validate --no-net --no-color " +
                        (p / "share/metainfo" / (kAppId + ".metainfo.xml")).string());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("W:"), std::string::npos) << r.out;
  } else {
    missing.push_back("appstreamcli");
  }

  // The score server's unit, where the build has the server and the system
  // can check units.
  if (HAVE_SCORE_SERVER && onPath("systemd-analyze")) {
    const Ran r = shell("MANPATH=" + (p / "share/man").string() + " systemd-analyze verify " +
                        (p / "share/doc/zelvoro/examples/zelvoro-score-server.service").string());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "") << "it ignores settings it cannot read, with a warning";
  }

  // This version is the newest release, and the pages say which one they describe.
  const std::string info = slurp(p / "share/metainfo" / (kAppId + ".metainfo.xml"));
  const auto release = info.find("<release ");
  ASSERT_NE(release, std::string::npos);
  EXPECT_EQ(info.find("version=\"", release),
            info.find("version=\"" ZELVORO_VERSION "\"", release));
  for (const auto& page : fs::recursive_directory_iterator(p / "share/man")) {
    if (!page.is_regular_file()) continue;
    const Ran text = shell("gzip -dc " + page.path().string());
    EXPECT_NE(text.out.find("\"Zelvoro " ZELVORO_VERSION "\""), std::string::npos) << page.path();
  }
  if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing.front();
}

// The long options a manual page names, by the program they belong to: the
// page's own, unless another program's name comes before them on their line
// (an example, a cross-reference), which then owns the rest of that line.
std::map<std::string, std::set<std::string>> flagsByProgram(const std::string& page,
                                                            const std::string& self,
                                                            const std::set<std::string>& programs) {
  std::map<std::string, std::set<std::string>> out;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    std::string owner = self;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      const auto first = word.find_first_not_of("\"'([");
      const auto last = word.find_last_not_of("\"')],.:;");
      const std::string bare =
          first == std::string::npos ? "" : word.substr(first, last - first + 1);
      if (programs.count(bare)) {
        owner = bare;
        continue;
      }
      for (const std::string& flag : longFlags(word)) out[owner].insert(flag);
    }
  }
  return out;
}

TEST_F(Installed, EveryProgramsManualPageNamesExactlyTheOptionsOfItsHelp) {
  const fs::path p = path("prefix");
  install(p);
  struct Program {
    fs::path page;
    std::set<std::string> help;
  };
  std::map<std::string, Program> programs;
  std::set<std::string> names;
  for (const char* dir : {"games", "bin"}) {
    if (!fs::is_directory(p / dir)) continue;
    const bool game = std::string(dir) == "games";
    for (const auto& e : fs::directory_iterator(p / dir)) {
      const std::string name = e.path().filename().string();
      const Ran help = shell(e.path().string() + " --help");
      ASSERT_EQ(help.code, 0) << name << ": " << help.out;
      Program& program = programs[name];
      program.page =
          p / "share/man" / (game ? "man6" : "man1") / (name + (game ? ".6.gz" : ".1.gz"));
      program.help = longFlags(help.out);
      EXPECT_TRUE(program.help.count("--help") && program.help.count("--version"))
          << name << ": " << help.out;
      names.insert(name);
    }
  }
  EXPECT_EQ(programs.size(), 1u + HAVE_PROMO_SERVER + HAVE_SCORE_SERVER);
  for (const auto& [name, program] : programs) {
    ASSERT_TRUE(fs::is_regular_file(program.page)) << program.page;
    const Ran text = shell("gzip -dc " + program.page.string());
    ASSERT_EQ(text.code, 0) << text.out;
    auto named = flagsByProgram(deroff(text.out), name, names);
    EXPECT_EQ(named[name], program.help) << name;
    // What it says of the other programs is true of them too.
    for (const auto& [other, flags] : named)
      for (const std::string& flag : other == name ? std::set<std::string>() : flags)
        EXPECT_TRUE(programs.at(other).help.count(flag))
            << name << "'s page gives " << other << " " << flag;
  }
}

TEST_F(Installed, ThePackageHoldsEveryInstalledFileAndPlaysUnpacked) {
  for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "file"})
    if (!onPath(tool)) GTEST_SKIP() << "not installed: " << tool;
  const Ran pack = shell("cd " ZELVORO_BUILD_TREE " && " CPACK_COMMAND " -G DEB -B " + path("pkg"));
  ASSERT_EQ(pack.code, 0) << pack.out;
  const std::string arch = shell("dpkg --print-architecture").out;
  const fs::path deb =
      path("pkg/zelvoro_" ZELVORO_VERSION "_" + arch.substr(0, arch.find('\n')) + ".deb");
  ASSERT_TRUE(fs::is_regular_file(deb)) << pack.out;

  const Ran list = shell("dpkg-deb -c " + deb.string());
  ASSERT_EQ(list.code, 0) << list.out;
  for (const char* f : {"./usr/games/zelvoro", "./usr/share/zelvoro/sprites.json",
                        "./usr/share/zelvoro/gameplay/egg_00.svg",
                        "./usr/share/applications/io.github.zelvoro.Zelvoro.desktop",
                        "./usr/share/metainfo/io.github.zelvoro.Zelvoro.metainfo.xml",
                        "./usr/share/icons/hicolor/scalable/apps/io.github.zelvoro.Zelvoro.svg",
                        "./usr/share/icons/hicolor/64x64/apps/io.github.zelvoro.Zelvoro.png",
                        "./usr/share/icons/hicolor/128x128/apps/io.github.zelvoro.Zelvoro.png",
                        "./usr/share/icons/hicolor/256x256/apps/io.github.zelvoro.Zelvoro.png",
                        "./usr/share/man/man6/zelvoro.6.gz"})
    EXPECT_NE(list.out.find(std::string(" ") + f + "\n"), std::string::npos) << f;
  for (const auto& [program, built] : {std::pair{"zelvoro-score-server", HAVE_SCORE_SERVER},
                                       std::pair{"zelvoro-promo-server", HAVE_PROMO_SERVER}})
    EXPECT_EQ(list.out.find(std::string(" ./usr/bin/") + program + "\n") != std::string::npos,
              bool(built))
        << program;
  // Owned by root, whoever built it.
  std::istringstream lines(list.out);
  for (std::string line; std::getline(lines, line);)
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;

  // The libraries found from the programs, and the font named by hand.
  const std::string depends = shell("dpkg-deb -f " + deb.string() + " Depends").out;
  for (const char* dep : {"fonts-dejavu-core", "libsdl2-2.0-0", "libsdl2-image", "libsdl2-ttf",
                          "libfontconfig1", "libsqlite3"})
    EXPECT_NE(depends.find(dep), std::string::npos) << dep << " in " << depends;

  // Unpacked anywhere, the packaged game plays; its menu entry names where
  // the package puts it.
  const fs::path root = path("unpacked");
  const Ran x = shell("dpkg-deb -x " + deb.string() + " " + root.string());
  ASSERT_EQ(x.code, 0) << x.out;
  EXPECT_EQ(desktopKey(root / "usr/share/applications" / (kAppId + ".desktop"), "Exec"),
            "/usr/games/zelvoro");
  const Ran r = play(root / "usr/games/zelvoro", "unpacked");
  ASSERT_EQ(r.code, 0) << r.out;
  shot("unpacked");
}

}  // namespace
