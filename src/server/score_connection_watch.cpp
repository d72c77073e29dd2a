/*
 * Cuts connections that stay too long in receiving or sending, using a background thread that
 * looks through the process's own descriptors in /proc/self/fd. Handlers report their progress by
 * peer address and port, the scan finds sockets under the same key, and both meet in byPeer_. The
 * mutex guards that map, so reports and scans take turns. start() launches the thread, and stop()
 * or the destructor ends it.
 */
#include "server/score_connection_watch.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>

namespace zel {

namespace {

// Also the grain of the limit: a connection may outlive it by about this long before a scan
// notices.
constexpr auto kScanEvery = std::chrono::milliseconds(100);

// "ip|port" of the peer of a socket connected to our `localPort`, or "".
std::string peerOf(int fd, int localPort) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  int listening = 0;
  socklen_t len = sizeof listening;
  // The listening socket has the same local port but no peer, so it is left out here.
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || listening) return {};
  sockaddr_storage local{}, peer{};
  socklen_t ll = sizeof local, pl = sizeof peer;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) return {};
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) return {};
  char ip[INET6_ADDRSTRLEN] = {};
  int lport = -1, pport = -1;
  if (local.ss_family == AF_INET && peer.ss_family == AF_INET) {
    lport = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    pport = ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, ip, sizeof ip);
  } else if (local.ss_family == AF_INET6 && peer.ss_family == AF_INET6) {
    lport = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
    pport = ntohs(reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port);
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, ip, sizeof ip);
  } else {
    return {};
  }
  // Drops the process's other connections, such as outgoing ones, whose local port differs.
  if (lport != localPort) return {};
  return std::string(ip) + "|" + std::to_string(pport);
}

// Must build the same text as peerOf(), and callers must spell the ip as inet_ntop does; otherwise
// a handler's report and the scanned socket end up in separate entries.
std::string key(const std::string& ip, int port) {
  return ip + "|" + std::to_string(port);
}

}  // namespace

ConnectionWatch::ConnectionWatch(std::chrono::milliseconds limit) : limit_(limit) {}

ConnectionWatch::~ConnectionWatch() {
  stop();
}

void ConnectionWatch::start(int localPort) {
  std::lock_guard lock(mutex_);
  // A second start() while the thread exists changes nothing; after stop() has joined it, the
  // watch can start again.
  if (thread_.joinable()) return;
  port_ = localPort;
  stopping_ = false;
  thread_ = std::thread([this] { loop(); });
}

void ConnectionWatch::stop() {
  {
    // Set under the mutex so the loop cannot miss the wake-up between testing stopping_ and going
    // to sleep. The lock is released before the join, because the loop needs it to finish.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// The caller holds mutex_. A report may come before any scan has seen the socket, so an entry can
// begin here, with fd still -1.
ConnectionWatch::Entry& ConnectionWatch::entry(const std::string& ip, int port) {
  auto [it, fresh] = byPeer_.try_emplace(key(ip, port));
  if (fresh) it->second.start = Clock::now();
  return it->second;
}

void ConnectionWatch::handlerStarted(const std::string& ip, int port) {
  std::lock_guard lock(mutex_);
  entry(ip, port).inHandler = true;
}

void ConnectionWatch::handlerDone(const std::string& ip, int port) {
  std::lock_guard lock(mutex_);
  Entry& e = entry(ip, port);
  e.inHandler = false;
  // Restarts the clock, so the answer gets a full limit of its own, whatever receiving the request
  // took.
  e.start = Clock::now();
}

void ConnectionWatch::requestDone(const std::string& ip, int port) {
  std::lock_guard lock(mutex_);
  Entry& e = entry(ip, port);
  e.inHandler = false;
  e.start = Clock::now();
}

void ConnectionWatch::loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    scan();
    // Waiting releases the mutex, which is held throughout scan(); handlers can report only in
    // between.
    wake_.wait_for(lock, kScanEvery, [this] { return stopping_; });
  }
}

void ConnectionWatch::scan() {
  const auto now = Clock::now();
  std::set<std::string> seen;
  if (DIR* d = opendir("/proc/self/fd")) {
    const int own = dirfd(d);
    while (dirent* de = readdir(d)) {
      char* end = nullptr;
      const long fd = std::strtol(de->d_name, &end, 10);
      // Skips "." and "..", which are no numbers, and the descriptor opendir itself is using.
      if (end == de->d_name || *end != '\0' || fd == own) continue;
      const std::string peer = peerOf(static_cast<int>(fd), port_);
      if (peer.empty()) continue;
      seen.insert(peer);
      auto [it, fresh] = byPeer_.try_emplace(peer);
      // The same peer on another descriptor is a new connection and starts afresh. An entry with
      // fd -1 came from a handler's report, so its clock and inHandler mark are kept.
      if (fresh || (it->second.fd != -1 && it->second.fd != fd)) {
        it->second = Entry{};
        it->second.start = now;
      }
      it->second.fd = static_cast<int>(fd);
    }
    closedir(d);
  }
  for (auto it = byPeer_.begin(); it != byPeer_.end();) {
    Entry& e = it->second;
    const bool gone = !seen.count(it->first);
    // A peer the scan has not met yet is kept a while: its handler may have
    // started before the scan came round.
    if (gone && (e.fd != -1 || now - e.start > 10 * limit_)) {
      it = byPeer_.erase(it);
      continue;
    }
    // Time in a handler is exempt, and cut keeps the shutdown to one per entry. shutdown() ends
    // the traffic but leaves the descriptor open for its owner to close; closing it here could hit
    // an unrelated file that reused the number.
    if (!gone && !e.inHandler && !e.cut && now - e.start > limit_) {
      // The scan just read this socket's peer, so the descriptor is still it.
      ::shutdown(e.fd, SHUT_RDWR);
      e.cut = true;
    }
    ++it;
  }
}

}  // namespace zel
