// Shroud clearance test: where the headsail foot, seen from the side, crosses the leeward shroud,
// the foot must lie outboard of the shroud.
#include <algorithm>

#include "rig/lsqfit.h"
#include "rig/rootsearch.h"
#include "rig/sections.h"

namespace kvn::rig {

void SHROUD(State& s, double EPS, int& flag) {
  const GEOM& g = s.geom;
  const SHAPEJ& sh = s.shapej;
  FLOWM& fm = s.flowm;
  const double HB = g.HB;

  // The shroud runs from the chainplate (XCHP, YCHP, -HB) to the shroud point (XSHR, YSHR, ZSHR).
  // A shroud that stands vertical in the side view (XSHR = XCHP, e.g. an untapered mast with
  // unswept spreaders) has no finite side-view slope; there it is followed by its height.
  const bool vertical = fm.XSHR == fm.XCHP;
  const double s1 = vertical ? 0.0 : (fm.ZSHR + HB) / (fm.XSHR - fm.XCHP);
  auto shroud_y_at_x = [&](double x) {
    return (fm.YSHR - fm.YCHP) * (x - fm.XCHP) / (fm.XSHR - fm.XCHP) + fm.YCHP;
  };
  auto shroud_y_at_height = [&](double h) {  // h above the deck
    return (fm.YSHR - fm.YCHP) * h / (fm.ZSHR + HB) + fm.YCHP;
  };

  if (g.NCLEW >= 31) {
    // Straight foot from the tack to the clew with a parabolic camber.
    const double xspan = sh.CLEW(1) - g.XTACK;
    const double s2 = (sh.CLEW(3) + HB) / xspan;
    double xs = 0, ys = 0;
    if (vertical) {
      xs = fm.XCHP;
      ys = shroud_y_at_height(s2 * (xs - g.XTACK));
    } else {
      if (s1 == s2) {  // foot parallel to the shroud in the side view: they never cross
        flag = kShroudClear;
        return;
      }
      xs = (fm.XCHP * s1 - g.XTACK * s2) / (s1 - s2);
      ys = shroud_y_at_x(xs);
    }
    const double u = (xs - g.XTACK) / xspan;
    // A crossing ahead of the tack or aft of the clew lies off the sail: the foot ends before it
    // reaches the shroud (a jib clewed ahead of the shrouds), as for the fitted foot below.  The
    // camber parabola carried past the clew turns back inboard and would report a cut there.
    if (u < 0.0 || u > 1.0) {
      flag = kShroudClear;
      return;
    }
    const double yf = u * sh.CLEW(2) + sh.DJCUR * g.JNY * 4 * u * (1 - u);
    flag = ys < yf ? kShroudClear : kShroudCuts;
    return;
  }

  // Foot polyline closed by the clew and the tack, fitted by cubics y(x) and z(x).
  const int n = 34 - g.NCLEW;
  fm.FPX(1) = sh.CLEW(1);
  fm.FPY(1) = sh.CLEW(2);
  fm.FPZ(1) = sh.CLEW(3);
  fm.FPX(n) = g.XTACK;
  fm.FPY(n) = 0;
  fm.FPZ(n) = -HB;
  flag = kShroudClear;

  double cy[5] = {}, cz[5] = {};
  double sig = 0;
  const int degree = std::min(n - 1, 3);
  int m = degree;
  POLFIT(m, n, fm.FPX.data(), fm.FPY.data(), cy, sig);
  m = degree;
  POLFIT(m, n, fm.FPX.data(), fm.FPZ.data(), cz, sig);
  for (int k = degree + 1; k <= 4; ++k) {
    cy[k] = 0;
    cz[k] = 0;
  }
  auto cubic = [](const double* c, double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; };

  double xr = 0;
  if (vertical) {
    xr = fm.XCHP;
    if (xr < std::min(g.XTACK, sh.CLEW(1)) || xr > std::max(g.XTACK, sh.CLEW(1))) return;
    if (shroud_y_at_height(cubic(cz, xr) + HB) >= cubic(cy, xr)) flag = kShroudCuts;
    return;
  }
  int status = kRootFound;
  BRENTS(g.XTACK, sh.CLEW(1), cz[0], cz[1], cz[2], cz[3], s1, fm.XCHP, HB, xr, EPS, status);
  if (status != kRootFound) return;  // no crossing within the foot, or no convergence: clear
  if (shroud_y_at_x(xr) >= cubic(cy, xr)) flag = kShroudCuts;
}

}  // namespace kvn::rig
