// Globally convergent Broyden method for a square system F(X) = 0 of n <= 124 equations, written
// once for any residual: BROYDN drives it with the 124 lifting-line equations, tests with small
// systems of known roots.
//
// The method: a forward-difference Jacobian factored by Householder QR at every restart, rank-one
// updates of the QR factors between restarts, and a backtracking line search on f = 0.5 |F|^2
// with quadratic and cubic interpolation.  All storage is the fixed work space BroydenWork (only
// its leading n entries, and the leading n x n blocks of its matrices, are used); nothing is
// allocated and nothing is printed.  The statuses are those of BROYDN (kBroydenOk, kBroydenFailed).
#pragma once

#include <algorithm>
#include <cmath>

#include "solver/broyden_work.h"

namespace kvn::solver::broyden {

constexpr int kOk = 0;
constexpr int kFailed = -1;

// Converged when every |F(i)| is below this.
constexpr double kResidualTol = 2e-7;
constexpr int kMaxIterations = 200;
// Relative step below which the iteration has stalled; also the numerator of the smallest
// line-search factor.
constexpr double kStepTol = 1e-10;
// Spurious convergence: relative gradient of f below this is a local minimum of f, not a root;
// it is still accepted when the largest residual component is below kLooseResidualTol.
constexpr double kGradTol = 1e-8;
constexpr double kLooseResidualTol = 2e-6;
// Armijo sufficient-decrease factor, and the bounds of every backtracking reduction.
constexpr double kAlpha = 1e-6;
constexpr double kMaxReduction = 0.5;
constexpr double kMinReduction = 0.1;
// Forward-difference step relative to |X(j)|, and the step below which kDiffStep is used as is.
constexpr double kDiffStep = 1e-5;
constexpr double kDiffStepFloor = 1e-10;
// Relative noise level under which a component of the Broyden update is dropped.
constexpr double kUpdateNoise = 1e-10;
// Components larger than this multiple of the smallest probe magnitude are summed apart.
constexpr double kSplitFactor = 100.0;

// Sum of squares of v(1..n) in two partial sums (large components first, then the rest, each in
// index order), which keeps the small components from vanishing in a sum dominated by a few
// large ones.  The probe components are 2, 16 and 31 (the last station of each sail's first
// quarter); for a system of fewer than 31 equations the probes are clamped to n.
inline double SUMSQF(const Sol& v, int n) {
  const double tau =
      kSplitFactor * std::min({std::abs(v(std::min(2, n))), std::abs(v(std::min(16, n))),
                               std::abs(v(std::min(31, n)))});
  double big = 0, small = 0;
  for (int i = 1; i <= n; ++i) {
    const double sq = v(i) * v(i);
    if (std::abs(v(i)) > tau) {
      big += sq;
    } else {
      small += sq;
    }
  }
  return big + small;
}

// Largest of term(1..n) (each term >= 0), or NaN as soon as one term is not a number: std::max
// would drop it, and a residual that is not a number must never pass a tolerance test (every
// test "largest < tol" is false for NaN).
template <typename Term>
double largest(int n, Term term) {
  double m = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double v = term(i);
    if (std::isnan(v)) return v;
    m = std::max(m, v);
  }
  return m;
}

// Householder QR of the leading n x n block of A (= b.RQR): on return the reflection vectors are
// below and on the diagonal, c holds their scalars and d the diagonal of R.  Returns false when
// the matrix is singular (a column that is zero from its diagonal down, or a zero last pivot).
inline bool QRDCMP(BroydenWork& b, int n) {
  Mat124& A = b.RQR;
  for (int k = 1; k <= n - 1; ++k) {
    double scale = 0.0;
    for (int i = k; i <= n; ++i) scale = std::max(scale, std::abs(A(i, k)));
    if (scale == 0.0) {
      b.c(k) = 0.0;
      b.d(k) = 0.0;
      return false;
    }
    for (int i = k; i <= n; ++i) A(i, k) /= scale;
    double sum = 0.0;
    for (int i = k; i <= n; ++i) sum += A(i, k) * A(i, k);
    const double sigma = A(k, k) < 0.0 ? -std::sqrt(sum) : std::sqrt(sum);
    A(k, k) += sigma;
    b.c(k) = sigma * A(k, k);
    b.d(k) = -scale * sigma;
    for (int j = k + 1; j <= n; ++j) {
      double dot = 0.0;
      for (int i = k; i <= n; ++i) dot += A(i, k) * A(i, j);
      const double tau = dot / b.c(k);
      for (int i = k; i <= n; ++i) A(i, j) -= tau * A(i, k);
    }
  }
  b.d(n) = A(n, n);
  return b.d(n) != 0.0;
}

