// BOXOPT driver, the evaluation wrapper and the small vector routines.
#include "optimiser/boxopt.h"

#include <algorithm>
#include <cmath>

#include "optimiser/report_util.h"
#include "shared/format.h"

namespace kvn::optimiser {

namespace {

constexpr double kFailedScore = 3.0;  // scaled value of a point that fails to evaluate

// Appends an unscaled value to the history while it has room; m counts on regardless, so a
// full history drops the values after its last slot instead of writing past it.
void record(State& s, int& m, double value) {
  if (m >= 1 && m <= BoxoptBlocks::kHistSize) s.box.fhist(m) = value;
  ++m;
}

}  // namespace

void scale(int n, const Vec4& x, const Vec4& u, const Vec4& l, Vec4& z) {
  for (int i = 1; i <= n; ++i) z(i) = (x(i) - l(i)) / (u(i) - l(i));
}

void unscale(int n, const Vec4& z, const Vec4& u, const Vec4& l, Vec4& x) {
  for (int i = 1; i <= n; ++i) x(i) = (u(i) - l(i)) * z(i) + l(i);
}

void accept(int n, const Vec4& a, const Vec4& b, double s, Vec4& ao, Vec4& bo, double& so) {
  for (int i = 1; i <= n; ++i) {
    ao(i) = a(i);
    bo(i) = b(i);
  }
  so = s;
}

void pgnorm(State& s, int n, const Vec4& z, const Vec4& g, double& pn) {
  Vec4& zmg = s.box.zmg;
  Vec4& zcl = s.box.zcl;
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) {
    zmg(i) = z(i) - g(i);
    zcl(i) = zmg(i) <= 0.0 ? 0.0 : std::min(1.0, zmg(i));
    sum += (z(i) - zcl(i)) * (z(i) - zcl(i));
  }
  pn = std::sqrt(sum / n);
}

void updfmax(State& s, double f, int& flag) {
  flag = 0;
  if (f > s.box.fmax) {
    s.box.fmax = f;
    flag = 1;
  }
}

void updbest(State& s, int n, const Vec4& x, double f, int& flag) {
  flag = 0;
  if (f < s.box.fbest) {
    s.box.fbest = f;
    for (int i = 1; i <= n; ++i) s.box.xbest(i) = x(i);
    flag = 1;
  }
}

void feval(State& s, const Objective& obj, int n, const Vec4& z, const Vec4& u, const Vec4& l,
           double fscale, double& f, int& iflag, int writ, int unit) {
  Vec4& xu = s.box.xu;
  unscale(n, z, u, l, xu);
  for (int i = 1; i <= n; ++i) s.trim.X(i) = xu(i);
  iflag = 0;
  int spikes = 0;  // the objective's spike count; not used here
  obj(s, spikes, f, iflag);
  // A value that is not a number would poison every difference and step: score it as a failure.
  if (iflag <= 0 && !std::isfinite(f)) iflag = 1;
  if (iflag > 0) {
    f = kFailedScore * fscale;
    if (writ > 0) {
      std::ostream& os = report_unit(s, unit);
      fmt::write_free(os, {"function failed to evaluate!"});
      fmt::write_free(os, {"Setting f := fscale."});
    }
  }
  int flag = 0;
  updbest(s, n, xu, f, flag);
  f /= fscale;
  ++s.box.nfev;
  updfmax(s, f, flag);
}

