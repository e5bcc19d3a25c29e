// Start values of the trim estimated from the reference circulation, for a start point whose flow
// solution failed: the sails are re-sheeted and re-twisted to the flow angles that the reference
// circulation induces.
#include <algorithm>
#include <cmath>

#include "driver/evaluation.h"
#include "rig/lsqfit.h"
#include "rig/sections.h"
#include "rig/settrm.h"
#include "solver/aic.h"

namespace kvn::driver {

namespace {

// Trailing lines leave the sections at this chord fraction.
constexpr double kTrailFrac = 0.33;
// Multiplier of the trailing-line sums (1/pi already in it) put into every strip of both sails
// for the estimate, in place of the section geometry's swept-strip values.
constexpr double kTrMul = 0.32;
// Angle at which the mainsail should meet the flow at its foot and head stations.
constexpr double kMainAngleDeg = 8.0;

}  // namespace

void XINIT(State& s, int& IERR) {
  const CONST& c = s.cnst;
  SPAN& sp = s.span;
  Vec4& X = s.trim.X;

  IERR = kXinitOk;
  rig::SETTRM(s, IERR);
  if (IERR == rig::kSettrmNotBracketed) {
    IERR = kXinitFailed;
    return;
  }
  rig::SECTM(s, kTrailFrac);
  rig::SECTJ(s, kTrailFrac);
  if (c.LFLAG) {
    IERR = kXinitFailed;
    return;
  }
  s.stripm.TRMULM.fill(kTrMul);
  s.stripj.TRMULJ.fill(kTrMul);

  Station WREFM, UREFM, WREFJ, UREFJ, ANGM, ANGJ;
  for (int J = 1; J <= 31; ++J) {
    solver::VINDM(s, J, c.PI, sp.GAM0M, sp.CIR0M, sp.GAM0J, sp.CIR0J, WREFM, UREFM);
    solver::VINDJ(s, J, c.PI, sp.GAM0M, sp.CIR0M, sp.GAM0J, sp.CIR0J, WREFJ, UREFJ);
  }

  // Local flow angle of every section; a station without any local flow enters with angle 0.
  for (int i = 1; i <= 31; ++i) {
    double u = s.stripj.U0J(i) + UREFJ(i);
    double w = s.stripj.W0J(i) - WREFJ(i);
    double sp2 = std::sqrt(u * u + w * w);
    sp.VJ(i) = u < 0.0 ? -sp2 : sp2;
    ANGJ(i) = sp2 > 0.0 ? std::asin(w / sp2) : 0.0;

    u = s.stripm.U0M(i) + UREFM(i);
    w = s.stripm.W0M(i) - WREFM(i);
    if (u < 0.0) {
      // Reversed chordwise flow: the section counts as meeting the flow square on.
      sp.VM(i) = w;
      ANGM(i) = 0.5 * c.PI;
    } else {
      sp2 = std::sqrt(u * u + w * w);
      sp.VM(i) = sp2;
      ANGM(i) = sp2 > 0.0 ? std::asin(w / sp2) : 0.0;
    }
  }

  // Mainsail: the fitted angle at the foot station moves the sheeting angle, at the head station
  // the twist.
  double A = 0, B = 0;
  rig::LINFIT(sp.ZM.ptr(1), ANGM.ptr(1), 31, A, B);
  double X1 = s.shapem.TWMC - kMainAngleDeg * c.DEG + (A + B * sp.ZM(31));
  double X2 = s.shapem.TWMTOP - kMainAngleDeg * c.DEG - X1 + (A + B * sp.ZM(1));

  // Headsail: equal angles at head and foot.
  rig::LINFIT(sp.ZJ.ptr(1), ANGJ.ptr(1), 31, A, B);
  double X4 = s.shapej.TWJTOP - s.shapej.TWJC - (A + B * sp.ZJ(31)) + (A + B * sp.ZJ(1));

  X1 = std::min(std::max(X1, 0.0), c.X1MAX);
  X4 = std::min(std::max(X4, s.trim.X4MIN), 1.5);
  X2 = std::min(std::max(X2, 0.05), 1.56 - X1);
  X(1) = X1;
  X(2) = X2;
  X(4) = X4;
}

}  // namespace kvn::driver
