// One AERO call on the example case: cold (the first call of a run, with its preliminary solve,
// on one thread) and warm (the next call, at a heel one degree further, 5 then 6 degrees, on one
// thread and on eight).  The counter broydn_calls is the number of Broyden solves one call makes.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/initab.h"
#include "driver/rdcase.h"
#include "driver/rightm.h"
#include "rig/sections.h"
#include "rig/settrm.h"
#include "solver/aero.h"
#include "solver/aero_steps.h"
#include "solver/aic.h"
#include "solver/broydn.h"
#include "solver/spikes.h"

namespace {

using namespace kvn;

// The routines of AERO, counting the Broyden solves.
class CountingSteps final : public solver::RealSteps {
 public:
  int broydn_calls = 0;
  void BROYDN(State& s, Sol& X, double STPMX, int& CHECK) override {
    ++broydn_calls;
    solver::RealSteps::BROYDN(s, X, STPMX, CHECK);
  }
};

// The example case read, with the main sequence's start trim and rig setup.
std::unique_ptr<State> example_state() {
  auto s = make_state();
  static std::ostringstream sink;  // the reader's messages are not wanted here
  s->io.out = &sink;
  s->cnst.EPS = std::ldexp(1.0, -50);
  s->cnst.GRAV = 9.8055;
  driver::INITAB(*s);
  const auto path = std::filesystem::path(KVN_SOURCE_DIR) / "example" / "INPUT" / "KVN_DEM_IN.TXT";
  s->io.case_stream = std::ifstream(path);
  s->io.casefile = LineReader(&s->io.case_stream, path.string());
  std::string title;
  int ierr = 0;
  driver::RDCASE(*s, title, ierr);
  const double AWA = s->cnst.AWA;
  TRIM& t = s->trim;
  const double x1 = std::min(std::max(0.01, 0.0), s->cnst.X1MAX);
  t.X(1) = x1;
  t.X(2) = std::min(std::max((3.8024 - 2.00503 * AWA) * AWA - 0.95583, 0.05), 1.6 - x1);
  t.X(3) = std::min(std::max((1.57559 - 1.25409 * AWA) * AWA - 0.30723, t.X3MIN), 0.18);
  t.X(4) = std::min(std::max(1.26559 * AWA + 0.05616, t.X4MIN), 1.6);
  t.ISPMIN = 20;
  int status = 0;
  rig::SETTRM(*s, status);
  return s;
}

int call(State& s, double phi_deg, int& broydn_calls) {
  s.geom.PHI = phi_deg * s.cnst.DEG;
  double RM = 0, RMF = 0, RMC = 0;
  driver::RIGHTM(s, RM, RMF, RMC);
  CountingSteps steps;
  int IERR = 0, ISPIKE = 0;
  with_team(s.broyden.team, [&] { solver::aero_strategy(s, steps, IERR, ISPIKE); });  // as AERO
  broydn_calls = steps.broydn_calls;
  return IERR;
}

void BM_AeroCold(benchmark::State& state) {
  omp_set_num_threads(1);
  auto s = example_state();
  int calls = 0;
  for (auto _ : state) {
    s->trim.NCALL = 0;  // the first call of a run
    s->trim.ISPMIN = 20;
    benchmark::DoNotOptimize(call(*s, 5.0, calls));
  }
  state.counters["broydn_calls"] = calls;
}
BENCHMARK(BM_AeroCold)->Unit(benchmark::kMillisecond);

void BM_AeroWarm(benchmark::State& state) {
  omp_set_num_threads(static_cast<int>(state.range(0)));
  auto s = example_state();
  int calls = 0;
  s->trim.NCALL = 0;
  call(*s, 5.0, calls);
  const int ncall = s->trim.NCALL;
  const Sol xsave = s->trim.XSAVE;
  for (auto _ : state) {
    s->trim.NCALL = ncall;  // the call after the first
    s->trim.XSAVE = xsave;
    benchmark::DoNotOptimize(call(*s, 6.0, calls));
  }
  state.counters["broydn_calls"] = calls;
}
BENCHMARK(BM_AeroWarm)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
