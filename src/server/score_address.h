#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

// An IP address. IPv4 is held as IPv6 maps it (::ffff:a.b.c.d), so one
// socket family or the other gives the same address.
struct IpAddress {
  std::array<std::uint8_t, 16> bytes{};
  bool isV4() const;
  // As inet_ntop writes it: dotted for IPv4, compressed for IPv6.
  std::string text() const;
  // What the limits count by: the IPv4 address, or the /64 of an IPv6 one
  // (a home or a server gets a whole /64, so counting single IPv6 addresses
  // would count nothing).
  std::string limitKey() const;
};

// "1.2.3.4", "::1", "[2001:db8::1]"; nothing for anything else.
std::optional<IpAddress> parseIpAddress(std::string_view text);

// ADDR/BITS, or ADDR alone for that address only.
struct IpRange {
  IpAddress base{};
  int bits = 128;  // over the 16 bytes: an IPv4 /8 is 104
  bool contains(const IpAddress& a) const;
};
std::optional<IpRange> parseIpRange(std::string_view text);

// Who sent a request: the connection's peer, unless that peer is one of the
// trusted proxies; then X-Forwarded-For read from its right-hand end (the
// part trusted proxies appended) to the first address that is not a trusted
// proxy. Nothing (an unknown sender, which the limits count as one address
// of its own) when an entry on that walk is not an address, so garbage a
// client put there counts neither against the proxy and everyone behind
// it, nor against whoever it names; nothing too when the peer itself is not
// an address.
std::optional<IpAddress> believedAddress(std::string_view peer,
                                         const std::optional<std::string>& forwardedFor,
                                         const std::vector<IpRange>& trustedProxies);

}  // namespace zel
