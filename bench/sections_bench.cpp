// Cost of one section-geometry build of both sails (run at every trial heel of every trim point)
// on the example case at its start trim.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/initab.h"
#include "driver/rdcase.h"
#include "driver/rightm.h"
#include "rig/sections.h"
#include "rig/settrm.h"

namespace {

struct Example {
  std::unique_ptr<kvn::State> sp = kvn::make_state();
  std::istringstream text;
  std::ostringstream console;

  Example() {
    std::ifstream in(std::string(KVN_SOURCE_DIR) + "/example/INPUT/KVN_DEM_IN.TXT");
    std::stringstream buf;
    buf << in.rdbuf();
    text.str(buf.str());
    kvn::State& s = *sp;
    s.io.out = &console;
    s.cnst.EPS = std::ldexp(1.0, -50);
    s.cnst.GRAV = 9.8055;
    kvn::driver::INITAB(s);
    s.io.casefile = kvn::LineReader(&text, "case");
    std::string title;
    int ierr = 0;
    kvn::driver::RDCASE(s, title, ierr);
    // A plausible close-hauled trim of the example boat.
    s.trim.X(1) = 0.01;
    s.trim.X(2) = 0.25;
    s.trim.X(3) = 0.1;
    s.trim.X(4) = 0.6;
    int status = 0;
    kvn::rig::SETTRM(s, status);
    s.geom.PHI = 0.3;
    double RM = 0, RMF = 0, RMC = 0;
    kvn::driver::RIGHTM(s, RM, RMF, RMC);
  }
};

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
