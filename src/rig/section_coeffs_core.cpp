// Section lift and drag coefficients interpolated between the fitted polar curves.
//
// Mainsail (family A): four-way interpolation in Reynolds number, chord-to-mast angle and mast
// diameter over chord, with the curves read at a shifted and scaled angle.  Headsail (families B,
// C, D): interpolation in camber and Reynolds number, each curve read over the angle from zero
// lift at low angles and over the geometric angle at high angles, blended over a narrow band.
//
// Every routine evaluates its splines with one interval hint that starts at knot 7 and is passed
// from one evaluation to the next, so neighbouring curves cost one or two comparisons each.  The
// routines allocate nothing.
#include "rig/section_coeffs_core.h"

#include <cmath>

#include "rig/section_coeffs.h"
#include "rig/spline.h"

namespace kvn::rig {

namespace {

constexpr int kKnotsA = 14;    // points of a family A curve
constexpr int kKnotsBCD = 18;  // points of a headsail curve
constexpr int kStartHint = 7;  // first interval hint of every lookup call

// Family A limits.
constexpr double kAlphaKnee = -4.0;  // angles below are compressed a hundredfold
constexpr double kAlphaCompress = 0.01;
constexpr double kReMinA = 70000.0;  // lowest Reynolds number of the mast tables
constexpr double kDcHeld = 0.5;      // diameter/chord beyond which the tables are held
constexpr double kClMin = -0.5;      // range of a mainsail lift coefficient
constexpr double kClMax = 2.8;
constexpr double kCdMin = 0.001;  // smallest mainsail drag coefficient

inline double lerp(double a, double b, double f) { return a + f * (b - a); }

// One spline value at xe; leaves the interval in hint.
inline double spl_value(int n, const double* x, const double* c, const double* p, double xe,
                        int& hint) {
  return spline_value(n, x, c, p, xe, hint);
}

// ---------------------------------------------------------------------------------------------
// Family A

// Interval and fraction state of one family A lookup, steps 1 to 5.
struct MastState {
  int i, j, k;  // Reynolds, angle, diameter interval
  double fre, fth, fd;
  double astar;  // angle at which the curves are read
};

MastState mast_state(const PolarData& pd, double ALPHA, double RE, double THETA, double DC) {
  MastState m{};
  const double alpha =
      ALPHA >= kAlphaKnee ? ALPHA : kAlphaKnee + kAlphaCompress * (ALPHA - kAlphaKnee);

  const double r = RE < kReMinA ? kReMinA : RE;
  m.i = r < 2e5 ? 1 : r < 4e5 ? 2 : r < 1e6 ? 3 : r < 3e6 ? 4 : 5;
  m.fre = (std::log10(r) - pd.RELOG(m.i)) / (pd.RELOG(m.i + 1) - pd.RELOG(m.i));

  m.k = DC < 0.06 ? 1 : DC < 0.1 ? 2 : DC < 0.2 ? 3 : 4;
  const double dc = DC < kDcHeld ? DC : kDcHeld;
  m.fd = (dc - pd.ADCN(m.k)) / (pd.ADCN(m.k + 1) - pd.ADCN(m.k));

  m.j = THETA < 30.0 ? 1 : THETA < 55.0 ? 2 : 3;
  m.fth = (THETA + 20.0 - 25.0 * m.j) / 25.0;

  // shift and scale of the angle, trilinear between the eight corners
  auto tri = [&](const MastTable& t) {
    double v[2][2];
    for (int dj = 0; dj < 2; ++dj) {
      for (int dk = 0; dk < 2; ++dk) {
        v[dj][dk] = lerp(t(m.i, m.j + dj, m.k + dk), t(m.i + 1, m.j + dj, m.k + dk), m.fre);
      }
    }
    return lerp(lerp(v[0][0], v[1][0], m.fth), lerp(v[0][1], v[1][1], m.fth), m.fd);
  };
  const double sh = tri(pd.AQSH);
  const double sc = tri(pd.AQSC);
  const double a0 = 3.2 - 0.04 * THETA;
  m.astar = a0 + (alpha - a0 + sh) * sc;
  return m;
}

// Parabola through the values at the angle nodes 5, 30 and 55 degrees, taken at THETA.
inline double parabola(double f5, double f30, double f55, double THETA) {
  const double a = (f5 - 2.0 * f30 + f55) / 1250.0;
  const double b = (f30 - f5 - 875.0 * a) / 25.0;
  return f5 - 25.0 * a + (a * THETA + b) * THETA - 5.0 * b;
}

// The parabola's lift held between the 5- and 30-degree values above 5 degrees.
inline double held_lift(double q, double f5, double f30, double THETA) {
  if (THETA > 5.0) {
    const double lo = f5 < f30 ? f5 : f30;
    const double hi = f5 < f30 ? f30 : f5;
    if (q < lo) q = lo;
    if (q > hi) q = hi;
  }
  return q;
}

inline double clamp_cl(double v) {
  if (v < kClMin) v = kClMin;
  if (v > kClMax) v = kClMax;
  return v;
}

// Angle nodes looked up: j and j+1, and for j = 1 also the 55-degree node 3.
inline int angle_nodes(int j) { return j == 1 ? 3 : 2; }

// Steps 11 to 13 on the lift: zero below the zero-lift angle of the lowest corner, a tenth of a
// negative lift, and the large-mast scaling.  Returns true when the lift was negative.
bool finish_lift(const PolarData& pd, const MastState& m, double DC, double& CL) {
  if (m.astar < pd.AALF(1, m.i, m.j, m.k) && CL > 0.0) CL = 0.0;
  const bool negative = CL < 0.0;
  if (negative) CL = 0.1 * CL;
  if (DC > kDcHeld) CL = (1.0 + DC) * CL / 1.5;
  return negative;
}

}  // namespace

namespace core {

void CLCDA(const PolarSplines& spl, const PolarData& pd, double ALPHA, double RE, double THETA,
           double DC, double& CL, double& CD, double& CAMB) {
  const MastState m = mast_state(pd, ALPHA, RE, THETA, DC);
  const int nj = angle_nodes(m.j);

  // Reynolds-interpolated lift, drag and camber at every angle node and diameter node
  double cl[3][2], cd[3][2], cam[3][2];
  int hint = kStartHint;
  for (int a = 0; a < nj; ++a) {
    const int jj = m.j + a;  // for j = 1 this runs 1, 2, 3
    for (int dk = 0; dk < 2; ++dk) {
      const int kk = m.k + dk;
      double vl[2], vd[2], vc[2];
      for (int di = 0; di < 2; ++di) {
        const int ii = m.i + di;
        const double* x = pd.AALF.ptr(1, ii, jj, kk);
        vl[di] = spl_value(kKnotsA, x, spl.ACLC.ptr(1, 1, ii, jj, kk), spl.ACLP.ptr(1, ii, jj, kk),
                           m.astar, hint);
        // camber: straight line over the interval the lift search found
        const int iv = hint;
        const double t = (m.astar - pd.AALF(iv, ii, jj, kk)) /
                         (pd.AALF(iv + 1, ii, jj, kk) - pd.AALF(iv, ii, jj, kk));
        vc[di] = lerp(pd.ACAM(iv, ii, jj, kk), pd.ACAM(iv + 1, ii, jj, kk), t);
        vd[di] = spl_value(kKnotsA, x, spl.ACDC.ptr(1, 1, ii, jj, kk), spl.ACDP.ptr(1, ii, jj, kk),
                           m.astar, hint);
      }
      cl[a][dk] = lerp(vl[0], vl[1], m.fre);
      cd[a][dk] = lerp(vd[0], vd[1], m.fre);
      cam[a][dk] = lerp(vc[0], vc[1], m.fre);
    }
  }

  double clk[2], cdk[2], camk[2];
  for (int dk = 0; dk < 2; ++dk) {
    if (m.j == 1) {
      const double ql = parabola(cl[0][dk], cl[1][dk], cl[2][dk], THETA);
      clk[dk] = held_lift(ql, cl[0][dk], cl[1][dk], THETA);
      const double qd = parabola(cd[0][dk], cd[1][dk], cd[2][dk], THETA);
      cdk[dk] = 0.7 * (cd[0][dk] + (THETA - 5.0) / 25.0 * (cd[1][dk] - cd[0][dk])) + 0.3 * qd;
      camk[dk] = parabola(cam[0][dk], cam[1][dk], cam[2][dk], THETA);
    } else {
      clk[dk] = lerp(cl[0][dk], cl[1][dk], m.fth);
      cdk[dk] = lerp(cd[0][dk], cd[1][dk], m.fth);
      camk[dk] = lerp(cam[0][dk], cam[1][dk], m.fth);
    }
    clk[dk] = clamp_cl(clk[dk]);
    if (cdk[dk] < kCdMin) cdk[dk] = kCdMin;
  }

  CL = lerp(clk[0], clk[1], m.fd);
  // The floor holds after the diameter interpolation too: below d/c 0.027 it extrapolates, and
  // far below the zero-lift angle that would give a negative drag.
  double cd_interp = lerp(cdk[0], cdk[1], m.fd);
  if (cd_interp < kCdMin) cd_interp = kCdMin;
  CAMB = lerp(camk[0], camk[1], m.fd);
  if (CAMB < 0.0) CAMB = 0.0;

  const bool negative = finish_lift(pd, m, DC, CL);
  CD = negative ? pd.ACD(1, m.i, m.j + 1, m.k) : cd_interp;
  if (DC > kDcHeld) CD = (1.0 + DC) * CD / 1.5;
}

void CLA(const PolarSplines& spl, const PolarData& pd, double ALPHA, double RE, double THETA,
         double DC, double& CL) {
  const MastState m = mast_state(pd, ALPHA, RE, THETA, DC);
  const int nj = angle_nodes(m.j);

  double cl[3][2];
  int hint = kStartHint;
  for (int a = 0; a < nj; ++a) {
    const int jj = m.j + a;
    for (int dk = 0; dk < 2; ++dk) {
      const int kk = m.k + dk;
      double v[2];
      for (int di = 0; di < 2; ++di) {
        const int ii = m.i + di;
        v[di] =
            clamp_cl(spl_value(kKnotsA, pd.AALF.ptr(1, ii, jj, kk), spl.ACLC.ptr(1, 1, ii, jj, kk),
                               spl.ACLP.ptr(1, ii, jj, kk), m.astar, hint));
      }
      cl[a][dk] = lerp(v[0], v[1], m.fre);
    }
  }
  double clk[2];
  for (int dk = 0; dk < 2; ++dk) {
    clk[dk] = m.j == 1 ? held_lift(parabola(cl[0][dk], cl[1][dk], cl[2][dk], THETA), cl[0][dk],
                                   cl[1][dk], THETA)
                       : lerp(cl[0][dk], cl[1][dk], m.fth);
  }
  CL = lerp(clk[0], clk[1], m.fd);
  finish_lift(pd, m, DC, CL);
}

}  // namespace core

void CLCDMT(double& ANG, double& CL, double& CD) {
  double s = 1.0;
  if (ANG < 0.0) {
    ANG = -ANG;
    s = -1.0;
  }
  if (ANG > 90.0) ANG = 180.0 - ANG;
  const double a = ANG;
  if (a < 20.0) {
    CL = (-0.00100016 * a + 0.0816773) * a;
  } else if (a < 30.0) {
    CL = -0.0976557 * a + 3.1866;
  } else {
    CL = (-0.000371653 * a + 0.0393929) * a - 0.564628;
  }
  CL = s * CL;
  CD = ((-7.94798e-6 * a + 0.00103243) * a - 0.0117765) * a + 0.105;
}

// ---------------------------------------------------------------------------------------------
// Families B, C, D

namespace {

// Curve slices of one family, and its constants.
struct FamilySlices {
  const double *xg, *xr;  // abscissae of the curve
  const double *clgc, *clgp, *cdgc, *cdgp;
  const double *clrc, *clrp, *cdrc, *cdrp;  // cdrc/cdrp null for family C
};

struct FamilyB {
  static constexpr double kGeoAbove = 4.2;  // geometric readings above this angle
  static constexpr double kRelBelow = 5.6;  // relative readings below this angle
  static constexpr double kBand = 1.4;      // width of the blend band
  static constexpr double kSmallAngle = 15.0;
  static constexpr bool kRelativeDrag = true;

