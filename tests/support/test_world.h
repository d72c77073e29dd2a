#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/game.h"
#include "engine/http.h"
#include "engine/question.h"
#include "services/modal_question.h"
#include "engine/recording_canvas.h"
#include "engine/services.h"
#include "engine/share_sheet.h"
#include "engine/sound.h"
#include "services/sqlite_leaderboard.h"
#include "engine/text_entry.h"
#include "engine/url_opener.h"
#include "engine/world.h"

namespace zel::test {

// The player token every test game's folder starts with.
inline constexpr std::string_view kTestPlayerToken = "7e57d0c5a11ce0ff1ce5eed5beefcafe";

// A scratch folder removed when the test ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The whole game in-process with the scripted services and the recording
// canvas: seeded, headless, with its own data folder.
struct TestGame {
  // `beforeStart`, when given, runs with the data folder's path before the
  // program starts (to plant files that start-up will find). The game then
  // claims its data folder as a launch does (lock, clean-up), so it runs the
  // same start-up path; every TestGame has a folder of its own.
  // `http`, when given, is the HTTP the game uses instead of none at all.
  explicit TestGame(std::uint64_t seed = 1, int windowW = 540, int windowH = 900,
                    const std::function<void(const std::string&)>& beforeStart = {},
                    HttpService* http = nullptr, Settings settings = {});
  ~TestGame();

  // Runs n steps; `events` maps a step (counted from this call, 1 = the next
  // step) to the events queued just before it. Draws after every step.
  void run(int n, const std::multimap<int, InputEvent>& events = {});
  // Steps until the screen is `name` (at most `limit` steps); false if never.
  bool runUntilScreen(const std::string& name, int limit = 1000);

  // Ends the promotion overlay of the first menu visit, for tests that read
  // the log line by line (it writes a line every step while it lives).
  void endPromotion();

  void press(double x, double y);  // down now, taken by the next step
  void release();
  void key(Key k);
  // Typing into the open text field: an insert of `text`, or an edit key.
  void type(std::string_view text);
  void typeKey(TextEdit edit);

  template <class T>
  T* first() const {
    return world->first<T>();
  }

  TempDir data;
  Device device;
  Random rng;
  Random fxRng;
  RecordingLog log;
  Storage storage;
  FolderLock folder;
  RecordingSound sound;
  RecordingUrlOpener urls;
  RecordingShareSheet share;
  SqliteLeaderboard leaderboard;  // the real one, in the data folder
  ModalQuestion question;         // the in-game box, as in the binary
  OfflineHttp offline;            // no network unless a test gives one
  HttpService* http = &offline;
  SpriteAtlas atlas;
  TextEntry textEntry;  // what the game opens for typing
  RecordingCanvas canvas;
  std::unique_ptr<World> world;
  std::unique_ptr<Game> game;
  GameState& state() { return game->state; }
};

// The real sprite manifest of the game.
const SpriteAtlas& gameAtlas();

}  // namespace zel::test
