// Trim-dependent rig setup on the example case: clew and twist laws against their geometric
// definitions, the four camber-depth laws against their defining conditions, and the edge cases.
#include "rig/settrm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "driver/case_fixture.h"
#include "driver/keelboat_case.h"
#include "rig/rootsearch.h"

namespace kvn::rig {
namespace {

using kvn::testing::CaseReader;

// Start trim from the reader's apparent-wind estimate (tabulated headsail profile).
void start_trim(State& s) {
  const double awa = s.cnst.AWA;
  Vec4& X = s.trim.X;
  X(1) = std::min(std::max(0.01, 0.0), s.cnst.X1MAX);
  X(2) = std::min(std::max((3.8024 - 2.00503 * awa) * awa - 0.95583, 0.05), 1.6 - X(1));
  X(3) = std::min(std::max((1.57559 - 1.25409 * awa) * awa - 0.30723, s.trim.X3MIN), 0.18);
  X(4) = std::min(std::max(1.26559 * awa + 0.05616, s.trim.X4MIN), 1.6);
}

class ExampleTrim : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(r.ierr, 0);
    start_trim(*r.s);
  }
  State& s() { return *r.s; }
  int settrm() {
    int st = -1;
    SETTRM(s(), st);
    return st;
  }
  double depth(double z) const {
    const Vec4& c = r.s->shapej.CAMC;
    return ((c(1) * z + c(2)) * z + c(3)) * z + c(4);
  }
  double depth_slope(double z) const {
    const Vec4& c = r.s->shapej.CAMC;
    return (3.0 * c(1) * z + 2.0 * c(2)) * z + c(3);
  }
  CaseReader r;
};

TEST_F(ExampleTrim, ClewLiesOnTheSwungFootAndTheTwistLawsHoldTheirPoints) {
  ASSERT_EQ(settrm(), kSettrmOk);
  EXPECT_EQ(r.console.str(), "");
  const GEOM& g = s().geom;
  const SHAPEJ& j = s().shapej;
  const SHAPEM& m = s().shapem;
  const Vec4& X = s().trim.X;
  // The foot runs FOOTJ from the forestay point (XLC, 0, ZC - HB), perpendicular to the forestay.
  const double fx = j.CLEW(1) - g.XLC, fy = j.CLEW(2), fz = j.CLEW(3) - (g.ZC - g.HB);
  EXPECT_NEAR(std::sqrt(fx * fx + fy * fy + fz * fz), g.FOOTJ, 1e-12);
  EXPECT_NEAR(fx * g.SFS + fz * g.CFS, 0.0, 1e-12);
  EXPECT_NEAR(j.CSFOOT, std::hypot(fx, fz) / g.FOOTJ, 1e-12);
  // A cambered foot is shorter than its curved length LP.
  EXPECT_LT(g.FOOTJ, g.LP);
  EXPECT_NEAR(j.DCLEW, X(3) * g.FOOTJ, 1e-15);
  // The jib-foot angle is a root of the sheet/foot mismatch.
  const double A = std::atan2(fy, std::hypot(fx, fz));
  double F;
  FJFOOT(s(), A, F);  // places the clew at A once more: the same point
  EXPECT_NEAR(F, 0.0, 1e-5);
  // Headsail twist keeps the jib-foot angle at the foot section and reaches TWJTOP at the head.
  auto phij = [&](double h) { return (j.TWJA * h + j.TWJB) * h + j.TWJC; };
  EXPECT_NEAR(phij(g.ZC), A, 1e-12);
  EXPECT_NEAR(phij(g.LJ), j.TWJTOP, 1e-12);
  EXPECT_NEAR(j.TWJTOP - j.TWJC, X(4), 1e-12);
  // Mainsail twist: parabola through (0, X1), (ZHEAD/2, TWMMID), (ZHEAD, TWMTOP).
  auto phim = [&](double z) { return (m.TWMA * z + m.TWMB) * z + m.TWMC; };
  EXPECT_NEAR(phim(0.0), X(1), 1e-15);
  EXPECT_NEAR(phim(0.5 * g.ZHEAD), m.TWMMID, 1e-12);
  EXPECT_NEAR(phim(g.ZHEAD), m.TWMTOP, 1e-12);
  EXPECT_NEAR(m.TWMTOP, X(1) + X(2), 1e-15);
  // Boom nearly on the centreline at X1 = 0.01: inboard of the deck edge.
  EXPECT_EQ(s().flowm.KOVM, 0.0);
  // The mainsail 0.33-chord line ends on the boom.
  EXPECT_NEAR(std::hypot(s().flowm.XB3, s().flowm.YB3), 0.33 * g.BOOM, 1e-12);
}

