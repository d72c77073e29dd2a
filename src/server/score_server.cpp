#include "server/score_server.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>

#include "engine/excerpt.h"
#include "server/score_http.h"
#include "server/score_page.h"
#include "server/score_tasks.h"
#include "server/score_web.h"

namespace zel {

namespace {

int cores() {
  // hardware_concurrency() may return 0 when the number is unknown.
  const unsigned n = std::thread::hardware_concurrency();
  return n ? static_cast<int>(n) : 1;
}

// What follows `prefix` up to `suffix`, when it is one non-empty segment.
std::optional<std::string> segment(std::string_view path, std::string_view prefix,
                                   std::string_view suffix = {}) {
  // The length test comes first and uses <= for two reasons: an empty segment is refused, and
  // prefix and suffix cannot overlap. /api/v1/runs/12/replay gives 12, but /api/v1/runs//replay is
  // exactly as long as both parts together and gives nothing.
  if (path.size() <= prefix.size() + suffix.size() || path.substr(0, prefix.size()) != prefix ||
      path.substr(path.size() - suffix.size()) != suffix)
    return std::nullopt;
  const std::string_view s =
      path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
  if (s.find('/') != std::string_view::npos) return std::nullopt;
  return std::string(s);
}

ScoreAnswer busy() {
  ScoreAnswer a = scoreError(503, "every worker is busy; try again later");
  a.headers.emplace_back("Retry-After", "5");
  return a;
}

}  // namespace

ScoreServer::ScoreServer(const ScoreServerConfig& config, ReplayVerifier verify, ScoreLog& log)
    : config_(config), log_(log) {
  // The folder first: a wrong one stops the start before a database is made.
  if (!config_.web.empty()) {
    web_ = std::make_unique<const WebGame>(config_.web, log_);
    log_.line("web: " + std::to_string(web_->files()) + " files at /play/, " +
              std::to_string(web_->sentBytes()) + " bytes in all to a browser that takes gzip");
  }
  store_ = openScoreStore(config_.database);
  const int workers = config_.workers > 0 ? config_.workers : cores();
  workers_ = std::make_unique<VerifyWorkers>(workers, config_.queue);
  service_ =
      std::make_unique<ScoreService>(*store_, std::move(verify), *workers_, log_, config_.rules);

  ScoreHttpLimits limits;
  limits.headers = config_.headerTimeLimit;
  limits.request = config_.requestTimeLimit;
  limits.bytesPerSecond = config_.bytesPerSecond;
  limits.idle = config_.idleTimeLimit;
  limits.perAddress = config_.connectionsPerAddress;
  limits.connections = config_.connections;
  limits.pressedHeaders = config_.pressedHeaderTimeLimit;
  limits.bodyMemory = config_.bodyMemory;
  // A proxy speaks for many addresses: the store's limits count the one
  // its X-Forwarded-For names, and the transport holds it to no share.
  limits.trustedProxies = config_.rules.trustedProxies;
  http_ = std::make_unique<ScoreHttp>(
      config_.host, config_.port, limits, log_,
      [this](ScoreRequest&& req, ScoreReply reply) { route(std::move(req), std::move(reply)); });

  const int readers = config_.readers > 0 ? config_.readers : std::clamp(cores(), 2, 8);
  reads_ = std::make_unique<ScoreTasks>(readers, ScoreTasks::kNoLimit);
  // A post holds its thread while it waits for a worker, so there are
  // enough for every worker and every queued run, and as many again for
  // posts in their database calls: the queue, not the threads, turns posts
  // away.
  posts_ = std::make_unique<ScoreTasks>(2 * workers + std::max(0, config_.queue), 0);
}

ScoreServer::~ScoreServer() {
  stop();
  // The routes' threads finish first: their answers go to the transport.
  posts_.reset();
  // Both sets of threads are gone before service_, store_ and http_, which their tasks use, are
  // destroyed.
  reads_.reset();
}

int ScoreServer::verifyQueued() const {
  return workers_->queued();
}

int ScoreServer::port() const {
  return http_->port();
}

std::string ScoreServer::address() const {
  const bool v6 = config_.host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + config_.host + "]" : config_.host) + ":" + std::to_string(port()) +
         "/";
}

void ScoreServer::run() {
  http_->run();
}

void ScoreServer::stop() {
  http_->stop();
}

