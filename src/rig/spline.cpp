// Interpolating rational spline: on interval i (knots i and i+1), with h = X(i+1) - X(i),
// t = (x - X(i))/h, u = 1 - t and p = P(i),
//   s(x) = C1 u + C2 t + C3 u^3/(1 + p t) + C4 t^3/(1 + p u).
// The fit solves for the knot second derivatives M with a tridiagonal system and raises the pole
// parameters until every interior M agrees in sign with the data's second difference.
#include "rig/spline.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kvn::rig {

namespace {

// Raising passes of the pole iteration before the fit gives up with kSplinePolesUnsettled.
constexpr int kMaxPasses = 2000;
// Raising one pole parameter: p := kPoleGrowth p + kPoleStep, so n raises give 1.03^n - 1.
constexpr double kPoleGrowth = 1.03;
constexpr double kPoleStep = 0.03;
// Radius of curvature reported where the spline is straight.
constexpr double kStraightRadius = 10000.0;
// Knot counts up to this size take their work space from the stack.
constexpr int kStackKnots = 64;

// One-based views of the caller's arrays.
struct Coef {
  double* c;
  double& operator()(int r, int i) const { return c[(r - 1) + 4 * (i - 1)]; }
};
struct CoefC {
  const double* c;
  double operator()(int r, int i) const { return c[(r - 1) + 4 * (i - 1)]; }
};

inline double q_of(double p) { return (p + 3.0) * p + 3.0; }

// The fit proper, with the work space w of 3 N reals: h(i), r(k), and the elimination factor
// gamma(k) that is afterwards reused for the raised pole of interval k.  During the fit the
// column C(., k) holds row k of the system: lower, diagonal, upper, and then M(k).
void fit(int N, const double* X, const double* Y, double* Cp, double* P, int& IERR, double* w) {
  auto x = [X](int i) { return X[i - 1]; };
  auto y = [Y](int i) { return Y[i - 1]; };
  double* h = w;            // h[i-1], i = 1..N-1
  double* r = w + N;        // r[k-1], k = 1..N
  double* aux = w + 2 * N;  // gamma[k-1] during the solve, raised pole afterwards
  Coef C{Cp};

  bool bad = false;
  for (int i = 1; i <= N - 1; ++i) {
    h[i - 1] = x(i + 1) - x(i);
    if (!(h[i - 1] > 0.0)) bad = true;  // also catches a difference that is not a number
  }
  if (bad) {
    IERR = kSplineNotIncreasing;
    return;
  }
  IERR = kSplineOk;

  r[0] = 0.0;
  r[N - 1] = 0.0;
  for (int k = 2; k <= N - 1; ++k) {
    r[k - 1] = 2.0 * ((y(k + 1) - y(k)) / h[k - 1] - (y(k) - y(k - 1)) / h[k - 2]);
  }
  for (int i = 1; i <= N - 1; ++i) P[i - 1] = 0.0;

  for (int pass = 1;; ++pass) {
    // Rows of the system; natural ends M(1) = M(N) = 0.
    C(1, 1) = 0.0;
    C(2, 1) = 1.0;
    C(3, 1) = 0.0;
    C(1, N) = 0.0;
    C(2, N) = 1.0;
    C(3, N) = 0.0;
    for (int k = 2; k <= N - 1; ++k) {
      const double pl = P[k - 2];
      const double pr = P[k - 1];
      const double wl = h[k - 2] / q_of(pl);
      const double wr = h[k - 1] / q_of(pr);
      C(1, k) = wl;
      C(2, k) = (2.0 + pl) * wl + (2.0 + pr) * wr;
      C(3, k) = wr;
    }

    // Elimination without pivoting (the system is diagonally dominant); z(k) is kept in C(4, k)
    // and overwritten by M(k) in the back substitution.
    double beta = C(2, 1);
    C(4, 1) = r[0] / beta;
    for (int k = 2; k <= N; ++k) {
      const double gamma = C(3, k - 1) / beta;
      aux[k - 1] = gamma;
      beta = C(2, k) - C(1, k) * gamma;
      C(4, k) = (r[k - 1] - C(1, k) * C(4, k - 1)) / beta;
    }
    for (int k = N - 1; k >= 1; --k) C(4, k) -= aux[k] * C(4, k + 1);

    // Raise the poles of both intervals beside every interior knot whose second derivative
    // disagrees in sign with the second difference (a not-a-number product disagrees too).
    // Each interval is raised at most once per pass, from this pass's value.
    for (int i = 1; i <= N - 1; ++i) aux[i - 1] = P[i - 1];
    bool raised = false;
    for (int j = 2; j <= N - 1; ++j) {
      const double prod = C(4, j) * r[j - 1];
      if (prod < 0.0 || std::isnan(prod)) {
        aux[j - 2] = kPoleGrowth * P[j - 2] + kPoleStep;
        aux[j - 1] = kPoleGrowth * P[j - 1] + kPoleStep;
        raised = true;
      }
    }
    if (pass > kMaxPasses) {
      IERR = kSplinePolesUnsettled;
      return;
    }
    if (!raised) break;
    for (int i = 1; i <= N - 1; ++i) P[i - 1] = aux[i - 1];
  }

  // Coefficients from the last pass's poles and second derivatives (M sits in C(4, .)).
  for (int i = 1; i <= N - 1; ++i) {
    const double mi = C(4, i);
    const double mj = C(4, i + 1);
    const double g = h[i - 1] * h[i - 1] / (2.0 * q_of(P[i - 1]));
    C(3, i) = mi * g;
    C(4, i) = mj * g;
    C(1, i) = y(i) - C(3, i);
    C(2, i) = y(i + 1) - C(4, i);
  }
}

}  // namespace

