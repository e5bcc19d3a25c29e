// Start-up tables: the cosine tables, the reference circulation shape and the 671 polar fits.
#include "driver/initab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "rig/polar_data.h"
#include "rig/spline.h"

namespace {

using kvn::rig::polar_data;
using kvn::rig::SPLFIT;
using kvn::rig::SPLVAL;

// cos and the shape formula are accurate to an ulp or two of O(1) values.
constexpr double kTrig = 1e-15;

// Builds one State and runs INITAB on it once for the whole suite; every test in the suite only
// reads the tables, so the order in which the tests run does not matter.
struct InitabTest : ::testing::Test {
  static void SetUpTestSuite() {
    // release() moves ownership into the static pointer so that the tables outlive each test
    // object; TearDownTestSuite deletes it and resets the pointer to null.
    state = kvn::make_state().release();
    kvn::driver::INITAB(*state);
  }
  static void TearDownTestSuite() {
    delete state;
    state = nullptr;
  }
  static kvn::State* state;
};
kvn::State* InitabTest::state = nullptr;

TEST_F(InitabTest, CosineTables) {
  const auto& sp = state->span;
  const double pi = std::acos(-1.0);
  EXPECT_EQ(state->cnst.PI, pi);
  // The three exact stations must hold exact values; at k = 16 a computed std::cos(16 pi / 32) is
  // about 6e-17, not 0, so the table has to store these values directly.
  EXPECT_EQ(sp.COSK(0), 1.0);
  EXPECT_EQ(sp.COSK(16), 0.0);
  EXPECT_EQ(sp.COSK(32), -1.0);
  for (int k = 1; k <= 31; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(sp.COSK(k), std::cos(k * pi / 32), kTrig);
    // COSM sits at the midpoints between stations, e.g. COSM(1) = cos(pi/64), between COSK(0) and
    // COSK(1).
    EXPECT_NEAR(sp.COSM(k), std::cos((k - 0.5) * pi / 32), kTrig);
    // symmetric about the middle station
    if (k != 16) {
      EXPECT_NEAR(sp.COSK(k), -sp.COSK(32 - k), kTrig);
    }
  }
  // The last midpoint, cos(63 pi / 64), stays strictly above -1, unlike COSK(32).
  EXPECT_NEAR(sp.COSM(32), std::cos(63 * pi / 64), kTrig);
  EXPECT_GT(sp.COSM(32), -1.0);
}

TEST_F(InitabTest, ReferenceCirculationShape) {
  const auto& sp = state->span;
  const double pi = std::acos(-1.0);
  EXPECT_EQ(sp.CIR0M(0), 0.0);
  int kmax = 1;
  for (int k = 1; k <= 31; ++k) {
    SCOPED_TRACE(k);
    // Worked value: at k = 16 the base is 0.5, 0.5^0.57 is about 0.674, sin(pi 0.674) is about
    // 0.854, so eta is about 0.427.
    const double eta = 0.5 * std::sin(pi * std::pow(0.5 * std::cos(k * pi / 32) + 0.5, 0.57));
    EXPECT_NEAR(sp.CIR0M(k), eta, kTrig);
    // CIR0M(0) = 0, so GAM0M(1) equals CIR0M(1).
    EXPECT_EQ(sp.GAM0M(k), sp.CIR0M(k) - sp.CIR0M(k - 1));
    // Strict > keeps the first index of the maximum if two stations tie.
    if (sp.CIR0M(k) > sp.CIR0M(kmax)) kmax = k;
  }
  // At k = 20 the base is 0.5 cos(0.625 pi) + 0.5, about 0.309, and its 0.57th power is about
  // 0.512, so the sine argument is close to pi/2 and eta is just under 0.5.
  EXPECT_EQ(kmax, 20);
  EXPECT_LT(sp.CIR0M(20), 0.5);
  EXPECT_GT(sp.CIR0M(20), 0.49);
  EXPECT_NEAR(sp.CIR0M(1), 0.002, 0.001);
  EXPECT_NEAR(sp.CIR0M(31), 0.05, 0.01);
  // GAM0M(1..31) telescope to CIR0M(31), and this last entry cancels that, so all 32 entries sum
  // to zero.
  EXPECT_EQ(sp.GAM0M(32), -sp.CIR0M(31));
  double sum = 0;
  for (int k = 1; k <= 32; ++k) sum += sp.GAM0M(k);
  EXPECT_NEAR(sum, 0.0, 1e-16 * 32);
}

// One polar curve: abscissae, ordinates and the slots of its fit in the spline arrays.
struct Curve {
  const char* table;
  int a, b, c;  // curve indices
  int n;
  const double *x, *y, *coef, *pole;
};

// 6*4*5*2 = 240 A curves, 10*5*4 = 200 B, 9*5*3 = 135 C, 6*4*4 = 96 D, 671 in all; each curve's
// knots are read as n consecutive values from index 1.
std::vector<Curve> all_curves(const kvn::State& s) {
  const auto& pd = polar_data();
  const auto& sp = s.spl;
  std::vector<Curve> v;
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 4; ++j)
      for (int k = 1; k <= 5; ++k) {
        v.push_back({"ACL", i, j, k, 14, pd.AALF.ptr(1, i, j, k), pd.ACL.ptr(1, i, j, k),
                     sp.ACLC.ptr(1, 1, i, j, k), sp.ACLP.ptr(1, i, j, k)});
        v.push_back({"ACD", i, j, k, 14, pd.AALF.ptr(1, i, j, k), pd.ACD.ptr(1, i, j, k),
                     sp.ACDC.ptr(1, 1, i, j, k), sp.ACDP.ptr(1, i, j, k)});
      }
  for (int n = 1; n <= 5; ++n)
    for (int m = 1; m <= 10; ++m) {
      v.push_back({"BCL/BXG", m, n, 0, 18, pd.BXG.ptr(1, m, n), pd.BCL.ptr(1, m, n),
                   sp.BCLGC.ptr(1, 1, m, n), sp.BCLGP.ptr(1, m, n)});
      v.push_back({"BCD/BXG", m, n, 0, 18, pd.BXG.ptr(1, m, n), pd.BCD.ptr(1, m, n),
                   sp.BCDGC.ptr(1, 1, m, n), sp.BCDGP.ptr(1, m, n)});
      v.push_back({"BCL/BXR", m, n, 0, 18, pd.BXR.ptr(1, m, n), pd.BCL.ptr(1, m, n),
                   sp.BCLRC.ptr(1, 1, m, n), sp.BCLRP.ptr(1, m, n)});
      v.push_back({"BCD/BXR", m, n, 0, 18, pd.BXR.ptr(1, m, n), pd.BCD.ptr(1, m, n),
                   sp.BCDRC.ptr(1, 1, m, n), sp.BCDRP.ptr(1, m, n)});
    }
  for (int n = 1; n <= 5; ++n)
    for (int m = 1; m <= 9; ++m) {
      v.push_back({"CCL/CXG", m, n, 0, 18, pd.CXG.ptr(1, m, n), pd.CCL.ptr(1, m, n),
                   sp.CCLGC.ptr(1, 1, m, n), sp.CCLGP.ptr(1, m, n)});
      v.push_back({"CCD/CXG", m, n, 0, 18, pd.CXG.ptr(1, m, n), pd.CCD.ptr(1, m, n),
                   sp.CCDGC.ptr(1, 1, m, n), sp.CCDGP.ptr(1, m, n)});
      v.push_back({"CCL/CXR", m, n, 0, 18, pd.CXR.ptr(1, m, n), pd.CCL.ptr(1, m, n),
                   sp.CCLRC.ptr(1, 1, m, n), sp.CCLRP.ptr(1, m, n)});
    }
  for (int n = 1; n <= 4; ++n)
    for (int m = 1; m <= 6; ++m) {
      v.push_back({"DCL/DXG", m, n, 0, 18, pd.DXG.ptr(1, m, n), pd.DCL.ptr(1, m, n),
                   sp.DCLGC.ptr(1, 1, m, n), sp.DCLGP.ptr(1, m, n)});
      v.push_back({"DCD/DXG", m, n, 0, 18, pd.DXG.ptr(1, m, n), pd.DCD.ptr(1, m, n),
                   sp.DCDGC.ptr(1, 1, m, n), sp.DCDGP.ptr(1, m, n)});
      v.push_back({"DCL/DXR", m, n, 0, 18, pd.DXR.ptr(1, m, n), pd.DCL.ptr(1, m, n),
                   sp.DCLRC.ptr(1, 1, m, n), sp.DCLRP.ptr(1, m, n)});
      v.push_back({"DCD/DXR", m, n, 0, 18, pd.DXR.ptr(1, m, n), pd.DCD.ptr(1, m, n),
                   sp.DCDRC.ptr(1, 1, m, n), sp.DCDRP.ptr(1, m, n)});
    }
  return v;
}

