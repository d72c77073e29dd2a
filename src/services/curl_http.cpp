/*
 * Runs HTTP transfers on one worker thread and hands their outcomes back to the thread that calls
 * deliver(). A request goes into queued_, the worker moves it to its own map of running transfers,
 * and complete() puts the outcome in finished_ until deliver() posts it to the asker. The mutex
 * guards both lists, the count of unfinished jobs and the stop flag; curl itself runs outside the
 * lock. Every job that is counted must reach complete() exactly once, or a deliver() that waits
 * would not wake.
 */
#include "services/curl_http.h"

#include <curl/curl.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

#include "engine/excerpt.h"
#include "engine/world.h"

namespace zel {

namespace {

// The user's proxy settings stay, but the machine itself is never reached
// through a proxy.
std::string noProxyList() {
  std::string list = "localhost,127.0.0.1,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"})
    if (const char* v = std::getenv(name); v && *v) return std::string(v) + "," + list;
  return list;
}

std::once_flag gCurlStarted;

}  // namespace

// Curl keeps raw pointers into a job (its error buffer, request body and the job itself), so it
// stays at one heap address from setup until its handle is cleaned up.
struct CurlHttp::Job {
  World* world = nullptr;
  std::uint64_t asker = 0;
  int handle = 0;
  HttpRequest req;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  bool tooLarge = false;
  char error[CURL_ERROR_SIZE] = {};

  ~Job() {
    // The handle goes first, since it still refers to the header list.
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }

  static std::size_t write(char* data, std::size_t size, std::size_t count, void* self) {
    Job& job = *static_cast<Job*>(self);
    const std::size_t n = size * count;
    // A body of exactly maxBody bytes passes. With a limit of 10 and 8 bytes held, a chunk of 2 is
    // kept and a chunk of 3 ends the transfer.
    if (job.body.size() + n > job.req.maxBody) {
      job.tooLarge = true;
      return 0;  // ends the transfer
    }
    job.body.append(data, n);
    return n;
  }
};

