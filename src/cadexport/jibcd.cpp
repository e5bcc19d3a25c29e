#include <algorithm>
#include <cmath>

#include "cadexport/cadexport.h"
#include "cadexport/script.h"
#include "rig/lsqfit.h"
#include "rig/polar_data.h"
#include "rig/root_procedures.h"
#include "rig/rootsearch.h"
#include "rig/sections.h"
#include "shared/format.h"

namespace kvn::cadexport {

namespace {

// Forestay x at the height z above the boom.
double xf(const GEOM& g, double z) { return (z + g.HB) / g.SLOPE - g.SAILJ - g.DMAST1; }

// Normal of the section plane of headsail station k: -V x (V x f), f the forestay direction.
void section_plane(State& s, int k) {
  const double V1 = s.flowj.UJX(k), V2 = s.flowj.UJY(k), V3 = s.flowj.UJZ(k);
  const double S = s.geom.SLOPE;
  s.shapej.PLNJ(1) = V2 * V2 + V3 * V3 - S * V1 * V3;
  s.shapej.PLNJ(2) = -(S * V3 + V1) * V2;
  s.shapej.PLNJ(3) = S * (V1 * V1 + V2 * V2) - V1 * V3;
}

// Unit vector of PLNJ x Q (the side on which the camber lies).
void camber_side(const State& s, const double Q[4], double sn[4]) {
  const double P1 = s.shapej.PLNJ(1), P2 = s.shapej.PLNJ(2), P3 = s.shapej.PLNJ(3);
  const double N1 = P2 * Q[3] - P3 * Q[2];
  const double N2 = P3 * Q[1] - P1 * Q[3];
  const double N3 = P1 * Q[2] - P2 * Q[1];
  double n = std::sqrt(N1 * N1 + N2 * N2 + N3 * N3);
  if (n == 0.0) n = 1.0;  // a degenerate chord keeps its points on the chord
  sn[1] = N1 / n;
  sn[2] = N2 / n;
  sn[3] = N3 / n;
}

// Mean line of station k at point j, from the section tables: chordwise fraction t and ordinate y.
void tabulated_mean_line(const State& s, int k, int j, double& t, double& y) {
  const rig::PolarData& pd = rig::polar_data();
  if (s.geom.JPROF == 1) {
    t = pd.PROFX(j);
    y = k <= 25 ? pd.PROFY(j) : pd.JMEAN(j, 32 - k);
  } else {
    t = pd.PARX(j);
    y = pd.PARY(j);
  }
}

struct Point {
  double x = 0, y = 0, z = 0;
};

}  // namespace

void PARABL(State& s, int K, double Z1, double Z2, double TOL, double EPS, int& status,
            double& ZR) {
  const GEOM& g = s.geom;
  auto f = [&](double z) {
    double xh = 0, F = 0;
    rig::FLEECV(s, K, z, xf(g, z), g.ZJCLEW, xh, F);
    return F;
  };
  status = rig::kRootFound;
  const double fa = f(Z1);
  if (std::fabs(fa) < 2.0 * EPS) {
    ZR = Z1;
    return;
  }
  ZR = Z2;
  const double fb = f(Z2);
  if (fa * fb > 0.0) {
    fmt::write_free(s.io.con(), {"Nullstellensuche PARABL V nicht geklammert"});
    status = rig::kRootNotBracketed;
    return;
  }
  auto is_zero = [EPS](double v) { return std::fabs(v) < 2.0 * EPS; };
  status = rig::brent_iterate(f, Z1, fa, Z2, fb, TOL, EPS, is_zero, ZR);
  if (status == rig::kRootFound) f(ZR);  // leave the clew point of the root in LPJ
}

// The headsail: lofted sections down to the clew; below a clew above the foot station, a network
// surface of the cut lower sections, the fitted foot and the luff.
void JIBCD(State& s, const std::string& CASE, const std::string& TITLE) {
  const GEOM& g = s.geom;
  SHAPEJ& sj = s.shapej;
  const int NCLEW = g.NCLEW;
  const double EPS = s.cnst.EPS;
  Script out(s, "JIB_", CASE);
  out.head(Script::title(TITLE), Script::comment("Headsail"));

  auto write_section = [&](const double O[4], const double Q[4], double depth, int k,
                           Point* store) {
    double sn[4];
    camber_side(s, Q, sn);
    out.line("_InterpCrv");
    for (int j = 1; j <= 21; ++j) {
      double t, y;
      tabulated_mean_line(s, k, j, t, y);
      Point p{O[1] + t * Q[1] + depth * y * sn[1], O[2] + t * Q[2] + depth * y * sn[2],
              O[3] + t * Q[3] + depth * y * sn[3]};
      out.point(p.x, p.y, p.z);
      if (store) store[j] = p;
    }
    out.line("_Enter");
  };

  // Upper sections, head to clew.
  for (int i = 1; i <= NCLEW; ++i) {
    section_plane(s, i);
    int status = 0;
    double ZR = 0, XL = 0, SCUT = 0;
    rig::LEECHV(s, i, s.span.ZJ(i), s.span.XJ(i), 1e-5, EPS, status, ZR, XL);
    if (ZR <= g.ZJCLEW) rig::PROFJ(s, i, s.span.ZJ(i), s.span.XJ(i), ZR, XL, SCUT);
    const double O[4] = {0, s.span.XJ(i), 0, s.span.ZJ(i)};
    const double Q[4] = {0, sj.LPJ(1) - O[1], sj.LPJ(2), sj.LPJ(3) - O[3]};
    write_section(O, Q, s.stripj.CHORDJ(i) * s.cnst.CAMBJ(i), i, nullptr);
  }

  Point clew_section[22];
  double zr = 0;
  bool clew_ok = false;
  if (NCLEW == 31) {
    // The foot section from the tack to the clew.
    section_plane(s, 31);
    const double O[4] = {0, g.XTACK, 0, g.ZTACK};
    const double Q[4] = {0, sj.CLEW(1) - O[1], sj.CLEW(2), sj.CLEW(3) - O[3]};
    write_section(O, Q, s.stripj.CHORDJ(31) * s.cnst.CAMBJ(31), 31, nullptr);
  } else {
    int status = 0;
    PARABL(s, NCLEW, s.span.ZJ(NCLEW), s.span.ZJ(31), 1e-5, EPS, status, zr);
    if (status == rig::kRootFound) {
      clew_ok = true;
      const double O[4] = {0, xf(g, zr), 0, zr};
      const double Q[4] = {0, sj.LPJ(1) - O[1], sj.LPJ(2), sj.LPJ(3) - O[3]};
      const int k = zr - s.span.ZJ(NCLEW + 1) < s.span.ZJ(NCLEW) - zr ? NCLEW + 1 : NCLEW;
      write_section(O, Q, s.stripj.CHORDJ(NCLEW) * s.cnst.CAMBJ(NCLEW), k, clew_section);
    }
  }

  out.zoom();
  for (const char* c : {"_Extents  ", "_SelNone  ", "_Echo ", "_SelAll", "_Loft ", "_Enter"})
    out.line(c);
  if (NCLEW == 31 || !clew_ok) {
    out.line("_SetRedrawOn ");
    out.line("_SelNone  ");
    return;
  }

  // Network part: the clew section again, then the lower sections cut at the foot line.
  out.line("_noEcho");
  out.line("_SelAll");
  out.line("_InterpCrv");
  for (int j = 1; j <= 21; ++j) out.point(clew_section[j].x, clew_section[j].y, clew_section[j].z);
  out.line("_Enter");

  Point luff[33];
  Point foot[34];
  int nlow = 0;
  const double depth = s.stripj.CHORDJ(NCLEW) * s.cnst.CAMBJ(NCLEW);
  for (int k = NCLEW + 1; k <= 31; ++k) {
    if (zr - s.span.ZJ(k) < 0.2 * (s.span.ZJ(30) - s.span.ZJ(31))) continue;
    section_plane(s, k);
    int status = 0;
    double ZR = 0, XL = 0, SCUT = 0;
    rig::LEECHV(s, k, s.span.ZJ(k), s.span.XJ(k), 1e-5, EPS, status, ZR, XL);
    if (status != rig::kRootFound) {
      sj.LPJ(1) = s.span.XJ(k);
      sj.LPJ(2) = 0.0;
      sj.LPJ(3) = g.ZTACK;
    }
    const double O[4] = {0, s.span.XJ(k), 0, s.span.ZJ(k)};
    const double Q[4] = {0, sj.LPJ(1) - O[1], sj.LPJ(2), sj.LPJ(3) - O[3]};
    double sn[4];
    camber_side(s, Q, sn);
    rig::PROFJ(s, k, s.span.ZJ(k), s.span.XJ(k), ZR, XL, SCUT);
    double t[23], D[23];
    for (int j = 1; j <= 21; ++j) {
      double y;
      tabulated_mean_line(s, k, j, t[j], y);
      D[j] = depth * y;
    }
    out.line("_InterpCrv");
    int jc = 22;
    for (int j = 1; j <= 21; ++j) {
      if (t[j] > SCUT) {
        jc = j;
        break;
      }
      out.point(O[1] + t[j] * Q[1] + D[j] * sn[1], O[2] + t[j] * Q[2] + D[j] * sn[2],
                O[3] + t[j] * Q[3] + D[j] * sn[3]);
    }
    ++nlow;
    luff[nlow] = Point{O[1], O[2], O[3]};
    const int j1 = jc >= 3 ? jc - 2 : jc;
    const int j2 = j1 + 1;
    const double dt = t[j2] - t[j1];
    const double Dc = dt != 0.0 ? D[j1] + (D[j2] - D[j1]) * (SCUT - t[j1]) / dt : D[j1];
    Point cut{O[1] + SCUT * Q[1] + Dc * sn[1], O[2] + SCUT * Q[2] + Dc * sn[2],
              O[3] + SCUT * Q[3] + Dc * sn[3]};
    out.point(cut.x, cut.y, cut.z);
    foot[nlow + 1] = cut;
    out.line("_Enter");
  }
  if (nlow == 0) {
    // No lower section to span a surface: hand echo and redraw back to the CAD program.
    for (const char* c : {"_Echo ", "_SetRedrawOn ", "_SelNone  "}) out.line(c);
    return;
  }

  // Foot: a least-squares cubic (at most) through clew, cut points and tack.
  const int n = nlow + 2;
  foot[1] = Point{sj.CLEW(1), sj.CLEW(2), sj.CLEW(3)};
  foot[n] = Point{g.XTACK, 0.0, -g.HB};
  double fx[34], fy[34], fz[34];
  for (int i = 1; i <= n; ++i) {
    fx[i - 1] = foot[i].x;
    fy[i - 1] = foot[i].y;
    fz[i - 1] = foot[i].z;
  }
  double cy[6] = {0, 0, 0, 0, 0, 0}, cz[6] = {0, 0, 0, 0, 0, 0};
  double sig = 0;
  int m = std::min(n - 1, 3);
  rig::POLFIT(m, n, fx, fy, cy, sig);
  m = std::min(n - 1, 3);
  rig::POLFIT(m, n, fx, fz, cz, sig);
  for (int j = std::min(n - 1, 3) + 1; j <= 4; ++j) cy[j] = cz[j] = 0.0;
  auto cubic = [](const double* c, double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; };
  out.line("_InterpCrv");
  out.point(g.XTACK, 0.0, -g.HB);
  for (int i = 1; i <= 18; ++i) {
    const double x = g.XTACK + i * (sj.CLEW(1) - g.XTACK) / 19.0;
    out.point(x, cubic(cy, x), cubic(cz, x));
  }
  out.point(sj.CLEW(1), sj.CLEW(2), sj.CLEW(3));
  out.line("_Enter");

  // Luff: from the clew section down the forestay to the tack.
  out.line("_InterpCrv");
  out.point(xf(g, zr), 0.0, zr);
  for (int i = 1; i <= nlow; ++i) out.point(luff[i].x, luff[i].y, luff[i].z);
  out.point(g.XTACK, 0.0, -g.HB);
  out.line("_Enter");

  for (const char* c : {"_Invert", "_-NetworkSrf ", "A=P", "B=P", "C=P", "D=P"}) out.line(c);
  out.line(fmt::records("(A2,F9.7)", {"E=", g.LMAST * 1e-7}).substr(0, 11));
  out.line(fmt::records("(A2,F9.7)", {"I=", g.LMAST * 1e-7}).substr(0, 11));
  for (const char* c : {"_Enter", "_Echo ", "_SetRedrawOn ", "_SelNone  "}) out.line(c);
}

}  // namespace kvn::cadexport
