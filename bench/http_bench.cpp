// The cost of a step with an HTTP transfer in flight against one without:
// the window's HTTP never holds up a step, so the two should match. The
// transfer goes to a socket of ours on 127.0.0.1 that takes the connection
// and never answers.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "platform/http.h"
#include "platform/net/curl_http.h"
#include "platform/world.h"

namespace {

using namespace zel;

struct Asker : Entity {
  const char* type() const override { return "asker"; }
  void onAsync(const AsyncAnswer&) override { ++answers; }
  void onStep() override { x += 1; }
  int answers = 0;
};

class Silent {
 public:
  Silent() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 64);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Silent() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

void stepWith(benchmark::State& state, bool inFlight) {
  Silent silent;
  CurlHttp http(nullptr, nullptr, false);
  Services services;
  services.http = &http;
  World world(services);
  world.addScreen("only", [](World&) {});
  world.start();
  for (int i = 0; i < 200; ++i) world.create<Asker>(0, 0);
  Asker& asker = world.create<Asker>(0, 0);
  HttpRequest r;
  r.url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/slow";
  if (inFlight) http.request(asker, r);
  for (auto _ : state) {
    world.step();
    // A transfer that timed out is replaced, so one is always in flight.
    if (inFlight && http.pending() == 0) http.request(asker, r);
  }
  state.counters["in_flight"] = http.pending();
}

void BM_StepWithoutTransfer(benchmark::State& state) {
  stepWith(state, false);
}
void BM_StepWithTransferInFlight(benchmark::State& state) {
  stepWith(state, true);
}

BENCHMARK(BM_StepWithoutTransfer)->MinTime(1.0);
BENCHMARK(BM_StepWithTransferInFlight)->MinTime(1.0);

}  // namespace
