// The game's web build as the score server program serves it at /play/,
// over loopback: types, policy, caching, compression, the folder's edges,
// and the boards page's links into the game.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/digest.h"
#include "server/score_fixture.h"
#include "server/score_store.h"
#include "server/score_web.h"

// Runs the real score server program on a loopback port and compares what it sends, bytes and
// headers, with files the tests wrote to a scratch folder. The fixture writes good files, links
// and secrets first, the program is then spawned on that folder, and each request goes over a
// socket of its own and comes back parsed into an Answer. Expected bodies, lengths and tags are
// computed from the files on disk, and the server's log file shows what it left out. The program
// is spawned with this process's environment, which posix_spawn has to be handed explicitly.
extern char** environ;

namespace zel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The parent folders come first because ofstream creates none. The stream is a temporary, so the
// file is flushed and closed when the statement ends and the next step can read it, change its
// mode or link to it. A string with NUL bytes is written whole.
void write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An answer read off the wire, as the server sent it.
struct Answer {
  // Stays -1 when the connection fails or what came back has no whole HTTP header block.
  int status = -1;
  // A name sent twice keeps its last value.
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  // A missing header reads as an empty string, so comparing with "" is how the tests check that a
  // header was not sent.
  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// One request of exactly these bytes on a connection of its own: no client
// library tidies the target up on the way.
Answer raw(int port, const std::string& method, const std::string& target,
           const std::vector<std::string>& headers = {}) {
  Answer a;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    if (fd >= 0) ::close(fd);
    return a;
  }
  // The target goes in as given, so "/play/../secret.txt" reaches the server with its dots. Each
  // extra header is passed without its line end, which is added here.
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& h : headers) request += h + "\r\n";
  // With this the server closes after one answer, so the loop below can read to the end of the
  // stream without trusting Content-Length. A body wrongly sent after a HEAD would show up too.
  request += "Connection: close\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string got;
  // One deadline for the whole answer: the time left is worked out again before each wait, so an
  // answer that trickles in cannot stretch it.
  const auto by = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(by - Clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[16384];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  const auto end = got.find("\r\n\r\n");
  // rfind from position 0 only tests the prefix. An answer cut off inside its headers counts as
  // none.
  if (got.rfind("HTTP/1.", 0) != 0 || end == std::string::npos) return a;
  // "HTTP/1.1 " is nine characters, so the number starts at offset 9: "HTTP/1.1 304 Not Modified"
  // gives 304.
  a.status = std::atoi(got.c_str() + 9);
  std::istringstream lines(got.substr(0, end));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    // getline splits at the line feed and leaves the carriage return. The last header has none,
    // since the text was cut just before the blank line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    // tolower is undefined for negative values other than EOF, and a plain char may be negative,
    // hence the cast to unsigned char.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    a.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
  }
  // Skips the four bytes of the blank line. Nothing is decoded, so a gzipped body stays gzipped
  // for the caller to inspect.
  a.body = got.substr(end + 4);
  return a;
}