// One Jacobi rotation of rows i and i+1 of R (columns i..n) and of Q^T (all columns), chosen so
// that it annihilates b against a.
inline void ROTATE(BroydenWork& w, int n, int i, double a, double b) {
  double c, s;
  if (a == 0.0) {
    c = 0.0;
    s = b >= 0.0 ? 1.0 : -1.0;
  } else if (std::abs(a) > std::abs(b)) {
    const double q = b / a;
    c = std::copysign(1.0 / std::sqrt(1.0 + q * q), a);
    s = q * c;
  } else {
    const double q = a / b;
    s = std::copysign(1.0 / std::sqrt(1.0 + q * q), b);
    c = q * s;
  }
  Mat124& R = w.RQR;
  Mat124& QT = w.QTQR;
  for (int j = i; j <= n; ++j) {
    const double y = R(i, j), v = R(i + 1, j);
    R(i, j) = c * y - s * v;
    R(i + 1, j) = s * y + c * v;
  }
  for (int j = 1; j <= n; ++j) {
    const double y = QT(i, j), v = QT(i + 1, j);
    QT(i, j) = c * y - s * v;
    QT(i + 1, j) = s * y + c * v;
  }
}

// Rank-one update: afterwards Q^T and R (b.QTQR, b.RQR) are the QR factors of Q (R + t s^T),
// with t = b.t and s = b.s (t is overwritten).
inline void QRUPDT(BroydenWork& w, int n) {
  Sol& t = w.t;
  Mat124& R = w.RQR;
  int k = 1;
  for (int i = n; i >= 2; --i) {
    if (t(i) != 0.0) {
      k = i;
      break;
    }
  }
  for (int i = k - 1; i >= 1; --i) {
    ROTATE(w, n, i, t(i), -t(i + 1));
    if (t(i) == 0.0) {
      t(i) = std::abs(t(i + 1));
    } else if (std::abs(t(i)) > std::abs(t(i + 1))) {
      const double q = t(i + 1) / t(i);
      t(i) = std::abs(t(i)) * std::sqrt(1.0 + q * q);
    } else {
      const double q = t(i) / t(i + 1);
      t(i) = std::abs(t(i + 1)) * std::sqrt(1.0 + q * q);
    }
  }
  for (int j = 1; j <= n; ++j) R(1, j) += t(1) * w.s(j);
  for (int i = 1; i <= k - 1; ++i) ROTATE(w, n, i, R(i, i), -R(i + 1, i));
}

// The change of F over the last step that the factors do not predict, w = F - Fold - Q t with
// t = R s: w(i) = F(i) - Fold(i) - sum_j Q^T(j,i) t(j), the sum formed first and then subtracted.
// A component below the noise level kUpdateNoise (|F(i)| + |Fold(i)|) is set to 0.  Returns false
// when every component is 0 (the factors then stay as they are).
inline bool unpredicted_change(BroydenWork& b, int n) {
  const Mat124& QT = b.QTQR;
  bool any = false;
  for (int i = 1; i <= n; ++i) {
    double sum = 0.0;
    for (int j = 1; j <= n; ++j) sum += QT(j, i) * b.t(j);
    double v = b.FVEC(i) - b.Fold(i) - sum;
    if (std::abs(v) < kUpdateNoise * (std::abs(b.FVEC(i)) + std::abs(b.Fold(i)))) {
      v = 0.0;
    } else {
      any = true;
    }
    b.w(i) = v;
  }
  return any;
}

// Per-call state of the iteration that the line search shares with the main loop.
struct Iter {
  double f = 0, fold = 0, stpmax = 0;
  bool nondescent = false;
};

