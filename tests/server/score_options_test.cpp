#include <gtest/gtest.h>

#include "platform/errors.h"
#include "server/score_options.h"

namespace zel {
namespace {

TEST(ScoreServerOptions, DefaultsServeOneMachine) {
  const auto o = parseScoreServerOptions({});
  EXPECT_EQ(o.host, "127.0.0.1");
  EXPECT_EQ(o.port, 8080);
  EXPECT_EQ(o.database, "sqlite:scores.db");
  EXPECT_EQ(o.workers, 0);
  EXPECT_EQ(o.queue, 64);
  EXPECT_EQ(o.logTarget, "");
}

TEST(ScoreServerOptions, EveryFlagIsRead) {
  const auto o = parseScoreServerOptions({"--listen", "0.0.0.0:9000", "--database",
                                          "postgresql://scores@db/scores", "--workers", "6",
                                          "--queue", "0", "--log", "-"});
  EXPECT_EQ(o.host, "0.0.0.0");
  EXPECT_EQ(o.port, 9000);
  EXPECT_EQ(o.database, "postgresql://scores@db/scores");
  EXPECT_EQ(o.workers, 6);
  EXPECT_EQ(o.queue, 0);
  EXPECT_EQ(o.logTarget, "-");

  const auto v6 = parseScoreServerOptions({"--listen", "[::1]:0"});
  EXPECT_EQ(v6.host, "::1");
  EXPECT_EQ(v6.port, 0);
  EXPECT_TRUE(parseScoreServerOptions({"--help"}).help);
  EXPECT_TRUE(parseScoreServerOptions({"--version"}).version);
}

TEST(ScoreServerOptions, BadFlagsAreOneLineUsageErrors) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--port", "80"}, "unknown option '--port'"},
      {{"--listen"}, "--listen needs a value"},
      {{"--listen", "8080"}, "expected ADDR:PORT"},
      {{"--listen", ":8080"}, "expected ADDR:PORT"},
      {{"--listen", "127.0.0.1:65536"}, "from 0 to 65535"},
      {{"--listen", "127.0.0.1:http"}, "got 'http'"},
      {{"--listen", "::1:80"}, "in brackets"},
      {{"--listen", "[::1:80"}, "expected ADDR:PORT"},
      {{"--database", "mysql://x"}, "expected sqlite:PATH or postgresql://"},
      {{"--database", "sqlite:"}, "needs a path"},
      {{"--workers", "0"}, "from 1 to 1024"},
      {{"--workers", "-3"}, "from 1 to 1024"},
      {{"--queue", "lots"}, "got 'lots'"},
      {{"--log", ""}, "--log needs a file or -"},
      {{"--database", std::string(500, 'x')}, "..."},
  };
  for (const auto& c : cases) {
    try {
      parseScoreServerOptions(c.args);
      ADD_FAILURE() << "accepted " << c.args[0];
    } catch (const UsageError& e) {
      const std::string msg = e.what();
      EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
      EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
      EXPECT_LT(msg.size(), 200u) << msg;
    }
  }
}

}  // namespace
}  // namespace zel
