/*
 * Turns lists of command-line arguments into score server options and compares the result field by
 * field, first with no arguments and then with flags set. Bad arguments have to end in a
 * UsageError whose message is short, fits on one line and says what was expected. Sizes with
 * suffixes are also checked directly through parseByteSize, up to the largest one taken. The tests
 * share no state and start no server.
 */
#include <gtest/gtest.h>

#include "engine/errors.h"
#include "server/score_options.h"

namespace zel {
namespace {

TEST(ScoreServerOptions, DefaultsServeOneMachine) {
  const auto o = parseScoreServerOptions({});
  EXPECT_EQ(o.host, "127.0.0.1");
  EXPECT_EQ(o.port, 8080);
  EXPECT_EQ(o.database, "sqlite:scores.db");
  // 0 stands for no choice made: the flag itself takes 1 to 1024, so this value cannot come from
  // the command line.
  EXPECT_EQ(o.workers, 0);
  EXPECT_EQ(o.queue, 64);
  EXPECT_EQ(o.logTarget, "");
  EXPECT_EQ(o.web, "");
  EXPECT_EQ(o.rules.runsPerAddressHour, 60);
  EXPECT_EQ(o.rules.newPlayersPerAddressDay, 20);
  EXPECT_TRUE(o.rules.trustedProxies.empty());
  // The cast comes before the shift because 2 << 30 is 2147483648, one more than a 32-bit int
  // holds. The 32 << 20 and 256 << 20 below fit without it.
  EXPECT_EQ(o.rules.maxStorageBytes, std::int64_t(2) << 30);
  EXPECT_EQ(o.connections, 4096);
  EXPECT_EQ(o.connectionsPerAddress, 32);
  EXPECT_EQ(o.bodyMemory, std::int64_t(256) << 20);
  EXPECT_EQ(o.rules.playerStorageBytes, 32 << 20);
  EXPECT_EQ(o.rules.addressStorageBytes, 256 << 20);
}

// Every value differs from its default, so a flag that is read but not stored fails here. `--queue
// 0` is accepted, unlike `--workers 0`.
TEST(ScoreServerOptions, EveryFlagIsRead) {
  const auto o = parseScoreServerOptions({"--listen",
                                          "0.0.0.0:9000",
                                          "--database",
                                          "postgresql://scores@db/scores",
                                          "--workers",
                                          "6",
                                          "--queue",
                                          "0",
                                          "--log",
                                          "-",
                                          "--address-runs-per-hour",
                                          "30",
                                          "--address-new-players-per-day",
                                          "5",
                                          "--trust-proxy",
                                          "10.0.0.0/8",
                                          "--trust-proxy",
                                          "::1",
                                          "--max-storage",
                                          "500M",
                                          "--player-storage",
                                          "8M",
                                          "--address-storage",
                                          "1G",
                                          "--web",
                                          "/usr/share/zelvoro/web",
                                          "--connections",
                                          "10000",
                                          "--connections-per-address",
                                          "8",
                                          "--body-memory",
                                          "1G"});
  EXPECT_EQ(o.host, "0.0.0.0");
  EXPECT_EQ(o.port, 9000);
  EXPECT_EQ(o.database, "postgresql://scores@db/scores");
  EXPECT_EQ(o.workers, 6);
  EXPECT_EQ(o.queue, 0);
  EXPECT_EQ(o.logTarget, "-");
  EXPECT_EQ(o.rules.runsPerAddressHour, 30);
  EXPECT_EQ(o.rules.newPlayersPerAddressDay, 5);
  // `--trust-proxy` adds a range each time it is given, in order, where a repeated `--web`
  // replaces the earlier value. The assertion stops the test before the lines below index a list
  // that is too short.
  ASSERT_EQ(o.rules.trustedProxies.size(), 2u);
  EXPECT_TRUE(o.rules.trustedProxies[0].contains(*parseIpAddress("10.200.0.1")));
  EXPECT_FALSE(o.rules.trustedProxies[0].contains(*parseIpAddress("11.0.0.1")));
  // An address without /BITS is a range of just that address, so even its neighbour ::2 is
  // outside.
  EXPECT_TRUE(o.rules.trustedProxies[1].contains(*parseIpAddress("::1")));
  EXPECT_FALSE(o.rules.trustedProxies[1].contains(*parseIpAddress("::2")));
  EXPECT_EQ(o.rules.maxStorageBytes, 500 << 20);
  EXPECT_EQ(o.rules.playerStorageBytes, 8 << 20);
  EXPECT_EQ(o.rules.addressStorageBytes, std::int64_t(1) << 30);
  EXPECT_EQ(o.web, "/usr/share/zelvoro/web");
  EXPECT_EQ(o.connections, 10000);
  EXPECT_EQ(o.connectionsPerAddress, 8);
  EXPECT_EQ(o.bodyMemory, std::int64_t(1) << 30);
  // What the unit passes when the configuration sets WEB= to nothing.
  EXPECT_EQ(parseScoreServerOptions({"--web", "/srv/web", "--web", ""}).web, "");

  // The brackets set the address apart from the port and are not part of the host. Without them
  // "::1:80" could be read in more than one way, and the next test has it refused. Port 0 is in
  // range; on binding, it asks the system for a free port.
  const auto v6 = parseScoreServerOptions({"--listen", "[::1]:0"});
  EXPECT_EQ(v6.host, "::1");
  EXPECT_EQ(v6.port, 0);
  EXPECT_TRUE(parseScoreServerOptions({"--help"}).help);
  EXPECT_TRUE(parseScoreServerOptions({"--version"}).version);
}

TEST(ScoreServerOptions, BadFlagsAreOneLineUsageErrors) {
  const struct {
    std::vector<std::string> args;
    // Part of the message, enough to tell which check refused the arguments. Where the value is
    // quoted back, as in "got '2X'", the user sees what was read.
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
      {{"--address-runs-per-hour", "0"}, "from 1 to 1000000"},
      {{"--address-new-players-per-day", "many"}, "got 'many'"},
      {{"--trust-proxy", "10.0.0.0/33"}, "expected ADDR or ADDR/BITS, got '10.0.0.0/33'"},
      {{"--trust-proxy", "::1/129"}, "expected ADDR or ADDR/BITS"},
      {{"--trust-proxy", "proxy.example"}, "expected ADDR or ADDR/BITS"},
      {{"--trust-proxy", "10.0.0.0/"}, "expected ADDR or ADDR/BITS"},
      {{"--trust-proxy"}, "--trust-proxy needs a value"},
      {{"--max-storage", "2X"}, "expected a size like 500M or 2G, got '2X'"},
      {{"--max-storage", "0"}, "expected a size"},
      {{"--max-storage", "-1G"}, "expected a size"},
      {{"--max-storage", "2GB"}, "expected a size"},
      {{"--max-storage", "9999999T"}, "expected a size"},
      {{"--connections", "8"}, "from 16 to 1000000"},
      {{"--connections-per-address", "0"}, "from 1 to 1000000"},
      {{"--body-memory", "32M"}, "expected a size from 64M to 1T, got '32M'"},
      {{"--body-memory", "lots"}, "expected a size from 64M to 1T"},
      {{"--player-storage", "0"}, "--player-storage: expected a size"},
      {{"--address-storage", "lots"}, "--address-storage: expected a size"},
  };
  for (const auto& c : cases) {
    try {
      // The result is dropped since only the exception matters. Returning at all means that bad
      // arguments were accepted, which the next line reports.
      parseScoreServerOptions(c.args);
      ADD_FAILURE() << "accepted " << c.args[0];
    } catch (const UsageError& e) {
      const std::string msg = e.what();
      EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
      EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
      // Holds even for the database value of 500 letters, which has to be cut short with "..." to
      // fit.
      EXPECT_LT(msg.size(), 200u) << msg;
    }
  }
}

// Suffixes count in powers of 1024 and in either case: 4k is 4 * 1024 = 4096, and 2g equals 2G. A
// number without a suffix is in bytes.
TEST(ScoreServerOptions, SizesTakeBinarySuffixes) {
  const struct {
    const char* text;
    std::int64_t bytes;
  } cases[] = {{"1", 1},          {"4k", 4096},      {"500M", 500LL << 20},  {"2G", 2LL << 30},
               {"2g", 2LL << 30}, {"3T", 3LL << 40}, {"4194304T", 1LL << 62}};
  for (const auto& c : cases) EXPECT_EQ(parseByteSize(c.text), c.bytes) << c.text;
  // 4194304T is 2^22 * 2^40 = 2^62, the last row above. One T more is refused although it would
  // still fit in 64 bits with a sign, so the limit is 2^62 and not the largest value of the type.
  EXPECT_FALSE(parseByteSize("4194305T"));
}

}  // namespace
}  // namespace zel
