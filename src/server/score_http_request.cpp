// A request as the score server's routes see it (ScoreRequest): its path
// and query decoded from the target, its headers looked up by name in any
// case, made from the message the transport parsed.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/score_http_session.h"

namespace zel {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes (and '+' in a query) as the bytes they stand for; a broken
// escape stays as it was sent.
std::string percentDecoded(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const int hi = s[i] == '%' && i + 2 < s.size() ? hexValue(s[i + 1]) : -1;
    const int lo = hi >= 0 ? hexValue(s[i + 2]) : -1;
    if (lo >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += plusIsSpace && s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> queryOf(std::string_view q) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!q.empty()) {
    const auto amp = q.find('&');
    const std::string_view part = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    if (part.empty()) continue;
    const auto eq = part.find('=');
    out.emplace_back(percentDecoded(part.substr(0, eq), true),
                     eq == std::string_view::npos ? "" : percentDecoded(part.substr(eq + 1), true));
  }
  return out;
}

bool sameName(std::string_view a, std::string_view b) {
  return beast::iequals(a, b);
}

}  // namespace

std::optional<std::string> ScoreRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (sameName(k, name)) return v;
  return std::nullopt;
}

std::optional<std::string> ScoreRequest::headerList(std::string_view name) const {
  std::optional<std::string> all;
  for (const auto& [k, v] : headers)
    if (sameName(k, name)) all = all ? *all + ", " + v : v;
  return all;
}

std::optional<std::string> ScoreRequest::param(std::string_view name) const {
  for (const auto& [k, v] : query)
    if (k == name) return v;
  return std::nullopt;
}

ScoreRequest requestOf(http::request<http::string_body>& req, const std::string& peer) {
  ScoreRequest r;
  r.method = std::string(req.method_string());
  const std::string_view target = req.target();
  const auto q = target.find('?');
  r.path = percentDecoded(target.substr(0, q), false);
  if (q != std::string_view::npos) r.query = queryOf(target.substr(q + 1));
  for (const auto& f : req) r.headers.emplace_back(f.name_string(), f.value());
  r.body = std::move(req.body());
  r.peer = peer;
  return r;
}

}  // namespace zel
