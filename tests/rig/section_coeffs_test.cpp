// Section lookups on small polar tables of known shape, where the interpolated result has a
// closed form, and the mast polynomials against their textbook values.
#include "rig/section_coeffs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "driver/initab.h"
#include "rig/polar_data.h"
#include "rig/section_coeffs_core.h"

namespace {

using kvn::PolarSplines;
using kvn::rig::polar_data;
using kvn::rig::PolarData;
namespace core = kvn::rig::core;

// Results built from a few dozen roundings of O(1) values.
constexpr double kTol = 1e-12;

// clang-format off
constexpr double kRelog[6] = {4.84509804, 5.3010299957, 5.6020599913, 6, 6.4771212547, 6.9542425094};
constexpr double kAdcn[5] = {0.027, 0.06, 0.1, 0.2, 0.5};
constexpr double kCamB[10] = {3, 6, 9, 12, 15, 18, 23, 27, 31, 36};
constexpr double kCamC[9] = {3, 6, 7.5, 9, 10.5, 12, 13.5, 15, 18};
constexpr double kCamD[6] = {3, 6, 9, 11.6, 15, 18};
// clang-format on
constexpr double kOff = 6.0;  // offset of every headsail curve

// Tables whose curves are straight lines in the angle with slopes that are linear in every
// interpolated variable, so that every interpolation in the lookups is exact:
//  family A: CL = sA (a + 6) with sA = 1e-3 log10(Re) (theta + 10)/10 (1 + d/c),
//            CD = 0.02 + 1e-4 (a + 4) log10(Re), camber = 0.005 (a + 4), a from -4 to 22;
//  headsail: CL = 1e-3 c log10(Re) XR and CD = 0.01 + 1e-4 (c log10(Re) + XR), c the camber node
//            in per cent, XG = XR - 6.
struct KnownTables {
  std::unique_ptr<PolarData> pd = std::make_unique<PolarData>();
  std::unique_ptr<PolarSplines> spl = std::make_unique<PolarSplines>();

  explicit KnownTables(double shift = 0.0, double scale = 1.0) {
    PolarData& d = *pd;
    for (int i = 1; i <= 6; ++i) d.RELOG(i) = kRelog[i - 1];
    for (int k = 1; k <= 5; ++k) d.ADCN(k) = kAdcn[k - 1];
    for (int i = 1; i <= 6; ++i)
      for (int j = 1; j <= 4; ++j)
        for (int k = 1; k <= 5; ++k) {
          d.AQSH(i, j, k) = shift;
          d.AQSC(i, j, k) = scale;
          const double theta = 25.0 * j - 20.0;
          const double s = 1e-3 * d.RELOG(i) * (theta + 10.0) / 10.0 * (1.0 + d.ADCN(k));
          for (int p = 1; p <= 14; ++p) {
            const double a = -4.0 + 2.0 * (p - 1);
            d.AALF(p, i, j, k) = a;
            d.ACL(p, i, j, k) = s * (a + 6.0);
            d.ACD(p, i, j, k) = 0.02 + 1e-4 * (a + 4.0) * d.RELOG(i);
            d.ACAM(p, i, j, k) = 0.005 * (a + 4.0);
          }
        }
    fill(d.BXR, d.BXG, d.BCL, d.BCD, d.BOFF, kCamB, 23.0);
    fill(d.CXR, d.CXG, d.CCL, d.CCD, d.COFF, kCamC, 20.0);
    fill(d.DXR, d.DXG, d.DCL, d.DCD, d.DOFF, kCamD, 20.0);
    core::fit_polars(*spl, d);
  }

