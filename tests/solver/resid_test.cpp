// Residual of the lifting-line equations and the Broyden solve on the example case.
#include <gtest/gtest.h>

#include <cmath>

#include "example_flow.h"
#include "rig/section_coeffs.h"
#include "solver/broydn.h"
#include "solver/resid.h"
#include "solver/spikes.h"

namespace kvn::solver {
namespace {

using kvn::testing::ExampleFlow;

void resid(State& s, const Sol& x, Sol& f) { RESID(s, x, f); }

// Trailing strengths of the circulations in SPAN, with the foot edges.
void trailing(const State& s, Edge& gtm, Edge& gtj) {
  for (int j = 1; j <= 31; ++j) {
    gtm(j) = s.span.GAMM(j) - s.span.GAMM(j - 1);
    gtj(j) = s.span.GAMJ(j) - s.span.GAMJ(j - 1);
  }
  gtm(32) = (s.flowm.FFM - 1.0) * s.span.GAMM(31);
  gtj(32) = (s.flowm.FFJ - 1.0) * s.span.GAMJ(31);
}

double largest(const Sol& f) {
  double m = 0;
  for (int k = 1; k <= 124; ++k) m = std::max(m, std::abs(f(k)));
  return m;
}

TEST(ExampleResid, EquationsAreGuessMinusInducedVelocities) {
  // The residual's produced velocities against the station sums of the influence routines,
  // from the circulations the residual leaves in SPAN.
  ExampleFlow c;
  State& s = c.s();
  const Sol x = c.simple_start();
  Sol f;
  resid(s, x, f);
  EXPECT_EQ(s.span.GAMM(0), 0.0);
  EXPECT_EQ(s.span.GAMJ(0), 0.0);
  Edge gtm, gtj;
  trailing(s, gtm, gtj);
  Station WM, UM, WJ, UJ;
  for (int J = 1; J <= 31; ++J) {
    VINDM(s, J, s.cnst.PI, gtm, s.span.GAMM, gtj, s.span.GAMJ, WM, UM);
    VINDJ(s, J, s.cnst.PI, gtm, s.span.GAMM, gtj, s.span.GAMJ, WJ, UJ);
  }
  for (int i = 1; i <= 31; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(f(i), x(i) - WM(i), 1e-12);
    EXPECT_NEAR(f(31 + i), x(31 + i) - WJ(i), 1e-12);
    EXPECT_NEAR(f(62 + i), x(62 + i) - UM(i), 1e-12);
    EXPECT_NEAR(f(93 + i), x(93 + i) - UJ(i), 1e-12);
  }
  EXPECT_GT(largest(f), 0.1);  // the simple start is no solution
}

// One strip at a chosen local flow: the influence matrices are cleared so that only the strip
// circulation (left in SPAN) is looked at.
class StripLift : public ::testing::Test {
 protected:
  void SetUp() override {
    s = &c.s();
    s->aicm = AICM{};
  }
  // Sets the onset flow of mainsail (or headsail) station i to speed V0 at angle a (degrees),
  // reversed when reversed is set, and evaluates the residual at zero guess.
  void flow(bool jib, int i, double V0, double a_deg, bool reversed = false) {
    const double U = V0 * std::cos(a_deg * s->cnst.DEG) * (reversed ? -1 : 1);
    const double W = V0 * std::sin(a_deg * s->cnst.DEG);
    if (jib) {
      s->stripj.U0J(i) = U;
      s->stripj.W0J(i) = W;
    } else {
      s->stripm.U0M(i) = U;
      s->stripm.W0M(i) = W;
    }
    Sol x, f;
    resid(*s, x, f);
    for (int k = 1; k <= 124; ++k) ASSERT_TRUE(std::isfinite(f(k))) << "k = " << k;
  }
  double main_factor(int i) const {
    return 0.5 * s->stripm.CHORDM(i) * s->stripm.KLIFTM(i);
  }
  double jib_factor(int i) const { return 0.5 * s->stripj.CHORDJ(i) * s->stripj.KLIFTJ(i); }
  double cla(int i, double a) const {
    double cl = 0;
    rig::CLA(*s, a, s->stripm.REM(i), s->stripm.THETAM(i), s->stripm.DCM(i), cl);
    return cl;
  }
  double mast(int i, double a) const {
    double ang = a + s->stripm.THETAM(i), cl = 0, cd = 0;
    rig::CLCDMT(ang, cl, cd);
    return cl;
  }
  double jib(int i, double a, char fam) const {
    double cl = 0;
    const double cb = s->cnst.CAMBJ(i), re = s->stripj.REJ(i);
    if (fam == 'B') rig::CLB(*s, a, cb, re, cl);
    if (fam == 'C') rig::CLC(*s, a, cb, re, cl);
    if (fam == 'D') rig::CLD(*s, a, cb, re, cl);
    return cl;
  }
  ExampleFlow c;
  State* s = nullptr;
};

// Separated-flow lift of a flat strip at a forward flow angle, with its factor U / V = cos a.
double flat_separated(double a_deg) {
  const double pi = 3.141592653589793, sn = std::sin(a_deg * pi / 180.0);
  return 5.23 * pi * sn / (pi * sn + 4.0) * std::cos(a_deg * pi / 180.0);
}

TEST_F(StripLift, MainsailBands) {
  const int i = 12;
  const double V0 = 6.0;
  // clang-format off
  const struct { const char* what; double a; double dc; } cases[] = {
    {"attached",                    8.0, 0.2},
    {"at 20 degrees: attached",    20.0, 0.2},
    {"blend at 22",                22.0, 0.2},
    {"at 25 degrees: still blend", 25.0, 0.2},
    {"separated, thin mast",       30.0, 0.2},
    {"separated, mast dominates",  30.0, 0.7},
  };
  // clang-format on
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    s->stripm.DCM(i) = k.dc;
    flow(false, i, V0, k.a);
    const double cls =
        k.dc > 0.5 ? k.dc * mast(i, k.a) : (1 + k.dc) * flat_separated(k.a);
    double cl;
    if (k.a <= 20) {
      cl = cla(i, k.a);
    } else if (k.a <= 25) {
      cl = cla(i, 20.0) + (cls - cla(i, 20.0)) * (k.a - 20) / 5;
    } else {
      cl = cls;
    }
    EXPECT_NEAR(s->span.GAMM(i), cl * main_factor(i) * V0, 1e-9 * V0);
  }
}

TEST_F(StripLift, MainsailReversedAndVanishingFlow) {
  const int i = 12;
  // Reversed flow evaluates at 90 degrees with the speed W: no lift on a thin mast, the mast's
  // own lift at 90 + theta when it dominates; a negative W gives a negative circulation.
  s->stripm.DCM(i) = 0.3;
  flow(false, i, 5.0, 20.0, true);
  EXPECT_EQ(s->span.GAMM(i), 0.0);
  s->stripm.DCM(i) = 0.7;
  flow(false, i, 5.0, -20.0, true);
  const double W = 5.0 * std::sin(-20.0 * s->cnst.DEG);
  EXPECT_NEAR(s->span.GAMM(i), 0.7 * mast(i, 90.0) * main_factor(i) * W, 1e-12);
  // No local flow at all (forward or reversed): a finite residual and no circulation.
  for (bool rev : {false, true}) {
    flow(false, i, 0.0, 0.0, rev);
    EXPECT_EQ(s->span.GAMM(i), 0.0);
  }
}

TEST_F(StripLift, HeadsailStationsProfilesAndBands) {
  const double V0 = 7.0;
  // clang-format off
  const struct { const char* what; int jprof; int i; double a; double cl_expected_of_lookup; } cases[] = {
    {"negative angle", 1, 10, -3.0, 0},
    {"upper station",  1, 10, 12.0, 0},
    {"station 26",     1, 26, 12.0, 0},
    {"station 27",     1, 27, 12.0, 0},
    {"station 28",     1, 28, 12.0, 0},
    {"station 29",     1, 29, 12.0, 0},
    {"station 30",     1, 30, 12.0, 0},
    {"station 31",     1, 31, 12.0, 0},
    {"blend at 21.5",  1, 10, 21.5, 0},
    {"separated at 24",1, 10, 24.0, 0},
    {"parabolic 0",    0, 27, 12.0, 0},
    {"parabolic 2 at 23 (attached)", 2, 5, 23.0, 0},
    {"parabolic 2 blend at 24",      2, 5, 24.0, 0},
    {"parabolic 2 separated at 26",  2, 5, 26.0, 0},
  };
  // clang-format on
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    s->geom.JPROF = k.jprof;
    flow(true, k.i, V0, k.a);
    const int i = k.i;
    auto S = [&](double a) {
      const double C = jib(i, a, 'C'), D = jib(i, a, 'D'), B = jib(i, a, 'B');
      if (i <= 25) return C;
      if (i == 26) return (2 * C + D) / 3;
      if (i == 27) return (C + 2 * D) / 3;
      if (i == 28) return D;
      if (i == 29) return (B + 2 * D) / 3;
      if (i == 30) return (2 * B + D) / 3;
      return B;
    };
    const double cls = flat_separated(k.a);
    double cl;
    if (k.a < 0) {
      cl = 0;
    } else if (k.jprof == 1) {
      cl = k.a <= 20 ? S(k.a) : k.a <= 23 ? S(20) + (cls - S(20)) * (k.a - 20) / 3 : cls;
    } else {
      const double c23 = jib(i, 23, 'B');
      cl = k.a <= 23 ? jib(i, k.a, 'B') : k.a <= 25 ? c23 + (cls - c23) * (k.a - 23) / 2 : cls;
    }
    EXPECT_NEAR(s->span.GAMJ(i), cl * jib_factor(i) * V0, 1e-9 * V0);
  }
}

