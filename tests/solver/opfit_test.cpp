// Orthogonal-polynomial least-squares fits and the roughness measures of the penalty.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "solver/spikes.h"

namespace kvn::solver {
namespace {

// Station heights of a 29-point block: unevenly spaced, like the cosine-spaced stations.
std::vector<double> heights(int n) {
  std::vector<double> t(n);
  for (int i = 0; i < n; ++i) t[i] = 12.0 * (1.0 - std::cos(3.14159 * (i + 0.5) / (2.0 * n)));
  return t;
}

TEST(Opfit, PolynomialsUpToTheDegreeAreReproduced) {
  // clang-format off
  const struct { int M; int N; double c[4]; } cases[] = {
    {3, 29, {0.4, -0.2, 0.03, -0.001}},
    {3, 26, {-1.0, 0.0, 0.0, 0.002}},
    {1, 10, {2.0, 0.5, 0, 0}},
    {0, 10, {2.0, -0.5, 0, 0}},   // degree 0 asks for a line
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "M = " << c.M << ", N = " << c.N);
    const auto t = heights(c.N);
    std::vector<double> y(c.N), yf(c.N, -99.0);
    for (int i = 0; i < c.N; ++i) y[i] = ((c.c[3] * t[i] + c.c[2]) * t[i] + c.c[1]) * t[i] + c.c[0];
    int M = c.M;
    double sig = -1;
    OPFIT(M, c.N, t.data(), y.data(), yf.data(), sig);
    EXPECT_EQ(M, std::max(c.M, 1) + 1);
    EXPECT_NEAR(sig, 0.0, 1e-10);
    for (int i = 0; i < c.N; ++i) EXPECT_NEAR(yf[i], y[i], 1e-10) << "i = " << i;
  }
}

TEST(Opfit, CubicFitAgreesWithNormalEquations) {
  // Independent check: the least-squares cubic from the normal equations (solved by Gaussian
  // elimination in long double) on data that no cubic fits.
  const int N = 29;
  const auto t = heights(N);
  std::vector<double> y(N), yf(N);
  for (int i = 0; i < N; ++i) y[i] = std::sin(0.4 * t[i]) + 0.1 * std::cos(3.0 * i);
  long double A[4][5] = {};
  for (int i = 0; i < N; ++i) {
    long double p[4] = {1, t[i], t[i] * t[i], t[i] * t[i] * t[i]};
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) A[r][c] += p[r] * p[c];
      A[r][4] += p[r] * y[i];
    }
  }
  for (int k = 0; k < 4; ++k) {
    for (int r = k + 1; r < 4; ++r) {
      const long double f = A[r][k] / A[k][k];
      for (int c = k; c < 5; ++c) A[r][c] -= f * A[k][c];
    }
  }
  long double b[4];
  for (int k = 3; k >= 0; --k) {
    long double v = A[k][4];
    for (int c = k + 1; c < 4; ++c) v -= A[k][c] * b[c];
    b[k] = v / A[k][k];
  }
  int M = 3;
  double sig = 0;
  OPFIT(M, N, t.data(), y.data(), yf.data(), sig);
  double ss = 0;
  for (int i = 0; i < N; ++i) {
    const double ref = static_cast<double>(((b[3] * t[i] + b[2]) * t[i] + b[1]) * t[i] + b[0]);
    EXPECT_NEAR(yf[i], ref, 1e-9) << "i = " << i;
    ss += (ref - y[i]) * (ref - y[i]);
  }
  EXPECT_NEAR(sig, std::sqrt(ss / (N - 2)), 1e-9);
}

TEST(Opres, RoughnessDivisorsAreFixed) {
  // A quartic plus +-e alternating noise: the same noise on 29, 25 and 31 points.  OPRESM
  // divides by 27; OPRESJ by 29 whatever N is; a quartic alone gives 0.
  for (int N : {25, 29, 31}) {
    SCOPED_TRACE(N);
    const auto t = heights(N);
    std::vector<double> y(N);
    for (int i = 0; i < N; ++i) y[i] = 0.3 - 0.1 * t[i] + 0.001 * std::pow(t[i], 4);
    double R = -1;
    OPRESJ(N, t.data(), y.data(), R);
    EXPECT_NEAR(R, 0.0, 1e-12);
    // Residual sum of squares of the noisy data, from the cubic-and-up fit of OPFIT with M = 4.
    for (int i = 0; i < N; ++i) y[i] += (i % 2 ? 0.01 : -0.01);
    std::vector<double> yf(N);
    int M = 4;
    double sig = 0;
    OPFIT(M, N, t.data(), y.data(), yf.data(), sig);
    const double ss = sig * sig * (N - 2);
    OPRESJ(N, t.data(), y.data(), R);
    EXPECT_NEAR(R, ss / 29.0, 1e-14);
    if (N == 29) {
      OPRESM(t.data(), y.data(), R);
      EXPECT_NEAR(R, ss / 27.0, 1e-14);
    }
  }
}

TEST(Opfit, FewPointsAreInterpolated) {
  // A headsail with its clew at station 1 to 3 leaves 2 to 4 stations: the cubic of OPFIT and
  // the quartic of OPRESJ drop to degree N - 1 and pass through every point, with a finite SIG
  // (divisor max(N - 2, 1)) and a roughness of 0.
  for (int N : {2, 3, 4}) {
    SCOPED_TRACE(N);
    const auto t = heights(N);
    std::vector<double> y(N), yf(N, -99.0);
    for (int i = 0; i < N; ++i) y[i] = std::sin(0.4 * t[i]) + 0.3 * std::cos(2.0 * i);
    int M = 3;
    double sig = -1;
    OPFIT(M, N, t.data(), y.data(), yf.data(), sig);
    EXPECT_EQ(M, std::min(3, N - 1) + 1);
    EXPECT_TRUE(std::isfinite(sig));
    EXPECT_NEAR(sig, 0.0, 1e-12);
    for (int i = 0; i < N; ++i) EXPECT_NEAR(yf[i], y[i], 1e-12) << "i = " << i;
    double R = -1;
    OPRESJ(N, t.data(), y.data(), R);
    EXPECT_TRUE(std::isfinite(R));
    EXPECT_NEAR(R, 0.0, 1e-14);
  }
}

TEST(Opfit, ConstantDistribution) {
  const auto t = heights(12);
  std::vector<double> y(12, 3.25), yf(12);
  int M = 3;
  double sig = -1;
  OPFIT(M, 12, t.data(), y.data(), yf.data(), sig);
  for (double v : yf) EXPECT_NEAR(v, 3.25, 1e-12);
  EXPECT_NEAR(sig, 0.0, 1e-12);
}

}  // namespace
}  // namespace kvn::solver