  template <class Curve, class Off, std::size_t NM>
  void fill(Curve& xr, Curve& xg, Curve& cl, Curve& cd, Off& off, const double (&cam)[NM],
            double span) {
    const int nn = NM == 6 ? 4 : 5;
    for (int n = 1; n <= nn; ++n)
      for (int m = 1; m <= static_cast<int>(NM); ++m) {
        off(m, n) = kOff;
        const double cr = cam[m - 1] * pd->RELOG(n + 1);
        for (int p = 1; p <= 18; ++p) {
          const double x = span * (p - 1) / 17.0;
          xr(p, m, n) = x;
          xg(p, m, n) = x - kOff;
          cl(p, m, n) = 1e-3 * cr * x;
          cd(p, m, n) = 0.01 + 1e-4 * (cr + x);
        }
      }
  }
};

// ---------------------------------------------------------------------------------------------
// Mainsail

struct MastCase {
  double alpha, re, theta, dc;
};

// Closed form of the lookups on KnownTables(shift, scale).
void mast_expected(const MastCase& c, double shift, double scale, double& cl, double& cd,
                   double& cam) {
  const double alpha = c.alpha >= -4 ? c.alpha : -4 + 0.01 * (c.alpha + 4);
  const double lr = std::log10(std::max(c.re, 70000.0));
  const double dc = std::min(c.dc, 0.5);
  const double a0 = 3.2 - 0.04 * c.theta;
  const double as = a0 + (alpha - a0 + shift) * scale;
  cl = 1e-3 * lr * (c.theta + 10.0) / 10.0 * (1.0 + dc) * (as + 6.0);
  cd = 0.02 + 1e-4 * (as + 4.0) * lr;
  cam = std::max(0.0, 0.005 * (as + 4.0));
  if (as < -4.0 && cl > 0) cl = 0;  // below the zero-lift point of the table
  if (cl < 0) {
    cl *= 0.1;
    // drag at the first point of curve (i, j+1, k): 0.02 + 0 at a = -4
    cd = 0.02;
  }
  if (c.dc > 0.5) {
    cl *= (1 + c.dc) / 1.5;
    cd *= (1 + c.dc) / 1.5;
  }
}

TEST(MainsailLookup, InterpolatesExactlyInEveryVariable) {
  const KnownTables t;
  // clang-format off
  const MastCase cases[] = {
      // interior of every band, on nodes, and extrapolated in each variable
      {8.0, 1e6, 5.0, 0.06},   {8.0, 1e6, 17.0, 0.06},  {8.0, 1e6, 30.0, 0.06},
      {8.0, 1e6, 42.0, 0.06},  {8.0, 1e6, 55.0, 0.06},  {8.0, 1e6, 80.0, 0.06},
      {8.0, 1e6, 90.0, 0.06},  {8.0, 1e6, 0.0, 0.06},   {8.0, 1e6, 2.5, 0.15},
      {3.0, 5e4, 20.0, 0.06},  {3.0, 7e4, 20.0, 0.06},  {3.0, 3.3e5, 20.0, 0.06},
      {3.0, 2e7, 20.0, 0.06},  {12.0, 2e6, 65.0, 0.01}, {12.0, 2e6, 65.0, 0.027},
      {12.0, 2e6, 65.0, 0.13}, {12.0, 2e6, 65.0, 0.5},  {12.0, 2e6, 65.0, 0.8},
      {-3.0, 1e6, 10.0, 0.1},  {-10.0, 1e6, 10.0, 0.1}, {21.0, 9e6, 35.0, 0.3},
      {30.0, 4e5, 25.0, 0.07},
  };
  // clang-format on
  for (const MastCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "alpha " << c.alpha << " re " << c.re << " theta "
                                      << c.theta << " dc " << c.dc);
    double cl, cd, cam, cl_only;
    core::CLCDA(*t.spl, *t.pd, c.alpha, c.re, c.theta, c.dc, cl, cd, cam);
    core::CLA(*t.spl, *t.pd, c.alpha, c.re, c.theta, c.dc, cl_only);
    double ecl, ecd, ecam;
    mast_expected(c, 0.0, 1.0, ecl, ecd, ecam);
    EXPECT_NEAR(cl, ecl, kTol);
    EXPECT_NEAR(cd, ecd, kTol);
    EXPECT_NEAR(cam, ecam, kTol);
    EXPECT_NEAR(cl_only, ecl, kTol);  // no limit is reached on these tables
  }
}

