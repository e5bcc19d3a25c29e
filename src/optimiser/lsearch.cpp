// Projected backtracking line search of BOXOPT.
#include <algorithm>
#include <cmath>

#include "optimiser/boxopt.h"
#include "optimiser/report_util.h"

namespace kvn::optimiser {

namespace {

constexpr double kArmijo = 1e-4;      // sufficient-decrease factor
constexpr double kHalve = 0.5;        // step factor when the trial crosses a bound
constexpr double kShrinkMax = 0.5;    // a new step is at most this fraction of the last one
constexpr double kShrinkMin = 0.1;    // and at least this fraction
constexpr double kShortStep = 0.01;   // shortest step, in units of minh (RMS norm)

double project(double v) { return v <= 0.0 ? 0.0 : std::min(1.0, v); }

// Minimiser of the quadratic through (0, f) with slope `slope` and (lam, flam).  A line without
// curvature (zero denominator) has no interior minimiser: the safeguard then picks its bound.
double quadratic_step(double slope, double lam, double f, double flam) {
  const double den = 2.0 * (flam - f - lam * slope);
  if (den == 0.0) return slope < 0.0 ? HUGE_VAL : 0.0;
  return -slope * lam * lam / den;
}

}  // namespace

void lsearch(State& s, const Objective& obj, int n, const Vec4& z, const Vec4& u, const Vec4& l,
             double fscale, const Vec4& g, const Vec4& d, double f, double minh, int maxcuts,
             int& cuts, double& fnew, Vec4& znew, int writ, int unit) {
  BoxoptBlocks& b = s.box;
  const double tol = b.tol;
  Vec4& ztry = b.ztry;
  Vec4& zprev = b.zprev;
  int iflag = 0;

  auto sufficient = [&] {
    double gz = 0.0;
    for (int i = 1; i <= n; ++i) gz += g(i) * (znew(i) - z(i));
    return fnew <= f + kArmijo * gz;
  };
  auto trial = [&](double lam) {
    for (int i = 1; i <= n; ++i) {
      ztry(i) = z(i) + lam * d(i);
      znew(i) = project(ztry(i));
    }
  };

  cuts = 0;
  double lam = 1.0;
  bool interpolated = false;
  bool stop = false;
  trial(lam);
  feval(s, obj, n, znew, u, l, fscale, fnew, iflag, writ, unit);
  zprev = znew;
  double slope = 0.0;
  for (int i = 1; i <= n; ++i) slope += g(i) * d(i);

  double lamo = 0.0;
  double fo = 0.0;
  if (!sufficient() && cuts < maxcuts) {
    for (;;) {
      // Step choice.
      trial(lam);
      bool crosses = false;
      for (int i = 1; i <= n; ++i)
        if ((ztry(i) < 0.0 && z(i) > tol) || (ztry(i) > 1.0 && z(i) < 1.0 - tol)) crosses = true;
      double lamt;
      if (crosses) {
        lamt = kHalve * lam;
      } else if (!interpolated) {
        lamt = quadratic_step(slope, lam, f, fnew);
        interpolated = true;
      } else {
        const double r1 = fnew - f - lam * slope;
        const double r2 = fo - f - lamo * slope;
        const double a = (r1 / (lam * lam) - r2 / (lamo * lamo)) / (lam - lamo);
        const double bb = (-lamo * r1 / (lam * lam) + lam * r2 / (lamo * lamo)) / (lam - lamo);
        if (std::fabs(a) <= tol) {
          lamt = quadratic_step(slope, lam, f, fnew);
        } else {
          const double disc = bb * bb - 3.0 * a * slope;
          if (disc < 0.0)
            // No real stationary point: the cubic is monotone along the line, falling when the
            // slope is negative, so the longest allowed step is the best one (else the shortest).
            lamt = slope < 0.0 ? HUGE_VAL : 0.0;
          else
            lamt = (std::sqrt(disc) - bb) / (3.0 * a);
        }
      }
      lamo = lam;
      fo = fnew;
      // Safeguard: the new step lies between 0.1 and 0.5 times the previous one.
      if (lamt > kShrinkMax * lamo)
        lam = kShrinkMax * lamo;
      else
        lam = std::max(lamt, kShrinkMin * lamo);
      if (std::isnan(lam)) lam = kShrinkMin * lamo;

      trial(lam);
      double dn = 0.0;
      for (int i = 1; i <= n; ++i) dn += (lam * d(i)) * (lam * d(i));
      dn = std::sqrt(dn / n);
      if (dn < kShortStep * minh) {
        stop = true;
      } else {
        bool same = true;
        for (int i = 1; i <= n; ++i)
          if (std::fabs(znew(i) - zprev(i)) > tol) same = false;
        if (same) {
          // The projection repeats the last evaluated point: keep that point with its value.
          znew = zprev;
        } else {
          feval(s, obj, n, znew, u, l, fscale, fnew, iflag, writ, unit);
          zprev = znew;
        }
      }
      ++cuts;
      if (stop || sufficient() || cuts >= maxcuts) break;
    }
  }
  // A search stopped on the step length has no evaluated point to offer: it fails.
  if (stop || !sufficient()) {
    fnew = f;
    cuts = kLineSearchFailure;
  }
}

}  // namespace kvn::optimiser
