// The promotion end to end: the sample promotion served by the real server,
// the headless game showing it, and the server program itself.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "scratch_folder.h"
#include "server/promo_server.h"

namespace {

// Reads in binary, so dumps can be compared byte for byte. A path that cannot be opened gives an
// empty string, which the JSON parser then rejects by throwing.
std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PromoEndToEnd : public zel::test::ScratchFolderTest {
 protected:
  // Returns the exit code of the game, or -1 when the shell did not exit normally. Standard error
  // goes to err.txt, which the next run overwrites, so a test has to read it before launching
  // again.
  int runGame(const std::string& args) const {
    const std::string cmd = std::string(ZELVORO_BINARY) + " " + args + " 2>" + path("err.txt");
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The result points into `dump`, so it stays valid only while that document lives unchanged;
  // null means no overlay was on screen.
  static const nlohmann::json* overlay(const nlohmann::json& dump) {
    for (const auto& e : dump["entities"])
      if (e["type"] == "o_HOUSE_APP") return &e;
    return nullptr;
  }
};

TEST_F(PromoEndToEnd, TheSamplePromotionShowsOverTheDimmedMenuTheSameEveryRun) {
  zel::PromoServer server(ZELVORO_SAMPLE_PROMO, {});
  // Port 0 lets the system choose a free one. Binding comes before the thread and the settings
  // file because baseAddress() is written there for the game to find the server.
  ASSERT_GT(server.bind("127.0.0.1", 0), 0);
  std::thread serving([&] { server.run(); });
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the game is launched.
  std::ofstream(path("promo.json")) << "{\"promo_base\": \"" << server.baseAddress() << "\"}\n";
  const std::string common = "--headless --steps 300 --seed 4 --settings " + path("promo.json");
  ASSERT_EQ(runGame(common + " --data-dir " + path("a") + " --dump-state " + path("a.json") +
                    " --screenshot " + path("shot.png")),
            0)
      << slurp(path("err.txt"));
  // The second run has its own empty data folder, so nothing saved by the first can influence it;
  // equal seeds and steps must then give equal dumps.
  ASSERT_EQ(runGame(common + " --data-dir " + path("b") + " --dump-state " + path("b.json")), 0);
  server.stop();
  serving.join();

  const auto dump = nlohmann::json::parse(slurp(path("a.json")));
  EXPECT_EQ(dump["screen"], "menu");
  const nlohmann::json* o = overlay(dump);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ((*o)["displayed"], 1);
  EXPECT_EQ((*o)["deactivated_all"], 1);
  EXPECT_EQ((*o)["sprw"], 480);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ((*o)["promo_url"].get<std::string>().rfind("com.yrtgames.", 0), 0u);
  EXPECT_EQ(slurp(path("a.json")), slurp(path("b.json")));

  // The dimming over the menu, beside the picture (which starts 100 units in).
  SDL_Surface* shot = IMG_Load(path("shot.png").c_str());
  ASSERT_NE(shot, nullptr);
  // In this format the bytes in memory are red, green, blue, alpha on any machine, which the
  // indexing below relies on, whatever layout the picture was loaded in.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(shot);
  ASSERT_NE(rgba, nullptr);
  // Pixels per canvas unit. A shot 384 pixels wide gives 0.5, so the canvas point (40, 640) is
  // read at pixel (20, 320). Rows are stepped by pitch, since they may be padded.
  const double k = rgba->w / 768.0;
  const auto* px = static_cast<const Uint8*>(rgba->pixels) +
                   static_cast<int>(640 * k) * rgba->pitch + static_cast<int>(40 * k) * 4;
  EXPECT_LE(std::max({px[0], px[1], px[2]}), 60);
  // The white play button of the sample card (480 x 720, fitted at 568 / 480
  // from (100, 214)), left of its mark.
  const auto* button = static_cast<const Uint8*>(rgba->pixels) +
                       static_cast<int>(962 * k) * rgba->pitch + static_cast<int>(301 * k) * 4;
  EXPECT_GE(std::min({button[0], button[1], button[2]}), 200);
  SDL_FreeSurface(rgba);
}

TEST_F(PromoEndToEnd, TheServerProgramServesTheSampleAndStopsOnSigterm) {
  // out[0] is the reading end, kept by the test, and out[1] the writing end, which becomes the
  // server's standard output. The parent closes its copy of the writing end, or the last read loop
  // would never see the end of the output.
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::execl(ZELVORO_PROMO_SERVER, ZELVORO_PROMO_SERVER, "--root", ZELVORO_SAMPLE_PROMO, "--port",
            "0", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  FILE* from = ::fdopen(out[0], "r");
  char line[512] = {};
  // Blocks until the server prints its first line, which carries the port the system chose. If the
  // program could not be started, the pipe closes and this returns null.
  ASSERT_NE(std::fgets(line, sizeof line, from), nullptr);
  const std::string first = line;
  const auto at = first.find("http://127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << first;
  const int port = std::stoi(first.substr(at + 17));

  httplib::Client client("127.0.0.1", port);
  auto picture = client.Get("/app_promo/_house_aYRT0.png");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200);
  // A PNG file starts with one non-text byte followed by these three letters.
  EXPECT_EQ(picture->body.substr(1, 3), "PNG");
  auto id = client.Post("/app_promo/_house_aYRT0.php", "", "text/plain");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->body, "com.yrtgames.luma\n");
  auto listing = client.Get("/app_promo/");
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->status, 404);

  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A process killed by the signal would fail WIFEXITED, so the server has to catch SIGTERM and
  // return 0 by itself.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string rest;
  while (std::fgets(line, sizeof line, from)) rest += line;
  std::fclose(from);
  EXPECT_NE(rest.find("GET /app_promo/_house_aYRT0.png 200"), std::string::npos) << rest;
  EXPECT_NE(rest.find("POST /app_promo/_house_aYRT0.php 200"), std::string::npos) << rest;
  EXPECT_NE(rest.find("GET /app_promo/ 404"), std::string::npos) << rest;
}

// The sample settings name the promotion server's default address, and that
// is not the score server's (8080): both can run at their defaults.
TEST_F(PromoEndToEnd, TheSampleSettingsNameTheServersOwnDefaultPort) {
  const std::string help = path("help.txt");
  ASSERT_EQ(std::system((std::string(ZELVORO_PROMO_SERVER) + " --help >" + help).c_str()), 0);
  EXPECT_NE(slurp(help).find("The port defaults to 8090"), std::string::npos) << slurp(help);
  const auto settings =
      nlohmann::json::parse(slurp(std::string(ZELVORO_SAMPLE_PROMO) + "/settings.json"));
  EXPECT_EQ(settings["promo_base"], "http://127.0.0.1:8090/app_promo/");
}

TEST_F(PromoEndToEnd, TheServerProgramRefusesBadFlagsInOneLine) {
  // In order: no flags, a flag without its value, a folder that does not exist, a port above
  // 65535, a port that is no number, and an unknown flag.
  const std::vector<std::string> cases = {"",
                                          "--root",
                                          "--root /nonexistent/folder",
                                          "--root . --port 70000",
                                          "--root . --port x",
                                          "--bogus"};
  for (const std::string& args : cases) {
    SCOPED_TRACE(args);
    const std::string cmd =
        std::string(ZELVORO_PROMO_SERVER) + " " + args + " >/dev/null 2>" + path("err.txt");
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    const std::string err = slurp(path("err.txt"));
    EXPECT_EQ(err.rfind("zelvoro-promo-server: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

}  // namespace
