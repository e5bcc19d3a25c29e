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

namespace {

// Interval search from the hint I (a knot index 1..N): hunts from I in steps that double, then
// bisects.  Returns the interval 1..N-1 and leaves it in I.
inline int find_interval(int N, const double* X, double XE, int& I) {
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
  return i;
}

// Local coordinates of XE on interval i and the spline value there.
struct Local {
  double rh, t, u, p, c1, c2, c3, c4, rt, ru, u2, t2;
};
inline Local local(const double* X, const double* C, const double* P, double XE, int i) {
  Local l;
  // Reciprocals taken once: the evaluation then needs three divisions instead of ten.
  l.rh = 1.0 / (X[i] - X[i - 1]);
  l.t = (XE - X[i - 1]) * l.rh;
  l.u = 1.0 - l.t;
  l.p = P[i - 1];
  const double* c = C + 4 * (i - 1);
  l.c1 = c[0];
  l.c2 = c[1];
  l.c3 = c[2];
  l.c4 = c[3];
  l.rt = 1.0 / (1.0 + l.p * l.t);  // of the u^3 term
  l.ru = 1.0 / (1.0 + l.p * l.u);  // of the t^3 term
  l.u2 = l.u * l.u;
  l.t2 = l.t * l.t;
  return l;
}
inline double value(const Local& l) {
  return l.c1 * l.u + l.c2 * l.t + l.c3 * l.u2 * l.u * l.rt + l.c4 * l.t2 * l.t * l.ru;
}

}  // namespace

void SPLVAL(int N, const double* X, const double* C, const double* P, double XE, double& Y,
            double& DY, double& RC, int& I) {
  const Local l = local(X, C, P, XE, find_interval(N, X, XE, I));
  const double t = l.t, u = l.u, p = l.p, t2 = l.t2, u2 = l.u2, rt = l.rt, ru = l.ru;
  const double c1 = l.c1, c2 = l.c2, c3 = l.c3, c4 = l.c4, rh = l.rh;
  const double p1 = 1.0 + p;
  Y = value(l);
  DY = (c2 - c1 + c3 * u2 * (2.0 * p * u - 3.0 * p1) * (rt * rt) -
        c4 * t2 * (2.0 * p * t - 3.0 * p1) * (ru * ru)) *
       rh;
  const double d2 = (c4 * t * (6.0 * (p1 * p1 - p * p1 * t) + 2.0 * p * p * t2) * (ru * ru * ru) +
                     c3 * u * (6.0 * (p1 * p1 - p * p1 * u) + 2.0 * p * p * u2) * (rt * rt * rt)) *
                    (rh * rh);
  if (d2 == 0.0) {
    RC = kStraightRadius;
  } else {
    const double g = 1.0 + DY * DY;
    RC = -(g * std::sqrt(g)) / d2;
  }
}

double spline_value(int N, const double* X, const double* C, const double* P, double XE, int& I) {
  return value(local(X, C, P, XE, find_interval(N, X, XE, I)));
}

void SPLVLC(int N, const double* X, const double* C, const double* P, double XE, double& Y,
            double& DY, double& RC, int& I) {
  const double xn = X[N - 1];
  const double xe = (XE > xn) ? xn : XE;  // a point that is not a number stays as it is
  SPLVAL(N, X, C, P, xe, Y, DY, RC, I);
}

}  // namespace kvn::rig
