// Hull resistance against the published Delft regressions, evaluated here from their tables.
#include <gtest/gtest.h>

#include <cmath>

#include "driver/evaluation.h"

namespace kvn::driver {
namespace {

// Published rows of the regressions (heel 0, 10, 20, 30 and 5, 10, ..., 35 degrees).
// clang-format off
constexpr double kA[4][6] = {
    {3.7455, -3.6246, 0.0589, -0.0296, 1.2306, -0.7256},
    {4.4892, -4.8454, 0.0294, -0.0176, 1.4231, -1.2971},
    {3.9592, -3.9804, 0.0283, -0.0075, 1.545,  -1.5622},
    {3.4891, -2.9577, 0.025,  -0.0272, 1.4744, -1.3499},
};
// Seven rows, one for each of the heels 5 to 35 degrees in 5-degree steps. d_row reads them.
constexpr double kS[7][4] = {
    {-4.112,  0.054, -0.027, 6.329}, {-4.522, -0.132, -0.077, 8.738},
    {-3.291, -0.389, -0.118, 8.949}, { 1.85,  -1.2,   -0.109, 5.364},
    { 6.51,  -2.305, -0.066, 3.443}, {12.334, -3.911,  0.024, 1.767},
    {14.648, -5.182,  0.102, 3.497},
};
// clang-format on

// A hull of typical proportions.
constexpr double kTct = 0.32, kBtc = 4.1, kTaper = 0.55, kFn = 0.35, kCm = 0.72;
// The induced term of the resistance is (FY / TE)^2 / QT2. RF scales the wetted-area change in
// percent, and QAL sets the stall limit at 1.5 QAL.
constexpr double kQt2 = 2.0e4, kRf = 800.0, kQal = 6000.0;

// heel10 runs 0..3 for 0, 10, 20 and 30 degrees. The effective-draft ratio is linear in TCT,
// TCT^2, BTC and TAPERK, scaled by a factor linear in the Froude number.
double te_row(int heel10) {
  const double* r = kA[heel10];
  return (r[0] * kTct + r[1] * kTct * kTct + r[2] * kBtc + r[3] * kTaper) * (r[4] + r[5] * kFn);
}
// The result is the wetted-area change in percent for row heel5, quadratic in BTC and linear in
// CM.
double d_row(int heel5) {  // heel5 = 1..7
  const double* r = kS[heel5 - 1];
  return r[0] + (r[1] + r[2] * kBtc) * kBtc + r[3] * kCm;
}

// Rounding of a few operations on values of order 1..1000.
constexpr double kTol = 1e-10;

class HullResistance : public ::testing::Test {
 protected:
  std::unique_ptr<State> st = make_state();
  State& s = *st;
  void SetUp() override {
    HULL& h = s.hull;
    h.TCT = kTct;
    h.BTC = kBtc;
    h.TAPERK = kTaper;
    h.FN = kFn;
    h.CM = kCm;
    h.QT2 = kQt2;
    h.RF = kRf;
    h.QAL = kQal;
    s.cnst.FY = 3000.0;
  }
};

// The expected values encode the interpolation. TE is linear between the 10-degree rows and
// extrapolated beyond 30 degrees from the 20 and 30 rows, so 35 gives factor 1.5. The area change
// rises linearly from 0 upright to row 1 at 5 degrees and stays at row 7 beyond 35. A negative
// heel gives the same values as a positive one.
TEST_F(HullResistance, InterpolatesBothRegressions) {
  struct Case {
    double phid;
    double te;  // effective-draft ratio
    double d;   // wetted-area change, %
  };
  // clang-format off
  const Case cases[] = {
      {0.0,   te_row(0),                                  0.0},
      {2.5,   te_row(0) + 0.25 * (te_row(1) - te_row(0)), 0.5 * d_row(1)},
      {5.0,   te_row(0) + 0.5 * (te_row(1) - te_row(0)),  d_row(1)},
      {12.5,  te_row(1) + 0.25 * (te_row(2) - te_row(1)), 0.5 * (d_row(2) + d_row(3))},
      {-12.5, te_row(1) + 0.25 * (te_row(2) - te_row(1)), 0.5 * (d_row(2) + d_row(3))},
      {30.0,  te_row(3),                                  d_row(6)},
      {35.0,  te_row(2) + 1.5 * (te_row(3) - te_row(2)),  d_row(7)},
      {40.0,  te_row(2) + 2.0 * (te_row(3) - te_row(2)),  d_row(7)},
      {50.0,  te_row(2) + 3.0 * (te_row(3) - te_row(2)),  d_row(7)},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phid);
    double RH = -1, TE = -1;
    int IERR = -1;
    RHULL(s, c.phid, RH, TE, IERR);
    EXPECT_EQ(IERR, kRhullOk);
    EXPECT_NEAR(TE, c.te, kTol);
    const double Ri = std::pow(s.cnst.FY / c.te, 2) / kQt2;
    // RH is of order hundreds, so the tolerance is widened by 1e3.
    EXPECT_NEAR(RH, Ri + 0.01 * kRf * c.d, kTol * 1e3);
  }
}

// The stall test is on the signed side force. Exactly 1.5 QAL passes, a hair above stalls, and a
// large negative force passes. On a stall RH and TE keep their prior values.
TEST_F(HullResistance, StallLimit) {
  struct Case {
    double fy;
    int ierr;
  };
  // clang-format off
  const Case cases[] = {
      {1.5 * kQal,              kRhullOk},
      {1.5 * kQal * (1 + 1e-9), kRhullStalled},
      {-9.0 * kQal,             kRhullOk},   // the test is on the signed side force
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fy);
    s.cnst.FY = c.fy;
    double RH = 123.0, TE = 456.0;
    int IERR = -1;
    RHULL(s, 12.0, RH, TE, IERR);
    EXPECT_EQ(IERR, c.ierr);
    if (c.ierr == kRhullStalled) {
      EXPECT_EQ(RH, 123.0);
      EXPECT_EQ(TE, 456.0);
    }
  }
}

TEST_F(HullResistance, ZeroSideForceLeavesOnlyTheWettedAreaTerm) {
  s.cnst.FY = 0.0;
  double RH = 0, TE = 0;
  int IERR = -1;
  RHULL(s, 20.0, RH, TE, IERR);
  // With no side force the induced term vanishes, leaving RF times the 20-degree area change (row
  // 4).
  EXPECT_NEAR(RH, 0.01 * kRf * d_row(4), kTol);
}

}  // namespace
}  // namespace kvn::driver