TEST_F(ExampleTrim, CamberLawsMeetTheirDefiningConditions) {
  const auto& cp = s().trim.CAMPAR;
  for (int law = 1; law <= 4; ++law) {
    SCOPED_TRACE(law);
    s().geom.CAMDIS = law;
    ASSERT_EQ(settrm(), kSettrmOk);
    const GEOM& g = s().geom;
    const SHAPEJ& j = s().shapej;
    const double D = j.DCLEW;
    const double zc = g.ZJCLEW, zh = g.ZJHEAD;
    const double scale = D / (zh - zc);  // slopes compare against depth over luff length
    EXPECT_NEAR(depth(zc), D, 1e-12);
    switch (law) {
      case 1:  // straight from D at the clew to 0 at the head
        EXPECT_NEAR(depth(zh), 0.0, 1e-12);
        EXPECT_NEAR(depth(0.5 * (zc + zh)), 0.5 * D, 1e-12);
        break;
      case 2:  // parabola with its maximum at the clew
        EXPECT_NEAR(depth(zh), 0.0, 1e-12);
        EXPECT_NEAR(depth_slope(zc), 0.0, 1e-12 * scale);
        EXPECT_EQ(j.CAMC(1), 0.0);
        break;
      case 3: {  // cubic with maximum at 29 %, inflection at 69 %, then a straight line to 0
        EXPECT_NEAR(cp(10), 0.29 * g.LJ - g.HB, 1e-14);
        EXPECT_NEAR(depth_slope(cp(10)), 0.0, 1e-12 * scale);
        EXPECT_NEAR(6.0 * j.CAMC(1) * cp(11) + 2.0 * j.CAMC(2), 0.0, 1e-12 * scale);
        EXPECT_NEAR(j.CAML(2), depth(cp(11)), 1e-15);
        EXPECT_NEAR(j.CAML(2) - (zh - cp(11)) * j.CAML(1), 0.0, 1e-12);
        // The straight part joins the cubic with equal slope.
        EXPECT_NEAR(depth_slope(cp(11)), -j.CAML(1), 1e-9 * scale);
        break;
      }
      case 4:  // maximum at the clew, depth and slope vanish at the head
        EXPECT_NEAR(depth(zh), 0.0, 1e-12);
        EXPECT_NEAR(depth_slope(zh), 0.0, 1e-12 * scale);
        EXPECT_NEAR(depth_slope(zc), 0.0, 1e-12 * scale);
        break;
    }
  }
}

TEST_F(ExampleTrim, FlatHeadsailHasItsFullFootAndNoDepth) {
  s().trim.X(3) = 0.0;
  ASSERT_EQ(settrm(), kSettrmOk);
  EXPECT_EQ(s().geom.FOOTJ, s().geom.LP);
  EXPECT_EQ(s().shapej.DCLEW, 0.0);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(s().shapej.CAMC(k), 0.0);
}

TEST_F(ExampleTrim, LargeHeadsailTwistIsLoweredJustBelowTheLimit) {
  s().trim.X(4) = 3.0;
  ASSERT_EQ(settrm(), kSettrmOk);
  EXPECT_LT(s().trim.X(4), 3.0);
  EXPECT_LE(s().shapej.TWJTOP, 1.6);
  EXPECT_GT(s().shapej.TWJTOP, 1.6 - 1e-12);
}

TEST_F(ExampleTrim, MainsailTwistLimits) {
  struct Case {
    const char* name;
    double x1, x2, twcm, top, mid;  // mid < 0: the parabola's own middle
  };
  // clang-format off
  const Case cases[] = {
      {"head twist capped",         0.3, 1.5, 0.0,  1.56, -1.0},
      {"large twist curvature",     0.1, 0.4, 0.5,  0.5,   0.1},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s().trim.X(1) = c.x1;
    s().trim.X(2) = c.x2;
    s().geom.TWCM = c.twcm;
    ASSERT_EQ(settrm(), kSettrmOk);
    EXPECT_DOUBLE_EQ(s().shapem.TWMTOP, c.top);
    if (c.mid >= 0.0) {
      EXPECT_DOUBLE_EQ(s().shapem.TWMMID, c.mid);
      // The law dips below X1 above the boom before rising to the head.
      EXPECT_LT(s().shapem.TWMB, 0.0);
    }
  }
}