  static void camber(double c, int& m, double& fc) {
    if (c < 18.0) {
      const double v = c / 3.0;
      m = static_cast<int>(v);
      fc = v - m;
    } else if (c < 23.0) {
      m = 6;
      fc = (c - 18.0) / 5.0;
    } else if (c < 27.0) {
      m = 7;
      fc = (c - 23.0) * 0.25;
    } else if (c < 31.0) {
      m = 8;
      fc = (c - 27.0) * 0.25;
    } else {
      m = 9;
      fc = c > 36.0 ? 1.0 : (c - 31.0) / 5.0;  // above 36 % the 36 % curves
    }
  }
  static void reynolds(const PolarData& pd, double re, int& n, double& fre) {
    n = re < 4e5 ? 1 : re < 1e6 ? 2 : re < 3e6 ? 3 : 4;
    fre = (std::log10(re) - pd.RELOG(n + 1)) / (pd.RELOG(n + 2) - pd.RELOG(n + 1));
  }
  static double off(const PolarData& pd, int m, int n) { return pd.BOFF(m, n); }
  static FamilySlices curve(const PolarSplines& s, const PolarData& pd, int m, int n) {
    return {pd.BXG.ptr(1, m, n),     pd.BXR.ptr(1, m, n),     s.BCLGC.ptr(1, 1, m, n),
            s.BCLGP.ptr(1, m, n),    s.BCDGC.ptr(1, 1, m, n), s.BCDGP.ptr(1, m, n),
            s.BCLRC.ptr(1, 1, m, n), s.BCLRP.ptr(1, m, n),    s.BCDRC.ptr(1, 1, m, n),
            s.BCDRP.ptr(1, m, n)};
  }
};

struct FamilyC {
  static constexpr double kGeoAbove = 5.5;
  static constexpr double kRelBelow = 7.0;
  static constexpr double kBand = 1.5;
  static constexpr double kSmallAngle = 20.0;
  static constexpr bool kRelativeDrag = false;  // drag always over the geometric angle

