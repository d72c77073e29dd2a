#pragma once

#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/color.h"

namespace zel::test {

// An HTTP server of the test's own on 127.0.0.1, on a free port: handlers
// are set on `server` before start(); it stops when the object ends.
class LocalServer {
 public:
  LocalServer() = default;
  ~LocalServer() { stop(); }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Binds and serves on its own thread; returns the port.
  int start() {
    port_ = server.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server.listen_after_bind(); });
    // A stop before the server is up would be lost, and the thread never end.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
  }
  void stop() {
    server.stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  httplib::Server server;

 private:
  int port_ = -1;
  std::thread thread_;
};

// A PNG of w x h pixels in one colour, made with SDL_image.
std::string pngBytes(int w, int h, Color colour = {200, 80, 40});

// A port on 127.0.0.1 that nobody listens on (it was free a moment ago).
int closedPort();

// A socket on 127.0.0.1 that takes connections and never says a word.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace zel::test
