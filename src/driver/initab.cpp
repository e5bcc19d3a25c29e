#include "driver/initab.h"

#include <cmath>

#include "rig/polar_data.h"
#include "rig/section_coeffs_core.h"

namespace kvn::driver {

// PI, the cosine tables of the station heights (COSK at the stations, COSM at the strip edges),
// the reference circulation shape CIR0M with its trailing-vortex steps GAM0M, and the spline fits
// of every section polar curve.
void INITAB(State& s) {
  s.cnst.PI = 3.141592653589793;
  const double pi = s.cnst.PI;
  const double dth = pi / 32.0;
  SPAN& sp = s.span;

  sp.CIR0M(0) = 0.0;
  double eta_prev = 0.0;
  for (int k = 1; k <= 31; ++k) {
    const double theta = k * dth;
    sp.COSM(k) = std::cos(theta - 0.5 * dth);
    sp.COSK(k) = std::cos(theta);
    // shape of the circulation from head (k = 1) to foot (k = 31), largest near k = 20
    const double eta = 0.5 * std::sin(pi * std::pow(0.5 * sp.COSK(k) + 0.5, 0.57));
    sp.CIR0M(k) = eta;
    sp.GAM0M(k) = eta - eta_prev;
    eta_prev = eta;
  }
  sp.COSM(32) = std::cos(pi - 0.5 * dth);
  sp.GAM0M(32) = -sp.CIR0M(31);  // the circulation closes to zero at the foot edge
  // the ends and the middle exactly, not as computed
  sp.COSK(0) = 1.0;
  sp.COSK(16) = 0.0;
  sp.COSK(32) = -1.0;

  rig::core::fit_polars(s.spl, rig::polar_data());
}

}  // namespace kvn::driver
