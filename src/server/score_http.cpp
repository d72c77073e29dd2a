#include "server/score_http.h"

#include <sys/resource.h>
#include <sys/socket.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <limits>
#include <list>
#include <stdexcept>
#include <unordered_map>

#include "engine/excerpt.h"

namespace zel {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kHeaderBytes = 8 * 1024;
// Descriptors kept for what is not a client: the database, the log, pictures.
constexpr int kSpareFiles = 256;
// After an early answer (413, 400) the rest of the request is read and
// dropped for a moment, so that the client, still sending, sees the answer
// instead of a reset.
constexpr auto kLinger = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = 16 << 20;
constexpr auto kAcceptPause = std::chrono::milliseconds(50);
// A connection's buffer: whole headers and a little more.
constexpr std::size_t kBufferBytes = 16 * 1024;
// A chunked body's memory is taken this much at a time (at least).
constexpr std::size_t kChunkStep = 64 * 1024;
// What a body must bring to count as progress.
constexpr std::size_t kProgressBytes = 16 * 1024;
// Requests sent together that are answered before the connection closes.
constexpr int kPipelined = 8;
// How often a pressed server looks for connections past the short deadline.
constexpr auto kPressedLook = std::chrono::milliseconds(250);

// The most the kernel allows: a burst of connections waits there, not in
// refusals.
int listenBacklog() {
  std::ifstream f("/proc/sys/net/core/somaxconn");
  int n = 0;
  if (f >> n && n > 0) return n;
  return SOMAXCONN;
}

std::string secondsText(Clock::duration d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g s", std::chrono::duration<double>(d).count());
  return buf;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes (and '+' in a query) as the bytes they stand for; a broken
// escape stays as it was sent.
std::string percentDecoded(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const int hi = s[i] == '%' && i + 2 < s.size() ? hexValue(s[i + 1]) : -1;
    const int lo = hi >= 0 ? hexValue(s[i + 2]) : -1;
    if (lo >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += plusIsSpace && s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> queryOf(std::string_view q) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!q.empty()) {
    const auto amp = q.find('&');
    const std::string_view part = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    if (part.empty()) continue;
    const auto eq = part.find('=');
    out.emplace_back(percentDecoded(part.substr(0, eq), true),
                     eq == std::string_view::npos ? "" : percentDecoded(part.substr(eq + 1), true));
  }
  return out;
}

bool sameName(std::string_view a, std::string_view b) {
  return beast::iequals(a, b);
}

// An IPv4 client of a dual-stack socket is its IPv4 address.
net::ip::address plain(const net::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped())
    return net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
  return a;
}

// Whose share of the connections a peer takes: its IPv4 address, or its
// IPv6 /64, which one subscriber holds whole.
std::string shareOf(const net::ip::address& a) {
  if (a.is_v4()) return a.to_string();
  auto bytes = a.to_v6().to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return net::ip::address_v6(bytes).to_string() + "/64";
}

bool isHttpError(const beast::error_code& ec) {
  return ec.category() == beast::http::make_error_code(http::error::bad_method).category();
}

// How many connections the open-file limit leaves room for, raising it when
// the system allows.
int connectionRoom(int wanted, ScoreLog& log) {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return wanted;
  const rlim_t need = static_cast<rlim_t>(wanted) + kSpareFiles;
  if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < need) {
    rlimit more = rl;
    more.rlim_cur = rl.rlim_max == RLIM_INFINITY ? need : std::min(need, rl.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &more) == 0) rl = more;
  }
  if (rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= need) return wanted;
  const int room = std::max(1, static_cast<int>(rl.rlim_cur) - kSpareFiles);
  log.line("at most " + std::to_string(room) + " connections: the open-file limit is " +
           std::to_string(rl.rlim_cur));
  return room;
}

}  // namespace

std::optional<std::string> ScoreRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (sameName(k, name)) return v;
  return std::nullopt;
}

std::optional<std::string> ScoreRequest::headerList(std::string_view name) const {
  std::optional<std::string> all;
  for (const auto& [k, v] : headers)
    if (sameName(k, name)) all = all ? *all + ", " + v : v;
  return all;
}

std::optional<std::string> ScoreRequest::param(std::string_view name) const {
  for (const auto& [k, v] : query)
    if (k == name) return v;
  return std::nullopt;
}

class Session;