TEST(MainsailLookup, ShiftScaleZeroLiftAndNegativeLift) {
  // Every curve read at a* = a0 + (alpha - a0 + 1.5) 2.
  const double shift = 1.5, scale = 2.0;
  const KnownTables t(shift, scale);
  // clang-format off
  const MastCase cases[] = {
      {6.0, 1e6, 40.0, 0.1},    // a* = 13.4: an ordinary point
      {-3.0, 1e6, 40.0, 0.1},   // a* = -4.6: below the zero-lift point, positive lift set to 0
      {-4.5, 1e6, 40.0, 0.1},   // a* = -6.61: negative lift, a tenth of it and the first drag
      {-4.5, 1e6, 12.0, 0.8},   // a* = -7.73 in the parabola band, with the large-mast scaling
      {-40.0, 2e5, 70.0, 0.3},  // compressed angle, a* = -6.12
  };
  // clang-format on
  for (const MastCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "alpha " << c.alpha << " theta " << c.theta);
    double cl, cd, cam, cl_only;
    core::CLCDA(*t.spl, *t.pd, c.alpha, c.re, c.theta, c.dc, cl, cd, cam);
    core::CLA(*t.spl, *t.pd, c.alpha, c.re, c.theta, c.dc, cl_only);
    double ecl, ecd, ecam;
    mast_expected(c, shift, scale, ecl, ecd, ecam);
    EXPECT_NEAR(cl, ecl, kTol);
    EXPECT_NEAR(cd, ecd, kTol);
    EXPECT_NEAR(cam, ecam, kTol);
    EXPECT_NEAR(cl_only, ecl, kTol);
    EXPECT_GE(cam, 0.0);
  }
}

TEST(MainsailLookup, LiftIsLimitedPerSplineInClaAndPerNodeInClcda) {
  // Steep curves: CL = 0.5 a at every corner, so a lift above 2.8 is cut.  CLCDA limits after
  // the interpolations, CLA each spline value; with equal curves both give 2.8.
  KnownTables t;
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 4; ++j)
      for (int k = 1; k <= 5; ++k)
        for (int p = 1; p <= 14; ++p) t.pd->ACL(p, i, j, k) = 0.5 * (t.pd->AALF(p, i, j, k) + 4);
  core::fit_polars(*t.spl, *t.pd);
  double cl, cd, cam, cl_only;
  core::CLCDA(*t.spl, *t.pd, 10.0, 1e6, 40.0, 0.1, cl, cd, cam);
  core::CLA(*t.spl, *t.pd, 10.0, 1e6, 40.0, 0.1, cl_only);
  EXPECT_DOUBLE_EQ(cl, 2.8);
  EXPECT_DOUBLE_EQ(cl_only, 2.8);
}

TEST(MastSection, PolynomialsAndFolding) {
  struct Case {
    double ang, cl, cd, folded;
  };
  // Textbook evaluations of the three lift bands and the drag cubic.
  auto lift = [](double a) {
    if (a < 20) return (-0.00100016 * a + 0.0816773) * a;
    if (a < 30) return -0.0976557 * a + 3.1866;
    return (-0.000371653 * a + 0.0393929) * a - 0.564628;
  };
  auto drag = [](double a) {
    return -7.94798e-6 * a * a * a + 0.00103243 * a * a - 0.0117765 * a + 0.105;
  };
  // clang-format off
  const Case cases[] = {
      {0, 0, 0.105, 0},
      {20, lift(20), drag(20), 20},
      {29.999, lift(29.999), drag(29.999), 29.999},
      {30, lift(30), drag(30), 30},
      {90, lift(90), drag(90), 90},
      {-10, -lift(10), drag(10), 10},
      {-150, -lift(30), drag(30), 30},
      {135, lift(45), drag(45), 45},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ang);
    double ang = c.ang, cl, cd;
    kvn::rig::CLCDMT(ang, cl, cd);
    EXPECT_NEAR(cl, c.cl, kTol);
    EXPECT_NEAR(cd, c.cd, kTol);
    EXPECT_EQ(ang, c.folded);
  }
  // Rounded values: the bands meet at 20 within 4e-6, the lift jumps at 30, the drag at 90.
  double a = 20, cl, cd;
  kvn::rig::CLCDMT(a, cl, cd);
  EXPECT_NEAR(cl, 1.2, 0.05);  // "about 1.2": 1.2335
  EXPECT_NEAR(-0.0976557 * 20 + 3.1866, cl, 4e-6);
  a = 29.9999;
  kvn::rig::CLCDMT(a, cl, cd);
  EXPECT_NEAR(cl, 0.26, 0.01);
  a = 30;
  kvn::rig::CLCDMT(a, cl, cd);
  EXPECT_NEAR(cl, 0.28, 0.01);
  a = 90;
  kvn::rig::CLCDMT(a, cl, cd);
  EXPECT_NEAR(cl, -0.03, 0.01);
  EXPECT_NEAR(cd, 1.6, 0.05);
  a = -150;
  kvn::rig::CLCDMT(a, cl, cd);
  EXPECT_NEAR(cl, -0.28, 0.01);
  EXPECT_NEAR(cd, 0.47, 0.01);
}

