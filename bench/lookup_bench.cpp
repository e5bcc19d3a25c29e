// Speed of the innermost loop: one spline evaluation, the mainsail lift lookup and the headsail
// lift lookup, over a sweep of nearby angles as the flow solver's residual makes them.
#include <benchmark/benchmark.h>

#include "driver/initab.h"
#include "rig/polar_data.h"
#include "rig/section_coeffs.h"
#include "rig/spline.h"

namespace {

const kvn::State& fitted_state() {
  static const auto state = [] {
    auto s = kvn::make_state();
    kvn::driver::INITAB(*s);
    return s;
  }();
  return *state;
}

// 31 stations: angles spread over the working range, as one residual evaluation sees them.
constexpr int kStations = 31;
double station_angle(int k) { return 2.0 + 0.5 * k; }

void BM_SPLVAL(benchmark::State& st) {
  const kvn::State& s = fitted_state();
  const auto& pd = kvn::rig::polar_data();
  const double* x = pd.BXR.ptr(1, 4, 3);
  const double* c = s.spl.BCLRC.ptr(1, 1, 4, 3);
  const double* p = s.spl.BCLRP.ptr(1, 4, 3);
  int hint = 7;
  for (auto _ : st) {
    for (int k = 1; k <= kStations; ++k) {
      double y, dy, rc;
      kvn::rig::SPLVAL(18, x, c, p, station_angle(k) * 0.6, y, dy, rc, hint);
      benchmark::DoNotOptimize(y);
    }
  }
  st.SetItemsProcessed(st.iterations() * kStations);
}
BENCHMARK(BM_SPLVAL);

// Mainsail lift at chord-to-mast angles below 30 (12 spline readings) and above (8).
void BM_CLA(benchmark::State& st) {
  const kvn::State& s = fitted_state();
  const double theta = static_cast<double>(st.range(0));
  for (auto _ : st) {
    for (int k = 1; k <= kStations; ++k) {
      double cl;
      kvn::rig::CLA(s, station_angle(k), 8e5 + 2e4 * k, theta, 0.03 + 0.004 * k, cl);
      benchmark::DoNotOptimize(cl);
    }
  }
  st.SetItemsProcessed(st.iterations() * kStations);
}
BENCHMARK(BM_CLA)->Arg(20)->Arg(45);

// Headsail lift of the standard mean line, through the blend band.
void BM_CLC(benchmark::State& st) {
  const kvn::State& s = fitted_state();
  for (auto _ : st) {
    for (int k = 1; k <= kStations; ++k) {
      double cl;
      kvn::rig::CLC(s, 0.6 * station_angle(k), 0.08 + 0.002 * k, 6e5 + 3e4 * k, cl);
      benchmark::DoNotOptimize(cl);
    }
  }
  st.SetItemsProcessed(st.iterations() * kStations);
}
BENCHMARK(BM_CLC);

}  // namespace