// Lines about many connections at once (refusals, connections cut while
// the server is pressed): the first of each second in full, the others
// counted, with the addresses they came from, on the next one.
class ThrottledLines {
 public:
  void note(ScoreLog& log, const std::string& peer, const std::string& what) {
    const auto now = Clock::now();
    if (now - last_ < std::chrono::seconds(1)) {
      ++more_;
      if (byPeer_.size() < kPeersKept || byPeer_.count(peer)) ++byPeer_[peer];
      return;
    }
    std::string line = peer + ": " + what;
    if (more_ > 0)
      line += " (and " + std::to_string(more_) + " more before, from " + peersText() + ")";
    log.line(line);
    last_ = now;
    more_ = 0;
    byPeer_.clear();
  }

 private:
  static constexpr std::size_t kPeersKept = 1024, kPeersShown = 3;

  // The addresses that came most, with their counts.
  std::string peersText() const {
    std::vector<std::pair<int, std::string>> v;
    for (const auto& [peer, n] : byPeer_) v.emplace_back(n, peer);
    const std::size_t shown = std::min(v.size(), kPeersShown);
    std::partial_sort(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(shown), v.end(),
                      [](const auto& a, const auto& b) {
                        return a.first != b.first ? a.first > b.first : a.second < b.second;
                      });
    std::string out;
    int listed = 0;
    for (std::size_t i = 0; i < shown; ++i) {
      out += (i ? ", " : "") + v[i].second + " x" + std::to_string(v[i].first);
      listed += v[i].first;
    }
    if (more_ > listed) out += ", " + std::to_string(more_ - listed) + " from others";
    return out;
  }

  Clock::time_point last_{};
  int more_ = 0;
  std::unordered_map<std::string, int> byPeer_;
};

struct ScoreHttp::Impl {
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

  void start() {
    beast::error_code ec;
    stream_.socket().set_option(tcp::no_delay(true), ec);  // an answer is one write
    start_ = Clock::now();
    readHeader();
  }

  // The server stops: a connection between requests closes now; one with a
  // request under way closes after its answer.
  void serverStopping() {
    if (phase_ == Phase::reading) close();
  }

  // The handler's answer, on the loop's thread.
  void answered(ScoreAnswer a) {
    if (phase_ != Phase::handling) return;
    releaseBody();
    write(std::move(a), !keepAlive_ || http_.stopping, lingerAfter_);
  }

  net::io_context& context() { return http_.ioc; }
  const std::string& share() const { return share_; }
  bool trusted() const { return trusted_; }
  Clock::time_point progress() const { return progress_; }
  List listed() const { return list_; }
  std::size_t& bodyHeld() { return bodyHeld_; }

  // Closed to make room, with a line (throttled) saying why.
  void cut(const std::string& why) {
    http_.cuts.note(http_.log, peer_, why);
    close();
  }

  // Its body's memory goes to another request: it is answered 503.
  void evictBody() {
    releaseBody();
    unlist();
    evicted_ = true;
    beast::error_code ignored;
    stream_.socket().cancel(ignored);
  }

 private:
  enum class Phase { reading, handling, writing, closed };

  void readHeader() {
    if (http_.stopping) return close();
    phase_ = Phase::reading;
    head_ = false;
    parser_.emplace();
    parser_->header_limit(kHeaderBytes);
    // The body's limit is checked against Content-Length by hand, before
    // any of it is read; a chunked one meets the parser's limit below.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    enlist(List::waiting);
    takeHeader();
  }

  std::string_view buffered() const {
    return {static_cast<const char*>(buffer_.data().data()), buffer_.size()};
  }

  // The headers from what is buffered once they are there whole, else more
  // read. They are looked at before they are parsed: the parser would take
  // a folded line as a space.
  void takeHeader() {
    const std::string_view have = buffered();
    const auto end = have.find("\r\n\r\n");
    if (end == std::string_view::npos) {
      if (have.size() > kHeaderBytes)
        return refuse(431, "the headers are over 8 KiB", "headers over 8 KiB");
      return readMoreHeader();
    }
    const std::string_view head = have.substr(0, end + 2);
    if (head.find("\n ") != std::string_view::npos || head.find("\n\t") != std::string_view::npos)
      return refuse(400, "bad request: a header line is folded", "a folded header line");
    beast::error_code ec;
    const std::size_t used = parser_->put(buffer_.data(), ec);
    buffer_.consume(used);
    if (!ec && !parser_->is_header_done()) ec = http::error::partial_message;
    onHeader(ec);
  }