TEST_F(StripLift, HeadsailReversedAndVanishingFlow) {
  // Reversed flow keeps the sine of the angle but the speed turns negative: the circulation has
  // the sign opposite to the lift.
  s->geom.JPROF = 1;
  const int i = 8;
  flow(true, i, 4.0, 14.0, true);
  EXPECT_NEAR(s->span.GAMJ(i), -jib(i, 14.0, 'C') * jib_factor(i) * 4.0, 1e-9);
  EXPECT_LT(s->span.GAMJ(i), 0.0);
  flow(true, i, 0.0, 0.0);
  EXPECT_EQ(s->span.GAMJ(i), 0.0);
}

TEST_F(StripLift, FootEdgeSheds) {
  // With unit influence of the foot edge alone (mainsail W, headsail U), the residual at zero
  // guess is minus that edge's strength (FF - 1) GAM(31).
  for (int i = 1; i <= 31; ++i) {
    s->aicm.AMMTW(i, 32) = 1.0;
    s->aicm.AJJTU(i, 32) = 1.0;
    s->stripm.TRMULM(i) = 1.0;
    s->stripj.TRMULJ(i) = 1.0;
  }
  for (double ff : {1.0, 0.0, 0.4}) {
    SCOPED_TRACE(ff);
    s->flowm.FFM = ff;
    s->flowm.FFJ = ff;
    Sol x, f;
    resid(*s, x, f);
    for (int i : {1, 31}) {
      EXPECT_NEAR(f(i), -(ff - 1.0) * s->span.GAMM(31), 1e-12);
      EXPECT_NEAR(f(93 + i), -(ff - 1.0) * s->span.GAMJ(31), 1e-12);
      EXPECT_EQ(f(31 + i), 0.0);
    }
  }
}

