// The cost of a step with an HTTP transfer in flight against one without:
// the window's HTTP never holds up a step, so the two should match. The
// transfer goes to a socket of ours on 127.0.0.1 that takes the connection
// and never answers.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/http.h"
#include "services/curl_http.h"
#include "engine/world.h"
#include "support/http_fixture.h"

namespace {

using namespace zel;

struct Asker : Entity {
  ZEL_ENTITY_TYPE(Asker, Entity);
  const char* type() const override { return "asker"; }
  void onAsync(const AsyncAnswer&) override { ++answers; }
  void onStep() override { x += 1; }
  int answers = 0;
};

void stepWith(benchmark::State& state, bool inFlight) {
  test::SilentServer silent;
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
