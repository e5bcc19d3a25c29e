// Quasi-Newton direction and model update.
#include <gtest/gtest.h>

#include <cmath>

#include "optimiser/boxopt.h"
#include "test_objective.h"

namespace kvn::optimiser {
namespace {

using kvn::testing::OptimState;
using kvn::testing::vec;

constexpr double kRound = 1e-12;  // rounding of 4x4 products of values of order 1

// Addresses a model of order n stored column by column with leading dimension n at the front of
// the 16-entry array. For example, n = 2 puts (2, 1) at index 2 and (1, 2) at index 3, not in a 4
// x 4 corner.
double& H(FArray<double, 1, 16>& m, int n, int i, int j) { return m((i - 1) + (j - 1) * n + 1); }

// The root-mean-square length that qndir compares with the scale h.
double rms(int n, const Vec4& v) {
  double s = 0;
  for (int i = 1; i <= n; ++i) s += v(i) * v(i);
  return std::sqrt(s / n);
}

// hess aliases the state's model array, so set writes the matrix that qndir and qnupdt read and
// overwrite. tol is fixed at the value inpchk would set.
struct ModelFixture {
  OptimState t;
  State& s = t.s;
  FArray<double, 1, 16>& hess = s.box.hess;
  ModelFixture() { s.box.tol = 1e-12; }
  void set(int n, const double (&m)[4][4]) {
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) H(hess, n, i, j) = m[i - 1][j - 1];
  }
};

// option 0 with the identity gives d along -g. Its RMS length (about 0.0129 here) is below h =
// 0.1, so d is lengthened to RMS 0.1, and the zero component stays zero.
TEST(Direction, SteepestDescentLengthenedToTheScale) {
  ModelFixture f;
  ident(3, f.hess.data());
  Vec4 d;
  const Vec4 g = vec(0.01, -0.02, 0.0);
  qndir(f.s, 3, g, 0.1, f.hess.data(), 0, 0, kReportUnit, d);
  EXPECT_NEAR(rms(3, d), 0.1, kRound);
  const double k = d(1) / -g(1);
  EXPECT_GT(k, 0);
  EXPECT_NEAR(d(2), -k * g(2), kRound);
  EXPECT_EQ(d(3), 0.0);
  // A longer direction is not shortened.
  const Vec4 big = vec(3.0, -4.0, 1.0);
  // For (3, -4, 1) the RMS is about 2.94, far above 0.1, so option 2 with an identity inverse
  // returns exactly -g.
  qndir(f.s, 3, big, 0.1, f.hess.data(), 2, 0, kReportUnit, d);
  EXPECT_EQ(d(1), -3.0);
  EXPECT_EQ(d(2), 4.0);
}

// option 1 solves B d = -g. The checks on hess show that the factorisation leaves the stored B
// unchanged for later updates.
TEST(Direction, HessianModelSolvesAndKeepsTheModel) {
  ModelFixture f;
  // clang-format off
  const double B[4][4] = {{4, 1, 0, 0},
                          {1, 3, 0, 0},
                          {0, 0, 2, 0},
                          {0, 0, 0, 1}};
  // clang-format on
  f.set(4, B);
  const Vec4 g = vec(5.0, 4.0, 2.0, -3.0);  // B (1, 1, 1, -3) = g
  Vec4 d;
  qndir(f.s, 4, g, 1e-3, f.hess.data(), 1, 0, kReportUnit, d);
  EXPECT_NEAR(d(1), -1.0, kRound);
  EXPECT_NEAR(d(2), -1.0, kRound);
  EXPECT_NEAR(d(3), -1.0, kRound);
  EXPECT_NEAR(d(4), 3.0, kRound);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(H(f.hess, 4, i, j), B[i - 1][j - 1]);
}

// The eigenvalues of [[1, 2], [2, 1]] are 3 and -1, so factoring fails. d becomes -g (RMS above
// 0.01, so not lengthened) and the model becomes the identity. The message reaches the caller's
// unit from writ 1 and the console only above writ 10.
TEST(Direction, IndefiniteHessianModelFallsBackAndResets) {
  for (int writ : {0, 1, 11}) {
    SCOPED_TRACE(writ);
    ModelFixture f;
    std::ostringstream unit;
    f.s.box.caller_unit = &unit;
    const double B[4][4] = {{1, 2, 0, 0}, {2, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    f.set(2, B);
    Vec4 d;
    qndir(f.s, 2, vec(1.0, -2.0), 0.01, f.hess.data(), 1, writ, 6, d);
    EXPECT_EQ(d(1), -1.0);
    EXPECT_EQ(d(2), 2.0);
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) EXPECT_EQ(H(f.hess, 2, i, j), i == j ? 1.0 : 0.0);
    EXPECT_EQ(unit.str(), writ >= 1 ? " B not positive definite\n" : "");
    EXPECT_EQ(f.t.out.str(), writ > 10 ? " B not positive definite\n" : "");
  }
}

// The inverse model maps g = (0.5, 0) to zero, so the direction falls back to -g. With RMS about
// 0.354, above h = 0.01, it is not lengthened.
TEST(Direction, SingularInverseModelFallsBackToSteepestDescent) {
  ModelFixture f;
  const double Hm[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  f.set(2, Hm);
  Vec4 d;
  qndir(f.s, 2, vec(0.5, 0.0), 0.01, f.hess.data(), 2, 0, kReportUnit, d);
  EXPECT_LT(d(1), 0.0);
  EXPECT_EQ(d(2), 0.0);
  EXPECT_NEAR(rms(2, d), 0.5 / std::sqrt(2.0), kRound);
}

// rflag 1 with all points interior: no active set change, so no reset. The update must also keep
// the inverse model symmetric.
TEST(Update, BFGSSatisfiesTheSecantEquation) {
  // Interior points: no active variable, so H+ y = s must hold exactly (the BFGS property).
  ModelFixture f;
  const double H0[4][4] = {{2, 0.5, 0, 0.1}, {0.5, 1, 0.2, 0}, {0, 0.2, 1.5, 0}, {0.1, 0, 0, 1}};
  f.set(4, H0);
  const Vec4 z = vec(0.3, 0.4, 0.5, 0.6);
  const Vec4 zn = vec(0.35, 0.38, 0.52, 0.61);
  const Vec4 g = vec(0.4, -0.2, 0.1, 0.3);
  const Vec4 gn = vec(0.5, -0.3, 0.15, 0.32);
  qnupdt(f.s, 4, z, zn, g, gn, 2, 1, f.hess.data(), 0, kReportUnit);
  for (int i = 1; i <= 4; ++i) {
    double hy = 0;
    for (int j = 1; j <= 4; ++j) hy += H(f.hess, 4, i, j) * (gn(j) - g(j));
    EXPECT_NEAR(hy, zn(i) - z(i), kRound);
    for (int j = 1; j <= 4; ++j) EXPECT_NEAR(H(f.hess, 4, i, j), H(f.hess, 4, j, i), kRound);
  }
}

// option 1 updates B itself, so the secant check is B+ s = y rather than H+ y = s.
TEST(Update, SR1SatisfiesTheSecantEquation) {
  ModelFixture f;
  ident(3, f.hess.data());
  const Vec4 z = vec(0.3, 0.4, 0.5);
  const Vec4 zn = vec(0.32, 0.37, 0.55);
  const Vec4 g = vec(0.4, -0.2, 0.1);
  const Vec4 gn = vec(0.3, -0.5, 0.2);
  qnupdt(f.s, 3, z, zn, g, gn, 1, 1, f.hess.data(), 0, kReportUnit);
  for (int i = 1; i <= 3; ++i) {
    double bs = 0;
    for (int j = 1; j <= 3; ++j) bs += H(f.hess, 3, i, j) * (zn(j) - z(j));
    EXPECT_NEAR(bs, gn(i) - g(i), kRound);
  }
}

// With s = (0.1, 0) and y = (0.1, 0), y - B s is zero, so the denominator is zero and the identity
// is kept exactly.
TEST(Update, SR1SkipsATinyDenominator) {
  ModelFixture f;
  ident(2, f.hess.data());
  // y = B s exactly: w = 0, sigma = 0.
  qnupdt(f.s, 2, vec(0.5, 0.5), vec(0.6, 0.5), vec(0.1, 0.1), vec(0.2, 0.1), 1, 1, f.hess.data(),
         0, kReportUnit);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(H(f.hess, 2, i, j), i == j ? 1.0 : 0.0);
}

// With s.y = 0 the BFGS update is replaced by the identity. The message follows the same writ
// rules as in qndir.
TEST(Update, BFGSRestartsOnNonPositiveCurvature) {
  for (int writ : {0, 1, 11}) {
    SCOPED_TRACE(writ);
    ModelFixture f;
    std::ostringstream unit;
    f.s.box.caller_unit = &unit;
    const double H0[4][4] = {{3, 1, 0, 0}, {1, 2, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    f.set(2, H0);
    // s = (0.1, 0), y = (0, 1): s.y = 0 exactly.
    qnupdt(f.s, 2, vec(0.5, 0.5), vec(0.6, 0.5), vec(0.1, 0.1), vec(0.1, 1.1), 2, 1,
           f.hess.data(), writ, 6);
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) EXPECT_EQ(H(f.hess, 2, i, j), i == j ? 1.0 : 0.0);
    const char* msg = " inverse Hessian not positive definite, restart update with identity\n";
    EXPECT_EQ(unit.str(), writ >= 1 ? msg : "");
    EXPECT_EQ(f.t.out.str(), writ > 10 ? msg : "");
  }
}

TEST(Update, ActiveVariablesAndResets) {
  // Variable 1 moves between the interior and its lower bound, where its gradient points out of
  // the cube (active); variable 2 stays interior.  s.y > 0 in every case.
  const double H0[4][4] = {{2, 0.5, 0, 0}, {0.5, 3, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  struct Case {
    const char* name;
    double z1, zn1, g1, gn1;
    int rflag;
  };
  // clang-format off
  const Case enters{"enters",       0.2, 0.0, 0.5, 0.3, 0};
  const Case leaves{"leaves",       0.0, 0.2, 0.5, 0.7, 0};
  const Case stays {"stays active", 0.0, 0.0, 0.5, 0.6, 1};
  // clang-format on
  auto run = [&](ModelFixture& f, const Case& c, int rflag) {
    f.set(2, H0);
    qnupdt(f.s, 2, vec(c.z1, 0.5), vec(c.zn1, 0.6), vec(c.g1, -0.1), vec(c.gn1, 0.1), 2, rflag,
           f.hess.data(), 0, kReportUnit);
  };
  auto is_identity = [](ModelFixture& f) {
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j)
        if (H(f.hess, 2, i, j) != (i == j ? 1.0 : 0.0)) return false;
    return true;
  };
  for (const Case* c : {&enters, &leaves}) {
    SCOPED_TRACE(c->name);
    ModelFixture f;
    run(f, *c, 1);  // a change of the active set resets the model
    EXPECT_TRUE(is_identity(f));
  }
  {
    SCOPED_TRACE("enters, no reset: unit row and column, updated rest");
    ModelFixture f;
    // Entering the active set without a reset gives variable 1 a unit row and column, and the free
    // block is still updated.
    run(f, enters, 2);
    EXPECT_EQ(H(f.hess, 2, 1, 1), 1.0);
    EXPECT_EQ(H(f.hess, 2, 1, 2), 0.0);
    EXPECT_EQ(H(f.hess, 2, 2, 1), 0.0);
    EXPECT_NE(H(f.hess, 2, 2, 2), 3.0);
  }
  {
    // After leaving, row and column 1 are rebuilt by the update itself, so H(1,1) is no longer 1.
    SCOPED_TRACE("leaves, no reset: BFGS from the model with row and column 1 zeroed");
    ModelFixture f;
    run(f, leaves, 2);
    // No unit row afterwards; the update alone satisfies the secant equation H+ y = s.
    const Vec4 y = vec(leaves.gn1 - leaves.g1, 0.2);
    const Vec4 sd = vec(leaves.zn1 - leaves.z1, 0.1);
    for (int i = 1; i <= 2; ++i)
      EXPECT_NEAR(H(f.hess, 2, i, 1) * y(1) + H(f.hess, 2, i, 2) * y(2), sd(i), kRound);
    EXPECT_NE(H(f.hess, 2, 1, 1), 1.0);
  }
  {
    SCOPED_TRACE("stays active: unit row, secant on the free variable");
    ModelFixture f;
    // For the free variable y2 = 0.1 - (-0.1) = 0.2 and s2 = 0.1, so the secant condition gives
    // H(2,2) = 0.5.
    run(f, stays, 1);
    EXPECT_EQ(H(f.hess, 2, 1, 1), 1.0);
    EXPECT_EQ(H(f.hess, 2, 1, 2), 0.0);
    EXPECT_NEAR(H(f.hess, 2, 2, 2) * 0.2, 0.1, kRound);
  }
}

// Even with rflag 2 and a valid step, option 0 overwrites the model with the identity.
TEST(Update, NoModelIsAlwaysTheIdentity) {
  ModelFixture f;
  const double H0[4][4] = {{2, 0.5, 0, 0}, {0.5, 3, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  f.set(2, H0);
  qnupdt(f.s, 2, vec(0.3, 0.5), vec(0.4, 0.6), vec(0.5, -0.1), vec(0.6, 0.1), 0, 2,
         f.hess.data(), 0, kReportUnit);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(H(f.hess, 2, i, j), i == j ? 1.0 : 0.0);
}

}  // namespace
}  // namespace kvn::optimiser