void BOXOPT(State& s, const Objective& obj, Vec4& x, const Vec4& u, const Vec4& l, double& fscale,
            double minh, double maxh, int n, FArray<int, 1, 2>& maxit, int restart, int writ,
            double& termtol, double& f, int& maxcuts, const FArray<int, 1, 7>& option) {
  BoxoptBlocks& b = s.box;
  const int unit = kReportUnit;
  double h = 0.0;
  int opt1 = 0;
  int nerr = 0;
  inpchk(s, n, BoxoptBlocks::kMaxVars, x, u, l, fscale, minh, maxh, maxit, restart, writ, termtol,
         maxcuts, option, x, h, opt1, nerr, unit);
  if (nerr > 0) return;

  Vec4 z;
  scale(n, x, u, l, z);
  double fz = 0.0;  // scaled value at z
  int iflag = 0;
  feval(s, obj, n, z, u, l, fscale, fz, iflag, writ, unit);

  int m = 1;
  record(s, m, fscale * fz);
  b.fbest = fscale * fz;
  b.fmax = fz;
  for (int i = 1; i <= n; ++i) b.xbest(i) = x(i);

  double* hess = b.hess.data();
  ident(n, hess);

  int cuts = 0;
  int sflag = 0;
  int flag = 0;
  double pn = 0.0;
  double fnew = 0.0;
  // The stencil needs a positive size: a lower limit minh <= 0 ends the run once h underflows.
  while (h >= minh && h > 0.0) {
    if (b.nfev >= maxit(2)) break;
    if (option(4) == 0) ident(n, hess);
    cuts = 0;
    int k = 0;
    stencil(s, obj, n, z, u, l, fscale, fz, h, sflag, b.gstc, writ, unit);
    pgnorm(s, n, z, b.gstc, pn);
    while (pn > h * termtol) {
      if (sflag != 0 || cuts < 0 || k >= maxit(1) || b.nfev >= maxit(2)) break;
      qndir(s, n, b.gstc, h, hess, opt1, writ, unit, b.dirn);
      lsearch(s, obj, n, z, u, l, fscale, b.gstc, b.dirn, fz, minh, maxcuts, cuts, fnew, b.znew,
              writ, unit);
      if (option(2) >= 3) {
        takemin(s, n, u, l, BoxoptBlocks::kHistSize, fscale, writ, unit, b.znew, fnew, b.fhist, m,
                flag);
        if (flag == 1) cuts = std::max(cuts, 0);
      }
      if (cuts >= 0) {
        stencil(s, obj, n, b.znew, u, l, fscale, fnew, h, sflag, b.gnew, writ, unit);
        qnupdt(s, n, z, b.znew, b.gstc, b.gnew, opt1, option(4), hess, writ, unit);
        accept(n, b.znew, b.gnew, fnew, z, b.gstc, fz);
        ++k;
        record(s, m, fscale * fnew);
        pgnorm(s, n, z, b.gstc, pn);
      }
    }
    // Status of the scale (read by the iteration report only).
    if (pn <= h * termtol)
      cuts = kConverged;
    else if (k >= maxit(1))
      cuts = kIterationLimit;
    else if (sflag == 1)
      cuts = kStencilFailure;
    else if (b.nfev >= maxit(2))
      cuts = kBudgetExhausted;
    record(s, m, fscale * fz);
    if (option(2) >= 2)
      takemin(s, n, u, l, BoxoptBlocks::kHistSize, fscale, writ, unit, z, fz, b.fhist, m, flag);
    h *= 0.5;
  }
  if (option(2) >= 1)
    takemin(s, n, u, l, BoxoptBlocks::kHistSize, fscale, writ, unit, z, fz, b.fhist, m, flag);

  unscale(n, z, u, l, x);
  f = fscale * fz;

  if (writ > 0) {
    std::ostream& os = report_unit(s, unit);
    fmt::write_free(os, {"f history (unscaled)"});
    if (writ > 10) fmt::write_free(s.io.con(), {"f history (unscaled)"});
    const int last = std::min(m - 1, BoxoptBlocks::kHistSize);
    for (int j = 1; j <= last; ++j) {
      fmt::write_free(os, {b.fhist(j)});
      if (writ > 10) fmt::write_free(s.io.con(), {b.fhist(j)});
    }
    if (writ > 10 && option(5) != 1 && unit == kReportUnit) close_report_file(s);
  }
}

}  // namespace kvn::optimiser
