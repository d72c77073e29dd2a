#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "server/score_log.h"
#include "server/score_service.h"

namespace zel {

// What the page of the game may do: run its own scripts and wasm, talk to
// the server that served it, show its own pictures and font. Nothing else,
// and no other site may frame it.
inline constexpr const char* kWebPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; "
    "img-src 'self' data: blob:; style-src 'self'; font-src 'self'; frame-ancestors 'none'; "
    "object-src 'none'; base-uri 'none'";

// The policy, no sniffing of types and no referrer: what every page the
// server sends goes with (the game's files, the boards page and its style).
void addWebPolicy(ScoreAnswer& a);

// Bounds on the folder, so a wrong DIR (a home folder, /) fails at start
// instead of filling the memory.
struct WebLimits {
  std::size_t maxFileBytes = std::size_t(64) << 20;
  std::size_t maxTotalBytes = std::size_t(256) << 20;
  std::size_t maxFiles = 4096;
};

// One file as it is sent.
struct WebFile {
  std::string body;
  std::string gzipped;  // empty: sent as it is
  std::string type;
  std::string etag, gzipEtag;  // strong, quoted, from the SHA-256 of `body`
  bool immutable = false;      // its name carries its own hash
};

// The web build of the game, served below /play/. Every file is read once
// at start (type, hash, gzip form), links resolved then, so a request never
// reaches the file system: a path is a key of the table or nothing, and no
// name it spells (.., %2e%2e, an absolute path) can open another file.
class WebGame {
 public:
  // Reads DIR. Throws std::runtime_error with one line when it is missing,
  // not a folder, has no index.html, or is over the limits. Dot files are
  // left out; a link is followed to a file inside DIR, or outside it to a
  // file every user may read (one a package shares), never into a folder;
  // NAME.gz beside NAME is NAME's gzip form when it holds NAME's bytes.
  WebGame(const std::string& dir, ScoreLog& log, const WebLimits& limits = {});

  // The answer to GET `rest`, the path below /play/ as decoded ("" is
  // index.html): the file with its type, policy, validator and caching,
  // gzipped when the client takes it; 304 when `ifNoneMatch` names it; 400
  // for a name no file can have (NUL, dot segments, backslash), else 404.
  ScoreAnswer answer(std::string_view rest, const std::optional<std::string>& acceptEncoding,
                     const std::optional<std::string>& ifNoneMatch) const;

  // /play, sent to the folder so the page's relative names resolve.
  static ScoreAnswer toFolder();

  std::size_t files() const { return files_.size(); }
  // The whole folder as a browser that takes gzip downloads it.
  std::size_t sentBytes() const;

 private:
  std::map<std::string, WebFile, std::less<>> files_;
};

// The Content-Type for a file name, by its extension.
std::string webContentType(std::string_view name);
// Whether an Accept-Encoding value takes gzip (q above 0).
bool acceptsGzip(std::string_view acceptEncoding);
// Whether an If-None-Match value names `etag` (weak comparison, "*" any).
bool etagListed(std::string_view ifNoneMatch, std::string_view etag);
// The gzip form of `bytes` (best compression, no name or time in it).
std::string gzipBytes(std::string_view bytes);
// What a gzip stream holds, or nothing when it is damaged or over `limit`.
std::optional<std::string> gunzipBytes(std::string_view gz, std::size_t limit);

}  // namespace zel
