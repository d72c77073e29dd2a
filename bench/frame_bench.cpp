// CPU time of one frame in a window, the idle menu beside the game screen,
// as the window draws them at 60 frames a second (a step every other frame,
// frames between steps placed part of the way): SDL's dummy video driver
// with its software renderer, and a software X server (Xvfb, started here
// when it is installed) with the renderer the window picks there (its
// software renderer, where OpenGL would run on the CPU). The figure is the
// process's CPU time per frame, the renderer's threads included; the X
// server's own is reported apart.
// Target: the menu no dearer than the game screen on either.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/game.h"
#include "engine/cpu_time.h"
#include "engine/world.h"
#include "game_scene.h"
#include "hosts/desktop/desktop_host.h"
#include "hosts/desktop/sdl_canvas.h"
#include "sim/wiring.h"

extern char** environ;

namespace {

using namespace zel;

// A process's CPU time (user and system) from /proc, in seconds.
double cpuSecondsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// An Xvfb of our own for the whole run, on the display number it chooses;
// stopped when the benchmarks end, and when the run aborts (the benchmark
// library stops with abort() on some failed checks; no destructor runs then).
pid_t xvfbPid = 0;

void stopXvfbAndAbort(int sig) {
  if (xvfbPid > 0) kill(xvfbPid, SIGTERM);
  signal(sig, SIG_DFL);
  raise(sig);
}

class Xvfb {
 public:
  static Xvfb& get() {
    static Xvfb x;
    return x;
  }
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const std::string& display() const { return display_; }
  const std::string& why() const { return why_; }

  ~Xvfb() {
    if (pid_ <= 0) return;
    xvfbPid = 0;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

 private:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) {
      why_ = "no pipe";
      return;
    }
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                          "1280x1024x24", "-nolisten",  "tcp",      nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc =
        posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      pid_ = 0;
      ::close(fds[0]);
      why_ = "Xvfb is not installed (Debian package xvfb)";
      return;
    }
    // It writes the display number once it accepts connections; a few
    // seconds at most.
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
      why_ = "Xvfb did not start";
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
      return;
    }
    display_ = ":" + number;
    xvfbPid = pid_;
    signal(SIGABRT, stopXvfbAndAbort);
  }

  pid_t pid_ = 0;
  std::string display_;
  std::string why_;
};

// A screen left alone after start-up, as the window shows it without input:
// the menu with its twenty background balls flying and the colours
// drifting; the game screen throwing its balls until the lives are gone,
// then the game-over dialog over the balls still thrown.
struct IdleScene {
  explicit IdleScene(const char* screen)
      : rng(42), fx(43), storage(bench::GameScene::freshDataDir()) {
    atlas.load(ZELVORO_ASSETS_DIR);
    Services s{&rng, &fx, &log, &storage, &sound, &device, &atlas};
    world = std::make_unique<World>(s, kCanvasWidth, kCanvasHeight);
    game = std::make_unique<Game>(*world, Settings{});
    game->seed = 42;
    game->startScreen = screen;
    wireGame(*world, *game);
    world->start();
  }
  ~IdleScene() {
    world.reset();
    game.reset();
    std::error_code ec;
    std::filesystem::remove_all(storage.dir(), ec);
  }
  void step() { world->step(); }

  Device device;
  Random rng, fx;
  NullLog log;
  Storage storage;
  RecordingSound sound;
  SpriteAtlas atlas;
  std::unique_ptr<World> world;
  std::unique_ptr<Game> game;
};

struct MenuScene : IdleScene {
  MenuScene() : IdleScene("menu") {}
};
struct IdleGameScene : IdleScene {
  IdleGameScene() : IdleScene("game") {}
};
// A game being played: the finger sweeping, the levels rising.
struct PlayedGameScene : bench::GameScene {
  PlayedGameScene() : GameScene(0) {}
};

enum class Host { dummySoftware, xvfb };