TEST_F(InitabTest, EveryPolarFitSettlesAndReturnsItsOrdinatesAtTheKnots) {
  const auto curves = all_curves(*state);
  ASSERT_EQ(curves.size(), 671u);
  int most_raises = 0;
  const char* slowest = "";
  for (const Curve& c : curves) {
    SCOPED_TRACE(::testing::Message()
                 << c.table << " (" << c.a << ", " << c.b << ", " << c.c << ")");
    // A fresh fit of the same curve settles, and INITAB put exactly that fit into this slot.
    std::vector<double> coef(4 * c.n), pole(c.n);
    int ierr = -1;
    SPLFIT(c.n, c.x, c.y, coef.data(), pole.data(), ierr);
    ASSERT_EQ(ierr, kvn::rig::kSplineOk);
    // Exact equality: the slot must match a fresh SPLFIT of the same data bit for bit.
    for (int i = 0; i < 4 * (c.n - 1); ++i) ASSERT_EQ(c.coef[i], coef[i]) << "coefficient " << i;
    for (int i = 0; i < c.n - 1; ++i) {
      ASSERT_EQ(c.pole[i], pole[i]) << "pole " << i + 1;
      // Counts raises assuming that 1 + pole grows by a factor of 1.03 per raise from zero; e.g.
      // pole = 0.0609 gives 1.0609 = 1.03^2, that is 2 raises.
      const int raises = static_cast<int>(std::lround(std::log1p(pole[i]) / std::log(1.03)));
      if (raises > most_raises) {
        most_raises = raises;
        slowest = c.table;
      }
    }
    // The fitted curve passes through the table at every knot (value up to rounding).
    const double scale = 1.0 + std::fabs(c.y[0]) + std::fabs(c.y[c.n - 1]);
    // The same hint variable is passed to SPLVAL for every knot of this curve.
    int hint = 7;
    for (int p = 0; p < c.n; ++p) {
      double y, dy, rc;
      SPLVAL(c.n, c.x, c.coef, c.pole, c.x[p], y, dy, rc, hint);
      EXPECT_NEAR(y, c.y[p], 1e-13 * scale) << "knot " << p + 1;
    }
  }
  // A pole is raised at most once per pass, so the slowest fit took at least this many passes.
  std::printf("most raises of one pole: %d, so at least %d passes (%s)\n", most_raises,
              most_raises + 1, slowest);
  EXPECT_LT(most_raises, 2000);
}

}  // namespace
