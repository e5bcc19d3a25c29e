// Quasi-Newton model of BOXOPT: identity, search direction and update with active bounds.
#include <cmath>

#include "optimiser/boxopt.h"
#include "optimiser/cholesky.h"
#include "optimiser/report_util.h"
#include "shared/format.h"

namespace kvn::optimiser {

namespace {

// Values of opt1: 0 keeps the identity, 1 keeps an SR1 model matrix that qndir factors and solves,
// 2 keeps a BFGS inverse that qndir multiplies by -g.
constexpr int kModelNone = 0;
constexpr int kModelSR1 = 1;
constexpr int kModelBFGS = 2;
// Value of rflag that resets the model whenever the active set changes between the two points.
constexpr int kResetOnActiveChange = 1;

// Element (i, j) of an n x n matrix stored column by column with leading dimension n.
double& at(double* a, int n, int i, int j) { return a[(i - 1) + (j - 1) * n]; }

// 1 when variable i sits on a bound of the cube and -q points out of it there.
int active(double p, double q, double tol) {
  // E.g. p = 0 with q = 0.3: the step -q would leave the cube below 0, so the variable counts as
  // active.
  return ((p < tol && q > 0.0) || (p > 1.0 - tol && q < 0.0)) ? 1 : 0;
}

// Decouples variable i, so its direction component equals -g(i) whether the model is solved or
// multiplied.
void unit_row_and_column(double* hess, int n, int i) {
  for (int j = 1; j <= n; ++j) {
    at(hess, n, i, j) = 0.0;
    at(hess, n, j, i) = 0.0;
  }
  at(hess, n, i, i) = 1.0;
}

}  // namespace

void ident(int n, double* hess) {
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) at(hess, n, i, j) = i == j ? 1.0 : 0.0;
}

void qndir(State& s, int n, const Vec4& g, double h, double* hess, int opt1, int writ, int unit,
           Vec4& d) {
  BoxoptBlocks& b = s.box;
  if (opt1 == kModelSR1) {
    // chfac overwrites hess with its factor, so the matrix is kept in bcopy and put back after the
    // solve.
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) b.bcopy(i, j) = at(hess, n, i, j);
    int info = 0;
    chfac(hess, n, n, b.chwork.data(), b.ipvt.data(), 0, info);
    for (int i = 1; i <= n; ++i) d(i) = -g(i);
    // All n columns were positive definite; otherwise d stays -g and the model restarts from the
    // identity.
    if (info >= n) {
      chsol(hess, n, n, d.data());
      for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) at(hess, n, i, j) = b.bcopy(i, j);
    } else {
      if (report_level(writ) >= 1) {
        fmt::write_free(report_unit(s, unit), {"B not positive definite"});
        if (writ > 10) fmt::write_free(s.io.con(), {"B not positive definite"});
      }
      ident(n, hess);
    }
  } else {
    for (int i = 1; i <= n; ++i) {
      double sum = 0.0;
      for (int j = 1; j <= n; ++j) sum += at(hess, n, i, j) * g(j);
      d(i) = -sum;
    }
  }
  double delta = rms(n, d);
  if (delta == 0.0) {
    // A singular model can annihilate the gradient: fall back to steepest descent.
    for (int i = 1; i <= n; ++i) d(i) = -g(i);
    delta = rms(n, d);
  }
  // Short directions are lengthened to RMS length h, e.g. delta = 0.01 with h = 0.1 scales d by
  // 10; longer ones are kept as they are.
  if (delta < h && delta > 0.0)
    for (int i = 1; i <= n; ++i) d(i) = h * d(i) / delta;
}

void qnupdt(State& s, int n, const Vec4& z, const Vec4& znew, const Vec4& g, const Vec4& gnew,
            int opt1, int rflag, double* hess, int writ, int unit) {
  BoxoptBlocks& b = s.box;
  const double tol = b.tol;
  int changed = 0;
  // y = gnew - g and s = znew - z drive the update; the active sets at both points decide resets
  // and decoupling.
  for (int i = 1; i <= n; ++i) {
    b.iact(i) = active(z(i), g(i), tol);
    b.iactn(i) = active(znew(i), gnew(i), tol);
    b.ydif(i) = gnew(i) - g(i);
    b.sdif(i) = znew(i) - z(i);
    if (b.iact(i) != b.iactn(i)) changed = 1;
  }
  // Rows and columns of variables active at the old point are zeroed, diagonal included, so the
  // products with s or y below ignore those entries.
  for (int i = 1; i <= n; ++i) {
    if (b.iact(i) != 1) continue;
    for (int j = 1; j <= n; ++j) {
      at(hess, n, i, j) = 0.0;
      at(hess, n, j, i) = 0.0;
    }
  }
  const Vec4& y = b.ydif;
  const Vec4& sd = b.sdif;
  Vec4& w = b.wupd;
  if (opt1 == kModelNone || (changed == 1 && rflag == kResetOnActiveChange)) {
    ident(n, hess);
  } else if (opt1 == kModelSR1) {
    // SR1: w = y - B s and sigma = w^T s; B gains w w^T / sigma only when |sigma| exceeds tol,
    // otherwise B is left as it is.
    double sigma = 0.0;
    for (int i = 1; i <= n; ++i) {
      double bs = 0.0;
      for (int j = 1; j <= n; ++j) bs += at(hess, n, i, j) * sd(j);
      w(i) = y(i) - bs;
      sigma += w(i) * sd(i);
    }
    if (std::fabs(sigma) > tol) {
      for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
          b.upd1(i, j) = w(i) * w(j);
          at(hess, n, i, j) += b.upd1(i, j) / sigma;
        }
    }
  } else if (opt1 == kModelBFGS) {
    double ys = 0.0;
    for (int i = 1; i <= n; ++i) ys += sd(i) * y(i);
    // Without positive curvature y^T s the inverse update could lose positive definiteness, so the
    // inverse restarts from the identity.
    if (ys <= 0.0) {
      if (writ >= 1) {
        fmt::write_free(report_unit(s, unit),
                        {"inverse Hessian not positive ", "definite, restart update with identity"});
        if (writ > 10)
          fmt::write_free(s.io.con(), {"inverse Hessian not positive ",
                                       "definite, restart update with identity"});
      }
      ident(n, hess);
    } else {
      // With w = H y and c = 1 + y^T H y / y^T s, H gains (c s s^T - w s^T - s w^T) / y^T s.
      double wy = 0.0;
      for (int i = 1; i <= n; ++i) {
        double hy = 0.0;
        for (int j = 1; j <= n; ++j) hy += at(hess, n, i, j) * y(j);
        w(i) = hy;
        wy += w(i) * y(i);
      }
      const double c = 1.0 + wy / ys;
      for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
          b.upd1(i, j) = c * sd(i) * sd(j);
          b.upd2(i, j) = sd(j) * w(i);
        }
      for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i)
          at(hess, n, i, j) += (b.upd1(i, j) - b.upd2(i, j) - b.upd2(j, i)) / ys;
    }
  }
  // Variables active at the new point get a unit row and column for the next direction.
  for (int i = 1; i <= n; ++i)
    if (b.iactn(i) == 1) unit_row_and_column(hess, n, i);
}

}  // namespace kvn::optimiser