// ---------------------------------------------------------------------------------------------
// Headsail

using FullFn = void (*)(const PolarSplines&, const PolarData&, double, double, double, double&,
                        double&);
using LiftFn = void (*)(const PolarSplines&, const PolarData&, double, double, double, double&);

struct Family {
  const char* name;
  FullFn full;
  LiftFn lift;
  double max_camber;   // per cent where the camber is held (B), or none
  double max_re;       // Reynolds number where the tables are held (D), or none
  double small_angle;  // factor of the small-angle threshold
};

// clang-format off
const Family kFamilies[] = {
    {"B", core::CLCDB, core::CLB, 36.0, 1e300, 15.0},
    {"C", core::CLCDC, core::CLC, 1e300, 1e300, 20.0},
    {"D", core::CLCDD, core::CLD, 1e300, 3e6, 17.5},
};
// clang-format on

TEST(HeadsailLookup, InterpolatesExactlyInCamberAndReynoldsNumber) {
  const KnownTables t;
  const double cambers[] = {0.0, 0.01, 0.045, 0.075, 0.09, 0.116, 0.13, 0.2, 0.25, 0.33, 0.4};
  const double res[] = {1e5, 2e5, 5e5, 1.5e6, 5e6, 2e7};
  const double alphas[] = {0.0, 1.0, 3.9, 4.2, 4.9, 5.5, 5.6, 6.3, 7.0, 12.0, 20.0};
  for (const Family& f : kFamilies) {
    for (double camb : cambers)
      for (double re : res)
        for (double alpha : alphas) {
          SCOPED_TRACE(::testing::Message()
                       << f.name << " camb " << camb << " re " << re << " alpha " << alpha);
          const double c = std::min(std::max(100 * camb, 3.0), f.max_camber);
          const double lr = std::log10(std::min(re, f.max_re));
          double ecl = std::max(0.0, 1e-3 * c * lr * alpha);
          if (alpha < f.small_angle * camb) {
            const double r = alpha / (f.small_angle * camb);
            ecl *= r * std::sqrt(r);
          }
          const double ecd = 0.01 + 1e-4 * (c * lr + alpha);
          double cl, cd, cl_only;
          f.full(*t.spl, *t.pd, alpha, camb, re, cl, cd);
          f.lift(*t.spl, *t.pd, alpha, camb, re, cl_only);
          EXPECT_NEAR(cl, ecl, kTol);
          EXPECT_NEAR(cd, ecd, kTol);
          EXPECT_EQ(cl_only, cl);
        }
  }
}

TEST(HeadsailLookup, NegativeAngleGivesNoLiftAndNoNaN) {
  const KnownTables t;
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    double cl, cd, cl_only;
    f.full(*t.spl, *t.pd, -2.0, 0.1, 1e6, cl, cd);
    f.lift(*t.spl, *t.pd, -2.0, 0.1, 1e6, cl_only);
    EXPECT_EQ(cl, 0.0);
    EXPECT_EQ(cl_only, 0.0);
    EXPECT_TRUE(std::isfinite(cd));
  }
}

// ---------------------------------------------------------------------------------------------
// The program's own polar tables, fitted at start-up

struct ProgramTables : ::testing::Test {
  static void SetUpTestSuite() {
    state = kvn::make_state().release();
    kvn::driver::INITAB(*state);
  }
  static void TearDownTestSuite() {
    delete state;
    state = nullptr;
  }
  static kvn::State* state;
};
kvn::State* ProgramTables::state = nullptr;

// A curve read on its knot returns the table; the interpolation weights of a state on the nodes
// are 0 or 1 up to the rounding of the stored Reynolds logarithms (cut to 8-10 decimals).
constexpr double kNodeTol = 1e-8;