TEST_F(ExampleTrim, HeadsailFootOverhangAgainstAStraightDeckEdge) {
  ASSERT_EQ(settrm(), kSettrmOk);
  const double yclew = s().shapej.CLEW(2);
  struct Case {
    const char* name;
    double deck_half_breadth, kovj, tol;
  };
  // clang-format off
  const Case cases[] = {
      {"foot inside the deck",        10.0,        0.0,             0.0},
      {"foot outside the deck",       -1.0,        1.0,             0.0},
      // Newton-bisection stops within 0.001 m of the crossing.
      {"deck edge crosses mid-foot",  0.5 * yclew, std::sqrt(0.5),  2e-3},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HULL& h = s().hull;
    h.DECKA = h.DECKB = h.DECKC = 0.0;
    h.DECKD = c.deck_half_breadth;
    ASSERT_EQ(settrm(), kSettrmOk);
    EXPECT_NEAR(s().flowm.KOVJ, c.kovj, c.tol);
  }
}

// The boom end stands BOOM (cos X1, sin X1) from the gooseneck; the deck edge there is the
// maximum half-breadth BHALF, since the boom ends aft of the maximum beam.  The overhang factor
// is the square root of the boom end's share outboard of the deck edge: 0 while the boom end is
// inboard, whatever the deck outline cubic does that far aft (it falls below zero before the
// boom end on this hull).
TEST(ShortDeck, BoomOverhangAgainstTheHeldMaximumBeam) {
  CaseReader r(kvn::testing::keelboat_73());
  ASSERT_EQ(r.ierr, 0) << r.console.str();
  State& s = *r.s;
  start_trim(s);
  const double BHALF = s.geom.BHALF, BOOM = s.geom.BOOM;
  for (double x1 : {0.0, 0.01, 0.1, 0.2, s.cnst.X1MAX, 0.6, 1.0}) {
    SCOPED_TRACE(x1);
    s.trim.X(1) = x1;
    int st = -1;
    SETTRM(s, st);
    ASSERT_EQ(st, kSettrmOk);
    ASSERT_GT(BOOM * std::cos(x1), 0.7);  // aft of the maximum beam
    const double yboom = BOOM * std::sin(x1);
    const double expect = yboom > BHALF ? std::sqrt(1.0 - BHALF / yboom) : 0.0;
    EXPECT_NEAR(s.flowm.KOVM, expect, 1e-15);
    EXPECT_GE(s.flowm.KOVJ, 0.0);
    EXPECT_LE(s.flowm.KOVJ, 1.0);
  }
}

// A deck edge on the other side of the centreline (a negative half-breadth) leaves the boom end
// wholly outboard once the boom swings out, and no overhang while it lies on the centreline.
TEST_F(ExampleTrim, BoomOverhangStaysWithinZeroAndOne) {
  HULL& h = s().hull;
  h.DECKA = h.DECKB = h.DECKC = 0.0;
  h.DECKD = -1.0;
  h.XBMAX = 100.0;  // the (constant) cubic over the whole boom
  struct Case {
    double x1, kovm;
  };
  for (const Case& c : {Case{0.0, 0.0}, Case{0.1, 1.0}, Case{0.3, 1.0}}) {
    SCOPED_TRACE(c.x1);
    s().trim.X(1) = c.x1;
    ASSERT_EQ(settrm(), kSettrmOk);
    EXPECT_EQ(s().flowm.KOVM, c.kovm);
  }
}

TEST_F(ExampleTrim, UnbracketedJibFootAngleFailsSilentlyAndKeepsTheLaws) {
  ASSERT_EQ(settrm(), kSettrmOk);
  const double twma = s().shapem.TWMA, twjc = s().shapej.TWJC;
  s().geom.SHEETA = 1.5;  // the bracket [0.75, 1.4] holds no root for this rig
  s().trim.X(1) = 0.2;
  EXPECT_EQ(settrm(), kSettrmNotBracketed);
  EXPECT_EQ(r.console.str(), "");
  EXPECT_EQ(s().shapem.TWMA, twma);
  EXPECT_EQ(s().shapej.TWJC, twjc);
}

}  // namespace
}  // namespace kvn::rig