// The score server program on a free loopback port, stopped by its own id
// when the test ends, pass or fail.
class ServerProgram {
 public:
  // A start that fails is not reported from here: port() stays -1, so a test asserts that it is
  // above 0 before its first request.
  explicit ServerProgram(std::vector<std::string> args) {
#ifdef ZELVORO_SCORE_SERVER
    // Port 0 lets the system pick a free port, which is then read from the program's output.
    std::vector<std::string> all = {ZELVORO_SCORE_SERVER, "--listen", "127.0.0.1:0", "--log",
                                    (fs::path(dir_.path()) / "log").string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `all`, which must not change or go away until the
    // spawn is done.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    // Close-on-exec keeps the pipe's own descriptors out of the program. The copy made onto
    // descriptor 1 does not carry that flag, so standard output stays open there.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // posix_spawn returns an error number and may leave the id unset on failure. Putting -1 back
    // keeps the destructor from signalling some other process.
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // It prints its address once it listens.
    std::string said;
    const auto by = Clock::now() + std::chrono::seconds(60);
    // Ends at the first whole line, at the deadline, or when the pipe closes. The last works
    // because this process has closed its own write end: if the program dies early, read returns 0
    // instead of waiting out the minute.
    while (pid_ > 0 && said.find('\n') == std::string::npos && Clock::now() < by) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      said.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    const auto at = said.find("127.0.0.1:");
    if (at != std::string::npos) port_ = std::atoi(said.c_str() + at + 10);
#endif
  }
  ~ServerProgram() {
    // kill with 0 or -1 would signal the whole process group or every process this user may
    // signal, so a program that did not start must stop here.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Gives the program 200 waits of 50 ms, about 10 s, to end after SIGTERM. A nonzero result
    // means it has been reaped.
    for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Returns 0 only while the child still runs. If the loop has already reaped it, this call
    // fails with -1 and SIGKILL is not sent to an id that may no longer be its own.
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  // A copy would signal and wait for the same process a second time.
  ServerProgram(const ServerProgram&) = delete;
  ServerProgram& operator=(const ServerProgram&) = delete;

  int port() const {
    return port_;
  }
  // Reads the file afresh on each call, so it shows what the program has written up to now.
  std::string log() const {
    return slurp(fs::path(dir_.path()) / "log");
  }
  Answer get(const std::string& target, const std::vector<std::string>& headers = {}) const {
    return raw(port_, "GET", target, headers);
  }

 private:
  // Holds the log. The destructor's body has stopped and reaped the program before this member is
  // destroyed.
  test::ScratchDir dir_;
  pid_t pid_ = -1;
  int port_ = -1;
};

// A web build as the game's would look, a file of every kind, beside a
// secret the server must never give out.
struct WebFixture {
  WebFixture() {
    // The padding here and the repeated text below give gzip something to shrink, which the
    // compression test relies on when it compares sizes.
    write(web / "index.html", "<!doctype html><title>Zelvoro</title>" + std::string(4000, ' '));
    write(web / "zelvoro.js", "console.log('loader');\n" + repeated("var a = 1;\n", 500));
    write(web / "zelvoro.mjs", repeated("export const verify = 1;\n", 200));
    // The length 8 is needed because the literal starts with a NUL: taken as a C string it would
    // be empty. The font files below do the same.
    write(web / "zelvoro.wasm", std::string("\0asm\1\0\0\0", 8) + repeated("wasm body ", 3000));
    write(web / "pictures/menu/ball.svg",
          "<svg xmlns=\"http://www.w3.org/2000/svg\">" + repeated("<g/>", 300) + "</svg>");
    write(web / "DejaVuSans-Bold.ttf", repeated(std::string("\0\1\0\0glyf", 8), 800));
    write(web / "font.woff2", "wOF2" + repeated("x", 400));
    write(web / "sprites.json", "{\"sprites\": [" + repeated("{}, ", 300) + "{}]}");
    write(web / "icon.png", std::string("\x89PNG\r\n\x1a\n", 8) + repeated("p", 2000));
    write(web / "page.css", repeated("body { margin: 0; }\n", 100));
    write(web / "notes.xyz", "what is this");
    write(web / "README", "no extension");
    write(web / ".hidden", "a dot file");
    write(web / ".git/config", "a dot folder");
    // Private to the server's user, as its database is: no link gives it out.
    write(fs::path(scratch.path()) / "secret.txt", kSecret);
    fs::permissions(fs::path(scratch.path()) / "secret.txt",
                    fs::perms::owner_read | fs::perms::owner_write);
    write(fs::path(scratch.path()) / "other/index.html", kSecret);
    // The link sits inside the folder but leads to an owner-only file outside it. The server is
    // expected to leave it out and name it in its log.
    fs::create_symlink(fs::path(scratch.path()) / "secret.txt", web / "out-link.txt");
    // A file another package ships for everyone, as the system's font is
    // (the scratch folder, private to its owner, opened for it).
    fs::permissions(scratch.path(), fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
    write(fs::path(scratch.path()) / "shared/Shared-Bold.ttf",
          repeated(std::string("\0\1\0\0shared", 10), 400));
    fs::permissions(fs::path(scratch.path()) / "shared/Shared-Bold.ttf",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read);
    // Readable by all in itself, but in a folder only its owner may enter.
    write(fs::path(scratch.path()) / "closed/Closed.ttf", kSecret);
    // Set after the file is written. Judging Closed.ttf by its own mode is not enough: the folder
    // on the way to it shuts other users out.
    fs::permissions(fs::path(scratch.path()) / "closed", fs::perms::owner_all);
    fs::create_symlink(fs::path(scratch.path()) / "closed/Closed.ttf", web / "closed-link.ttf");
    fs::create_directories(web / "fonts");
    // A relative link resolves from the folder it lies in: from web/fonts, two steps up is the
    // scratch folder. This one leads outside too, yet is served, as its target is open to all
    // users.
    fs::create_symlink("../../shared/Shared-Bold.ttf", web / "fonts/Shared-Bold.ttf");
    fs::create_symlink(fs::path(scratch.path()) / "other", web / "out-folder");
    // A link whose target stays inside the folder is served like the file itself.
    fs::create_symlink(web / "zelvoro.js", web / "in-link.js");
    // A name that carries its bytes' hash, and one whose hex part is not it.
    const std::string hashed = repeated("hashed();\n", 300);
    // The name takes the first 12 hex digits of the contents' SHA-256. The file after it has the
    // same bytes under other digits, so any difference in caching comes from the name alone.
    hashedName = "app." + sha256Hex(hashed).substr(0, 12) + ".js";
    write(web / hashedName, hashed);
    write(web / "app.0123456789ab.js", hashed);
  }

  static std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  }

  // Written to several files outside the web folder; finding it in an answer means the server went
  // past the folder's edge.
  static constexpr const char* kSecret = "SECRET-OUTSIDE-THE-FOLDER";
  // Must be declared before `web`, whose initializer uses its path.
  test::ScratchDir scratch;
  fs::path web = fs::path(scratch.path()) / "web";
  std::string hashedName;
};

// googletest makes a new object for each test, so each has its own folder, database and server
// process.
class ScoreWeb : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef ZELVORO_SCORE_SERVER
    GTEST_SKIP() << "this build has no score server program";
#endif
    server = std::make_unique<ServerProgram>(std::vector<std::string>{
        "--database", "sqlite:" + (fs::path(files.scratch.path()) / "s.db").string(), "--web",
        files.web.string()});
    // A fatal failure in SetUp keeps the test body from running, so the tests need not check the
    // port again. The log is printed as the likeliest place for the reason.
    ASSERT_GT(server->port(), 0) << server->log();
  }