TEST_F(ProgramTables, MainsailOnTheNodesReadsTheTableAtTheShiftedAngle) {
  const auto& pd = polar_data();
  // clang-format off
  const double re_nodes[6] = {7e4, 2e5, 4e5, 1e6, 3e6, 9e6};
  const double dc_nodes[5] = {0.027, 0.06, 0.1, 0.2, 0.5};
  // clang-format on
  int checked = 0;
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 4; ++j)
      for (int k = 1; k <= 5; ++k) {
        // the interval above the top node is used at the top node, with fraction 1
        const int ii = i, jj = j, kk = k;
        const double theta = 25.0 * j - 20.0;
        const double sh = pd.AQSH(ii, jj, kk), sc = pd.AQSC(ii, jj, kk);
        const double a0 = 3.2 - 0.04 * theta;
        for (int p = 2; p <= 14; ++p) {
          // the section angle whose shifted and scaled angle lands on knot p
          const double alpha = a0 + (pd.AALF(p, ii, jj, kk) - a0) / sc - sh;
          const double cl_tab = pd.ACL(p, ii, jj, kk);
          if (alpha < -4.0 || cl_tab <= 0.0 || cl_tab > 2.8) continue;
          // below the zero-lift angle of the interval's lowest corner curve the lift is 0
          if (pd.AALF(p, ii, jj, kk) < pd.AALF(1, std::min(i, 5), std::min(j, 3), std::min(k, 4)))
            continue;
          SCOPED_TRACE(::testing::Message() << "curve (" << i << ", " << j << ", " << k << ") knot "
                                            << p << " alpha " << alpha);
          double cl, cd, cam, cl_only;
          kvn::rig::CLCDA(*state, alpha, re_nodes[i - 1], theta, dc_nodes[k - 1], cl, cd, cam);
          kvn::rig::CLA(*state, alpha, re_nodes[i - 1], theta, dc_nodes[k - 1], cl_only);
          EXPECT_NEAR(cl, cl_tab, kNodeTol);
          EXPECT_NEAR(cl_only, cl_tab, kNodeTol);
          EXPECT_NEAR(cd, std::max(pd.ACD(p, ii, jj, kk), 0.001), kNodeTol);
          EXPECT_NEAR(cam, pd.ACAM(p, ii, jj, kk), kNodeTol);
          ++checked;
        }
      }
  EXPECT_GT(checked, 1000);
}

