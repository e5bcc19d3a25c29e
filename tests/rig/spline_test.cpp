// Rational spline: fit status, interpolation, agreement with an independently solved natural cubic
// spline, pole raising, interval search and the clamped evaluation.
#include "rig/spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using kvn::rig::kSplineNotIncreasing;
using kvn::rig::kSplineOk;
using kvn::rig::kSplinePolesUnsettled;
using kvn::rig::SPLFIT;
using kvn::rig::SPLVAL;
using kvn::rig::SPLVLC;

// Values that should agree to rounding of a few operations on O(1) numbers.
constexpr double kRound = 1e-12;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Fit {
  std::vector<double> x, y, c, p;
  int ierr = -99;
  explicit Fit(std::vector<double> xs, std::vector<double> ys)
      : x(std::move(xs)), y(std::move(ys)), c(4 * x.size(), 0.0), p(x.size(), 0.0) {
    SPLFIT(n(), x.data(), y.data(), c.data(), p.data(), ierr);
  }
  int n() const { return static_cast<int>(x.size()); }
  struct Val {
    double y, dy, rc;
    int i;
  };
  Val at(double xe, int hint = 1) const {
    Val v{0, 0, 0, hint};
    SPLVAL(n(), x.data(), c.data(), p.data(), xe, v.y, v.dy, v.rc, v.i);
    return v;
  }
};

// Natural cubic spline solved directly (dense Gaussian elimination with partial pivoting on the
// textbook system h(k-1)/6 M(k-1) + (h(k-1)+h(k))/3 M(k) + h(k)/6 M(k+1) = slope jump), evaluated
// with the textbook formula.  Independent of the routine under test.
struct NaturalCubic {
  std::vector<double> x, y, m;
  NaturalCubic(const std::vector<double>& xs, const std::vector<double>& ys) : x(xs), y(ys) {
    const int n = static_cast<int>(x.size());
    std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
    a[0][0] = 1.0;
    a[n - 1][n - 1] = 1.0;
    for (int k = 1; k < n - 1; ++k) {
      const double h0 = x[k] - x[k - 1], h1 = x[k + 1] - x[k];
      a[k][k - 1] = h0 / 6.0;
      a[k][k] = (h0 + h1) / 3.0;
      a[k][k + 1] = h1 / 6.0;
      a[k][n] = (y[k + 1] - y[k]) / h1 - (y[k] - y[k - 1]) / h0;
    }
    for (int col = 0; col < n; ++col) {
      int piv = col;
      for (int r = col + 1; r < n; ++r)
        if (std::fabs(a[r][col]) > std::fabs(a[piv][col])) piv = r;
      std::swap(a[col], a[piv]);
      for (int r = col + 1; r < n; ++r) {
        const double f = a[r][col] / a[col][col];
        for (int cc = col; cc <= n; ++cc) a[r][cc] -= f * a[col][cc];
      }
    }
    m.assign(n, 0.0);
    for (int r = n - 1; r >= 0; --r) {
      double s = a[r][n];
      for (int cc = r + 1; cc < n; ++cc) s -= a[r][cc] * m[cc];
      m[r] = s / a[r][r];
    }
  }
  // value, slope and second derivative at xe inside [x(0), x(n-1)]
  void eval(double xe, double& v, double& d, double& d2) const {
    int i = 0;
    while (i < static_cast<int>(x.size()) - 2 && xe > x[i + 1]) ++i;
    const double h = x[i + 1] - x[i], a = (x[i + 1] - xe) / h, b = (xe - x[i]) / h;
    v = a * y[i] + b * y[i + 1] + ((a * a * a - a) * m[i] + (b * b * b - b) * m[i + 1]) * h * h / 6;
    d = (y[i + 1] - y[i]) / h - (3 * a * a - 1) / 6 * h * m[i] + (3 * b * b - 1) / 6 * h * m[i + 1];
    d2 = a * m[i] + b * m[i + 1];
  }
};