// Backtracking line search from xold along p (scaled down to stpmax when longer) on f.  Sets
// CHECK = kOk when the sufficient decrease f <= fold + kAlpha lambda slope was reached (X, F, f of
// the accepted point), kFailed when the factor fell below its floor (X = xold; F and f those of
// the rejected trial) or when p is no descent direction (nondescent set; X, F, f unchanged).
template <typename Resid>
void LNSRCH(BroydenWork& b, Sol& X, int n, Iter& it, Resid& resid, int& CHECK) {
  Sol& p = b.p;
  double norm = 0.0;
  for (int i = 1; i <= n; ++i) norm += p(i) * p(i);
  norm = std::sqrt(norm);
  if (norm > it.stpmax) {
    for (int i = 1; i <= n; ++i) p(i) *= it.stpmax / norm;
  }
  double slope = 0.0;
  for (int i = 1; i <= n; ++i) slope += b.g(i) * p(i);
  // A slope that is not negative (or not a number) gives no descent along p.
  if (!(slope < 0.0)) {
    it.nondescent = true;
    CHECK = kFailed;
    return;
  }
  CHECK = kOk;
  double test = 0.0;
  for (int i = 1; i <= n; ++i) {
    test = std::max(test, std::abs(p(i)) / std::max(std::abs(b.xold(i)), 1.0));
  }
  const double alamin = kStepTol / test;
  double alam = 1.0, alam2 = 0.0, f2 = 0.0;
  bool first = true;
  for (;;) {
    for (int i = 1; i <= n; ++i) X(i) = b.xold(i) + alam * p(i);
    resid(X, b.FVEC);
    it.f = 0.5 * SUMSQF(b.FVEC, n);
    if (alam < alamin) {
      for (int i = 1; i <= n; ++i) X(i) = b.xold(i);
      CHECK = kFailed;
      return;
    }
    if (it.f <= it.fold + kAlpha * alam * slope) return;
    double tmplam;
    if (first) {
      tmplam = -slope / (2.0 * (it.f - it.fold - slope));
      first = false;
    } else {
      const double rhs1 = it.f - it.fold - alam * slope;
      const double rhs2 = f2 - it.fold - alam2 * slope;
      const double a = (rhs1 / (alam * alam) - rhs2 / (alam2 * alam2)) / (alam - alam2);
      const double bb =
          (-alam2 * rhs1 / (alam * alam) + alam * rhs2 / (alam2 * alam2)) / (alam - alam2);
      if (a == 0.0) {
        tmplam = -slope / (2.0 * bb);
      } else {
        const double disc = bb * bb - 3.0 * a * slope;
        if (disc < 0.0) {
          tmplam = kMaxReduction * alam;
        } else if (bb <= 0.0) {
          tmplam = (-bb + std::sqrt(disc)) / (3.0 * a);
        } else {
          tmplam = -slope / (bb + std::sqrt(disc));
        }
      }
      // fmin: a trial value that is not a number (from a residual that is not finite) falls
      // back to the cap, so the search keeps shrinking instead of looping on NaN.
      tmplam = std::fmin(tmplam, kMaxReduction * alam);
    }
    alam2 = alam;
    f2 = it.f;
    alam = std::fmax(tmplam, kMinReduction * alam);
  }
}

// Restart of the factors at X with residual b.FVEC: forward-difference Jacobian (with the step
// that X(j) + h actually represents), its Householder QR, Q^T formed from the identity by the
// reflections, and R with its diagonal d and zeros below.  Returns false when the Jacobian is
// singular.  X is restored exactly.
template <typename Resid>
bool restart(BroydenWork& b, Sol& X, int n, Resid& resid) {
  Sol& F = b.FVEC;
  Mat124& R = b.RQR;
  Mat124& QT = b.QTQR;
  for (int j = 1; j <= n; ++j) {
    const double temp = X(j);
    double h = kDiffStep * std::abs(temp);
    if (h < kDiffStepFloor) h = kDiffStep;
    X(j) = temp + h;
    h = X(j) - temp;
    resid(X, b.FVEC2);
    X(j) = temp;
    for (int i = 1; i <= n; ++i) R(i, j) = (b.FVEC2(i) - F(i)) / h;
  }
  if (!QRDCMP(b, n)) return false;
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) QT(i, j) = 0.0;
    QT(j, j) = 1.0;
  }
  for (int k = 1; k <= n - 1; ++k) {
    if (b.c(k) == 0.0) continue;
    for (int col = 1; col <= n; ++col) {
      double dot = 0.0;
      for (int i = k; i <= n; ++i) dot += R(i, k) * QT(i, col);
      const double tau = dot / b.c(k);
      for (int i = k; i <= n; ++i) QT(i, col) -= tau * R(i, k);
    }
  }
  for (int i = 1; i <= n; ++i) {
    R(i, i) = b.d(i);
    for (int j = 1; j < i; ++j) R(i, j) = 0.0;
  }
  return true;
}

