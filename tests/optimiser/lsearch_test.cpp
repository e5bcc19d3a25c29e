// Projected backtracking line search.
#include <gtest/gtest.h>

#include <cmath>

#include "optimiser/boxopt.h"
#include "test_objective.h"

namespace kvn::optimiser {
namespace {

using kvn::testing::OptimState;
using kvn::testing::TestObjective;
using kvn::testing::vec;

constexpr double kRound = 1e-12;  // rounding of step arithmetic on values of order 1

// Unit box, fscale 1: the search sees the test function's own values.
struct SearchFixture {
  OptimState t;
  State& s = t.s;
  TestObjective obj;
  Vec4 u = vec(1, 1, 1, 1);
  Vec4 l = vec(0, 0, 0, 0);
  int cuts = -9;
  double fnew = 0;
  Vec4 znew;
  SearchFixture() {
    s.box.tol = 1e-12;
    s.box.fbest = 1e300;
  }
  void run(int n, const Vec4& z, const Vec4& g, const Vec4& d, int maxcuts, double minh = 1e-5) {
    lsearch(s, obj.fn(), n, z, u, l, 1.0, g, d, obj.value(z), minh, maxcuts, cuts, fnew, znew, 0,
            kReportUnit);
  }
};

TEST(LineSearch, FullStepAcceptedWithOneEvaluation) {
  SearchFixture f;
  f.obj.value = [](const Vec4& x) { return (x(1) - 0.3) * (x(1) - 0.3); };
  f.run(1, vec(0.5), vec(0.4), vec(-0.2), 12);
  EXPECT_EQ(f.cuts, 0);
  EXPECT_EQ(f.obj.calls(), 1);
  EXPECT_NEAR(f.znew(1), 0.3, kRound);
  EXPECT_NEAR(f.fnew, 0.0, kRound);
}

TEST(LineSearch, NoReductionsAllowedMeansFailure) {
  SearchFixture f;
  f.obj.value = [](const Vec4& x) { return 10 * (x(1) - 0.45) * (x(1) - 0.45); };
  f.run(1, vec(0.5), vec(1.0), vec(-0.5), 0);
  EXPECT_EQ(f.cuts, -1);
  EXPECT_EQ(f.fnew, f.obj.value(vec(0.5)));
  EXPECT_EQ(f.obj.calls(), 1);
}

TEST(LineSearch, CrossingStepIsHalvedThenQuadratic) {
  // f = 100 (z - 0.55)^2 from z = 0.5 along d = +1: the full step leaves the cube.  The halved
  // step projects onto the point already evaluated (z = 1), which costs nothing; then the
  // quadratic through f(0), f'(0) = -10 and the value 20.25 lands on lambda = 0.05, the minimum.
  SearchFixture f;
  f.obj.value = [](const Vec4& x) { return 100 * (x(1) - 0.55) * (x(1) - 0.55); };
  f.run(1, vec(0.5), vec(-10.0), vec(1.0), 12);
  EXPECT_EQ(f.cuts, 2);
  ASSERT_EQ(f.obj.calls(), 2);
  EXPECT_EQ(f.obj.points[0](1), 1.0);
  EXPECT_NEAR(f.znew(1), 0.55, kRound);
  EXPECT_NEAR(f.fnew, 0.0, kRound);
}

TEST(LineSearch, CoordinateOnItsBoundIsHeldThere) {
  // z1 = 0 with d1 < 0: no crossing, so the first reduction interpolates instead of halving;
  // the projection keeps z1 at 0 and gz takes nothing from it.
  SearchFixture f;
  f.obj.value = [](const Vec4& x) { return x(1) + 10 * (x(2) - 0.3) * (x(2) - 0.3); };
  const Vec4 g = vec(1.0, 4.0);
  const Vec4 d = vec(-1.0, -0.45);
  f.run(2, vec(0.0, 0.5), g, d, 12);
  // Quadratic step: -slope / (2 (f(1) - f(0) - slope)) with slope = g.d = -2.8.
  const double slope = -2.8;
  const double lam = -slope / (2 * (10 * 0.25 * 0.25 - 0.4 - slope));
  EXPECT_EQ(f.cuts, 1);
  ASSERT_EQ(f.obj.calls(), 2);
  EXPECT_EQ(f.obj.points[1](1), 0.0);
  EXPECT_NEAR(f.obj.points[1](2), 0.5 + lam * d(2), kRound);
}

TEST(LineSearch, CubicStepIsExactForACubic) {
  // Along the line phi(lam) = f(lam / 2) = 1 - lam + 150 lam^3.  The quadratic step (1/300) is
  // raised to 0.1 by the safeguard; the cubic through the two trials is phi itself, so the next
  // step is its minimiser sqrt(1/450).
  SearchFixture f;
  f.obj.value = [](const Vec4& x) { return 1 - 2 * x(1) + 1200 * x(1) * x(1) * x(1); };
  f.run(1, vec(0.0), vec(-2.0), vec(0.5), 12);
  ASSERT_EQ(f.obj.calls(), 3);
  EXPECT_NEAR(f.obj.points[1](1), 0.05, kRound);
  EXPECT_EQ(f.cuts, 2);
  EXPECT_NEAR(f.znew(1), 0.5 * std::sqrt(1.0 / 450), 1e-10);
}

TEST(LineSearch, ZeroSlopeTakesTheShortestAllowedStep) {
  SearchFixture f;
  f.obj.value = [](const Vec4& x) { return x(1) > 0.5 ? 1.0 : 0.0; };
  f.run(1, vec(0.5), vec(0.0), vec(0.4), 1);
  ASSERT_EQ(f.obj.calls(), 2);
  EXPECT_NEAR(f.obj.points[1](1), 0.5 + 0.1 * 0.4, kRound);
  EXPECT_EQ(f.cuts, -1);  // still no decrease after the one reduction allowed
}

TEST(LineSearch, StepsShrinkBetweenTwoAndTenfoldThenStopOnLength) {
  // An objective that never decreases along d: every reduction runs until the step is shorter
  // than 0.01 minh, which ends the search without evaluating that last step.
  SearchFixture f;
  f.obj.value = [](const Vec4& x) { return 1 + 5 * x(1) * (1.2 + std::sin(37 * x(1))); };
  const double minh = 1e-5;
  f.run(1, vec(0.0), vec(-1.0), vec(0.5), 100, minh);
  EXPECT_EQ(f.cuts, -1);
  EXPECT_EQ(f.fnew, 1.0);
  const int calls = f.obj.calls();
  ASSERT_GT(calls, 5);
  EXPECT_LT(calls, 100);  // ended on the step length, not on maxcuts
  for (int k = 1; k < calls; ++k) {
    const double ratio = f.obj.points[k](1) / f.obj.points[k - 1](1);
    SCOPED_TRACE(k);
    EXPECT_GE(ratio, 0.1 * (1 - kRound));
    EXPECT_LE(ratio, 0.5 * (1 + kRound));
  }
  // The last evaluated step is still at least 0.01 minh long (RMS norm of lam d, n = 1).
  EXPECT_GE(f.obj.points[calls - 1](1), 0.01 * minh);
}

TEST(LineSearch, FailedTrialsAreReducedAway) {
  SearchFixture f;
  f.obj.value = [](const Vec4& x) { return (x(1) - 0.45) * (x(1) - 0.45); };
  f.obj.fails = [](const Vec4& x) { return x(1) < 0.3; };
  f.run(1, vec(0.5), vec(0.1), vec(-0.4), 12);
  ASSERT_GE(f.cuts, 1);
  EXPECT_GE(f.znew(1), 0.3);
  EXPECT_LT(f.fnew, f.obj.value(vec(0.5)));
}

}  // namespace
}  // namespace kvn::optimiser
