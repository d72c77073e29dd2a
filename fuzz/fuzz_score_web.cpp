// What a request brings to the web build's files: a path below /play/,
// Accept-Encoding and If-None-Match, one per line of the input. The folder
// is made once per process; no answer may be a file outside it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "server/score_log.h"
#include "server/score_web.h"

namespace {

// Written only to secret.txt, beside the served folder, so meeting it in an answer proves that a
// file outside was read.
constexpr std::string_view kSecret = "outside the folder";

const zel::WebGame& game() {
  static zel::ScoreLog log;
  static std::unique_ptr<zel::WebGame> web = [] {
    char name[] = "/tmp/zelvoro-fuzz-web-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(name) ? name : "/tmp/zelvoro-fuzz-web";
    std::filesystem::create_directories(root / "web/pictures");
    std::ofstream(root / "web/index.html") << "<!doctype html><title>Zelvoro</title>";
    // The length is given because the text starts with a zero byte; without it the string would be
    // empty.
    std::ofstream(root / "web/zelvoro.wasm", std::ios::binary) << std::string("\0asm", 4);
    std::ofstream(root / "web/pictures/ball.svg") << "<svg/>";
    std::ofstream(root / "secret.txt") << kSecret;
    // A link inside the folder that leads out of it, so that following links is tested as well as
    // ".." paths.
    std::filesystem::create_symlink(root / "secret.txt", root / "web/link.txt");
    auto made = std::make_unique<zel::WebGame>((root / "web").string(), log);
    // Static so that the exit handler, which can capture nothing, can still reach the path.
    static const std::filesystem::path gone = root;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(gone, ec);
    });
    return made;
  }();
  return *web;
}

// Cuts off the text before the next newline and moves rest past it. Without a newline it takes
// everything and leaves rest empty: "a\nb" gives "a", then "b", then "".
std::string_view line(std::string_view& rest) {
  const auto nl = rest.find('\n');
  const std::string_view l = rest.substr(0, nl);
  rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view path = line(rest);
  const std::string acceptEncoding(line(rest));
  const std::string ifNoneMatch(line(rest));
  const zel::ScoreAnswer a = game().answer(path, acceptEncoding, ifNoneMatch);
  if (a.body.find(kSecret) != std::string::npos) std::abort();
  // Any status but these four counts as a failure, whatever the three lines hold.
  if (a.status != 200 && a.status != 304 && a.status != 400 && a.status != 404) std::abort();
  (void)zel::gunzipBytes(std::string_view(reinterpret_cast<const char*>(data), size), 1 << 20);
  return 0;
}
