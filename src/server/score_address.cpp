/*
 * Turns address text into one 16-byte form, tests it against ranges, and works out which address a
 * request counts as coming from. Both parsers end in parseBare, which maps IPv4 into the IPv6
 * form, so comparison and range tests need no case for the family. believedAddress starts at the
 * connection's peer and steps through the forwarded list only while each hop lies in a trusted
 * range. Text that does not parse gives an empty optional, not an exception.
 */
#include "server/score_address.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace zel {

namespace {

// These 12 bytes are 96 bits, which is where the 96 added in parseIpRange comes from.
constexpr std::uint8_t kV4Prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<IpAddress> parseBare(std::string_view text) {
  // INET6_ADDRSTRLEN counts the closing NUL, so a text of that length would leave no room for it.
  // The copy is needed because inet_pton wants a terminated string and a string_view has no
  // terminator.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  char buf[INET6_ADDRSTRLEN];
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = '\0';
  IpAddress a;
  in_addr v4{};
  if (inet_pton(AF_INET, buf, &v4) == 1) {
    std::memcpy(a.bytes.data(), kV4Prefix, 12);
    std::memcpy(a.bytes.data() + 12, &v4, 4);
    return a;
  }
  if (inet_pton(AF_INET6, buf, a.bytes.data()) == 1) return a;
  return std::nullopt;
}

// One X-Forwarded-For entry; proxies may add the port ("1.2.3.4:5678",
// "[2001:db8::1]:5678").
std::optional<IpAddress> parseForwarded(std::string_view entry) {
  entry = trimmed(entry);
  if (entry.starts_with('[')) {
    const auto close = entry.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view rest = entry.substr(close + 1);
    // After the bracket comes nothing or a colon; the port's own text is not looked at.
    if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
    return parseBare(entry.substr(1, close - 1));
  }
  const auto colon = entry.find(':');
  // Exactly one colon means IPv4 with a port. Two or more, as in "::1", mean a bare IPv6 address,
  // which must stay whole.
  if (colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos)
    entry = entry.substr(0, colon);
  return parseBare(entry);
}

}  // namespace

bool IpAddress::isV4() const {
  return std::memcmp(bytes.data(), kV4Prefix, 12) == 0;
}

std::string IpAddress::text() const {
  char buf[INET6_ADDRSTRLEN] = {};
  if (isV4())
    inet_ntop(AF_INET, bytes.data() + 12, buf, sizeof buf);
  else
    inet_ntop(AF_INET6, bytes.data(), buf, sizeof buf);
  return buf;
}

std::string IpAddress::limitKey() const {
  if (isV4()) return text();
  IpAddress net = *this;
  // Clears the low 8 bytes, so all addresses of one /64 share a key; the "/64" ending keeps it
  // distinct from a plain address.
  std::memset(net.bytes.data() + 8, 0, 8);
  return net.text() + "/64";
}

std::optional<IpAddress> parseIpAddress(std::string_view text) {
  text = trimmed(text);
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
    text = text.substr(1, text.size() - 2);
  return parseBare(text);
}

// Compares whole bytes first, then the leading bits of the next one. An IPv4 /12 is held as 108
// bits: 13 whole bytes and 4 bits more, mask 0xf0. With 16 (0x10) in the base's byte, 31 (0x1f)
// matches and 32 (0x20) does not.
bool IpRange::contains(const IpAddress& a) const {
  const int whole = bits / 8;
  if (std::memcmp(a.bytes.data(), base.bytes.data(), static_cast<std::size_t>(whole)) != 0)
    return false;
  const int rest = bits % 8;
  // Also keeps the index below in range: for 128 bits `whole` is 16, one past the last byte.
  if (rest == 0) return true;
  const auto mask = static_cast<std::uint8_t>(0xff << (8 - rest));
  return (a.bytes[static_cast<std::size_t>(whole)] & mask) ==
         (base.bytes[static_cast<std::size_t>(whole)] & mask);
}

std::optional<IpRange> parseIpRange(std::string_view text) {
  const auto slash = text.find('/');
  const auto a = parseIpAddress(text.substr(0, slash));
  if (!a) return std::nullopt;
  IpRange r{*a, 128};
  if (slash == std::string_view::npos) return r;
  const std::string_view b = text.substr(slash + 1);
  int bits = -1;
  const auto res = std::from_chars(b.data(), b.data() + b.size(), bits);
  const int most = a->isV4() ? 32 : 128;
  if (b.empty() || res.ec != std::errc() || res.ptr != b.data() + b.size() || bits < 0 ||
      bits > most)
    return std::nullopt;
  // The prefix counts as matched bits, so an IPv4 /8 becomes 104. Bits of the base beyond the
  // range may be set, since contains() masks both sides.
  r.bits = a->isV4() ? 96 + bits : bits;
  return r;
}

std::optional<IpAddress> believedAddress(std::string_view peer,
                                         const std::optional<std::string>& forwardedFor,
                                         const std::vector<IpRange>& trustedProxies) {
  auto trusted = [&](const IpAddress& a) {
    for (const IpRange& r : trustedProxies)
      if (r.contains(a)) return true;
    return false;
  };
  std::optional<IpAddress> hop = parseIpAddress(peer);
  if (!hop || !forwardedFor || !trusted(*hop)) return hop;
  std::string_view list = *forwardedFor;
  // Takes entries off the right end. With P and Q trusted, "X, C, Q" from peer P passes Q and
  // returns C; X is never read. An empty entry, as between two commas, does not parse and gives
  // nothing.
  while (!list.empty()) {
    const auto comma = list.rfind(',');
    const std::string_view entry = comma == std::string_view::npos ? list : list.substr(comma + 1);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(0, comma);
    const auto a = parseForwarded(entry);
    if (!a) return std::nullopt;
    if (!trusted(*a)) return a;
    hop = a;
  }
  // Every hop was trusted: the leftmost entry is the answer, or the peer itself when the list was
  // empty.
  return hop;
}

}  // namespace zel