  void readMoreHeader() {
    // Until the next request's first byte a kept-alive connection is idle;
    // from it the headers have their time.
    const bool idle = awaitingNext_ && buffer_.size() == 0;
    auto by =
        start_ + (idle ? http_.limits.idle : std::min(http_.limits.headers, http_.limits.request));
    pressedBy_ = http_.pressed() && progress_ + http_.limits.pressedHeaders < by;
    if (pressedBy_) by = progress_ + http_.limits.pressedHeaders;
    stream_.expires_at(by);
    stream_.async_read_some(buffer_.prepare(kBufferBytes - buffer_.size()),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->buffer_.commit(n);
                              self->onHeaderBytes(ec, n);
                            });
  }

  void onHeaderBytes(const beast::error_code& ec, std::size_t n) {
    if (phase_ == Phase::closed) return;
    if (ec == beast::error::timeout) {
      if (pressedBy_)
        return cut("no whole headers in " + secondsText(http_.limits.pressedHeaders) +
                   " while the server is busy");
      if (awaitingNext_ && buffer_.size() == 0) return close();  // idle too long: no fault
      return timedOut("no whole headers in " +
                      secondsText(std::min(http_.limits.headers, http_.limits.request)));
    }
    if (ec) return close();  // gone, or the server stops
    if (awaitingNext_ && n > 0) {
      // The next request's clock starts with its first byte.
      awaitingNext_ = false;
      start_ = Clock::now();
    }
    takeHeader();
  }

  void onHeader(const beast::error_code& ec) {
    if (ec == http::error::header_limit)
      return refuse(431, "the headers are over 8 KiB", "headers over 8 KiB");
    if (ec && isHttpError(ec)) return refuse(400, "bad request: " + ec.message(), ec.message());
    if (ec) return close();

    const auto& req = parser_->get();
    keepAlive_ = req.keep_alive();
    head_ = req.method() == http::verb::head;
    version_ = req.version();
    declared_ = 0;
    // Chunked alone: any other coding (gzip, chunked included) would be
    // read as if it were not there.
    if (req.find(http::field::transfer_encoding) != req.end() && !chunkedAlone(req))
      return refuse(501, "no transfer coding but chunked is taken",
                    "Transfer-Encoding " + excerpt(req[http::field::transfer_encoding]));
    if (const auto length = parser_->content_length()) {
      if (*length > http_.limits.maxBody)
        return refuse(413, "a replay is at most 8 MiB",
                      "Content-Length " + std::to_string(*length) + " over the limit");
      declared_ = *length;
    }
    if (parser_->is_done()) return handle();
    const std::size_t want = declared_ > 0 ? static_cast<std::size_t>(declared_) : kChunkStep;
    if (!http_.takeBodyMemory(*this, want))
      return refuse(503, "the server's memory for request bodies is full; try again later",
                    "no memory for a body of " + std::to_string(want) + " bytes", true);
    parser_->body_limit(http_.limits.maxBody);
    if (version_ >= 11 && beast::iequals(req[http::field::expect], "100-continue")) {
      // The client waits for this before it sends the body.
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      stream_.expires_at(bodyDeadline());
      net::async_write(stream_, net::buffer(kContinue),
                       [self = shared_from_this()](beast::error_code e, std::size_t) {
                         if (e == beast::error::timeout) return self->timedOut(self->bodyLate());
                         if (e) return self->close();
                         self->readBody();
                       });
      return;
    }
    readBody();
  }

  // Every Transfer-Encoding header together names chunked and nothing else.
  static bool chunkedAlone(const http::request_parser<http::string_body>::value_type& req) {
    int codings = 0;
    bool chunked = false;
    for (const auto& f : req) {
      if (f.name() != http::field::transfer_encoding) continue;
      for (const auto coding : http::token_list(f.value())) {
        ++codings;
        chunked = beast::iequals(coding, "chunked");
      }
    }
    return codings == 1 && chunked;
  }

  // The whole request within the limit plus its body at the allowed rate:
  // the declared length, or what a chunked body has brought so far.
  Clock::time_point bodyDeadline() const {
    const std::uint64_t bytes = std::max<std::uint64_t>(declared_, parser_->get().body().size());
    return start_ + http_.limits.request + transferTime(bytes);
  }

  Clock::duration transferTime(std::uint64_t bytes) const {
    const auto rate = std::max<std::uint64_t>(1, http_.limits.bytesPerSecond);
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(bytes) / static_cast<double>(rate)));
  }

  std::string bodyLate() const {
    return "the request (" + std::to_string(declared_) + " bytes) not in " +
           secondsText(bodyDeadline() - start_);
  }

  void readBody() {
    if (list_ != List::bodies) {
      enlist(List::bodies);
      sinceProgress_ = 0;
    }
    stream_.expires_at(bodyDeadline());
    http::async_read_some(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t n) { self->onBody(ec, n); });
  }

  void onBody(const beast::error_code& ec, std::size_t n) {
    if (phase_ == Phase::closed) return;
    if (evicted_)
      return refuse(503, "the server's memory for request bodies is full; try again later",
                    "a body that stalled gave its memory to another request", true, true);
    if (ec == beast::error::timeout) return timedOut(bodyLate());
    if (ec == http::error::body_limit)
      return refuse(413, "a replay is at most 8 MiB", "a chunked body over the limit");
    if (ec && isHttpError(ec) && ec != http::error::end_of_stream &&
        ec != http::error::partial_message)
      return refuse(400, "bad request: " + ec.message(), ec.message());
    if (ec) return close();
    // A body that keeps coming goes to the back of the line of stalled ones.
    sinceProgress_ += n;
    if (sinceProgress_ >= kProgressBytes) {
      enlist(List::bodies);
      sinceProgress_ = 0;
    }
    if (declared_ == 0 && !parser_->is_done()) {
      // A chunked body takes its memory as it grows.
      const std::size_t size = parser_->get().body().size();
      if (size + kChunkStep > bodyHeld_) {
        const std::size_t more =
            std::min(http_.limits.maxBody, std::max(2 * bodyHeld_, size + kChunkStep)) - bodyHeld_;
        if (more > 0 && !http_.takeBodyMemory(*this, more))
          return refuse(503, "the server's memory for request bodies is full; try again later",
                        "no memory for a chunked body past " + std::to_string(size) + " bytes",
                        true);
      }
    }
    if (!parser_->is_done()) return readBody();
    handle();
  }

  void handle() {
    phase_ = Phase::handling;
    unlist();
    stream_.expires_never();  // the work takes what it takes; the queue bounds it
    // Requests sent together in one go are answered a few at a time: past
    // that the answer closes the connection, and the rest is read and
    // dropped.
    if (buffer_.size() > 0) {
      if (++pipelined_ >= kPipelined) {
        keepAlive_ = false;
        lingerAfter_ = true;
      }
    } else {
      pipelined_ = 0;
    }
    auto& req = parser_->get();
    ScoreRequest r;
    r.method = std::string(req.method_string());
    const std::string_view target = req.target();
    const auto q = target.find('?');
    r.path = percentDecoded(target.substr(0, q), false);
    if (q != std::string_view::npos) r.query = queryOf(target.substr(q + 1));
    for (const auto& f : req) r.headers.emplace_back(f.name_string(), f.value());
    r.body = std::move(req.body());
    r.peer = peer_;
    parser_.reset();
    http_.handler(std::move(r), replyTo());
  }

  // The reply handed to the routes. It keeps the loop running until it is
  // used, and lets go of the session on the loop's thread only, where the
  // session's counts live.
  ScoreReply replyTo() {
    struct Pending {
      explicit Pending(std::shared_ptr<Session> s)
          : session(std::move(s)),
            ex(session->context().get_executor()),
            work(net::make_work_guard(session->context())) {}
      Pending(const Pending&) = delete;
      Pending& operator=(const Pending&) = delete;
      ~Pending() {
        if (session) send(scoreError(500, "internal error"));
      }
      void send(ScoreAnswer a) {
        if (!session) return;
        net::post(ex, [s = std::move(session), a = std::move(a)]() mutable {
          s->answered(std::move(a));
        });
        work.reset();
      }
      std::shared_ptr<Session> session;
      net::io_context::executor_type ex;
      net::executor_work_guard<net::io_context::executor_type> work;
    };
    auto pending = std::make_shared<Pending>(shared_from_this());
    return [pending](ScoreAnswer a) { pending->send(std::move(a)); };
  }

  // An answer; `lingerAfter` when what the client still sends is to be
  // read and dropped before closing (the request was not read to its end).
  void write(ScoreAnswer a, bool closeAfter, bool lingerAfter) {
    phase_ = Phase::writing;
    unlist();
    response_ = {};
    response_.version(version_ ? version_ : 11);
    response_.result(static_cast<unsigned>(a.status));
    if (!a.contentType.empty()) response_.set(http::field::content_type, a.contentType);
    for (const auto& [k, v] : a.headers) response_.set(k, v);
    response_.body() = std::move(a.body);
    response_.keep_alive(!closeAfter);
    response_.prepare_payload();
    const std::size_t size = response_.body().size();
    // A HEAD answer tells the length the GET would have; a 304 has none.
    if (head_ && a.status != 304) {
      response_.body().clear();
      response_.content_length(size);
    }
    stream_.expires_after(http_.limits.request + transferTime(size));
    http::async_write(stream_, response_,
                      [self = shared_from_this(), closeAfter, lingerAfter, size](
                          beast::error_code ec, std::size_t) {
                        self->onWritten(ec, closeAfter, lingerAfter, size);
                      });
  }

  void onWritten(const beast::error_code& ec, bool closeAfter, bool lingerAfter, std::size_t size) {
    if (ec == beast::error::timeout)
      return timedOut("the answer (" + std::to_string(size) + " bytes) not taken in " +
                      secondsText(http_.limits.request + transferTime(size)));
    if (ec) return close();
    if (lingerAfter) return linger();
    if (closeAfter || http_.stopping) {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return close();
    }
    // Kept alive: idle until the next request's first byte.
    response_ = {};
    start_ = Clock::now();
    awaitingNext_ = true;
    readHeader();
  }

  // A request the transport answers itself, logged, and the connection
  // closed after it. `quiet`: one of many alike, logged throttled.
  void refuse(int status, const std::string& message, const std::string& why, bool retry = false,
              bool quiet = false) {
    std::string what;
    if (parser_ && parser_->is_header_done()) {
      const auto& req = parser_->get();
      what = " " + std::string(req.method_string()) + " " + excerpt(req.target());
    }
    const std::string line = what.substr(what.empty() ? 0 : 1) + (what.empty() ? "" : " ") +
                             std::to_string(status) + " " + why;
    if (quiet)
      http_.cuts.note(http_.log, peer_, line);
    else
      http_.log.line(peer_ + ": " + line);
    parser_.reset();
    releaseBody();
    ScoreAnswer a = scoreError(status, message);
    if (retry) a.headers.emplace_back("Retry-After", "5");
    write(std::move(a), true, true);
  }

  void timedOut(const std::string& what) {
    http_.log.line(peer_ + ": timed out: " + what);
    close();
  }

  // Reads and drops what the client still sends after an early answer, for
  // a moment, then closes.
  void linger() {
    phase_ = Phase::closed;
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    buffer_.consume(buffer_.size());
    stream_.expires_after(kLinger);
    drainSome();
  }

  void drainSome() {
    stream_.async_read_some(net::buffer(drain_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->drained_ += n;
                              if (ec || self->drained_ > kLingerBytes) return self->close();
                              self->drainSome();
                            });
  }

  void close() {
    phase_ = Phase::closed;
    beast::error_code ignored;
    stream_.socket().close(ignored);
    release();
  }

  // Into the back of a line of waiting connections, its progress now.
  void enlist(List to) {
    unlist();
    auto& line = to == List::waiting ? http_.waiting : http_.bodies;
    at_ = line.insert(line.end(), this);
    list_ = to;
    progress_ = Clock::now();
  }

  void unlist() {
    if (list_ == List::none) return;
    (list_ == List::waiting ? http_.waiting : http_.bodies).erase(at_);
    list_ = List::none;
  }

  void releaseBody() {
    if (bodyHeld_ == 0) return;
    http_.bodyHeld -= bodyHeld_;
    const auto it = http_.bodyPerShare.find(share_);
    if (it != http_.bodyPerShare.end() && (it->second -= bodyHeld_) == 0)
      http_.bodyPerShare.erase(it);
    bodyHeld_ = 0;
  }

  // Its place among the connections, given back as soon as it closes.
  void release() {
    if (released_) return;
    released_ = true;
    unlist();
    releaseBody();
    if (--http_.perShare[share_] <= 0) http_.perShare.erase(share_);
    http_.sessions.erase(this);
  }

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

