// Root procedures and the root searches of the rig geometry, on functions whose roots are known.
#include "rig/rootsearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "rig/root_procedures.h"

namespace kvn::rig {
namespace {

constexpr double kEps = 8.881784197001252e-16;  // 2^-50, the program's EPS
auto exact_zero = [](double f) { return f == 0.0; };

struct KnownRoot {
  const char* name;
  double (*f)(double);
  double a, b, root;
};

TEST(BrentSearch, FindsKnownRootsWithinTolerance) {
  // clang-format off
  const KnownRoot cases[] = {
      {"x^2 - 2",          [](double x) { return x * x - 2.0; },          0.0, 2.0, std::sqrt(2.0)},
      {"cos x - x",        [](double x) { return std::cos(x) - x; },      0.0, 1.0, 0.7390851332151607},
      {"x^3 - 2x - 5",     [](double x) { return (x * x - 2.0) * x - 5.0; }, 2.0, 3.0, 2.0945514815423265},
      {"exp x - 10",       [](double x) { return std::exp(x) - 10.0; },   0.0, 5.0, std::log(10.0)},
      {"reversed bracket", [](double x) { return 1.0 - x; },              3.0, -1.0, 1.0},
  };
  // clang-format on
  // The search stops when half the bracket is within tol1 = 2 EPS |b| + TOL/2.
  constexpr double kTol = 1e-10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    double root = -99.0;
    int calls = 0;
    auto f = [&](double x) {
      ++calls;
      return c.f(x);
    };
    EXPECT_EQ(brent_search(f, c.a, c.b, kTol, kEps, exact_zero, root), kRootFound);
    EXPECT_NEAR(root, c.root, kTol);
    EXPECT_LT(calls, 20);  // superlinear convergence on smooth functions
  }
}

TEST(BrentSearch, NotBracketedLeavesRootAlone) {
  double root = 7.0;
  EXPECT_EQ(brent_search([](double x) { return x * x + 1.0; }, -1.0, 1.0, 1e-6, kEps, exact_zero,
                         root),
            kRootNotBracketed);
  EXPECT_EQ(root, 7.0);
}

TEST(BrentSearch, ZeroAtEitherBracketEndEndsInFirstPass) {
  for (int end = 0; end < 2; ++end) {
    SCOPED_TRACE(end == 0 ? "zero at a" : "zero at b");
    int calls = 0;
    auto f = [&](double x) {
      ++calls;
      return x - (end == 0 ? 0.25 : 0.75);
    };
    double root = -1.0;
    EXPECT_EQ(brent_search(f, 0.25, 0.75, 1e-12, kEps, exact_zero, root), kRootFound);
    EXPECT_EQ(root, end == 0 ? 0.25 : 0.75);
    EXPECT_EQ(calls, 2);  // only the two bracket ends
  }
}

TEST(BrentSearch, IterationLimitAfterOneHundredEvaluations) {
  // A sign jump with no tolerance at all never meets the stopping test.
  int calls = 0;
  auto step = [&](double x) {
    ++calls;
    return x < 1.0 / 3.0 ? -1.0 : 1.0;
  };
  double root = 0.0;
  EXPECT_EQ(brent_search(step, 0.0, 1.0, 0.0, 0.0, exact_zero, root), kRootIterLimit);
  EXPECT_EQ(calls, 2 + kBrentMaxEvaluations);
  EXPECT_NEAR(root, 1.0 / 3.0, 1e-15);
}

TEST(NewtonBisect, ConvergesFromEitherOrientation) {
  // f = x^3 - 2x - 5, single root 2.0945514815423265 on [2, 3].
  auto fd = [](double x, double& f, double& df) {
    f = (x * x - 2.0) * x - 5.0;
    df = 3.0 * x * x - 2.0;
  };
  const double r = 2.0945514815423265;
  double f2, f3, d;
  fd(2.0, f2, d);
  fd(3.0, f3, d);
  // The last step is below 0.001; Newton's quadratic convergence then leaves far less error.
  EXPECT_NEAR(newton_bisect(fd, 2.0, 3.0, f2, f3, -1.0), r, 1e-6);
  EXPECT_NEAR(newton_bisect(fd, 3.0, 2.0, f3, f2, -1.0), r, 1e-6);
}

// Deck cubic x^3 - x^2 + C x + D with C = -25, D = 25: (x - 1)(x - 5)(x + 5).
class RtcubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s = make_state();
    s->hull.DECKA = 1.0;
    s->hull.DECKB = -1.0;
  }
  std::unique_ptr<State> s;
};

