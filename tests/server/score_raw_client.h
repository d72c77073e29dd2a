#pragma once

// Raw connections to a score server from many loopback addresses, for the
// tests of its transport.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace zel::test {

using RawClock = std::chrono::steady_clock;

// A raw TCP connection to the server from an address of the loopback
// network (all of 127.0.0.0/8 is ours on Linux), to look like many clients.
class RawClient {
 public:
  RawClient() = default;
  explicit RawClient(int port, const std::string& from = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                 ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  RawClient(RawClient&& o) noexcept : fd_(std::exchange(o.fd_, -1)), connected_(o.connected_) {}
  RawClient& operator=(RawClient&& o) noexcept {
    std::swap(fd_, o.fd_);
    connected_ = o.connected_;
    return *this;
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  bool send(std::string_view s) {
    while (!s.empty()) {
      const ssize_t n = ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      s.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // What the server sends until it closes the connection, or until `by`.
  std::string readUntilClosed(RawClock::time_point by) {
    std::string got;
    while (readSome(got, by) > 0) {
    }
    return got;
  }

  // One answer on a kept-alive connection: headers and Content-Length bytes.
  std::string readAnswer(RawClock::time_point by) {
    std::string got;
    for (;;) {
      const auto end = got.find("\r\n\r\n");
      if (end != std::string::npos) {
        const auto at = got.find("Content-Length: ");
        const std::size_t length = at < end ? std::stoul(got.substr(at + 16)) : 0;
        if (got.size() >= end + 4 + length) return got;
      }
      if (readSome(got, by) <= 0) return got;
    }
  }

  // True when the server closes the connection before `by`.
  bool closedBy(RawClock::time_point by) {
    std::string ignored;
    for (;;) {
      const int n = readSome(ignored, by);
      if (n == 0) return true;
      if (n < 0) return n == -1;  // reset by the server, or out of time
    }
  }

  // Bytes read (appended), 0 when the server closed, -1 on an error, -2 at `by`.
  int readSome(std::string& to, RawClock::time_point by) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(by - RawClock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return -2;
    char buf[16384];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) to.append(buf, static_cast<std::size_t>(n));
    return static_cast<int>(n);
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// The status of an answer's first line, or -1.
inline int statusOf(const std::string& answer) {
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return -1;
  return std::atoi(answer.c_str() + 9);
}

inline std::string bodyOf(const std::string& answer) {
  const auto at = answer.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

// One request on a connection of its own from `from`, and the status of its
// answer (-1 when none came by `within`).
inline int askFrom(int port, const std::string& from, const std::string& request,
                   std::chrono::milliseconds within) {
  RawClient c(port, from);
  if (!c.connected() || !c.send(request)) return -1;
  return statusOf(c.readAnswer(RawClock::now() + within));
}

}  // namespace zel::test
