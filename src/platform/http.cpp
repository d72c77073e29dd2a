/*
 * Answers requests with failure instead of sending them, and checks whether an address can be
 * fetched.
 */
#include "platform/http.h"

#include <cctype>

#include "platform/world.h"

namespace zel {

int OfflineHttp::request(const Entity& asker, HttpRequest r) {
  requests.push_back(std::move(r));
  pending_.push_back({&asker.world(), asker.seq(), next_});
  return next_++;
}

void OfflineHttp::deliver() {
  // The queue is emptied before answering, so a request added meanwhile waits for the next call.
  // An asker that is gone gets no answer.
  for (const Pending& p : std::exchange(pending_, {})) {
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

}  // namespace zel
