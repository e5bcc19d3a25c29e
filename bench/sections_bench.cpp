// Cost of one section-geometry build of both sails (run at every trial heel of every trim point)
// on the example case at a close-hauled trim.
#include <benchmark/benchmark.h>

#include "example_trim.h"
#include "rig/sections.h"

namespace {

using Example = kvn::bench::ExampleTrim;

void BM_SectionsBothSails(benchmark::State& state) {
  Example ex;
  for (auto _ : state) {
    kvn::rig::SECTM(*ex.sp, 0.33);
    kvn::rig::SECTJ(*ex.sp, 0.33);
    benchmark::DoNotOptimize(ex.sp->vortj.BVXJ(16));
  }
}
BENCHMARK(BM_SectionsBothSails);

}  // namespace
