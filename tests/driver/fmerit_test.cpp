// Objective bookkeeping on the example case, with a flow-solver double whose first trial is in
// moment balance, so that the heel search accepts it at once.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "driver/evaluation.h"
#include "driver/rightm.h"
#include "rig/sections.h"
#include "example_state.h"
#include "shared/format.h"

namespace kvn::driver {
namespace {

struct FmeritTest : testing::ExampleCase {
  int spikes = 0;
  double FX = -500.0, FY = 2000.0;

  void SetUp() override {
    testing::ExampleCase::SetUp();
    TRIM& t = s.trim;
    testing::first_evaluation_trim(t);
    t.PHIBST = 0.2;
    t.PHI0 = 0.2;
  }

  // Heeling moment equal to the righting moment, and induced velocities that are quadratic in
  // height (the degree-4 smoothness fits leave no residual).
  FlowSolver balanced() {
    return [this](State& st, int& ierr, int& isp) {
      double RM, RMF, RMC;
      RIGHTM(st, RM, RMF, RMC);
      st.cnst.HM = RM;
      rig::SECTM(st, 0.33);  // station heights and velocity scale, as the solver builds them
      rig::SECTJ(st, 0.33);
      st.cnst.FX = FX;
      st.cnst.FY = FY;
      for (int i = 1; i <= 31; ++i) {
        const double zm = st.span.ZM(i), zj = st.span.ZJ(i);
        st.trim.XSOL(i) = 0.1 * zm * zm;
        st.trim.XSOL(31 + i) = 0.2 + 0.05 * zj;
        st.trim.XSOL(62 + i) = -0.3 * zm;
        st.trim.XSOL(93 + i) = 0.01 * zj * zj;
      }
      st.trim.NCALL += 1;
      ierr = 0;
      isp = spikes;
    };
  }

  double evaluate(int& IFLAG) {
    int ISPIKE = 0;
    double F = 0;
    FMERIT(s, ISPIKE, F, IFLAG, balanced());
    return F;
  }
};

// The smoothness fits of exactly quadratic data leave only rounding.
constexpr double kFitTol = 1e-9;

TEST_F(FmeritTest, ValueIsForceWithResistanceAndSpikePenalty) {
  for (int isp : {0, 5}) {
    SCOPED_TRACE(isp);
    spikes = isp;
    int IFLAG = -1;
    const double F = evaluate(IFLAG);
    ASSERT_EQ(IFLAG, kFmeritOk);
    double RH = 0, TE = 0;
    int ierr = 0;
    RHULL(s, s.geom.PHI / s.cnst.DEG, RH, TE, ierr);
    EXPECT_DOUBLE_EQ(s.trim.FXR, FX + RH);
    // A spike count of 5 adds 0.1 FREF.
    EXPECT_NEAR(F, FX + RH + s.cnst.FREF * 0.02 * isp, kFitTol * s.cnst.FREF);
  }
}

TEST_F(FmeritTest, NewBestPointAndTies) {
  spikes = 3;
  int IFLAG = -1;
  const double F = evaluate(IFLAG);
  ASSERT_EQ(IFLAG, kFmeritOk);
  EXPECT_EQ(s.trim.FBEST, F);
  EXPECT_EQ(s.trim.PHIBST, s.geom.PHI);
  EXPECT_EQ(s.trim.ISPMIN, 3);
  EXPECT_EQ(s.trim.XSAVE(1), s.trim.XSOL(1));
  EXPECT_NEAR(s.cnst.PENALTY, 0.06, kFitTol);
  const Vec4& X = s.trim.X;
  const std::string line = fmt::records(
      "(4F10.6,F10.4,2F10.2,I4)",
      {X(1), X(2), X(3), X(4), s.geom.PHI / s.cnst.DEG, -s.trim.FXR, -F, 3});
  EXPECT_EQ(con.str(), line.substr(0, line.size() - 1) + "  new best value\n");

  // The same point again ties with FBEST: not a new best, the line ends after the spike count.
  con.str("");
  s.cnst.PENALTY = -1.0;
  s.trim.XSAVE(1) = -7.0;
  evaluate(IFLAG);
  EXPECT_EQ(con.str(), line);
  EXPECT_EQ(con.str().size(), 75u);
  EXPECT_EQ(s.cnst.PENALTY, -1.0);
  EXPECT_EQ(s.trim.XSAVE(1), -7.0);
}

TEST_F(FmeritTest, SilentEvaluationStillKeepsTheBestPoint) {
  s.trim.PRTLIN = false;
  s.trim.FBEST = 0.0;  // as after a restart: only negative values are new best points
  FX = -5000.0;
  int IFLAG = -1;
  const double F = evaluate(IFLAG);
  ASSERT_LT(F, 0.0);
  EXPECT_EQ(con.str(), "");
  EXPECT_EQ(s.trim.FBEST, F);
}

TEST_F(FmeritTest, RestartedBestIgnoresPositiveValues) {
  s.trim.FBEST = 0.0;
  FX = 5000.0;
  int IFLAG = -1;
  const double F = evaluate(IFLAG);
  ASSERT_GT(F, 0.0);
  EXPECT_EQ(s.trim.FBEST, 0.0);
  EXPECT_EQ(s.trim.PHIBST, 0.2);
  EXPECT_EQ(con.str().find("new best"), std::string::npos);
}

TEST_F(FmeritTest, StalledKeelFails) {
  FY = 10.0 * s.hull.QAL;
  int IFLAG = -1;
  const double F = evaluate(IFLAG);
  EXPECT_EQ(IFLAG, kFmeritFailed);
  EXPECT_EQ(F, kFailedValue);
  const Vec4& X = s.trim.X;
  EXPECT_EQ(con.str(), fmt::records("(4F10.6,F10.4,A33)",
                                    {X(1), X(2), X(3), X(4), s.geom.PHI / s.cnst.DEG,
                                     "  no solution, keel fully stalled"}));
  EXPECT_EQ(s.trim.FBEST, 5000.0);
}

// An evaluation whose forces or objective are not finite fails like any failed point: it never
// becomes the best point, and the drive force FXR stays finite.
TEST_F(FmeritTest, NonFiniteForcesOrObjectiveFail) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double FX, FY;
    bool nan_solution;  // induced velocities NaN: the smoothness penalty is NaN
  };
  const Case cases[] = {
      {"drive force NaN", nan, 2000.0, false},
      {"drive force infinite", -inf, 2000.0, false},
      {"side force NaN", -500.0, nan, false},
      {"induced velocities NaN", -500.0, 2000.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    con.str("");
    FX = c.FX;
    FY = c.FY;
    const FlowSolver base = balanced();
    const FlowSolver flow = [&](State& st, int& ierr, int& isp) {
      base(st, ierr, isp);
      if (c.nan_solution) st.trim.XSOL(5) = nan;
    };
    int ISPIKE = 0, IFLAG = -1;
    double F = 0;
    FMERIT(s, ISPIKE, F, IFLAG, flow);
    EXPECT_EQ(IFLAG, kFmeritFailed);
    EXPECT_EQ(F, kFailedValue);
    EXPECT_EQ(s.trim.FBEST, 5000.0);
    EXPECT_EQ(s.trim.PHIBST, 0.2);
    EXPECT_TRUE(std::isfinite(s.trim.FXR)) << s.trim.FXR;
    const Vec4& X = s.trim.X;
    EXPECT_EQ(con.str(), fmt::records("(4F10.6,TR10,A33)", {X(1), X(2), X(3), X(4),
                                                             "  no solution, forces not finite"}));
  }
}

}  // namespace
}  // namespace kvn::driver
