// Residual of the lifting-line equations: guessed induced velocities -> local flow -> section lift
// -> strip circulations and trailing strengths -> produced induced velocities; F = guess - produced.
#include "solver/resid.h"

#include <algorithm>
#include <cmath>

#include "rig/section_coeffs.h"
#include "solver/induced_sums.h"
#include "solver/strip_lift.h"

namespace kvn::solver {

namespace {

// Separated-flow lift of a flat strip: 5.23 pi s / (pi s + 4) for the sine s of the angle.
constexpr double kSeparatedLift = 5.23;
// Angle bands (degrees): attached flow up to the first, a linear blend up to the second, fully
// separated above.  Every band includes its upper end.
constexpr double kMainAttached = 20.0;
constexpr double kMainSeparated = 25.0;
constexpr double kJibAttached = 20.0;   // tabulated mean line
constexpr double kJibSeparated = 23.0;
constexpr double kParabAttached = 23.0;  // parabolic mean line
constexpr double kParabSeparated = 25.0;
// A mainsail strip in reversed flow is evaluated at this angle.
constexpr double kReversedAngle = 90.0;
// Mast-to-chord ratio above which the separated lift is that of the mast section alone.
constexpr double kMastDominates = 0.5;
constexpr int kTabulatedProfile = 1;

// Sine of the flow angle, W / speed.  A strip whose local flow vanishes has no direction: it is
// given the sine 0 (and the factor U / V of 0), so that its lift is finite and its circulation,
// which carries the speed 0 as a factor, is zero.
inline double flow_sine(double W, double speed) {
  if (speed == 0.0) return 0.0;
  return std::clamp(W / speed, -1.0, 1.0);
}
inline double ratio_or_zero(double num, double den) { return den == 0.0 ? 0.0 : num / den; }

}  // namespace

// Lift of headsail station i with the tabulated mean line: standard section at the upper stations,
// blended through the intermediate section to the parabolic one at the foot.
double jib_station_lift(const State& s, int i, double a) {
  const double camb = s.cnst.CAMBJ(i);
  const double re = s.stripj.REJ(i);
  double cc = 0, cd = 0, cb = 0;
  if (i <= 25) {
    rig::CLC(s, a, camb, re, cc);
    return cc;
  }
  switch (i) {
    case 26:
      rig::CLC(s, a, camb, re, cc);
      rig::CLD(s, a, camb, re, cd);
      return (2.0 * cc + cd) / 3.0;
    case 27:
      rig::CLC(s, a, camb, re, cc);
      rig::CLD(s, a, camb, re, cd);
      return (cc + 2.0 * cd) / 3.0;
    case 28:
      rig::CLD(s, a, camb, re, cd);
      return cd;
    case 29:
      rig::CLB(s, a, camb, re, cb);
      rig::CLD(s, a, camb, re, cd);
      return (cb + 2.0 * cd) / 3.0;
    case 30:
      rig::CLB(s, a, camb, re, cb);
      rig::CLD(s, a, camb, re, cd);
      return (2.0 * cb + cd) / 3.0;
    default:
      rig::CLB(s, a, camb, re, cb);
      return cb;
  }
}

// Mainsail strip i at local flow (U, W): the lift coefficient and the speed V that carries it
// (V = W in reversed flow, so it may be negative there).
void main_strip_lift(const State& s, int i, double U, double W, double& CL, double& V) {
  const double PI = s.cnst.PI;
  double sn, a;
  if (U < 0.0) {
    a = kReversedAngle;
    sn = 1.0;
    U = 0.0;
    V = W;
  } else {
    V = std::sqrt(U * U + W * W);
    sn = flow_sine(W, V);
    a = std::asin(sn) / s.cnst.DEG;
  }
  if (a <= kMainAttached) {
    rig::CLA(s, a, s.stripm.REM(i), s.stripm.THETAM(i), s.stripm.DCM(i), CL);
    return;
  }
  double CLs;
  const double dc = s.stripm.DCM(i);
  if (dc > kMastDominates) {
    double ang = a + s.stripm.THETAM(i);
    double clm = 0, cdm = 0;
    rig::CLCDMT(ang, clm, cdm);
    CLs = dc * clm;
  } else {
    CLs = (1.0 + dc) * kSeparatedLift * PI * sn / (PI * sn + 4.0) * ratio_or_zero(U, V);
  }
  if (a <= kMainSeparated) {
    double c20 = 0;
    rig::CLA(s, kMainAttached, s.stripm.REM(i), s.stripm.THETAM(i), dc, c20);
    CL = c20 + (CLs - c20) * (a - kMainAttached) / (kMainSeparated - kMainAttached);
  } else {
    CL = CLs;
  }
}

// Headsail strip i at local flow (U, W): the lift coefficient and the signed speed V (negative
// in reversed flow, so that the circulation there has the sign opposite to CL).
void jib_strip_lift(const State& s, int i, double U, double W, double& CL, double& V) {
  const double PI = s.cnst.PI;
  const double r = std::sqrt(U * U + W * W);
  V = U >= 0.0 ? r : -r;
  const double sn = flow_sine(W, r);
  const double a = std::asin(sn) / s.cnst.DEG;
  if (a < 0.0) {
    CL = 0.0;
    return;
  }
  const double CLs = kSeparatedLift * PI * sn * ratio_or_zero(U, V) / (PI * sn + 4.0);
  if (s.geom.JPROF == kTabulatedProfile) {
    if (a <= kJibAttached) {
      CL = jib_station_lift(s, i, a);
    } else if (a <= kJibSeparated) {
      const double c20 = jib_station_lift(s, i, kJibAttached);
      CL = c20 + (CLs - c20) * (a - kJibAttached) / (kJibSeparated - kJibAttached);
    } else {
      CL = CLs;
    }
  } else {
    const double camb = s.cnst.CAMBJ(i), re = s.stripj.REJ(i);
    if (a <= kParabAttached) {
      rig::CLB(s, a, camb, re, CL);
    } else if (a <= kParabSeparated) {
      double c23 = 0;
      rig::CLB(s, kParabAttached, camb, re, c23);
      CL = c23 + (CLs - c23) * (a - kParabAttached) / (kParabSeparated - kParabAttached);
    } else {
      CL = CLs;
    }
  }
}

namespace {

// The four quarters of a guess.
struct Guess {
  StationSlice WM, WJ, UM, UJ;
};

Guess quarters(const Sol& X) {
  return {StationSlice(X.ptr(1)), StationSlice(X.ptr(32)), StationSlice(X.ptr(63)),
          StationSlice(X.ptr(94))};
}

// Circulations GAMM(i) and GAMJ(i) of the strips at station i for the guess g.
void strip_circulations(const State& s, const Guess& g, int i, Circ& GAMM, Circ& GAMJ) {
  const STRIPM& sm = s.stripm;
  const STRIPJ& sj = s.stripj;
  double CL, V;
  main_strip_lift(s, i, sm.U0M(i) + g.UM(i), sm.W0M(i) - g.WM(i), CL, V);
  GAMM(i) = 0.5 * CL * sm.CHORDM(i) * sm.KLIFTM(i) * V;
  jib_strip_lift(s, i, sj.U0J(i) + g.UJ(i), sj.W0J(i) - g.WJ(i), CL, V);
  GAMJ(i) = 0.5 * CL * sj.CHORDJ(i) * sj.KLIFTJ(i) * V;
}

// The equations of stations i0..i1 (F(i), F(31+i), F(62+i), F(93+i)) from the circulations of
// every strip.
void equations(const State& s, const Guess& g, const Circ& GAMM, const Circ& GAMJ, int i0, int i1,
               Sol& F) {
  Edge gtm, gtj;  // trailing strengths of the 32 edges of each sail
  for (int j = 1; j <= 31; ++j) {
    gtm(j) = GAMM(j) - GAMM(j - 1);
    gtj(j) = GAMJ(j) - GAMJ(j - 1);
  }
  gtm(32) = (s.flowm.FFM - 1.0) * GAMM(31);
  gtj(32) = (s.flowm.FFJ - 1.0) * GAMJ(31);
  Induced v;
  induced_velocities(s, gtm, GAMM, gtj, GAMJ, i0, i1, v);
  for (int i = i0; i <= i1; ++i) {
    F(i) = g.WM(i) - v.WPM(i);
    F(31 + i) = g.WJ(i) - v.WPJ(i);
    F(62 + i) = g.UM(i) - v.UPM(i);
    F(93 + i) = g.UJ(i) - v.UPJ(i);
  }
}

void residual(const State& s, const Guess& g, Sol& F, Circ& GAMM, Circ& GAMJ) {
  GAMM(0) = 0.0;
  GAMJ(0) = 0.0;
  for (int i = 1; i <= 31; ++i) strip_circulations(s, g, i, GAMM, GAMJ);
  equations(s, g, GAMM, GAMJ, 1, 31, F);
}

}  // namespace

void RESID(State& s, StationSlice WM, StationSlice WJ, StationSlice UM, StationSlice UJ, Sol& F) {
  residual(s, {WM, WJ, UM, UJ}, F, s.span.GAMM, s.span.GAMJ);
}

void resid_on(ThreadTeam& team, State& s, const Sol& X, Sol& F) {
  const Guess g = quarters(X);
  Circ& GAMM = s.span.GAMM;
  Circ& GAMJ = s.span.GAMJ;
  GAMM(0) = 0.0;
  GAMJ(0) = 0.0;
  // The strips of each station, then the equations of blocks of kBlock stations.
  constexpr int kBlock = 4;
  team.run(31, [&](int task, int) { strip_circulations(s, g, task + 1, GAMM, GAMJ); });
  team.run((31 + kBlock - 1) / kBlock, [&](int task, int) {
    const int i0 = 1 + kBlock * task;
    equations(s, g, GAMM, GAMJ, i0, std::min(i0 + kBlock - 1, 31), F);
  });
}

void resid_into(const State& s, const Sol& X, Sol& F, Circ& GAMM, Circ& GAMJ) {
  residual(s, quarters(X), F, GAMM, GAMJ);
}

}  // namespace kvn::solver
