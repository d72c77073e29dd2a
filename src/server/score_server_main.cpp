/*
 * Turns the command line into a running score server and maps the outcome to an exit status: 2 for
 * a usage error, 1 when setting up fails with an exception, 0 otherwise. The main thread builds
 * the log, the sprite atlas and the server in that order and then stays in run(), while a second
 * thread waits for a stop signal and calls stop(). The server works with the log and the atlas by
 * reference, so both are declared before it and outlive it.
 */
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/errors.h"
#include "engine/excerpt.h"
#include "engine/sprite.h"
#include "replay/replay_verdict.h"
#include "server/score_options.h"
#include "server/score_server.h"
#include "sim/asset_location.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  zel::ScoreServerOptions o;
  try {
    o = zel::parseScoreServerOptions(args);
  } catch (const zel::UsageError& e) {
    std::cerr << "zelvoro-score-server: " << zel::lineSafe(e.what()) << "\n";
    return 2;
  }
  if (o.help) {
    std::cout << zel::scoreServerUsage();
    return 0;
  }
  if (o.version) {
    std::cout << "zelvoro-score-server " << ZELVORO_VERSION << "\n";
    return 0;
  }
  // SIGINT and SIGTERM stop the server in order: answers in flight finish.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Blocked before the server starts its threads, since new threads inherit the mask: the signals
  // then stay pending for sigwait instead of killing the process.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A write to a connection the client has closed then fails with an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    std::unique_ptr<zel::ScoreLog> log = o.logTarget.empty()
                                             ? std::make_unique<zel::ScoreLog>()
                                             : std::make_unique<zel::ScoreLog>(o.logTarget);
    zel::ScoreServerConfig c;
    c.host = o.host;
    c.port = o.port;
    c.database = o.database;
    c.workers = o.workers;
    c.queue = o.queue;
    c.rules = o.rules;
    c.web = o.web;
    c.connections = o.connections;
    c.connectionsPerAddress = o.connectionsPerAddress;
    c.bodyMemory = static_cast<std::size_t>(o.bodyMemory);
    // The re-simulation needs the pictures' collision boxes, as the game has them.
    zel::SpriteAtlas atlas;
    atlas.load(zel::gameAssetsDir());
    zel::ScoreServer server(c, zel::workerVerifier(atlas), *log);
    std::atomic<bool> signalled{false};
    std::thread stopper([&] {
      int sig = 0;
      sigwait(&stopSignals, &sig);
      // Set before stop(), so that when run() returns because of a signal the main thread sees it
      // and sends no second one.
      signalled = true;
      server.stop();
    });
    std::cout << "zelvoro-score-server: listening on " << server.address() << std::endl;
    log->line("listening on " + server.address());
    server.run();
    // run() also returns when listening fails: wake the waiting thread.
    if (!signalled) pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    log->line("stopped");
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "zelvoro-score-server: " << zel::lineSafe(e.what()) << "\n";
    return 1;
  }
}
