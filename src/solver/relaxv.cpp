// Start vector of the flow solution: one relaxation step of the lifting-line model from a rough
// guess of the four induced-velocity distributions.
#include <algorithm>
#include <cmath>

#include "rig/section_coeffs.h"
#include "solver/induced_sums.h"
#include "solver/spikes.h"
#include "solver/strip_lift.h"

namespace kvn::solver {

namespace {

// The start relaxation evaluates the mainsail lift at no more than this angle (degrees).
constexpr double kRelaxMaxAngle = 20.0;
constexpr double kReversedAngle = 90.0;
// Circulation taper of the two foot strips, relative to strip 29.
constexpr double kTaper30 = 0.67;
constexpr double kTaper31 = 0.33;
// Produced velocities are clipped to this multiple of the largest onset component.
constexpr double kClipFactor = 2.0;

inline double clip(double v, double limit) {
  const double c = kClipFactor * limit;
  if (std::abs(v) > c) return std::copysign(c, v);
  return v;
}

// (p(i-1) + 2 p(i) + p(i+1)) / 4 at stations 2..30; the end stations keep their values.
inline void smooth121(const Station& p, Station& out) {
  out(1) = p(1);
  out(31) = p(31);
  for (int i = 2; i <= 30; ++i) out(i) = (p(i - 1) + 2.0 * p(i) + p(i + 1)) / 4.0;
}

}  // namespace

void RELAXV(State& s, Station& WM, Station& WJ, Station& UM, Station& UJ) {
  const STRIPM& sm = s.stripm;
  const STRIPJ& sj = s.stripj;
  SPAN& sp = s.span;
  FArray<double, 0, 31> lm, lj;  // lift products CL * KLIFT, element 0 a copy of station 1

  for (int i = 1; i <= 31; ++i) {
    const double U = sm.U0M(i) + UM(i);
    const double W = sm.W0M(i) - WM(i);
    double a;
    if (U < 0.0) {
      sp.VM(i) = W;
      a = kReversedAngle;
    } else {
      sp.VM(i) = std::sqrt(U * U + W * W);
      // A vanishing local flow has no direction; it is taken at angle 0 (it carries no
      // circulation, since the speed is a factor of it).
      a = sp.VM(i) == 0.0 ? 0.0 : std::asin(std::clamp(W / sp.VM(i), -1.0, 1.0)) / s.cnst.DEG;
    }
    double CL = 0;
    rig::CLA(s, std::min(a, kRelaxMaxAngle), sm.REM(i), sm.THETAM(i), sm.DCM(i), CL);
    lm(i) = CL * sm.KLIFTM(i);

    double V = 0;
    jib_strip_lift(s, i, sj.U0J(i) + UJ(i), sj.W0J(i) - WJ(i), CL, V);
    sp.VJ(i) = V;
    lj(i) = CL * sj.KLIFTJ(i);
  }

  // Circulation from the spanwise-smoothed lift, tapered to the foot.
  lm(0) = lm(1);
  lj(0) = lj(1);
  sp.GAMM(0) = 0.0;
  sp.GAMJ(0) = 0.0;
  for (int i = 1; i <= 29; ++i) {
    sp.GAMM(i) = 0.5 * (lm(i - 1) + 2.0 * lm(i) + lm(i + 1)) / 4.0 * sp.VM(i) * sm.CHORDM(i);
    sp.GAMJ(i) = 0.5 * (lj(i - 1) + 2.0 * lj(i) + lj(i + 1)) / 4.0 * sp.VJ(i) * sj.CHORDJ(i);
  }
  sp.GAMM(30) = kTaper30 * sp.GAMM(29);
  sp.GAMM(31) = kTaper31 * sp.GAMM(29);
  sp.GAMJ(30) = kTaper30 * sp.GAMJ(29);
  sp.GAMJ(31) = kTaper31 * sp.GAMJ(29);

  Edge gtm, gtj;
  for (int j = 1; j <= 31; ++j) {
    gtm(j) = sp.GAMM(j) - sp.GAMM(j - 1);
    gtj(j) = sp.GAMJ(j) - sp.GAMJ(j - 1);
  }
  gtm(32) = (s.flowm.FFM - 1.0) * sp.GAMM(31);
  gtj(32) = (s.flowm.FFJ - 1.0) * sp.GAMJ(31);

  Induced v;
  induced_velocities(s, gtm, sp.GAMM, gtj, sp.GAMJ, 1, 31, v);
  Station wpm, upm, wpj, upj;
  for (int i = 1; i <= 31; ++i) {
    wpm(i) = clip(v.WPM(i), sm.WMAXM);
    upm(i) = clip(v.UPM(i), sm.UMAXM);
    wpj(i) = clip(v.WPJ(i), sj.WMAXJ);
    upj(i) = clip(v.UPJ(i), sj.UMAXJ);
  }

  smooth121(wpm, WM);
  smooth121(wpj, WJ);
  smooth121(upm, UM);
  smooth121(upj, UJ);
  for (int i = 1; i <= 31; ++i) {
    s.trim.XSOL(i) = WM(i);
    s.trim.XSOL(31 + i) = WJ(i);
    s.trim.XSOL(62 + i) = UM(i);
    s.trim.XSOL(93 + i) = UJ(i);
  }
}

}  // namespace kvn::solver
