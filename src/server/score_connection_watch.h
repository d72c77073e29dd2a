#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace zel {

// A time limit on every connection of a server, for what the HTTP library
// cannot bound: its read timeout counts from the last byte, so a client that
// sends one byte a second would hold a thread for ever. The watch finds the
// server's connected sockets, and shuts down any that has spent longer than
// the limit receiving a request or sending an answer; the time our handlers
// spend (waiting for a worker, say) does not count.
class ConnectionWatch {
 public:
  explicit ConnectionWatch(std::chrono::milliseconds limit);
  ~ConnectionWatch();
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  // Watches the sockets accepted on `localPort` from now on.
  void start(int localPort);
  void stop();

  // A handler began with the request of this peer: its clock stops.
  void handlerStarted(const std::string& ip, int port);
  // Its handler returned: the answer must go out within the limit.
  void handlerDone(const std::string& ip, int port);
  // The answer went out; a kept-alive connection's next request starts now.
  void requestDone(const std::string& ip, int port);

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    int fd = -1;  // -1 until a scan has found the socket
    Clock::time_point start;
    bool inHandler = false;
    bool cut = false;
  };
  void loop();
  void scan();
  Entry& entry(const std::string& ip, int port);

  const std::chrono::milliseconds limit_;
  int port_ = -1;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::map<std::string, Entry> byPeer_;
  std::thread thread_;
};

}  // namespace zel
