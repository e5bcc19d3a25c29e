// The force stage of the flow solver: from the accepted induced velocities, the section
// coefficients of both sails (stalled-flow blends, slot corrections, swept-strip lift factor),
// circulations, coefficients in the onset-flow frame, strip sums, sail-plane interference forces,
// gap and hull forces, mast and extra windage, and the totals FX, FY and HM.
#include <algorithm>
#include <cmath>

#include "rig/factors.h"
#include "rig/section_coeffs.h"
#include "rig/spline.h"
#include "solver/aero.h"
#include "solver/aic.h"

namespace kvn::solver {

namespace {

// Lift and drag of a fully separated (flat-plate) section at sin s and cos c of the angle of
// attack: normal coefficient CN = 5.23 pi s / (pi s + 4), resolved into (CN c, CN s).
struct Pair {
  double cl;
  double cd;
};
Pair separated(double PI, double s, double c) {
  const double CN = 5.23 * PI * s / (PI * s + 4.0);
  return {CN * c, CN * s};
}
Pair blend(Pair from, Pair to, double t) {
  return {from.cl + t * (to.cl - from.cl), from.cd + t * (to.cd - from.cd)};
}

// Mainsail sections stall between 20 and 25 degrees; above 25 the separated pair holds.
constexpr double kMainAttached = 20.0;
constexpr double kMainSeparated = 25.0;
// Camber ratios assigned to a stalled mainsail section (behind a thick mast: 0.12 above 25 deg).
constexpr double kStalledCamber = 0.18;
constexpr double kStalledCamberThickMast = 0.12;
constexpr double kThickMast = 0.5;  // mast diameter over chord above which the mast dominates
// Headsail of profile 1 stalls between 20 and 23 degrees, the other profiles between 23 and 25.
constexpr double kJib1Attached = 20.0;
constexpr double kJib1Separated = 23.0;
constexpr double kJibAttached = 23.0;
constexpr double kJibSeparated = 25.0;
// Lift-slope ratio of a headsail section at a negative angle of attack.
constexpr double kJibNegativeSlope = 0.974;
// Drag increment per unit slot lift increment of the mainsail.
constexpr double kSlotDrag = 0.0535;

// Velocity component along (ux, uy, uz) at P induced by the bound segments k..k+1 (k = 1..31) of a
// sail with the circulations GAM.
double slot_velocity(double xp, double yp, double zp, const Edge& BX, const Edge& BY,
                     const Edge& BZ, const Circ& GAM, double ux, double uy, double uz) {
  double vc = 0.0;
  for (int k = 1; k <= 31; ++k) {
    double u = 0, v = 0, w = 0;
    BIOSAV(xp, yp, zp, BX(k), BY(k), BZ(k), BX(k + 1), BY(k + 1), BZ(k + 1), u, v, w);
    vc += GAM(k) * (u * ux + v * uy + w * uz);
  }
  return vc;
}

// Mainsail section at station i and angle a (degrees); sn, cs the sine and cosine of the angle.
void main_section(const State& s, int i, double a, double sn, double cs, double& CL, double& CD,
                  double& CAMB) {
  const STRIPM& m = s.stripm;
  const double PI = s.cnst.PI;
  if (a <= kMainAttached) {
    rig::CLCDA(s, a, m.REM(i), m.THETAM(i), m.DCM(i), CL, CD, CAMB);
    return;
  }
  Pair sep;
  if (m.DCM(i) <= kThickMast) {
    const Pair flat = separated(PI, sn, cs);
    sep = {(1.0 + m.DCM(i)) * flat.cl, (1.0 + m.DCM(i)) * flat.cd};
  } else {
    double ang = a + m.THETAM(i);  // CLCDMT folds its argument: hand it a copy
    double clm = 0, cdm = 0;
    rig::CLCDMT(ang, clm, cdm);
    sep = {m.DCM(i) * clm, m.DCM(i) * cdm};
  }
  if (a <= kMainSeparated) {
    Pair c20;
    double unused = 0;
    rig::CLCDA(s, kMainAttached, m.REM(i), m.THETAM(i), m.DCM(i), c20.cl, c20.cd, unused);
    const Pair p = blend(c20, sep, (a - kMainAttached) / (kMainSeparated - kMainAttached));
    CL = p.cl;
    CD = p.cd;
    CAMB = kStalledCamber;
  } else {
    CL = sep.cl;
    CD = sep.cd;
    CAMB = m.DCM(i) <= kThickMast ? kStalledCamber : kStalledCamberThickMast;
  }
}

// Station lookup of headsail profile 1: family C over the upper 25 stations, blending through D
// to B at the foot.
Pair jib_profile1(const State& s, int i, double ang, double camb, double re) {
  Pair c{}, d{}, b{};
  if (i <= 25) {
    rig::CLCDC(s, ang, camb, re, c.cl, c.cd);
    return c;
  }
  if (i <= 27) {
    rig::CLCDC(s, ang, camb, re, c.cl, c.cd);
    rig::CLCDD(s, ang, camb, re, d.cl, d.cd);
    const double wc = i == 26 ? 2.0 : 1.0;
    return {(wc * c.cl + (3.0 - wc) * d.cl) / 3.0, (wc * c.cd + (3.0 - wc) * d.cd) / 3.0};
  }
  rig::CLCDD(s, ang, camb, re, d.cl, d.cd);
  if (i == 28) return d;
  rig::CLCDB(s, ang, camb, re, b.cl, b.cd);
  if (i == 31) return b;
  const double wb = i == 29 ? 1.0 : 2.0;
  return {(wb * b.cl + (3.0 - wb) * d.cl) / 3.0, (wb * b.cd + (3.0 - wb) * d.cd) / 3.0};
}

Pair jib_b(const State& s, double ang, double camb, double re) {
  Pair b{};
  rig::CLCDB(s, ang, camb, re, b.cl, b.cd);
  return b;
}

// Headsail section at station i, angle a (degrees), slot-corrected camber camb.
Pair jib_section(const State& s, int i, double a, double sn, double cs, double camb) {
  const double re = s.stripj.REJ(i);
  const Pair sep = separated(s.cnst.PI, sn, cs);
  if (s.geom.JPROF == 1) {
    if (a <= 0.0) {
      Pair c{};
      rig::CLCDC(s, 0.0, camb, re, c.cl, c.cd);
      return c;
    }
    if (a <= kJib1Attached) return jib_profile1(s, i, a, camb, re);
    if (a <= kJib1Separated)
      return blend(jib_profile1(s, i, kJib1Attached, camb, re), sep,
                   (a - kJib1Attached) / (kJib1Separated - kJib1Attached));
    return sep;
  }
  if (a <= kJibAttached) {
    if (s.geom.JPROF == 2 && a <= 0.0) return jib_b(s, 0.0, camb, re);
    return jib_b(s, a, camb, re);
  }
  if (a <= kJibSeparated)
    return blend(jib_b(s, kJibAttached, camb, re), sep,
                 (a - kJibAttached) / (kJibSeparated - kJibAttached));
  return sep;
}

// Flow at a strip: chordwise U, normal W.
struct StripFlow {
  double V;      // stored speed: r, or -r when the flow runs from the leech (U < 0)
  double sn;     // W / r
  double cs;     // |U| / r
  double alpha;  // asin(sn), rad
};
StripFlow strip_flow(double U, double W) {
  const double r = std::sqrt(U * U + W * W);
  StripFlow f{};
  f.V = U < 0.0 ? -r : r;
  f.sn = W / r;
  f.cs = U / f.V;
  f.alpha = std::asin(f.sn);
  return f;
}

// The interference sums of one sail: A = sum area r'^2, B = sum q (CL sin' + CD cos') over the
// stations, with the flow that the other sail alone induces.
struct Interference {
  double A = 0;
  double B = 0;
};

// Mast-line windage point at height z: horizontal apparent wind angle, dynamic pressure and the
// force coefficients fx, fy of the bare mast section per unit projected area.
struct WindagePoint {
  double beta = 0;
  double q = 0;
  double fx = 0;
  double fy = 0;
};

WindagePoint windage_point(const State& s, const Edge& GTM, const Edge& GTJ, double z, int hint) {
  const WIND& w = s.wind;
  double vy = 0, vx = 0;
  VINDZ(s, s.cnst.PI, GTM, s.span.GAMM, GTJ, s.span.GAMJ, vy, vx, z);
  double Vw = 0, slope = 0, radius = 0;
  int I = hint;
  rig::SPLVAL(17, w.ZW.data(), w.CW.data(), w.PW.data(), (z + s.geom.ZBW) * s.geom.COSPHI, Vw,
              slope, radius, I);
  const double Vx = Vw * w.CTWA + s.cnst.VBC + vx;
  const double Vy = (Vw * w.STWA - s.cnst.VBS) * s.geom.COSPHI + vy;
  WindagePoint p;
  p.beta = std::atan2(Vy, Vx);
  p.q = 0.5 * s.cnst.RHO * (Vx * Vx + Vy * Vy);
  double ang = p.beta / s.cnst.DEG;
  double CL = 0, CD = 0;
  rig::CLCDMT(ang, CL, CD);
  const double c = std::cos(p.beta);
  const double sn = std::sin(p.beta);
  if (Vx > 0.0) {
    p.fy = CL * c + CD * sn;
    p.fx = CD * c - CL * sn;
  } else {
    p.fy = -CL * c + CD * sn;
    p.fx = CD * c + CL * sn;
  }
  return p;
}

// Interference polynomial of the sail-plane forces in the aspect ratio A.
double plane_poly(double A) { return ((0.13002 - 0.0072605 * A) * A - 0.00073703) * A + 1.0; }

}  // namespace

void FORCES(State& s) {
  const double PI = s.cnst.PI;
  const double DEG = s.cnst.DEG;
  const double RHO = s.cnst.RHO;
  const Sol& X = s.trim.XSOL;
  const STRIPM& sm = s.stripm;
  const STRIPJ& sj = s.stripj;
  const VORTM& vm = s.vortm;
  const VORTJ& vj = s.vortj;
  const SWEEPM& wm = s.sweepm;
  const SWEEPJ& wj = s.sweepj;
  const FLOWM& fm = s.flowm;
  const FLOWJ& fj = s.flowj;
  const AICM& ai = s.aicm;
  const GEOM& g = s.geom;
  SPAN& sp = s.span;
  SECRES& r = s.secres;
  CONST& cn = s.cnst;

  Station WMS, UMS, WJS, UJS;
  for (int i = 1; i <= 31; ++i) {
    WMS(i) = X(i);
    WJS(i) = X(31 + i);
    UMS(i) = X(62 + i);
    UJS(i) = X(93 + i);
  }
  sp.GAMM(0) = 0.0;
  sp.GAMJ(0) = 0.0;
  Edge GTM, GTJ;

  // Mainsail stations.
  for (int i = 1; i <= 31; ++i) {
    const StripFlow f = strip_flow(sm.U0M(i) + UMS(i), sm.W0M(i) - WMS(i));
    const double a = f.alpha / DEG;
    sp.VM(i) = f.V;
    r.ALFM(i) = a;
    double CL = 0;
    main_section(s, i, a, f.sn, f.cs, CL, r.CDM(i), cn.CAMBM(i));
    if (sm.SLOTM(i) != 0.0) {
      // sp.GAMJ still holds the headsail circulation of the last residual evaluation.
      const double Vc = slot_velocity(vm.CPXM(i), vm.CPYM(i), vm.CPZM(i), vj.BVXJ, vj.BVYJ,
                                      vj.BVZJ, sp.GAMJ, vm.UCXM(i), vm.UCYM(i), vm.UCZM(i));
      const double dC = sm.SLOTM(i) * std::abs(Vc / (PI * sm.VAWM(i)));
      CL += dC;
      r.CDM(i) += kSlotDrag * dC;
    }
    const double k = cn.CAMBM(i);
    const double a0 =
        CL / ((1.0 + sm.DCM(i)) * PI * std::sin(f.alpha + 1.26 * k - 0.9529 * k * k));
    double q = 0;
    const double K = rig::swept_lift_factor(a0, wm.CSWM(i), sm.ASPRM, wm.EXPM(i), wm.OMNM(i),
                                            wm.SNPM(i), wm.TNPM(i), q);
    sp.GAMM(i) = 0.5 * K * CL * sm.CHORDM(i) * sp.VM(i);
    GTM(i) = sp.GAMM(i) - sp.GAMM(i - 1);
    const double p = f.cs * fm.CAM(i) + f.sn * fm.SAM(i);
    const double mm = f.cs * fm.SAM(i) - f.sn * fm.CAM(i);
    const double D = r.CDM(i);
    r.CLM(i) = K * CL * p - D * mm;
    r.CDM(i) = K * CL * mm / std::max(2.0 - 1.0 / q, 1.0) + D * p + K * CL * f.sn * fm.SPANF(i);
  }
  GTM(32) = (fm.FFM - 1.0) * sp.GAMM(31);

  // Headsail stations.
  Station CLSJ;
  for (int i = 1; i <= 31; ++i) {
    const StripFlow f = strip_flow(sj.U0J(i) + UJS(i), sj.W0J(i) - WJS(i));
    const double a = f.alpha / DEG;
    sp.VJ(i) = f.V;
    r.ALFJ(i) = a;
    double DCAMJ = 0.0;
    if (sj.SLOTJ(i) != 0.0) {
      const double Vc = slot_velocity(vj.CPXJ(i), vj.CPYJ(i), vj.CPZJ(i), vm.BVXM, vm.BVYM,
                                      vm.BVZM, sp.GAMM, vj.UCXJ(i), vj.UCYJ(i), vj.UCZJ(i));
      DCAMJ = -sj.SLOTJ(i) * std::abs(Vc / (PI * sj.VAWJ(i)));
    }
    const Pair sec = jib_section(s, i, a, f.sn, f.cs, cn.CAMBJ(i) + DCAMJ);
    CLSJ(i) = sec.cl;
    r.CDJ(i) = sec.cd;
    double a0 = kJibNegativeSlope;
    if (f.alpha > 0.0) {
      const double shift =
          g.JPROF == 1 ? 0.93881 * cn.CAMBJ(i) + 0.02089 : 2.0 * cn.CAMBJ(i);
      a0 = CLSJ(i) / (PI * std::sin(f.alpha + shift));
    }
    double q = 0;
    const double K = rig::swept_lift_factor(a0, wj.CSWJ(i), g.ARJ, wj.EXPJ(i), wj.OMNJ(i),
                                            wj.SNPJ(i), wj.TNPJ(i), q);
    const double CL = CLSJ(i);
    sp.GAMJ(i) = 0.5 * K * CL * sj.CHORDJ(i) * sp.VJ(i);
    GTJ(i) = sp.GAMJ(i) - sp.GAMJ(i - 1);
    const double p = f.cs * fj.CAJ(i) + f.sn * fj.SAJ(i);
    const double mm = f.cs * fj.SAJ(i) - f.sn * fj.CAJ(i);
    const double D = r.CDJ(i);
    r.CLJ(i) = K * CL * p - D * mm;
    r.CDJ(i) = K * CL * mm / std::max(2.0 - 1.0 / q, 1.0) + D * p + K * CL * f.sn * wj.LAMJ(i);
  }
  GTJ(32) = (fm.FFJ - 1.0) * sp.GAMJ(31);

  // Strip sums of both sails, interference sums and the foot-weighted headsail lift.
  double SX = 0, SY = 0, SM = 0, G = 0;
  Interference im, ij;
  for (int i = 1; i <= 31; ++i) {
    const double qM = sp.VM(i) * sp.VM(i) * fm.AREAM(i);
    const double qJ = sp.VJ(i) * sp.VJ(i) * sj.AREAJ(i);
    const double fyM = (r.CDM(i) * fm.UMY(i) + r.CLM(i) * fm.NMY(i)) * qM;
    const double fyJ = (r.CDJ(i) * fj.UJY(i) + r.CLJ(i) * fj.NJY(i)) * qJ;
    SX += (r.CDM(i) * fm.UMX(i) + r.CLM(i) * fm.NMX(i)) * qM +
          (r.CDJ(i) * fj.UJX(i) + r.CLJ(i) * fj.NJX(i)) * qJ;
    SY += fyM + fyJ;
    SM += vm.CPZM(i) * fyM + vj.CPZJ(i) * fyJ;
    G += qJ * r.CLJ(i) * (1.0 - sp.COSK(i));

    // Mainsail station i in the flow of the headsail's vortices alone.
    double tw = 0, tu = 0, bw = 0, bu = 0;
    for (int j = 1; j <= 32; ++j) {
      tw += ai.AMJTW(i, j) * GTJ(j);
      tu += ai.AMJTU(i, j) * GTJ(j);
    }
    for (int k = 1; k <= 31; ++k) {
      bw += ai.AMJBW(i, k) * sp.GAMJ(k);
      bu += ai.AMJBU(i, k) * sp.GAMJ(k);
    }
    double Ui = sm.U0M(i) + sm.TRMULM(i) * tu + bu / PI;
    double Wi = sm.W0M(i) - (sm.TRMULM(i) * tw + bw / PI);
    double ri = std::sqrt(Ui * Ui + Wi * Wi);
    double s1 = Wi / ri, c1 = Ui / ri;
    im.A += fm.AREAM(i) * ri * ri;
    im.B += qM * (r.CLM(i) * (fm.SAM(i) * s1 + fm.CAM(i) * c1) +
                  r.CDM(i) * (fm.SAM(i) * c1 - fm.CAM(i) * s1));

    // Headsail station i in the flow of the mainsail's vortices alone.
    tw = tu = bw = bu = 0;
    for (int j = 1; j <= 32; ++j) {
      tw += ai.AJMTW(i, j) * GTM(j);
      tu += ai.AJMTU(i, j) * GTM(j);
    }
    for (int k = 1; k <= 31; ++k) {
      bw += ai.AJMBW(i, k) * sp.GAMM(k);
      bu += ai.AJMBU(i, k) * sp.GAMM(k);
    }
    Ui = sj.U0J(i) + sj.TRMULJ(i) * tu + bu / PI;
    Wi = sj.W0J(i) - (sj.TRMULJ(i) * tw + bw / PI);
    ri = std::sqrt(Ui * Ui + Wi * Wi);
    s1 = Wi / ri;
    c1 = Ui / ri;
    ij.A += sj.AREAJ(i) * ri * ri;
    ij.B += qJ * (r.CLJ(i) * (fj.SAJ(i) * s1 + fj.CAJ(i) * c1) +
                  r.CDJ(i) * (fj.SAJ(i) * c1 - fj.CAJ(i) * s1));
  }

  // Forces normal to each sail plane.
  const double ARM = sm.ASPRM;
  const double ARJ = g.ARJ;
  const double eM = (std::sqrt(ARM * ARM + 4.0) + 2.0) * (im.B / im.A) / (2.0 * PI * ARM);
  const double eJ = (std::sqrt(ARJ * ARJ + 4.0) + 2.0) * (ij.B / ij.A) / (2.0 * PI * ARJ);
  const double DM = 0.5 * RHO * im.A * eM * eM * fm.MIRM * PI / plane_poly(ARM);
  const double DJ = 0.5 * RHO * ij.A * eJ * eJ * fj.MIRJ * PI / plane_poly(ARJ);

  const double TAP = g.TAPERM;
  cn.FXSAIL = 0.5 * RHO * SX - ((1.0 - TAP) * fm.SINX1 + TAP * fm.SINTOP) * DM - fj.RJ1 * DJ;
  cn.FYSAIL = 0.5 * RHO * SY + ((1.0 - TAP) * fm.COSX1 + TAP * fm.COSTOP) * DM + fj.RJ2 * DJ;
  const double HM0 = 0.5 * RHO * SM + TAP * fm.COSTOP * g.ZHEAD * DM - fj.RJ3 * fj.RJ2 * DJ;

  // Gap between headsail foot and deck, hull windage.
  cn.FYGAP = g.XFOOT * g.FRBD * fj.CGAPJ * 0.5 * RHO * G / g.AJIB;
  cn.FXHULL = 0.2 * s.hull.HWX;
  cn.FYHULL = 0.78 * s.hull.HWY;

  // Bare mast above the higher sail head and between deck and boom, and the extra windage area.
  const double z1 = g.ZTOP;
  const double z2 = -0.5 * g.HB;
  const WindagePoint top = windage_point(s, GTM, GTJ, z1, 14);
  const WindagePoint low = windage_point(s, GTM, GTJ, z2, 5);
  const double FXT = g.LTOP * cn.DMAST2 * top.fx * top.q;
  const double FYT = g.LTOP * cn.DMAST2 * top.fy * top.q;
  const double FXB = g.HB * g.DMAST1 * low.fx * low.q;
  const double FYB = g.HB * g.DMAST1 * low.fy * low.q;
  const double WA = 1.1 * g.AWIND * (top.q + low.q) / 2.0;
  // Mean of the two wind directions taken along the shorter arc, so that winds on either side
  // of dead astern (angles near +pi and -pi) average to astern rather than to ahead.
  const double beta = top.beta + 0.5 * std::remainder(low.beta - top.beta, 2.0 * PI);
  const double FXW = WA * std::cos(beta);
  const double FYW = WA * std::sin(beta);

  cn.FY = cn.FYSAIL + cn.FYGAP + cn.FYHULL + FYT + FYB + FYW;
  cn.FX = cn.FXSAIL + cn.FXHULL + FXT + FXB + FXW;
  cn.HM = (cn.FYHULL + cn.FYGAP) * (-g.HB - 0.5 * g.FRBD) + cn.FY * s.hull.ZCLR + z1 * FYT +
          z2 * FYB + cn.ZAWIND * FYW + HM0;
  if (cn.HM == 0.0) cn.HM = 100.0 * cn.EPS;
}

}  // namespace kvn::solver