CurlHttp::CurlHttp(Decoder decode, Log* log, bool waitForAnswers, Limits limits)
    : decode_(std::move(decode)), log_(log), wait_(waitForAnswers), limits_(limits) {
  // Curl's global setup is done once per process, however many of these objects are made.
  std::call_once(gCurlStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  multi_ = curl_multi_init();
  if (!multi_) throw std::runtime_error("cannot start libcurl");
  // Started last, because run() uses multi_ at once.
  worker_ = std::thread([this] { run(); });
}

CurlHttp::~CurlHttp() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // Cuts the worker's poll short so it sees stop_ now. The join must come before the cleanup, as
  // the worker uses multi_ until it returns.
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
  worker_.join();
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

int CurlHttp::request(const Entity& asker, HttpRequest r) {
  auto job = std::make_unique<Job>();
  job->world = &asker.world();
  job->asker = asker.seq();
  job->req = std::move(r);
  int handle;
  {
    std::lock_guard lock(mutex_);
    handle = next_++;
    job->handle = handle;
    queued_.push_back(std::move(job));
    // Counted under the same lock as the push, so the worker cannot finish a job before it is
    // counted.
    ++unfinished_;
  }
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
  return handle;
}

int CurlHttp::pending() const {
  std::lock_guard lock(mutex_);
  return unfinished_ + static_cast<int>(finished_.size());
}

void CurlHttp::deliver() {
  std::vector<Finished> ready;
  {
    std::unique_lock lock(mutex_);
    // Every transfer has its time limit, so this wait has one too.
    if (wait_) done_.wait(lock, [this] { return unfinished_ == 0; });
    // Taken out under the lock but posted after it is released, so logging and posting never hold
    // up the worker.
    ready.swap(finished_);
  }
  for (Finished& f : ready) {
    if (log_ && !f.logLine.empty()) log_->line(f.logLine);
    // The asker is looked up again by its number, since it may be gone by now; its answer is then
    // dropped, though the log line is still written.
    if (Entity* e = f.world->find(f.asker)) f.world->postAnswer(*e, std::move(f.answer));
  }
}

void CurlHttp::complete(Job& job, AsyncAnswer answer, std::string why) {
  Finished f;
  f.world = job.world;
  f.asker = job.asker;
  if (!why.empty()) f.logLine = "http: " + job.req.method + " " + excerpt(job.req.url) + ": " + why;
  answer.kind = std::string(kHttpAnswerKind);
  answer.request = job.handle;
  f.answer = std::move(answer);
  {
    // Both changes share one lock, so pending() moves from 1 + 0 to 0 + 1 and never misses the job
    // in between.
    std::lock_guard lock(mutex_);
    finished_.push_back(std::move(f));
    --unfinished_;
  }
  done_.notify_all();
}

void CurlHttp::finish(Job& job, int result) {
  long code = 0;
  curl_easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &code);
  const bool success = code >= 200 && code <= 299;
  const std::string codeText = "status " + std::to_string(code);
  AsyncAnswer a;
  const auto res = static_cast<CURLcode>(result);
  // Tested before the general errors, because a write callback that stops early makes curl report
  // a write error, which would end up as kHttpFailed.
  if (job.tooLarge || res == CURLE_FILESIZE_EXCEEDED) {
    if (success) {
      a.status = static_cast<int>(code);
      a.refused = true;
      return complete(job, std::move(a),
                      "refused, body over " + std::to_string(job.req.maxBody) + " bytes");
    }
    // A status outside 200 to 299 is reported negated, so an oversized 404 page gives -404, while
    // an oversized 200 keeps 200 with refused set.
    a.status = code > 0 ? -static_cast<int>(code) : kHttpFailed;
    return complete(job, std::move(a), code > 0 ? codeText : "failed");
  }
  if (res != CURLE_OK) {
    switch (res) {
      case CURLE_OPERATION_TIMEDOUT:
        a.status = kHttpTimedOut;
        break;
      case CURLE_TOO_MANY_REDIRECTS:
      case CURLE_UNSUPPORTED_PROTOCOL:
        a.status = kHttpBadRedirect;
        break;
      default:
        a.status = kHttpFailed;
    }
    // The buffer starts zeroed, so an empty one means curl left no detail and its generic text is
    // used.
    const std::string detail = job.error[0] ? job.error : curl_easy_strerror(res);
    return complete(job, std::move(a), excerpt(detail));
  }
  if (!success) {
    a.status = code > 0 ? -static_cast<int>(code) : kHttpFailed;
    if (code > 0 && job.req.kind == HttpBody::text && job.body.size() <= kHttpErrorBodyBytes &&
        validUtf8(job.body))
      a.payload = std::move(job.body);  // the refusal's own words
    return complete(job, std::move(a), code > 0 ? codeText : "no status");
  }
  a.status = static_cast<int>(code);
  switch (job.req.kind) {
    case HttpBody::bytes:
      a.payload = std::move(job.body);
      return complete(job, std::move(a), "");
    case HttpBody::text:
      if (!validUtf8(job.body)) {
        a.refused = true;
        return complete(job, std::move(a), "refused, the body is not text");
      }
      a.payload = std::move(job.body);
      return complete(job, std::move(a), "");
    case HttpBody::picture: {
      // This reason stands when no decoder was given; otherwise the decoder may replace it.
      std::string why = "no picture decoder";
      if (decode_) a.picture = decode_(job.body, why);
      if (!a.picture) {
        a.refused = true;
        return complete(job, std::move(a), "refused, " + why);
      }
      return complete(job, std::move(a), "");
    }
  }
}

