// Cost of the flow solver's inner pieces on the example case at a close-hauled trim: one
// residual of the 124 lifting-line equations, one rebuild of the influence matrices, and one
// restart of the Broyden solve (124-column difference Jacobian, Householder QR, Q^T), the residual
// and the restart on one thread and on eight, and one update of the factors with its Newton step.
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

// One Broyden update of the factors and the Newton step that follows it, the leader's work
// between two residuals of the solve, with the kernels for any processor (0) and, where the
// processor has them, the wide ones (1).  The factors come from a restart at the example trim;
// each pass starts from them again.
void BM_BroydenUpdate(benchmark::State& state) {
  namespace bk = kvn::solver::broyden;
  const bool wide = state.range(0) == 1;
  if (wide && !bk::wide_kernels()) {
    state.SkipWithError("this processor has no wide kernels");
    return;
  }
  Example ex;
  kvn::State& s = *ex.sp;
  omp_set_num_threads(1);
  kvn::solver::LiftingLine resid{s};
  kvn::BroydenWork& b = s.broyden;
  resid(ex.x, b.FVEC);
  bk::restart(b, ex.x, 124, resid);
  bk::newton_step_here(b, ex.x, 124);
  kvn::Sol x = ex.x;
  for (int i = 1; i <= 124; ++i) x(i) += 0.1 * b.p(i);
  resid(x, b.FVEC);
  const kvn::BroydenWork start = b;
  for (auto _ : state) {
    state.PauseTiming();
    b = start;
    state.ResumeTiming();
    if (wide) {
      benchmark::DoNotOptimize(bk::wide::update_factors(b, x, 124));
      bk::wide::newton_step(b, x, 124);
    } else {
      benchmark::DoNotOptimize(bk::generic::update_factors(b, x, 124));
      bk::generic::newton_step(b, x, 124);
    }
    benchmark::DoNotOptimize(b.p(1));
  }
}
BENCHMARK(BM_BroydenUpdate)->ArgName("wide")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