  // Follows links as the server does, so "fonts/Shared-Bold.ttf" gives the bytes of the shared
  // file.
  std::string bytes(const std::string& name) const {
    return slurp(files.web / name);
  }

  // Declared before the server so that it is destroyed after it: the program has stopped before
  // its folder and database go.
  WebFixture files;
  std::unique_ptr<ServerProgram> server;
};

// Compared as a whole string, so order and spacing count. 'wasm-unsafe-eval' lets the page compile
// WebAssembly without also allowing eval of script text.
const std::string kPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; "
    "img-src 'self' data: blob:; style-src 'self'; font-src 'self'; frame-ancestors 'none'; "
    "object-src 'none'; base-uri 'none'";

TEST_F(ScoreWeb, EachFileComesWithItsTypeThePolicyAndItsHash) {
  const struct {
    const char* path;
    const char* file;
    const char* type;
  } cases[] = {
      {"/play/", "index.html", "text/html; charset=utf-8"},
      {"/play/index.html", "index.html", "text/html; charset=utf-8"},
      {"/play/zelvoro.js", "zelvoro.js", "text/javascript; charset=utf-8"},
      {"/play/zelvoro.mjs", "zelvoro.mjs", "text/javascript; charset=utf-8"},
      {"/play/zelvoro.wasm", "zelvoro.wasm", "application/wasm"},
      {"/play/pictures/menu/ball.svg", "pictures/menu/ball.svg", "image/svg+xml"},
      {"/play/DejaVuSans-Bold.ttf", "DejaVuSans-Bold.ttf", "font/ttf"},
      {"/play/font.woff2", "font.woff2", "font/woff2"},
      {"/play/sprites.json", "sprites.json", "application/json"},
      {"/play/icon.png", "icon.png", "image/png"},
      {"/play/page.css", "page.css", "text/css; charset=utf-8"},
      {"/play/notes.xyz", "notes.xyz", "application/octet-stream"},
      {"/play/README", "README", "application/octet-stream"},
      {"/play/in-link.js", "zelvoro.js", "text/javascript; charset=utf-8"},
      {"/play/fonts/Shared-Bold.ttf", "fonts/Shared-Bold.ttf", "font/ttf"},
      {"/play/%7A%65lvoro.js", "zelvoro.js", "text/javascript; charset=utf-8"},
      {"/play/?watch=3", "index.html", "text/html; charset=utf-8"},
  };
  // `path` is what is asked for and `file` is whose bytes must come back. They differ where the
  // server resolves something: "%7A%65" decodes to "ze", the bare folder means index.html, and a
  // query does not change the file.
  for (const auto& k : cases) {
    for (const char* method : {"GET", "HEAD"}) {
      SCOPED_TRACE(std::string(method) + " " + k.path);
      const Answer a = raw(server->port(), method, k.path);
      ASSERT_EQ(a.status, 200) << a.body;
      EXPECT_EQ(a.header("content-type"), k.type);
      EXPECT_EQ(a.header("content-security-policy"), kPolicy);
      EXPECT_EQ(a.header("x-content-type-options"), "nosniff");
      // The tag is the quoted SHA-256 of the plain bytes; no Accept-Encoding was sent, so the file
      // must come uncompressed.
      EXPECT_EQ(a.header("etag"), "\"" + sha256Hex(bytes(k.file)) + "\"");
      EXPECT_EQ(a.header("content-encoding"), "");
      // HEAD has to state the length a GET would have, although its body is empty.
      EXPECT_EQ(a.header("content-length"), std::to_string(bytes(k.file).size()));
      EXPECT_EQ(a.body, std::string(method) == "GET" ? bytes(k.file) : "");
    }
  }
  // The folder's own address: the page's relative names resolve from it.
  const Answer folder = server->get("/play");
  // From "/play" the relative name "zelvoro.js" would resolve to "/zelvoro.js"; from "/play/" it
  // resolves to "/play/zelvoro.js".
  EXPECT_EQ(folder.status, 301);
  EXPECT_EQ(folder.header("location"), "/play/");
  for (const char* method : {"POST", "PUT", "DELETE"}) {
    const Answer a = raw(server->port(), method, "/play/index.html", {"Content-Length: 0"});
    EXPECT_EQ(a.status, 405) << method;
    EXPECT_EQ(a.header("allow"), "GET, HEAD") << method;
  }
  // The rest of the server is where it was.
  EXPECT_EQ(server->get("/healthz").status, 200);
  // Shares the letters of "/play" but is another path, so a bare prefix match would be wrong.
  EXPECT_EQ(server->get("/playground").status, 404);
}