int ScoreHttp::Impl::shareNow() const {
  const int whole = limits.perAddress;
  const int least = std::max(1, whole / 8);
  const auto cap = static_cast<long>(connectionLimit), from = cap * 3 / 4;
  const auto n = static_cast<long>(sessions.size());
  if (n <= from || cap <= from || whole <= least) return whole;
  const long filled = std::min(n - from, cap - from);
  return whole - static_cast<int>((whole - least) * filled / (cap - from));
}

bool ScoreHttp::Impl::trusted(const std::string& peer) const {
  if (limits.trustedProxies.empty()) return false;
  const auto a = parseIpAddress(peer);
  if (!a) return false;
  for (const IpRange& r : limits.trustedProxies)
    if (r.contains(*a)) return true;
  return false;
}

Session* ScoreHttp::Impl::stalest() const {
  Session* a = waiting.empty() ? nullptr : waiting.front();
  Session* b = bodies.empty() ? nullptr : bodies.front();
  if (!a || !b) return a ? a : b;
  return b->progress() < a->progress() ? b : a;
}

void ScoreHttp::Impl::watchPressure() {
  if (watching || stopping || !pressed()) return;
  watching = true;
  pressure.expires_after(kPressedLook);
  pressure.async_wait([this](beast::error_code ec) {
    watching = false;
    if (ec || stopping) return;
    cutLate();
    watchPressure();
  });
}

