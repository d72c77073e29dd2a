// The installed tree and the Debian package, as a player and a packager get
// them: installed from this build folder into scratch prefixes, copied
// elsewhere, unpacked, run headless and checked by the system's validators.
// One process, so that the installs from this build folder never overlap.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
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
    if (e.is_regular_file()) out.insert(e.path().lexically_relative(root).string());
  return out;
}

// A server program of the installed tree, started with its output on a pipe:
// its first line says where it listens. Stopped with SIGTERM.
class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> argv) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      ::close(out[0]);
      ::unsetenv("ZELVORO_ASSETS");
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(out[1]);
    from_ = ::fdopen(out[0], "r");
    char line[1024] = {};
    if (from_ && std::fgets(line, sizeof line, from_)) first_ = line;
  }
  ~ServerProcess() { stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  const std::string& firstLine() const { return first_; }
  // The port of the "http://127.0.0.1:PORT" in the first line; 0 for none.
  int port() const {
    const auto at = first_.find("http://127.0.0.1:");
    return at == std::string::npos ? 0 : std::atoi(first_.c_str() + at + 17);
  }
  // Stops it; its exit status (-1 when it did not exit by itself), and what
  // it printed after the first line.
  int stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
    }
    if (from_) {
      char line[1024];
      while (std::fgets(line, sizeof line, from_)) rest_ += line;
      std::fclose(from_);
      from_ = nullptr;
    }
    return code_;
  }
  const std::string& rest() const { return rest_; }

 private:
  pid_t pid_ = -1;
  FILE* from_ = nullptr;
  std::string first_;
  std::string rest_;
  int code_ = -1;
};

class Installed : public zel::test::ScratchFolderTest {
 protected:
  // Installs this build folder under `prefix`.
  static void install(const fs::path& prefix) {
    const Ran r = shell(std::string(CMAKE_COMMAND) + " --install " + ZELVORO_BUILD_TREE +
                        " --prefix " + prefix.string());
    ASSERT_EQ(r.code, 0) << r.out;
  }

  // Runs a game program headless for 300 steps from a fresh data folder,
  // with nothing in its environment pointing at pictures or a font, and its
  // promotion requests kept on this machine.
  Ran play(const fs::path& program, const std::string& name) const {
    return shell("env -u ZELVORO_ASSETS -u ZELVORO_FONT_FILE " + program.string() +
                 " --headless --steps 300 --seed 9 --data-dir " + path(name + "-data") +
                 " --screenshot " + path(name + ".png") + " " + offlineSettings());
  }

  // The screenshot of `name`'s run: the window's size and not blank.
  Picture shot(const std::string& name) const {
    Picture pic = loadPng(path(name + ".png"));
    EXPECT_EQ(pic.w, 540) << name;
    EXPECT_EQ(pic.h, 900) << name;
    EXPECT_GT(colourCount(pic), 16u) << name;
    return pic;
  }

  // A Classic run of the installed `game`, slashing balls, from a data
  // folder holding the test token (the run seed is made with it, so the
  // swipes meet the same balls every time); the game's own check agrees,
  // and the installed `server` plays it again with its own pictures and
  // ranks it first.
  void playCheckAndRank(const fs::path& game, const fs::path& server, const std::string& name) {
    // A swipe of 140 units to the right from (x, y) at each of these steps.
    const struct {
      int step, x, y;
    } swipes[] = {{136, 253, 1048}, {142, 539, 817},  {193, 183, 1123}, {199, 204, 952},
                  {330, 182, 534},  {371, 329, 1139}, {377, 109, 945},  {383, 590, 890},
                  {389, 434, 399},  {430, 512, 1140}, {436, 116, 1004}, {442, 424, 600},
                  {493, 506, 1073}, {499, 281, 741},  {550, 377, 1110}};
    {
      std::ofstream script(path("swipes.txt"));
      for (const auto& w : swipes)
        script << w.step << " down " << w.x << " " << w.y << "\n"
               << w.step + 1 << " move " << w.x + 70 << " " << w.y << "\n"
               << w.step + 2 << " move " << w.x + 140 << " " << w.y << "\n"
               << w.step + 3 << " up\n";
    }
    const fs::path data = tokenFolder(name + "-run");
    Ran r = shell("env -u ZELVORO_ASSETS " + game.string() +
                  " --headless --steps 600 --seed 9 --start-screen game --input " +
                  path("swipes.txt") + " --data-dir " + data.string() + " " + offlineSettings());
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<fs::path> replays;
    for (const auto& e : fs::directory_iterator(data / "replays")) replays.push_back(e.path());
    ASSERT_EQ(replays.size(), 1u);
    const std::string replay = slurp(replays.front());
    const auto end = replay.rfind("# end ");
    ASSERT_NE(end, std::string::npos);
    const auto result = nlohmann::json::parse(
        replay.substr(end + 6, replay.find(" crc32 ", end) - end - 6), nullptr, false);
    ASSERT_TRUE(result.is_object()) << replay.substr(end);
    const long long score = result.value("score", -1LL);
    ASSERT_GT(score, 0) << "the swipes no longer meet a ball: aim them again";

    r = shell("env -u ZELVORO_ASSETS " + game.string() + " --headless --replay " +
              replays.front().string() + " --verify");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("\"score\":" + std::to_string(score)), std::string::npos) << r.out;

