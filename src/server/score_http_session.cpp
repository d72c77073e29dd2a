// One connection of the score server, on the event loop's thread, from
// accept to close: its requests one at a time, each held to its limits as
// it comes (headers in their time and size, folded lines and transfer
// codings refused, a body within its length, its rate and the memory it
// may take), handed to the routes, answered, and the next read; what the
// transport refuses itself is answered and logged with the address.
#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "engine/excerpt.h"
#include "server/score_http_session.h"

namespace zel {

using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kHeaderBytes = 8 * 1024;
// After an early answer (413, 400) the rest of the request is read and
// dropped for a moment, so that the client, still sending, sees the answer
// instead of a reset.
constexpr auto kLinger = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = 16 << 20;
// A chunked body's memory is taken this much at a time (at least).
constexpr std::size_t kChunkStep = 64 * 1024;
// What a body must bring to count as progress.
constexpr std::size_t kProgressBytes = 16 * 1024;
// Requests sent together that are answered before the connection closes.
constexpr int kPipelined = 8;

bool isHttpError(const beast::error_code& ec) {
  return ec.category() == beast::http::make_error_code(http::error::bad_method).category();
}

}  // namespace

void Session::start() {
  beast::error_code ec;
  stream_.socket().set_option(tcp::no_delay(true), ec);  // an answer is one write
  start_ = Clock::now();
  readHeader();
}

void Session::answered(ScoreAnswer a) {
  if (phase_ != Phase::handling) return;
  releaseBody();
  write(std::move(a), !keepAlive_ || http_.stopping, lingerAfter_);
}

void Session::cut(const std::string& why) {
  http_.cuts.note(http_.log, peer_, why);
  close();
}

void Session::evictBody() {
  releaseBody();
  unlist();
  evicted_ = true;
  beast::error_code ignored;
  stream_.socket().cancel(ignored);
}

void Session::readHeader() {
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

// The headers from what is buffered once they are there whole, else more
// read. They are looked at before they are parsed: the parser would take
// a folded line as a space.
void Session::takeHeader() {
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

void Session::readMoreHeader() {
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

void Session::onHeaderBytes(const beast::error_code& ec, std::size_t n) {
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

void Session::onHeader(const beast::error_code& ec) {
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
bool Session::chunkedAlone(const http::request_parser<http::string_body>::value_type& req) {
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
Clock::time_point Session::bodyDeadline() const {
  const std::uint64_t bytes = std::max<std::uint64_t>(declared_, parser_->get().body().size());
  return start_ + http_.limits.request + transferTime(bytes);
}

Clock::duration Session::transferTime(std::uint64_t bytes) const {
  const auto rate = std::max<std::uint64_t>(1, http_.limits.bytesPerSecond);
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(bytes) / static_cast<double>(rate)));
}

std::string Session::bodyLate() const {
  return "the request (" + std::to_string(declared_) + " bytes) not in " +
         secondsText(bodyDeadline() - start_);
}

void Session::readBody() {
  if (list_ != List::bodies) {
    enlist(List::bodies);
    sinceProgress_ = 0;
  }
  stream_.expires_at(bodyDeadline());
  http::async_read_some(
      stream_, buffer_, *parser_,
      [self = shared_from_this()](beast::error_code ec, std::size_t n) { self->onBody(ec, n); });
}

void Session::onBody(const beast::error_code& ec, std::size_t n) {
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
                      "no memory for a chunked body past " + std::to_string(size) + " bytes", true);
    }
  }
  if (!parser_->is_done()) return readBody();
  handle();
}

void Session::handle() {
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
  ScoreRequest r = requestOf(parser_->get(), peer_);
  parser_.reset();
  http_.handler(std::move(r), replyTo());
}

// The reply handed to the routes. It keeps the loop running until it is
// used, and lets go of the session on the loop's thread only, where the
// session's counts live.
ScoreReply Session::replyTo() {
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
      net::post(
          ex, [s = std::move(session), a = std::move(a)]() mutable { s->answered(std::move(a)); });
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
void Session::write(ScoreAnswer a, bool closeAfter, bool lingerAfter) {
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
                    [self = shared_from_this(), closeAfter, lingerAfter, size](beast::error_code ec,
                                                                               std::size_t) {
                      self->onWritten(ec, closeAfter, lingerAfter, size);
                    });
}

void Session::onWritten(const beast::error_code& ec, bool closeAfter, bool lingerAfter,
                        std::size_t size) {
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
void Session::refuse(int status, const std::string& message, const std::string& why, bool retry,
                     bool quiet) {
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

void Session::timedOut(const std::string& what) {
  http_.log.line(peer_ + ": timed out: " + what);
  close();
}

// Reads and drops what the client still sends after an early answer, for
// a moment, then closes.
void Session::linger() {
  phase_ = Phase::closed;
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  buffer_.consume(buffer_.size());
  stream_.expires_after(kLinger);
  drainSome();
}

void Session::drainSome() {
  stream_.async_read_some(net::buffer(drain_),
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            self->drained_ += n;
                            if (ec || self->drained_ > kLingerBytes) return self->close();
                            self->drainSome();
                          });
}

void Session::close() {
  phase_ = Phase::closed;
  beast::error_code ignored;
  stream_.socket().close(ignored);
  release();
}

// Into the back of a line of waiting connections, its progress now.
void Session::enlist(List to) {
  unlist();
  auto& line = to == List::waiting ? http_.waiting : http_.bodies;
  at_ = line.insert(line.end(), this);
  list_ = to;
  progress_ = Clock::now();
}

void Session::unlist() {
  if (list_ == List::none) return;
  (list_ == List::waiting ? http_.waiting : http_.bodies).erase(at_);
  list_ = List::none;
}

void Session::releaseBody() {
  if (bodyHeld_ == 0) return;
  http_.bodyHeld -= bodyHeld_;
  const auto it = http_.bodyPerShare.find(share_);
  if (it != http_.bodyPerShare.end() && (it->second -= bodyHeld_) == 0)
    http_.bodyPerShare.erase(it);
  bodyHeld_ = 0;
}

// Its place among the connections, given back as soon as it closes.
void Session::release() {
  if (released_) return;
  released_ = true;
  unlist();
  releaseBody();
  if (--http_.perShare[share_] <= 0) http_.perShare.erase(share_);
  http_.sessions.erase(this);
}

}  // namespace zel
