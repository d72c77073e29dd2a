// The score server's HTTP/1.1 transport (ScoreHttp): the listening socket
// and its one event loop; each connection accepted, held to its address's
// share and to the cap of all connections, or refused at once; and what
// the server does when pressed: an address's share shrinks, connections
// without whole headers are cut after a short time, the stalest connection
// makes room for a new one at the cap, and a stalled body gives its memory
// to a new request. One connection's requests are score_http_session.cpp's.
#include "server/score_http.h"

#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "engine/excerpt.h"
#include "server/score_http_session.h"

namespace zel {

using Clock = std::chrono::steady_clock;

namespace {

// Descriptors kept for what is not a client: the database, the log, pictures.
constexpr int kSpareFiles = 256;
constexpr auto kAcceptPause = std::chrono::milliseconds(50);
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

std::string secondsText(Clock::duration d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g s", std::chrono::duration<double>(d).count());
  return buf;
}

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
