#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/score_address.h"
#include "server/score_log.h"
#include "server/score_service.h"

namespace zel {

// A request as the routes see it: read whole, within its limits.
struct ScoreRequest {
  std::string method;
  std::string path;                                        // percent-decoded, no query
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string peer;  // the connection's address

  // The first header of that name (any case), or nothing.
  std::optional<std::string> header(std::string_view name) const;
  // Every header of that name joined by ", ", as a list header reads.
  std::optional<std::string> headerList(std::string_view name) const;
  std::optional<std::string> param(std::string_view name) const;
};

// Sends the answer to a request; any thread may call it, once. Dropped
// uncalled, it answers 500.
using ScoreReply = std::function<void(ScoreAnswer)>;
// Runs on the event loop: it must hand anything slow to other threads.
using ScoreRequestHandler = std::function<void(ScoreRequest&&, ScoreReply)>;

// What one connection may take of the server.
struct ScoreHttpLimits {
  // A request's headers, from the connection's start or the answer before.
  std::chrono::milliseconds headers{10000};
  // The whole request, plus the time its body takes at `bytesPerSecond`;
  // an answer gets as long to be taken.
  std::chrono::milliseconds request{20000};
  std::size_t bytesPerSecond = 64 * 1024;
  // How long a kept-alive connection may wait for its next request.
  std::chrono::milliseconds idle{5000};
  std::size_t maxBody = kMaxReplayBytes;
  // Connections open at once from one address (an IPv6 /64), and in all.
  int perAddress = 32;
  int connections = 4096;
  // Past three quarters of `connections` the server is pressed: a
  // connection without whole headers (or idle between requests) gets this
  // long from its start, and an address's share shrinks towards an eighth.
  std::chrono::milliseconds pressedHeaders{2000};
  // What the bodies in flight may take together, counted by the length
  // they declare; one address may take an eighth of it.
  std::size_t bodyMemory = std::size_t(256) << 20;
  // A body that brought nothing for this long may lose its memory to a new
  // request when the bodies' memory is full.
  std::chrono::milliseconds bodyStall{1000};
  // Peers held to no address's share (a reverse proxy speaks for many).
  std::vector<IpRange> trustedProxies{};
};

// The score server's HTTP/1.1 transport: one event loop for every
// connection, so idle or trickling sockets cost memory and not threads.
// Each phase of a request has its deadline and each address its share of
// the connections; what the transport refuses itself is logged with the
// address.
class ScoreHttp {
 public:
  // Binds and listens on host:port (0 picks a free port). Throws
  // std::runtime_error with one line when the address cannot be used, also
  // when another program listens there.
  ScoreHttp(const std::string& host, int port, const ScoreHttpLimits& limits, ScoreLog& log,
            ScoreRequestHandler handler);
  ~ScoreHttp();
  ScoreHttp(const ScoreHttp&) = delete;
  ScoreHttp& operator=(const ScoreHttp&) = delete;

  int port() const;
  // The connections it takes at once: `limits.connections`, unless the
  // open-file limit allows fewer.
  int connectionLimit() const;
  // The most the bodies in flight held at once so far, in declared bytes.
  std::size_t bodyMemoryPeak() const;

  // Serves on the calling thread until stop() (from any thread, also before
  // run()); the answers under way are sent first.
  void run();
  void stop();
  bool running() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zel
