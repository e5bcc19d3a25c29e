// The two one-dimensional root procedures of the rig geometry, written once and shared by every
// search that needs one: a bracketed Brent search and a safeguarded Newton-bisection search.
// Both take the function as a callable, keep their work values in locals and allocate nothing.
#pragma once

#include <algorithm>
#include <cmath>

#include "rig/rootsearch.h"

namespace kvn::rig {

// Most function evaluations the Brent iteration makes after the two bracket ends.
constexpr int kBrentMaxEvaluations = 100;
// Most passes of the Newton-bisection search, and the step below which it stops.
constexpr int kNewtonMaxPasses = 100;
constexpr double kNewtonAccuracy = 0.001;

// Brent iteration on a bracket whose ends a, b have already been evaluated (fa = f(a), fb = f(b))
// and accepted by the caller's bracket test.  Inverse quadratic interpolation and secant steps,
// safeguarded by bisection; a rejected interpolation takes half the bracket and keeps the
// remembered previous step.  Stops with kRootFound when half the bracket is at most
// tol1 = 2 eps |b| + tol/2 or is_zero(fb), and with kRootIterLimit once kBrentMaxEvaluations
// evaluations inside the loop have not met either test.  `root` is the last iterate b in both
// cases, which is also the last point at which f was evaluated unless b came from a swap.
template <class F, class Zero>
int brent_iterate(F&& f, double a, double fa, double b, double fb, double tol, double eps,
                  Zero&& is_zero, double& root) {
  double c = b, fc = fb;
  double d = 0.0, e = 0.0;
  int k = 1;
  for (;;) {
    if ((fb > 0.0 && fc > 0.0) || (fb < 0.0 && fc < 0.0)) {
      c = a;
      fc = fa;
      d = b - a;
      e = d;
    }
    if (std::abs(fc) < std::abs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double tol1 = 2.0 * eps * std::abs(b) + 0.5 * tol;
    const double xm = 0.5 * (c - b);
    if (std::abs(xm) <= tol1 || is_zero(fb)) {
      root = b;
      return kRootFound;
    }
    if (std::abs(e) >= tol1 && std::abs(fa) > std::abs(fb)) {
      const double s = fb / fa;
      double p, q;
      if (a == c) {
        p = 2.0 * xm * s;
        q = 1.0 - s;
      } else {
        q = fa / fc;
        const double r = fb / fc;
        p = s * (2.0 * xm * q * (q - r) - (b - a) * (r - 1.0));
        q = (q - 1.0) * (r - 1.0) * (s - 1.0);
      }
      if (p > 0.0) q = -q;
      p = std::abs(p);
      if (2.0 * p < std::min(3.0 * xm * q - std::abs(tol1 * q), std::abs(e * q))) {
        e = d;
        d = p / q;
      } else {
        d = xm;  // bisection; e keeps the step before
      }
    } else {
      d = xm;
      e = xm;
    }
    a = b;
    fa = fb;
    if (std::abs(d) > tol1)
      b += d;
    else
      b += (xm >= 0.0) ? tol1 : -tol1;
    fb = f(b);
    ++k;
    if (k > kBrentMaxEvaluations) {
      root = b;
      return kRootIterLimit;
    }
  }
}

// Brent search on [a, b] with the plain bracket rule: kRootNotBracketed (root untouched) when
// f(a) f(b) > 0; a product of exactly zero proceeds.
template <class F, class Zero>
int brent_search(F&& f, double a, double b, double tol, double eps, Zero&& is_zero,
                 double& root) {
  const double fa = f(a);
  const double fb = f(b);
  if (fa * fb > 0.0) return kRootNotBracketed;
  return brent_iterate(f, a, fa, b, fb, tol, eps, is_zero, root);
}

// Safeguarded Newton-bisection from the ends x1, x2 with f(x1) = fl, f(x2) = fh of opposite sign
// (or one of them zero).  fd(x, f, df) gives value and slope.  Takes a Newton step while it stays
// inside the bracket and shrinks fast enough, otherwise bisects; stops when a step is below
// kNewtonAccuracy or no longer moves the iterate.  Returns limit_value after kNewtonMaxPasses.
template <class FD>
double newton_bisect(FD&& fd, double x1, double x2, double fl, double fh, double limit_value) {
  if (fl == 0.0) return x1;
  if (fh == 0.0) return x2;
  double xl, xh;
  if (fl < 0.0) {
    xl = x1;
    xh = x2;
  } else {
    xl = x2;
    xh = x1;
  }
  double rts = 0.5 * (x1 + x2);
  double dxold = std::abs(x2 - x1);
  double dx = dxold;
  double f, df;
  fd(rts, f, df);
  for (int pass = 1; pass <= kNewtonMaxPasses; ++pass) {
    if (((rts - xh) * df - f) * ((rts - xl) * df - f) >= 0.0 ||
        std::abs(2.0 * f) > std::abs(dxold * df)) {
      dxold = dx;
      dx = 0.5 * (xh - xl);
      rts = xl + dx;
      if (rts == xl) return rts;
    } else {
      dxold = dx;
      dx = f / df;
      const double before = rts;
      rts -= dx;
      if (rts == before) return rts;
    }
    if (std::abs(dx) < kNewtonAccuracy) return rts;
    fd(rts, f, df);
    if (f < 0.0)
      xl = rts;
    else
      xh = rts;
  }
  return limit_value;
}

}  // namespace kvn::rig