TEST_F(ScoreWeb, TheHashMakesRepeatsCheapAndHashedNamesCachedForGood) {
  const Answer first = server->get("/play/zelvoro.wasm");
  ASSERT_EQ(first.status, 200);
  const std::string tag = first.header("etag");
  EXPECT_EQ(first.header("cache-control"), "no-cache");
  EXPECT_EQ(server->get("/play/").header("cache-control"), "no-cache");
  // 31536000 s is 365 days. This is right only because new contents would get a new name; under a
  // fixed name the browser has to ask again, hence no-cache.
  EXPECT_EQ(server->get("/play/" + files.hashedName).header("cache-control"),
            "public, max-age=31536000, immutable");
  // A hex part that is not the file's own hash promises nothing.
  EXPECT_EQ(server->get("/play/app.0123456789ab.js").header("cache-control"), "no-cache");

  const struct {
    std::string ifNoneMatch;
    int status;
  } cases[] = {
      {tag, 304},
      {"W/" + tag, 304},
      {"\"other\", " + tag, 304},
      {"*", 304},
      {"\"other\"", 200},
      {tag.substr(0, tag.size() - 2) + "\"", 200},
      {tag.substr(1, tag.size() - 2), 200},  // unquoted: not an entity tag
      {"\"" + sha256Hex(bytes("zelvoro.js")) + "\"", 200},
  };
  // A match may be weak, anywhere in a list, or "*". The near misses must send the file: the tag
  // less its last hex digit but still quoted, the 64 digits without quotes, and the tag of another
  // file.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.ifNoneMatch);
    const Answer a = server->get("/play/zelvoro.wasm", {"If-None-Match: " + k.ifNoneMatch});
    EXPECT_EQ(a.status, k.status);
    EXPECT_EQ(a.header("etag"), tag);
    if (k.status == 304) {
      EXPECT_EQ(a.body, "");
      // A 304 describes no body, but it repeats the tag and the caching rule so that the client
      // can refresh its stored copy.
      EXPECT_EQ(a.header("content-type"), "");
      EXPECT_EQ(a.header("cache-control"), "no-cache");
    } else {
      EXPECT_EQ(a.body, bytes("zelvoro.wasm"));
    }
  }
}