    ServerProcess running({server.string(), "--listen", "127.0.0.1:0", "--database",
                           "sqlite:" + path(name + "-scores.db"), "--log", "-"});
    ASSERT_GT(running.port(), 0) << running.firstLine();
    httplib::Client client("127.0.0.1", running.port());
    client.set_read_timeout(60);
    std::string token = slurp(data / "player_token");
    token = token.substr(0, token.find('\n'));
    const httplib::Headers who = {{"Authorization", "Bearer " + token},
                                  {"X-Player-Name", "Installed"}};
    const auto posted = client.Post("/api/v1/runs", who, replay, "application/octet-stream");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 201) << posted->body;
    const auto answer = nlohmann::json::parse(posted->body, nullptr, false);
    EXPECT_EQ(answer.value("score", -1LL), score) << posted->body;
    EXPECT_EQ(answer.value("rank", -1), 1) << posted->body;
    const auto board = client.Get("/api/v1/boards/0");
    ASSERT_TRUE(board);
    const auto entries = nlohmann::json::parse(board->body, nullptr, false)["entries"];
    ASSERT_EQ(entries.size(), 1u) << board->body;
    EXPECT_EQ(entries[0]["name"], "Installed");
    EXPECT_EQ(entries[0]["score"], score);
    EXPECT_EQ(running.stop(), 0) << running.rest();
    EXPECT_NE(running.rest().find("stored: mode 0 score " + std::to_string(score)),
              std::string::npos)
        << running.rest();
  }

  // The installed `server` serves the game's web build in `web` at /play/:
  // the page, and each wasm as wasm, all of it within 3 MiB gzipped.
  void servesTheGame(const fs::path& server, const fs::path& web) {
    ASSERT_TRUE(fs::is_regular_file(web / "index.html"));
    ServerProcess running({server.string(), "--listen", "127.0.0.1:0", "--database",
                           "sqlite:" + path("web-scores.db"), "--web", web.string()});
    ASSERT_GT(running.port(), 0) << running.firstLine();
    httplib::Client client("127.0.0.1", running.port());
    client.set_read_timeout(60);
    client.set_decompress(false);
    const auto page = client.Get("/play/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->body, slurp(web / "index.html"));
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("'wasm-unsafe-eval'"),
              std::string::npos);
    std::size_t wasms = 0, sent = 0;
    for (const std::string& name : filesBelow(web)) {
      if (name.ends_with(".gz") && fs::exists(web / name.substr(0, name.size() - 3))) continue;
      const auto got = client.Get("/play/" + name, {{"Accept-Encoding", "gzip"}});
      ASSERT_TRUE(got) << name;
      EXPECT_EQ(got->status, 200) << name;
      sent += got->body.size();
      if (!name.ends_with(".wasm")) continue;
      ++wasms;
      EXPECT_EQ(got->get_header_value("Content-Type"), "application/wasm") << name;
      const auto plain = client.Get("/play/" + name);
      ASSERT_TRUE(plain) << name;
      EXPECT_EQ(plain->body, slurp(web / name)) << name;
    }
    EXPECT_GE(wasms, 1u);
    EXPECT_LE(sent, std::size_t(3) << 20) << "the whole web build, as sent gzipped";
    EXPECT_EQ(running.stop(), 0) << running.rest();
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
  // Every page and picture the README links to stands beside it, so its
  // links work where it is installed.
  const fs::path doc = p / "share/doc/zelvoro";
  const std::string readme = slurp(doc / "README.md");
  int links = 0;
  // The targets of Markdown links and of <img src="...">, outside ones left out.
  for (const auto& [open, close] : {std::pair{"](", ')'}, std::pair{"src=\"", '"'}}) {
    for (std::size_t at = readme.find(open); at != std::string::npos;
         at = readme.find(open, at + 1)) {
      const std::size_t from = at + std::string_view(open).size();
      std::string target = readme.substr(from, readme.find(close, from) - from);
      target = target.substr(0, target.find('#'));
      if (target.empty() || target.find(':') != std::string::npos) continue;
      ++links;
      EXPECT_TRUE(fs::is_regular_file(doc / target)) << target;
    }
  }
  EXPECT_GT(links, 0);
  for (int size : {64, 128, 256}) {
    const std::string dir = std::to_string(size) + "x" + std::to_string(size);
    const Picture icon = loadPng(p / "share/icons/hicolor" / dir / "apps" / (kAppId + ".png"));
    EXPECT_EQ(icon.w, size);
    EXPECT_EQ(icon.h, size);
    EXPECT_GT(colourCount(icon), 16u) << size;
  }

  // The sample promotion, whole, for the promotion server.
  EXPECT_EQ(filesBelow(p / "share/doc/zelvoro/examples/promo"),
            filesBelow(ZELVORO_SOURCE_TREE "/examples/promo"));

  // The servers, when this build has them, with their pages and the unit.
  const struct {
    const char* program;
    bool built;
  } servers[] = {{"zelvoro-promo-server", HAVE_PROMO_SERVER},
                 {"zelvoro-score-server", HAVE_SCORE_SERVER},
                 {"zelvoro-score-admin", HAVE_SCORE_SERVER}};
  for (const auto& s : servers) {
    const std::string name = s.program;
    EXPECT_EQ(fs::exists(p / "bin" / name), s.built) << name;
    EXPECT_EQ(fs::exists(p / "share/man/man1" / (name + ".1.gz")), s.built) << name;
  }
  if (HAVE_SCORE_SERVER) {
    const fs::path unit = p / "share/doc/zelvoro/examples/zelvoro-score-server.service";
    EXPECT_NE(slurp(unit).find("ExecStart=" + (p / "bin/zelvoro-score-server").string() + " "),
              std::string::npos);
    EXPECT_NE(slurp(unit).find(" --web ${WEB} "), std::string::npos);
    // A build given no web build serves none, and says so where it is set.
    const std::string conf = slurp(p / "share/doc/zelvoro/examples/zelvoro-score-server.conf");
    EXPECT_NE(conf.find("\nWEB=\n"), std::string::npos) << conf;
    EXPECT_FALSE(fs::exists(p / "share/zelvoro/web"));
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
  // Of the day the changelog gives it.
  const Ran day = shell("date -u -d \"$(dpkg-parsechangelog -l " ZELVORO_SOURCE_TREE
                        "/debian/changelog -S Date)\" +%Y-%m-%d");
  if (day.code == 0) {
    EXPECT_NE(info.find("date=\"" + day.out.substr(0, 10) + "\"", release), std::string::npos)
        << day.out;
  }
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
  // The game with its verifier; the score server with its moderators' tool.
  EXPECT_EQ(programs.size(), 2u + HAVE_PROMO_SERVER + 2 * HAVE_SCORE_SERVER);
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

TEST_F(Installed, TheMovedScoreServerFindsItsPicturesAndRanksTheInstalledGamesReplay) {
  if (!HAVE_SCORE_SERVER) GTEST_SKIP() << "this build has no score server";
  const fs::path p = path("prefix");
  install(p);
  const fs::path moved = path("elsewhere/opt/zelvoro");
  fs::create_directories(moved.parent_path());
  fs::copy(p, moved, fs::copy_options::recursive);
  fs::remove_all(p);
  playCheckAndRank(moved / "games/zelvoro", moved / "bin/zelvoro-score-server", "moved");

  // Without its pictures it does not start, and says where it looked.
  fs::remove_all(moved / "share/zelvoro");
  const Ran r = shell("env -u ZELVORO_ASSETS " + (moved / "bin/zelvoro-score-server").string() +
                      " --listen 127.0.0.1:0 --database sqlite:" + path("scores.db"));
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("missing assets"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find((moved / "share/zelvoro").string()), std::string::npos) << r.out;
}

TEST_F(Installed, TheInstalledPromotionServerServesTheInstalledSampleToTheGame) {
  if (!HAVE_PROMO_SERVER) GTEST_SKIP() << "this build has no promotion server";
  const fs::path p = path("prefix");
  install(p);
  const fs::path sample = p / "share/doc/zelvoro/examples/promo";
  ServerProcess server(
      {(p / "bin/zelvoro-promo-server").string(), "--root", sample.string(), "--port", "0"});
  ASSERT_GT(server.port(), 0) << server.firstLine();

  // Every slot file as the source has it: pictures by GET, identifiers by POST.
  httplib::Client client("127.0.0.1", server.port());
  int served = 0;
  for (const auto& e : fs::directory_iterator(ZELVORO_SOURCE_TREE "/examples/promo")) {
    const std::string name = e.path().filename().string();
    if (!name.starts_with("_house_")) continue;
    const auto got = name.ends_with(".php") ? client.Post("/app_promo/" + name, "", "text/plain")
                                            : client.Get("/app_promo/" + name);
    ASSERT_TRUE(got) << name;
    EXPECT_EQ(got->status, 200) << name;
    EXPECT_EQ(got->body, slurp(e.path())) << name;
    ++served;
  }
  EXPECT_EQ(served, 24);

  // The installed game shows it on its first menu visit.
  std::ofstream(path("promo.json"))
      << "{\"promo_base\": \"http://127.0.0.1:" << server.port() << "/app_promo/\"}\n";
  const Ran r =
      shell("env -u ZELVORO_ASSETS " + (p / "games/zelvoro").string() +
            " --headless --steps 300 --seed 4 --data-dir " + path("promo-data") + " --settings " +
            path("promo.json") + " --dump-state " + path("promo-dump.json"));
  ASSERT_EQ(r.code, 0) << r.out;
  const auto dump = nlohmann::json::parse(slurp(path("promo-dump.json")), nullptr, false);
  bool shown = false;
  for (const auto& e : dump["entities"])
    if (e["type"] == "o_HOUSE_APP") shown = e.value("displayed", 0) == 1;
  EXPECT_TRUE(shown) << server.firstLine();
  EXPECT_EQ(server.stop(), 0) << server.rest();
}

// The packages as Debian builds them, from a copy of this tree that is
// gone before they are tried: lintian finds no error or warning, every
// program is hardened, no file names the copy, a second build elsewhere
// gives the same bytes, and the unpacked programs play, check and rank a
// run with their own pictures.
TEST_F(Installed, TheDebianPackagesBuildCleanAlikeAndPlayFromTheirOwnFiles) {
  for (const char* tool : {"dpkg-buildpackage", "dpkg-deb", "lintian", "hardening-check", "git"})
    if (!onPath(tool)) GTEST_SKIP() << "not installed: " << tool;
  const std::string version = ZELVORO_VERSION;
  const std::string arch = [] {
    const std::string a = shell("dpkg --print-architecture").out;
    return a.substr(0, a.find('\n'));
  }();
  const std::vector<std::string> debs = {"zelvoro_" + version + "_" + arch + ".deb",
                                         "zelvoro-data_" + version + "_all.deb",
                                         "zelvoro-score-server_" + version + "_" + arch + ".deb",
                                         "zelvoro-web_" + version + "_all.deb"};
  // The tree as a clone holds it (the files git keeps or would add), built
  // in two places of different depth.
  const std::vector<fs::path> builds = {path("one"), path("two/more/levels")};
  for (const fs::path& place : builds) {
    const fs::path tree = place / "zelvoro";
    fs::create_directories(tree);
    // Outside a clone (an unpacked source archive), everything but builds.
    const bool clone = shell("git -C " ZELVORO_SOURCE_TREE " rev-parse --git-dir").code == 0;
    Ran r = shell(std::string("cd " ZELVORO_SOURCE_TREE " && ") +
                  (clone ? "git ls-files -z --cached --others --exclude-standard | "
                           "xargs -0 tar -cf - --no-recursion"
                         : "tar -cf - --exclude=./build --exclude=./.git .") +
                  " | tar -xf - -C " + tree.string());
    ASSERT_EQ(r.code, 0) << r.out;
    r = shell("cd " + tree.string() + " && dpkg-buildpackage -us -uc -b -J8");
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
  }
  for (const std::string& deb : debs) {
    ASSERT_TRUE(fs::is_regular_file(builds[0] / deb)) << deb;
    if (slurp(builds[0] / deb) == slurp(builds[1] / deb)) continue;
    // Which files differ, so that a difference seen once can be traced.
    std::string unpacked;
    for (const fs::path& place : builds) {
      const fs::path into = place / ("unpacked-" + deb);
      unpacked += " " + into.string();
      shell("dpkg-deb -R " + (place / deb).string() + " " + into.string());
    }
    ADD_FAILURE() << deb << " differs between builds:\n" << shell("diff -rq" + unpacked).out;
  }

  const Ran lint = shell("lintian --no-cfg " +
                         (builds[0] / ("zelvoro_" + version + "_" + arch + ".changes")).string());
  std::istringstream findings(lint.out);
  for (std::string line; std::getline(findings, line);)
    EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;

  // The packages' own facts: sections, what each depends on, the unit and
  // its settings where the system looks, nothing started on install.
  auto field = [&](const std::string& deb, const std::string& name) {
    return shell("dpkg-deb -f " + (builds[0] / deb).string() + " " + name).out;
  };
  EXPECT_EQ(field(debs[0], "Section"), "games\n");
  EXPECT_EQ(field(debs[2], "Section"), "net\n");
  const std::string gameDeps = field(debs[0], "Depends");
  for (const char* dep : {"zelvoro-data", "fonts-dejavu-core", "libsdl2-2.0-0", "libcurl4"})
    EXPECT_NE(gameDeps.find(dep), std::string::npos) << dep << " in " << gameDeps;
  for (const char* dep : {"libpq5", "libcpp-httplib"})
    EXPECT_EQ(gameDeps.find(dep), std::string::npos) << dep << " in " << gameDeps;
  const std::string serverDeps = field(debs[2], "Depends");
  for (const char* dep : {"zelvoro-data", "zelvoro-web", "libpq5"})
    EXPECT_NE(serverDeps.find(dep), std::string::npos) << dep << " in " << serverDeps;
  EXPECT_NE(field(debs[2], "Suggests").find("libnss-systemd"), std::string::npos);
  // The web build, the same on every architecture, in a package for all of
  // them, which names what its wasm was built with.
  EXPECT_EQ(field(debs[3], "Architecture"), "all\n");
  EXPECT_NE(field(debs[3], "Static-Built-Using").find("emscripten (= "), std::string::npos)
      << field(debs[3], "Static-Built-Using");
  EXPECT_NE(field(debs[3], "Depends").find("fonts-dejavu-core"), std::string::npos);
  const fs::path control = path("server-control");
  ASSERT_EQ(shell("dpkg-deb -e " + (builds[0] / debs[2]).string() + " " + control.string()).code,
            0);
  EXPECT_EQ(slurp(control / "conffiles"), "/etc/zelvoro/score-server.conf\n");
  // A purge takes the boards with it: the dynamic user's state folder.
  EXPECT_NE(slurp(control / "postrm").find("rm -rf /var/lib/private/zelvoro-score-server"),
            std::string::npos);
  for (const char* script : {"postinst", "prerm", "postrm"}) {
    const std::string text = slurp(control / script);
    // Nothing started or restarted; enabled again only where the operator
    // had enabled it before an upgrade.
    EXPECT_EQ(text.find("deb-systemd-invoke"), std::string::npos) << script;
    if (text.find("deb-systemd-helper enable") != std::string::npos) {
      EXPECT_NE(text.find("was-enabled"), std::string::npos) << script;
    }
  }

  const fs::path root = path("root");
  for (const std::string& deb : debs)
    ASSERT_EQ(shell("dpkg-deb -x " + (builds[0] / deb).string() + " " + root.string()).code, 0);
  const Ran dataFiles = shell("dpkg-deb -c " + (builds[0] / debs[1]).string());
  ASSERT_EQ(dataFiles.code, 0) << dataFiles.out;
  ASSERT_NE(dataFiles.out.find("usr/share/zelvoro/sprites.json"), std::string::npos);
  for (const fs::path& place : builds) fs::remove_all(place);

  const std::vector<fs::path> programs = {
      root / "usr/games/zelvoro", root / "usr/games/zelvoro-verify",
      root / "usr/bin/zelvoro-score-server", root / "usr/bin/zelvoro-score-admin",
      root / "usr/bin/zelvoro-promo-server"};
  for (const fs::path& program : programs) {
    // This dpkg's C start files carry no control-flow marks, so no program
    // built on it can have them; every other check holds.
    const Ran h = shell("hardening-check --nocfprotection " + program.string());
    EXPECT_EQ(h.code, 0) << h.out;
  }
  EXPECT_TRUE(fs::is_regular_file(root / "lib/systemd/system/zelvoro-score-server.service"));
  EXPECT_NE(slurp(root / "lib/systemd/system/zelvoro-score-server.service")
                .find("ExecStart=/usr/bin/zelvoro-score-server "),
            std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(root / "etc/zelvoro/score-server.conf"));
  EXPECT_TRUE(fs::is_regular_file(root / "usr/share/zelvoro/sprites.json"));
  // The server's package carries the web build, and its settings serve it;
  // the pictures' package does not hold it too.
  const std::string conf = slurp(root / "etc/zelvoro/score-server.conf");
  EXPECT_EQ(dataFiles.out.find("usr/share/zelvoro/web"), std::string::npos);
  EXPECT_NE(conf.find("\nWEB=/usr/share/zelvoro/web\n"), std::string::npos) << conf;
  const fs::path web = root / "usr/share/zelvoro/web";
  for (const std::string& deb : {debs[0], debs[2]})
    EXPECT_EQ(shell("dpkg-deb -c " + (builds[0] / deb).string()).out.find("usr/share/zelvoro/web"),
              std::string::npos)
        << deb;
  // No second copy of a picture or of the font: the page loads its pictures
  // in one file, and its whole font (named by its hash, as every file but
  // index.html) is a link to the system's, which the package depends on
  // (here, beside the unpacked packages, this machine's); the subset it
  // starts with is a font of its own.
  EXPECT_FALSE(fs::exists(web / "assets"));
  std::vector<fs::path> wholeFonts;
  for (const auto& e : fs::directory_iterator(web / "fonts"))
    if (fnmatch("DejaVuSans-Bold.*.ttf", e.path().filename().c_str(), 0) == 0)
      wholeFonts.push_back(e.path());
  ASSERT_EQ(wholeFonts.size(), 1u);
  ASSERT_TRUE(fs::is_symlink(wholeFonts.front()));
  EXPECT_TRUE(fs::read_symlink(wholeFonts.front()).is_relative());
  fs::create_symlink("/usr/share/fonts", root / "usr/share/fonts");
  {
    std::map<std::string, std::string> others;  // SHA-256 to name
    for (const fs::path& dir : {root / "usr/share/zelvoro", fs::path("/usr/share/fonts")})
      for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && !e.is_symlink() &&
            e.path().string().find("/web/") == std::string::npos)
          others[shell("sha256sum " + e.path().string()).out.substr(0, 64)] = e.path().string();
    for (const auto& e : fs::recursive_directory_iterator(web)) {
      if (e.is_symlink() || !e.is_regular_file()) continue;
      const std::string sum = shell("sha256sum " + e.path().string()).out.substr(0, 64);
      EXPECT_EQ(others.count(sum), 0u) << e.path() << " is a copy of " << others[sum];
    }
  }
  servesTheGame(root / "usr/bin/zelvoro-score-server", web);
  // The copyright names only files the packages have, and every wasm with
  // Emscripten's libraries in it.
  {
    const std::string copyright = slurp(root / "usr/share/doc/zelvoro-web/copyright");
    for (const char* pkg : {"zelvoro", "zelvoro-data", "zelvoro-score-server"})
      EXPECT_EQ(slurp(root / "usr/share/doc" / pkg / "copyright"), copyright) << pkg;
    // Each paragraph's Files, and those of the paragraphs about Emscripten.
    std::vector<std::string> patterns, emscriptenFiles;
    std::istringstream lines(copyright + "\n");
    std::vector<std::string> files;
    bool inFiles = false, aboutEmscripten = false;
    for (std::string line; std::getline(lines, line);) {
      if (line.empty()) {
        for (const std::string& f : files) {
          if (f != "*") patterns.push_back(f);
          if (aboutEmscripten) emscriptenFiles.push_back(f);
        }
        files.clear();
        aboutEmscripten = false;
        continue;
      }
      inFiles = line.starts_with("Files: ") || (inFiles && line.starts_with(" "));
      if (inFiles) files.push_back(line.substr(line.starts_with(" ") ? 1 : 7));
      if (line.find("Emscripten") != std::string::npos) aboutEmscripten = true;
    }
    ASSERT_FALSE(patterns.empty());
    for (const std::string& pattern : patterns)
      EXPECT_EQ(shell("ls -d " + root.string() + "/" + pattern).code, 0)
          << "the copyright names " << pattern << ", which no package holds";
    for (const auto& e : fs::recursive_directory_iterator(web)) {
      const std::string name = fs::relative(e.path(), root).string();
      if (!name.ends_with(".wasm")) continue;
      EXPECT_TRUE(std::any_of(
          emscriptenFiles.begin(), emscriptenFiles.end(),
          [&](const std::string& f) { return fnmatch(f.c_str(), name.c_str(), 0) == 0; }))
          << name << " is not among the files with Emscripten's code";
    }
  }
  // Every path of the system a manual page names is one the packages install.
  for (const auto& page : fs::recursive_directory_iterator(root / "usr/share/man")) {
    if (!page.is_regular_file()) continue;
    const std::string text = deroff(shell("gzip -dc " + page.path().string()).out);
    for (const char* top : {" /usr/", " /etc/", " /lib/", "(/usr/", "(/etc/", "(/lib/"}) {
      for (auto at = text.find(top); at != std::string::npos; at = text.find(top, at + 1)) {
        std::string named = text.substr(at + 1, text.find_first_of(" \n),;", at + 1) - at - 1);
        while (!named.empty() && (named.back() == '.' || named.back() == ':')) named.pop_back();
        if (named.find('*') != std::string::npos || named.find("PORT") != std::string::npos)
          continue;
        EXPECT_TRUE(fs::exists(root / named.substr(1)) || fs::exists(named))
            << page.path().filename() << " names " << named;
      }
    }
  }
  EXPECT_TRUE(fs::is_regular_file(root / "usr/share/doc/zelvoro/copyright"));
  EXPECT_EQ(desktopKey(root / "usr/share/applications" / (kAppId + ".desktop"), "Exec"),
            "/usr/games/zelvoro");
  // No file names where it was built.
  for (const std::string& f : filesBelow(root)) {
    const std::string bytes = slurp(root / f);
    EXPECT_EQ(bytes.find(path("one")), std::string::npos) << f;
    EXPECT_EQ(bytes.find(ZELVORO_SOURCE_TREE), std::string::npos) << f;
  }

  const Ran r = play(root / "usr/games/zelvoro", "packaged");
  ASSERT_EQ(r.code, 0) << r.out;
  shot("packaged");
  playCheckAndRank(root / "usr/games/zelvoro", root / "usr/bin/zelvoro-score-server", "packaged");

  // The packages' own tests of what is installed (debian/tests), on the
  // unpacked packages.
  for (const char* test : {"game", "score-server"}) {
    const Ran t = shell("env ZELVORO_TEST_ROOT=" + root.string() + " AUTOPKGTEST_TMP=" + dir_ +
                        " bash " ZELVORO_SOURCE_TREE "/debian/tests/" + test);
    EXPECT_EQ(t.code, 0) << test << ":\n" << t.out;
  }
}

}  // namespace
