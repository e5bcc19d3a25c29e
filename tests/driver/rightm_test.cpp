// Heel terms and righting moment.
#include "driver/rightm.h"

#include <gtest/gtest.h>

#include <cmath>

#include "case_fixture.h"
#include "rig/settrm.h"

namespace kvn::driver {
namespace {

using kvn::testing::CaseReader;

constexpr double kDeg = 3.141592653589793 / 180.0;

class ExampleHeel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(r.ierr, 0);
    // Start trim of the example: mainsail sheeted to the centreline, the rest estimated.
    const double awa = r.s->cnst.AWA;
    Vec4& X = r.s->trim.X;
    X(1) = 0.01;
    X(2) = std::min(std::max((3.8024 - 2.00503 * awa) * awa - 0.95583, 0.05), 1.6 - X(1));
    X(3) = std::min(std::max((1.57559 - 1.25409 * awa) * awa - 0.30723, r.s->trim.X3MIN), 0.18);
    X(4) = std::min(std::max(1.26559 * awa + 0.05616, r.s->trim.X4MIN), 1.6);
    int st = -1;
    rig::SETTRM(*r.s, st);
    ASSERT_EQ(st, rig::kSettrmOk);
  }
  void at(double phi) {
    r.s->geom.PHI = phi;
    RIGHTM(*r.s, RM, RMF, RMC);
  }
  CaseReader r;
  double RM = 0, RMF = 0, RMC = 0;
};

TEST_F(ExampleHeel, UprightBoatHasOnlyTheCrewMoment) {
  at(0.0);
  const GEOM& g = r.s->geom;
  EXPECT_EQ(g.SINPHI, 0.0);
  EXPECT_EQ(g.TANPHI, 0.0);
  EXPECT_EQ(g.COSPHI, 1.0);
  EXPECT_NEAR(g.ZBW, g.HBOOM, 1e-14);
  EXPECT_EQ(g.S2K, 0.0);
  EXPECT_EQ(g.C2K, 1.0);
  EXPECT_EQ(g.HMS, 0.0);
  EXPECT_EQ(g.HJS, 0.0);
  EXPECT_NEAR(RM, g.W2 * g.YCREW, 1e-9);  // crew of 400 kg on the rail, 1.35 m out
  EXPECT_NEAR(RM, 400.0 * 9.8055 * 1.35, 1e-9);
  EXPECT_EQ(RMC, RM);
}

TEST_F(ExampleHeel, HeelSignDoesNotChangeTheBoomHeight) {
  for (double deg : {5.0, 20.0, 35.0}) {
    SCOPED_TRACE(deg);
    at(deg * kDeg);
    const double zbw = r.s->geom.ZBW;
    at(-deg * kDeg);
    EXPECT_DOUBLE_EQ(r.s->geom.ZBW, zbw);
  }
}

TEST_F(ExampleHeel, WithoutOverhangTheMirrorPlaneSitsAtTheTack) {
  r.s->flowm.KOVM = 0.0;
  r.s->flowm.KOVJ = 0.0;
  at(20.0 * kDeg);
  const GEOM& g = r.s->geom;
  EXPECT_EQ(g.S2K, 0.0);
  EXPECT_EQ(g.C2K, 1.0);
  EXPECT_DOUBLE_EQ(g.HMC, 2.0 * g.HB);
  EXPECT_DOUBLE_EQ(g.HJC, 2.0 * g.HB);
}

// The example's start trim over the heels the heel search visits: no message, finite heel terms,
// and a righting moment that grows with heel (well below the angle of maximum righting arm) and
// splits into its hull and crew parts.
TEST_F(ExampleHeel, StartTrimOverHeelsUpToThirtyFiveDegrees) {
  double last = -1.0;
  for (int deg = 0; deg <= 35; ++deg) {
    SCOPED_TRACE(deg);
    at(deg * kDeg);
    const GEOM& g = r.s->geom;
    for (double v : {g.ZBW, g.S2K, g.C2K, g.HMS, g.HMC, g.HJS, g.HJC}) EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(g.ZBW, g.HBOOM);  // the boom rises above the water as the deck edge lifts
    EXPECT_GT(RM, last);
    EXPECT_NEAR(RM, g.SINPHI * RMF + RMC, 1e-9);
    last = RM;
  }
  EXPECT_EQ(r.console.str(), "");
}

}  // namespace
}  // namespace kvn::driver
