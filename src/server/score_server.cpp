#include "server/score_server.h"

#include <httplib.h>

#include <stdexcept>
#include <thread>

#include "platform/excerpt.h"
#include "server/score_connection_watch.h"

namespace zel {

namespace {

std::optional<std::string> header(const httplib::Request& req, const char* name) {
  if (!req.has_header(name)) return std::nullopt;
  return req.get_header_value(name);
}

std::optional<std::string> param(const httplib::Request& req, const char* name) {
  if (!req.has_param(name)) return std::nullopt;
  return req.get_param_value(name);
}

void send(httplib::Response& res, const ScoreAnswer& a) {
  res.status = a.status;
  for (const auto& [k, v] : a.headers) res.set_header(k, v);
  res.set_content(a.body, a.contentType);
}

int cores() {
  const unsigned n = std::thread::hardware_concurrency();
  return n ? static_cast<int>(n) : 1;
}

}  // namespace

ScoreServer::ScoreServer(const ScoreServerConfig& config, ReplayVerifier verify, ScoreLog& log)
    : config_(config), log_(log) {
  store_ = openScoreStore(config_.database);
  const int workers = config_.workers > 0 ? config_.workers : cores();
  workers_ = std::make_unique<VerifyWorkers>(workers, config_.queue);
  service_ =
      std::make_unique<ScoreService>(*store_, std::move(verify), *workers_, log_, config_.rules);
  watch_ = std::make_unique<ConnectionWatch>(config_.requestTimeLimit);
  http_ = std::make_unique<httplib::Server>();

  const int threads = config_.connectionThreads > 0 ? config_.connectionThreads : 2 * workers + 8;
  http_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  const auto perRead = std::min<std::chrono::milliseconds>(config_.requestTimeLimit,
                                                           std::chrono::milliseconds(5000));
  http_->set_read_timeout(perRead);
  http_->set_write_timeout(perRead);
  http_->set_keep_alive_timeout(2);
  http_->set_tcp_nodelay(true);  // headers and body go out in two writes
  http_->set_payload_max_length(kMaxReplayBytes);
  routes();

  port_ = config_.port == 0 ? http_->bind_to_any_port(config_.host)
                            : (http_->bind_to_port(config_.host, config_.port) ? config_.port : -1);
  if (port_ < 0)
    throw std::runtime_error("cannot listen on " + excerpt(config_.host) + ":" +
                             std::to_string(config_.port));
}

ScoreServer::~ScoreServer() {
  stop();
  watch_->stop();
}

std::string ScoreServer::address() const {
  const bool v6 = config_.host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + config_.host + "]" : config_.host) + ":" + std::to_string(port_) +
         "/";
}

void ScoreServer::run() {
  runStarted_ = true;
  if (!stopRequested_) {
    watch_->start(port_);
    http_->listen_after_bind();
  }
  runEnded_ = true;
}

void ScoreServer::stop() {
  stopRequested_ = true;
  // The library ignores a stop before it listens; wait for that moment.
  if (runStarted_)
    while (!http_->is_running() && !runEnded_)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  http_->stop();
}

bool ScoreServer::running() const {
  return http_->is_running();
}

void ScoreServer::routes() {
  // Every route runs inside this, so the connection's clock stops while our
  // own code works and starts again for the answer.
  auto guarded = [this](auto body) {
    return [this, body](const httplib::Request& req, httplib::Response& res) {
      watch_->handlerStarted(req.remote_addr, req.remote_port);
      struct Done {
        ConnectionWatch& w;
        const httplib::Request& r;
        ~Done() { w.handlerDone(r.remote_addr, r.remote_port); }
      } done{*watch_, req};
      send(res, body(req));
    };
  };

  http_->Post("/api/v1/runs", guarded([this](const httplib::Request& req) {
                return service_->postRun(
                    header(req, "Authorization"), header(req, "X-Player-Name"), req.body,
                    ScorePeer{req.remote_addr, header(req, "X-Forwarded-For")});
              }));
  http_->Get("/api/v1/boards/([^/]+)", guarded([this](const httplib::Request& req) {
               return service_->board(req.matches[1].str(), param(req, "limit"),
                                      param(req, "offset"));
             }));
  http_->Get("/api/v1/runs/([^/]+)/replay", guarded([this](const httplib::Request& req) {
               return service_->replay(req.matches[1].str());
             }));
  http_->Get("/healthz", guarded([this](const httplib::Request&) { return service_->health(); }));
  http_->Get("/", guarded([this](const httplib::Request&) { return service_->page(); }));

  // Statuses the library sets itself (404, 413 for a body over the limit,
  // 400 for a request it cannot read) get a JSON reason too.
  http_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    const char* why = res.status == 404   ? "no such route"
                      : res.status == 413 ? "a replay is at most 8 MiB"
                      : res.status == 405 ? "method not allowed"
                                          : "bad request";
    res.set_content(scoreError(res.status, why).body, "application/json");
  });
  http_->set_exception_handler(
      [this](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown";
        try {
          std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        log_.line("request failed: " + what);
        send(res, scoreError(500, "internal error"));
      });
  http_->set_logger([this](const httplib::Request& req, const httplib::Response&) {
    watch_->requestDone(req.remote_addr, req.remote_port);
  });
}

}  // namespace zel
