#pragma once

// What the parts of the score server's HTTP transport share: the server's
// state on its event loop (ScoreHttp::Impl: the listening socket, every
// connection, the shares, the memory for bodies) and one connection
// (Session). score_http.cpp accepts connections and holds the server to its
// caps when pressed; score_http_session.cpp takes one connection through
// its requests; score_http_request.cpp gives the routes a request;
// score_http_lines.h keeps floods of alike log lines short.

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "server/score_http.h"
#include "server/score_http_lines.h"

namespace zel {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// A connection's buffer: whole headers and a little more.
inline constexpr std::size_t kBufferBytes = 16 * 1024;

// A duration as the log writes it: "2 s", "0.25 s".
std::string secondsText(std::chrono::steady_clock::duration d);

// The request as the routes see it, from the parsed message (its body moved
// out) and the connection's address.
ScoreRequest requestOf(http::request<http::string_body>& req, const std::string& peer);

class Session;

struct ScoreHttp::Impl {
  using Clock = std::chrono::steady_clock;

  Impl(const ScoreHttpLimits& l, ScoreLog& lg, ScoreRequestHandler h)
      : limits(l), log(lg), handler(std::move(h)) {}

  void accept();
  void onAccept(const beast::error_code& ec, tcp::socket socket);
  void refuse(tcp::socket& socket, const std::string& peer, const std::string& why);
  void beginStop();

  // Past three quarters of the connections.
  bool pressed() const {
    return sessions.size() * 4 >= static_cast<std::size_t>(connectionLimit) * 3;
  }
  // What one address may hold now: its whole share until the server is
  // pressed, then less as the last quarter fills, down to an eighth.
  int shareNow() const;
  bool trusted(const std::string& peer) const;
  // Of the connections that wait for their client, the one whose last
  // progress is oldest; nothing when every connection is being answered.
  Session* stalest() const;
  // While pressed, a look every moment for connections without whole
  // headers past the short deadline.
  void watchPressure();
  void cutLate();
  // Counts `bytes` more of body memory for `s`, taking it from the body
  // that brought nothing for longest when the memory is full; false when
  // the address is over its share or no body has stalled long enough.
  bool takeBodyMemory(Session& s, std::size_t bytes);

  const ScoreHttpLimits limits;
  ScoreLog& log;
  const ScoreRequestHandler handler;
  int connectionLimit = 0;
  int port = 0;
  // Only the loop's thread touches these. They come before the io_context,
  // so sessions that end with it still find them.
  std::unordered_map<std::string, int> perShare;
  std::unordered_map<std::string, std::size_t> bodyPerShare;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
  // Connections waiting for their client, oldest progress first: those
  // without whole headers (or idle between requests), and those sending a
  // body.
  std::list<Session*> waiting, bodies;
  std::size_t bodyHeld = 0;
  std::atomic<std::size_t> bodyPeak{0};
  bool stopping = false, watching = false;
  ThrottledLines refusals, cuts;
  Clock::time_point lastAcceptFailure{};
  std::atomic<bool> stopRequested{false}, isRunning{false};

  net::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  net::steady_timer acceptPause{ioc};
  net::steady_timer pressure{ioc};
};

// One connection, from accept to close, on the loop's thread. Its requests
// go one at a time: headers, body, the handler's answer, the next.
class Session : public std::enable_shared_from_this<Session> {
 public:
  using Clock = std::chrono::steady_clock;
  enum class List { none, waiting, bodies };

  Session(ScoreHttp::Impl& http, tcp::socket socket, std::string peer, std::string share,
          bool trusted)
      : http_(http),
        stream_(std::move(socket)),
        peer_(std::move(peer)),
        share_(std::move(share)),
        trusted_(trusted) {
    ++http_.perShare[share_];
  }
  ~Session() { release(); }

  void start();
  // The server stops: a connection between requests closes now; one with a
  // request under way closes after its answer.
  void serverStopping() {
    if (phase_ == Phase::reading) close();
  }
  // The handler's answer, on the loop's thread.
  void answered(ScoreAnswer a);

  net::io_context& context() { return http_.ioc; }
  const std::string& share() const { return share_; }
  bool trusted() const { return trusted_; }
  Clock::time_point progress() const { return progress_; }
  List listed() const { return list_; }
  std::size_t& bodyHeld() { return bodyHeld_; }

  // Closed to make room, with a line (throttled) saying why.
  void cut(const std::string& why);
  // Its body's memory goes to another request: it is answered 503.
  void evictBody();

 private:
  enum class Phase { reading, handling, writing, closed };

  void readHeader();
  std::string_view buffered() const {
    return {static_cast<const char*>(buffer_.data().data()), buffer_.size()};
  }
  void takeHeader();
  void readMoreHeader();
  void onHeaderBytes(const beast::error_code& ec, std::size_t n);
  void onHeader(const beast::error_code& ec);
  static bool chunkedAlone(const http::request_parser<http::string_body>::value_type& req);
  Clock::time_point bodyDeadline() const;
  Clock::duration transferTime(std::uint64_t bytes) const;
  std::string bodyLate() const;
  void readBody();
  void onBody(const beast::error_code& ec, std::size_t n);
  void handle();
  ScoreReply replyTo();
  void write(ScoreAnswer a, bool closeAfter, bool lingerAfter);
  void onWritten(const beast::error_code& ec, bool closeAfter, bool lingerAfter, std::size_t size);
  void refuse(int status, const std::string& message, const std::string& why, bool retry = false,
              bool quiet = false);
  void timedOut(const std::string& what);
  void linger();
  void drainSome();
  void close();
  void enlist(List to);
  void unlist();
  void releaseBody();
  void release();

  ScoreHttp::Impl& http_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_{kBufferBytes};
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> response_;
  const std::string peer_, share_;
  const bool trusted_;
  Clock::time_point start_{}, progress_{};
  std::list<Session*>::iterator at_{};
  List list_ = List::none;
  Phase phase_ = Phase::reading;
  bool keepAlive_ = true, head_ = false, awaitingNext_ = false, pressedBy_ = false;
  bool lingerAfter_ = false, evicted_ = false, released_ = false;
  unsigned version_ = 11;
  int pipelined_ = 0;
  std::uint64_t declared_ = 0;
  std::size_t bodyHeld_ = 0, sinceProgress_ = 0;
  std::array<char, 16 * 1024> drain_{};
  std::size_t drained_ = 0;
};

}  // namespace zel