  static void camber(double c, int& m, double& fc) {
    if (c < 6.0) {
      m = 1;
      fc = (c - 3.0) / 3.0;
    } else if (c < 15.0) {
      const double v = c / 1.5 - 2.0;
      m = static_cast<int>(v);
      fc = v - m;
    } else {
      m = 8;
      fc = (c - 15.0) / 3.0;  // above 18 % extrapolated
    }
  }
  static void reynolds(const PolarData& pd, double re, int& n, double& fre) {
    FamilyB::reynolds(pd, re, n, fre);
  }
  static double off(const PolarData& pd, int m, int n) { return pd.COFF(m, n); }
  static FamilySlices curve(const PolarSplines& s, const PolarData& pd, int m, int n) {
    return {pd.CXG.ptr(1, m, n),
            pd.CXR.ptr(1, m, n),
            s.CCLGC.ptr(1, 1, m, n),
            s.CCLGP.ptr(1, m, n),
            s.CCDGC.ptr(1, 1, m, n),
            s.CCDGP.ptr(1, m, n),
            s.CCLRC.ptr(1, 1, m, n),
            s.CCLRP.ptr(1, m, n),
            nullptr,
            nullptr};
  }
};

struct FamilyD {
  static constexpr double kGeoAbove = 3.9;
  static constexpr double kRelBelow = 5.2;
  static constexpr double kBand = 1.3;
  static constexpr double kSmallAngle = 17.5;
  static constexpr bool kRelativeDrag = true;

