// Least-squares straight line, and least-squares polynomial built from polynomials orthonormal
// over the data points (three-term recurrence) with their power coefficients carried along, so
// that the normal equations are never formed.
#include "rig/lsqfit.h"

#include <cmath>

#include "shared/farray.h"

namespace kvn::rig {

void LINFIT(const double* X, const double* Y, int N, double& A, double& B) {
  double sx = 0.0;
  double sy = 0.0;
  for (int i = 0; i < N; ++i) {
    sx += X[i];
    sy += Y[i];
  }
  const double xmean = sx / N;
  double stt = 0.0;
  double sty = 0.0;
  for (int i = 0; i < N; ++i) {
    const double t = X[i] - xmean;
    stt += t * t;
    sty += t * Y[i];
  }
  B = sty / stt;
  A = (sy - sx * B) / N;
}

void POLFIT(int& M, int N, const double* X, const double* Y, double* COEF, double& SIG) {
  const int deg = M;
  // Values at the points 0..N-1 of the current (pc) and previous (pp) orthonormal polynomial,
  // fitted values (fit); power coefficients 0..M of the current (ac) and previous (bp) polynomial
  // and of the result (c).  M <= N-1, so every row fits in kMaxFitPoints.
  using Row = FArray<double, 0, kMaxFitPoints - 1>;
  Row pc, pp, fit, ac, bp, c;
  for (int i = 0; i < N; ++i) pp(i) = 0.0;
  for (int j = 0; j <= deg; ++j) ac(j) = bp(j) = c(j) = 0.0;

  const double rootn = std::sqrt(static_cast<double>(N));
  double alpha = 0.0;
  double gamma = 0.0;
  for (int i = 0; i < N; ++i) {
    pc(i) = 1.0 / rootn;
    alpha += X[i] * pc(i) * pc(i);
    gamma += Y[i] * pc(i);
  }
  ac(0) = 1.0 / rootn;
  c(0) = gamma / rootn;
  for (int i = 0; i < N; ++i) fit(i) = gamma * pc(i);
  double beta = rootn;  // multiplies only the zero previous values in the first pass
  SIG = 0.0;

  for (int k = 0; k < deg; ++k) {
    // next polynomial: (x - alpha) p_k - beta p_(k-1), normalised over the points
    double nu2 = 0.0;
    for (int i = 0; i < N; ++i) {
      const double r = (X[i] - alpha) * pc(i) - beta * pp(i);
      pp(i) = pc(i);
      pc(i) = r;
      nu2 += r * r;
    }
    const double nu = std::sqrt(nu2);
    double alpha_next = 0.0;
    gamma = 0.0;
    for (int i = 0; i < N; ++i) {
      pc(i) /= nu;
      alpha_next += X[i] * pc(i) * pc(i);
      gamma += Y[i] * pc(i);
    }
    // power coefficients of the new polynomial, highest first so that a(j-1) is still old
    for (int j = k + 1; j >= 0; --j) {
      const double old = ac(j);
      const double lower = j > 0 ? ac(j - 1) : 0.0;
      ac(j) = (lower - alpha * old - beta * bp(j)) / nu;
      bp(j) = old;
    }
    double ss = 0.0;
    for (int i = 0; i < N; ++i) {
      fit(i) += gamma * pc(i);
      const double e = fit(i) - Y[i];
      ss += e * e;
    }
    for (int j = 0; j <= deg; ++j) c(j) += gamma * ac(j);
    SIG = std::sqrt(ss / (N - 2));
    alpha = alpha_next;
    beta = nu;
  }

  for (int j = 0; j <= deg; ++j) COEF[j] = c(j);
  COEF[deg + 1] = 0.0;
  M = deg + 1;
}

}  // namespace kvn::rig