TEST_F(ScoreWeb, TextAndWasmGoGzippedToClientsThatTakeIt) {
  const struct {
    const char* file;
    bool gzipped;
  } files_[] = {
      {"index.html", true},   {"zelvoro.js", true},          {"zelvoro.mjs", true},
      {"zelvoro.wasm", true}, {"sprites.json", true},        {"pictures/menu/ball.svg", true},
      {"page.css", true},     {"DejaVuSans-Bold.ttf", true}, {"icon.png", false},
      {"font.woff2", false},  {"notes.xyz", false},
  };
  // The files marked false are in formats already compressed, or of a type the server does not
  // know; they must come unchanged even though the client takes gzip.
  for (const auto& f : files_) {
    SCOPED_TRACE(f.file);
    const std::string plain = bytes(f.file);
    const Answer a = server->get(std::string("/play/") + f.file, {"Accept-Encoding: gzip, br"});
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.header("content-encoding"), f.gzipped ? "gzip" : "");
    if (!f.gzipped) {
      EXPECT_EQ(a.body, plain);
      continue;
    }
    // Tells caches that the answer depends on this request header, so a gzipped copy is not handed
    // to a client that cannot read it.
    EXPECT_EQ(a.header("vary"), "Accept-Encoding");
    EXPECT_LT(a.body.size(), plain.size());
    EXPECT_EQ(gunzipBytes(a.body, plain.size()), plain);
    // The gzip form is a representation of its own, with its own tag.
    const std::string tag = a.header("etag");
    // With one tag for both forms, a client holding the plain bytes could be told that they match
    // the gzipped ones.
    EXPECT_NE(tag, "\"" + sha256Hex(plain) + "\"");
    EXPECT_EQ(server
                  ->get(std::string("/play/") + f.file,
                        {"Accept-Encoding: gzip", "If-None-Match: " + tag})
                  .status,
              304);
    const Answer head =
        raw(server->port(), "HEAD", std::string("/play/") + f.file, {"Accept-Encoding: gzip"});
    // The length of the gzipped form, not of the file.
    EXPECT_EQ(head.header("content-length"), std::to_string(a.body.size()));
  }

  const struct {
    const char* acceptEncoding;
    bool gzip;
  } accepts[] = {
      {"gzip", true},
      {"GZIP;q=0.5", true},
      {"deflate, x-gzip", true},
      {"*", true},
      {"gzip;q=0", false},
      {"gzip;q=0.000, *", false},
      {"identity", false},
      {"br, deflate", false},
      {"*;q=0", false},
      {"gzip;q=nonsense", false},
      {"gzipped", false},
  };
  // A weight of 0 refuses a coding, and a gzip entry outranks "*", so "gzip;q=0.000, *" gets plain
  // bytes. A weight that cannot be read counts as a refusal, and "gzipped" must not match by its
  // first letters.
  for (const auto& k : accepts) {
    SCOPED_TRACE(k.acceptEncoding);
    const Answer a =
        server->get("/play/zelvoro.js", {std::string("Accept-Encoding: ") + k.acceptEncoding});
    EXPECT_EQ(a.header("content-encoding"), k.gzip ? "gzip" : "");
  }
}

