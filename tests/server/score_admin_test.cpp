// zelvoro-score-admin, the program, on the database of running servers:
// what moderators change shows on every instance at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

#include "core/player_identity.h"
#include "server/score_admin.h"
#include "server/score_fixture.h"

// Runs the moderation program as a child process and judges it by exit code, standard output and
// standard error. The first tests need no server: they check that wrong arguments give exit 2, an
// unreachable database gives exit 1, and a configuration file can name the database. The last test
// runs once per database backend with two servers on one database, and alternates tool commands
// with HTTP requests to both. Its steps build on each other: run ids, board order and the final
// log depend on everything posted and moderated before.
extern char** environ;

namespace zel {
namespace {

using nlohmann::json;
using test::FakeVerifier;
using test::okVerdict;
using test::postHeaders;
using test::RunningScoreServer;
using test::ScratchDir;
using test::TestDatabase;
using test::tokenFor;

// The status stays -1 when the child could not be started or was ended by a signal, so it matches
// none of the exit codes expected here.
struct Ran {
  int status = -1;
  std::string out, err;
};

// A file that cannot be opened reads as an empty string, not as an error.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program with these arguments, at most a minute.
Ran admin(const std::vector<std::string>& args) {
  ScratchDir dir;
  // The timeout command ends a hung program and itself exits with 124, which no test expects, so a
  // hang shows as a failure.
  std::vector<std::string> all = {"timeout", "60", ZELVORO_SCORE_ADMIN};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `all`, so `all` must not change or go away before the
  // spawn.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = dir.path() + "/out", err = dir.path() + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both streams go to files rather than pipes: a pipe nobody reads while we wait could fill up
  // and block the child for good.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  Ran r;
  // posix_spawnp returns the error number itself, so 0 means the child was started.
  if (::posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // Read only after the wait above, when the child has finished writing.
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

// True if the first newline is also the last character: "a\n" passes, "a\nb\n" and "a" do not. The
// check for empty text is needed because size() - 1 would wrap round to npos, the very value find
// returns there.
bool oneLine(const std::string& text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

TEST(ScoreAdmin, BadArgumentsAreOneLineErrorsAndExit2) {
  ScratchDir dir;
  const std::string db = "sqlite:" + dir.path() + "/scores.db";
  // Makes the database first, since a missing one gives exit 1 and would hide the errors meant
  // here, such as "no run 7".
  openScoreStore(db);
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--database", db}, "no command"},
      {{"--database", db, "delete-everything"}, "unknown command 'delete-everything'"},
      {{"--database", db, "--force", "log"}, "unknown option '--force'"},
      {{"--database", db, "hide-run", "1", "--resaon", "x"}, "unknown option '--resaon'"},
      {{"--database", "mysql://x", "log"}, "expected sqlite:PATH or postgresql://"},
      {{"--database", "sqlite:", "log"}, "sqlite: needs a path"},
      {{"--database", db, "hide-run", "1"}, "needs --reason TEXT"},
      {{"--database", db, "hide-run", "1", "--reason", "   "}, "--reason: say why"},
      {{"--database", db, "hide-run", "1", "--reason", "two\nlines"}, "one line of text"},
      {{"--database", db, "hide-run", "--reason", "x"}, "usage: zelvoro-score-admin hide-run ID"},
      {{"--database", db, "hide-run", "1", "2", "--reason", "x"}, "usage:"},
      {{"--database", db, "hide-run", "one", "--reason", "x"}, "a run id is a whole number"},
      {{"--database", db, "hide-run", "0", "--reason", "x"}, "a run id is a whole number"},
      {{"--database", db, "log", "--reason", "x"}, "takes no --reason"},
      {{"--database", db, "hide-run", "7", "--reason", "x"}, "no run 7"},
      {{"--database", db, "clear-flags", "7", "--reason", "x"}, "no run 7"},
      {{"--database", db, "ban-player", "12ab", "--reason", "x"}, "a public id is 8 hex digits"},
      {{"--database", db, "ban-player", "0123456789", "--reason", "x"},
       "no player has the public id 0123456789"},
      {{"--database", db, "--config", dir.path() + "/c", "log"}, "give one of them"},
      {{"--config", dir.path() + "/none.conf", "log"}, "cannot read"},
      {{"--reason"}, "--reason needs a value"},
  };
  for (const auto& k : cases) {
    const Ran r = admin(k.args);
    EXPECT_EQ(r.status, 2) << k.says << ": " << r.err;
    EXPECT_TRUE(oneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find(k.says), std::string::npos) << r.err;
    // Errors belong on standard error alone.
    EXPECT_EQ(r.out, "") << k.says;
  }
  const Ran help = admin({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("rename-player PUBLIC_ID NAME --reason TEXT"), std::string::npos);
}

TEST(ScoreAdmin, ADatabaseThatCannotBeReachedExits1) {
  ScratchDir dir;
  // In the last case libpq takes a host that begins with a slash as the folder of a Unix socket.
  // No server listens in the scratch folder, and the timeout bounds the attempt.
  const std::string cases[] = {
      "sqlite:" + dir.path() + "/no-such.db",
      "sqlite:" + dir.path(),  // a folder
      "postgresql:///nothing?host=" + dir.path() + "&connect_timeout=2",
  };
  for (const std::string& url : cases) {
    const Ran r = admin({"--database", url, "flagged"});
    EXPECT_EQ(r.status, 1) << url << ": " << r.err;
    EXPECT_TRUE(oneLine(r.err)) << r.err;
  }
  // Nothing was made where nothing was.
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/no-such.db"));
}

TEST(ScoreAdmin, TheServersConfigurationFileNamesTheDatabase) {
  ScratchDir dir;
  const std::string db = "sqlite:" + dir.path() + "/scores.db";
  openScoreStore(db);
  const struct {
    const char* what;
    std::string text;
    int status;
  } configs[] = {
      {"as installed", "# settings\nLISTEN=127.0.0.1:8080\nDATABASE=" + db + "\nWORKERS=2\n", 0},
      {"in quotes", "DATABASE=\"" + db + "\"\n", 0},
      {"without one", "LISTEN=127.0.0.1:8080\n", 2},
  };
  for (const auto& k : configs) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool starts. Opening it truncates the file, so nothing of the case before remains.
    std::ofstream(dir.path() + "/score-server.conf") << k.text;
    const Ran r = admin({"--config", dir.path() + "/score-server.conf", "log"});
    EXPECT_EQ(r.status, k.status) << k.what << ": " << r.err;
    if (k.status == 0) {
      EXPECT_EQ(r.out, "no moderation yet\n") << k.what;
    }
  }
}

// Two servers on one database, and the tool beside them.
class ScoreAdminShared : public ::testing::TestWithParam<std::string> {
 protected:
  // A skip in SetUp also keeps the test body from running, so the body may use db_ without
  // checking it.
  void SetUp() override {
    db_ = TestDatabase::make(GetParam());
    if (!db_) GTEST_SKIP() << "no PostgreSQL test cluster (ctest starts one)";
  }
  // The database option goes in front of the command. The arguments are taken by value, so the
  // caller's list is untouched.
  Ran act(std::vector<std::string> args) {
    args.insert(args.begin(), {"--database", db_->url()});
    return admin(args);
  }
  std::unique_ptr<TestDatabase> db_;
};

// Asks this one server for the board anew on each call and keeps its order, so comparing two
// servers compares their ranking too.
std::vector<std::string> names(RunningScoreServer& s, int mode = 0) {
  std::vector<std::string> out;
  auto r = s.client()->Get("/api/v1/boards/" + std::to_string(mode));
  const json board = json::parse(r->body);
  for (const auto& e : board["entries"]) out.push_back(e["name"]);
  return out;
}

// The body is no real replay but the key under which the fake verifier was given its verdict.
httplib::Result post(RunningScoreServer& s, const std::string& body, const httplib::Headers& h) {
  return s.client()->Post("/api/v1/runs", h, body, "application/octet-stream");
}

TEST_P(ScoreAdminShared, WhatModeratorsDoShowsOnEveryInstanceAtOnce) {
  FakeVerifier v;
  ReplayVerdict bot = okVerdict(0, 900);
  bot.flags = {"strokes like clockwork: 40 presses in a row 5 steps apart"};
  v.add("ann bot", bot);
  v.add("ann", okVerdict(0, 400));
  v.add("eve", okVerdict(0, 600));
  v.add("eve rush", okVerdict(2, 50));
  v.add("eve again", okVerdict(0, 700));
  v.add("rude", okVerdict(0, 500));
  v.add("rude again", okVerdict(0, 100));
  ScoreServerConfig config;
  config.database = db_->url();
  RunningScoreServer one(v.fn(), config), two(v.fn(), config);
  const std::string ann = tokenFor(1), eve = tokenFor(2), rude = tokenFor(3);
  // This must be the first post: the commands below call the flagged run number 1.
  ASSERT_EQ(post(one, "ann bot", postHeaders(ann, "Ann"))->status, 201);
  ASSERT_EQ(post(two, "ann", postHeaders(ann, "Ann"))->status, 201);
  ASSERT_EQ(post(one, "eve", postHeaders(eve, "Eve"))->status, 201);
  ASSERT_EQ(post(one, "eve rush", postHeaders(eve, "Eve"))->status, 201);
  ASSERT_EQ(post(two, "rude", postHeaders(rude, "Rude"))->status, 201);
  // One entry per player, by best score: Ann 900, Eve 600, Rude 500.
  ASSERT_EQ(names(two), (std::vector<std::string>{"Ann", "Eve", "Rude"}));

  // The flagged run, with what was found and where to watch it.
  Ran r = act({"flagged"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("run 1  Classic  score 900  player " + publicPlayerId(ann) + " \"Ann\""),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("watch: /play/#watch=1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("- strokes like clockwork: 40 presses"), std::string::npos) << r.out;

  r = act({"hide-run", "1", "--reason", "a bot's run"});
  ASSERT_EQ(r.status, 0) << r.err;
  // With the 900 hidden, Ann falls back to her 400 and ranks behind 600 and 500.
  EXPECT_EQ(names(one), (std::vector<std::string>{"Eve", "Rude", "Ann"}));
  EXPECT_EQ(names(two), names(one));
  EXPECT_EQ(two.client()->Get("/")->body.find("/api/v1/runs/1/replay"), std::string::npos);
  EXPECT_EQ(act({"flagged"}).out, "no flagged runs\n");

  r = act({"ban-player", publicPlayerId(eve), "--reason", "cheats"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(names(one), (std::vector<std::string>{"Rude", "Ann"}));
  // Eve's only run in mode 2 goes as well: a ban covers every board, not just the one she led.
  EXPECT_TRUE(names(two, 2).empty());
  auto refused = post(two, "eve again", postHeaders(eve, "Eve"));
  EXPECT_EQ(refused->status, 403);
  EXPECT_NE(refused->body.find("banned"), std::string::npos);
  EXPECT_EQ(post(one, "eve again", postHeaders(eve, "Eve"))->status, 403);

  r = act({"rename-player", publicPlayerId(rude), "Ann", "--reason", "offensive"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("this name is taken"), std::string::npos) << r.err;
  // The name is sent as an e followed by a combining diaeresis, and the board must give back the
  // single composed character U+00EB.
  r = act({"rename-player", publicPlayerId(rude), "Zo\u0065\u0308", "--reason", "offensive"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(names(two), (std::vector<std::string>{"Zo\u00EB", "Ann"}));
  // The player's game still sends the old name: the board keeps the new.
  ASSERT_EQ(post(one, "rude again", postHeaders(rude, "Rude"))->status, 201);
  // The new run scores 100, below this player's 500, so the order stays. Had the posted name won,
  // "Rude" would be back.
  EXPECT_EQ(names(one), (std::vector<std::string>{"Zo\u00EB", "Ann"}));

  r = act({"log"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  // Cuts the output at each newline; `end` is set in the condition, before the body and the step
  // use it. Text after the last newline would be dropped.
  for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(r.out.substr(at, end - at));
  // Three lines for four moderation commands: the refused rename to "Ann" leaves no entry.
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_NE(lines[0].find("hide-run run 1  player " + publicPlayerId(ann) +
                          " \"Ann\", Classic, score 900  reason: a bot's run"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("ban-player player " + publicPlayerId(eve) + "  \"Eve\"  reason: cheats"),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find("rename-player player " + publicPlayerId(rude) +
                          "  \"Rude\" to \"Zo\u00EB\"  reason: offensive"),
            std::string::npos)
      << lines[2];
  EXPECT_EQ(lines[0].find_first_of("0123456789"), 0u);  // the time first
}

// The parameter both selects the backend in SetUp and ends the test's name, so it may hold only
// characters that GoogleTest allows in names.
INSTANTIATE_TEST_SUITE_P(Backends, ScoreAdminShared, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace zel