// Number of raises behind a pole parameter: p = 1.03^n - 1.
int raises(double p) { return static_cast<int>(std::lround(std::log1p(p) / std::log(1.03))); }

TEST(Splfit, ConvexDataWithoutPolesIsTheNaturalCubicSpline) {
  // Convex data on uneven knots: every second difference is positive, so no pole is raised.
  // clang-format off
  const std::vector<double> xs = {0.0, 0.3, 0.5, 1.1, 1.4, 2.0, 2.2, 3.0};
  // clang-format on
  std::vector<double> ys;
  for (double x : xs) ys.push_back(std::exp(x));
  const Fit f(xs, ys);
  ASSERT_EQ(f.ierr, kSplineOk);
  for (int i = 0; i < f.n() - 1; ++i) EXPECT_EQ(f.p[i], 0.0) << "interval " << i + 1;

  const NaturalCubic ref(xs, ys);
  for (double xe = 0.0; xe <= 3.0; xe += 0.0625) {
    SCOPED_TRACE(xe);
    double v, d, d2;
    ref.eval(xe, v, d, d2);
    const auto s = f.at(xe, 4);
    EXPECT_NEAR(s.y, v, 1e-12 * 20);
    EXPECT_NEAR(s.dy, d, 1e-11 * 20);
    const double rc = d2 == 0.0 ? 10000.0 : -std::pow(1 + d * d, 1.5) / d2;
    EXPECT_NEAR(s.rc, rc, 1e-9 * std::fabs(rc) + 1e-9);
  }
}