TEST(ScoreWebFolder, AGzipBesideAFileIsSentWhenItHoldsThatFile) {
#ifndef ZELVORO_SCORE_SERVER
  GTEST_SKIP() << "this build has no score server program";
#else
  WebFixture files;
  const std::string wasm = slurp(files.web / "zelvoro.wasm");
  // Made by another tool (a faster level): its bytes are not the server's own.
  const std::string faster = [&] {
    write(files.web / "copy.wasm", wasm);
    // -n leaves the name and time out of the output, and -c writes to standard output so the input
    // file stays.
    const std::string cmd = "gzip -1 -n -c " + (files.web / "copy.wasm").string() + " > " +
                            (files.web / "zelvoro.wasm.gz").string();
    // EXPECT, not ASSERT: the ASSERT macros return without a value, which a lambda returning a
    // string does not allow.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return slurp(files.web / "zelvoro.wasm.gz");
  }();
  // If both came out the same, the check below could not tell a file sent as found from one the
  // server compressed itself.
  ASSERT_NE(faster, gzipBytes(wasm));
  // And one that holds other bytes than its file's.
  write(files.web / "zelvoro.js.gz", gzipBytes("alert('not the loader')"));
  ServerProgram server(
      {"--database", "sqlite:" + files.scratch.path() + "/s.db", "--web", files.web.string()});
  ASSERT_GT(server.port(), 0) << server.log();

  EXPECT_EQ(server.get("/play/zelvoro.wasm", {"Accept-Encoding: gzip"}).body, faster);
  // The .gz beside this file unpacks to something else, so the server must send a gzip of the real
  // file and name the odd one in its log.
  const Answer js = server.get("/play/zelvoro.js", {"Accept-Encoding: gzip"});
  EXPECT_EQ(gunzipBytes(js.body, 1 << 20), slurp(files.web / "zelvoro.js"));
  EXPECT_NE(server.log().find("zelvoro.js.gz"), std::string::npos) << server.log();
#endif
}

TEST_F(ScoreWeb, NoRequestReachesAFileOutsideTheFolderOrListsOne) {
  // Dots, slashes and backslashes, plain and percent-encoded, then NULs, links, dot files and
  // folders without an index. "%252e" decodes once to the text "%2e"; only a second decoding would
  // make it a dot.
  const std::string cases[] = {
      "/play/../secret.txt",
      "/play/%2e%2e/secret.txt",
      "/play/%2E%2E%2Fsecret.txt",
      "/play/..%2fsecret.txt",
      "/play/pictures/../../secret.txt",
      "/play/pictures/%2e%2e/%2e%2e/secret.txt",
      "/play/%252e%252e/secret.txt",
      "/play/..\\secret.txt",
      "/play/%5c..%5csecret.txt",
      "/play//etc/passwd",
      "/play/%2Fetc%2Fpasswd",
      "/play/" + fs::path(files.scratch.path()).relative_path().string() + "/secret.txt",
      "/play/index.html%00.png",
      "/play/%00",
      "/play/./index.html",
      "/play/out-link.txt",
      "/play/closed-link.ttf",
      "/play/out-folder/index.html",
      "/play/out-folder/",
      "/play/.hidden",
      "/play/.git/config",
      "/play/pictures",
      "/play/pictures/",
      "/play/pictures/menu/",
      "/play/zelvoro.wasm.gz",
      "/play/nothing.html",
  };
  // Taken before the first request, so the "left out" lines checked at the end can only come from
  // the start.
  const std::string atStart = server->log();
  for (const std::string& target : cases) {
    SCOPED_TRACE(target);
    const Answer a = server->get(target);
    EXPECT_TRUE(a.status == 400 || a.status == 404) << a.status;
    EXPECT_EQ(a.body.find(WebFixture::kSecret), std::string::npos);
    // The one file in pictures/menu; a listing of that folder would name it.
    EXPECT_EQ(a.body.find("ball.svg"), std::string::npos);  // no listing
    // Refusals carry the same policy as files do.
    EXPECT_EQ(a.header("content-security-policy"), kPolicy);
  }
  // What it left out, it said at start.
  EXPECT_NE(atStart.find("left out out-link.txt"), std::string::npos) << atStart;
  EXPECT_NE(atStart.find("left out closed-link.ttf"), std::string::npos) << atStart;
  EXPECT_NE(atStart.find("left out out-folder"), std::string::npos) << atStart;
  // Dot files are no part of a build: left out without a word.
  EXPECT_EQ(atStart.find(".hidden"), std::string::npos) << atStart;
}

