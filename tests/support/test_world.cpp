/*
 * Builds a whole game in one process and drives it step by step. The TestGame constructor points
 * the services at its own members, creates the world and then the game on it, wires them, and
 * starts the world once the data folder is filled and claimed. Input is only queued by press,
 * release and key; it takes effect when run steps the world.
 */
#include "support/test_world.h"

#include "core/player_identity.h"
#include "menus/o_HOUSE_APP.h"
#include "replay/online_scores.h"
#include "sim/wiring.h"

#include <cstdlib>
#include <stdexcept>

namespace zel::test {

TempDir::TempDir() {
  // mkdtemp replaces the six X's in place, so the string must be writable and afterwards holds the
  // real folder name.
  std::string tmpl = (std::filesystem::temp_directory_path() / "zelvoro-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error code, a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

const SpriteAtlas& gameAtlas() {
  // Loaded on the first call and then shared; each TestGame copies it into its own atlas.
  static const SpriteAtlas atlas = [] {
    SpriteAtlas a;
    a.load(ZELVORO_ASSETS_DIR);
    return a;
  }();
  return atlas;
}

TestGame::TestGame(std::uint64_t seed, int windowW, int windowH,
                   const std::function<void(const std::string&)>& beforeStart,
                   HttpService* givenHttp, Settings settings)
    : rng(seed),
      fxRng(seed + 1),
      storage(data.path() + "/data", &log),
      leaderboard(storage.dir(), &log, "Tester"),
      atlas(gameAtlas()) {
  device.windowWidth = device.displayWidth = windowW;
  device.windowHeight = device.displayHeight = windowH;
  Services s{&rng,   &fxRng, &log,   &storage,     &sound,   &device,
             &atlas, &urls,  &share, &leaderboard, &question};
  if (givenHttp) http = givenHttp;
  s.http = http;
  world = std::make_unique<World>(s, kCanvasWidth, kCanvasHeight);
  game = std::make_unique<Game>(*world, std::move(settings));
  game->seed = seed;
  wireGame(*world, *game);
  wireOnlineScores(*game);
  // One token for every test game: run seeds are made with it, so a seed
  // plays the same in every test folder. A test may plant its own.
  storage.write(std::string(kPlayerTokenFile), std::string(kTestPlayerToken) + "\n", 0600);
  // Runs after the token is written, so a test can replace it, and before the claim and start that
  // must see the planted files.
  if (beforeStart) beforeStart(storage.dir());
  folder = storage.claim();
  world->start();
}

TestGame::~TestGame() {
  // Reset by hand because members end in reverse order of declaration, which would destroy the
  // game before the world.
  world.reset();
  game.reset();
}

void TestGame::run(int n, const std::multimap<int, InputEvent>& events) {
  // Starts at 1 to match the event keys: an event keyed 0 or above n is never queued.
  for (int i = 1; i <= n; ++i) {
    auto [lo, hi] = events.equal_range(i);
    for (auto it = lo; it != hi; ++it) world->queueInput(it->second);
    world->step();
    world->draw(canvas);
  }
}

bool TestGame::runUntilScreen(const std::string& name, int limit) {
  // The screen is checked before each step, so one already showing costs none; the check after the
  // loop covers the last step.
  for (int i = 0; i < limit; ++i) {
    if (world->screenName() == name) return true;
    run(1);
  }
  return world->screenName() == name;
}

void TestGame::endPromotion() {
  for (o_HOUSE_APP* o : world->all<o_HOUSE_APP>()) o->destroy();
}

void TestGame::press(double x, double y) {
  world->queueInput({InputEvent::Kind::down, x, y});
}

void TestGame::release() {
  world->queueInput({InputEvent::Kind::up});
}

void TestGame::key(Key k) {
  InputEvent e;
  e.kind = InputEvent::Kind::key;
  e.key = k;
  world->queueInput(e);
}

}  // namespace zel::test