TEST_F(RtcubTest, RootsAndSameSignRules) {
  struct Case {
    const char* name;
    double x1, x2, expect, tol;
  };
  // clang-format off
  const Case cases[] = {
      {"root inside",            0.0, 3.0, 1.0, 1e-6},
      {"root at x1 exactly",     1.0, 3.0, 1.0, 0.0},
      {"root at x2 exactly",    -2.0, 1.0, 1.0, 0.0},
      {"both negative: x1",      2.0, 3.0, 2.0, 0.0},
      {"both positive: x2",      6.0, 7.0, 7.0, 0.0},
      {"root 5 from above",      6.0, 4.0, 5.0, 1e-6},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    double root = -99.0;
    RTCUB(*s, root, -25.0, 25.0, c.x1, c.x2);
    EXPECT_NEAR(root, c.expect, c.tol);
  }
}

// Deck half-breadth y = 1 + 0.5 x (bow at x = -2), heel terms and a sail point: the line through
// the point with plan slope S meets the windward deck edge where the linear function
// y(x) + (S (x - X) + Y cos phi + (HB + Z) sin phi) / cos phi vanishes.
TEST(Rtdeck, LinearDeckEdgeAgainstAnalyticRoot) {
  auto s = make_state();
  s->hull.DECKC = 0.5;
  s->hull.DECKD = 1.0;
  s->hull.XBOW = -2.0;
  s->geom.HB = 0.8;
  struct Case {
    const char* name;
    double phi, X, Y, Z, S, BOOM;
    bool expect_bow;
  };
  // clang-format off
  const Case cases[] = {
      {"upright, root between bow and point",   0.0,   3.0,  0.5, 0.0, 0.5, 4.0, false},
      {"heeled, root between bow and point",    0.3,   3.0, -1.0, 2.0, 0.2, 4.0, false},
      {"root beyond the point, before boom",    0.0,  -1.0, -2.5, 0.0, 0.5, 4.0, false},
      {"root beyond the boom end: bow",         0.0,  -1.0, -2.5, 0.0, 0.5, 0.5, true},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s->geom.PHI = c.phi;
    s->geom.COSPHI = std::cos(c.phi);
    s->geom.SINPHI = std::sin(c.phi);
    s->geom.BOOM = c.BOOM;
    // 1 + 0.5 x + (S (x - X) + Y cos + (HB + Z) sin) / cos = 0, solved for x.
    const double cphi = s->geom.COSPHI, sphi = s->geom.SINPHI;
    const double x_exact = -(1.0 + (-c.S * c.X + c.Y * cphi + (0.8 + c.Z) * sphi) / cphi) /
                           (0.5 + c.S / cphi);
    double root = -99.0;
    RTDECK(*s, root, c.X, c.Y, c.Z, c.S);
    // The search ends once a step is below its accuracy of 0.001 m (an exact zero of f at an
    // iterate makes the safeguard bisect once more, so the error can reach that accuracy).
    if (c.expect_bow)
      EXPECT_EQ(root, -2.0);
    else
      EXPECT_NEAR(root, x_exact, kNewtonAccuracy);
  }
}

// Deck outline 1.25 - 0.25 (x - 1)^2 from the bow at 1 - sqrt 5 to the maximum beam at x = 1,
// the half-breadth held at 1.25 aft of it (read on, the parabola would reach zero at 1 + sqrt 5).
class HeldDeckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s = make_state();
    s->hull.DECKB = -0.25;
    s->hull.DECKC = 0.5;
    s->hull.DECKD = 1.0;
    s->hull.XBMAX = 1.0;
    s->hull.XBOW = 1.0 - std::sqrt(5.0);
    s->geom.BHALF = 1.25;
    s->geom.HB = 0.8;
  }
  std::unique_ptr<State> s;
};

