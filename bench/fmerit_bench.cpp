// One evaluation of the objective at the example case's start trim, after a first evaluation
// has left the warm starts that the optimiser's evaluations find; on one thread and on eight.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/evaluation.h"
#include "driver/initab.h"
#include "driver/rdcase.h"

namespace {

void BM_FmeritExample(benchmark::State& bs) {
  omp_set_num_threads(static_cast<int>(bs.range(0)));
  auto st = kvn::make_state();
  kvn::State& s = *st;
  std::ostringstream con;
  s.io.out = &con;
  s.cnst.EPS = std::ldexp(1.0, -50);
  s.cnst.GRAV = 9.8055;
  kvn::driver::INITAB(s);
  std::ifstream casefile(std::string(KVN_SOURCE_DIR) + "/example/INPUT/KVN_DEM_IN.TXT");
  s.io.casefile = kvn::LineReader(&casefile, "INPUT\\KVN_DEM_IN.TXT");
  std::string title;
  int ierr = 0;
  kvn::driver::RDCASE(s, title, ierr);
  // The restarted start point of the example run.
  s.trim.X(1) = 0.062206;
  s.trim.X(2) = 0.390240;
  s.trim.X(3) = 0.165314;
  s.trim.X(4) = 0.841835;
  s.trim.FBEST = 5000.0;
  s.trim.ISPMIN = 20;
  s.trim.SPKMAX = 12;
  s.trim.PHIBST = s.geom.PHI;
  s.trim.PHI0 = s.geom.PHI;
  s.trim.PRTLIN = false;
  int ISPIKE = 0, IFLAG = 0;
  double F = 0;
  kvn::driver::FMERIT(s, ISPIKE, F, IFLAG);
  for (auto _ : bs) {
    kvn::driver::FMERIT(s, ISPIKE, F, IFLAG);
    benchmark::DoNotOptimize(F);
  }
  bs.counters["F"] = F;
  bs.counters["IFLAG"] = IFLAG;
}
BENCHMARK(BM_FmeritExample)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
