// Stencil difference gradient, evaluation wrapper and best-point replacement.
#include <gtest/gtest.h>

#include <cmath>

#include "optimiser/boxopt.h"
#include "test_objective.h"

namespace kvn::optimiser {
namespace {

using kvn::testing::OptimState;
using kvn::testing::TestObjective;
using kvn::testing::vec;

constexpr double kRound = 1e-12;  // rounding of unit-cube arithmetic on values of order 1

// Unit box [0, 1]^n, so z and x coincide; large fbest so that nothing counts as best by accident.
struct StencilFixture {
  OptimState t;
  State& s = t.s;
  Vec4 u = vec(1, 1, 1, 1);
  Vec4 l = vec(0, 0, 0, 0);
  StencilFixture() { s.box.fbest = 1e300; }
};

TEST(Feval, ScalesValuesAndScoresFailures) {
  StencilFixture f;
  f.u = vec(3, 10, 1, 1);
  f.l = vec(1, 0, 0, 0);
  TestObjective obj;
  obj.value = [](const Vec4& x) { return x(1) * 100 + x(2); };
  obj.fails = [](const Vec4& x) { return x(2) > 5; };
  double fv = 0;
  int iflag = -1;
  feval(f.s, obj.fn(), 2, vec(0.5, 0.25), f.u, f.l, 4.0, fv, iflag, 0, kReportUnit);
  EXPECT_EQ(obj.points.back()(1), 2.0);  // unscaled into the trim vector
  EXPECT_EQ(obj.points.back()(2), 2.5);
  EXPECT_EQ(iflag, 0);
  EXPECT_DOUBLE_EQ(fv, 202.5 / 4.0);
  EXPECT_DOUBLE_EQ(f.s.box.fbest, 202.5);  // unscaled
  EXPECT_EQ(f.s.box.xbest(1), 2.0);
  feval(f.s, obj.fn(), 2, vec(0.0, 0.9), f.u, f.l, 4.0, fv, iflag, 0, kReportUnit);
  EXPECT_GT(iflag, 0);
  EXPECT_EQ(fv, 3.0);                      // 3 fscale, scaled
  EXPECT_DOUBLE_EQ(f.s.box.fbest, 12.0);   // the failure's 3 fscale takes part in the best point
  EXPECT_EQ(f.s.box.nfev, 2);
  EXPECT_DOUBLE_EQ(f.s.box.fmax, 202.5 / 4.0);
  EXPECT_EQ(f.t.out.str(), "");
}

TEST(Feval, NonFiniteValueCountsAsFailure) {
  StencilFixture f;
  TestObjective obj;
  obj.value = [](const Vec4&) { return std::nan(""); };
  double fv = 0;
  int iflag = 0;
  feval(f.s, obj.fn(), 1, vec(0.5), f.u, f.l, 2.0, fv, iflag, 0, kReportUnit);
  EXPECT_GT(iflag, 0);
  EXPECT_EQ(fv, 3.0);
}

TEST(Stencil, PointsAndGradientAtTheBounds) {
  // A linear function: every difference form gives the exact slope, so the gradient tells which
  // points were used only through the call log.
  StencilFixture f;
  TestObjective obj;
  obj.value = [](const Vec4& x) { return 1.0 + 2 * x(1) - 3 * x(2) + 0.5 * x(3); };
  const double h = 0.125;
  const Vec4 z = vec(0.0, 1.0, h);  // at the lower bound, at the upper bound, one step inside
  double fc = obj.value(z);
  int sflag = -1;
  Vec4 g;
  stencil(f.s, obj.fn(), 3, z, f.u, f.l, 1.0, fc, h, sflag, g, 0, kReportUnit);
  ASSERT_EQ(obj.calls(), 4);  // plus only; minus only; both
  EXPECT_EQ(obj.points[0](1), h);
  EXPECT_EQ(obj.points[1](2), 1.0 - h);
  EXPECT_EQ(obj.points[2](3), 0.0);  // the minus point lies on the bound
  EXPECT_EQ(obj.points[3](3), 2 * h);
  EXPECT_EQ(f.s.box.istyp(1), 2);
  EXPECT_EQ(f.s.box.istyp(2), 1);
  EXPECT_EQ(f.s.box.istyp(3), 3);
  EXPECT_NEAR(g(1), 2.0, kRound);
  EXPECT_NEAR(g(2), -3.0, kRound);
  EXPECT_NEAR(g(3), 0.5, kRound);
  EXPECT_EQ(sflag, 0);
  EXPECT_EQ(f.s.box.nfev, 4);
}

TEST(Stencil, FlatNeighbourhoodIsAFailure) {
  StencilFixture f;
  TestObjective obj;
  obj.value = [](const Vec4&) { return 7.0; };
  int sflag = 0;
  Vec4 g = vec(9, 9);
  stencil(f.s, obj.fn(), 2, vec(0.5, 0.5), f.u, f.l, 1.0, 7.0, 0.1, sflag, g, 0, kReportUnit);
  EXPECT_EQ(sflag, 1);
  EXPECT_EQ(g(1), 0.0);
  EXPECT_EQ(g(2), 0.0);
}

TEST(Stencil, FailedPointsScoreJustAboveTheHighest) {
  struct Case {
    const char* name;
    double fc;
    double good;  // value of the one successful point (the minus point of coordinate 1)
    double fhi;   // the highest of fc and the successful values
    int sflag;
  };
  // clang-format off
  const Case cases[] = {
    {"one better point",              2.0,  1.0,  2.0, 0},
    {"one worse point",               2.0,  5.0,  5.0, 1},
    {"negative values",              -4.0, -6.0, -4.0, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StencilFixture f;
    TestObjective obj;
    const double good = c.good;
    obj.value = [good](const Vec4&) { return good; };
    obj.fails = [](const Vec4& x) { return !(x(1) < 0.5); };  // all but the minus point of x1
    const double h = 0.25;
    int sflag = -1;
    Vec4 g;
    stencil(f.s, obj.fn(), 2, vec(0.5, 0.5), f.u, f.l, 1.0, c.fc, h, sflag, g, 0, kReportUnit);
    const double fbig = c.fhi + 1e-6 * std::fabs(c.fhi);
    EXPECT_GT(fbig, c.fhi);
    EXPECT_EQ(f.s.box.fm(1), good);
    EXPECT_EQ(f.s.box.fp(1), fbig);
    EXPECT_EQ(f.s.box.fm(2), fbig);
    EXPECT_EQ(f.s.box.fp(2), fbig);
    EXPECT_DOUBLE_EQ(g(1), (fbig - good) / (2 * h));
    EXPECT_EQ(g(2), 0.0);
    EXPECT_EQ(sflag, c.sflag);
  }
}

TEST(Stencil, AllPointsFailed) {
  StencilFixture f;
  TestObjective obj;
  obj.value = [](const Vec4&) { return 0.0; };
  obj.fails = [](const Vec4&) { return true; };
  int sflag = 0;
  Vec4 g;
  const double fc = -2.0;
  stencil(f.s, obj.fn(), 2, vec(0.0, 0.5), f.u, f.l, 1.0, fc, 0.1, sflag, g, 0, kReportUnit);
  EXPECT_EQ(sflag, 1);
  const double fbig = fc + 1e-6 * std::fabs(fc);
  EXPECT_DOUBLE_EQ(g(1), (fbig - fc) / 0.1);  // an uphill step of ordinary size
  EXPECT_EQ(g(2), 0.0);
}

TEST(Takemin, TakesOnlyAStrictlyBetterBestPoint) {
  StencilFixture f;
  f.u = vec(4, 2);
  f.l = vec(0, -2);
  f.s.box.fbest = 10.0;
  f.s.box.xbest = vec(1.0, 1.0);
  const double fscale = 5.0;
  int m = 3;
  int flag = -1;

  Vec4 z = vec(0.5, 0.5);
  double fz = 2.0;  // unscaled 10: a tie
  takemin(f.s, 2, f.u, f.l, 300, fscale, 0, kReportUnit, z, fz, f.s.box.fhist, m, flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(z(1), 0.5);

  fz = 2.5;  // unscaled 12.5: the best point is better
  takemin(f.s, 2, f.u, f.l, 300, fscale, 0, kReportUnit, z, fz, f.s.box.fhist, m, flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(fz, 2.0);
  EXPECT_EQ(z(1), 0.25);
  EXPECT_EQ(z(2), 0.75);
  EXPECT_EQ(m, 4);
  EXPECT_EQ(f.s.box.fhist(3), 10.0);
  EXPECT_EQ(f.t.out.str(), "");
}

TEST(Takemin, FullHistoryIsNotOverrun) {
  StencilFixture f;
  f.s.box.fbest = -1.0;
  f.s.box.xbest = vec(0.5);
  int m = 300;
  int flag = 0;
  Vec4 z = vec(0.1);
  double fz = 0.0;
  takemin(f.s, 1, f.u, f.l, 300, 1.0, 0, kReportUnit, z, fz, f.s.box.fhist, m, flag);
  EXPECT_EQ(f.s.box.fhist(300), -1.0);
  fz = 0.0;
  takemin(f.s, 1, f.u, f.l, 300, 1.0, 0, kReportUnit, z, fz, f.s.box.fhist, m, flag);
  EXPECT_EQ(flag, 1);  // still taken; the value is simply not recorded
  EXPECT_EQ(m, 302);
}

TEST(Takemin, ReportLinesByLevel) {
  StencilFixture f;
  std::ostringstream unit;
  f.s.box.caller_unit = &unit;
  f.u = vec(2);
  f.l = vec(0);
  f.s.box.fbest = -6.0;
  f.s.box.xbest = vec(1.5);
  int m = 1, flag = 0;
  Vec4 z = vec(0.0);
  double fz = 0.0;
  // Level 14 (writ 14): unscaled value, point in the caller's units, copied to the console.
  takemin(f.s, 1, f.u, f.l, 300, 2.0, 14, 6, z, fz, f.s.box.fhist, m, flag);
  EXPECT_EQ(unit.str(), " Minimum Taken: f = -6\n unscaled x\n x(  1)     =  0.1500000000E+01\n");
  EXPECT_EQ(f.t.out.str(), " Minimum Taken: f  = -6\n unscaled x\n x(  1)     =  0.1500000000E+01\n");
  // Level 10 (writ 10): the scaled value only, nothing on the console.
  unit.str("");
  f.t.out.str("");
  fz = 0.0;
  takemin(f.s, 1, f.u, f.l, 300, 2.0, 10, 6, z, fz, f.s.box.fhist, m, flag);
  EXPECT_EQ(unit.str(), " Minimum Taken: f = -3\n");
  EXPECT_EQ(f.t.out.str(), "");
}

}  // namespace
}  // namespace kvn::optimiser
