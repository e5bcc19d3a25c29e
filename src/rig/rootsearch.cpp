/*
 * Finds where each sail's leech crosses a section plane, where a cubic meets a line, and where
 * lines cross the deck edge. FLEECH and FLEECV write the leech point into LPM or LPJ as they
 * evaluate, so LEECH and LEECHV evaluate once more at an accepted root to leave that root's point
 * behind. The Brent members report a status code. The Newton members instead return a fixed end
 * when no root is found.
 */
#include "rig/rootsearch.h"

#include <cmath>

#include "rig/root_procedures.h"
#include "shared/format.h"

namespace kvn::rig {

namespace {

// Zero tests of the Brent members: an exact zero, or a value below 2 EPS in magnitude.
struct ExactZero {
  bool operator()(double f) const { return f == 0.0; }
};
struct NearZero {
  double eps;
  bool operator()(double f) const { return std::abs(f) < 2.0 * eps; }
};

}  // namespace

void FLEECH(State& s, double Z0, double z, double& F) {
  const GEOM& g = s.geom;
  SHAPEM& m = s.shapem;
  // The chord at height z comes from the square-root law, and the quadratic twist phi turns it
  // about the luff axis.
  const double c = std::sqrt(g.A * (g.B - z)) + g.C;
  const double phi = (m.TWMA * z + m.TWMB) * z + m.TWMC;
  m.LPM(1) = c * std::cos(phi);
  m.LPM(2) = c * std::sin(phi);
  m.LPM(3) = z;
  F = m.LPM(1) * m.PLNM(1) + m.LPM(2) * m.PLNM(2) + (m.LPM(3) - Z0) * m.PLNM(3);
}

void LEECH(State& s, double Z0, double Z1, double Z2, double TOL, double EPS, int& status) {
  auto f = [&](double z) {
    double F;
    FLEECH(s, Z0, z, F);
    return F;
  };
  double root = 0.0;
  // If the ends are not bracketed, root stays 0 and LPM keeps the point of Z2 + EPS, which was
  // evaluated last.
  status = brent_search(f, Z1, Z2 + EPS, TOL, EPS, ExactZero{}, root);
  if (status == kRootFound) f(root);  // leave the leech point of the root in LPM
}

void FLEECV(State& s, int /*K*/, double Z0, double X0, double H, double& XH, double& F) {
  const GEOM& g = s.geom;
  SHAPEJ& j = s.shapej;
  // The forestay is a straight line that passes through XTACK at H = -HB.
  XH = (H + g.HB) / g.SLOPE + g.XTACK;
  // The leech length falls linearly from FOOTJ at ZJCLEW to zero at ZJHEAD, so halfway between
  // them L = FOOTJ / 2.
  const double L = g.FOOTJ * (g.ZJHEAD - H) / (g.ZJHEAD - g.ZJCLEW);
  const double h = H + g.HB;
  const double phi = (j.TWJA * h + j.TWJB) * h + j.TWJC;
  const double cphi = std::cos(phi);
  j.LPJ(1) = XH + g.CFS * cphi * L;
  j.LPJ(2) = std::sin(phi) * L;
  j.LPJ(3) = H - g.SFS * cphi * L;
  F = (j.LPJ(1) - X0) * j.PLNJ(1) + j.LPJ(2) * j.PLNJ(2) + (j.LPJ(3) - Z0) * j.PLNJ(3);
}

void LEECHV(State& s, int K, double ZI, double XI, double TOL, double EPS, int& status, double& ZR,
            double& XL) {
  const GEOM& g = s.geom;
  // These are the failure defaults: ZR = ZJHEAD makes XL the forestay x at the head.
  status = kRootFound;
  ZR = g.ZJHEAD;
  double xh = 0.0;
  auto f = [&](double H) {
    double F;
    FLEECV(s, K, ZI, XI, H, xh, F);
    return F;
  };
  double a = g.ZTACK;
  const double b = g.ZJHEAD;
  double fa = f(a);
  const double fb = f(b);
  if (fa * fb > 0.0) {
    // The leech below the tack may still reach the plane: retry from well below the tack.
    fmt::write_free(s.io.con(), {"Nullstellensuche LEECH V neues FA"});
    a = g.ZTACK - 2.0 * g.HB;
    fa = f(a);
    if (fa * fb > 0.0) {
      fmt::write_free(s.io.con(), {"Nullstellensuche LEECH V nicht geklammert"});
      status = kRootNotBracketed;
      XL = (ZR + g.HB) / g.SLOPE + g.XTACK;
      return;
    }
  }
  // brent_iterate writes root on both of its return paths, so this start value is never returned.
  double root = b;
  // NearZero accepts |F| < 2 EPS, a looser test than the exact zero LEECH uses; on kRootIterLimit
  // ZR is the last iterate.
  status = brent_iterate(f, a, fa, b, fb, TOL, EPS, NearZero{EPS}, root);
  ZR = root;
  if (status == kRootFound) f(root);  // leave the leech point of the root in LPJ
  XL = (ZR + g.HB) / g.SLOPE + g.XTACK;
}

void BRENTS(double XA, double XB, double C0, double C1, double C2, double C3, double S, double X0,
            double Y0, double& XR, double EPS, int& status) {
  constexpr double kTol = 1e-5;
  // XR stays at XB only when the bracket fails; after an iteration limit it still takes the last
  // iterate.
  XR = XB;
  auto f = [&](double x) { return ((C3 * x + C2) * x + C1) * x + C0 + Y0 - S * (x - X0); };
  double root = XB;
  status = brent_search(f, XA, XB, kTol, EPS, NearZero{EPS}, root);
  if (status != kRootNotBracketed) XR = root;
}

void RTCUB(const State& s, double& root, double C, double D, double X1, double X2) {
  auto fcub = [&](double x, double& f, double& df) { FCUB(s, x, f, df, C, D); };
  double fl, fh, df;
  fcub(X1, fl, df);
  fcub(X2, fh, df);
  // Ends of the same sign give a fixed end with no search; an exact zero at either end is returned
  // by newton_bisect.
  if (fl > 0.0 && fh > 0.0) {
    root = X2;
    return;
  }
  if (fl < 0.0 && fh < 0.0) {
    root = X1;
    return;
  }
  root = newton_bisect(fcub, X1, X2, fl, fh, X1);
}

void RTDECK(const State& s, double& root, double X, double Y, double Z, double S) {
  const GEOM& g = s.geom;
  const HULL& h = s.hull;
  // Lateral position of the line across the heeled deck plus the deck half-breadth: zero where
  // the line meets the windward deck edge.
  auto fdeck = [&](double x, double& f, double& df) {
    FCUB(s, x, f, df, h.DECKC, h.DECKD);
    f += (S * (x - X) + Y * g.COSPHI + (g.HB + Z) * g.SINPHI) / g.COSPHI;
    df += S / g.COSPHI;
  };
  const double x1 = h.XBOW;
  double x2 = X;
  double fl, fh, df;
  fdeck(x1, fl, df);
  fdeck(x2, fh, df);
  // With no sign change between the bow and X, the bracket is widened aft to BOOM before falling
  // back to XBOW.
  if ((fl > 0.0 && fh > 0.0) || (fl < 0.0 && fh < 0.0)) {
    x2 = g.BOOM;
    fdeck(x2, fh, df);
    if ((fl > 0.0 && fh > 0.0) || (fl < 0.0 && fh < 0.0)) {
      root = h.XBOW;
      return;
    }
  }
  root = newton_bisect(fdeck, x1, x2, fl, fh, h.XBOW);
}

}  // namespace kvn::rig