// Solves resid(X) = 0 for X(1..n), starting from X.  resid(const Sol& X, Sol& F) writes F(1..n).
// CHECK = kOk for an accepted solution, kFailed otherwise (see the statuses of BROYDN).
template <typename Resid>
void solve(BroydenWork& b, Sol& X, int n, double STPMX, Resid&& resid, int& CHECK) {
  Sol& F = b.FVEC;
  Mat124& R = b.RQR;
  Mat124& QT = b.QTQR;
  Iter it;

  auto largest_residual = [&] { return largest(n, [&](int i) { return std::abs(F(i)); }); };

  CHECK = kOk;
  resid(X, F);
  it.f = 0.5 * SUMSQF(F, n);
  double test = largest_residual();
  if (test < kResidualTol) return;

  double sum = 0.0;
  for (int i = 1; i <= n; ++i) sum += X(i) * X(i);
  it.stpmax = STPMX * std::max(std::sqrt(sum), static_cast<double>(n));
  // Floor of f in the gradient test: half the number of equations.
  const double ffloor = 0.5 * static_cast<double>(n);

  bool restrt = true;
  for (int its = 1; its <= kMaxIterations; ++its) {
    if (restrt) {
      if (!restart(b, X, n, resid)) {
        CHECK = kFailed;
        return;
      }
    } else {
      // Broyden update of the factors from the last step s and change of F.
      for (int i = 1; i <= n; ++i) b.s(i) = X(i) - b.xold(i);
      for (int i = 1; i <= n; ++i) {
        double v = 0.0;
        for (int j = i; j <= n; ++j) v += R(i, j) * b.s(j);
        b.t(i) = v;
      }
      if (unpredicted_change(b, n)) {
        for (int i = 1; i <= n; ++i) {
          double v = 0.0;
          for (int j = 1; j <= n; ++j) v += QT(i, j) * b.w(j);
          b.t(i) = v;
        }
        const double den = SUMSQF(b.s, n);
        for (int i = 1; i <= n; ++i) b.s(i) /= den;
        QRUPDT(b, n);
        for (int i = 1; i <= n; ++i) {
          b.d(i) = R(i, i);
          if (b.d(i) == 0.0) {
            CHECK = kFailed;
            return;
          }
        }
      }
    }

    // Newton step p = -R^-1 Q^T F and gradient g = R^T Q^T F of f.
    for (int i = 1; i <= n; ++i) {
      double v = 0.0;
      for (int j = 1; j <= n; ++j) v += QT(i, j) * F(j);
      b.p(i) = -v;
    }
    for (int i = 1; i <= n; ++i) {
      double v = 0.0;
      for (int j = 1; j <= i; ++j) v -= R(j, i) * b.p(j);
      b.g(i) = v;
    }
    for (int i = 1; i <= n; ++i) {
      b.xold(i) = X(i);
      b.Fold(i) = F(i);
    }
    it.fold = it.f;
    b.p(n) /= b.d(n);
    for (int i = n - 1; i >= 1; --i) {
      double v = b.p(i);
      for (int j = i + 1; j <= n; ++j) v -= R(i, j) * b.p(j);
      b.p(i) = v / b.d(i);
    }

    LNSRCH(b, X, n, it, resid, CHECK);

    if (it.nondescent) {
      CHECK = kFailed;
    } else {
      test = largest_residual();
      if (test < kResidualTol) {
        CHECK = kOk;
        return;
      }
    }

    if (CHECK == kFailed) {
      if (restrt) return;
      // den is NaN when f is (std::max returns its first argument), and so is gtest then.
      const double den = std::max(it.f, ffloor);
      const double gtest =
          largest(n, [&](int i) { return std::abs(b.g(i)) * std::max(std::abs(X(i)), 1.0) / den; });
      if (gtest < kGradTol) {
        CHECK = test < kLooseResidualTol ? kOk : kFailed;
        return;
      }
      restrt = true;
    } else {
      restrt = false;
      const double stest = largest(
          n, [&](int i) { return std::abs(X(i) - b.xold(i)) / std::max(std::abs(X(i)), 1.0); });
      if (stest < kStepTol) {
        CHECK = kFailed;
        return;
      }
    }
  }
  CHECK = kFailed;
}

}  // namespace kvn::solver::broyden
