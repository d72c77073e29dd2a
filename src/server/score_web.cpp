/*
 * Serves a folder of web files from memory. The constructor walks the folder once, settles which
 * names may be given out, and reads each file along with its type, entity tags and, where that is
 * smaller, a gzip form. After that a request is a lookup in the finished table: answer() turns
 * down impossible names, finds the entry, picks plain or gzip from what the client accepts, and
 * replies in full or with a 304. The path in a request is only compared with the table's keys and
 * never opened, so a file changed on disk is not seen until a new WebGame is built.
 */
#include "server/score_web.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "engine/digest.h"
#include "engine/excerpt.h"

namespace zel {

namespace fs = std::filesystem;

namespace {

struct TypeOf {
  std::string_view extension;
  std::string_view type;
  bool compresses;  // worth gzip: text, wasm, fonts without their own compression
};

constexpr std::array<TypeOf, 19> kTypes{{
    {".html", "text/html; charset=utf-8", true},
    {".htm", "text/html; charset=utf-8", true},
    {".js", "text/javascript; charset=utf-8", true},
    {".mjs", "text/javascript; charset=utf-8", true},
    {".css", "text/css; charset=utf-8", true},
    {".txt", "text/plain; charset=utf-8", true},
    {".json", "application/json", true},
    {".map", "application/json", true},
    {".webmanifest", "application/manifest+json", true},
    {".wasm", "application/wasm", true},
    {".svg", "image/svg+xml", true},
    {".ttf", "font/ttf", true},
    {".otf", "font/otf", true},
    {".woff", "font/woff", false},
    {".woff2", "font/woff2", false},
    {".png", "image/png", false},
    {".jpg", "image/jpeg", false},
    {".webp", "image/webp", false},
    {".ico", "image/vnd.microsoft.icon", false},
}};

constexpr std::string_view kUnknownType = "application/octet-stream";
constexpr std::string_view kIndex = "index.html";
constexpr std::string_view kGz = ".gz";

// Only the part after the last slash counts, so a dot in a folder's name gives no extension:
// "v1.2/readme" has none. The last dot decides and case is ignored, so "A.MIN.JS" is looked up as
// ".js". Null means unknown, which callers serve as plain bytes and do not compress.
const TypeOf* typeOf(std::string_view name) {
  const auto slash = name.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const auto dot = base.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  std::string ext(base.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const TypeOf& t : kTypes)
    if (t.extension == ext) return &t;
  return nullptr;
}

// Lower case only, and true for an empty string; carriesHash checks the length first.
bool isHex(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A name like zelvoro.3fa9c2d1.wasm, whose hex part starts the file's own
// SHA-256: its bytes can never change under that name.
bool carriesHash(std::string_view name, std::string_view sha) {
  const auto slash = name.rfind('/');
  std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  // Tries each piece between '.', '-' and '_'. For zelvoro.3fa9c2d1.wasm, "zelvoro" is too short,
  // then "3fa9c2d1" has the 8 characters needed and must match the start of the digest. A hex
  // piece that does not match is passed over, so a stale hash in a name earns no lasting cache.
  while (!base.empty()) {
    const auto cut = base.find_first_of(".-_");
    const std::string_view part = base.substr(0, cut);
    if (part.size() >= 8 && part.size() <= sha.size() && isHex(part) && sha.starts_with(part))
      return true;
    if (cut == std::string_view::npos) break;
    base.remove_prefix(cut + 1);
  }
  return false;
}

// A name no file of the folder can have: a request that spells one is
// hostile or broken, not looking for a missing file.
bool impossibleName(std::string_view rest) {
  if (rest.starts_with('/')) return true;
  if (rest.find('\0') != std::string_view::npos || rest.find('\\') != std::string_view::npos)
    return true;
  // Looks at whole parts only: "a/../b" is impossible, while "..a" or "a//b" is merely a name the
  // table lacks and ends as a 404. An empty name passes, since it stands for the index.
  while (true) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part == "." || part == "..") return true;
    if (slash == std::string_view::npos) return false;
    rest.remove_prefix(slash + 1);
  }
}

// Compares part by part, not as text, so /srv/webx is not within /srv/web. The root itself does
// not count as inside. Both paths must be canonical, or a ".." or a link could make the answer
// wrong.
bool within(const fs::path& root, const fs::path& p) {
  const auto [r, q] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  return r == root.end() && q != p.end();
}

// Whether any user of the system may read the file at `real` (a canonical
// path): its own read bit for others, and every folder above it open to them.
bool everyoneReads(const fs::path& real, const fs::file_status& st) {
  if ((st.permissions() & fs::perms::others_read) == fs::perms::none) return false;
  // Climbs to the root folder and checks that one too before it ends. The path must be absolute:
  // the loop stops only on reaching its root, or at a folder that is closed or cannot be looked
  // at.
  for (fs::path dir = real.parent_path();; dir = dir.parent_path()) {
    std::error_code ec;
    const fs::file_status d = fs::status(dir, ec);
    if (ec || (d.permissions() & fs::perms::others_exec) == fs::perms::none) return false;
    if (dir == dir.root_path()) return true;
  }
}

std::string readBounded(const fs::path& p, std::size_t limit, const std::string& shown) {
  const auto over = [&] {
    return std::runtime_error("--web: " + shown + " is over " + std::to_string(limit >> 20) +
                              " MiB");
  };
  std::error_code ec;
  // An early no for a file already too large, before any of it is read. A failure to get the size
  // is passed over here, because opening the file below reports it.
  if (const auto size = fs::file_size(p, ec); !ec && size > limit) throw over();
  // Bounded as it is read too: the file may grow meanwhile.
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("--web: cannot read " + shown);
  std::string bytes;
  std::array<char, 64 * 1024> buf;
  // The last read usually comes up short and sets the fail state, yet still holds bytes; the
  // gcount test keeps them. At most one buffer beyond the limit is held before the throw.
  while (in.read(buf.data(), buf.size()) || in.gcount() > 0) {
    bytes.append(buf.data(), static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > limit) throw over();
  }
  if (in.bad()) throw std::runtime_error("--web: cannot read " + shown);
  return bytes;
}

std::string entityTag(std::string_view tag) {
  return "\"" + std::string(tag) + "\"";
}

// A q value of Accept-Encoding above nought; anything malformed counts as
// nought, so a confused client gets the plain bytes, which always work.
bool positiveQ(std::string_view q) {
  // Five characters is the longest valid form, as in "0.125". "1" and "1.000" pass and "1.5" does
  // not; "0.001" passes, while "0" and "0.000" mean the coding is refused.
  if (q.empty() || q.size() > 5) return false;
  if (q[0] == '1') return q.size() == 1 || (q[1] == '.' && q.find_first_not_of("0", 2) == q.npos);
  if (q[0] != '0') return false;
  if (q.size() == 1) return false;
  if (q[1] != '.') return false;
  const std::string_view digits = q.substr(2);
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
  return digits.find_first_not_of('0') != std::string_view::npos;
}

std::string_view trimmed(std::string_view s) {
  const auto a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return {};
  const auto b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

ScoreAnswer refusal(int status, const std::string& why) {
  ScoreAnswer a = scoreError(status, why);
  addWebPolicy(a);
  return a;
}

}  // namespace

std::string webContentType(std::string_view name) {
  const TypeOf* t = typeOf(name);
  return std::string(t ? t->type : kUnknownType);
}

bool acceptsGzip(std::string_view value) {
  // Three states are needed: named and accepted, named and refused, or not named. "gzip;q=0, *"
  // gives false because the refusal by name outweighs the star, "br, *;q=0.5" gives true, and an
  // empty value gives false.
  std::optional<bool> gzip, any;
  while (!value.empty()) {
    const auto comma = value.find(',');
    std::string_view item = value.substr(0, comma);
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    const auto semi = item.find(';');
    std::string coding(trimmed(item.substr(0, semi)));
    std::transform(coding.begin(), coding.end(), coding.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    bool ok = true;
    if (semi != std::string_view::npos) {
      std::string_view param = trimmed(item.substr(semi + 1));
      if (param.size() >= 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=')
        ok = positiveQ(trimmed(param.substr(2)));
    }
    if (coding == "gzip" || coding == "x-gzip")
      gzip = ok;
    else if (coding == "*")
      any = ok;
  }
  // A coding named outright wins over "*".
  return gzip ? *gzip : any.value_or(false);
}

// `etag` is passed with its quotes. A weak mark is skipped, so W/"abc" matches "abc", which is the
// comparison If-None-Match asks for. A malformed list stops the search with false, and the client
// then gets the full answer instead of a wrong 304.
bool etagListed(std::string_view value, std::string_view etag) {
  if (trimmed(value) == "*") return true;
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t' || value[i] == ',')) ++i;
    if (i >= value.size()) break;
    if (value.compare(i, 2, "W/") == 0) i += 2;
    if (i >= value.size() || value[i] != '"') return false;
    // Searching for the closing quote, not the next comma, keeps a tag that contains a comma in
    // one piece.
    const auto close = value.find('"', i + 1);
    if (close == std::string_view::npos) return false;
    if (value.substr(i, close - i + 1) == etag) return true;
    i = close + 1;
  }
  return false;
}

std::string gzipBytes(std::string_view bytes) {
  z_stream zs{};
  // 15 + 16: a gzip header and trailer; zlib writes no name and a time of 0,
  // so the same bytes always give the same stream.
  if (deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: cannot start");
  // deflateBound gives room for the worst case, so one call with Z_FINISH can do the whole job,
  // and any result but Z_STREAM_END is a failure. The stream is ended before that result is
  // tested, so the throw leaks nothing.
  std::string out(deflateBound(&zs, static_cast<uLong>(bytes.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip: cannot compress");
  return out;
}

std::optional<std::string> gunzipBytes(std::string_view gz, std::size_t limit) {
  // zlib counts its input in an unsigned int; a larger size would be cut short by the cast below.
  if (gz.size() > UINT_MAX) return std::nullopt;
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 16) != Z_OK) return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  zs.avail_in = static_cast<uInt>(gz.size());
  std::string out;
  std::array<char, 64 * 1024> buf;
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buf.data());
    zs.avail_out = static_cast<uInt>(buf.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf.data(), buf.size() - zs.avail_out);
    // Stops a small file from unpacking without end. The error code ends the loop and also
    // overrides a stream that finished just past the limit. Input that breaks off early ends the
    // loop too, as inflate can then make no progress.
    if (out.size() > limit) rc = Z_BUF_ERROR;
  }
  // Bytes left after the end of the stream also count as a failure, so the file must be exactly
  // one gzip stream.
  const bool whole = rc == Z_STREAM_END && zs.avail_in == 0;
  inflateEnd(&zs);
  if (!whole) return std::nullopt;
  return out;
}

// Throws when the folder cannot be used, a file cannot be read or a limit is passed. An entry that
// is merely unsuitable is logged and left out, and names starting with a dot are skipped without a
// word.
WebGame::WebGame(const std::string& dir, ScoreLog& log, const WebLimits& limits) {
  const std::string shown = excerpt(dir);
  std::error_code ec;
  // Made canonical first, because within() compares it with the canonical targets of links.
  const fs::path root = fs::canonical(dir, ec);
  if (ec)
    throw std::runtime_error(
        "--web " + shown + ": " +
        (ec == std::errc::no_such_file_or_directory ? "no such folder" : ec.message()));
  if (!fs::is_directory(root, ec)) throw std::runtime_error("--web " + shown + ": not a folder");

  // Each name of the folder and the real file it reads. Links to folders
  // are not entered, so the walk ends and stays inside.
  std::map<std::string, fs::path, std::less<>> found;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& e = *it;
    const std::string name = e.path().lexically_relative(root).generic_string();
    std::error_code se;
    // The status of the entry itself, not of what it points to; otherwise a link would look like a
    // plain file and miss the checks below.
    const fs::file_status st = e.symlink_status(se);
    if (se) throw std::runtime_error("--web: cannot read " + excerpt(name) + ": " + se.message());
    if (e.path().filename().string().starts_with('.')) {
      // Without this the walk would skip the hidden folder's own name but still take in the files
      // under it.
      if (fs::is_directory(st)) it.disable_recursion_pending();
      continue;
    }
    if (fs::is_directory(st)) continue;
    fs::path real = e.path();
    if (fs::is_symlink(st)) {
      // Resolved now, once: a request only ever names a key of the table.
      // A link may share a file another package ships (the font), but out
      // of the folder only one that every user may read, so that a link put
      // in the folder gives out nothing private to the server.
      real = fs::canonical(e.path(), se);
      const fs::file_status target = se ? fs::file_status() : fs::status(real, se);
      if (se || !fs::is_regular_file(target)) {
        log.line("web: left out " + excerpt(name) + ": a link to no file");
        continue;
      }
      if (!within(root, real) && !everyoneReads(real, target)) {
        log.line("web: left out " + excerpt(name) +
                 ": a link out of the folder to a file not every user may read");
        continue;
      }
    } else if (!fs::is_regular_file(st)) {
      log.line("web: left out " + excerpt(name) + ": not a file");
      continue;
    }
    found.emplace(name, real);
    if (found.size() > limits.maxFiles)
      throw std::runtime_error("--web " + shown + ": more than " + std::to_string(limits.maxFiles) +
                               " files");
  }
  // An error ends the loop just as the end of the folder does, so it is tested here; otherwise a
  // half-read folder would be served as if whole.
  if (ec) throw std::runtime_error("--web " + shown + ": cannot read the folder: " + ec.message());
  if (!found.contains(kIndex)) throw std::runtime_error("--web " + shown + ": no index.html in it");

  std::size_t total = 0;
  auto read = [&](const std::string& name, const fs::path& p) {
    std::string bytes = readBounded(p, limits.maxFileBytes, excerpt(name));
    // Counts what is read from disk, the .gz files included, but not the gzip forms made here.
    total += bytes.size();
    if (total > limits.maxTotalBytes)
      throw std::runtime_error("--web " + shown + ": its files are over " +
                               std::to_string(limits.maxTotalBytes >> 20) + " MiB");
    return bytes;
  };
  for (const auto& [name, path] : found) {
    // NAME.gz beside NAME is its encoding, not a page of its own.
    if (name.ends_with(kGz) && found.contains(std::string_view(name).substr(0, name.size() - 3)))
      continue;
    WebFile f;
    f.body = read(name, path);
    const TypeOf* t = typeOf(name);
    f.type = std::string(t ? t->type : kUnknownType);
    const std::string sha = sha256Hex(f.body);
    f.etag = entityTag(sha);
    // The two forms differ in their bytes, so each needs its own tag; a shared one could confirm a
    // cached copy of the other form.
    f.gzipEtag = entityTag(sha + "-gz");
    f.immutable = name != kIndex && carriesHash(name, sha);
    if (t && t->compresses) {
      const auto beside = found.find(name + std::string(kGz));
      if (beside != found.end()) {
        std::string gz = read(beside->first, beside->second);
        // The limit is the plain file's own size, since anything longer cannot be equal. A failed
        // unpacking gives no value, which also compares unequal, so a stale or broken .gz is
        // replaced by one made here.
        if (gunzipBytes(gz, f.body.size()) == f.body)
          f.gzipped = std::move(gz);
        else
          log.line("web: left out " + excerpt(beside->first) + ": it does not hold " +
                   excerpt(name));
      }
      if (f.gzipped.empty()) f.gzipped = gzipBytes(f.body);
      // From here on an empty `gzipped` means the file is sent plain only. Tiny files end up so:
      // gzip's header and trailer alone take 18 bytes, more than a 12-byte file.
      if (f.gzipped.size() >= f.body.size()) f.gzipped.clear();
    }
    files_.emplace(name, std::move(f));
  }
}

// Appends without looking for headers already there, so call it once for each answer.
void addWebPolicy(ScoreAnswer& a) {
  a.headers.emplace_back("Content-Security-Policy", kWebPolicy);
  a.headers.emplace_back("X-Content-Type-Options", "nosniff");
  a.headers.emplace_back("Referrer-Policy", "no-referrer");
}

// What one client that accepts gzip would receive if it fetched each file once: a file of 1000
// bytes with a gzip form of 300 adds 300.
std::size_t WebGame::sentBytes() const {
  std::size_t n = 0;
  for (const auto& [name, f] : files_) n += f.gzipped.empty() ? f.body.size() : f.gzipped.size();
  return n;
}

ScoreAnswer WebGame::toFolder() {
  ScoreAnswer a;
  a.status = 301;
  a.contentType.clear();
  // The closing slash matters: a browser resolves a page's relative link "app.js" to /play/app.js
  // from /play/, but to /app.js from /play.
  a.headers.emplace_back("Location", "/play/");
  addWebPolicy(a);
  return a;
}

ScoreAnswer WebGame::answer(std::string_view rest, const std::optional<std::string>& acceptEncoding,
                            const std::optional<std::string>& ifNoneMatch) const {
  if (impossibleName(rest)) return refusal(400, "no file has that name");
  // Only the empty name stands for the index. A subfolder's name is not turned into its
  // index.html, so "docs/" is a 404.
  const auto it = files_.find(rest.empty() ? kIndex : rest);
  if (it == files_.end()) return refusal(404, "no such file");
  const WebFile& f = it->second;
  // A client that sends no Accept-Encoding gets the plain bytes. The tag follows this choice, so
  // If-None-Match is compared with the form this client would be sent.
  const bool gz = !f.gzipped.empty() && acceptEncoding && acceptsGzip(*acceptEncoding);
  const std::string& tag = gz ? f.gzipEtag : f.etag;

  ScoreAnswer a;
  addWebPolicy(a);
  a.headers.emplace_back("ETag", tag);
  // A hashed name is the same bytes forever; any other is asked again each
  // time, and its ETag makes that a 304 while it has not changed.
  a.headers.emplace_back("Cache-Control",
                         f.immutable ? "public, max-age=31536000, immutable" : "no-cache");
  // Set on the plain answer and the 304 as well, so that a shared cache keeps the two forms apart
  // whichever it sees first.
  if (!f.gzipped.empty()) a.headers.emplace_back("Vary", "Accept-Encoding");
  // Tested after the headers are added, so the 304 carries the same tag and cache rules as the
  // full answer, only without body and type.
  if (ifNoneMatch && etagListed(*ifNoneMatch, tag)) {
    a.status = 304;
    a.contentType.clear();
    return a;
  }
  a.contentType = f.type;
  if (gz) {
    a.headers.emplace_back("Content-Encoding", "gzip");
    a.body = f.gzipped;
  } else {
    a.body = f.body;
  }
  return a;
}

}  // namespace zel
