// Stencil difference gradient and the best-point replacement of BOXOPT.
#include <algorithm>
#include <cmath>

#include "optimiser/boxopt.h"
#include "optimiser/report_util.h"
#include "shared/format.h"

namespace kvn::optimiser {

namespace {

// istyp(i) adds 1 when z - h stays in [0, 1] and 2 when z + h does; e.g. z = 0.05 and h = 0.1 give
// 2. With h <= 0.5 and z in [0, 1], at least one side fits.
constexpr int kMinusFits = 1;
constexpr int kPlusFits = 2;
constexpr int kBothFit = 3;
constexpr double kFailedMargin = 1e-6;  // failed points score this fraction above the highest

}  // namespace

// Fills g with difference quotients over the stencil around z, tracking the lowest and highest
// successful values; sflag = 1 when no probe beats the centre value fc.
void stencil(State& s, const Objective& obj, int n, const Vec4& z, const Vec4& u, const Vec4& l,
             double fscale, double fc, double h, int& sflag, Vec4& g, int writ, int unit) {
  BoxoptBlocks& b = s.box;
  sflag = 0;
  b.xc = z;
  double fmin = fc;
  double fhi = fc;
  for (int i = 1; i <= n; ++i)
    b.istyp(i) = (z(i) - h >= 0.0 ? kMinusFits : 0) + (z(i) + h <= 1.0 ? kPlusFits : 0);

  // Evaluates the point with coordinate i moved to v; a successful value joins fmin and fhi.
  auto probe = [&](int i, double v, double& fv, int& flag) {
    b.xc(i) = v;
    feval(s, obj, n, b.xc, u, l, fscale, fv, flag, writ, unit);
    b.xc(i) = z(i);
    // A failed evaluation (flag > 0) is left out of fmin and fhi.
    if (flag > 0) return;
    if (fv < fmin)
      fmin = fv;
    else if (fv > fhi)
      fhi = fv;
  };
  for (int i = 1; i <= n; ++i) {
    b.iflgm(i) = 0;
    b.iflgp(i) = 0;
    if (b.istyp(i) == kMinusFits || b.istyp(i) == kBothFit) probe(i, z(i) - h, b.fm(i), b.iflgm(i));
    if (b.istyp(i) == kPlusFits || b.istyp(i) == kBothFit) probe(i, z(i) + h, b.fp(i), b.iflgp(i));
  }

  // Failed probes score just above the highest success, e.g. fhi = 200 gives 200.0002; fhi = 0
  // gives no margin.
  const double fbig = fhi + kFailedMargin * std::fabs(fhi);
  for (int i = 1; i <= n; ++i) {
    if (b.istyp(i) != kPlusFits && b.iflgm(i) > 0) b.fm(i) = fbig;
    if (b.istyp(i) != kMinusFits && b.iflgp(i) > 0) b.fp(i) = fbig;
  }
  // One-sided quotients where only one side fits, central ones where both do, e.g. fp = 3, fm = 1
  // and h = 0.1 give 10.
  for (int i = 1; i <= n; ++i) {
    switch (b.istyp(i)) {
      case kMinusFits: g(i) = (fc - b.fm(i)) / h; break;
      case kPlusFits: g(i) = (b.fp(i) - fc) / h; break;
      default: g(i) = (b.fp(i) - b.fm(i)) / (2.0 * h); break;
    }
  }
  if (fmin >= fc) sflag = 1;
}

// When the best recorded value fbest beats fscale f, moves z and f to that best point, reports it,
// stores fbest in fhist(m) and advances m; otherwise flag stays 0 and nothing changes.
void takemin(State& s, int n, const Vec4& u, const Vec4& l, int hsize, double fscale, int writ,
             int unit, Vec4& z, double& f, FArray<double, 1, 300>& fhist, int& m, int& flag) {
  BoxoptBlocks& b = s.box;
  flag = 0;
  // The negated test also returns when either value is NaN.
  if (!(fscale * f > b.fbest)) return;
  f = b.fbest / fscale;
  flag = 1;
  scale(n, b.xbest, u, l, z);

  const int level = writ >= 11 ? writ - 10 : writ;
  if (level > 0) {
    const double shown = (level == 3 || level == 4) ? b.fbest : f;
    fmt::write_free(report_unit(s, unit), {"Minimum Taken: f = ", shown});
    if (writ > 10) fmt::write_free(s.io.con(), {"Minimum Taken: f  = ", shown});
    if (level == 2 || level == 4) {
      // Both levels list the point in the caller's units, as the heading says.
      unscale(n, z, u, l, b.xtake);
      fmt::write_free(report_unit(s, unit), {"unscaled x"});
      list_point(report_unit(s, unit), n, b.xtake, "x");
      if (writ > 10) {
        fmt::write_free(s.io.con(), {"unscaled x"});
        list_point(s.io.con(), n, b.xtake, "x");
      }
    }
  }
  // fhist is written only for m within 1..min(hsize, 300), but m advances either way.
  if (m >= 1 && m <= std::min(hsize, BoxoptBlocks::kHistSize)) fhist(m) = b.fbest;
  ++m;
}

}  // namespace kvn::optimiser
