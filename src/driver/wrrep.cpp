// The three result files of a run: the induced-velocity table, the section table (both sails'
// stations, then the combined circulation and apparent wind over height) and the result sheet.
#include <cmath>

#include "driver/evaluation.h"
#include "rig/spline.h"
#include "shared/format.h"
#include "shared/settings.h"

namespace kvn::driver {

namespace {

constexpr double kKnot = 0.5144;        // m/s per knot of the true wind, as the reader converts
constexpr double kUntaperedCamber = 0.12;  // camber that marks mainsail head stations to taper

// Step 1: stations at the head that still hold the untapered camber get a straight taper from
// the first station below them that differs, down to zero at the head.
void taper_head_camber(State& s) {
  Station& CAMBM = s.cnst.CAMBM;
  const Station& ZM = s.span.ZM;
  const double ZHEAD = s.geom.ZHEAD;
  int k = 1;
  while (k <= 7 && CAMBM(k) == kUntaperedCamber) ++k;
  if (k < 2 || k > 7) return;
  for (int j = k - 1; j >= 1; --j)
    CAMBM(j) = CAMBM(k) * (ZHEAD - ZM(j)) / (ZHEAD - ZM(k));
}

void write_vi(State& s) {
  std::ostream& os = s.io.vi.stream();
  const Sol& XS = s.trim.XSOL;
  fmt::write(os, "(4A17)", {"sail head"});
  fmt::write(os, "(4A17)", {"Wi-main ", "Wi-jib ", "Ui-main ", "Ui-jib "});
  for (int i = 1; i <= 31; ++i)
    fmt::write(os, "(4F17.9)", {XS(i), XS(31 + i), XS(62 + i), XS(93 + i)});
  fmt::write(os, "(4A17)", {"sail foot"});
}

void section_header(std::ostream& os, const char* title) {
  fmt::write(os, "(9A13)", {title});
  fmt::write(os, "(9A13)",
             {"Z ", "Alfa_eff", "CL ", "CD   ", "Circulat.", "Camber", "sheet.angl", "chord"});
}

void row(std::ostream& os, double z, double alfa, double cl, double cd, double circ, double camb,
         double sheet, double chord) {
  fmt::write(os, "(9F13.4)", {z, alfa, cl, cd, circ, camb, sheet, chord});
}

void write_sections(State& s) {
  std::ostream& os = s.io.coeff.stream();
  const GEOM& g = s.geom;
  const SPAN& sp = s.span;
  const CONST& c = s.cnst;
  const SECRES& r = s.secres;
  const STRIPM& sm = s.stripm;
  const SHAPEM& hm = s.shapem;
  const SHAPEJ& hj = s.shapej;
  const double DEG = c.DEG;

  auto twm = [&](double z) { return ((hm.TWMA * z + hm.TWMB) * z + hm.TWMC) / DEG; };
  auto twj = [&](double h) { return ((hj.TWJA * h + hj.TWJB) * h + hj.TWJC) / DEG; };
  // Strip coefficients of the mainsail without its mast-interference share.
  auto clm = [&](int i) { return r.CLM(i) / (1.0 + sm.DCM(i)); };
  auto cdm = [&](int i) { return r.CDM(i) / (1.0 + sm.DCM(i)); };

  // Mainsail: head row extrapolated from stations 1 and 2 (the angle not above 0), foot row
  // extrapolated from stations 30 and 31 to the boom.
  section_header(os, "mainsail");
  const double ZM1 = sp.ZM(1), ZM2 = sp.ZM(2), ZM30 = sp.ZM(30), ZM31 = sp.ZM(31);
  row(os, g.ZHEAD,
      std::min(0.0, r.ALFM(1) + (r.ALFM(1) - r.ALFM(2)) * (g.ZHEAD - ZM1) / (ZM1 - ZM2)),
      g.HW == 0.0 ? clm(1) : 0.0, cdm(1), 0.0, 0.0, twm(g.ZHEAD), std::min(g.HW, sm.CHORDM(1)));
  for (int i = 1; i <= 31; ++i)
    row(os, sp.ZM(i), r.ALFM(i), clm(i), cdm(i), sp.GAMM(i), c.CAMBM(i), twm(sp.ZM(i)),
        sm.CHORDM(i));
  row(os, 0.0, r.ALFM(31) - (r.ALFM(30) - r.ALFM(31)) * ZM31 / (ZM30 - ZM31), 0.0, cdm(31),
      sp.GAMM(31) * s.flowm.FFM, 0.0, hm.TWMC / DEG,
      sm.CHORDM(31) - (sm.CHORDM(30) - sm.CHORDM(31)) * ZM31 / (ZM30 - ZM31));

  fmt::write_free(os, {});

  // Headsail: head row extrapolated from stations 1 and 2, foot row at the tack.
  section_header(os, "headsail");
  const double ZJ1 = sp.ZJ(1), ZJ2 = sp.ZJ(2), ZJ30 = sp.ZJ(30), ZJ31 = sp.ZJ(31);
  row(os, g.ZJHEAD, r.ALFJ(1) + (r.ALFJ(1) - r.ALFJ(2)) * (g.ZJHEAD - ZJ1) / (ZJ1 - ZJ2),
      r.CLJ(1), r.CDJ(1), 0.0, 0.0, twj(g.LJ), 0.0);
  for (int i = 1; i <= 31; ++i)
    row(os, sp.ZJ(i), r.ALFJ(i), r.CLJ(i), r.CDJ(i), sp.GAMJ(i), c.CAMBJ(i), twj(sp.ZJ(i) + g.HB),
        s.stripj.CHORDJ(i));
  row(os, g.ZTACK, r.ALFJ(31) - (r.ALFJ(30) - r.ALFJ(31)) * (ZJ31 - g.ZTACK) / (ZJ30 - ZJ31),
      r.CLJ(31), r.CDJ(31), sp.GAMJ(31) * s.flowm.FFJ, 0.0, hj.TWJC / DEG, 0.0);

  fmt::write_free(os, {});
  fmt::write_free(os, {"Panel no. at clew =", g.NCLEW});
  fmt::write_free(os, {"           Chord is in the plane of the streamlines !"});
}

// True wind speed at height z above the water; I is the interval hint of the profile spline.
double true_wind(const State& s, double z, int& I) {
  const WIND& w = s.wind;
  double V = 0, dV = 0, RC = 0;
  rig::SPLVAL(17, w.ZW.ptr(1), w.CW.ptr(1, 1), w.PW.ptr(1), z, V, dV, RC, I);
  return V;
}

void write_sheet(State& s, double RH, int ISPIKE, const std::string& CASE,
                 const std::string& TITLE, const char* profile) {
  std::ostream& os = s.io.sheet.stream();
  const GEOM& g = s.geom;
  const CONST& c = s.cnst;
  const HULL& h = s.hull;
  const Vec4& X = s.trim.X;
  const double DEG = c.DEG;

  fmt::write_free(os, {"Calculated with Korvane, see ", kMakerWebAddress});
  fmt::write_free(os, {});
  const std::string input = "INPUT\\KVN_" + CASE + "_IN.TXT";
  fmt::write_free(os, {"Input data in file : ", input});
  fmt::write_free(os, {});
  fmt::write_free(os, {TITLE});
  fmt::write_free(os, {});
  const char* f3 = "(A13,F11.3,A5)";
  fmt::write(os, f3, {"V wind true =", s.wind.TWS / kKnot, "kts."});
  fmt::write(os, f3, {"V boat      =", c.VB * 3600.0 / 1852.0, "kts."});
  fmt::write(os, f3, {"TWA         =", c.TWA / DEG, "deg."});
  fmt::write(os, f3, {"AWA         =", c.AWA / DEG, "deg."});
  fmt::write(os, f3, {"Phi         =", g.PHI / DEG, "deg."});
  fmt::write(os, f3, {"F_merit     =", -s.trim.FBEST});
  fmt::write(os, f3, {"F_drive     =", -(c.FX + RH), " N  "});
  fmt::write(os, f3, {"Fx_aero     =", -c.FX, " N  "});
  fmt::write(os, f3, {"Fy_aero     =", c.FY, " N  "});
  fmt::write(os, "(A13,F11.2,A5)", {"heel.moment =", c.HM, " Nm "});
  fmt::write(os, "(A13,I4)", {"Ispike      =", ISPIKE});
  fmt::write(os, "(A13,E13.4)", {"PENALTY     =", c.PENALTY});
  fmt::write(os, f3, {"Delta used  =", h.DELTA / DEG, "deg."});
  fmt::write(os, f3, {"Delta likely=", h.DELLIK / DEG, "deg."});
  fmt::write(os, "(A13,A12)", {"Jib profile =", profile});
  if (c.LWHISK) {
    fmt::write_free(os, {"sheeting point on deck beyond foot-rail"});
    fmt::write_free(os, {"use whisker-pole"});
  } else {
    fmt::write(os, "(A22,F6.1,A5)", {"sheeting angle on deck", g.SHEETA / DEG, "deg."});
  }
  fmt::write_free(os, {});
  fmt::write_free(os, {"Trim parameters in rad"});
  fmt::write(os, "(A13,F8.4)", {"X1 =   ", X(1)});
  fmt::write(os, "(A13,F8.4)", {"X2 =   ", X(2)});
  fmt::write(os, "(A13,F8.4)", {"X3 =   ", X(3)});
  fmt::write(os, "(A13,F8.4)", {"X4 =   ", X(4)});
  fmt::write_free(os, {});
  fmt::write_free(os, {"Trim parameters in deg."});
  fmt::write(os, "(A20,F7.2,A5)", {"sheet.angl. main = ", X(1) / DEG, "deg."});
  fmt::write(os, "(A20,F7.2,A5)", {"twist main       = ", X(2) / DEG, "deg."});
  fmt::write(os, "(A20,F7.2,A5)", {"camber jib @clew = ", 100.0 * X(3), "%  "});
  fmt::write(os, "(A20,F7.2,A5)", {"twist jib        = ", X(4) / DEG, "deg."});
  fmt::write_free(os, {});
  fmt::write_free(os, {"shape of the mainsail: ", "chord c can be calculated from:"});
  fmt::write_free(os, {"c = SQRT(A*(B-z))+C"});
  fmt::write(os, "(A5,F13.5)", {"A = ", g.A});
  fmt::write(os, "(A5,F13.5)", {"B = ", g.B});
  fmt::write(os, "(A5,F13.5)", {"C = ", g.C});
  fmt::write_free(os, {"z = height above boom in meters"});
}

// Combined circulation of both sails and the apparent wind at 33 cosine-spaced heights from the
// mainsail head down to the tack, and the second part of the section table.
void write_circulation(State& s) {
  const GEOM& g = s.geom;
  const SPAN& sp = s.span;
  const CONST& c = s.cnst;
  const WIND& w = s.wind;
  const double FOOTM = sp.GAMM(31) * s.flowm.FFM;
  const double FOOTJ = sp.GAMJ(31) * s.flowm.FFJ;

  FArray<double, 0, 32> Z, G, VAW, AWA;
  for (int k = 0; k <= 32; ++k) {
    Z(k) = 0.5 * (g.ZHEAD + g.HB) * (1.0 + sp.COSK(k)) - g.HB;
    int I = 1;
    const double V = true_wind(s, (Z(k) + g.ZBW) * g.COSPHI, I);
    const double Vx = V * w.CTWA + c.VBC;
    const double Vy = V * w.STWA - c.VBS;
    VAW(k) = std::sqrt(Vx * Vx + Vy * Vy);
    AWA(k) = std::atan2(Vy, Vx) / c.DEG;
  }

  // Circulation splines of both sails over increasing height, from the foot value to zero at the
  // head.
  FArray<double, 1, 33> XM, YM, PM, XJ, YJ, PJ;
  FArrayN<double, Range<1, 4>, Range<1, 33>> CM, CJ;
  XM(1) = 0.0;
  YM(1) = FOOTM;
  XJ(1) = -g.HB;
  YJ(1) = FOOTJ;
  for (int i = 31; i >= 1; --i) {
    XM(33 - i) = sp.ZM(i);
    YM(33 - i) = sp.GAMM(i);
    XJ(33 - i) = sp.ZJ(i);
    YJ(33 - i) = sp.GAMJ(i);
  }
  XM(33) = g.ZHEAD;
  YM(33) = 0.0;
  XJ(33) = g.ZJHEAD;
  YJ(33) = 0.0;
  int status = 0;
  rig::SPLFIT(33, XM.ptr(1), YM.ptr(1), CM.ptr(1, 1), PM.ptr(1), status);
  rig::SPLFIT(33, XJ.ptr(1), YJ.ptr(1), CJ.ptr(1, 1), PJ.ptr(1), status);

  G(0) = 0.0;
  G(32) = FOOTJ;
  int I = 15;
  for (int k = 1; k <= 31; ++k) {
    double Gm = 0, Gj = 0, d = 0, rc = 0;
    const double z = Z(k);
    if (z > 0.0 && z <= sp.ZM(1)) rig::SPLVAL(33, XM.ptr(1), CM.ptr(1, 1), PM.ptr(1), z, Gm, d, rc, I);
    if (z > -g.HB && z <= sp.ZJ(1))
      rig::SPLVAL(33, XJ.ptr(1), CJ.ptr(1, 1), PJ.ptr(1), z, Gj, d, rc, I);
    G(k) = Gm + Gj;
  }

  std::ostream& os = s.io.coeff.stream();
  fmt::write(os, "(9A13)", {});
  fmt::write(os, "(9A13)", {"Circulation "});
  fmt::write(os, "(9A13)", {"of both sails"});
  fmt::write(os, "(A13,T32,A16)", {" combined    ", "apparent    wind"});
  fmt::write(os, "(9A13)", {"Z ", "Circulation", "VAW (m/s)", "AWA (deg)"});
  for (int k = 0; k <= 32; ++k) fmt::write(os, "(9F13.4)", {Z(k), G(k), VAW(k), AWA(k)});
}

}  // namespace

void WRREP(State& s, double RH, int ISPIKE, const std::string& CASE, const std::string& TITLE) {
  taper_head_camber(s);
  write_vi(s);
  write_sections(s);

  // Apparent wind angle at the boom.
  int I = 5;
  const double V = true_wind(s, s.geom.ZBW * s.geom.COSPHI, I);
  s.cnst.AWA = std::atan2(V * s.wind.STWA - s.cnst.VBS, V * s.wind.CTWA + s.cnst.VBC);

  const char* profile = s.geom.JPROF == 1 ? "   NACA     " : "   Parabola ";
  write_sheet(s, RH, ISPIKE, CASE, TITLE, profile);
  write_circulation(s);
  commit_results(s.io);
}

}  // namespace kvn::driver