void ScoreHttp::Impl::cutLate() {
  const auto late = Clock::now() - limits.pressedHeaders;
  const std::string why =
      "no whole headers in " + secondsText(limits.pressedHeaders) + " while the server is busy";
  while (!waiting.empty() && waiting.front()->progress() <= late) waiting.front()->cut(why);
}

bool ScoreHttp::Impl::takeBodyMemory(Session& s, std::size_t bytes) {
  if (!s.trusted()) {
    const auto it = bodyPerShare.find(s.share());
    const std::size_t mine = it == bodyPerShare.end() ? 0 : it->second;
    if (mine + bytes > limits.bodyMemory / 8) return false;
  }
  const auto now = Clock::now();
  while (bodyHeld + bytes > limits.bodyMemory) {
    Session* victim = bodies.empty() ? nullptr : bodies.front();
    if (!victim || victim == &s || now - victim->progress() < limits.bodyStall) return false;
    victim->evictBody();
  }
  bodyHeld += bytes;
  bodyPerShare[s.share()] += bytes;
  s.bodyHeld() += bytes;
  if (bodyHeld > bodyPeak.load(std::memory_order_relaxed))
    bodyPeak.store(bodyHeld, std::memory_order_relaxed);
  return true;
}

void ScoreHttp::Impl::accept() {
  acceptor.async_accept(
      [this](beast::error_code ec, tcp::socket socket) { onAccept(ec, std::move(socket)); });
}