// Runs on a fresh board, stored as the server would have stored them.
void storeRuns(const std::string& url, int count) {
  auto store = openScoreStore(url);
  for (int i = 1; i <= count; ++i) {
    NewRun run;
    // Sixteen hex digits and the closing NUL; i = 1 gives "0000000000000001".
    char seed[17];
    std::snprintf(seed, sizeof seed, "%016x", i);
    run.runSeed = seed;
    run.replayHash = sha256Hex(seed);
    run.tokenHash = sha256Hex(test::tokenFor(i));
    run.player = run.tokenHash.substr(0, 8);
    run.name = "Player" + std::to_string(i);
    // Spreads the runs over three modes: a count of 4 gives modes 1, 2, 0 and 1, so no board is
    // empty.
    run.mode = i % 3;
    run.score = 100 * i;
    run.finalScore = run.score;
    run.steps = 900;
    run.gameVersion = "0.1.0";
    run.date = "2026-12-23T20:00:00Z";
    // The base is the instant in `date` as Unix seconds; adding i gives each run its own time.
    run.postedAt = 1798056000 + i;
    run.replay = "replay " + std::to_string(i);
    bool created = false;
    // `created` is not looked at here; the caller counts the runs it finds on the boards.
    store->insertRun(run, created);
  }
}

TEST(ScoreWebPage, RowsLinkToTheirRunInTheGameOnlyWhenTheServerHasIt) {
#ifndef ZELVORO_SCORE_SERVER
  GTEST_SKIP() << "this build has no score server program";
#else
  WebFixture files;
  const std::string url = "sqlite:" + files.scratch.path() + "/s.db";
  storeRuns(url, 4);
  std::vector<std::int64_t> ids;
  {
    // The inner scope ends this use of the store before a server opens the same database.
    auto store = openScoreStore(url);
    for (int m = 0; m < 3; ++m)
      for (const auto& e : store->board(m, 10, 0)) ids.push_back(e.run);
  }
  ASSERT_EQ(ids.size(), 4u);

  // Both rounds use the same database, so only --web can change the page. The first server is
  // stopped at the end of its round, before the second starts.
  for (const bool web : {true, false}) {
    SCOPED_TRACE(web ? "with --web" : "without --web");
    std::vector<std::string> args = {"--database", url};
    if (web) args.insert(args.end(), {"--web", files.web.string()});
    ServerProgram server(args);
    ASSERT_GT(server.port(), 0) << server.log();
    const Answer page = server.get("/");
    ASSERT_EQ(page.status, 200);
    for (const std::int64_t id : ids) {
      const std::string run = std::to_string(id);
      // Comparing "found" with `web` checks both ways: the link must be there with --web and
      // absent without. The closing quote keeps run 1 from matching run 12.
      EXPECT_EQ(page.body.find("href=\"/play/#watch=" + run + "\"") != std::string::npos, web)
          << run;
      // The file stays there for the game's --replay either way.
      EXPECT_NE(page.body.find("href=\"/api/v1/runs/" + run + "/replay\""), std::string::npos);
    }
    EXPECT_EQ(page.body.find(">Play</a>") != std::string::npos, web);
    EXPECT_EQ(page.body.find("href=\"/play/\"") != std::string::npos, web);
    if (!web) {
      // Stricter than the checks above: no mention at all. The "/replay" links do not trip it, as
      // their slash is followed by an r.
      EXPECT_EQ(page.body.find("/play"), std::string::npos);
      EXPECT_EQ(server.get("/play/").status, 404);
    }
  }
#endif
}

