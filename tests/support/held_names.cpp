/*
 * Blocks chosen host lookups by defining getaddrinfo in the test program itself. Blocked lookups,
 * waitUntilHeld and the HeldNames destructor meet at one process-wide gate, whose mutex guards
 * both counters and whose condition variable announces every change to them.
 */
#include "support/held_names.h"

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>

namespace zel::test {

namespace {

struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int held = 0;
  // Counts up instead of being a flag, so nothing needs resetting before the next HeldNames holds
  // lookups again.
  unsigned releases = 0;
};

// Never destroyed: a resolver thread of libcurl may still wait on it while
// the program exits.
Gate& gate() {
  static Gate* g = new Gate;
  return *g;
}

}  // namespace

HeldNames::~HeldNames() {
  Gate& g = gate();
  std::unique_lock lock(g.mutex);
  ++g.releases;
  g.changed.notify_all();
  // Waiting gives up the mutex, which the woken lookups need to lower held.
  g.changed.wait_for(lock, std::chrono::seconds(3), [&] { return g.held == 0; });
}

bool HeldNames::waitUntilHeld(int count) const {
  Gate& g = gate();
  std::unique_lock lock(g.mutex);
  return g.changed.wait_for(lock, std::chrono::seconds(2), [&] { return g.held >= count; });
}

}  // namespace zel::test

// Found before the C library's by every lookup in this program.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** res) {
  if (node && std::string_view(node).ends_with(".held.invalid")) {
    zel::test::Gate& g = zel::test::gate();
    std::unique_lock lock(g.mutex);
    // Read under the lock before waiting: a lookup that arrives at 2 leaves once the count is 3.
    const unsigned releases = g.releases;
    ++g.held;
    g.changed.notify_all();
    g.changed.wait_for(lock, std::chrono::seconds(3), [&] { return g.releases != releases; });
    --g.held;
    g.changed.notify_all();
    return EAI_NONAME;
  }
  using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  // RTLD_NEXT searches past this program's own definition; a plain lookup would find this function
  // again and recurse.
  static const auto system = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return system(node, service, hints, res);
}
