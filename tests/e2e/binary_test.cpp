// End-to-end tests of the built binary in headless mode.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int code = -1;
  std::string err;
  std::string out;
};

class Binary : public zel::test::ScratchFolderTest {
 protected:
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name)) << text;
  }

  static std::string slurp(const std::string& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs the game with `args` (paths in args are ours, without quotes to
  // escape), stopped after `timeoutSeconds` when given.
  Result run(const std::string& args, const std::string& env = "", int timeoutSeconds = 0) const {
    const std::string limit = timeoutSeconds ? " timeout " + std::to_string(timeoutSeconds) : "";
    const std::string cmd = env + limit + " " + ZELVORO_BINARY + " " + offlineSettings() + " " +
                            args + " >" + path("out.txt") + " 2>" + path("err.txt");
    const int status = std::system(cmd.c_str());
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(path("out.txt"));
    r.err = slurp(path("err.txt"));
    return r;
  }

  // Starts the game in the background with `args` (its output into files of
  // ours); the caller ends it by its pid.
  pid_t start(const std::vector<std::string>& args) const {
    const std::string out = path("bg-out.txt");
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      const std::string settings = path("offline-settings.json");
      std::vector<char*> argv = {const_cast<char*>(ZELVORO_BINARY), const_cast<char*>("--settings"),
                                 const_cast<char*>(settings.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(ZELVORO_BINARY, argv.data());
      ::_exit(127);
    }
    return pid;
  }

  // Waits (up to 60 s) until `file` holds `text`; false if the process ended first.
  static bool waitFor(pid_t pid, const std::string& file, const std::string& text) {
    for (int i = 0; i < 6000; ++i) {
      if (slurp(file).find(text) != std::string::npos) return true;
      if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(Binary, TwoHundredStepsEndOnTheMenuWithADumpAndAScreenshot) {
  const Result r = run("--headless --steps 200 --seed 5 --data-dir " + path("data") +
                       " --dump-state " + path("dump.json") + " --screenshot " + path("shot.png"));
  ASSERT_EQ(r.code, 0) << r.err;

  const auto dump = nlohmann::json::parse(slurp(path("dump.json")));
  EXPECT_EQ(dump["step"], 200);
  EXPECT_EQ(dump["screen"], "menu");
  EXPECT_GT(dump["screen_step"].get<int>(), 0);
  EXPECT_EQ(dump["state"]["playerLives"], 3);
  EXPECT_EQ(dump["state"]["saveFileName"], "aZVR_save.txt");
  // The long-lived entities, exactly one each.
  std::map<std::string, int> types;
  for (const auto& e : dump["entities"]) {
    ASSERT_TRUE(e.contains("x") && e.contains("y") && e.contains("depth"));
    ++types[e["type"].get<std::string>()];
  }
  EXPECT_EQ(types["o_init"], 1);
  EXPECT_EQ(types["NUXo_rate_init"], 1);
  EXPECT_EQ(types["AS_controler"], 1);

  SDL_Surface* shot = IMG_Load(path("shot.png").c_str());
  ASSERT_NE(shot, nullptr) << IMG_GetError();
  EXPECT_EQ(shot->w, 540);
  EXPECT_EQ(shot->h, 900);
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_RGBA32, 0);
  ASSERT_NE(rgba, nullptr);
  // Not blank: the tiled, tinted background gives many different pixels.
  std::set<std::uint32_t> colours;
  for (int y = 0; y < rgba->h; y += 7)
    for (int x = 0; x < rgba->w; x += 7)
      colours.insert(static_cast<std::uint32_t*>(rgba->pixels)[y * (rgba->pitch / 4) + x]);
  EXPECT_GT(colours.size(), 4u);
  SDL_FreeSurface(rgba);
  SDL_FreeSurface(shot);
}

TEST_F(Binary, SameSeedAndScriptGiveTheSameRun) {
  // A touch cuts the splash short, Classic is started from the menu, then
  // the finger sweeps back and forth across the throws.
  std::string script =
      "# splash, menu, a run\n100 down 300 500\n101 up\n130 down 234 600\n131 up\n";
  for (int step = 160; step < 400; step += 12) {
    script += std::to_string(step) + " down 20 900\n";
    for (int i = 1; i <= 8; ++i)
      script += std::to_string(step + i) + " move " + std::to_string(20 + 90 * i) + " " +
                std::to_string(900 - 40 * i) + "\n";
    script += std::to_string(step + 9) + " up\n";
  }
  write("in.txt", script);
  // Each run starts from a data folder of its own, as a first launch, with
  // only the one player token the run seeds are made with.
  const std::string common = "--headless --steps 400 --seed 9 --input " + path("in.txt");
  ASSERT_EQ(
      run(common + " --data-dir " + tokenFolder("a") + " --dump-state " + path("a.json")).code, 0);
  ASSERT_EQ(
      run(common + " --data-dir " + tokenFolder("b") + " --dump-state " + path("b.json")).code, 0);
  const auto a = nlohmann::json::parse(slurp(path("a.json")));
  EXPECT_EQ(a, nlohmann::json::parse(slurp(path("b.json"))));
  EXPECT_EQ(a["screen"], "game");
  std::set<std::string> types;
  for (const auto& e : a["entities"]) types.insert(e["type"].get<std::string>());
  EXPECT_TRUE(types.count("o_controler"));
}

TEST_F(Binary, AResizedWindowRefitsTheLayoutAndTheScreenshot) {
  // The menu in a 540x900 window, which is then made taller.
  write("in.txt", "150 resize 540 1200\n");
  const Result r = run("--headless --steps 200 --seed 5 --input " + path("in.txt") +
                       " --data-dir " + path("data") + " --dump-state " + path("dump.json") +
                       " --screenshot " + path("shot.png"));
  ASSERT_EQ(r.code, 0) << r.err;
  const auto dump = nlohmann::json::parse(slurp(path("dump.json")));
  EXPECT_EQ(dump["screen"], "menu");
  EXPECT_EQ(dump["state"]["bUpY"], -214);
  EXPECT_EQ(dump["state"]["bDownY"], 1493);
  for (const auto& e : dump["entities"])
    if (e["type"] == "o_button_gear") {
      EXPECT_EQ(e["y"], 1393);
    }
  SDL_Surface* shot = IMG_Load(path("shot.png").c_str());
  ASSERT_NE(shot, nullptr) << IMG_GetError();
  EXPECT_EQ(shot->w, 540);
  EXPECT_EQ(shot->h, 1200);
  SDL_FreeSurface(shot);
}

TEST_F(Binary, LogGoesToStderrWithDash) {
  const Result r = run("--headless --steps 10 --log - --data-dir " + path("data"));
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("other\ndw  540 \ndh  900 \nportrait\n"), std::string::npos) << r.err;
}

TEST_F(Binary, BadInputIsOneLineAndExitCodeTwo) {
  write("bad.txt", "1 down 10 10\n\n3 jump 4\n");
  write("badsize.txt", "1 resize 540 900\n2 resize 0 900\n");
  const struct {
    std::string args;
    std::string says;
  } cases[] = {
      {"--bogus", "--bogus"},
      {"--headless", "--steps"},
      {"--headless --steps -3", "--steps"},
      {"--headless --steps 5 --window 0x900", "--window"},
      {"--headless --steps 5 --window big", "--window"},
      {"--headless --steps 5 --input " + path("missing.txt"), "missing.txt"},
      {"--headless --steps 5 --input " + path("bad.txt"), "bad.txt:3"},
      {"--headless --steps 5 --input " + path("badsize.txt"), "badsize.txt:2"},
      {"--headless --steps 5 --settings " + path("missing.json"), "missing.json"},
      {"--headless --steps 5 --start-screen nowhere", "nowhere"},
      {"--headless --steps 5 --dump-state " + path("no/such/dir/d.json"), "d.json"},
      {"--headless --steps 5 --frame-stats " + path("frames.txt"), "--frame-stats"},
      {"--verify", "--verify needs --headless --replay FILE"},
      {"--headless --verify --replay " + path("bad.txt") + " --steps 5", "--verify takes only"},
      {"--headless --replay " + path("bad.txt"), "--replay with --headless needs --verify"},
      {"--replay " + path("missing.replay"), "cannot read replay"},
      {"--replay " + path("bad.txt"), "not a Zelvoro replay"},
  };
  for (const auto& c : cases) {
    const Result r = run(c.args + " --data-dir " + path("data"));
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
  }
}

// Three seconds in a window on the menu, whose background balls never stop:
// every display frame is drawn, so there are more frames than steps, and
// --frame-stats has a line for each of them and a summary when SIGTERM
// closes the game.
TEST_F(Binary, AWindowDrawsMoreFramesThanStepsAndWritesEachFramesTime) {
  const std::string env = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";
  const Result r =
      run("--start-screen menu --data-dir " + path("data") + " --frame-stats " + path("frames.txt"),
          env, 3);
  EXPECT_EQ(r.code, 124) << "the timeout's SIGTERM ended it: " << r.err;  // timeout's own code
  std::ifstream in(path("frames.txt"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_GE(lines.size(), 4u) << r.err;
  long long frames = 0, steps = 0;
  double last = 0;
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    std::istringstream line(lines[i]);
    long long n = 0;
    double at = 0, since = 0;
    int stepsBefore = -1;
    ASSERT_TRUE(line >> n >> at >> since >> stepsBefore) << lines[i];
    EXPECT_EQ(n, ++frames);
    EXPECT_GE(at, last);
    EXPECT_GE(stepsBefore, 0);
    EXPECT_LE(stepsBefore, 4) << "more steps in one frame than the catch-up allows";
    last = at;
    steps += stepsBefore;
  }
  EXPECT_GT(steps, 30) << "the game hardly ran";
  EXPECT_GT(frames, steps);
  const std::string summary =
      "# summary: " + std::to_string(frames) + " frames, " + std::to_string(steps) + " steps";
  EXPECT_EQ(lines.back().rfind(summary, 0), 0u) << lines.back();
  // The process's CPU time per second shown: drawing and stepping cost
  // something, and one thread cannot use more than all the machine's cores.
  const auto cpu = lines.back().find("; CPU ");
  ASSERT_NE(cpu, std::string::npos) << lines.back();
  const double cpuMs = std::stod(lines.back().substr(cpu + 6));
  EXPECT_GT(cpuMs, 0) << lines.back();
  EXPECT_LT(cpuMs, 1000.0 * std::max(1u, std::thread::hardware_concurrency())) << lines.back();

  // A file that cannot be written stops the launch before a window opens.
  const Result bad =
      run("--data-dir " + path("data") + " --frame-stats " + path("no/such/folder/frames.txt"), env,
          20);
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("--frame-stats: cannot write"), std::string::npos) << bad.err;
  EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
}

// Error lines quote at most 60 characters of the bad input, escaped, so a
// huge or binary input still gives one short line.
TEST_F(Binary, ErrorLinesQuoteAShortEscapedExcerptOfTheInput) {
  write("huge.txt", "1 down 5 5\n2 " + std::string(10 << 20, 'x') + "\n");
  write("nul.txt", std::string("3 key R\0evil\n", 13));
  write("settings.json", "{\"bad\\nkey" + std::string(5000, 'k') + "\": \"x\"}");
  const struct {
    std::string args;
    std::string says;
  } cases[] = {
      {"--headless --steps 5 --input " + path("huge.txt"), "huge.txt:2: unknown event 'xxxxxxxxxx"},
      {"--headless --steps 5 --input " + path("nul.txt"), "nul.txt:1: unknown key 'R\\x00evil'"},
      {"--headless --steps 5 --window 540x" + std::string(100000, '9'), "--window"},
      {"--headless --steps 5 --settings " + path("settings.json"), "unknown key bad\\nkey"},
      {"--headless --steps 5 --start-screen " + std::string(100000, 'm'), "unknown screen 'mmm"},
      {"--headless --steps 2 --screenshot /nonexistent/" + std::string(3000, 's') + "/x.png",
       "cannot write screenshot /nonexistent/sss"},
  };
  for (const auto& c : cases) {
    const Result r = run(c.args + " --data-dir " + path("data"));
    EXPECT_EQ(r.code, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err.substr(0, 300);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err.substr(0, 300);
    EXPECT_EQ(r.err.find('\0'), std::string::npos) << c.says;
    EXPECT_LT(r.err.size(), 250u) << r.err.substr(0, 300);
  }
}

// One process owns a data folder. A second launch on it, headless or in a
// window, says so in one line and exits 1 without touching the folder; once
// the first has gone (even killed), the folder is free again.
TEST_F(Binary, SecondLaunchOnTheSameDataFolderSaysSoAndExitsOne) {
  const std::string data = path("data");
  const pid_t first = start(
      {"--headless", "--steps", "1000000000", "--data-dir", data, "--log", path("first.log")});
  ASSERT_GT(first, 0);
  // The fitting logs once the folder is taken; the menu's save follows.
  const bool up = waitFor(first, path("first.log"), "portrait");
  for (int i = 0; up && i < 6000 && !fs::exists(data + "/aZVR_save.txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string saved = slurp(data + "/aZVR_save.txt");
  struct stat before {};
  ::stat((data + "/aZVR_save.txt").c_str(), &before);

  const std::string busy = "zelvoro: Zelvoro is already running with this data folder\n";
  const Result headless = run("--headless --steps 5 --data-dir " + data);
  // The window version finds no display that can show a box under the dummy
  // driver; the timeout stops a launch that wrongly starts playing.
  const Result window =
      run("--data-dir " + data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", 20);
  const Result other = run("--headless --steps 5 --data-dir " + path("other"));
  struct stat after {};
  ::stat((data + "/aZVR_save.txt").c_str(), &after);
  const std::string savedAfter = slurp(data + "/aZVR_save.txt");

  ::kill(first, SIGKILL);
  int status = 0;
  ::waitpid(first, &status, 0);
  ASSERT_TRUE(up) << slurp(path("bg-out.txt"));
  ASSERT_TRUE(WIFSIGNALED(status)) << "the first launch ended by itself";

  EXPECT_EQ(headless.code, 1);
  EXPECT_EQ(headless.err, busy);
  EXPECT_EQ(window.code, 1);
  EXPECT_EQ(window.err, busy);
  EXPECT_EQ(other.code, 0) << other.err;
  EXPECT_FALSE(saved.empty());
  EXPECT_EQ(savedAfter, saved);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the save file was replaced";

  const Result afterKill = run("--headless --steps 5 --data-dir " + data);
  EXPECT_EQ(afterKill.code, 0) << afterKill.err;
}

// A save killed between its temporary file and the rename leaves the
// temporary file; the next launch removes those of its own folder, and only
// those.
TEST_F(Binary, StartUpRemovesTheDataFoldersStaleTemporaryFiles) {
  const std::string data = path("data");
  fs::create_directories(data + "/old.tmp.abcdef");
  write("data/aZVR_save.txt.tmp.k1LLed", "ZELVORO-STORE 1\n{\"num_st");
  write("data/aZVR_save.txt.bak.tmp.Zz9abc", "");
  write("data/notes.tmp.txt", "mine");
  const Result r = run("--headless --steps 5 --log - --data-dir " + data);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("removed 2 unfinished temporary files from the data folder\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(data + "/aZVR_save.txt.tmp.k1LLed"));
  EXPECT_FALSE(fs::exists(data + "/aZVR_save.txt.bak.tmp.Zz9abc"));
  EXPECT_TRUE(fs::exists(data + "/notes.tmp.txt"));
  EXPECT_TRUE(fs::is_directory(data + "/old.tmp.abcdef"));
}

TEST_F(Binary, MissingAssetNamesTheFileAndExitsOne) {
  fs::create_directories(path("assets"));
  write("assets/sprites.json",
        R"({"s_background1": {"frames": ["gone.svg"], "width": 4, "height": 4}})");
  const Result r =
      run("--headless --steps 5 --data-dir " + path("data"), "ZELVORO_ASSETS=" + path("assets"));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("gone.svg"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

  const Result font = run("--headless --steps 5", "ZELVORO_FONT_FILE=" + path("nofont.ttf"));
  EXPECT_EQ(font.code, 1);
  EXPECT_NE(font.err.find("nofont.ttf"), std::string::npos) << font.err;
}

TEST_F(Binary, AchievementsShowInTheDumpAndOutliveTheLaunch) {
  // A first launch: the developer key A opens the list over the menu.
  write("open.txt", "250 key A\n");
  const std::string data = " --data-dir " + path("data");
  ASSERT_EQ(run("--headless --steps 260 --seed 5 --input " + path("open.txt") + data +
                " --dump-state " + path("first.json"))
                .code,
            0);
  const auto first = nlohmann::json::parse(slurp(path("first.json")));
  const auto& list = first["state"]["AS_list"];
  ASSERT_EQ(list.size(), 211u);
  for (const char* field :
       {"id", "name", "description", "max", "act_val", "local", "category", "reward_amount",
        "difficulty", "completed", "active", "icon", "store_id", "script"})
    EXPECT_TRUE(list[0].contains(field)) << field;
  EXPECT_EQ(list[0].size(), 14u);
  int bars = 0;
  for (const auto& e : first["entities"])
    if (e["type"] == "AS_achievement_object") {
      ++bars;
      EXPECT_TRUE(e.contains("percent") && e.contains("text") && e.contains("myAchievement"));
    }
  EXPECT_EQ(bars, 5);

  // The first goal reached in an earlier run and saved: the next launch
  // claims it with a touch and shows a test notification (M).
  nlohmann::json saved = list;
  saved[0]["act_val"] = 120;
  saved[0]["completed"] = 1;
  std::string file;
  for (const auto& rec : saved) file += rec.dump() + "\n";
  write("data/AS_zelvoro.dat", file);
  write("claim.txt", "250 key A\n251 key M\n255 down 384 1000\n256 up\n");
  const Result claim = run("--headless --steps 262 --seed 5 --log - --input " + path("claim.txt") +
                           data + " --dump-state " + path("claim.json"));
  ASSERT_EQ(claim.code, 0) << claim.err;
  EXPECT_NE(claim.err.find("achievements loaded\n5\n"), std::string::npos) << claim.err;
  const auto after = nlohmann::json::parse(slurp(path("claim.json")));
  EXPECT_EQ(after["state"]["AS_list"][0]["completed"], 1);
  EXPECT_EQ(after["state"]["AS_list"][0]["active"], 0);
  EXPECT_EQ(after["state"]["AS_list"][100]["active"], 1);  // the next goal took the place
  std::map<std::string, int> types;
  for (const auto& e : after["entities"]) ++types[e["type"].get<std::string>()];
  EXPECT_EQ(types["AS_notification"], 1);
  EXPECT_EQ(types["AS_button"], 0);
  EXPECT_EQ(types["AS_achievement_object"], 5);
  EXPECT_GE(types["AS_star"] + types["o_global_star_increaser"], 1);

  // The claim was saved: a third launch finds the goal finished.
  const Result again =
      run("--headless --steps 5 --seed 5 --log -" + data + " --dump-state " + path("again.json"));
  ASSERT_EQ(again.code, 0);
  const auto third = nlohmann::json::parse(slurp(path("again.json")));
  EXPECT_EQ(third["state"]["AS_list"][0]["completed"], 1);
  EXPECT_EQ(third["state"]["AS_list"][0]["active"], 0);
  EXPECT_EQ(third["state"]["AS_list"][100]["active"], 1);
  EXPECT_EQ(slurp(path("data/AS_zelvoro.dat")), slurp(path("data/AS_zelvoro.dat.bak")));
}

TEST_F(Binary, HelpAndVersion) {
  const Result h = run("--help");
  EXPECT_EQ(h.code, 0);
  EXPECT_NE(h.out.find("--headless --steps N"), std::string::npos);
  const Result v = run("--version");
  EXPECT_EQ(v.code, 0);
  EXPECT_EQ(v.out.rfind("zelvoro ", 0), 0u);
}

}  // namespace
