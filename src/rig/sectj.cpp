// Headsail section geometry for the current trim and heel: onset flow, section planes, leech
// points with the foot cut, clew station and foot polyline, spreader test, camber ratios, deck
// shadow, hull windage, swept-strip factors and the vortex lattice with its mirror images.
#include <algorithm>
#include <cmath>

#include "rig/factors.h"
#include "rig/polar_data.h"
#include "rig/rootsearch.h"
#include "rig/sections.h"
#include "rig/spline.h"

namespace kvn::rig {

namespace {

constexpr double kLeechTol = 1e-5;
constexpr int kWindHint = 8;
// Largest camber ratio of a section not cut by the foot: tabulated mean line / parabola.
constexpr double kMaxCamberTabulated = 0.18;
constexpr double kMaxCamberParabolic = 0.36;
// Lowest station that the deck-shadow run can reach.
constexpr int kDeckShadowTop = 16;
// Lateral clearance below which a profile point counts as touching the spreader (m).
constexpr double kSpreaderClearance = 0.01;

// clang-format off
// Normalised mean lines of the tabulated profile near the foot: coefficients of f .. f^6.
constexpr double kMeanLine[6][6] = {
    {9.8386,   -40.40281, 94.00726, -133.619,   100.0526, -29.88114},   // stations 1 to 25
    {9.032619, -34.96433, 79.64584, -113.0115,  84.54352, -25.25001},   // 26
    {8.154819, -29.2322,  64.60222, -91.43437,  68.30853, -20.40208},   // 27
    {7.230972, -23.35311, 49.25045, -69.42314,  51.75002, -15.45751},   // 28
    {6.251772, -17.2938,  33.51709, -46.87386,  34.79034, -10.39312},   // 29
    {5.074181, -9.13187,  8.797137, -6.753321,  2.015717, 0.0},         // 30
};
// Share of the leech point's luff height in the height of maximum camber, stations 26 to 31.
constexpr double kCamberHeightWeight[6] = {0.35, 0.38, 0.41, 0.44, 0.47, 0.5};
// clang-format on

// Normalised mean line m(f) of the foot cut, a polynomial in the chord fraction f (0 at the luff,
// about 1 at its maximum), of station or edge k.
double polynomial_mean_line(int JPROF, int k, double f) {
  if (JPROF != 1 || k >= 31) return 4 * f * (1 - f);
  const double* cf = kMeanLine[k <= 25 ? 0 : k - 25];
  double m = 0;
  for (int p = 5; p >= 0; --p) m = (m + cf[p]) * f;
  return m;
}

double wind_at(const State& s, double hw, int& hint) {
  double V = 0, dV = 0, RC = 0;
  SPLVAL(17, s.wind.ZW.data(), s.wind.CW.data(), s.wind.PW.data(), hw, V, dV, RC, hint);
  return V;
}

// Section plane through a forestay point containing the onset flow u, perpendicular to the plane
// through the forestay (slope S) and u.
void jib_plane(State& s, double u1, double u2, double u3) {
  const double S = s.geom.SLOPE;
  s.shapej.PLNJ(1) = u2 * u2 - (S * u1 - u3) * u3;
  s.shapej.PLNJ(2) = -(S * u3 + u1) * u2;
  s.shapej.PLNJ(3) = S * u2 * u2 + (S * u1 - u3) * u1;
}

// y component of the unit vector of PLNJ x l.
double normal_y(const Vec3& P, double lx, double ly, double lz) {
  const double nx = P(2) * lz - P(3) * ly;
  const double ny = P(3) * lx - P(1) * lz;
  const double nz = P(1) * ly - P(2) * lx;
  return ny / std::sqrt(nx * nx + ny * ny + nz * nz);
}

// Foot cut of the section through the forestay point (XI, 0, ZI) whose uncut leech point is in
// LPJ: the chord is cut where, seen from the side, it meets the straight foot from the tack to
// the clew, and the end point is moved off the cut chord by the mean line of depth DJCUR.  Sets
// JNY and LPJ; returns the chord fraction kept.  k picks the mean line.
double foot_cut(State& s, int k, double ZI, double XI) {
  const GEOM& g = s.geom;
  SHAPEJ& sh = s.shapej;
  const double s1 = (sh.LPJ(3) - ZI) / (sh.LPJ(1) - XI);
  const double s2 = (sh.CLEW(3) + g.HB) / (sh.CLEW(1) - g.XTACK);
  const double xc = (s1 * XI - g.HB - ZI - s2 * g.XTACK) / (s1 - s2);
  const double f = (xc - XI) / (sh.LPJ(1) - XI);
  const double lx = xc - XI, ly = f * sh.LPJ(2), lz = f * (sh.LPJ(3) - ZI);
  const Vec3& P = sh.PLNJ;
  const double nx = P(2) * lz - P(3) * ly;
  const double ny = P(3) * lx - P(1) * lz;
  const double nz = P(1) * ly - P(2) * lx;
  const double nn = std::sqrt(nx * nx + ny * ny + nz * nz);
  s.geom.JNY = ny / nn;
  const double dy = polynomial_mean_line(g.JPROF, k, f) * sh.DJCUR / nn;
  sh.LPJ(1) = XI + lx + dy * nx;
  sh.LPJ(2) = ly + dy * ny;
  sh.LPJ(3) = ZI + lz + dy * nz;
  return f;
}

// Camber ratio of the cut station k from the camber ratio cc of the clew station and the chord
// ratio r; the blends move from the tabulated shape (g1) to the parabola (g3) near the foot.
double cut_camber(int JPROF, int k, double r, double cc) {
  const double g1 = (1.4972 - 0.41762 * r) * r - 0.07958;
  const double g2 = (0.248812 * r + 0.792803) * r - 0.0394622;
  const double g3 = (1.00053 * r - 0.000705222) * r;
  if (JPROF != 1 || k == 31) return std::min(g3 * cc, kMaxCamberParabolic);
  double gk = g1;
  switch (k) {
    case 26: gk = (2 * g1 + g2) / 3; break;
    case 27: gk = (g1 + 2 * g2) / 3; break;
    case 28: gk = g2; break;
    case 29: gk = (2 * g2 + g3) / 3; break;
    case 30: gk = (g2 + 2 * g3) / 3; break;
    default: break;
  }
  return std::min(gk * cc, kMaxCamberTabulated);
}

}  // namespace

void PROFJ(State& s, int K, double ZI, double XI, double /*ZR*/, double /*XL*/, double& SCUT) {
  SCUT = foot_cut(s, K, ZI, XI);
}

void SECTJ(State& s, double FRAC) {
  GEOM& g = s.geom;
  CONST& c = s.cnst;
  const SPAN& sp = s.span;
  SHAPEJ& sh = s.shapej;
  STRIPJ& st = s.stripj;
  VORTJ& vt = s.vortj;
  FLOWJ& fj = s.flowj;
  FLOWM& fm = s.flowm;
  SWEEPJ& sw = s.sweepj;
  const PolarData& pd = polar_data();

  // Deck edge at the middle of the foot, frontal hull area, foot gap and lateral hull area.
  g.FRBD = g.ZBW - g.HB - fm.YDECKJ * g.TANPHI;
  fm.AFRONT = 2 * (g.ZBW - g.HB) * g.BHALF;
  const double gap = 0.33 * fm.ZCL + g.FRBD * fm.KOVJ * fm.KOVJ;
  const double Alat = ((g.ZBW - g.HB) * g.COSPHI + 0.25 * c.PI * g.BHALF * g.SINPHI) * c.LOA;

  // Onset flow at the stations.
  double TANBJ[32] = {};  // 1-based, element 0 unused
  double Vx = 0, Vy = 0;
  int hint = kWindHint;
  for (int i = 1; i <= 31; ++i) {
    const double Vw = wind_at(s, (g.ZBW + sp.ZJ(i)) * g.COSPHI, hint);
    Vx = Vw * s.wind.CTWA + c.VBC;
    Vy = Vw * s.wind.STWA - c.VBS;
    const double V = std::sqrt(Vx * Vx + Vy * Vy);
    st.VAWJ(i) = V;
    fj.UJX(i) = Vx / V;
    fj.UJY(i) = g.COSPHI * Vy / V;
    fj.UJZ(i) = g.SINPHI * Vy / V;
    TANBJ[i] = Vy / Vx;
    const double nx = -g.SAILI * fj.UJY(i);
    const double ny = g.SAILI * fj.UJX(i) - g.SAILJ * fj.UJZ(i);
    const double nz = g.SAILJ * fj.UJY(i);
    const double N = std::sqrt(nx * nx + ny * ny + nz * nz);
    fj.NJX(i) = nx / N;
    fj.NJY(i) = ny / N;
    fj.NJZ(i) = nz / N;
  }

  // Hull windage with the wind of the lowest station.
  s.hull.HWX = 0.5 * c.RHO * fm.AFRONT * Vx * Vx;
  s.hull.HWY = 0.5 * c.RHO * Alat * Vy * Vy;

  st.UMAXJ = 0;
  st.WMAXJ = 0;
  g.NCLEW = 31;
  c.LFLAG = false;
  bool prev_cut = false;
  double sweep[32] = {};  // sweep angle of each station, 1-based

  for (int i = 1; i <= 31; ++i) {
    const double XI = sp.XJ(i), ZI = sp.ZJ(i);
    const double u1 = fj.UJX(i), u2 = fj.UJY(i), u3 = fj.UJZ(i);

    jib_plane(s, u1, u2, u3);
    int status = kRootFound;
    double ZR = 0, XL = 0;
    LEECHV(s, i, ZI, XI, kLeechTol, c.EPS, status, ZR, XL);
    if (status != kRootFound) {
      if (g.PHI < 0) {
        sh.LPJ(1) = XI;
        sh.LPJ(2) = 0;
        sh.LPJ(3) = g.ZTACK;
      } else {
        sh.LPJ(1) = -g.DMAST1;
        sh.LPJ(2) = 0;
        sh.LPJ(3) = g.ZJHEAD;
      }
    }

    const bool cut = ZR <= g.ZJCLEW;
    if (cut) foot_cut(s, i, ZI, XI);

    const double lx = sh.LPJ(1) - XI, ly = sh.LPJ(2), lz = sh.LPJ(3) - ZI;
    const double chord = std::sqrt(lx * lx + ly * ly + lz * lz);
    st.CHORDJ(i) = chord;
    if (i == 31 && !cut) g.JNY = normal_y(sh.PLNJ, lx, ly, lz);

    // Normal of the plane through the forestay and the leech point.
    {
      const double S = g.SLOPE;
      const double nx = S * ly;
      const double ny = (sh.LPJ(3) + g.HB) - (sh.LPJ(1) + g.SAILJ + g.DMAST1) * S;
      const double nz = -ly;
      const double N = std::sqrt(nx * nx + ny * ny + nz * nz);
      vt.NXJ(i) = nx / N;
      vt.NYJ(i) = ny / N;
      vt.NZJ(i) = nz / N;
    }
    vt.CPXJ(i) = XI + 0.33 * lx;
    vt.CPYJ(i) = 0.33 * ly;
    vt.CPZJ(i) = ZI + 0.33 * lz;
    vt.UCXJ(i) = lx / chord;
    vt.UCYJ(i) = ly / chord;
    vt.UCZJ(i) = lz / chord;

    // Slot weight: distance of the control point from the mainsail's 0.33-chord line; none where
    // the foot of the perpendicular lies below the boom.
    {
      const double CPx = vt.CPXJ(i), CPy = vt.CPYJ(i), CPz = vt.CPZJ(i);
      const double t =
          ((CPx - fm.XB3) * fm.XB3 + (CPy - fm.YB3) * fm.YB3 - CPz * g.ZHEAD) / fm.RB3;
      const double Qx = (1 + t) * fm.XB3, Qy = (1 + t) * fm.YB3, Qz = -t * g.ZHEAD;
      if (Qz >= 0) {
        const double delta =
            std::sqrt((CPx - Qx) * (CPx - Qx) + (CPy - Qy) * (CPy - Qy) + (CPz - Qz) * (CPz - Qz));
        st.SLOTJ(i) = slot_weight_jib(delta, chord);
      } else {
        st.SLOTJ(i) = 0;
      }
    }

    // Strip area: the chord crossed with the strip's extent along the forestay.
    {
      const double dx = sp.DXJ(i), dz = sp.DZJ(i);
      const double ax = ly * dz, ay = lz * dx - lx * dz, az = -ly * dx;
      st.AREAJ(i) = std::sqrt(ax * ax + ay * ay + az * az);
    }

    // Span of the headsail perpendicular to the lowest chord; deck-gap factor, aspect ratio.
    if (i == 31) {
      const double t =
          ((XI - g.XJHEAD) * lx + (ZI - g.ZJHEAD) * lz) / (chord * chord);
      const double bx = g.XJHEAD - XI + t * lx, by = t * ly, bz = g.ZJHEAD - ZI + t * lz;
      const double b = std::sqrt(bx * bx + by * by + bz * bz);
      const DeckGap dg = deck_gap(gap, b, g.AJIB);
      fj.MIRJ = dg.MIR;
      fm.FFJ = dg.FF;
      g.ARJ = dg.AR;
    }

    fj.CAJ(i) = (lx * u1 + ly * u2 + lz * u3) / chord;
    double sa = std::sqrt(std::fabs(1 - fj.CAJ(i) * fj.CAJ(i)));
    if (chord * u2 - ly < 0) sa = -sa;
    fj.SAJ(i) = sa;
    st.REJ(i) = chord * st.VAWJ(i) / c.NU;
    st.U0J(i) = st.VAWJ(i) * fj.CAJ(i);
    st.W0J(i) = st.VAWJ(i) * fj.SAJ(i);
    st.UMAXJ = std::max(st.UMAXJ, std::fabs(st.U0J(i)));
    st.WMAXJ = std::max(st.WMAXJ, std::fabs(st.W0J(i)));

    // Clew station and the cut leech points of the foot polyline (point 1 is the clew).
    if (cut && !prev_cut) g.NCLEW = i - 1;
    if (cut) {
      const int p = i - g.NCLEW + 1;
      fm.FPX(p) = sh.LPJ(1);
      fm.FPY(p) = sh.LPJ(2);
      fm.FPZ(p) = sh.LPJ(3);
    }
    prev_cut = cut;

    // Sweep: angle of the chord against the line from mid-chord to the top of the mast front.
    {
      const double wx = -g.DMAST1 - (XI + 0.5 * lx);
      const double wy = -0.5 * ly;
      const double wz = g.ZJHEAD - (ZI + 0.5 * lz);
      const double wn = std::sqrt(wx * wx + wy * wy + wz * wz);
      sweep[i] = std::asin(std::clamp((lx * wx + ly * wy + lz * wz) / (chord * wn), -1.0, 1.0));
    }

    // Camber depth at the height of maximum camber, between the luff point and the leech's own
    // luff height; the camber ratio is kept only for sections that reach the leech.
    {
      double zcam = 0;
      if (g.JPROF == 2) {
        zcam = 0.5 * (ZR + ZI);
      } else if (i <= 25) {
        zcam = 0.32 * ZR + 0.68 * ZI;
      } else {
        const double w = kCamberHeightWeight[i - 26];
        zcam = w * ZR + (1 - w) * ZI;
      }
      const Vec4& C = sh.CAMC;
      const double cubic = ((C(1) * zcam + C(2)) * zcam + C(3)) * zcam + C(4);
      double d = 0;
      if (g.CAMDIS == 3) {
        d = zcam < s.trim.CAMPAR(11) ? cubic
                                     : sh.CAML(2) - (zcam - s.trim.CAMPAR(11)) * sh.CAML(1);
      } else {
        d = zcam < g.ZJCLEW ? sh.DCLEW : cubic;
      }
      if (!cut) {
        const double cap = g.JPROF == 1 ? kMaxCamberTabulated : kMaxCamberParabolic;
        c.CAMBJ(i) = std::min(d / chord, cap);
        sh.DJCUR = c.CAMBJ(i) * chord;
      }
    }

    // Spreader: the first profile point from the leech forward that lies within the spreader's
    // x range decides whether the section touches the spreader.
    if (sh.LPJ(1) >= c.XSPR1 && i <= c.ISPR) {
      const Vec3& P = sh.PLNJ;
      const double nx = P(2) * lz - P(3) * ly;
      const double ny = P(3) * lx - P(1) * lz;
      const double nz = P(1) * ly - P(2) * lx;
      const double nn = std::sqrt(nx * nx + ny * ny + nz * nz);
      const Profile& PX = g.JPROF == 1 ? pd.PROFX : pd.PARX;
      const Profile& PY = g.JPROF == 1 ? pd.PROFY : pd.PARY;
      for (int k = 21; k >= 1; --k) {
        const double off = sh.DJCUR * PY(k) / nn;
        const double px = XI + PX(k) * lx + off * nx;
        if (px < c.XSPR1 || px > c.XSPR2) continue;
        const double py = PX(k) * ly + off * ny;
        const double pz = ZI + PX(k) * lz + off * nz;
        if (py - c.YSPR <= kSpreaderClearance && pz <= c.ZSPR) {
          c.LFLAG = true;
          return;
        }
        break;
      }
    }
  }

  // Camber ratios of the stations cut by the foot, from the clew station's.
  const int nref = std::max(g.NCLEW, 1);
  if (g.NCLEW < 31) {
    for (int k = g.NCLEW + 1; k <= 31; ++k) {
      const double r = std::min(st.CHORDJ(k) / st.CHORDJ(nref), 1.0);
      c.CAMBJ(k) = cut_camber(g.JPROF, k, r, c.CAMBJ(nref));
    }
  }

  // The head stations taper off toward the head.
  if (g.CAMDIS != 4) {
    const double old3 = c.CAMBJ(3);
    c.CAMBJ(2) = c.CAMBJ(3) - c.CAMBJ(4) / 3;
    c.CAMBJ(1) = c.CAMBJ(2) - c.CAMBJ(4) / 3;
    c.CAMBJ(3) = 0.25 * (3 * old3 + c.CAMBJ(2));
  }

  // Deck shadow: stations from the foot up whose control point lies in the lee of the heeled
  // windward deck edge get a reduced wind.
  s.wind.NJDECK = 32;
  for (int k = 31; k >= kDeckShadowTop; --k) {
    double xr = 0;
    RTDECK(s, xr, vt.CPXJ(k), vt.CPYJ(k), vt.CPZJ(k), TANBJ[k]);
    const double yd = deck_y(s, xr);
    const double hk = (g.HB + vt.CPZJ(k)) * g.COSPHI - g.SINPHI * vt.CPYJ(k);
    if (yd <= 0) break;
    const double d = (g.SINPHI - 0.06) - hk / yd;
    if (d <= 0) break;
    s.wind.NJDECK = k;
    st.VAWJ(k) *= std::max(1 - 20 * d, 0.1);
    st.U0J(k) = fj.CAJ(k) * st.VAWJ(k);
    st.W0J(k) = fj.SAJ(k) * st.VAWJ(k);
    st.REJ(k) = st.CHORDJ(k) * st.VAWJ(k) / c.NU;
  }

  // Swept-strip factors.
  for (int i = 1; i <= 31; ++i) {
    const double a0 = g.JPROF == 1 ? 2.2 : 2.19219 - 7.67204 * c.CAMBJ(i);
    const SweptStrip ss =
        swept_strip(sweep[i], st.CHORDJ(i), sp.ZJ(i) - g.ZTACK, g.ZJHEAD - sp.ZJ(i), g.ARJ, a0);
    sw.LAMJ(i) = ss.LAM;
    sw.CSWJ(i) = ss.CSW;
    sw.SNPJ(i) = ss.SNP;
    sw.TNPJ(i) = ss.TNP;
    sw.EXPJ(i) = ss.EXP;
    sw.OMNJ(i) = ss.OMN;
    st.TRMULJ(i) = ss.TRMUL;
    st.KLIFTJ(i) = ss.KLIFT;
  }

  vt.CPXJ(32) = g.XTACK;
  vt.CPYJ(32) = 0;
  vt.CPZJ(32) = g.ZTACK;

  // Vortex lattice at the strip edges, head to foot.
  hint = kWindHint;
  for (int j = 1; j <= 32; ++j) {
    const double XE = sp.XJB(j), ZE = sp.ZJB(j);
    const double Vw = wind_at(s, (g.ZBW + ZE) * g.COSPHI, hint);
    const double ex = Vw * s.wind.CTWA + c.VBC;
    const double ey = Vw * s.wind.STWA - c.VBS;
    const double V = std::sqrt(ex * ex + ey * ey);
    const double u1 = ex / V, u2 = g.COSPHI * ey / V, u3 = g.SINPHI * ey / V;

    jib_plane(s, u1, u2, u3);
    int status = kRootFound;
    double ZR = 0, XL = 0;
    LEECHV(s, j, ZE, XE, kLeechTol, c.EPS, status, ZR, XL);
    if (status != kRootFound) {
      if (g.PHI <= 0) {
        sh.LPJ(1) = sp.XJ(31);
        sh.LPJ(2) = 0;
        sh.LPJ(3) = g.ZTACK;
      } else {
        sh.LPJ(1) = -g.DMAST1;
        sh.LPJ(2) = 0;
        sh.LPJ(3) = g.ZJHEAD;
      }
    }
    if (ZR < g.ZJCLEW) {
      foot_cut(s, j, ZE, XE);
      if (j == 32) {
        const int p = 33 - g.NCLEW;
        fm.FPX(p) = sh.LPJ(1);
        fm.FPY(p) = sh.LPJ(2);
        fm.FPZ(p) = sh.LPJ(3);
      }
    }

    const double lx = sh.LPJ(1) - XE, ly = sh.LPJ(2), lz = sh.LPJ(3) - ZE;
    vt.BVXJ(j) = XE + 0.33 * lx;
    vt.BVYJ(j) = 0.33 * ly;
    vt.BVZJ(j) = ZE + 0.33 * lz;
    vt.TSXJ(j) = XE + FRAC * lx;
    vt.TSYJ(j) = FRAC * ly;
    vt.TSZJ(j) = ZE + FRAC * lz;
    const double far = 1000.0 * g.SAILJ;
    vt.TEXJ(j) = vt.BVXJ(j) + far * u1;
    vt.TEYJ(j) = vt.BVYJ(j) + far * u2;
    vt.TEZJ(j) = vt.BVZJ(j) + far * u3;
    vt.BVYJI(j) = g.C2K * vt.BVYJ(j) + g.S2K * vt.BVZJ(j) + g.HJS;
    vt.BVZJI(j) = g.S2K * vt.BVYJ(j) - g.C2K * vt.BVZJ(j) - g.HJC;
    vt.TSYJI(j) = g.C2K * vt.TSYJ(j) + g.S2K * vt.TSZJ(j) + g.HJS;
    vt.TSZJI(j) = g.S2K * vt.TSYJ(j) - g.C2K * vt.TSZJ(j) - g.HJC;
    vt.TEYJI(j) = g.C2K * vt.TEYJ(j) + g.S2K * vt.TEZJ(j) + g.HJS;
    vt.TEZJI(j) = g.S2K * vt.TEYJ(j) - g.C2K * vt.TEZJ(j) - g.HJC;
  }

  // Gap factor of the foot over the deck, against the clew station's chord.
  const double gf =
      std::sqrt((fm.YFOOTJ - fm.YDECKJ) * (fm.YFOOTJ - fm.YDECKJ) + 0.25 * fm.ZCL * fm.ZCL);
  const double q = std::max(0.0, 1 - gf / st.CHORDJ(nref)) + 0.05;
  fj.CGAPJ = 0.76 * std::min(1.0, q * q);
}

}  // namespace kvn::rig
