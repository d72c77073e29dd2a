// What a kill leaves in the run folders at each point of keeping a run and
// putting it in the outbox, and what the next start makes of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "replay/replay_shelf.h"
#include "replay/score_outbox.h"
#include "support/test_world.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

// Two runs of one second: P was posted before; R is being kept when the
// kill comes. R's name sorts first, but it was written second.
constexpr const char* kP = "20261223-200000-classic-90.replay";
constexpr const char* kR = "20261223-200000-classic-100-2.replay";
const std::string kBytesR = "replay R\n" + std::string(5000, 'r');

struct Folders {
  explicit Folders(const std::string& dir)
      : data(dir), shelf(data.path(ReplayShelf::kFolder)), box(data.path(ScoreOutbox::kFolder)) {}
  // A file as a cut-off write leaves it, under write()'s temporary name.
  void leaveTemporary(const Storage& in, const std::string& name, std::size_t bytes) const {
    fs::create_directories(in.dir());
    std::ofstream(in.path(name + ".tmp.k1Ll3d"), std::ios::binary) << kBytesR.substr(0, bytes);
  }
  ScoreOutbox outbox() const { return ScoreOutbox(data); }
  std::vector<std::string> temporaries() const {
    std::vector<std::string> out;
    for (const Storage* s : {&shelf, &box}) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(s->dir(), ec))
        if (Storage::temporaryName(e.path().filename().string()))
          out.push_back(e.path().filename().string());
    }
    return out;
  }
  Storage data, shelf, box;
};

Settings withServer() {
  Settings s;
  s.score_server = "http://scores.test";
  return s;
}

TEST(OutboxRecovery, AKillAtAnyPointOfKeepingARunLeavesItInTheOutboxOrKnownAsPosted) {
  const struct Stage {
    const char* what;
    std::function<void(const Folders&)> leave;
    bool onShelf;  // R was kept
    bool waiting;  // R is in the outbox after the next start
  } stages[] = {
      {"in the shelf's write", [](const Folders& f) { f.leaveTemporary(f.shelf, kR, 2000); }, false,
       false},
      {"before the shelf's rename",
       [](const Folders& f) { f.leaveTemporary(f.shelf, kR, kBytesR.size()); }, false, false},
      {"after the shelf's rename", [](const Folders&) {}, true, true},
      {"in the outbox's write", [](const Folders& f) { f.leaveTemporary(f.box, kR, 2000); }, true,
       true},
      {"before the outbox's rename",
       [](const Folders& f) { f.leaveTemporary(f.box, kR, kBytesR.size()); }, true, true},
      {"before the note", [](const Folders& f) { ASSERT_TRUE(f.box.write(kR, kBytesR)); }, true,
       true},
      {"after the note", [](const Folders& f) { ASSERT_TRUE(f.outbox().add(kR, kBytesR)); }, true,
       true},
      {"after the post",
       [](const Folders& f) {
         ASSERT_TRUE(f.outbox().add(kR, kBytesR));
         ASSERT_TRUE(f.outbox().remove(kR));
       },
       true, false},
  };
  for (const Stage& stage : stages) {
    for (const bool server : {true, false}) {
      SCOPED_TRACE(std::string(stage.what) + (server ? ", a server set" : ", no server"));
      // P was kept, taken and posted; then R's keeping was cut off.
      auto before = [&](const std::string& dir) {
        const Folders f(dir);
        ASSERT_TRUE(f.shelf.write(kP, "replay P"));
        ASSERT_TRUE(f.outbox().add(kP, "replay P"));
        ASSERT_TRUE(f.outbox().remove(kP));
        if (stage.onShelf) {
          ASSERT_TRUE(f.shelf.write(kR, kBytesR));
        }
        stage.leave(f);
      };
      test::TestGame g(1, 540, 900, before, nullptr, server ? withServer() : Settings{});
      const Folders f(g.storage.dir());
      EXPECT_EQ(f.temporaries(), std::vector<std::string>{});
      EXPECT_TRUE(f.shelf.exists(kP));
      EXPECT_EQ(f.shelf.exists(kR), stage.onShelf);
      const std::vector<std::string> waiting =
          stage.waiting ? std::vector<std::string>{kR} : std::vector<std::string>{};
      EXPECT_EQ(f.outbox().names(), waiting);
      if (stage.waiting) {
        EXPECT_EQ(f.outbox().read(kR), kBytesR);
      }
      EXPECT_EQ(f.outbox().taken(),
                server ? std::optional<std::string>(stage.onShelf ? kR : kP) : std::nullopt);
      // The next start with a server finds the same: nothing is sent twice.
      settleRunFolders(g.storage, true, nullptr);
      EXPECT_EQ(f.outbox().names(), waiting);
    }
  }
}

TEST(OutboxRecovery, RunsKeptWithoutAServerAreNeverPutIn) {
  test::TempDir dir;
  const Folders f(dir.path());
  ReplayShelf shelf(f.data);
  Replay r;
  r.header.date = "2026-12-23T20:00:00Z";
  auto keep = [&] { return shelf.keep(r).value_or(""); };

  const std::string before = keep();  // kept before any server was set
  settleRunFolders(f.data, true, nullptr);
  EXPECT_EQ(f.outbox().taken(), before);
  const std::string cutOff = keep();  // its launch was killed before the outbox
  settleRunFolders(f.data, false, nullptr);
  EXPECT_EQ(f.outbox().names(), std::vector<std::string>{cutOff}) << "it waits for a server";
  EXPECT_EQ(f.outbox().taken(), std::nullopt);
  ASSERT_TRUE(f.outbox().remove(cutOff));  // posted later on
  keep();                                  // a launch without a server
  settleRunFolders(f.data, true, nullptr);
  EXPECT_EQ(f.outbox().names(), std::vector<std::string>{});

  // A note that is not one of ours puts nothing back and starts afresh.
  for (const std::string& note :
       {std::string("garbage\n"), std::string(300, 'x') + "\n", std::string(kP)}) {
    SCOPED_TRACE(note);
    ASSERT_TRUE(f.box.write(ScoreOutbox::kTakenFile, note));
    const std::string next = keep();
    RecordingLog log;
    settleRunFolders(f.data, true, &log);
    EXPECT_EQ(f.outbox().names(), std::vector<std::string>{});
    EXPECT_EQ(f.outbox().taken(), next);
    EXPECT_EQ(log.lines, std::vector<std::string>{
                             "online: the outbox's note of taken runs is unreadable; no run is "
                             "put back"});
  }
}

}  // namespace
}  // namespace zel
