// Steepest-descent refinement of the trim and the clipping of the trim to its bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "optimiser/boxopt.h"
#include "test_objective.h"

namespace kvn::optimiser {
namespace {

using kvn::testing::OptimState;
using kvn::testing::TestObjective;
using kvn::testing::vec;

constexpr double kRound = 1e-12;  // rounding of trim arithmetic on values of order 1

// Bounds [-1, 1] in every component; FBEST is the value at the start, as the program leaves it
// after evaluating the start trim; no spikes.
struct SdFixture {
  OptimState t;
  State& s = t.s;
  TestObjective obj;
  double F = -999;
  SdFixture(const Vec4& start, double (*f)(const Vec4&)) {
    s.xbound.L = vec(-1, -1, -1, -1);
    s.xbound.U = vec(1, 1, 1, 1);
    s.trim.X = start;
    s.trim.ISPMIN = 0;
    obj.value = f;
    s.trim.FBEST = f(start);
  }
  void run() { TRIMSD(s, obj.fn(), F); }
};

TEST(Clipx, LowerBoundFirstSoTheUpperWins) {
  OptimState t;
  t.s.xbound.L = vec(0, 0, 2, 0);
  t.s.xbound.U = vec(1, 1, 1, 1);  // L(3) > U(3)
  t.s.trim.X = vec(-0.5, 1.5, 0.0, 0.25);
  CLIPX(t.s);
  EXPECT_EQ(t.s.trim.X(1), 0.0);
  EXPECT_EQ(t.s.trim.X(2), 1.0);
  EXPECT_EQ(t.s.trim.X(3), 1.0);
  EXPECT_EQ(t.s.trim.X(4), 0.25);
}

double linear(const Vec4& x) { return -5 + 2 * x(1) - 1 * x(2) + 0.5 * x(3) + 3 * x(4); }

TEST(Trimsd, DifferenceQuotientsOfALinearFunctionAreExact) {
  // Start values chosen so that x - h - x falls short of h by rounding: only the bounds may
  // block a difference step.
  const Vec4 start = vec(0.0417, -0.0535, 0.013, -0.1239);
  int short_by_rounding = 0;
  for (int i = 1; i <= 4; ++i)
    if (std::fabs((start(i) - 0.005) - start(i)) < 0.005) ++short_by_rounding;
  ASSERT_EQ(short_by_rounding, 4);
  SdFixture f(start, linear);
  f.run();
  // Each backward trial counts, so one quotient per coordinate; the direction is the unit
  // gradient scaled to 0.1.
  const Vec4 g = vec(2, -1, 0.5, 3);
  const double norm = std::sqrt(4 + 1 + 0.25 + 9);
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(f.s.box.GRD(i), 0.1 * g(i) / norm, 1e-9);
    EXPECT_NEAR(f.obj.points[i - 1](i), start(i) - 0.005, kRound);
  }
  // Every forward trial improves, so the line search goes on past s = 0.01 until the bounds
  // stop the descent (x4 reaches -1 first); the result is its best point.
  EXPECT_GT(f.obj.calls(), 4 + 10);
  EXPECT_NEAR(f.s.trim.X(4), -1.0, kRound);
  EXPECT_LT(linear(f.s.trim.X), linear(start) - 1.0);
  EXPECT_EQ(f.s.trim.FBEST, linear(f.s.trim.X));
}

double bowl(const Vec4& x) {
  // Values below 0 near the minimum, so that a non-improving trial can be the third point.
  const double d1 = x(1) - 0.2, d2 = x(2) + 0.1, d3 = x(3) - 0.05, d4 = x(4);
  return -1 + 40 * d1 * d1 + 10 * d2 * d2 + 20 * d3 * d3 + 30 * d4 * d4;
}

TEST(Trimsd, ParabolaStepFindsTheMinimumAlongTheLine) {
  // Along the descent line the objective is an exact parabola in s, so the parabola through
  // the base point, the best step and the lowest non-improving step is the objective itself:
  // the final point is the exact minimiser along the line.
  SdFixture f(vec(0.21, -0.08, 0.06, 0.004), bowl);
  f.run();
  const Vec4& b = f.s.box.XBASE;
  const Vec4& d = f.s.box.GRD;
  // argmin over s of bowl(b - s d): s* = sum w_i (b_i - c_i) d_i / sum w_i d_i^2.
  const double w[4] = {40, 10, 20, 30};
  const double c[4] = {0.2, -0.1, 0.05, 0.0};
  double num = 0, den = 0;
  for (int i = 1; i <= 4; ++i) {
    num += w[i - 1] * (b(i) - c[i - 1]) * d(i);
    den += w[i - 1] * d(i) * d(i);
  }
  const double sstar = num / den;
  ASSERT_GT(f.s.box.STEP(3), 0.0);  // the parabola step was made
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(f.s.trim.X(i), b(i) - sstar * d(i), 1e-9);
  EXPECT_EQ(f.F, bowl(f.s.trim.X));  // the parabola point was the last evaluation
}

TEST(Trimsd, BlockedAndFailedCoordinatesTakeNoPart) {
  // x1 sits on its upper bound: the forward trials are blocked; its backward trials fail.
  SdFixture f(vec(1.0, 0.1, 0.2, 0.3), linear);
  f.obj.fails = [](const Vec4& x) { return x(1) < 1.0; };
  f.run();
  EXPECT_EQ(f.s.box.GRD(1), 0.0);
  for (const Vec4& p : f.obj.points) EXPECT_LE(p(1), 1.0);
  EXPECT_EQ(f.s.trim.X(1), 1.0);
  EXPECT_LT(linear(f.s.trim.X), linear(vec(1.0, 0.1, 0.2, 0.3)));
}

TEST(Trimsd, NoDirectionMeansNoLineSearch) {
  // Every coordinate on its upper bound with failing backward trials: 3 trials each, all
  // forward steps blocked, so every quotient is 0 and the start point comes back.
  const Vec4 start = vec(1, 1, 1, 1);
  SdFixture f(start, linear);
  f.obj.fails = [](const Vec4& x) { return x(1) + x(2) + x(3) + x(4) < 4; };
  f.run();
  EXPECT_EQ(f.obj.calls(), 12);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(f.s.trim.X(i), start(i));
}

double kink(const Vec4& x) { return 2.0 + 10 * std::fabs(x(1) - 0.3); }

TEST(Trimsd, NoImprovementHalvesSevenTimes) {
  // At the kink the backward quotient points uphill along +x1: no step improves.
  const Vec4 start = vec(0.3, 0.0, 0.0, 0.0);
  SdFixture f(start, kink);
  f.run();
  ASSERT_EQ(f.obj.calls(), 4 + 1 + 7);
  // The last trial lies at s = 0.001 / 128 along the unit direction (+x1) of length 0.1.
  EXPECT_NEAR(f.obj.points.back()(1), 0.3 + 0.1 * 0.001 / 128, kRound);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(f.s.trim.X(i), start(i));
}

TEST(Trimsd, SixFailedTrialsEndTheCall) {
  // x3 cannot move without failing: coordinate 4 is not differenced, F is the failed value and
  // X the best point so far (the backward trial of x1, which improved).
  const Vec4 start = vec(0.5, 0.5, 0.5, 0.5);
  SdFixture f(start, linear);
  f.obj.fails = [](const Vec4& x) { return x(3) != 0.5; };
  f.run();
  EXPECT_EQ(f.obj.calls(), 1 + 1 + 6);
  EXPECT_EQ(f.F, 1.0);
  EXPECT_NEAR(f.s.trim.X(1), 0.495, kRound);
  EXPECT_EQ(f.s.trim.X(2), 0.5);
  EXPECT_EQ(f.s.trim.X(3), 0.5);
  EXPECT_EQ(f.s.trim.X(4), 0.5);
}

TEST(Trimsd, SpikyTrialsDoNotCount) {
  // A trial with more spikes than the fewest of any best point is treated as failed.
  const Vec4 start = vec(0.5, 0.5, 0.5, 0.5);
  SdFixture f(start, linear);
  f.obj.spikes = [](const Vec4& x) { return x(1) < 0.5 ? 1 : 0; };
  f.run();
  // x1: three spiky backward trials, then the forward trial counts.
  ASSERT_GE(f.obj.calls(), 4);
  EXPECT_NEAR(f.obj.points[3](1), 0.505, kRound);
  EXPECT_GT(f.s.box.GRD(1), 0.0);
}

TEST(Trimsd, FailedParabolaPointIsNotTaken) {
  // The objective fails exactly at the parabola point and returns its failed value 1.0.  The
  // parabola step needs a non-improving trial below 0 as its third point, so the reference value
  // it must beat is below 0 as well: the best point stays the line search's.
  SdFixture probe(vec(0.21, -0.08, 0.06, 0.004), bowl);
  probe.run();
  ASSERT_GT(probe.s.box.STEP(3), 0.0);  // the parabola step was made
  const Vec4 parabola_point = probe.s.trim.X;

  SdFixture f(vec(0.21, -0.08, 0.06, 0.004), bowl);
  f.obj.fails = [&](const Vec4& x) {
    bool at = true;
    for (int i = 1; i <= 4; ++i) at = at && x(i) == parabola_point(i);
    return at;
  };
  f.run();
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(f.obj.points.back()(i), parabola_point(i));
  EXPECT_EQ(f.F, 1.0);
  EXPECT_LT(f.s.trim.FBEST, 0.0);
  bool moved = false;
  for (int i = 1; i <= 4; ++i) moved = moved || f.s.trim.X(i) != parabola_point(i);
  EXPECT_TRUE(moved);
  EXPECT_EQ(bowl(f.s.trim.X), f.s.trim.FBEST);
}

}  // namespace
}  // namespace kvn::optimiser