TEST(ExampleBroyden, ConvergesFromASimpleStart) {
  // From 0.4 of the onset normal flow the largest residual is about 80 m/s; the solve has to get
  // through the zero-lift kinks of the headsail to the solution.  At 8 degrees of heel it does
  // with the narrow step scale.  (From so crude a start the outcome hangs on the rounding of
  // single steps: with wider steps, or at other heels, some runs end in a different branch of the
  // nonlinear equations or fail; the flow solver's warm starts and start strategies exist for
  // those.)
  ExampleFlow c(8.0 * 3.141592653589793 / 180.0);
  State& s = c.s();
  Sol x = c.simple_start();
  int check = 99;
  BROYDN(s, x, 1.0, check);
  ASSERT_EQ(check, kBroydenOk);
  Sol f;
  resid(s, x, f);
  EXPECT_LT(largest(f), 2e-7);
  // The mainsail's own trailing vortices wash its mid-span strips down: the induced velocity
  // normal to the chord is positive there and smaller than the onset normal flow.
  for (int i = 10; i <= 20; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(x(i), 0.0);
    EXPECT_LT(x(i), s.stripm.W0M(i));
  }
  for (const double stpmx : {1.0, 10.0}) {
    SCOPED_TRACE(stpmx);
    // A converged vector is accepted again at once, unchanged.
    Sol y = x;
    BROYDN(s, y, stpmx, check);
    EXPECT_EQ(check, kBroydenOk);
    for (int k = 1; k <= 124; ++k) EXPECT_EQ(y(k), x(k));
    // From nine tenths of it (the flow solver's second warm start) the solve returns to it, to
    // within the residual tolerance over the smallest singular value of the Jacobian.
    for (int k = 1; k <= 124; ++k) y(k) = 0.9 * x(k);
    BROYDN(s, y, stpmx, check);
    EXPECT_EQ(check, kBroydenOk);
    for (int k = 1; k <= 124; ++k) EXPECT_NEAR(y(k), x(k), 1e-6) << "k = " << k;
  }
}

