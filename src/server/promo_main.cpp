// zelvoro-promo-server --root DIR [--port N] [--host ADDR]: serves a folder of
// promotion slot files for the game to show.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/excerpt.h"
#include "server/promo_server.h"

namespace {

constexpr const char* kUsage =
    "usage: zelvoro-promo-server --root DIR [--port N] [--host ADDR]\n"
    "       zelvoro-promo-server --help | --version\n"
    "Serves DIR's promotion slot files (_house_aYRT0.png .. _house_aYRT11.php,\n"
    "and the _house_i... ones) under /app_promo/. The port defaults to 8090,\n"
    "the host to 127.0.0.1; --port 0 takes a free port.\n";

// Prints the reason as one line on standard error and returns 2, so main can write `return
// fail(...)` for a bad argument, a failed bind or a caught exception alike.
int fail(const std::string& why) {
  std::cerr << "zelvoro-promo-server: " << zel::lineSafe(why) << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  std::string host = "127.0.0.1";
  int port = 8090;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "--version") {
      std::cout << "zelvoro-promo-server " << ZELVORO_VERSION << "\n";
      return 0;
    }
    if (a != "--root" && a != "--port" && a != "--host")
      return fail("unknown flag " + zel::excerpt(a));
    if (i + 1 >= args.size()) return fail(a + " needs a value");
    // The value is the next argument, and ++i steps over it, so the loop head meets flags only. A
    // flag given twice keeps its last value.
    const std::string& v = args[++i];
    if (a == "--root") root = v;
    if (a == "--host") host = v;
    if (a == "--port") {
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
      // from_chars stops at the first character that is no digit, so "80x" parses as 80 but leaves
      // `end` short of the text's end and is refused; a number too large for int comes back in
      // `ec`.
      if (ec != std::errc() || end != v.data() + v.size() || port < 0 || port > 65535)
        return fail("--port must be 0 to 65535, not " + zel::excerpt(v));
    }
  }
  if (root.empty()) return fail("--root DIR is required");

  // SIGINT and SIGTERM are taken by one thread, which stops the server.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // The mask has to be set before any thread starts: new threads inherit it, and sigwait needs the
  // signals blocked. In a thread that left them open, SIGTERM would end the process at once.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  try {
    zel::PromoServer server(root, [](const std::string& line) { std::cout << line << std::endl; });
    if (server.bind(host, port) < 0)
      return fail("cannot listen on " + zel::excerpt(host) + " port " + std::to_string(port));
    std::cout << "zelvoro-promo-server: serving " << zel::excerpt(root) << " at "
              << server.baseAddress() << std::endl;
    std::thread waiter([&] {
      int sig = 0;
      sigwait(&stopSignals, &sig);
      server.stop();
    });
    // Holds the main thread until the waiter calls stop() or listening fails.
    server.run();
    // run() also ends without a signal when the server fails; wake the waiter.
    pthread_kill(waiter.native_handle(), SIGTERM);
    // The waiter uses `server` and `stopSignals` by reference, so it must end before they go out
    // of scope.
    waiter.join();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return 0;
}
