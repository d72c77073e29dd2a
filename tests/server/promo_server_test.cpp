// The promotion server: what it serves, and everything it keeps to itself.
#include "server/promo_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "support/test_world.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh promo folder and a running server on a loopback port. The server runs on
// its own thread and its log callback fills `lines`, so a test calls stopServing before it counts
// them.
class PromoServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.path() + "/promo";
    fs::create_directories(root + "/sub");
    put("_house_aYRT3.png", "PNGBYTES");
    put("_house_aYRT3.php", "com.yrtgames.luma\n");
    put("_house_iYRT11.php", "id123456789012\n");
    // From here on the files exist but must not be served, so a 404 for one is a refusal and not a
    // missing file.
    put("_house_aYRT12.png", "not a slot");
    put("_house_aYRT01.png", "not a slot either");
    put("secret.txt", "secret");
    put("sub/_house_aYRT5.png", "in a sub-folder");
    // Lies beside the promo folder, so both the link and a ../ path lead to a real file.
    std::ofstream(dir.path() + "/outside.txt") << "outside";
    fs::create_symlink(dir.path() + "/outside.txt", root + "/_house_aYRT4.png");
    server = std::make_unique<PromoServer>(root, [this](const std::string& line) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
    });
    // Port 0 lets the system pick a free one. Binding comes before the thread starts, so the test
    // knows the port before its first request.
    port = server->bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    thread = std::thread([this] { server->run(); });
  }
  void TearDown() override { stopServing(); }
  // Every request's log line is written by the time this returns: the
  // server logs a request after its answer has gone out.
  void stopServing() {
    // Stop has to come before join, which waits for run() to return. A test may have called this
    // already when TearDown does; the joinable check then skips a second join, which would throw.
    server->stop();
    if (thread.joinable()) thread.join();
  }
  void put(const std::string& name, const std::string& text) const {
    std::ofstream(root + "/" + name, std::ios::binary) << text;
  }

  test::TempDir dir;
  std::string root;
  std::unique_ptr<PromoServer> server;
  int port = 0;
  std::thread thread;
  std::mutex mutex;
  std::vector<std::string> lines;
};

TEST_F(PromoServerTest, ServesSlotFilesAndNothingElse) {
  httplib::Client client("127.0.0.1", port);
  struct Case {
    std::string method;
    std::string path;
    int status;
    std::string body;
  };
  // The GET of the aYRT3 picture must stay first, as lines[0] is compared with it below. In the
  // encoded paths %2e is a dot and %2f a slash, so the last one decodes to ../outside.txt.
  const std::vector<Case> cases = {
      {"GET", "/app_promo/_house_aYRT3.png", 200, "PNGBYTES"},
      {"POST", "/app_promo/_house_aYRT3.php", 200, "com.yrtgames.luma\n"},
      {"POST", "/app_promo/_house_iYRT11.php", 200, "id123456789012\n"},
      {"GET", "/app_promo/_house_aYRT3.php", 404, ""},   // identifiers by POST only
      {"POST", "/app_promo/_house_aYRT3.png", 404, ""},  // pictures by GET only
      {"GET", "/app_promo/", 404, ""},                   // no listing
      {"GET", "/", 404, ""},
      {"GET", "/_house_aYRT3.png", 404, ""},  // only under the base path
      {"GET", "/app_promo/secret.txt", 404, ""},
      {"GET", "/app_promo/_house_aYRT12.png", 404, ""},  // no slot 12
      {"GET", "/app_promo/_house_aYRT01.png", 404, ""},  // no leading zeros
      {"GET", "/app_promo/_house_aYRT4.png", 404, ""},   // a link out of the folder
      {"GET", "/app_promo/sub/_house_aYRT5.png", 404, ""},
      {"GET", "/app_promo/../outside.txt", 404, ""},
      {"GET", "/app_promo/%2e%2e/outside.txt", 404, ""},
      {"GET", "/app_promo/%2e%2e%2foutside.txt", 404, ""},
      {"PUT", "/app_promo/_house_aYRT3.png", 405, ""},
      {"DELETE", "/app_promo/_house_aYRT3.png", 405, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    httplib::Result r = c.method == "GET"    ? client.Get(c.path)
                        : c.method == "POST" ? client.Post(c.path, "", "text/plain")
                        : c.method == "PUT"  ? client.Put(c.path, "x", "text/plain")
                                             : client.Delete(c.path);
    // False only when no answer came at all; a 404 or 405 is still a result.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    // The empty bodies in the other rows are not compared.
    if (c.status == 200) {
      EXPECT_EQ(r->body, c.body);
    }
  }
  // One line a request, saying what was asked and answered.
  stopServing();
  std::lock_guard lock(mutex);
  ASSERT_EQ(lines.size(), cases.size());
  // rfind from position 0 matches only at the start, so the line may go on after the address. The
  // 8 bytes are the length of PNGBYTES.
  EXPECT_EQ(lines[0].rfind("GET /app_promo/_house_aYRT3.png 200 8 bytes from 127.0.0.1", 0), 0u)
      << lines[0];
  for (const std::string& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST_F(PromoServerTest, SaysItsBaseAddress) {
  EXPECT_EQ(server->baseAddress(), "http://127.0.0.1:" + std::to_string(port) + "/app_promo/");
}

TEST(PromoSlotFiles, TwelveSlotsForEachSystem) {
  // Slots run from 0 to 11 for both the a and the i names. The second argument is the name's last
  // four characters, such as .php for slot 10.
  for (const char* good :
       {"_house_aYRT0.png", "_house_iYRT9.png", "_house_aYRT10.php", "_house_iYRT11.php"})
    EXPECT_TRUE(promoSlotFile(good, std::string(good).substr(std::string(good).size() - 4)))
        << good;
  for (const char* bad : {"_house_aYRT12.png", "_house_aYRT01.png", "_house_xYRT1.png",
                          "_house_aYRT.png", "_house_aYRT-1.png", "house_aYRT1.png",
                          "_house_aYRT1.png.bak", "../_house_aYRT1.png", "_house_aYRT1 .png"})
    EXPECT_FALSE(promoSlotFile(bad, ".png")) << bad;
}

// The constructor itself throws, so a wrong folder shows before bind or run is called.
TEST(PromoServerRoot, MustBeAFolder) {
  EXPECT_THROW(PromoServer("/nonexistent/promo", {}), std::runtime_error);
}

}  // namespace
}  // namespace zel