TEST_F(HeldDeckTest, HalfBreadthAndSlopeHoldAftOfTheMaximumBeam) {
  struct Case {
    double x, y, dy;
  };
  // clang-format off
  const Case cases[] = {
      {1.0 - std::sqrt(5.0), 0.0,    std::sqrt(5.0) / 2},  // the bow
      {0.0,                  1.0,    0.5},
      {0.5,                  1.1875, 0.25},
      {1.0,                  1.25,   0.0},                 // the maximum beam
      {1.0 + 1e-9,           1.25,   0.0},
      {3.0,                  1.25,   0.0},
      {1.0 + std::sqrt(5.0), 1.25,   0.0},
      {10.0,                 1.25,   0.0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    double y = -99.0, dy = -99.0;
    FCUB(*s, c.x, y, dy, s->hull.DECKC, s->hull.DECKD);
    EXPECT_NEAR(y, c.y, 1e-15);
    EXPECT_NEAR(dy, c.dy, 1e-15);
    EXPECT_EQ(deck_y(*s, c.x), y);
  }
}

// The straight foot 0.25 (x + 1) from a tack at x = -1 meets the held deck edge 1.25 at x = 4 (the
// parabola read on would meet it at (1 + sqrt 13)/2, about 2.30).
TEST_F(HeldDeckTest, FootCrossesTheDeckEdgeAftOfTheMaximumBeam) {
  const double sfoot = 0.25, xtack = -1.0;
  double root = -99.0;
  RTCUB(*s, root, s->hull.DECKC - sfoot, s->hull.DECKD + sfoot * xtack, xtack, 5.0);
  EXPECT_NEAR(root, 4.0, kNewtonAccuracy);
}

// A line meeting the held deck edge 1.25 aft of the maximum beam, between the bow and the point
// or (beyond the point) before the boom end; where the parabola read on would have no crossing.
TEST_F(HeldDeckTest, HeeledLineMeetsTheDeckEdgeAftOfTheMaximumBeam) {
  struct Case {
    const char* name;
    double phi, X, Y, Z, S;
  };
  // clang-format off
  const Case cases[] = {
      {"upright, root before the point",  0.0, 4.0, -1.0, 0.0, 0.5},
      {"heeled, root before the point",   0.2, 4.0, -1.5, 0.5, 0.5},
      {"upright, root beyond the point",  0.0, 2.0, -2.0, 0.0, 0.5},
  };
  // clang-format on
  s->geom.BOOM = 5.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s->geom.PHI = c.phi;
    s->geom.COSPHI = std::cos(c.phi);
    s->geom.SINPHI = std::sin(c.phi);
    const double cphi = s->geom.COSPHI, sphi = s->geom.SINPHI;
    // 1.25 + (S (x - X) + Y cos + (HB + Z) sin) / cos = 0, solved for x.
    const double x_exact = c.X - (1.25 * cphi + c.Y * cphi + (0.8 + c.Z) * sphi) / c.S;
    ASSERT_GT(x_exact, 1.0);
    double root = -99.0;
    RTDECK(*s, root, c.X, c.Y, c.Z, c.S);
    EXPECT_NEAR(root, x_exact, kNewtonAccuracy);
  }
}

TEST(Brents, CubicAgainstLineAndNotBracketed) {
  // Cubic chosen so that cubic + Y0 - S (x - X0) = (x - 2)(x^2 + 1).
  const double S = 0.5, X0 = 1.0, Y0 = 0.25;
  double XR = 0.0;
  int status = -1;
  BRENTS(0.0, 3.0, -2.75, 1.5, -2.0, 1.0, S, X0, Y0, XR, kEps, status);
  EXPECT_EQ(status, kRootFound);
  EXPECT_NEAR(XR, 2.0, 1e-5);
  BRENTS(3.0, 4.0, -2.75, 1.5, -2.0, 1.0, S, X0, Y0, XR, kEps, status);
  EXPECT_EQ(status, kRootNotBracketed);
  EXPECT_EQ(XR, 4.0);  // XB, as set on entry
}

