#include "core/o_init.h"

#include "core/colours.h"
#include "core/o_up_scale2.h"
#include "core/online_choice.h"
#include "core/player_data.h"
#include "core/player_identity.h"

namespace zel {

namespace {

void run(const std::function<void(Game&)>& hook, Game& game) {
  if (hook) hook(game);
}

}  // namespace

void o_init::onCreate() {
  persistent = true;
  GameState& s = state();
  s = GameState{};  // a restart begins exactly like a launch

  // 1. Every launch plays differently, unless the tester fixed the seed.
  const std::uint64_t seed = game().seed.value_or(unpredictableSeed());
  rng().seed_(seed);
  fxRng().seed_(seed ^ 0x5eed5eed5eed5eedULL);
  world().drawRng().seed_(seed ^ 0x6472617752414e44ULL);
  game().runSeeds.seed_(seed ^ 0x52554e5345454453ULL);

  // Until the splash, the screen is black: the layer on init is tinted black
  // (the drift does not run here).
  set_background(world(), kBlack);

  // 2.
  s.back_color1 = randomColor(rng());
  s.back_color2 = randomColor(rng());
  s.between_colors = 0;

  // 3.
  s.playerScore = 0;
  s.playerLives = 3;
  s.pause = 0;
  s.house_showed = 0;
  s.gameMode = kModeClassic;

  // 4, 5. The addresses for this system: a phone's store opens its own
  // links, a desktop the store's web pages.
  const Settings& cfg = game().settings;
  const OsType os = device().os;
  s.saveFileName = os == OsType::ios ? "iZVR_save.txt" : "aZVR_save.txt";
  s.rate_page = os == OsType::ios       ? cfg.rate_page_ios
                : os == OsType::android ? cfg.rate_page_android
                                        : cfg.rate_page_desktop;
  s.pub_location = os == OsType::ios       ? cfg.pub_location_ios
                   : os == OsType::android ? cfg.pub_location_android
                                           : cfg.pub_location_desktop;
  s.facebook_page = cfg.facebook_page;
  s.twitter_page = cfg.twitter_page;

  // The player's token, made at the first launch whether or not a score
  // server is set (it leaves the machine only for that server): every run's
  // seed is made with it.
  game().playerToken.clear();
  if (const Storage* st = world().services().storage; st && !st->isNowhere())
    game().playerToken = loadOrMakePlayerToken(*st, &log()).value_or("");
  // Whether runs are posted, and where: the online panel's file, else the settings.
  const Storage* data = world().services().storage;
  game().online = data ? loadOnlineChoice(*data, game().settings, &log())
                       : onlineChoiceFromSettings(game().settings);

  // 6, 7. Start-up does not wait for the sign-in.
  run(game().startup.prepareSharing, game());
  run(game().startup.signIn, game());
  run(game().startup.createOnlineScores, game());

  // 8, 9.
  s.continue_cost = 0;
  s.sound = 1;
  s.highScoreC = s.highScoreZ = s.highScoreR = 0;
  s.num_stars = 0;
  s.game_stars = 0;
  s.ball_pattern = 0;
  s.purchased_balls.fill(0);
  s.purchased_balls[0] = 1;

  // 10. Must exist before the player data is loaded: the file holds its fields.
  run(game().startup.createRatePromptState, game());

  // 11, 12. Pattern 0 is owned whatever the file says.
  NUX_load_data(game());
  s.purchased_balls[0] = 1;

  // 13, 14.
  run(game().startup.createAchievementController, game());
  world().create<o_up_scale2>(0, 0);
}

namespace {
// The start-up screen and the splash set their own colour; everywhere else
// the background shows the drift.
bool drifts(const World& w) {
  const std::string& screen = w.screenName();
  return screen != "init" && screen != "yrt";
}
}  // namespace

void o_init::onStep() {
  // Paused or not.
  if (!drifts(world())) return;
  GameState& s = state();
  s.between_colors += 0.005;
  if (s.between_colors >= 1) {
    s.back_color1 = s.back_color2;
    s.back_color2 = randomColor(rng());
    s.between_colors = 0;
  }
  set_background(world(), mixColor(s.back_color1, s.back_color2, s.between_colors));
}

void o_init::onScreenStart() {
  const char* name = kBackgroundPictures[rng().irandom_range(0, 1)];
  set_background_sprite(world(), &picture(name), 0.5, true);
  // Each screen has a layer of its own, still in the colour of its last visit
  // (or none): show the drift's colour from the first frame, not only after
  // the first drift step.
  if (drifts(world())) {
    const GameState& s = state();
    set_background(world(), mixColor(s.back_color1, s.back_color2, s.between_colors));
  }
}

void o_init::onKey(Key k) {
  if (k == Key::R) world().restartProgram();
}

}  // namespace zel
