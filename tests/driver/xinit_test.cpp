// Start estimate on the example case.  With the reference circulation set to zero the sails
// induce nothing, so the flow angle of every section is the geometric angle between the onset
// flow and the chord; re-sheeting and re-twisting must then bring the fitted mainsail angle to
// 8 degrees at foot and head, and the fitted headsail angles at head and foot together.
#include <gtest/gtest.h>

#include <cmath>

#include "driver/evaluation.h"
#include "driver/rightm.h"
#include "example_state.h"
#include "rig/lsqfit.h"
#include "rig/sections.h"
#include "rig/settrm.h"
#include "solver/aic.h"

namespace kvn::driver {
namespace {

struct XinitTest : testing::ExampleCase {
  void SetUp() override {
    testing::ExampleCase::SetUp();
    // A wide sheeting limit keeps the clamps out of the way of the estimate.
    s.cnst.X1MAX = 1.0;
  }

  // Least-squares lines of the flow angles that the reference circulation gives at the current
  // trim, built here from the onset flow and freshly built influence matrices; the fitted angles
  // at the head and foot stations (rad).
  void fitted_angles(double& mhead, double& mfoot, double& jhead, double& jfoot) {
    int ierr = 0;
    rig::SETTRM(s, ierr);
    rig::SECTM(s, 0.33);
    rig::SECTJ(s, 0.33);
    solver::AICMAT(s);
    const SPAN& sp = s.span;
    Station wm, um, wj, uj;
    for (int J = 1; J <= 31; ++J) {
      solver::VINDM(s, J, s.cnst.PI, sp.GAM0M, sp.CIR0M, sp.GAM0J, sp.CIR0J, wm, um);
      solver::VINDJ(s, J, s.cnst.PI, sp.GAM0M, sp.CIR0M, sp.GAM0J, sp.CIR0J, wj, uj);
    }
    Station am, aj;
    for (int i = 1; i <= 31; ++i) {
      am(i) = std::atan2(s.stripm.W0M(i) - wm(i), s.stripm.U0M(i) + um(i));
      aj(i) = std::atan2(s.stripj.W0J(i) - wj(i), s.stripj.U0J(i) + uj(i));
    }
    double A = 0, B = 0;
    rig::LINFIT(sp.ZM.ptr(1), am.ptr(1), 31, A, B);
    mhead = A + B * sp.ZM(1);
    mfoot = A + B * sp.ZM(31);
    rig::LINFIT(sp.ZJ.ptr(1), aj.ptr(1), 31, A, B);
    jhead = A + B * sp.ZJ(1);
    jfoot = A + B * sp.ZJ(31);
  }
};

// The estimate re-sheets and re-twists from one linearisation, and the twist law and the heeled
// onset flow are not linear in the trim: a degree is what that leaves on this case (start
// mismatches are 2 to 18 degrees).
constexpr double kMainAngleTolDeg = 1.0;
// The headsail twist changes by the head-foot difference of its fitted angles (about 12.5 degrees
// at the starts below); what remains after one estimate is the headsail's own non-linearity.
constexpr double kJibSpreadTolDeg = 3.0;

TEST_F(XinitTest, SailsMeetTheReferenceFlowAtTheTargetAngles) {
  // clang-format off
  struct Case { double x1, x2, x4; };
  const Case cases[] = {
    {0.1, 0.3, 0.6},
    {0.0, 0.6, 0.6},
    {0.2, 0.2, 0.9},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "X1 " << c.x1 << " X2 " << c.x2 << " X4 " << c.x4);
    TRIM& t = s.trim;
    t.X(1) = c.x1;
    t.X(2) = c.x2;
    t.X(3) = 0.165314;
    t.X(4) = c.x4;
    s.geom.PHI = t.PHI0;
    double RM, RMF, RMC;
    RIGHTM(s, RM, RMF, RMC);
    double mh, mf, jh, jf;
    fitted_angles(mh, mf, jh, jf);  // also leaves the influence matrices XINIT works with
    const double DEG = s.cnst.DEG;
    ASSERT_GT(std::fabs(mf / DEG - 8.0) + std::fabs(mh / DEG - 8.0), 2.0);  // a real correction

    int ierr = -1;
    XINIT(s, ierr);
    ASSERT_NE(ierr, kXinitFailed);
    EXPECT_EQ(t.X(3), 0.165314);
    EXPECT_EQ(s.stripm.TRMULM(17), 0.32);
    EXPECT_EQ(s.stripj.TRMULJ(17), 0.32);

    fitted_angles(mh, mf, jh, jf);
    EXPECT_NEAR(mh / DEG, 8.0, kMainAngleTolDeg);
    EXPECT_NEAR(mf / DEG, 8.0, kMainAngleTolDeg);
    EXPECT_NEAR(jh / DEG, jf / DEG, kJibSpreadTolDeg);
  }
}

}  // namespace
}  // namespace kvn::driver