void ScoreHttp::Impl::onAccept(const beast::error_code& ec, tcp::socket socket) {
  if (stopping || ec == net::error::operation_aborted) return;
  if (ec) {
    // Out of descriptors or memory: the kernel keeps the waiting clients
    // while we pause, instead of spinning on the same error.
    const auto now = Clock::now();
    if (now - lastAcceptFailure > std::chrono::seconds(1))
      log.line("cannot accept a connection: " + ec.message());
    lastAcceptFailure = now;
    acceptPause.expires_after(kAcceptPause);
    acceptPause.async_wait([this](beast::error_code e) {
      if (!e && !stopping) accept();
    });
    return;
  }
  beast::error_code peerError;
  const auto endpoint = socket.remote_endpoint(peerError);
  if (!peerError) {
    const auto address = plain(endpoint.address());
    const std::string peer = address.to_string();
    const std::string share = shareOf(address);
    const bool proxy = trusted(peer);
    const auto held = perShare.find(share);
    const int room = shareNow();
    if (!proxy && held != perShare.end() && held->second >= room) {
      refuse(socket, peer,
             std::to_string(room) + " connections from this address" +
                 (room < limits.perAddress ? " while the server is busy" : ""));
    } else {
      // At the cap, the connection that has sent the least for longest
      // makes room; when every one is being answered, the new one waits
      // for none.
      Session* victim = static_cast<int>(sessions.size()) >= connectionLimit ? stalest() : nullptr;
      if (victim) victim->cut("closed for a newer connection: it sent the least for longest");
      if (static_cast<int>(sessions.size()) >= connectionLimit) {
        refuse(socket, peer, std::to_string(connectionLimit) + " connections open");
      } else {
        auto session = std::make_shared<Session>(*this, std::move(socket), peer, share, proxy);
        sessions.emplace(session.get(), session);
        session->start();
        watchPressure();
      }
    }
  }
  accept();
}

