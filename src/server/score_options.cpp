/*
 * Turns the command line into a ScoreServerOptions, or throws UsageError at the first argument
 * that does not fit. One loop walks the arguments from left to right over a struct that starts
 * with its defaults, so a flag left out keeps its default and a flag given twice keeps the later
 * value, except --trust-proxy, which adds up. Small helpers read the text of numbers, sizes, the
 * listen address and the database URL. The size parser reports failure by an empty optional
 * instead of throwing, and its callers word the message for their flag.
 */
#include "server/score_options.h"

#include <charconv>

#include "engine/errors.h"
#include "engine/excerpt.h"

namespace zel {

namespace {

// Reads a decimal number that must fill the whole text and lie in lo..hi, both ends included.
// std::from_chars skips no blanks and takes no plus sign, so " 8" and "+8" are refused; "8x" stops
// before the x and fails the r.ptr test, and a number too large for int comes back as an error
// code, not as a wrapped value. `flag` only serves the message.
int parseInt(const std::string& flag, const std::string& text, int lo, int hi) {
  int v = 0;
  const char* end = text.data() + text.size();
  auto r = std::from_chars(text.data(), end, v);
  if (text.empty() || r.ec != std::errc() || r.ptr != end || v < lo || v > hi)
    throw UsageError(flag + ": expected a whole number from " + std::to_string(lo) + " to " +
                     std::to_string(hi) + ", got '" + excerpt(text) + "'");
  return v;
}

// ADDR:PORT, with an IPv6 address in brackets ([::1]:8080).
void parseListen(const std::string& v, ScoreServerOptions& o) {
  // The last colon parts address from port, since an IPv6 address has colons of its own:
  // "[::1]:8080" gives "[::1]" and "8080". A colon in first place would leave the address empty.
  const auto colon = v.rfind(':');
  if (colon == std::string::npos || colon == 0)
    throw UsageError("--listen: expected ADDR:PORT, got '" + excerpt(v) + "'");
  std::string host = v.substr(0, colon);
  if (host.front() == '[') {
    // Three characters are the least that leave something between the brackets, so "[]:80" fails.
    // So does "[::1]" with its port forgotten, which the split above cuts to "[:".
    if (host.size() < 3 || host.back() != ']')
      throw UsageError("--listen: expected ADDR:PORT, got '" + excerpt(v) + "'");
    // The host is kept without brackets; ScoreServer::address puts them back when it finds a colon
    // in it.
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string::npos) {
    // Unbracketed, "::1" would be cut into host ":" and port 1, which is not what was typed.
    throw UsageError("--listen: an IPv6 address goes in brackets, got '" + excerpt(v) + "'");
  }
  o.host = host;
  // Nothing after the colon, as in "localhost:", is refused by parseInt. Port 0 is allowed and
  // means a free one.
  o.port = parseInt("--listen", v.substr(colon + 1), 0, 65535);
}

}  // namespace

// Reads the digits, then at most one unit letter that sets a shift, and multiplies by shifting:
// "2G" is 2 << 30, or 2147483648. Nought and negative numbers are refused with the malformed ones.
std::optional<std::int64_t> parseByteSize(const std::string& text) {
  std::int64_t v = 0;
  const char* end = text.data() + text.size();
  auto r = std::from_chars(text.data(), end, v);
  if (text.empty() || r.ec != std::errc() || v < 1) return std::nullopt;
  int shift = 0;
  if (r.ptr != end) {
    // Exactly one character may follow the digits, so "500MB" and "1.5G" are refused rather than
    // read as 500M and 1.
    if (r.ptr + 1 != end) return std::nullopt;
    switch (*r.ptr) {
      case 'K':
      case 'k':
        shift = 10;
        break;
      case 'M':
      case 'm':
        shift = 20;
        break;
      case 'G':
      case 'g':
        shift = 30;
        break;
      case 'T':
      case 't':
        shift = 40;
        break;
      default:
        return std::nullopt;
    }
  }
  // Tested before the shift, which could otherwise overflow. For T the limit is 1 << 22, so
  // "4194304T" is just accepted and gives 2^62, and "4194305T" is refused.
  if (v > (std::int64_t(1) << (62 - shift))) return std::nullopt;
  return v << shift;
}

// The defaults and limits quoted here are typed by hand: a change to ScoreServerOptions,
// ScoreRules or the ranges in parseScoreServerOptions has to be repeated in this text.
std::string scoreServerUsage() {
  return "usage:\n"
         "  zelvoro-score-server [--listen ADDR:PORT] [--database URL] [--workers N]\n"
         "                       [--queue N] [--log FILE|-] [--address-runs-per-hour N]\n"
         "                       [--address-new-players-per-day N] [--trust-proxy CIDR]...\n"
         "                       [--max-storage SIZE] [--player-storage SIZE]\n"
         "                       [--address-storage SIZE] [--web DIR] [--connections N]\n"
         "                       [--connections-per-address N] [--body-memory SIZE]\n"
         "  zelvoro-score-server --help | --version\n"
         "\n"
         "  --listen ADDR:PORT  where to answer (default 127.0.0.1:8080; port 0 picks one)\n"
         "  --database URL      sqlite:PATH (default sqlite:scores.db) or\n"
         "                      postgresql://USER@HOST/DB (any number of servers may share one)\n"
         "  --workers N         replays re-simulated at once (default: one per core)\n"
         "  --queue N           replays waiting for a worker before posts get 503 (default 64)\n"
         "  --log FILE|-        one line per request outcome, to FILE or stderr\n"
         "  --address-runs-per-hour N\n"
         "                      runs one address (IPv4, or IPv6 /64) may post in an hour\n"
         "                      (default 60; a token may post 60 as well)\n"
         "  --address-new-players-per-day N\n"
         "                      tokens first seen from one address in a day (default 20)\n"
         "  --trust-proxy CIDR  believe X-Forwarded-For from peers in this range, such as\n"
         "                      127.0.0.1/32 for a proxy on this machine (may be repeated)\n"
         "  --max-storage SIZE  what the kept replays may take (default 2G; K, M, G, T are\n"
         "                      powers of 1024); when full, the oldest replays that hold no\n"
         "                      board place go, and posts get 503 only when places fill it\n"
         "  --player-storage SIZE\n"
         "                      what one player's kept replays may take (default 32M)\n"
         "  --address-storage SIZE\n"
         "                      what the kept replays of runs one address posted may take\n"
         "                      (default 256M)\n"
         "  --web DIR           serve the game's web build in DIR at /play/, and link the\n"
         "                      boards page to it (an empty DIR serves none)\n"
         "  --connections N     connections open at once (default 4096, fewer when the\n"
         "                      open-file limit is lower); past three quarters of it, a\n"
         "                      connection gets 2 s for its headers, an address's share\n"
         "                      shrinks, and at the cap a new connection takes the place\n"
         "                      of the one that has sent the least for longest\n"
         "  --connections-per-address N\n"
         "                      connections one address (IPv4, or IPv6 /64) may hold\n"
         "                      (default 32, down to an eighth when busy; a --trust-proxy\n"
         "                      peer is held to none)\n"
         "  --body-memory SIZE  what the request bodies being received may take together\n"
         "                      (default 256M, at least 64M), by their Content-Length;\n"
         "                      one address may take an eighth; past it a request takes\n"
         "                      the memory of a body that stalled, or gets 503\n";
}

// Looks at the scheme only, by asking whether it is found at position 0; what follows is left to
// whatever opens the database.
void checkDatabaseUrl(const std::string& url) {
  if (url.rfind("sqlite:", 0) == 0) {
    // Seven is the length of "sqlite:", so the URL ends where its path should begin.
    if (url.size() == 7) throw UsageError("--database: sqlite: needs a path");
    return;
  }
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return;
  throw UsageError("--database: expected sqlite:PATH or postgresql://..., got '" + excerpt(url) +
                   "'");
}

// --help and --version only set their field and the loop goes on, so a bad argument after them
// still throws. The caller has to look at both fields itself.
ScoreServerOptions parseScoreServerOptions(const std::vector<std::string>& args) {
  ScoreServerOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument and moves `i` onto it, so that the loop's own step then passes over
    // it. `a` was bound before that and still names the flag. The value is taken as it stands,
    // even when it looks like a flag: "--log --help" logs to a file called "--help".
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--listen") {
      parseListen(value(), o);
    } else if (a == "--database") {
      o.database = value();
      checkDatabaseUrl(o.database);
    } else if (a == "--workers") {
      // 0 is refused although it is the field's default: one worker per core comes from leaving
      // the flag out.
      o.workers = parseInt(a, value(), 1, 1024);
    } else if (a == "--queue") {
      // Unlike the worker count, 0 may be given here.
      o.queue = parseInt(a, value(), 0, 100000);
    } else if (a == "--address-runs-per-hour") {
      o.rules.runsPerAddressHour = parseInt(a, value(), 1, 1000000);
    } else if (a == "--address-new-players-per-day") {
      o.rules.newPlayersPerAddressDay = parseInt(a, value(), 1, 1000000);
    } else if (a == "--trust-proxy") {
      const std::string& v = value();
      const auto range = parseIpRange(v);
      if (!range)
        throw UsageError("--trust-proxy: expected ADDR or ADDR/BITS, got '" + excerpt(v) + "'");
      // Each use of the flag adds a range, and none replaces an earlier one.
      o.rules.trustedProxies.push_back(*range);
    } else if (a == "--max-storage" || a == "--player-storage" || a == "--address-storage") {
      // The three storage flags share one parse and one message; the conditional at the end yields
      // a reference to the field that belongs to `a`, and the size is assigned through it. A
      // fourth flag needs a place both in the test above and in that chain, or its value lands in
      // addressStorageBytes.
      const std::string& v = value();
      const auto size = parseByteSize(v);
      if (!size)
        throw UsageError(a + ": expected a size like 500M or 2G, got '" + excerpt(v) + "'");
      (a == "--max-storage"      ? o.rules.maxStorageBytes
       : a == "--player-storage" ? o.rules.playerStorageBytes
                                 : o.rules.addressStorageBytes) = *size;
    } else if (a == "--connections") {
      o.connections = parseInt(a, value(), 16, 1000000);
    } else if (a == "--connections-per-address") {
      o.connectionsPerAddress = parseInt(a, value(), 1, 1000000);
    } else if (a == "--body-memory") {
      // The size must be well formed and also within bounds: 63M is 66060288 bytes, less than the
      // 67108864 of 64M, and is refused.
      const std::string& v = value();
      const auto size = parseByteSize(v);
      // An address takes an eighth: room for it to send one replay of 8 MiB.
      if (!size || *size < (std::int64_t(64) << 20) || *size > (std::int64_t(1) << 40))
        throw UsageError("--body-memory: expected a size from 64M to 1T, got '" + excerpt(v) + "'");
      o.bodyMemory = *size;
    } else if (a == "--web") {
      // Empty is none, so that a configuration file can leave it out.
      o.web = value();
    } else if (a == "--log") {
      o.logTarget = value();
      // An empty target means no log at all in ScoreServerOptions, so an empty value would
      // silently switch logging off.
      if (o.logTarget.empty()) throw UsageError("--log needs a file or -");
    } else {
      throw UsageError("unknown option '" + excerpt(a) + "' (see --help)");
    }
  }
  return o;
}

}  // namespace zel