void SPLFIT(int N, const double* X, const double* Y, double* C, double* P, int& IERR) {
  if (N <= kStackKnots) {
    std::array<double, 3 * kStackKnots> w;
    fit(N, X, Y, C, P, IERR, w.data());
  } else {
    std::vector<double> w(3 * static_cast<std::size_t>(N));
    fit(N, X, Y, C, P, IERR, w.data());
  }
}

void SPLVAL(int N, const double* X, const double* C, const double* P, double XE, double& Y,
            double& DY, double& RC, int& I) {
#ifdef KVN_BOUNDS_CHECK
  if (I < 1 || I > N) {
    std::fprintf(stderr, "SPLVAL: interval hint %d outside 1..%d\n", I, N);
    std::abort();
  }
#endif
  auto x = [X](int i) { return X[i - 1]; };
  const bool ascending = x(1) < x(N);
  // XE lies before knot j along the table's direction, and knot j lies at or before XE.
  auto before = [&](int j) { return ascending ? XE < x(j) : XE >= x(j); };
  auto reached = [&](int j) { return ascending ? x(j) <= XE : x(j) > XE; };

  int jlo;
  int jhi;
  if (before(I)) {
    // hunt downwards from the hint
    jhi = I;
    int step = 1;
    jlo = jhi - step;
    while (jlo >= 1 && before(jlo)) {
      jhi = jlo;
      step *= 2;
      jlo = jhi - step;
      if (jlo < 1) jlo = 0;
    }
  } else {
    // hunt upwards from the hint
    jlo = I;
    int step = 1;
    jhi = jlo + 1;
    while (jhi <= N && reached(jhi)) {
      jlo = jhi;
      step *= 2;
      jhi = jlo + step;
      if (jhi > N) jhi = N + 1;
    }
  }
  while (jhi - jlo > 1) {
    const int jm = (jlo + jhi) / 2;
    if (ascending ? x(jm) < XE : x(jm) >= XE) {
      jlo = jm;
    } else {
      jhi = jm;
    }
  }
  const int i = jlo < 1 ? 1 : (jlo > N - 1 ? N - 1 : jlo);
  I = i;

  const double h = x(i + 1) - x(i);
  const double t = (XE - x(i)) / h;
  const double u = 1.0 - t;
  const double p = P[i - 1];
  const double* c = C + 4 * (i - 1);
  const double c1 = c[0], c2 = c[1], c3 = c[2], c4 = c[3];
  const double dt = 1.0 + p * t;  // denominator of the u^3 term
  const double du = 1.0 + p * u;  // denominator of the t^3 term
  const double p1 = 1.0 + p;

  Y = c1 * u + c2 * t + c3 * u * u * u / dt + c4 * t * t * t / du;
  DY = (c2 - c1 + c3 * u * u * (2.0 * p * u - 3.0 * p1) / (dt * dt) -
        c4 * t * t * (2.0 * p * t - 3.0 * p1) / (du * du)) /
       h;
  const double d2 =
      (c4 * t * (6.0 * (p1 * p1 - p * p1 * t) + 2.0 * p * p * t * t) / (du * du * du) +
       c3 * u * (6.0 * (p1 * p1 - p * p1 * u) + 2.0 * p * p * u * u) / (dt * dt * dt)) /
      (h * h);
  if (d2 == 0.0) {
    RC = kStraightRadius;
  } else {
    const double g = 1.0 + DY * DY;
    RC = -(g * std::sqrt(g)) / d2;
  }
}

void SPLVLC(int N, const double* X, const double* C, const double* P, double XE, double& Y,
            double& DY, double& RC, int& I) {
  const double xn = X[N - 1];
  const double xe = (XE > xn) ? xn : XE;  // a point that is not a number stays as it is
  SPLVAL(N, X, C, P, xe, Y, DY, RC, I);
}

}  // namespace kvn::rig
