// The nginx configuration of the operator's manual (docs/server.md) in front
// of a score server, as the manual gives it (but for TLS and the ports), under
// a load from many client addresses: nothing is answered 502 or 503, and each
// post counts against its client, not the proxy.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/player_identity.h"
#include "server/score_fixture.h"
#include "server/score_raw_client.h"
#include "support/http_fixture.h"

namespace zel {
namespace {

using namespace std::chrono_literals;
using test::askFrom;
using test::FakeVerifier;
using test::okVerdict;
using test::RawClient;
using test::RunningScoreServer;
using test::tokenFor;
using Clock = std::chrono::steady_clock;

constexpr const char* kNginx = "/usr/sbin/nginx";

std::string fileText(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// The manual's nginx block, made to listen on `listen` without TLS and to
// pass to the server on `upstream`.
std::string documentedConfiguration(int listen, int upstream) {
  const std::string manual =
      fileText(std::filesystem::path(ZELVORO_SOURCE_DIR) / "docs" / "server.md");
  const auto start = manual.find("```nginx\n");
  if (start == std::string::npos) return "";
  const auto end = manual.find("```\n", start + 9);
  std::string block = manual.substr(start + 9, end - start - 9);
  std::string out;
  std::istringstream lines(block);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("ssl_certificate") != std::string::npos) continue;
    out += line + "\n";
  }
  replaceAll(out, "listen 443 ssl;", "listen 127.0.0.1:" + std::to_string(listen) + ";");
  replaceAll(out, "127.0.0.1:8080", "127.0.0.1:" + std::to_string(upstream));
  return out;
}

// nginx in the foreground, with its files in a scratch folder; stopped
// when the test ends, pass or fail.
class Nginx {
 public:
  Nginx(const std::string& http, const test::ScratchDir& dir) : dir_(dir.path()) {
    const std::string d = dir.path();
    std::ofstream conf(d + "/nginx.conf");
    conf << (::geteuid() == 0 ? "user root;\n" : "") << "daemon off;\nmaster_process on;\n"
         << "worker_processes 2;\npid " << d << "/nginx.pid;\nerror_log " << d
         << "/error.log warn;\nevents { worker_connections 4096; }\nhttp {\n"
         << "access_log off;\nclient_body_temp_path " << d << "/body;\nproxy_temp_path " << d
         << "/proxy;\n"
         << http << "}\n";
    conf.close();
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string c = d + "/nginx.conf", e = d + "/error.log";
      ::execl(kNginx, kNginx, "-p", d.c_str(), "-e", e.c_str(), "-c", c.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Nginx() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (const auto until = Clock::now() + 10s; Clock::now() < until;) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(10ms);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // Whether it takes connections on `port` before long.
  bool listening(int port) {
    for (const auto until = Clock::now() + 20s; Clock::now() < until;) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      if (RawClient(port).connected()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  std::string errors() const { return fileText(dir_ + "/error.log"); }

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

TEST(ScoreServerNginx, TheDocumentedConfigurationTakesALoadFromManyAddresses) {
  if (::access(kNginx, X_OK) != 0)
    GTEST_SKIP() << "no nginx here (tools/install-deps.sh installs it)";
  // More clients at once than one address's share of the server's
  // connections: the proxy speaks for all of them.
  constexpr int kClients = 48, kEach = 6;
  FakeVerifier v;
  for (int c = 0; c < kClients; ++c)
    for (int i = 0; i < kEach; ++i)
      v.add("run " + std::to_string(c) + " " + std::to_string(i), okVerdict(0, c * kEach + i));
  v.delay(20ms);  // posts overlap
  ScoreServerConfig config;
  config.rules.trustedProxies.push_back(*parseIpRange("127.0.0.1"));
  RunningScoreServer server(v.fn(), config);

  const int port = test::closedPort();
  const std::string http = documentedConfiguration(port, server.port());
  ASSERT_NE(http, "") << "docs/server.md has no nginx block";
  test::ScratchDir dir;
  Nginx nginx(http, dir);
  ASSERT_TRUE(nginx.listening(port)) << nginx.errors();

  std::mutex mutex;
  std::map<int, int> statuses;
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      const std::string from = "127.0.6." + std::to_string(1 + c);
      for (int i = 0; i < kEach; ++i) {
        const std::string body = "run " + std::to_string(c) + " " + std::to_string(i);
        // Each token under the game's default name for it, its own.
        const std::string token = tokenFor(c * kEach + i);
        const std::string request =
            i % 2 ? "GET /api/v1/boards/0 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
                  : "POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                    "Authorization: Bearer " +
                        token + "\r\nX-Player-Name: " + defaultPlayerName(publicPlayerId(token)) +
                        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        const int status = askFrom(port, from, request, 30s);
        std::lock_guard lock(mutex);
        ++statuses[status];
      }
    });
  for (auto& t : clients) t.join();

  const int posts = kClients * ((kEach + 1) / 2), reads = kClients * kEach - posts;
  std::string seen;
  for (const auto& [status, n] : statuses)
    seen += std::to_string(status) + ": " + std::to_string(n) + "  ";
  EXPECT_EQ(statuses[201], posts) << seen << nginx.errors();
  EXPECT_EQ(statuses[200], reads) << seen << nginx.errors();
  const std::string log = server.log();
  EXPECT_NE(log.find("post from 127.0.6.48: 201"), std::string::npos) << log;
  EXPECT_EQ(log.find("post from 127.0.0.1:"), std::string::npos) << log;
}

}  // namespace
}  // namespace zel
