// Least-squares line and polynomial against closed-form and direct normal-equation solutions.
#include "rig/lsqfit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

// Every allocation of this test binary is counted, so a test can show that a routine makes none.
namespace {
long g_allocations = 0;
}  // namespace

void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using kvn::rig::LINFIT;
using kvn::rig::POLFIT;

// Coefficients of well-scaled data (|x| <= 2, |y| <= 10) agree to a few hundred roundings.
constexpr double kCoefTol = 1e-11;

// Least-squares polynomial of degree m from the normal equations, solved with partial pivoting.
std::vector<double> normal_equations(const std::vector<double>& x, const std::vector<double>& y,
                                     int m) {
  const int n = m + 1;
  std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
  for (std::size_t p = 0; p < x.size(); ++p) {
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c) a[r][c] += std::pow(x[p], r + c);
      a[r][n] += std::pow(x[p], r) * y[p];
    }
  }
  for (int col = 0; col < n; ++col) {
    int piv = col;
    for (int r = col + 1; r < n; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[piv][col])) piv = r;
    std::swap(a[col], a[piv]);
    for (int r = col + 1; r < n; ++r) {
      const double f = a[r][col] / a[col][col];
      for (int c = col; c <= n; ++c) a[r][c] -= f * a[col][c];
    }
  }
  std::vector<double> coef(n);
  for (int r = n - 1; r >= 0; --r) {
    double s = a[r][n];
    for (int c = r + 1; c < n; ++c) s -= a[r][c] * coef[c];
    coef[r] = s / a[r][r];
  }
  return coef;
}

double poly(const std::vector<double>& c, double x) {
  double v = 0.0;
  for (std::size_t j = c.size(); j-- > 0;) v = v * x + c[j];
  return v;
}

struct PolResult {
  std::vector<double> coef;
  double sig;
  int m_out;
};
PolResult polfit(int m, const std::vector<double>& x, const std::vector<double>& y) {
  PolResult r{std::vector<double>(m + 2, -99.0), -99.0, m};
  POLFIT(r.m_out, static_cast<int>(x.size()), x.data(), y.data(), r.coef.data(), r.sig);
  return r;
}

TEST(Linfit, MatchesTheClosedFormLine) {
  struct Case {
    const char* name;
    std::vector<double> x, y;
  };
  // clang-format off
  const Case cases[] = {
      {"collinear", {0, 1, 2}, {1, 3, 5}},
      {"two points", {-1.5, 2.5}, {4.0, -2.0}},
      {"scattered", {0.1, 0.4, 0.45, 1.2, 1.9, 2.0, 3.3}, {2.0, 2.9, 2.7, 4.1, 6.2, 5.8, 9.0}},
      {"offset abscissae", {1000.0, 1000.5, 1001.0, 1002.0}, {1.0, 1.4, 2.1, 2.9}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < n; ++i) {
      sx += c.x[i], sy += c.y[i], sxx += c.x[i] * c.x[i], sxy += c.x[i] * c.y[i];
    }
    const double b = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double a = (sy - b * sx) / n;
    double A = 0, B = 0;
    LINFIT(c.x.data(), c.y.data(), n, A, B);
    // the textbook formula loses digits on the offset abscissae; 1e-7 covers it there
    EXPECT_NEAR(B, b, 1e-7 * (1 + std::fabs(b)));
    EXPECT_NEAR(A + B * c.x[0], a + b * c.x[0], 1e-7 * (1 + std::fabs(a + b * c.x[0])));
  }
  double A = 0, B = 0;
  const double x[] = {0, 1, 2}, y[] = {1, 3, 5};
  LINFIT(x, y, 3, A, B);
  EXPECT_DOUBLE_EQ(A, 1.0);
  EXPECT_DOUBLE_EQ(B, 2.0);
}

TEST(Polfit, AgreesWithTheNormalEquations) {
  // Twelve uneven points in [-1, 2] with a smooth, non-polynomial ordinate.
  std::vector<double> x, y;
  for (int i = 0; i < 12; ++i) {
    const double xi = -1.0 + 3.0 * (i + 0.3 * std::sin(i)) / 11.0;
    x.push_back(xi);
    y.push_back(std::exp(0.7 * xi) + std::cos(3 * xi));
  }
  for (int m = 1; m <= 5; ++m) {
    SCOPED_TRACE(m);
    const auto ref = normal_equations(x, y, m);
    const auto r = polfit(m, x, y);
    EXPECT_EQ(r.m_out, m + 1);
    for (int j = 0; j <= m; ++j) EXPECT_NEAR(r.coef[j], ref[j], kCoefTol * 10) << "x^" << j;
    EXPECT_EQ(r.coef[m + 1], 0.0);
    double ss = 0;
    for (std::size_t i = 0; i < x.size(); ++i) ss += std::pow(poly(ref, x[i]) - y[i], 2);
    EXPECT_NEAR(r.sig, std::sqrt(ss / (x.size() - 2)), 1e-10);
  }
}

TEST(Polfit, ExactPolynomialDataAreReturned) {
  struct Case {
    const char* name;
    std::vector<double> x;
    std::vector<double> c;  // the polynomial the ordinates come from
    int m;
  };
  // clang-format off
  const Case cases[] = {
      {"cubic from 7 points", {-2, -1.2, -0.3, 0.4, 1.0, 1.7, 2.0}, {0.5, -1.0, 2.0, 0.75}, 3},
      {"cubic interpolated, N = 4", {-1, 0, 0.5, 2}, {1.0, 0.0, -3.0, 1.25}, 3},
      {"quadratic interpolated, N = 3", {0, 1, 3}, {2.0, -1.0, 0.5}, 2},
      {"constant", {0, 0.5, 1.5, 2.0, 3.0}, {-4.25, 0, 0, 0}, 3},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> y;
    for (double xi : c.x) y.push_back(poly(c.c, xi));
    const auto r = polfit(c.m, c.x, y);
    EXPECT_EQ(r.m_out, c.m + 1);
    for (int j = 0; j <= c.m; ++j) {
      const double want = j < static_cast<int>(c.c.size()) ? c.c[j] : 0.0;
      EXPECT_NEAR(r.coef[j], want, kCoefTol * 10) << "x^" << j;
    }
    EXPECT_EQ(r.coef[c.m + 1], 0.0);
    // a residual of zero within rounding, computed with the divisor N-2 (N = 4 divides by 2)
    EXPECT_TRUE(std::isfinite(r.sig));
    EXPECT_NEAR(r.sig, 0.0, 1e-12 * 10);
  }
}

TEST(Polfit, AllocatesNothing) {
  // The largest fits the program makes: up to 34 foot points, a cubic, and the interpolating
  // polynomial of degree N - 1 that the coefficient rows must also hold.
  std::vector<double> x, y;
  for (int i = 0; i < 34; ++i) {
    x.push_back(-1.0 + 2.0 * i / 33.0);
    y.push_back(std::cos(2.0 * x.back()));
  }
  double coef[35];
  double sig = 0;
  for (int m0 : {3, 33}) {
    SCOPED_TRACE(m0);
    int m = m0;
    const long before = g_allocations;
    POLFIT(m, 34, x.data(), y.data(), coef, sig);
    EXPECT_EQ(g_allocations, before);
    EXPECT_EQ(m, m0 + 1);
    EXPECT_TRUE(std::isfinite(sig));
  }
}

}  // namespace
