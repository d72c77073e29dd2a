/*
 * Carries the engine's HTTP requests to the page's fetch and its answers back. request() checks a
 * request, notes the asker under a new handle and starts the transfer; answer() matches the page's
 * reply to that note and queues the result; deliver() posts the queue to the askers. Refused
 * requests join the same queue, so an asker hears of them in the same way.
 */
#include "hosts/web/web_http.h"

#include "engine/excerpt.h"
#include "engine/picture.h"
#include "hosts/web/web_imports.h"

namespace zel {

namespace {
WebHttp* gCurrent = nullptr;
}  // namespace

WebHttp* WebHttp::current() {
  return gCurrent;
}

WebHttp::WebHttp(Log* log, Limits limits) : log_(log), limits_(limits) {
  gCurrent = this;
}

WebHttp::~WebHttp() {
  if (gCurrent == this) {
    zel_http_abort_all();
    gCurrent = nullptr;
  }
}

int WebHttp::request(const Entity& asker, HttpRequest r) {
  // Handles count up from 1, which leaves 0 free for askers to mean no request.
  const int handle = next_++;
  bool ok = fetchableUrl(r.url) && plainMethod(r.method);
  std::string headers;
  for (const auto& [name, value] : r.headers) {
    ok = ok && plainHeader(name, value);
    headers += name + ": " + value + "\n";
  }
  if (!ok) {
    Ready f;
    f.world = &asker.world();
    f.asker = asker.seq();
    f.logLine = "http: " + excerpt(r.method) + " " + excerpt(r.url) +
                ": refused, not a plain http(s) request";
    f.answer.kind = std::string(kHttpAnswerKind);
    f.answer.request = handle;
    f.answer.status = kHttpBadRequest;
    ready_.push_back(std::move(f));
    return handle;
  }
  // With the default limits a body of 131072 bytes adds 1000 ms, for 11000 ms in all.
  const long sendingMs =
      limits_.slowestUploadBytesPerSecond > 0
          ? static_cast<long>(r.body.size() * 1000 /
                              static_cast<std::size_t>(limits_.slowestUploadBytesPerSecond))
          : 0;
  const int kind = r.kind == HttpBody::picture ? 2 : r.kind == HttpBody::text ? 1 : 0;
  pending_[handle] = Pending{&asker.world(), asker.seq(), r.method, r.url, r.kind};
  zel_http_fetch(handle, r.method.c_str(), r.url.c_str(), headers.c_str(), r.body.data(),
                 static_cast<int>(r.body.size()), static_cast<double>(r.maxBody), kind,
                 static_cast<int>(limits_.totalMs + sendingMs));
  return handle;
}

void WebHttp::answer(int handle, int status, bool refused, std::string body, int width, int height,
                     std::string why) {
  // The note is removed on the first answer, so a repeated or unknown handle is ignored.
  const auto it = pending_.find(handle);
  if (it == pending_.end()) return;
  const Pending p = std::move(it->second);
  pending_.erase(it);
  Ready f;
  f.world = p.world;
  f.asker = p.asker;
  AsyncAnswer& a = f.answer;
  a.kind = std::string(kHttpAnswerKind);
  a.request = handle;
  a.status = status;
  a.refused = refused;
  if (status < 0 && p.kind == HttpBody::text && body.size() <= kHttpErrorBodyBytes &&
      validUtf8(body)) {
    a.payload = std::move(body);  // the refusal's own words
  } else if (status >= 200 && status <= 299 && !refused) {
    switch (p.kind) {
      case HttpBody::bytes:
        a.payload = std::move(body);
        break;
      case HttpBody::text:
        if (validUtf8(body)) {
          a.payload = std::move(body);
        } else {
          // The status stays 2xx here, so an asker must test `refused` as well.
          a.refused = true;
          why = "refused, the body is not text";
        }
        break;
      case HttpBody::picture:
        // RGBA takes four bytes a pixel: 2 x 3 must bring exactly 24. The side limit keeps the
        // product at 2^30 or less.
        if (width > 0 && height > 0 && width <= 16384 && height <= 16384 &&
            body.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
          a.picture =
              makePicture(width, height, std::vector<std::uint8_t>(body.begin(), body.end()));
        } else {
          a.refused = true;
          if (why.empty()) why = "refused, not a picture";
        }
        break;
    }
  }
  if (!why.empty()) f.logLine = "http: " + p.method + " " + excerpt(p.url) + ": " + excerpt(why);
  ready_.push_back(std::move(f));
}

void WebHttp::deliver() {
  // The queue is emptied before the loop, so whatever is queued meanwhile waits for the next call.
  for (Ready& f : std::exchange(ready_, {})) {
    if (log_ && !f.logLine.empty()) log_->line(f.logLine);
    // The asker is looked up by number because it may be gone by now; its answer is then dropped.
    if (Entity* e = f.world->find(f.asker)) f.world->postAnswer(*e, std::move(f.answer));
  }
}

}  // namespace zel
