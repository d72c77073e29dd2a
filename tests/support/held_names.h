#pragma once

#include <string>

namespace zel::test {

// Host names under "held.invalid" resolve as on a network whose name server
// never answers: this test program's getaddrinfo, which libcurl calls on its
// resolver threads, holds each lookup of such a name until the HeldNames in
// scope ends (or 3 s at most), then finds nothing. Every other name goes to
// the system's own.
class HeldNames {
 public:
  HeldNames() = default;
  // Lets every held lookup go and waits until they have returned, so none
  // outlives the test.
  ~HeldNames();
  HeldNames(const HeldNames&) = delete;
  HeldNames& operator=(const HeldNames&) = delete;

  static std::string url(int port, const std::string& path) {
    return "http://name.held.invalid:" + std::to_string(port) + path;
  }
  // Waits (2 s at most) until `count` lookups are being held.
  bool waitUntilHeld(int count) const;
};

}  // namespace zel::test