TEST(Splfit, StraightLineDataGiveTheBrokenLine) {
  struct Case {
    const char* name;
    std::vector<double> x;
    double a, b;  // y = a + b x
  };
  // clang-format off
  const Case cases[] = {
      {"two knots", {1.0, 4.0}, 2.0, -0.5},
      {"uneven knots", {-2.0, -1.5, 0.0, 0.25, 3.0, 7.5}, 0.25, 1.75},
      {"flat", {0.0, 1.0, 2.0, 3.0}, 3.0, 0.0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> ys;
    for (double x : c.x) ys.push_back(c.a + c.b * x);
    const Fit f(c.x, ys);
    ASSERT_EQ(f.ierr, kSplineOk);
    for (int i = 0; i < f.n() - 1; ++i) {
      EXPECT_EQ(f.p[i], 0.0);
      EXPECT_NEAR(f.c[4 * i + 2], 0.0, kRound);
      EXPECT_NEAR(f.c[4 * i + 3], 0.0, kRound);
    }
    // inside, at the knots and beyond both ends (the end intervals extrapolate)
    const double lo = c.x.front(), hi = c.x.back(), span = hi - lo;
    for (double xe = lo - 0.5 * span; xe <= hi + 0.5 * span; xe += span / 16) {
      SCOPED_TRACE(xe);
      const auto s = f.at(xe, 1);
      EXPECT_NEAR(s.y, c.a + c.b * xe, 1e-12 * 10);
      EXPECT_NEAR(s.dy, c.b, 1e-12 * 10);
      EXPECT_EQ(s.rc, 10000.0);
    }
    EXPECT_EQ(f.at(lo - span).i, 1);
    EXPECT_EQ(f.at(hi + span).i, f.n() - 1);
  }
}

// A step with a sharp bend at each shoulder: the cubic spline overshoots, so poles are raised.
struct StepFixture : ::testing::Test {
  // clang-format off
  const std::vector<double> xs = {0, 1, 2, 3, 3.5, 4, 5, 6, 7};
  const std::vector<double> ys = {0, 0, 0, 0.1, 1, 1.9, 2, 2, 2};
  // clang-format on
  Fit f{xs, ys};
};

TEST_F(StepFixture, PolesRiseUntilEveryCurvatureAgreesWithTheData) {
  ASSERT_EQ(f.ierr, kSplineOk);
  int most = 0;
  for (int i = 0; i < f.n() - 1; ++i) {
    const int n = raises(f.p[i]);
    EXPECT_NEAR(f.p[i], std::pow(1.03, n) - 1.0, 1e-12 * (1 + f.p[i])) << "interval " << i + 1;
    most = std::max(most, n);
  }
  EXPECT_GT(most, 0) << "the cubic spline of this step overshoots; some pole must rise";

  for (int k = 1; k < f.n() - 1; ++k) {
    SCOPED_TRACE(k + 1);
    const double d2data =
        (ys[k + 1] - ys[k]) / (xs[k + 1] - xs[k]) - (ys[k] - ys[k - 1]) / (xs[k] - xs[k - 1]);
    const auto s = f.at(xs[k], 1);
    EXPECT_NEAR(s.y, ys[k], kRound);
    // RC = -(1 + DY^2)^1.5 / D2: a bend upwards (positive second difference) has RC < 0
    if (d2data > 0) {
      EXPECT_LT(s.rc, 0.0);
    } else if (d2data < 0) {
      EXPECT_GT(s.rc, 0.0);
    }
  }
}

TEST_F(StepFixture, ValueSlopeAndCurvatureAreContinuousAtTheKnots) {
  constexpr double kDx = 1e-7;  // one-sided points this close differ by O(kDx) in every output
  for (int k = 1; k < f.n() - 1; ++k) {
    SCOPED_TRACE(k + 1);
    const auto l = f.at(xs[k] - kDx, 1), r = f.at(xs[k] + kDx, f.n());
    EXPECT_EQ(l.i, k);
    EXPECT_EQ(r.i, k + 1);
    EXPECT_NEAR(l.y, r.y, 1e-5);
    EXPECT_NEAR(l.dy, r.dy, 1e-5);
    // curvature 1/RC (RC may be 10000 or large where the data are flat)
    EXPECT_NEAR(1.0 / l.rc, 1.0 / r.rc, 1e-4);
  }
}

TEST_F(StepFixture, AnyHintGivesTheSameResult) {
  for (double xe = -1.0; xe <= 8.0; xe += 0.37) {
    SCOPED_TRACE(xe);
    const auto ref = f.at(xe, 1);
    for (int hint = 1; hint <= f.n(); ++hint) {
      const auto s = f.at(xe, hint);
      EXPECT_EQ(s.i, ref.i) << "hint " << hint;
      EXPECT_EQ(s.y, ref.y);
      EXPECT_EQ(s.dy, ref.dy);
      EXPECT_EQ(s.rc, ref.rc);
    }
  }
  // The value-only evaluation is SPLVAL's value, bit for bit, with the same interval.
  for (double xe = -1.0; xe <= 8.0; xe += 0.13) {
    for (int hint = 1; hint <= f.n(); ++hint) {
      const auto s = f.at(xe, hint);
      int i = hint;
      EXPECT_EQ(kvn::rig::spline_value(f.n(), f.x.data(), f.c.data(), f.p.data(), xe, i), s.y);
      EXPECT_EQ(i, s.i);
    }
  }
  // A point on a knot may end on either side of it, with the same value.
  for (int k = 0; k < f.n(); ++k)
    for (int hint = 1; hint <= f.n(); ++hint) EXPECT_NEAR(f.at(xs[k], hint).y, ys[k], kRound);
}

TEST(Splfit, ZeroSecondDifferenceNeverRaisesAPole) {
  // Knots 2..4 lie on a line (second difference exactly 0); the natural spline still bends there.
  const Fit f({0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 0});
  ASSERT_EQ(f.ierr, kSplineOk);
  // Only knot 5 has a non-zero second difference (negative); its M is negative without poles.
  for (int i = 0; i < f.n() - 1; ++i) EXPECT_EQ(f.p[i], 0.0);
  // the spline does bend at the straight-data knot 4 (so a sign test there would have failed)
  EXPECT_NE(f.at(3.0, 1).rc, 10000.0);
}

TEST(Splfit, AbscissaeThatDoNotIncreaseLeaveTheArraysUntouched) {
  struct Case {
    const char* name;
    std::vector<double> x;
  };
  // clang-format off
  const Case cases[] = {
      {"equal first pair", {1, 1, 2, 3}},
      {"fault in last interval", {0, 1, 2, 3, 2.5}},
      {"decreasing", {3, 2, 1, 0}},
      {"not a number", {0, 1, kNaN, 3}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.x.size());
    std::vector<double> y(n, 1.0), cc(4 * n, 7.0), p(n, 5.0);
    int ierr = -99;
    SPLFIT(n, c.x.data(), y.data(), cc.data(), p.data(), ierr);
    EXPECT_EQ(ierr, kSplineNotIncreasing);
    for (double v : cc) EXPECT_EQ(v, 7.0);
    for (double v : p) EXPECT_EQ(v, 5.0);
  }
}

TEST(Splfit, OrdinateThatIsNotANumberNeverSettles) {
  // Every sign test fails on a NaN product, so the poles rise on every pass until the limit.
  const Fit f({0, 1, 2, 3}, {0, 1, kNaN, 0});
  EXPECT_EQ(f.ierr, kSplinePolesUnsettled);
  // P keeps the poles of the last (2001st) solution: 2000 raises.
  EXPECT_EQ(raises(f.p[0]), 2000);
}

TEST(Splval, DescendingTableIsSearchedTheOtherWay) {
  // A spline over descending abscissae is the mirror image of one over ascending ones: fit over
  // -x, then negate the knots (every interval then has h < 0, t and u are unchanged).
  const Fit mirrored({-4, -3, -2, -1, 0}, {16, 9, 4, 1, 0});
  ASSERT_EQ(mirrored.ierr, kSplineOk);
  Fit desc = mirrored;
  for (double& v : desc.x) v = -v;  // 4, 3, 2, 1, 0
  for (double xe = -0.6; xe <= 4.6; xe += 0.3) {
    SCOPED_TRACE(xe);
    const auto ref = mirrored.at(-xe, 1);
    for (int hint = 1; hint <= desc.n(); ++hint) {
      const auto s = desc.at(xe, hint);
      EXPECT_EQ(s.i, ref.i) << "hint " << hint;
      EXPECT_NEAR(s.y, ref.y, kRound * 16);
      EXPECT_NEAR(s.dy, -ref.dy, kRound * 16);
      EXPECT_NEAR(s.rc, ref.rc, 1e-9 * std::fabs(ref.rc));
    }
  }
}

TEST(Splvlc, HoldsThePointAtTheLastKnot) {
  const Fit f({0, 1, 2, 3, 4}, {0, 1, 4, 9, 16});
  ASSERT_EQ(f.ierr, kSplineOk);
  auto vlc = [&](double xe, int hint) {
    Fit::Val v{0, 0, 0, hint};
    SPLVLC(f.n(), f.x.data(), f.c.data(), f.p.data(), xe, v.y, v.dy, v.rc, v.i);
    return v;
  };
  const auto end = f.at(4.0, 4);
  for (double xe : {4.0, 4.5, 100.0}) {
    SCOPED_TRACE(xe);
    const auto v = vlc(xe, 1);
    EXPECT_EQ(v.i, 4);
    EXPECT_EQ(v.y, end.y);
    EXPECT_EQ(v.dy, end.dy);
    EXPECT_EQ(v.rc, end.rc);
  }
  for (double xe : {-1.0, 0.5, 3.9}) {
    const auto a = vlc(xe, 2), b = f.at(xe, 2);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.i, b.i);
  }
  EXPECT_TRUE(std::isnan(vlc(kNaN, 1).y));
}

}  // namespace