// Mainsail: chord law c(z) = sqrt(A (B - z)) + C, twist law, and a tilted section plane through
// the luff point (0, 0, Z0).  The leech point found must lie on both laws and in the plane.
TEST(Leech, PointLiesOnTheSailAndInThePlane) {
  auto s = make_state();
  GEOM& g = s->geom;
  g.A = 1.2;
  g.B = 12.0;
  g.C = -0.3;
  s->shapem.TWMA = 0.001;
  s->shapem.TWMB = 0.02;
  s->shapem.TWMC = 0.05;
  s->shapem.PLNM(1) = -0.15;
  s->shapem.PLNM(2) = 0.05;
  s->shapem.PLNM(3) = 1.0;
  const double Z0 = 5.0;
  int status = -1;
  LEECH(*s, Z0, 4.9, 6.5, 1e-5, kEps, status);
  ASSERT_EQ(status, kRootFound);
  const Vec3& p = s->shapem.LPM;
  const double z = p(3);
  const double c = std::sqrt(g.A * (g.B - z)) + g.C;
  const double phi = (0.001 * z + 0.02) * z + 0.05;
  EXPECT_NEAR(p(1), c * std::cos(phi), 1e-12);
  EXPECT_NEAR(p(2), c * std::sin(phi), 1e-12);
  // Distance from the plane: slope of F in z is about 1, so the height error bounds it.
  EXPECT_NEAR(p(1) * -0.15 + p(2) * 0.05 + (z - Z0), 0.0, 1e-5);

  LEECH(*s, Z0, 0.0, 1.0, 1e-5, kEps, status);  // plane lies above this bracket
  EXPECT_EQ(status, kRootNotBracketed);
}

// Headsail with no twist and a horizontal section plane at Z0: F = H - SFS L(H) - Z0, linear in H,
// root H = (Z0 + k ZJHEAD) / (1 + k) with k = SFS FOOTJ / (ZJHEAD - ZJCLEW).
class LeechvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s = make_state();
    GEOM& g = s->geom;
    g.HB = 1.0;
    g.ZTACK = -1.0;
    g.ZJHEAD = 9.0;
    g.ZJCLEW = -0.5;
    g.SFS = 0.3;
    g.CFS = std::sqrt(1.0 - 0.09);
    g.SLOPE = g.CFS / g.SFS;
    g.XTACK = -3.5;
    g.FOOTJ = 4.0;
    s->shapej.PLNJ(3) = 1.0;
    s->io.out = &out;
    k = g.SFS * g.FOOTJ / (g.ZJHEAD - g.ZJCLEW);
  }
  double z0_for_root(double H) const { return H * (1.0 + k) - k * 9.0; }
  std::unique_ptr<State> s;
  std::ostringstream out;
  double k = 0;
};

TEST_F(LeechvTest, RootInFirstBracketSecondBracketAndNone) {
  struct Case {
    const char* name;
    double root;
    int status;
    const char* messages;
  };
  // clang-format off
  const Case cases[] = {
      {"first bracket holds",  2.0, kRootFound, ""},
      {"root below the tack", -2.0, kRootFound, " Nullstellensuche LEECH V neues FA\n"},
      {"root below both",     -5.0, kRootNotBracketed,
       " Nullstellensuche LEECH V neues FA\n Nullstellensuche LEECH V nicht geklammert\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    out.str("");
    int status = -1;
    double ZR = 0, XL = 0;
    const double z0 = z0_for_root(c.root);
    LEECHV(*s, 7, z0, -1.0, 1e-5, kEps, status, ZR, XL);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(out.str(), c.messages);
    if (c.status == kRootFound) {
      EXPECT_NEAR(ZR, c.root, 1e-5);
      EXPECT_NEAR(s->shapej.LPJ(3), z0, 1e-5);  // the leech point lies in the plane
    } else {
      EXPECT_EQ(ZR, s->geom.ZJHEAD);
    }
    EXPECT_DOUBLE_EQ(XL, (ZR + s->geom.HB) / s->geom.SLOPE + s->geom.XTACK);
  }
}

}  // namespace
}  // namespace kvn::rig
