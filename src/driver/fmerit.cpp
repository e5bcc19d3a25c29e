// The objective of one trim point: rig geometry, heel equilibrium with its flow solution, hull
// resistance, shroud clearance, smoothness and spike penalty, best-point bookkeeping and the
// console line.
#include <algorithm>
#include <cmath>

#include "driver/evaluation.h"
#include "rig/sections.h"
#include "rig/settrm.h"
#include "shared/format.h"
#include "solver/spikes.h"

namespace kvn::driver {

namespace {

// Weight of the smoothness measures (relative to VSCALE^2) and of each spike in the penalty.
constexpr double kSmoothWeight = 0.8;
constexpr double kSpikeWeight = 0.02;

// First element of each quarter of XSOL.
constexpr int kWiMain = 1, kWiJib = 32, kUiMain = 63, kUiJib = 94;

}  // namespace

void FMERIT(State& s, int& ISPIKE, double& F, int& IFLAG, const FlowSolver& flow) {
  TRIM& t = s.trim;
  CONST& c = s.cnst;
  const Vec4& X = t.X;
  int IERR = 0;
  IFLAG = kFmeritOk;

  auto fail = [&] {
    F = kFailedValue;
    IFLAG = kFmeritFailed;
  };
  // Forces or an objective that are not finite make no trim point: such a value must never
  // become the best point, the drive force FXR or a result.
  auto fail_not_finite = [&] {
    fmt::write(s.io.con(), "(4F10.6,TR10,A33)",
               {X(1), X(2), X(3), X(4), "  no solution, forces not finite"});
    fail();
  };

  rig::SETTRM(s, IERR);
  if (IERR == rig::kSettrmNotBracketed) return fail();

  HEELEQ(s, IERR, ISPIKE, flow);
  if (IERR != kHeelOk) return fail();

  double RH = 0.0, TE = 0.0;
  RHULL(s, s.geom.PHI / c.DEG, RH, TE, IERR);
  if (IERR != kRhullOk) {
    fmt::write(s.io.con(), "(4F10.6,F10.4,A33)",
               {X(1), X(2), X(3), X(4), s.geom.PHI / c.DEG, "  no solution, keel fully stalled"});
    return fail();
  }
  if (!std::isfinite(c.FX) || !std::isfinite(c.FY) || !std::isfinite(c.HM) ||
      !std::isfinite(RH))
    return fail_not_finite();
  t.FXR = c.FX + RH;

  if (s.flowm.YCHP > 0.0) {
    int flag = rig::kShroudClear;
    rig::SHROUD(s, c.EPS, flag);
    if (flag != rig::kShroudClear) {
      fmt::write(s.io.con(), "(4F10.6,TR3,A31)",
                 {X(1), X(2), X(3), X(4), "shroud cuts into jib-foot"});
      return fail();
    }
  }

  // Smoothness of the four induced-velocity distributions: the mainsail from station 3 down, the
  // headsail from the head to the station below the clew.
  const int NJ = std::min(s.geom.NCLEW + 1, 31);
  const Sol& XS = t.XSOL;
  double S1 = 0, S2 = 0, S3 = 0, S4 = 0;
  solver::OPRESM(s.span.ZM.ptr(3), XS.ptr(kWiMain + 2), S1);
  solver::OPRESJ(NJ, s.span.ZJ.ptr(1), XS.ptr(kWiJib), S2);
  solver::OPRESM(s.span.ZM.ptr(3), XS.ptr(kUiMain + 2), S3);
  solver::OPRESJ(NJ, s.span.ZJ.ptr(1), XS.ptr(kUiJib), S4);

  const double V2 = s.wind.VSCALE * s.wind.VSCALE;
  const double P = kSmoothWeight * (S1 + S2 + S3 + S4) / V2 + kSpikeWeight * ISPIKE;
  F = t.FXR + c.FREF * P;
  if (!std::isfinite(F)) return fail_not_finite();

  const bool best = F < t.FBEST;
  if (best) {
    t.FBEST = F;
    t.PHIBST = s.geom.PHI;
    t.XSAVE = t.XSOL;
    t.ISPMIN = std::min(t.ISPMIN, ISPIKE);
    c.PENALTY = P;
  }
  if (t.PRTLIN) {
    if (best)
      fmt::write(s.io.con(), "(4F10.6,F10.4,2F10.2,I4,A16)",
                 {X(1), X(2), X(3), X(4), s.geom.PHI / c.DEG, -t.FXR, -F, ISPIKE,
                  " new best value"});
    else
      fmt::write(s.io.con(), "(4F10.6,F10.4,2F10.2,I4,A16)",
                 {X(1), X(2), X(3), X(4), s.geom.PHI / c.DEG, -t.FXR, -F, ISPIKE});
  }
}

}  // namespace kvn::driver