// A connection over a cap gets a short 503 and is closed at once: it never
// holds a session. What it already sent is read first, so that closing does
// not reset the answer away.
void ScoreHttp::Impl::refuse(tcp::socket& socket, const std::string& peer, const std::string& why) {
  // A flood of connections must not become a flood of log lines. Written
  // first, so that it is there once the client has its answer.
  refusals.note(log, peer, "503 refused: " + why);
  const ScoreAnswer a = scoreError(503, "too many connections: " + why);
  const std::string text = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: " + a.contentType +
                           "\r\nRetry-After: 5\r\nConnection: close\r\nContent-Length: " +
                           std::to_string(a.body.size()) + "\r\n\r\n" + a.body;
  beast::error_code ignored;
  socket.non_blocking(true, ignored);
  std::array<char, 16 * 1024> sink;
  socket.receive(net::buffer(sink), 0, ignored);
  socket.send(net::buffer(text), 0, ignored);
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
}

void ScoreHttp::Impl::beginStop() {
  if (stopping) return;
  stopping = true;
  beast::error_code ignored;
  acceptor.close(ignored);
  acceptPause.cancel();
  pressure.cancel();
  std::vector<std::shared_ptr<Session>> open;
  for (auto& [raw, weak] : sessions)
    if (auto s = weak.lock()) open.push_back(std::move(s));
  for (auto& s : open) s->serverStopping();
}

ScoreHttp::ScoreHttp(const std::string& host, int port, const ScoreHttpLimits& limits,
                     ScoreLog& log, ScoreRequestHandler handler)
    : impl_(std::make_unique<Impl>(limits, log, std::move(handler))) {
  const bool v6 = host.find(':') != std::string::npos;
  const std::string where =
      (v6 ? "[" + excerpt(host) + "]" : excerpt(host)) + ":" + std::to_string(port);
  beast::error_code ec;
  tcp::resolver resolver(impl_->ioc);
  const auto found = resolver.resolve(host, std::to_string(port),
                                      tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec || found.empty())
    throw std::runtime_error("cannot listen on " + where + ": " +
                             (ec ? ec.message() : "no such address"));
  const tcp::endpoint endpoint = found.begin()->endpoint();
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  // SO_REUSEADDR lets a restart bind while old connections linger in
  // TIME_WAIT; on Linux it never lets a second listener share the port
  // (SO_REUSEPORT would, and is not set).
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(listenBacklog(), ec);
  if (ec) {
    const std::string why =
        ec == net::error::address_in_use ? "the port is in use by another program" : ec.message();
    throw std::runtime_error("cannot listen on " + where + ": " + why);
  }
  impl_->port = acceptor.local_endpoint().port();
  impl_->connectionLimit = connectionRoom(std::max(1, limits.connections), log);
}

ScoreHttp::~ScoreHttp() = default;

int ScoreHttp::port() const {
  return impl_->port;
}

int ScoreHttp::connectionLimit() const {
  return impl_->connectionLimit;
}

std::size_t ScoreHttp::bodyMemoryPeak() const {
  return impl_->bodyPeak.load(std::memory_order_relaxed);
}

void ScoreHttp::run() {
  if (impl_->stopRequested) return;
  impl_->accept();
  net::post(impl_->ioc, [impl = impl_.get()] { impl->isRunning = true; });
  impl_->ioc.run();
  impl_->isRunning = false;
}

void ScoreHttp::stop() {
  impl_->stopRequested = true;
  net::post(impl_->ioc, [impl = impl_.get()] { impl->beginStop(); });
}

bool ScoreHttp::running() const {
  return impl_->isRunning;
}

}  // namespace zel
