/*
 * Answers requests without a network and holds the checks on addresses, methods, headers and text.
 * OfflineHttp queues a note for each request, and deliver() later turns the notes into failed
 * answers. The checks are free functions that keep no state.
 */
#include "engine/http.h"

#include <cctype>

#include "engine/world.h"

namespace zel {

int OfflineHttp::request(const Entity& asker, HttpRequest r) {
  requests.push_back(std::move(r));
  pending_.push_back({&asker.world(), asker.seq(), next_});
  return next_++;
}

void OfflineHttp::deliver() {
  // Taking the list out first empties pending_, so a request made during delivery would wait for
  // the next call instead of changing the list being walked.
  for (const Pending& p : std::exchange(pending_, {})) {
    // The asker is looked up by its number because it may have ended since; then its answer is
    // dropped.
    if (Entity* e = p.world->find(p.asker)) {
      AsyncAnswer a;
      a.kind = std::string(kHttpAnswerKind);
      a.request = p.handle;
      a.status = kHttpFailed;
      p.world->postAnswer(*e, std::move(a));
    }
  }
}

bool fetchableUrl(std::string_view url) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  std::size_t scheme = 0;
  for (std::string_view s : {"http://", "https://"}) {
    if (url.size() > s.size()) {
      bool same = true;
      for (std::size_t i = 0; i < s.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != s[i]) same = false;
      if (same) scheme = s.size();
    }
  }
  return scheme > 0 && url[scheme] != '/';
}

bool plainMethod(const std::string& m) {
  if (m.empty() || m.size() > 16) return false;
  for (char c : m)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

bool plainHeader(const std::string& name, const std::string& value) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (c <= 0x20 || c >= 0x7f || c == ':') return false;
  // An empty value passes, but a line break would start another header line.
  for (unsigned char c : value)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

bool validUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0) return false;
    int extra = 0;
    unsigned int cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      extra = 1;
      cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      extra = 2;
      cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    for (int k = 1; k <= extra; ++k) {
      if (i + static_cast<std::size_t>(k) >= s.size()) return false;
      const unsigned char d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((d & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    // The smallest code point that needs each length. C0 80 decodes to 0, below 0x80, and is
    // refused as overlong; E2 82 AC gives 0x20AC, above 0x800, and passes.
    static constexpr unsigned int kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

}  // namespace zel