bool ScoreServer::running() const {
  return http_->running();
}

// On the event loop: every route that reads the database or waits runs on
// the threads for it.
void ScoreServer::route(ScoreRequest&& req, ScoreReply reply) {
  auto shared = std::make_shared<ScoreRequest>(std::move(req));
  const ScoreRequest& r = *shared;
  const bool get = r.method == "GET" || r.method == "HEAD";
  const auto refuse = [&](int status, const std::string& why, const char* allow) {
    log_.line(r.peer + ": " + excerpt(r.method) + " " + excerpt(r.path) + " " +
              std::to_string(status) + " " + why);
    ScoreAnswer a = scoreError(status, why);
    if (allow) a.headers.emplace_back("Allow", allow);
    reply(std::move(a));
  };
  const auto run = [this, shared, reply](ScoreTasks& tasks, auto work) {
    return tasks.tryRun([this, shared, reply, work] {
      try {
        reply(work(*shared));
      } catch (const std::exception& e) {
        log_.line(shared->peer + ": request failed: " + e.what());
        reply(scoreError(500, "internal error"));
      }
    });
  };

  if (web_ && (r.path == "/play" || r.path.starts_with("/play/"))) {
    if (!get) return refuse(405, "method not allowed", "GET, HEAD");
    return routeGame(r, reply);
  }

  if (r.path == "/api/v1/runs") {
    if (r.method != "POST") return refuse(405, "method not allowed", "POST");
    const bool taken = run(*posts_, [this](const ScoreRequest& q) {
      return service_->postRun(q.header("Authorization"), q.header("X-Player-Name"), q.body,
                               ScorePeer{q.peer, q.headerList("X-Forwarded-For")});
    });
    if (!taken) {
      log_.line(r.peer + ": POST /api/v1/runs 503 every worker is busy");
      reply(busy());
    }
    return;
  }

  std::function<ScoreAnswer(const ScoreRequest&)> read;
  if (auto mode = segment(r.path, "/api/v1/boards/")) {
    read = [this, m = *mode](const ScoreRequest& q) {
      return service_->board(m, BoardQuery{q.param("limit"), q.param("offset"),
                                           q.param("after_score"), q.param("after_run")});
    };
  } else if (auto id = segment(r.path, "/api/v1/players/")) {
    read = [this, n = *id](const ScoreRequest& q) {
      return service_->player(n, q.param("around"));
    };
  } else if (auto id = segment(r.path, "/api/v1/runs/", "/replay")) {
    read = [this, n = *id](const ScoreRequest&) { return service_->replay(n); };
  } else if (r.path == "/healthz") {
    read = [this](const ScoreRequest&) { return service_->health(); };
  } else if (r.path == "/") {
    read = [this](const ScoreRequest&) {
      ScoreAnswer a = service_->page(web_ != nullptr);
      addWebPolicy(a);
      return a;
    };
  } else if (r.path == "/boards.css") {
    if (!get) return refuse(405, "method not allowed", "GET, HEAD");
    // Fixed text: answered on the loop.
    ScoreAnswer a;
    a.body = boardsPageStyle();
    a.contentType = "text/css; charset=utf-8";
    a.headers.emplace_back("Cache-Control", "no-cache");
    addWebPolicy(a);
    return reply(std::move(a));
  } else {
    return refuse(404, "no such route", nullptr);
  }
  if (!get) return refuse(405, "method not allowed", "GET, HEAD");
  if (!run(*reads_, read)) reply(scoreError(503, "the server is stopping"));
}

// The game's files are in memory: answered on the loop, without a thread.
void ScoreServer::routeGame(const ScoreRequest& r, ScoreReply& reply) {
  // Must come before the substr(6) below: "/play" has five characters, so substr(6) would throw,
  // while "/play/" gives an empty name.
  if (r.path == "/play") return reply(WebGame::toFolder());
  ScoreAnswer a = web_->answer(std::string_view(r.path).substr(6), r.header("Accept-Encoding"),
                               r.header("If-None-Match"));
  // Only failures are logged here; files that were served leave no line.
  if (a.status >= 400)
    log_.line(r.peer + ": " + excerpt(r.method) + " " + excerpt(r.path) + " " +
              std::to_string(a.status));
  reply(std::move(a));
}

}  // namespace zel