TEST(ExampleRelaxv, StartVectorIsTheClippedSmoothedInducedFlow) {
  ExampleFlow c;
  State& s = c.s();
  Station WM, WJ, UM, UJ;
  for (int i = 1; i <= 31; ++i) {
    WM(i) = 0.4 * s.stripm.W0M(i);
    UM(i) = 0.15 * s.stripm.W0M(i);
    WJ(i) = 0.3 * s.stripj.W0J(i);
    UJ(i) = 0.05 * s.stripj.VAWJ(i);
  }
  RELAXV(s, WM, WJ, UM, UJ);
  // Foot taper of the circulation.
  EXPECT_NEAR(s.span.GAMM(30), 0.67 * s.span.GAMM(29), 1e-15);
  EXPECT_NEAR(s.span.GAMM(31), 0.33 * s.span.GAMM(29), 1e-15);
  EXPECT_NEAR(s.span.GAMJ(31), 0.33 * s.span.GAMJ(29), 1e-15);
  // The output is the 1-2-1 smoothing of the clipped station sums of that circulation.
  Edge gtm, gtj;
  trailing(s, gtm, gtj);
  Station pw, pu, qw, qu;
  for (int J = 1; J <= 31; ++J) {
    VINDM(s, J, s.cnst.PI, gtm, s.span.GAMM, gtj, s.span.GAMJ, pw, pu);
    VINDJ(s, J, s.cnst.PI, gtm, s.span.GAMM, gtj, s.span.GAMJ, qw, qu);
  }
  auto clip = [](double v, double lim) { return std::max(-2 * lim, std::min(2 * lim, v)); };
  for (int J = 1; J <= 31; ++J) {
    pw(J) = clip(pw(J), s.stripm.WMAXM);
    pu(J) = clip(pu(J), s.stripm.UMAXM);
    qw(J) = clip(qw(J), s.stripj.WMAXJ);
    qu(J) = clip(qu(J), s.stripj.UMAXJ);
  }
  auto sm = [](const Station& p, int i) {
    return i == 1 || i == 31 ? p(i) : (p(i - 1) + 2 * p(i) + p(i + 1)) / 4;
  };
  for (int i = 1; i <= 31; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(WM(i), sm(pw, i), 1e-12);
    EXPECT_NEAR(UM(i), sm(pu, i), 1e-12);
    EXPECT_NEAR(WJ(i), sm(qw, i), 1e-12);
    EXPECT_NEAR(UJ(i), sm(qu, i), 1e-12);
    EXPECT_EQ(s.trim.XSOL(i), WM(i));
    EXPECT_EQ(s.trim.XSOL(31 + i), WJ(i));
    EXPECT_EQ(s.trim.XSOL(62 + i), UM(i));
    EXPECT_EQ(s.trim.XSOL(93 + i), UJ(i));
  }
}

}  // namespace
}  // namespace kvn::solver