TEST_F(ProgramTables, MainsailLimitsAndHeldInputs) {
  struct Case {
    const char* name;
    double alpha, re, theta, dc;      // the input
    double alpha2, re2, theta2, dc2;  // an input that must give the same lift and drag
    double factor;                    // ... times this factor
  };
  // clang-format off
  const Case cases[] = {
      {"Reynolds number below 7e4", 6, 5e4, 20, 0.1, 6, 7e4, 20, 0.1, 1.0},
      {"d/c above 0.5 scales", 8, 1e6, 40, 0.8, 8, 1e6, 40, 0.5, 1.8 / 1.5},
      {"continuous at 30 degrees", 9, 1e6, 30, 0.08, 9, 1e6, 30 - 1e-9, 0.08, 1.0},
      {"continuous at 55 degrees", 9, 1e6, 55, 0.08, 9, 1e6, 55 - 1e-9, 0.08, 1.0},
      {"continuous at d/c 0.1", 9, 5e5, 45, 0.1, 9, 5e5, 45, 0.1 - 1e-11, 1.0},
      {"continuous at Re 1e6", 9, 1e6, 45, 0.3, 9, 1e6 * (1 - 1e-12), 45, 0.3, 1.0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double cl1, cd1, cam1, cl2, cd2, cam2;
    kvn::rig::CLCDA(*state, c.alpha, c.re, c.theta, c.dc, cl1, cd1, cam1);
    kvn::rig::CLCDA(*state, c.alpha2, c.re2, c.theta2, c.dc2, cl2, cd2, cam2);
    EXPECT_NEAR(cl1, c.factor * cl2, 1e-7);
    EXPECT_NEAR(cd1, c.factor * cd2, 1e-7);
    EXPECT_NEAR(cam1, cam2, 1e-7);
    double l1, l2;
    kvn::rig::CLA(*state, c.alpha, c.re, c.theta, c.dc, l1);
    kvn::rig::CLA(*state, c.alpha2, c.re2, c.theta2, c.dc2, l2);
    EXPECT_NEAR(l1, c.factor * l2, 1e-7);
  }
}

TEST_F(ProgramTables, MainsailOverItsWholeRangeIsFiniteWithCamberNotNegative) {
  for (double alpha = -30; alpha <= 25; alpha += 1.7)
    for (double theta : {-5.0, 0.0, 4.0, 5.0, 12.0, 30.0, 47.0, 80.0, 95.0})
      for (double dc : {0.0, 0.027, 0.05, 0.15, 0.4, 0.9})
        for (double re : {1e4, 1.5e5, 2e6, 2e7}) {
          double cl, cd, cam, cl_only;
          kvn::rig::CLCDA(*state, alpha, re, theta, dc, cl, cd, cam);
          kvn::rig::CLA(*state, alpha, re, theta, dc, cl_only);
          ASSERT_TRUE(std::isfinite(cl) && std::isfinite(cd) && std::isfinite(cl_only))
              << alpha << " " << re << " " << theta << " " << dc;
          ASSERT_GE(cam, 0.0);
          // no negative drag, also where d/c below 0.027 extrapolates far below zero lift
          ASSERT_GE(cd, 0.001) << alpha << " " << re << " " << theta << " " << dc;
        }
}

struct ProgramFamily {
  const char* name;
  void (*full)(const kvn::State&, double, double, double, double&, double&);
  void (*lift)(const kvn::State&, double, double, double, double&);
  double lo, hi;  // blend band
};
// clang-format off
const ProgramFamily kProgramFamilies[] = {
    {"B", kvn::rig::CLCDB, kvn::rig::CLB, 4.2, 5.6},
    {"C", kvn::rig::CLCDC, kvn::rig::CLC, 5.5, 7.0},
    {"D", kvn::rig::CLCDD, kvn::rig::CLD, 3.9, 5.2},
};
// clang-format on

TEST_F(ProgramTables, LiftOnlyTwinsReturnExactlyTheLiftOfTheirFullRoutines) {
  for (const ProgramFamily& f : kProgramFamilies)
    for (double camb : {0.0, 0.01, 0.03, 0.06, 0.075, 0.09, 0.116, 0.14, 0.18, 0.2, 0.3, 0.4})
      for (double re : {1e5, 2e5, 3e5, 1e6, 2.5e6, 5e6, 9e6, 2e7})
        for (int ia = 0; ia <= 240; ++ia) {
          const double alpha = 0.1 * ia;  // 0 to 24 degrees, through every band edge
          double cl, cd, cl_only;
          f.full(*state, alpha, camb, re, cl, cd);
          f.lift(*state, alpha, camb, re, cl_only);
          ASSERT_EQ(cl_only, cl) << f.name << " " << alpha << " " << camb << " " << re;
          ASSERT_TRUE(std::isfinite(cd));
          ASSERT_GE(cl, 0.0);
        }
}

TEST_F(ProgramTables, HeadsailOnTheNodesReadsTheTable) {
  const auto& pd = polar_data();
  struct Node {
    const char* name;
    void (*full)(const kvn::State&, double, double, double, double&, double&);
    double camb, re;  // a camber node and a Reynolds node
    const double *xr, *xg, *cl, *cd;
    double off, lo, hi;
  };
  // clang-format off
  const Node nodes[] = {
      {"B 9% 1e6", kvn::rig::CLCDB, 0.09, 1e6, pd.BXR.ptr(1, 3, 3), pd.BXG.ptr(1, 3, 3),
       pd.BCL.ptr(1, 3, 3), pd.BCD.ptr(1, 3, 3), pd.BOFF(3, 3), 4.2, 5.6},
      {"B 27% 4e5", kvn::rig::CLCDB, 0.27, 4e5, pd.BXR.ptr(1, 8, 2), pd.BXG.ptr(1, 8, 2),
       pd.BCL.ptr(1, 8, 2), pd.BCD.ptr(1, 8, 2), pd.BOFF(8, 2), 4.2, 5.6},
      {"C 7.5% 3e6", kvn::rig::CLCDC, 0.075, 3e6, pd.CXR.ptr(1, 3, 4), pd.CXG.ptr(1, 3, 4),
       pd.CCL.ptr(1, 3, 4), pd.CCD.ptr(1, 3, 4), pd.COFF(3, 4), 5.5, 7.0},
      {"C 15% 1e6", kvn::rig::CLCDC, 0.15, 1e6, pd.CXR.ptr(1, 8, 3), pd.CXG.ptr(1, 8, 3),
       pd.CCL.ptr(1, 8, 3), pd.CCD.ptr(1, 8, 3), pd.COFF(8, 3), 5.5, 7.0},
      {"D 11.6% 4e5", kvn::rig::CLCDD, 0.116, 4e5, pd.DXR.ptr(1, 4, 2), pd.DXG.ptr(1, 4, 2),
       pd.DCL.ptr(1, 4, 2), pd.DCD.ptr(1, 4, 2), pd.DOFF(4, 2), 3.9, 5.2},
      {"D 6% 2e5", kvn::rig::CLCDD, 0.06, 2e5, pd.DXR.ptr(1, 2, 1), pd.DXG.ptr(1, 2, 1),
       pd.DCL.ptr(1, 2, 1), pd.DCD.ptr(1, 2, 1), pd.DOFF(2, 1), 3.9, 5.2},
  };
  // clang-format on
  const double small_angle[] = {15.0, 20.0, 17.5};
  for (const Node& nd : nodes) {
    const int fam = nd.name[0] - 'B';
    for (int p = 1; p <= 18; ++p) {
      // relative readings at the knot angle below the band, geometric ones above it
      double alpha;
      if (nd.xr[p - 1] <= nd.lo) {
        alpha = nd.xr[p - 1];
      } else if (nd.xg[p - 1] + nd.off >= nd.hi) {
        alpha = nd.xg[p - 1] + nd.off;
      } else {
        continue;
      }
      if (alpha < small_angle[fam] * nd.camb) continue;  // outside the small-angle factor
      SCOPED_TRACE(::testing::Message() << nd.name << " knot " << p << " alpha " << alpha);
      double cl, cd;
      nd.full(*state, alpha, nd.camb, nd.re, cl, cd);
      EXPECT_NEAR(cl, std::max(nd.cl[p - 1], 0.0), kNodeTol);
      // family C reads its drag over the geometric angle only; the stored geometric abscissae
      // of these curves are the relative ones less the offset
      EXPECT_NEAR(cd, nd.cd[p - 1], kNodeTol);
    }
  }
}

TEST_F(ProgramTables, HeadsailLimitsAndBandEdges) {
  for (const ProgramFamily& f : kProgramFamilies) {
    SCOPED_TRACE(f.name);
    for (double camb : {0.05, 0.1, 0.17}) {
      for (double re : {3e5, 2e6}) {
        double a, b, cd;
        // the lift is continuous through both ends of the blend band
        for (double edge : {f.lo, f.hi}) {
          f.full(*state, edge, camb, re, a, cd);
          f.full(*state, edge + 1e-9, camb, re, b, cd);
          EXPECT_NEAR(a, b, 1e-6) << "edge " << edge;
          f.full(*state, edge - 1e-9, camb, re, b, cd);
          EXPECT_NEAR(a, b, 1e-6) << "edge " << edge;
        }
        // zero angle: no lift
        f.full(*state, 0.0, camb, re, a, cd);
        EXPECT_EQ(a, 0.0);
        EXPECT_GT(cd, 0.0);
      }
    }
  }
  double cl1, cd1, cl2, cd2;
  // family B holds the camber at 36 %, the lift factor still uses the camber given
  kvn::rig::CLCDB(*state, 12.0, 0.40, 1e6, cl1, cd1);
  kvn::rig::CLCDB(*state, 12.0, 0.36, 1e6, cl2, cd2);
  EXPECT_EQ(cl1, cl2);
  EXPECT_EQ(cd1, cd2);
  kvn::rig::CLCDB(*state, 5.0, 0.40, 1e6, cl1, cd1);  // below 15 * 0.40 = 6 degrees
  kvn::rig::CLCDB(*state, 5.0, 0.36, 1e6, cl2, cd2);
  const double r40 = 5.0 / 6.0, r36 = 5.0 / 5.4;
  EXPECT_NEAR(cl1 / (r40 * std::sqrt(r40)), cl2 / (r36 * std::sqrt(r36)), 1e-12);
  // family D holds the Reynolds number at 3e6
  kvn::rig::CLCDD(*state, 9.0, 0.1, 5e6, cl1, cd1);
  kvn::rig::CLCDD(*state, 9.0, 0.1, 3e6, cl2, cd2);
  EXPECT_EQ(cl1, cl2);
  EXPECT_EQ(cd1, cd2);
  // below 3 % camber the 3 % curves, with the small-angle factor of the camber given
  kvn::rig::CLCDB(*state, 0.1, 0.01, 1e6, cl1, cd1);  // threshold 0.15 degrees
  kvn::rig::CLCDB(*state, 0.1, 0.03, 1e6, cl2, cd2);  // threshold 0.45 degrees
  const double r1 = 0.1 / 0.15, r3 = 0.1 / 0.45;
  EXPECT_NEAR(cl1 / (r1 * std::sqrt(r1)), cl2 / (r3 * std::sqrt(r3)), 1e-12);
  EXPECT_EQ(cd1, cd2);
}

}  // namespace
