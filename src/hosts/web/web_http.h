#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/http.h"
#include "engine/services.h"
#include "engine/world.h"

namespace zel {

struct WebHttpLimits {
  int totalMs = 10000;
  // A large upload gets the time it takes at about 1 Mbit/s on top, as on the desktop.
  long slowestUploadBytesPerSecond = 128 * 1024;
};

// HTTP through the page's fetch. A request is checked as every service checks
// it (an http(s) address, a plain method and headers) and handed to the page,
// which answers through answer() in a later task, never inside the step that
// asked; deliver() posts what has arrived to the askers at the start of the
// next step. The page enforces the body limit as the body arrives (and from
// Content-Length before it), the time limit with an abort, and decodes
// pictures; the text check is the same code as the desktop's.
class WebHttp : public HttpService {
 public:
  using Limits = WebHttpLimits;
  // The page's answers go to the service made last.
  explicit WebHttp(Log* log, Limits limits = {});
  ~WebHttp() override;
  WebHttp(const WebHttp&) = delete;
  WebHttp& operator=(const WebHttp&) = delete;

  int request(const Entity& asker, HttpRequest request) override;
  void deliver() override;

  // The page's answer to `handle`. `status` as AsyncAnswer::status; `refused`
  // for a body over the limit; a picture arrives decoded as width x height
  // RGBA in `body`. `why` is the line for the log when something failed.
  void answer(int handle, int status, bool refused, std::string body, int width, int height,
              std::string why);

  // The service the page's answers go to; null when there is none.
  static WebHttp* current();

 private:
  struct Pending {
    World* world = nullptr;
    std::uint64_t asker = 0;
    std::string method;
    std::string url;
    HttpBody kind = HttpBody::bytes;
  };
  struct Ready {
    World* world = nullptr;
    std::uint64_t asker = 0;
    std::string logLine;
    AsyncAnswer answer;
  };

  Log* log_;
  Limits limits_;
  int next_ = 1;
  std::unordered_map<int, Pending> pending_;
  std::vector<Ready> ready_;
};

}  // namespace zel
