// Cost of the trim-dependent rig setup (once per trim point), the heel terms (once per trial
// heel) and one headsail leech search (62 per flow solution), on the example case.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "driver/initab.h"
#include "driver/rdcase.h"
#include "driver/rightm.h"
#include "rig/rootsearch.h"
#include "rig/settrm.h"

namespace {

std::unique_ptr<kvn::State> example_state(std::ostringstream& console) {
  auto s = kvn::make_state();
  s->io.out = &console;
  s->cnst.EPS = std::ldexp(1.0, -50);
  s->cnst.GRAV = 9.8055;
  kvn::driver::INITAB(*s);
  s->io.case_stream.open(std::string(KVN_SOURCE_DIR) + "/example/INPUT/KVN_DEM_IN.TXT");
  s->io.casefile = kvn::LineReader(&s->io.case_stream, "KVN_DEM_IN.TXT");
  std::string title;
  int ierr = 0;
  kvn::driver::RDCASE(*s, title, ierr);
  kvn::Vec4& X = s->trim.X;
  X(1) = 0.01;
  X(2) = 0.43;
  X(3) = 0.165;
  X(4) = 0.68;
  int st = 0;
  kvn::rig::SETTRM(*s, st);
  return s;
}

void BM_Settrm(benchmark::State& state) {
  std::ostringstream console;
  auto s = example_state(console);
  for (auto _ : state) {
    int st = 0;
    kvn::rig::SETTRM(*s, st);
    benchmark::DoNotOptimize(st);
  }
}
BENCHMARK(BM_Settrm);

void BM_Rightm(benchmark::State& state) {
  std::ostringstream console;
  auto s = example_state(console);
  double phi = 0.0;
  for (auto _ : state) {
    s->geom.PHI = phi;
    phi = phi > 0.6 ? 0.0 : phi + 0.01;
    double RM, RMF, RMC;
    kvn::driver::RIGHTM(*s, RM, RMF, RMC);
    benchmark::DoNotOptimize(RM);
  }
}
BENCHMARK(BM_Rightm);

void BM_Leechv(benchmark::State& state) {
  std::ostringstream console;
  auto s = example_state(console);
  // Section plane of station 16 for an onset flow along x, slightly heeled.
  const double S = s->geom.SLOPE, u1 = 0.9, u2 = std::sqrt(1.0 - 0.81) * 0.95, u3 = 0.1 * 0.436;
  s->shapej.PLNJ(1) = u2 * u2 - (S * u1 - u3) * u3;
  s->shapej.PLNJ(2) = -(S * u3 + u1) * u2;
  s->shapej.PLNJ(3) = S * u2 * u2 + (S * u1 - u3) * u1;
  for (auto _ : state) {
    int st = 0;
    double ZR = 0, XL = 0;
    kvn::rig::LEECHV(*s, 16, s->span.ZJ(16), s->span.XJ(16), 1e-5, s->cnst.EPS, st, ZR, XL);
    benchmark::DoNotOptimize(ZR);
  }
}
BENCHMARK(BM_Leechv);

}  // namespace
