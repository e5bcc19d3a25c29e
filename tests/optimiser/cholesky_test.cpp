#include "optimiser/cholesky.h"

#include <gtest/gtest.h>

#include <array>

namespace kvn::optimiser {
namespace {

// Factor and solve work on exact data of magnitude ~10: a few ulps of a double.
constexpr double kTight = 1e-12;

using M4 = std::array<double, 16>;  // 4 x 4, column by column
double& at(M4& a, int i, int j) { return a[(i - 1) + (j - 1) * 4]; }

TEST(Cholesky, IdentityFactorsToItselfAndSolvesTrivially) {
  M4 a{};
  for (int i = 1; i <= 4; ++i) at(a, i, i) = 1.0;
  std::array<double, 4> work{};
  std::array<int, 4> jpvt{7, 7, 7, 7};
  int info = -1;
  chfac(a.data(), 4, 4, work.data(), jpvt.data(), 0, info);
  EXPECT_EQ(info, 4);
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= j; ++i) EXPECT_EQ(at(a, i, j), i == j ? 1.0 : 0.0);
  EXPECT_EQ(jpvt, (std::array<int, 4>{7, 7, 7, 7}));  // not used without pivoting
  std::array<double, 4> b{1.5, -2.0, 3.25, 0.0};
  const auto b0 = b;
  chsol(a.data(), 4, 4, b.data());
  EXPECT_EQ(b, b0);
}

TEST(Cholesky, NonPositiveFirstPivotStopsAtOnce) {
  for (double a11 : {0.0, -2.0}) {
    SCOPED_TRACE(a11);
    // clang-format off
    M4 a{a11, 0, 0, 0,
         1,   2, 0, 0,
         1,   1, 3, 0,
         1,   1, 1, 4};
    // clang-format on
    const M4 a0 = a;
    std::array<double, 4> work{};
    int info = -1;
    chfac(a.data(), 4, 4, work.data(), nullptr, 0, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(a, a0);
  }
}

TEST(Cholesky, LeadingBlockPositiveDefiniteOnlyUpToOrderTwo) {
  // [[4, 2, *], [2, 5, *]] is positive definite; with a(3,3) = 1 the 3x3 block is not:
  // its Schur complement 1 - [1 3] B2^-1 [1 3]^T is negative.
  // clang-format off
  M4 a{4, 0, 0, 0,
       2, 5, 0, 0,
       1, 3, 1, 0,
       0, 0, 0, 9};
  // clang-format on
  std::array<double, 4> work{};
  int info = -1;
  chfac(a.data(), 4, 4, work.data(), nullptr, 0, info);
  EXPECT_EQ(info, 2);
  // R of the 2x2 block, by hand: r11 = 2, r12 = 1, r22 = 2; row 1 and 2 over all columns.
  EXPECT_NEAR(at(a, 1, 1), 2.0, kTight);
  EXPECT_NEAR(at(a, 1, 2), 1.0, kTight);
  EXPECT_NEAR(at(a, 2, 2), 2.0, kTight);
  EXPECT_NEAR(at(a, 1, 3), 0.5, kTight);            // 1 / 2
  EXPECT_NEAR(at(a, 2, 3), (3.0 - 0.5) / 2, kTight);  // (3 - r12 r13) / r22
  // The strictly lower triangle is never touched.
  EXPECT_EQ(at(a, 2, 1), 0.0);
  EXPECT_EQ(at(a, 4, 3), 0.0);
}

TEST(Cholesky, SolvesAPositiveDefiniteSystem) {
  // B = M^T M + I for an arbitrary M: symmetric positive definite.
  // clang-format off
  const double M[4][4] = {{1, 2, 0, -1},
                          {0, 3, 1,  2},
                          {2, -1, 4, 0},
                          {1, 0, -2, 3}};
  // clang-format on
  double B[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      B[i][j] = i == j ? 1.0 : 0.0;
      for (int k = 0; k < 4; ++k) B[i][j] += M[k][i] * M[k][j];
    }
  M4 a{};
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) at(a, i, j) = B[i - 1][j - 1];
  std::array<double, 4> work{};
  int info = -1;
  chfac(a.data(), 4, 4, work.data(), nullptr, 0, info);
  ASSERT_EQ(info, 4);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(work[k - 1], at(a, k, k));
  const std::array<double, 4> g{1.0, -2.0, 0.5, 3.0};
  std::array<double, 4> x = g;
  chsol(a.data(), 4, 4, x.data());
  for (int i = 0; i < 4; ++i) {
    double bx = 0.0;
    for (int j = 0; j < 4; ++j) bx += B[i][j] * x[j];
    EXPECT_NEAR(bx, g[i], kTight * 50);
  }
}

TEST(Cholesky, LeadingDimensionLargerThanOrder) {
  // A 2x2 system stored in a 3-row array: the third row is padding and stays untouched.
  // clang-format off
  std::array<double, 6> a{4, 99, 99,
                          2, 3, 99};
  // clang-format on
  std::array<double, 2> work{};
  int info = -1;
  chfac(a.data(), 3, 2, work.data(), nullptr, 0, info);
  ASSERT_EQ(info, 2);
  EXPECT_EQ(a[1], 99.0);
  EXPECT_EQ(a[2], 99.0);
  EXPECT_EQ(a[5], 99.0);
  std::array<double, 2> b{8.0, 7.0};  // [[4,2],[2,3]] x = b  =>  x = (1.25, 1.5)
  chsol(a.data(), 3, 2, b.data());
  EXPECT_NEAR(b[0], 1.25, kTight);
  EXPECT_NEAR(b[1], 1.5, kTight);
}

TEST(VectorOps, StridesAndDegenerateCounts) {
  const double x[6] = {1, 2, 3, 4, 5, 6};
  double y[6] = {10, 20, 30, 40, 50, 60};
  // Stride 2 over x (1, 3, 5) into y with stride 1.
  vaxpy(3, 2.0, x, 2, y, 1);
  EXPECT_EQ(y[0], 12);
  EXPECT_EQ(y[1], 26);
  EXPECT_EQ(y[2], 40);
  EXPECT_EQ(y[3], 40);
  // A negative stride walks from the far end: x(3), x(2), x(1) pair with y(1), y(2), y(3).
  const double a[3] = {1, 2, 3};
  const double b[3] = {100, 10, 1};
  EXPECT_EQ(vdot(3, a, -1, b, 1), 3 * 100 + 2 * 10 + 1 * 1);
  EXPECT_EQ(vdot(3, a, 1, b, 1), 100 + 20 + 3);
  EXPECT_EQ(vdot(0, a, 1, b, 1), 0.0);
  EXPECT_EQ(vdot(-2, a, 1, b, 1), 0.0);

  double y2[3] = {1, 1, 1};
  vaxpy(3, 0.0, a, 1, y2, 1);
  vaxpy(0, 5.0, a, 1, y2, 1);
  EXPECT_EQ(y2[0], 1);
  EXPECT_EQ(y2[2], 1);

  double p[4] = {1, 2, 3, 4};
  double q[2] = {-1, -2};
  vswap(2, p, 2, q, 1);  // p(1), p(3) <-> q(1), q(2)
  EXPECT_EQ(p[0], -1);
  EXPECT_EQ(p[2], -2);
  EXPECT_EQ(p[1], 2);
  EXPECT_EQ(q[0], 1);
  EXPECT_EQ(q[1], 3);
}

TEST(VectorOps, DotAddsInElementOrder) {
  // 1e16 + 1 - 1e16 is 0 in this order and 1 if summed otherwise.
  const double a[3] = {1e16, 1.0, -1e16};
  const double ones[3] = {1, 1, 1};
  EXPECT_EQ(vdot(3, a, 1, ones, 1), 0.0);
}

}  // namespace
}  // namespace kvn::optimiser
