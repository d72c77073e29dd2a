#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zel {

class Entity;
class World;

// What the answer's body is taken as.
enum class HttpBody {
  bytes,    // as it came
  text,     // UTF-8 without NUL bytes; anything else is refused
  picture,  // a PNG, decoded off the game thread into AsyncAnswer::picture
};

struct HttpRequest {
  std::string method = "GET";  // capital letters only
  std::string url;             // http:// or https:// only
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // An answer body over this many bytes is refused without being kept.
  std::size_t maxBody = 1 << 20;
  HttpBody kind = HttpBody::bytes;
};

// Statuses of an answer. 200 to 299 is a completed transfer (the server's
// code); every other outcome is negative: a server's answer outside 2xx is
// minus its code (-404), the rest are these.
inline constexpr int kHttpFailed = -1;       // no answer: refused, reset, unknown host, bad reply
inline constexpr int kHttpTimedOut = -2;     // connecting or the whole transfer took too long
inline constexpr int kHttpBadRequest = -3;   // not an http(s) address, a bad method or header
inline constexpr int kHttpBadRedirect = -4;  // too many redirects, or one to another scheme

// A server's refusal (minus its code) of a text request comes with its body
// in `payload` when the body is UTF-8 and at most this long: its own words,
// such as a JSON error saying what the asker can mend.
inline constexpr std::size_t kHttpErrorBodyBytes = 4096;

// The answer's kind in AsyncAnswer::kind.
inline constexpr std::string_view kHttpAnswerKind = "http";

// HTTP for the game. A request returns its handle at once and never waits;
// the answer reaches the asking entity as an AsyncAnswer of kind "http" with
// `request` = the handle, `status` as above and the body in `payload` (or
// the decoded picture in `picture`). A body that breaks the request's limit
// or kind comes with its 2xx status, `refused` set and nothing in it.
// Answers are handed to the world by deliver(), which the world calls at the
// start of phase 1 of every step, so they are delivered in that phase, held
// like every answer while the asker is suspended and dropped once it ended.
class HttpService {
 public:
  virtual ~HttpService() = default;
  virtual int request(const Entity& asker, HttpRequest request) = 0;
  // On the game thread: posts the answers that are ready to their worlds.
  virtual void deliver() = 0;
};

// No network at all: every request fails (kHttpFailed), answered in the
// step after it was made. The service of in-process tests.
class OfflineHttp : public HttpService {
 public:
  int request(const Entity& asker, HttpRequest request) override;
  void deliver() override;
  std::vector<HttpRequest> requests;  // every request made, oldest first

 private:
  struct Pending {
    World* world;
    std::uint64_t asker;
    int handle;
  };
  std::vector<Pending> pending_;
  int next_ = 1;
};

// Whether `url` is one this service may fetch: "http://" or "https://"
// (either case) followed by a host, with no spaces or control characters.
bool fetchableUrl(std::string_view url);

// Checks every HTTP service makes before a request leaves: a method of
// capital letters only (nothing that could end the request line), a header
// whose name is a token and whose line cannot be split into two.
bool plainMethod(const std::string& method);
bool plainHeader(const std::string& name, const std::string& value);
// UTF-8 without NUL bytes, overlong forms or surrogates: what HttpBody::text accepts.
bool validUtf8(const std::string& s);

}  // namespace zel