  static void camber(double c, int& m, double& fc) {
    if (c < 9.0) {
      const double v = c / 3.0;
      m = static_cast<int>(v);
      fc = v - m;
    } else if (c < 11.6) {
      m = 3;
      fc = (c - 9.0) / 2.6;
    } else if (c < 15.0) {
      m = 4;
      fc = (c - 11.6) / 3.4;
    } else {
      m = 5;
      fc = (c - 15.0) / 3.0;  // above 18 % extrapolated
    }
  }
  static void reynolds(const PolarData& pd, double re, int& n, double& fre) {
    if (re > 3e6) re = 3e6;  // the family has no curves above 3e6
    n = re < 4e5 ? 1 : re < 1e6 ? 2 : 3;
    fre = (std::log10(re) - pd.RELOG(n + 1)) / (pd.RELOG(n + 2) - pd.RELOG(n + 1));
  }
  static double off(const PolarData& pd, int m, int n) { return pd.DOFF(m, n); }
  static FamilySlices curve(const PolarSplines& s, const PolarData& pd, int m, int n) {
    return {pd.DXG.ptr(1, m, n),     pd.DXR.ptr(1, m, n),     s.DCLGC.ptr(1, 1, m, n),
            s.DCLGP.ptr(1, m, n),    s.DCDGC.ptr(1, 1, m, n), s.DCDGP.ptr(1, m, n),
            s.DCLRC.ptr(1, 1, m, n), s.DCLRP.ptr(1, m, n),    s.DCDRC.ptr(1, 1, m, n),
            s.DCDRP.ptr(1, m, n)};
  }
};

// One headsail lookup; CD is null for the lift-only twins.  The lift readings of all corners are
// made first, in the same order with the same hint in both forms, so that a twin returns
// bit for bit the lift of its full routine; the drag readings follow.
template <class F>
void headsail(const PolarSplines& spl, const PolarData& pd, double ALPHA, double CAMB, double RE,
              double& CL, double* CD) {
  double c = 100.0 * CAMB;
  if (c < 3.0) c = 3.0;  // below 3 % the 3 % curves
  int m;
  double fc;
  F::camber(c, m, fc);
  int n;
  double fre;
  F::reynolds(pd, RE, n, fre);

  // corner curves (camber m, m+1) x (Reynolds n, n+1) and the geometric angle per Reynolds node
  FamilySlices cv[2][2];
  double ag[2];
  for (int dn = 0; dn < 2; ++dn) {
    const double o = lerp(F::off(pd, m, n + dn), F::off(pd, m + 1, n + dn), fc);
    ag[dn] = ALPHA - o;
    for (int dm = 0; dm < 2; ++dm) cv[dm][dn] = F::curve(spl, pd, m + dm, n + dn);
  }

  // Readings: geometric above the band's lower end, relative below its upper end.  A point
  // that is not a number takes the geometric branch and stays not a number.
  const bool relative_only = ALPHA <= F::kGeoAbove;
  const bool geometric = !relative_only;
  const bool relative = ALPHA < F::kRelBelow;
  int hint = kStartHint;
  auto camber_lerp = [&](int dn, const double* FamilySlices::*x, const double* FamilySlices::*cf,
                         const double* FamilySlices::*pl, double xe) {
    const FamilySlices& a = cv[0][dn];
    const FamilySlices& b = cv[1][dn];
    const double va = spl_value(kKnotsBCD, a.*x, a.*cf, a.*pl, xe, hint);
    const double vb = spl_value(kKnotsBCD, b.*x, b.*cf, b.*pl, xe, hint);
    return lerp(va, vb, fc);
  };

  double clg[2] = {0.0, 0.0}, clr[2] = {0.0, 0.0};
  for (int dn = 0; dn < 2; ++dn) {
    if (geometric)
      clg[dn] =
          camber_lerp(dn, &FamilySlices::xg, &FamilySlices::clgc, &FamilySlices::clgp, ag[dn]);
    if (relative)
      clr[dn] = camber_lerp(dn, &FamilySlices::xr, &FamilySlices::clrc, &FamilySlices::clrp, ALPHA);
  }

  const double w = (ALPHA - F::kGeoAbove) / F::kBand;
  const bool blend = geometric && relative;
  auto combine = [&](const double* g, const double* r) {
    if (relative_only) return lerp(r[0], r[1], fre);
    if (blend) {
      return lerp(w * g[0] + (1.0 - w) * r[0], w * g[1] + (1.0 - w) * r[1], fre);
    }
    return lerp(g[0], g[1], fre);
  };
  CL = combine(clg, clr);
  if (CL < 0.0) CL = 0.0;

  // Small-angle factor (with the camber itself, not the 3 % floor).  A negative angle, which no
  // caller passes, gives zero lift instead of the root of a negative ratio.
  const double athr = F::kSmallAngle * CAMB;
  if (ALPHA < athr) {
    double r = ALPHA / athr;
    if (r < 0.0) r = 0.0;
    CL = CL * r * std::sqrt(r);
  }

  if (CD == nullptr) return;

  if constexpr (F::kRelativeDrag) {
    double cdg[2] = {0.0, 0.0}, cdr[2] = {0.0, 0.0};
    for (int dn = 0; dn < 2; ++dn) {
      if (geometric)
        cdg[dn] =
            camber_lerp(dn, &FamilySlices::xg, &FamilySlices::cdgc, &FamilySlices::cdgp, ag[dn]);
      if (relative)
        cdr[dn] =
            camber_lerp(dn, &FamilySlices::xr, &FamilySlices::cdrc, &FamilySlices::cdrp, ALPHA);
    }
    double cd = combine(cdg, cdr);
    if (blend && cd < 0.0) cd = 0.0;  // drag is raised to zero only inside the blend band
    *CD = cd;
  } else {
    double cdg[2];
    for (int dn = 0; dn < 2; ++dn) {
      cdg[dn] =
          camber_lerp(dn, &FamilySlices::xg, &FamilySlices::cdgc, &FamilySlices::cdgp, ag[dn]);
    }
    *CD = lerp(cdg[0], cdg[1], fre);
  }
}

}  // namespace

namespace core {

void CLCDB(const PolarSplines& spl, const PolarData& pd, double ALPHA, double CAMB, double RE,
           double& CL, double& CD) {
  headsail<FamilyB>(spl, pd, ALPHA, CAMB, RE, CL, &CD);
}
void CLCDC(const PolarSplines& spl, const PolarData& pd, double ALPHA, double CAMB, double RE,
           double& CL, double& CD) {
  headsail<FamilyC>(spl, pd, ALPHA, CAMB, RE, CL, &CD);
}
void CLCDD(const PolarSplines& spl, const PolarData& pd, double ALPHA, double CAMB, double RE,
           double& CL, double& CD) {
  headsail<FamilyD>(spl, pd, ALPHA, CAMB, RE, CL, &CD);
}
void CLB(const PolarSplines& spl, const PolarData& pd, double ALPHA, double CAMB, double RE,
         double& CL) {
  headsail<FamilyB>(spl, pd, ALPHA, CAMB, RE, CL, nullptr);
}
void CLC(const PolarSplines& spl, const PolarData& pd, double ALPHA, double CAMB, double RE,
         double& CL) {
  headsail<FamilyC>(spl, pd, ALPHA, CAMB, RE, CL, nullptr);
}
void CLD(const PolarSplines& spl, const PolarData& pd, double ALPHA, double CAMB, double RE,
         double& CL) {
  headsail<FamilyD>(spl, pd, ALPHA, CAMB, RE, CL, nullptr);
}

void fit_polars(PolarSplines& spl, const PolarData& pd) {
  int ierr = 0;
  for (int i = 1; i <= 6; ++i) {
    for (int j = 1; j <= 4; ++j) {
      for (int k = 1; k <= 5; ++k) {
        const double* x = pd.AALF.ptr(1, i, j, k);
        SPLFIT(kKnotsA, x, pd.ACL.ptr(1, i, j, k), spl.ACLC.ptr(1, 1, i, j, k),
               spl.ACLP.ptr(1, i, j, k), ierr);
        SPLFIT(kKnotsA, x, pd.ACD.ptr(1, i, j, k), spl.ACDC.ptr(1, 1, i, j, k),
               spl.ACDP.ptr(1, i, j, k), ierr);
      }
    }
  }
  for (int n = 1; n <= 5; ++n) {
    for (int m = 1; m <= 10; ++m) {
      const double* xg = pd.BXG.ptr(1, m, n);
      const double* xr = pd.BXR.ptr(1, m, n);
      const double* cl = pd.BCL.ptr(1, m, n);
      const double* cd = pd.BCD.ptr(1, m, n);
      SPLFIT(kKnotsBCD, xg, cl, spl.BCLGC.ptr(1, 1, m, n), spl.BCLGP.ptr(1, m, n), ierr);
      SPLFIT(kKnotsBCD, xg, cd, spl.BCDGC.ptr(1, 1, m, n), spl.BCDGP.ptr(1, m, n), ierr);
      SPLFIT(kKnotsBCD, xr, cl, spl.BCLRC.ptr(1, 1, m, n), spl.BCLRP.ptr(1, m, n), ierr);
      SPLFIT(kKnotsBCD, xr, cd, spl.BCDRC.ptr(1, 1, m, n), spl.BCDRP.ptr(1, m, n), ierr);
    }
  }
  for (int n = 1; n <= 5; ++n) {
    for (int m = 1; m <= 9; ++m) {
      const double* xg = pd.CXG.ptr(1, m, n);
      const double* xr = pd.CXR.ptr(1, m, n);
      const double* cl = pd.CCL.ptr(1, m, n);
      const double* cd = pd.CCD.ptr(1, m, n);
      SPLFIT(kKnotsBCD, xg, cl, spl.CCLGC.ptr(1, 1, m, n), spl.CCLGP.ptr(1, m, n), ierr);
      SPLFIT(kKnotsBCD, xg, cd, spl.CCDGC.ptr(1, 1, m, n), spl.CCDGP.ptr(1, m, n), ierr);
      SPLFIT(kKnotsBCD, xr, cl, spl.CCLRC.ptr(1, 1, m, n), spl.CCLRP.ptr(1, m, n), ierr);
    }
  }
  for (int n = 1; n <= 4; ++n) {
    for (int m = 1; m <= 6; ++m) {
      const double* xg = pd.DXG.ptr(1, m, n);
      const double* xr = pd.DXR.ptr(1, m, n);
      const double* cl = pd.DCL.ptr(1, m, n);
      const double* cd = pd.DCD.ptr(1, m, n);
      SPLFIT(kKnotsBCD, xg, cl, spl.DCLGC.ptr(1, 1, m, n), spl.DCLGP.ptr(1, m, n), ierr);
      SPLFIT(kKnotsBCD, xg, cd, spl.DCDGC.ptr(1, 1, m, n), spl.DCDGP.ptr(1, m, n), ierr);
      SPLFIT(kKnotsBCD, xr, cl, spl.DCLRC.ptr(1, 1, m, n), spl.DCLRP.ptr(1, m, n), ierr);
      SPLFIT(kKnotsBCD, xr, cd, spl.DCDRC.ptr(1, 1, m, n), spl.DCDRP.ptr(1, m, n), ierr);
    }
  }
}

}  // namespace core

}  // namespace kvn::rig
