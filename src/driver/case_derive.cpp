#include "driver/case_derive.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "rig/root_procedures.h"
#include "rig/rootsearch.h"
#include "rig/spline.h"
#include "shared/format.h"

namespace kvn::driver {

namespace {

// Chord-law fit: tolerance on the vertex distance b (m); the bracket reaches 1000 luff lengths.
constexpr double kChordFitTol = 1e-9;
constexpr double kChordFitReach = 1000.0;
// The first heel estimate settles within this change (rad); the pass limit keeps the last heel.
constexpr double kHeelSettle = 0.005;
constexpr int kHeelPasses = 100;
constexpr double kHeelMax = 0.78;
// Apparent wind angle (degrees) above which the flow is expected to separate.
constexpr double kAwaWarning = 85.0;

void message(State& s, std::initializer_list<fmt::Item> items) {
  fmt::write_free(s.io.con(), items);
}

// A case value that no boat can have and that the derivations would divide by.
bool require_positive(State& s, const char* what, double value) {
  if (value > 0.0) return true;
  message(s, {std::string(what) + " must be greater than 0"});
  return false;
}

// Area of the chord-law member with vertex distance b above the head, over the full luff P:
// chord sqrt(A (B - z)) + C from `emhw` + `hw` at the foot to `hw` at the head.
double chord_law_area(double P, double hw, double emhw, double b) {
  const double sb = std::sqrt(b);
  const double spb = std::sqrt(P + b);
  return hw * P +
         emhw * ((2.0 / 3.0) * ((P + b) * spb - b * sb) - P * sb) / (spb - sb);
}

// Chord-law fit: the vertex distance b > 0 (into CHFIT) at which the member's area equals
// `area`, and the law's A.  Returns false with A untouched when the area is not bracketed on
// [0, 1000 P] or the search does not settle in its evaluations.
bool CHORDB(State& s, double P, double hw, double emhw, double area, double tol, double eps) {
  GEOM& g = s.geom;
  auto f = [&](double b) {
    g.CHFIT = b;
    if (b == 0.0) return P * (hw + (2.0 / 3.0) * emhw) - area;
    return chord_law_area(P, hw, emhw, b) - area;
  };
  const double a = 0.0;
  const double fa = f(a);
  const double b = kChordFitReach * P;
  const double fb = f(b);
  if (fa * fb > 0.0) return false;
  double root = b;
  const int st = rig::brent_iterate(
      f, a, fa, b, fb, tol, eps, [](double v) { return v == 0.0; }, root);
  g.CHFIT = root;
  if (st != rig::kRootFound) return false;
  g.A = emhw * emhw / ((P + root) - 2.0 * std::sqrt(root * (P + root)) + root);
  return true;
}

}  // namespace

void derive_headsail(State& s, const CaseInput& in) {
  GEOM& g = s.geom;
  auto& cp = s.trim.CAMPAR;

  // Foretriangle.
  const double FS = std::sqrt(g.SAILI * g.SAILI + g.SAILJ * g.SAILJ);
  g.CFS = g.SAILI / FS;
  g.SFS = g.SAILJ / FS;
  g.SLOPE = g.SAILI / g.SAILJ;

  // Headsail luff, LP in m and area.
  g.LJ = g.SAILI * in.HOISTJ;
  g.LP = 0.01 * g.SAILJ * g.LP;
  g.AJIB = 0.5 * in.HOISTJ * g.LP * FS;

  // The clew lies LP from the forestay point ZC above the tack, perpendicular to the forestay.
  g.ZC = g.LP * g.SFS + g.HCLEW;
  g.ZJCLEW = g.ZC - g.HB;
  g.ZJHEAD = g.LJ - g.HB;
  g.ZTACK = -g.HB;
  g.XTACK = -g.SAILJ - g.DMAST1;
  g.XLC = g.ZC / g.SLOPE + g.XTACK;
  g.XJHEAD = -(g.SAILI - g.LJ) / g.SLOPE - g.DMAST1;

  // Constants of the camber-depth laws.
  const double p4 = g.ZJHEAD - g.ZJCLEW;
  cp(1) = p4 * p4;
  cp(2) = (g.ZJCLEW + g.HB) * (g.ZJCLEW + g.HB);
  cp(3) = g.ZC / g.LJ;
  cp(4) = p4;
  cp(5) = g.ZJHEAD / p4;
  cp(10) = 0.29 * g.LJ - g.HB;
  cp(11) = 0.69 * g.LJ - g.HB;
  cp(6) = (3.0 * (cp(11) * g.ZJHEAD - g.ZJCLEW * g.ZJCLEW) - cp(11) * cp(11)) * cp(11) +
          g.ZJCLEW * g.ZJCLEW * g.ZJCLEW - 3.0 * cp(10) * p4 * (2.0 * cp(11) - cp(10));
  cp(7) = g.ZJHEAD - cp(11);
  cp(8) = 0.5 * p4 * p4 * p4;
  cp(9) = -1.5 * (g.ZJHEAD + g.ZJCLEW);
}

bool derive_mainsail(State& s, const CaseInput& in) {
  GEOM& g = s.geom;
  SPAN& sp = s.span;

  // Every later height and chord scales with the luff, the hoists and the jib foot; the reader's
  // checks do not exclude zero there.
  if (!require_positive(s, "SAILP", g.SAILP)) return false;
  if (!require_positive(s, "HOISTM", in.HOISTM)) return false;
  if (!require_positive(s, "HOISTJ", in.HOISTJ)) return false;

  // Chord law of the full sail whose area is AMAIN.
  if (!CHORDB(s, g.SAILP, g.HW, g.EMHW, g.AMAIN, kChordFitTol, s.cnst.EPS)) {
    message(s, {"AMAIN cannot be fitted by the mainsail chord law:", g.AMAIN});
    return false;
  }

  // The hoisted sail: the upper part of the fitted sail, cut at the boom.
  g.ZHEAD = in.HOISTM * g.SAILP;
  g.C = g.HW - std::sqrt(g.A * g.CHFIT);
  g.B = g.CHFIT + g.ZHEAD;
  g.BOOM = std::sqrt(g.A * g.B) + g.C;
  g.EMHW = g.BOOM - g.HW;
  g.TAPERM = g.HW / (0.5 * (g.BOOM + g.HW));
  g.AMAIN = g.B * g.EMHW - (std::sqrt(g.A) / 3.0) * (g.B * std::sqrt(g.B) - g.CHFIT * std::sqrt(g.CHFIT)) +
            g.HW * g.ZHEAD;

  // Free mast length above the higher of the two heads (ties take the headsail).
  const double d1 = g.LMAST - g.LJ;
  const double d2 = g.LMAST - g.HB - g.ZHEAD;
  if (d1 > d2) {
    g.LTOP = d2;
    g.ZTOP = g.ZHEAD + 0.5 * g.LTOP;
  } else {
    g.LTOP = d1;
    g.ZTOP = (g.LJ - g.HB) + 0.5 * g.LTOP;
  }

  s.cnst.ZAWIND = 0.5 * g.LMAST - g.HB;

  // Foot edges of the strip tables.
  const double cm = 1.0 + sp.COSM(32);
  sp.ZMB(32) = 0.5 * g.ZHEAD * cm;
  sp.ZJB(32) = 0.5 * g.LJ * cm - g.HB;
  sp.XJB(32) = 0.5 * g.LJ * cm / g.SLOPE - g.SAILJ - g.DMAST1;
  return true;
}

bool derive_stations_and_hull(State& s, CaseInput& in) {
  GEOM& g = s.geom;
  SPAN& sp = s.span;
  CONST& c = s.cnst;
  HULL& h = s.hull;
  FLOWM& fm = s.flowm;

  // Values the hull, keel, mast and deck laws divide by.
  const double xbow = -(g.SAILJ + g.DMAST1 + 0.02 * c.LWL);
  if (!require_positive(s, "DMAST1", g.DMAST1)) return false;
  if (!require_positive(s, "TC", c.TC)) return false;
  if (!require_positive(s, "TDRAFT", g.TDRAFT)) return false;
  if (!require_positive(s, "CM", h.CM)) return false;
  if (!require_positive(s, "CROOT", in.CROOT)) return false;
  if (!require_positive(s, "LWL", c.LWL)) return false;
  if (!require_positive(s, "XBMAX", in.XBMAX)) return false;
  if (!require_positive(s, "SAILJ + DMAST1 + 0.02*LWL (bow ahead of the mast)", -xbow))
    return false;
  if (!require_positive(s, "KM - KG", in.KM - in.KG)) return false;
  if (!require_positive(s, "DISP - CREW", g.W1 - in.CREW)) return false;
  if (!(in.TAIR > -273.15)) {
    message(s, {"TAIR must be above -273.15 deg C"});
    return false;
  }
  if (0.5 * g.LJ - g.HCLEW == 0.0) {
    message(s, {"HCLEW cannot be half the jib luff height"});
    return false;
  }

  // Spreader.
  in.SWEEP = in.SWEEP * c.DEG;
  if (in.LSPR == 0.0) c.ZSPR = g.LMAST;

  // Stations and strip edges from the foot to the head, with the mast diameters (the cube of the
  // diameter falls linearly with height) and the highest headsail station at the spreader.
  const double r = c.DMAST2 / g.DMAST1;
  const double r3 = r * r * r;
  int sspr = 0;
  for (int i = 31; i >= 1; --i) {
    sp.XI(i) = i;
    sp.ZM(i) = 0.5 * g.ZHEAD * (1.0 + sp.COSK(i));
    sp.ZMB(i) = 0.5 * g.ZHEAD * (1.0 + sp.COSM(i));
    sp.DZM(i) = sp.ZMB(i) - sp.ZMB(i + 1);
    sp.ZJ(i) = 0.5 * g.LJ * (1.0 + sp.COSK(i)) - g.HB;
    sp.XJ(i) = (sp.ZJ(i) + g.HB) / g.SLOPE - g.SAILJ - g.DMAST1;
    sp.ZJB(i) = 0.5 * g.LJ * (1.0 + sp.COSM(i)) - g.HB;
    sp.XJB(i) = 0.5 * g.LJ * (1.0 + sp.COSM(i)) / g.SLOPE - g.SAILJ - g.DMAST1;
    sp.DZJ(i) = sp.ZJB(i) - sp.ZJB(i + 1);
    sp.DXJ(i) = sp.XJB(i) - sp.XJB(i + 1);
    c.DM(i) = g.DMAST1 * std::cbrt(1.0 - (1.0 - r3) * sp.ZM(i) / g.SAILP);
    if (sp.ZJ(i) <= c.ZSPR) sspr = i;
  }
  c.DM(0) = c.DMAST2;
  c.DM(32) = g.DMAST1;
  c.DMSPR = c.DM(sspr);

  // Spreader box, unless the whole headsail is at or below the spreader.
  if (sspr == 1) {
    c.ISPR = 0;
  } else {
    c.XSPR1 = in.LSPR * std::sin(in.SWEEP) - 0.8 * c.DMSPR;
    c.XSPR2 = c.XSPR1 + 0.6 * c.DMSPR;
    c.YSPR = in.LSPR * std::cos(in.SWEEP) + 0.25 * c.DMSPR;
    c.ISPR = std::min(sspr + 5, 31);
  }

  // Shroud point and chainplate, when the shroud test is enabled.
  if (fm.YCHP > 0.0) {
    fm.XSHR = in.LSHR * std::sin(in.SWEEP) - 0.5 * c.DMSPR;
    fm.YSHR = in.LSHR * std::cos(in.SWEEP) + 0.25 * c.DMSPR;
    fm.XCHP = fm.YCHP * std::tan(in.SWEEP) - 0.5 * g.DMAST1;
  }

  // Air: ideal-gas density at standard pressure; kinematic viscosity from a quadratic law of
  // the dynamic viscosity (1e-6 Pa s).
  c.RHO = 352.87437602544315 / (in.TAIR + 273.15);
  c.NU = ((0.0496743 - 4.05e-5 * in.TAIR) * in.TAIR + 17.2252953) / c.RHO * 1e-6;

  // Stability and crew; BMAX and DISP as read.
  const double bmax = g.BHALF;
  const double disp = g.W1;
  g.GM = in.KM - in.KG;
  g.ZCREW = c.HDECK - in.KG;
  const double SV = bmax * bmax / (0.0009 * c.TC * in.BALLR * std::cbrt(disp));
  const double AVS = 400.0 / (SV - 10.0) + 110.0;  // angle of vanishing stability, degrees
  g.KCOS = 90.0 / AVS;
  g.BHALF = 0.5 * bmax;
  g.YCREW = g.BHALF - 0.3;
  g.W1 = (disp - in.CREW) * c.GRAV;
  g.W2 = in.CREW * c.GRAV;

  // Boat speed, hull and keel.
  c.VB = c.VB * 1852.0 / 3600.0;
  const double V = std::max(c.VB, 1e-5);
  h.FN = V / std::sqrt(c.LWL * c.GRAV);
  const double q = 500.0 * V * V;
  h.BTC = in.BWL / c.TC;
  h.TCT = c.TC / g.TDRAFT;
  h.TAPERK = in.CTIP / in.CROOT;
  h.QT2 = c.PI * g.TDRAFT * g.TDRAFT * q;
  h.ZCLR = g.HBOOM + c.TC + 0.424 * (g.TDRAFT - c.TC);
  const double Alat = 0.7 * (in.CROOT + in.CTIP) * (g.TDRAFT - c.TC) + 0.65 * c.TC * c.LWL;
  h.QAL = q * Alat;
  const double Sc =
      (1.97 + 0.171 * h.BTC) * std::cbrt(0.65 / h.CM) *
      std::sqrt((0.001 * disp - 0.015 * (in.CTIP * in.CROOT + in.CTIP * in.CTIP +
                                         in.CROOT * in.CROOT)) *
                c.LWL);
  const double lg = std::log10(0.9 * c.LWL * V / 1.28e-6) - 2.0;
  h.RF = 0.075 / (lg * lg) * q * Sc;
  h.CLK1 = (6.2 / c.PI) /
           (0.5 * (2.0 * (g.TDRAFT - c.TC) / (in.CROOT + in.CTIP) + g.TDRAFT * g.TDRAFT / Alat));
  h.CLK2 = 6.2 * h.QAL;

  // Deck outline: half-breadth cubic with y(0) = BDECK/2, y(XBOW) = 0, y(XBMAX) = BHALF and
  // zero slope at XBMAX; aft of XBMAX the half-breadth stays at BHALF.
  const double xb = in.XBMAX;
  h.DECKD = 0.5 * in.BDECK;
  h.XBOW = xbow;
  h.XBMAX = xb;
  h.DECKA = ((h.DECKD - g.BHALF) * (2.0 * xb - h.XBOW) / (xb * xb) - h.DECKD / h.XBOW) /
            ((xb - h.XBOW) * (xb - h.XBOW));
  h.DECKB = (h.DECKD - g.BHALF) / (xb * xb) - 2.0 * h.DECKA * xb;
  h.DECKC = -(3.0 * h.DECKA * xb + 2.0 * h.DECKB) * xb;

  // Sheeting point: the line from the mid-luff point through the clew, at the tack level.
  const double xc = g.XLC + g.LP * g.CFS;
  const double xm = g.XTACK + 0.5 * g.LJ / g.SLOPE;
  g.XSHEET = xc + (xc - xm) * g.HCLEW / (0.5 * g.LJ - g.HCLEW);
  if (g.SHEETA == 100.0) {
    g.YSHEET = rig::deck_y(s, g.XSHEET);
    g.SHEETA = std::atan(g.YSHEET / (g.XSHEET - g.XTACK));
  } else {
    g.SHEETA = g.SHEETA * c.DEG;
    g.YSHEET = (g.XSHEET - g.XTACK) * std::tan(g.SHEETA);
    if (g.YSHEET > rig::deck_y(s, g.XSHEET)) {
      message(s, {"sheeting point on deck beyond foot-rail"});
      message(s, {"use whisker-pole"});
      c.LWHISK = true;
    } else {
      c.LWHISK = false;
    }
  }
  return true;
}

bool derive_wind(State& s, const CaseInput& /*in*/) {
  GEOM& g = s.geom;
  SPAN& sp = s.span;
  CONST& c = s.cnst;
  HULL& h = s.hull;
  WIND& w = s.wind;

  // Wind profile over the height above the water, through TWS at 10 m.
  w.TWS = 0.5144 * w.TWS;
  const double tws = w.TWS;
  const double H = 1.05 * (g.LMAST + g.HTACK);
  FArray<double, 1, 17> VTW;
  w.ZW(1) = 0.0;
  VTW(1) = 0.0;
  auto vlin = [&](double z) { return z < 8.0 ? tws * z / 8.0 : tws; };
  if (tws <= 2.5) {
    for (int j = 2; j <= 17; ++j) {
      w.ZW(j) = (j - 1) * H / 16.0;
      VTW(j) = vlin(w.ZW(j));
    }
  } else {
    const double k = 2.5 * std::sqrt(6.9e-5 * tws + 0.00075);
    const double z0 = std::exp(2.302585092994046 - 1.0 / k);
    auto vlog = [&](double z) { return z > z0 ? tws * (1.0 + k * std::log(z / 10.0)) : 0.0; };
    for (int j = 2; j <= 17; ++j) {
      w.ZW(j) = (1.0 - sp.COSK(j - 1)) * H;
      if (tws > 3.0)
        VTW(j) = vlog(w.ZW(j));
      else
        VTW(j) = 2.0 * (3.0 - tws) * vlin(w.ZW(j)) + 2.0 * (tws - 2.5) * vlog(w.ZW(j));
    }
  }
  int ierr = 0;
  rig::SPLFIT(17, w.ZW.ptr(1), VTW.ptr(1), w.CW.ptr(1, 1), w.PW.ptr(1), ierr);

  // Course angles and the boat-speed components.
  c.TWA = c.TWA * c.DEG;
  h.DELLIK = h.DELLIK * c.DEG;
  c.X1MAX = c.X1MAX * c.DEG;
  w.STWA = std::sin(c.TWA);
  w.CTWA = std::cos(c.TWA);
  c.VBC = c.VB * std::cos(h.DELLIK);
  c.VBS = c.VB * std::sin(h.DELLIK);
  h.DELTA = h.DELLIK;

  // First heel estimate from empirical laws of boat speed and heel over the wind angle.
  const double T = c.TWA;
  const double U = tws;
  const double f = (0.05275 * T - 0.03338) * T + 0.37606;
  const double gg = (-0.05566 * T - 0.07335) * T + 0.67328;
  const double Fn1 = (1.0 - std::exp(-U * gg)) * f;
  const double Fn2 = U / std::sqrt(c.LWL * c.GRAV) * std::min(0.2242 * T + 0.69652, 1.0);
  const double Fn = std::min(Fn1, Fn2);
  const double K = (g.AJIB + g.AMAIN) * c.RHO * g.LMAST * c.LWL * c.GRAV * Fn * Fn /
                   (0.2821 * g.GM * g.W1);
  const bool tab = g.JPROF == 1;
  const double a0 = tab ? 0.5241 : 0.7786, a1 = tab ? 0.0984 : 0.3035;
  const double b0 = tab ? 0.5245 : 0.6965, b1 = tab ? 0.1812 : 0.4451;
  g.PHI = std::min(std::max(K * std::max(a0 - a1 * T, 0.01), 0.0), kHeelMax);

  double Vx = 0.0, Vy = 0.0;
  for (int pass = 1; pass <= kHeelPasses; ++pass) {
    g.COSPHI = std::cos(g.PHI);
    double V, dV, RC;
    int I = 5;
    rig::SPLVAL(17, w.ZW.ptr(1), w.CW.ptr(1, 1), w.PW.ptr(1), sp.ZM(20) * g.COSPHI, V, dV, RC, I);
    Vx = V * w.CTWA + c.VBC;
    Vy = V * w.STWA - c.VBS;
    c.AWA = std::atan2(Vy, Vx);
    const double cc = std::max(b0 - b1 * c.AWA, 0.01);
    const double p = std::min(std::max(cc * K, 0.0), kHeelMax);
    const double d = g.PHI - p;
    g.PHI = p;
    if (std::abs(d) <= kHeelSettle) break;
  }
  const double VAW = std::sqrt(Vx * Vx + Vy * Vy);

  // Boom height above the heeled water, along the mast.
  g.ZBW = ((std::abs(g.PHI) * 2.0 / c.PI) * (g.BHALF - c.HDECK) + c.HDECK - c.TC) / g.COSPHI +
          g.HB;

  // Reference circulations scaled to each sail's foot chord, and the penalty weight.
  for (int k = 0; k <= 31; ++k) sp.CIR0J(k) = VAW * g.LP * sp.CIR0M(k);
  for (int k = 0; k <= 31; ++k) sp.CIR0M(k) = VAW * g.BOOM * sp.CIR0M(k);
  for (int k = 1; k <= 32; ++k) sp.GAM0J(k) = VAW * g.LP * sp.GAM0M(k);
  for (int k = 1; k <= 32; ++k) sp.GAM0M(k) = VAW * g.BOOM * sp.GAM0M(k);
  c.FREF = 0.5 * c.RHO * (g.AMAIN + g.AJIB) * VAW * VAW * std::sin(c.AWA);

  if (c.AWA / c.DEG > kAwaWarning) {
    message(s, {"apparent wind angle > 85 deg."});
    message(s, {"search might not converge", " because of massive flow separation"});
    message(s, {});
  }
  return true;
}

const char* case_value_name(int k) {
  // clang-format off
  static const char* const kNames[kCaseValues] = {
      "TAIR",   "TWS",    "LMAST",  "SAILI",  "HOISTJ", "SAILJ",  "LP",     "HTACK",  "HCLEW",
      "JPROF",  "SHEETA", "CAMDIS", "TWCJ",   "LSPR",   "SWEEP",  "ZSPR",   "LSHR",   "ZSHR",
      "YCHP",   "SAILP",  "HOISTM", "SAILE",  "HW",     "TWCM",   "HBOOM",  "X1MAX",  "DMAST1",
      "DMAST2", "AMAIN",  "AWIND",  "KM",     "KG",     "BALLR",  "DISP",   "CREW",   "LOA",
      "LWL",    "BWL",    "BMAX",   "XBMAX",  "BDECK",  "TDRAFT", "TC",     "CM",     "CROOT",
      "CTIP",   "VB",     "TWA",    "DELTA",  "X1",     "X2",     "X3",     "X4",     "X3MIN",
      "X4MIN",
  };
  // clang-format on
  return kNames[k - 1];
}

namespace {

template <class Array>
void append(std::vector<double>& out, const Array& a, int lo, int hi) {
  for (int i = lo; i <= hi; ++i) out.push_back(a(i));
}

}  // namespace

const std::vector<DerivedGroup>& derived_groups() {
  using V = CaseValue;
  using Out = std::vector<double>;
  // clang-format off
  static const std::vector<DerivedGroup> kGroups = {
      // Foretriangle and headsail (reader step 5).
      {"foretriangle", {V::SAILI, V::SAILJ},
       [](const State& s, Out& o) { o.insert(o.end(), {s.geom.CFS, s.geom.SFS, s.geom.SLOPE}); }},
      {"headsail luff and area", {V::SAILI, V::HOISTJ, V::SAILJ, V::LP},
       [](const State& s, Out& o) { o.insert(o.end(), {s.geom.LJ, s.geom.LP, s.geom.AJIB}); }},
      {"forestay and tack geometry",
       {V::SAILI, V::HOISTJ, V::SAILJ, V::LP, V::HTACK, V::HCLEW, V::HBOOM, V::DMAST1},
       [](const State& s, Out& o) {
         const GEOM& g = s.geom;
         o.insert(o.end(), {g.ZC, g.ZJCLEW, g.ZJHEAD, g.ZTACK, g.XTACK, g.XLC, g.XJHEAD});
       }},
      {"headsail camber laws",
       {V::SAILI, V::HOISTJ, V::SAILJ, V::LP, V::HTACK, V::HCLEW, V::HBOOM},
       [](const State& s, Out& o) { append(o, s.trim.CAMPAR, 1, 11); }},
      // Mainsail, free mast length (step 8).
      {"mainsail chord law", {V::SAILP, V::HOISTM, V::SAILE, V::HW, V::AMAIN},
       [](const State& s, Out& o) {
         const GEOM& g = s.geom;
         o.insert(o.end(), {g.A, g.B, g.C, g.CHFIT, g.ZHEAD, g.BOOM, g.EMHW, g.TAPERM, g.AMAIN});
       }},
      {"free mast length",
       {V::LMAST, V::SAILI, V::HOISTJ, V::HTACK, V::SAILP, V::HOISTM, V::HBOOM},
       [](const State& s, Out& o) {
         o.insert(o.end(), {s.geom.LTOP, s.geom.ZTOP, s.cnst.ZAWIND});
       }},
      // Stations, mast, spreader, shroud, air, stability, hull, keel, deck, sheeting (step 10).
      {"mainsail stations", {V::SAILP, V::HOISTM},
       [](const State& s, Out& o) {
         append(o, s.span.ZM, 1, 31);
         append(o, s.span.DZM, 1, 31);
         append(o, s.span.ZMB, 1, 32);
       }},
      {"headsail stations",
       {V::SAILI, V::HOISTJ, V::SAILJ, V::HTACK, V::HBOOM, V::DMAST1},
       [](const State& s, Out& o) {
         const SPAN& sp = s.span;
         for (const Station* a : {&sp.ZJ, &sp.XJ, &sp.DZJ, &sp.DXJ}) append(o, *a, 1, 31);
         append(o, sp.ZJB, 1, 32);
         append(o, sp.XJB, 1, 32);
       }},
      {"mast diameters", {V::SAILP, V::HOISTM, V::DMAST1, V::DMAST2},
       [](const State& s, Out& o) {
         append(o, s.cnst.DM, 0, 32);
         o.push_back(s.cnst.DMSPR);
       }},
      {"spreader", {V::LSPR, V::SWEEP, V::SAILP, V::HOISTM, V::DMAST1, V::DMAST2},
       [](const State& s, Out& o) {
         o.insert(o.end(), {s.cnst.XSPR1, s.cnst.XSPR2, s.cnst.YSPR});
       }},
      {"shroud point",
       {V::SWEEP, V::LSHR, V::YCHP, V::SAILP, V::HOISTM, V::DMAST1, V::DMAST2},
       [](const State& s, Out& o) {
         o.insert(o.end(), {s.flowm.XSHR, s.flowm.YSHR, s.flowm.XCHP});
       }},
      {"air density and viscosity", {V::TAIR},
       [](const State& s, Out& o) { o.insert(o.end(), {s.cnst.RHO, s.cnst.NU}); }},
      {"metacentric and crew heights", {V::HTACK, V::KM, V::KG, V::TC},
       [](const State& s, Out& o) { o.insert(o.end(), {s.geom.GM, s.geom.ZCREW}); }},
      {"angle of vanishing stability", {V::BALLR, V::DISP, V::BMAX, V::TC},
       [](const State& s, Out& o) { o.push_back(s.geom.KCOS); }},
      {"beam and weights", {V::DISP, V::CREW, V::BMAX},
       [](const State& s, Out& o) {
         const GEOM& g = s.geom;
         o.insert(o.end(), {g.BHALF, g.YCREW, g.W1, g.W2});
       }},
      {"boat speed", {V::LWL, V::VB},
       [](const State& s, Out& o) { o.insert(o.end(), {s.cnst.VB, s.hull.FN}); }},
      {"hull and keel ratios", {V::BWL, V::TDRAFT, V::TC, V::CROOT, V::CTIP},
       [](const State& s, Out& o) { o.insert(o.end(), {s.hull.BTC, s.hull.TCT, s.hull.TAPERK}); }},
      {"keel terms",
       {V::HBOOM, V::LWL, V::TDRAFT, V::TC, V::CROOT, V::CTIP, V::VB},
       [](const State& s, Out& o) {
         const HULL& h = s.hull;
         o.insert(o.end(), {h.QT2, h.ZCLR, h.QAL, h.CLK1, h.CLK2});
       }},
      {"canoe-body friction resistance",
       {V::DISP, V::LWL, V::BWL, V::TC, V::CM, V::CROOT, V::CTIP, V::VB},
       [](const State& s, Out& o) { o.push_back(s.hull.RF); }},
      {"deck outline", {V::SAILJ, V::DMAST1, V::LWL, V::BMAX, V::XBMAX, V::BDECK},
       [](const State& s, Out& o) {
         const HULL& h = s.hull;
         o.insert(o.end(), {h.DECKA, h.DECKB, h.DECKC, h.DECKD, h.XBOW});
       }},
      {"sheeting point",
       {V::SAILI, V::HOISTJ, V::SAILJ, V::LP, V::HCLEW, V::SHEETA, V::DMAST1, V::LWL, V::BMAX,
        V::XBMAX, V::BDECK},
       [](const State& s, Out& o) {
         const GEOM& g = s.geom;
         o.insert(o.end(), {g.XSHEET, g.YSHEET, g.SHEETA});
       }},
      // Wind profile, course, first heel and apparent wind, reference circulations (step 11).
      {"wind profile", {V::TWS, V::LMAST, V::HTACK},
       [](const State& s, Out& o) {
         const WIND& w = s.wind;
         o.push_back(w.TWS);
         append(o, w.ZW, 1, 17);
         append(o, w.PW, 1, 17);
         for (int j = 1; j <= 17; ++j)
           for (int k = 1; k <= 4; ++k) o.push_back(w.CW(k, j));
       }},
      {"course angles and boat-speed components", {V::X1MAX, V::VB, V::TWA, V::DELTA},
       [](const State& s, Out& o) {
         const CONST& c = s.cnst;
         const HULL& h = s.hull;
         o.insert(o.end(), {c.TWA, s.wind.STWA, s.wind.CTWA, h.DELLIK, h.DELTA, c.X1MAX, c.VBC,
                            c.VBS});
       }},
      {"first heel and apparent wind estimate",
       {V::TAIR, V::TWS, V::LMAST, V::SAILI, V::HOISTJ, V::SAILJ, V::LP, V::HTACK, V::SAILP,
        V::HOISTM, V::SAILE, V::HW, V::HBOOM, V::AMAIN, V::KM, V::KG, V::DISP, V::CREW, V::LWL,
        V::BMAX, V::TC, V::VB, V::TWA, V::DELTA},
       [](const State& s, Out& o) {
         o.insert(o.end(), {s.geom.PHI, s.geom.COSPHI, s.cnst.AWA, s.geom.ZBW});
       }},
      {"reference circulations and penalty weight",
       {V::TAIR, V::TWS, V::LMAST, V::SAILI, V::HOISTJ, V::SAILJ, V::LP, V::HTACK, V::SAILP,
        V::HOISTM, V::SAILE, V::HW, V::AMAIN, V::KM, V::KG, V::DISP, V::CREW, V::LWL, V::VB,
        V::TWA, V::DELTA},
       [](const State& s, Out& o) {
         const SPAN& sp = s.span;
         append(o, sp.CIR0M, 0, 31);
         append(o, sp.CIR0J, 0, 31);
         append(o, sp.GAM0M, 1, 32);
         append(o, sp.GAM0J, 1, 32);
         o.push_back(s.cnst.FREF);
       }},
  };
  // clang-format on
  return kGroups;
}

}  // namespace kvn::driver