struct Ran {
  // Stays -1 if the program could not be run or was ended by a signal.
  int code = -1;
  std::string err;
};

// The redirections apply from left to right: errors go to the pipe first, then normal output is
// dropped, so `err` holds standard error alone. The arguments pass through a shell, so a space or
// special character in them would be taken apart. A server still running after 60 s ends with
// timeout's own code 124, which matches none of the codes expected below.
Ran runProgram(const std::string& args) {
  Ran r;
#ifdef ZELVORO_SCORE_SERVER
  // `timeout` ends a server that did start after all.
  FILE* p = ::popen(
      ("timeout 60 " ZELVORO_SCORE_SERVER " --listen 127.0.0.1:0 " + args + " 2>&1 >/dev/null")
          .c_str(),
      "r");
  if (!p) return r;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) r.err += buf;
  const int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#else
  (void)args;
#endif
  return r;
}

TEST(ScoreWebFolder, AFolderThatCannotBeServedStopsTheStartWithOneLine) {
#ifndef ZELVORO_SCORE_SERVER
  GTEST_SKIP() << "this build has no score server program";
#else
  test::ScratchDir scratch;
  const fs::path root = scratch.path();
  write(root / "a-file", "not a folder");
  write(root / "no-index/zelvoro.js", "x");
  // A folder that bears the name index.html: the name exists, but there is no page to serve.
  fs::create_directories(root / "index-folder/index.html");
  // Not for every user: a link out of the folder does not reach it.
  write(root / "outside.html", "<p>outside</p>");
  fs::permissions(root / "outside.html", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(root / "index-link");
  fs::create_symlink(root / "outside.html", root / "index-link/index.html");
  write(root / "too-large/index.html", "<p>");
  { std::ofstream big(root / "too-large/zelvoro.wasm", std::ios::binary); }
  // One byte over: 64 << 20 is 67108864, and the file becomes 67108865. Resizing spares the test
  // from writing that much data. The folder has a good index.html, so only the size can stop the
  // start.
  fs::resize_file(root / "too-large/zelvoro.wasm", (std::uintmax_t(64) << 20) + 1);

  const struct {
    std::string dir;
    const char* says;
  } cases[] = {
      {(root / "missing").string(), "no such folder"},
      {(root / "a-file").string(), "not a folder"},
      {(root / "no-index").string(), "no index.html"},
      {(root / "index-folder").string(), "no index.html"},
      {(root / "index-link").string(), "no index.html"},
      {(root / "too-large").string(), "over 64 MiB"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.dir);
    const fs::path db = root / "scores.db";
    const Ran r = runProgram("--database sqlite:" + db.string() + " --web " + k.dir);
    EXPECT_EQ(r.code, 1) << r.err;
    // One line feed means one line: no second message and no usage text after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("--web"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(k.says), std::string::npos) << r.err;
    // The path is the same in every case, so this also shows that the folder is checked before the
    // database is created.
    EXPECT_FALSE(fs::exists(db)) << "a database made for a server that never started";
  }
  const Ran r = runProgram("--web");
  // A wrong command line ends with 2, a folder that cannot be served with 1.
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("--web needs a value"), std::string::npos) << r.err;
#endif
}

}  // namespace
}  // namespace zel