// A shown 540x900 window with the renderer the game's window would pick.
struct Window {
  explicit Window(Host host) {
    if (host == Host::xvfb) {
      Xvfb& x = Xvfb::get();
      if (!x.running()) {
        error = x.why();
        return;
      }
      setenv("DISPLAY", x.display().c_str(), 1);
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, host == Host::xvfb ? "x11" : "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error = std::string("no video: ") + SDL_GetError();
      return;
    }
    video = true;
    window = SDL_CreateWindow("Zelvoro bench", 0, 0, 540, 900, SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
      error = std::string("no window: ") + SDL_GetError();
      return;
    }
    renderer = createWindowRenderer(window, nullptr);  // as the game's window does
    if (!renderer) {
      error = std::string("no renderer: ") + SDL_GetError();
      return;
    }
    // Frames are timed back to back, never held for the screen.
    SDL_RenderSetVSync(renderer, 0);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    name = info.name ? info.name : "?";
  }
  ~Window() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  bool video = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::string name;
  std::string error;
};

template <class Scene>
void frames(benchmark::State& st, Host host, int warmSteps) {
  Window w(host);
  if (!w.error.empty()) {
    // Said here too: the library may stop on a skipped repetition before
    // it prints the reason.
    std::fprintf(stderr, "frame_bench: %s\n", w.error.c_str());
    st.SkipWithError(w.error.c_str());
    return;
  }
  Scene scene;
  {
    SdlCanvas canvas(w.renderer, scene.atlas, ZELVORO_FONT);
    canvas.preload();
    for (int i = 0; i < warmSteps; ++i) scene.step();
    long frame = 0;
    auto one = [&] {
      if (frame % 2 == 0) scene.step();
      scene.world->drawAt(canvas, frame % 2 == 0 ? 0.0 : 0.5);
      SDL_RenderPresent(w.renderer);
      ++frame;
    };
    for (int i = 0; i < 60; ++i) one();
    const pid_t server = host == Host::xvfb ? Xvfb::get().pid() : 0;
    const double cpu0 = processCpuSeconds();
    const double server0 = server ? cpuSecondsOf(server) : 0;
    long n = 0;
    for (auto _ : st) {
      one();
      ++n;
    }
    const double cpu = processCpuSeconds() - cpu0;
    st.counters["cpu_ms_per_frame"] = 1000 * cpu / static_cast<double>(n);
    // At 60 frames a second, the share of one core.
    st.counters["core_at_60fps_%"] = 100 * 60 * cpu / static_cast<double>(n);
    if (server)
      st.counters["xserver_ms_per_frame"] =
          1000 * (cpuSecondsOf(server) - server0) / static_cast<double>(n);
  }
  st.SetLabel(w.name);
}

// Past the start-up: the menu as it idles; the game screen at its game
// over (after 300 steps), where it stays; a played game with the screen full.
constexpr int kMenuWarm = 90, kIdleGameWarm = 300, kPlayedWarm = 300;

void BM_MenuFrameDummySoftware(benchmark::State& st) {
  frames<MenuScene>(st, Host::dummySoftware, kMenuWarm);
}
void BM_GameFrameDummySoftware(benchmark::State& st) {
  frames<IdleGameScene>(st, Host::dummySoftware, kIdleGameWarm);
}
void BM_PlayedGameFrameDummySoftware(benchmark::State& st) {
  frames<PlayedGameScene>(st, Host::dummySoftware, kPlayedWarm);
}
void BM_MenuFrameXvfb(benchmark::State& st) {
  frames<MenuScene>(st, Host::xvfb, kMenuWarm);
}
void BM_GameFrameXvfb(benchmark::State& st) {
  frames<IdleGameScene>(st, Host::xvfb, kIdleGameWarm);
}
void BM_PlayedGameFrameXvfb(benchmark::State& st) {
  frames<PlayedGameScene>(st, Host::xvfb, kPlayedWarm);
}

// A fixed count of frames: every repetition shows the same scenes.
#define ZEL_FRAME_BENCH(fn) \
  BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Iterations(600)->Repetitions(3)->UseRealTime()

ZEL_FRAME_BENCH(BM_MenuFrameDummySoftware);
ZEL_FRAME_BENCH(BM_GameFrameDummySoftware);
ZEL_FRAME_BENCH(BM_PlayedGameFrameDummySoftware);
ZEL_FRAME_BENCH(BM_MenuFrameXvfb);
ZEL_FRAME_BENCH(BM_GameFrameXvfb);
ZEL_FRAME_BENCH(BM_PlayedGameFrameXvfb);

}  // namespace
