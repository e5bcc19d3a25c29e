// Cost of the flow solver's inner pieces on the example case at a close-hauled trim: one
// residual of the 124 lifting-line equations, one rebuild of the influence matrices, and one
// restart of the Broyden solve (124-column difference Jacobian, Householder QR, Q^T), the residual
// and the restart on one thread and on eight.
#include <benchmark/benchmark.h>
#include <omp.h>

#include "example_trim.h"
#include "rig/sections.h"
#include "solver/aic.h"
#include "solver/broyden_core.h"
#include "solver/broydn.h"
#include "solver/resid.h"

namespace {

// The example trim with the geometry and influence matrices built, and a simple start vector.
struct Example : kvn::bench::ExampleTrim {
  kvn::Sol x;

  Example() {
    kvn::State& s = *sp;
    kvn::rig::SECTM(s, 0.33);
    kvn::rig::SECTJ(s, 0.33);
    kvn::solver::AICMAT(s);
    for (int i = 1; i <= 31; ++i) {
      x(i) = 0.4 * s.stripm.W0M(i);
      x(31 + i) = 0.4 * s.stripj.W0J(i);
    }
  }
};

// The benchmarks with an argument run on that many threads.
void BM_Resid(benchmark::State& state) {
  Example ex;
  kvn::State& s = *ex.sp;
  omp_set_num_threads(static_cast<int>(state.range(0)));
  kvn::solver::LiftingLine resid{s};
  kvn::Sol f;
  kvn::with_team(s.broyden.team, [&] {
    for (auto _ : state) {
      resid(ex.x, f);
      benchmark::DoNotOptimize(f(124));
    }
  });
}
BENCHMARK(BM_Resid)->ArgName("threads")->Arg(1)->Arg(8)->UseRealTime();

void BM_Aicmat(benchmark::State& state) {
  Example ex;
  for (auto _ : state) {
    kvn::solver::AICMAT(*ex.sp);
    benchmark::DoNotOptimize(ex.sp->aicm.AJJBU(31, 31));
  }
}
BENCHMARK(BM_Aicmat);

void BM_BroydenRestart(benchmark::State& state) {
  Example ex;
  kvn::State& s = *ex.sp;
  omp_set_num_threads(static_cast<int>(state.range(0)));
  kvn::solver::LiftingLine resid{s};
  resid(ex.x, s.broyden.FVEC);
  kvn::with_team(s.broyden.team, [&] {
    for (auto _ : state) {
      const bool ok = kvn::solver::broyden::restart(s.broyden, ex.x, 124, resid);
      benchmark::DoNotOptimize(ok);
    }
  });
}
BENCHMARK(BM_BroydenRestart)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
