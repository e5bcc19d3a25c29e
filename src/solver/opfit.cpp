// Least-squares polynomial fits over the station heights by discrete orthonormal polynomials
// (three-term recurrence on the given abscissae; no normal equations are formed).
#include <algorithm>
#include <cmath>

#include "solver/spikes.h"

namespace kvn::solver {

namespace {

// Largest number of points a fit takes: one solution vector.
constexpr int kMaxPoints = 124;
// Degree of the roughness fits of the penalty, and their fixed divisors.
constexpr int kRoughDegree = 4;
constexpr int kMainRoughPoints = 29;
constexpr double kMainRoughDivisor = 27.0;
constexpr double kJibRoughDivisor = 29.0;

using Work = FArray<double, 1, kMaxPoints>;

// Degree of a fit of degree d through n points: at most n - 1, the polynomial through them all
// (a headsail with its clew near the head has only 2 to 4 stations).
int fit_degree(int d, int n) { return std::min(d, n - 1); }

// Fits the polynomial of degree d < n through (t(i), y(i)), i = 1..n, into fit; returns the sum
// of squared residuals.  Needs at least d + 1 distinct abscissae.
double orthofit(int d, int n, const double* t, const double* y, double* fit) {
  Work p, pprev, q;
  const double p0 = 1.0 / std::sqrt(static_cast<double>(n));
  for (int i = 1; i <= n; ++i) {
    p(i) = p0;
    pprev(i) = 0.0;
    fit[i - 1] = 0.0;
  }
  double bk = std::sqrt(static_cast<double>(n));
  for (int k = 0; k <= d; ++k) {
    double ak = 0.0, ck = 0.0;
    for (int i = 1; i <= n; ++i) {
      ak += t[i - 1] * p(i) * p(i);
      ck += y[i - 1] * p(i);
    }
    for (int i = 1; i <= n; ++i) fit[i - 1] += ck * p(i);
    if (k == d) break;
    double norm = 0.0;
    for (int i = 1; i <= n; ++i) {
      q(i) = (t[i - 1] - ak) * p(i) - bk * pprev(i);
      norm += q(i) * q(i);
    }
    bk = std::sqrt(norm);
    for (int i = 1; i <= n; ++i) {
      pprev(i) = p(i);
      p(i) = q(i) / bk;
    }
  }
  double ss = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double r = fit[i - 1] - y[i - 1];
    ss += r * r;
  }
  return ss;
}

}  // namespace

void OPFIT(int& M, int N, const double* T, const double* Y, double* YF, double& SIG) {
  const int d = fit_degree(std::max(M, 1), N);
  const double ss = orthofit(d, N, T, Y, YF);
  // Divisor N - 2, but at least 1 so that 2 points give SIG = 0.
  SIG = std::sqrt(ss / std::max(N - 2, 1));
  M = d + 1;
}

void OPRESM(const double* T, const double* Y, double& R) {
  FArray<double, 1, kMainRoughPoints> fit;
  R = orthofit(kRoughDegree, kMainRoughPoints, T, Y, fit.ptr(1)) / kMainRoughDivisor;
}

void OPRESJ(int N, const double* T, const double* Y, double& R) {
  Work fit;
  // The divisor is 29 whatever N is.
  R = orthofit(fit_degree(kRoughDegree, N), N, T, Y, fit.ptr(1)) / kJibRoughDivisor;
}

}  // namespace kvn::solver