void CurlHttp::run() {
  auto* multi = static_cast<CURLM*>(multi_);
  const std::string noProxy = noProxyList();
  // Owns the jobs by handle. Moving the unique_ptr in does not move the job, so the pointers given
  // to curl stay valid.
  std::map<CURL*, std::unique_ptr<Job>> running;
  for (;;) {
    std::deque<std::unique_ptr<Job>> fresh;
    {
      std::lock_guard lock(mutex_);
      if (stop_) break;
      fresh.swap(queued_);
    }
    for (auto& job : fresh) {
      HttpRequest& r = job->req;
      // Checked before curl sees any of it; a refused request still gets an answer through
      // complete().
      bool ok = fetchableUrl(r.url) && plainMethod(r.method);
      for (const auto& [name, value] : r.headers) ok = ok && plainHeader(name, value);
      if (ok) job->easy = curl_easy_init();
      if (!ok || !job->easy) {
        AsyncAnswer a;
        a.status = kHttpBadRequest;
        complete(*job, std::move(a),
                 ok ? "cannot start a transfer" : "refused, not a plain http(s) request");
        continue;
      }
      CURL* e = job->easy;
      curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
      curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limits_.connectMs);
      // At 131072 bytes per second, an 8 MiB body adds 8388608 * 1000 / 131072 = 64000 ms to the
      // total limit. A rate of 0 or less adds nothing.
      const long sendingMs =
          limits_.slowestUploadBytesPerSecond > 0
              ? static_cast<long>(r.body.size() * 1000 /
                                  static_cast<std::size_t>(limits_.slowestUploadBytesPerSecond))
              : 0;
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, limits_.totalMs + sendingMs);
      // Keeps curl from using signals for its timeouts, which do not suit a process with several
      // threads.
      curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
      // A transfer dropped while its host name is still being looked up
      // (the game closing, or its time limit) leaves the lookup behind
      // instead of waiting for it: a name server that does not answer would
      // otherwise hold the worker, and the closing window, for seconds.
      curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
      curl_easy_setopt(e, CURLOPT_NOPROXY, noProxy.c_str());
      curl_easy_setopt(e, CURLOPT_USERAGENT, "Zelvoro");
      curl_easy_setopt(e, CURLOPT_ERRORBUFFER, job->error);
      curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Job::write);
      curl_easy_setopt(e, CURLOPT_WRITEDATA, job.get());
      // A declared length over the limit ends the transfer before the body.
      curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.maxBody));
      if (r.method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // The size is given explicitly so that a body with zero bytes in it is sent whole. Curl
        // does not copy the body, which lives in the job.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.c_str());
      } else if (r.method != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        if (!r.body.empty()) {
          // Setting a body alone would make this a POST; the custom method above keeps the word
          // sent as, say, PUT.
          curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
          curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.c_str());
        }
      }
      // No waiting for a "100 Continue" before a body is sent.
      job->headers = curl_slist_append(job->headers, "Expect:");
      for (const auto& [name, value] : r.headers)
        job->headers = curl_slist_append(job->headers, (name + ": " + value).c_str());
      curl_easy_setopt(e, CURLOPT_HTTPHEADER, job->headers);
      curl_multi_add_handle(multi, e);
      running.emplace(e, std::move(job));
    }

    int still = 0;
    curl_multi_perform(multi, &still);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      auto it = running.find(m->easy_handle);
      if (it == running.end()) continue;
      // Read before the handle is removed, because removal invalidates the message.
      const CURLcode res = m->data.result;
      curl_multi_remove_handle(multi, it->first);
      finish(*it->second, res);
      running.erase(it);
    }
    // Sleeps until there is socket activity, a wakeup or 250 ms. A wakeup sent before the poll
    // starts still ends it at once, so a new request is not left waiting.
    curl_multi_poll(multi, nullptr, 0, 250, nullptr);
  }
  // Handles are detached before the map destroys the jobs. complete() is not called for them, so
  // they leave no answers.
  for (auto& [easy, job] : running) curl_multi_remove_handle(multi, easy);
}

}  // namespace zel
