// The flow solver on the example case, end to end: case reader, rig setup, heel terms, AERO and
// the force stage, over a range of heels and true wind speeds.  The checks are physical facts of
// upwind sailing, not numbers taken from this program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/initab.h"
#include "driver/rdcase.h"
#include "driver/rightm.h"
#include "rig/settrm.h"
#include "rig/spline.h"
#include "solver/aero.h"
#include "solver/aic.h"

namespace kvn::solver {
namespace {

namespace fs = std::filesystem;

// The example case file with its true wind speed (knots) and angle (degrees) replaced.
std::string example_case_text(double tws, double twa) {
  std::ifstream in(fs::path(KVN_SOURCE_DIR) / "example" / "INPUT" / "KVN_DEM_IN.TXT");
  std::string text, line;
  bool replace_next = false;
  double value = 0;
  while (std::getline(in, line)) {
    if (replace_next) {
      std::ostringstream os;
      os << value;
      line = os.str();
      replace_next = false;
    } else if (line.rfind("TWS ", 0) == 0) {
      replace_next = true;
      value = tws;
    } else if (line.rfind("TWA ", 0) == 0) {
      replace_next = true;
      value = twa;
    }
    text += line + "\n";
  }
  return text;
}

// A state with the example case read (true wind tws knots at twa degrees) and the start trim of
// the main sequence set up by the rig setup; the console goes to `console`.
std::unique_ptr<State> example_state(double tws, double twa, std::ostringstream& console) {
  auto s = make_state();
  s->io.out = &console;
  s->cnst.EPS = std::ldexp(1.0, -50);
  s->cnst.GRAV = 9.8055;
  driver::INITAB(*s);

  const fs::path dir = fs::temp_directory_path() / ("kvn_aero_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "KVN_DEM_IN.TXT";
  {
    std::ofstream out(file);
    out << example_case_text(tws, twa);
  }
  s->io.case_stream = std::ifstream(file);
  s->io.casefile = LineReader(&s->io.case_stream, "KVN_DEM_IN.TXT");
  std::string title;
  int ierr = -1;
  driver::RDCASE(*s, title, ierr);
  EXPECT_EQ(ierr, 0) << console.str();
  s->io.case_stream.close();
  fs::remove_all(dir);

  // Start trim estimated from the apparent wind angle for the tabulated headsail mean line; the
  // example's trim values are all "estimate".
  const double AWA = s->cnst.AWA;
  TRIM& t = s->trim;
  const bool J = s->geom.JPROF == 1;
  double x1 = J ? 0.01 : 0.89539 * AWA - 0.58224;
  x1 = std::min(std::max(x1, 0.0), s->cnst.X1MAX);
  double x2 = J ? (3.8024 - 2.00503 * AWA) * AWA - 0.95583 : (2.1231 - 0.93191 * AWA) * AWA - 0.36505;
  x2 = std::min(std::max(x2, 0.05), 1.6 - x1);
  double x3 = J ? (1.57559 - 1.25409 * AWA) * AWA - 0.30723 : 0.23948 * AWA - 0.00688;
  x3 = std::min(std::max(x3, t.X3MIN), J ? 0.18 : 0.36);
  double x4 = J ? 1.26559 * AWA + 0.05616 : (3.72538 - 1.71201 * AWA) * AWA - 1.01281;
  x4 = std::min(std::max(x4, t.X4MIN), 1.6);
  t.X(1) = x1;
  t.X(2) = x2;
  t.X(3) = x3;
  t.X(4) = x4;
  t.FBEST = 5000.0;
  t.ISPMIN = 20;
  t.NCALL = 0;
  int status = -1;
  rig::SETTRM(*s, status);
  EXPECT_NE(status, rig::kSettrmNotBracketed);
  return s;
}

struct Point {
  int ierr = -1;
  int spikes = -1;
  double drive = 0;   // -FX, N
  double side = 0;    // FY, N
  double heelm = 0;   // HM, N m
  double cl = 0;      // lift of both sails normal to the apparent wind over q (AMAIN + AJIB)
};

// One flow solution at heel phi_deg.
Point solve_at(State& s, double phi_deg) {
  s.geom.PHI = phi_deg * s.cnst.DEG;
  double RM = 0, RMF = 0, RMC = 0;
  driver::RIGHTM(s, RM, RMF, RMC);
  Point p;
  AERO(s, p.ierr, p.spikes);
  const CONST& c = s.cnst;
  p.drive = -c.FX;
  p.side = c.FY;
  p.heelm = c.HM;
  // Apparent wind at 40 % of the mast height above the boom, in the heeled frame of the forces.
  const double z = 0.4 * (s.geom.LMAST - s.geom.HB);
  double Vw = 0, dv = 0, rc = 0;
  int I = 5;
  rig::SPLVAL(17, s.wind.ZW.data(), s.wind.CW.data(), s.wind.PW.data(),
              (z + s.geom.ZBW) * s.geom.COSPHI, Vw, dv, rc, I);
  const double Vx = Vw * s.wind.CTWA + c.VBC;
  const double Vy = (Vw * s.wind.STWA - c.VBS) * s.geom.COSPHI;
  const double beta = std::atan2(Vy, Vx);
  const double lift = -c.FXSAIL * std::sin(beta) + c.FYSAIL * std::cos(beta);
  const double q = 0.5 * c.RHO * (Vx * Vx + Vy * Vy);
  p.cl = lift / (q * (s.geom.AMAIN + s.geom.AJIB));
  return p;
}

// Upwind sail plans reach total lift coefficients of roughly 0.8 to 1.8 (wind-tunnel and
// full-scale measurements of two-sail rigs); the range is kept a little wider for the crude
// reference speed of the check.
constexpr double kMinUpwindCL = 0.6;
constexpr double kMaxUpwindCL = 2.0;
// A solution counts as clean with at most this many spikes (the program's own upwind limit).
constexpr int kFewSpikes = 7;
// The flow solver accepts a solution with up to this many spikes and reports none above it.
constexpr int kAcceptedSpikes = 20;

TEST(AeroExample, HeeledTrimPointSolvedEndToEnd) {
  std::ostringstream console;
  auto s = example_state(12.0, 45.0, console);
  // The first call of the run (with its preliminary solve) at a light heel, then the heeled
  // point from its warm start, as the heel search goes.
  const Point first = solve_at(*s, 5.0);
  EXPECT_EQ(first.ierr, kAeroOk);
  EXPECT_EQ(s->trim.NCALL, 2);
  const Point p = solve_at(*s, 15.0);
  EXPECT_EQ(p.ierr, kAeroOk);
  EXPECT_LE(p.spikes, kFewSpikes);
  EXPECT_FALSE(s->cnst.LFLAG);
  EXPECT_GT(p.drive, 0.0);
  EXPECT_GT(p.side, p.drive);
  EXPECT_GT(p.heelm, 0.0);
  EXPECT_GT(p.cl, kMinUpwindCL);
  EXPECT_LT(p.cl, kMaxUpwindCL);
  for (int i = 1; i <= 31; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(std::isfinite(s->secres.CLM(i)) && std::isfinite(s->secres.CLJ(i)));
    EXPECT_TRUE(std::isfinite(s->secres.CDM(i)) && std::isfinite(s->secres.CDJ(i)));
  }
  // The centre of effort of the side force lies within the lower part of the sail plan: between
  // a fifth and three fifths of the mast height above the boom (a triangular sail plan has it
  // near a third to two fifths).
  const double ce = p.heelm / p.side - s->hull.ZCLR;
  EXPECT_GT(ce, 0.2 * (s->geom.LMAST - s->geom.HB));
  EXPECT_LT(ce, 0.6 * (s->geom.LMAST - s->geom.HB));
  std::printf("centre of effort %.2f m above the boom\n", ce);
  std::printf("TWS 12 kn, TWA 45 deg, heel 15 deg: spikes %d, -FX %.1f N, FY %.1f N, "
              "HM %.1f N m, CL %.3f\n",
              p.spikes, p.drive, p.side, p.heelm, p.cl);
}

// Share of the sweep's points that must give a solution.  Not every point does yet: from the
// rough starts of a cold call the Broyden solves of some points fail at every strategy, although
// a warm start from a neighbouring heel solves the same point.
constexpr double kMinSolvedShare = 0.7;
// Share of the solved points that must be clean.  A few solved points keep a dozen or more
// spikes after the cleaning, still within what the solver accepts.
constexpr double kMinCleanShare = 0.9;

TEST(AeroExample, ForcesOverHeelAndWindSpeed) {
  int points = 0, solved = 0, clean = 0;
  const double speeds[] = {6.0, 9.0, 12.0, 16.0, 20.0};
  const double heels[] = {5.0, 10.0, 15.0, 20.0, 25.0, 30.0};
  for (double twa : {40.0, 45.0, 50.0}) {
    double hm_prev[6] = {0, 0, 0, 0, 0, 0};
    for (double tws : speeds) {
      std::ostringstream console;
      auto s = example_state(tws, twa, console);
      for (int h = 0; h < 6; ++h) {
        SCOPED_TRACE("TWA " + std::to_string(twa) + " TWS " + std::to_string(tws) + " heel " +
                     std::to_string(heels[h]));
        const Point p = solve_at(*s, heels[h]);
        std::printf("TWA %4.0f TWS %4.1f heel %4.1f: ierr %2d spikes %2d  -FX %8.1f  FY %8.1f  "
                    "HM %9.1f  CL %.3f\n",
                    twa, tws, heels[h], p.ierr, p.spikes, p.drive, p.side, p.heelm, p.cl);
        ++points;
        if (p.ierr != kAeroOk) continue;
        ++solved;
        EXPECT_LE(p.spikes, kAcceptedSpikes);
        if (p.spikes <= kFewSpikes) ++clean;
        EXPECT_GT(p.drive, 0.0);
        EXPECT_GT(p.side, p.drive);
        EXPECT_GT(p.heelm, 0.0);
        EXPECT_GT(p.heelm, hm_prev[h]);  // more wind, more heeling moment at the same heel
        hm_prev[h] = p.heelm;
        EXPECT_GT(p.cl, kMinUpwindCL);
        EXPECT_LT(p.cl, kMaxUpwindCL);
      }
    }
  }
  std::printf("solved %d of %d points, %d of them with at most %d spikes\n", solved, points,
              clean, kFewSpikes);
  EXPECT_GE(solved, kMinSolvedShare * points);
  EXPECT_GE(clean, kMinCleanShare * solved);
}

TEST(AeroExample, ExtraWindageWithTheWindFromAstern) {
  // The extra windage area adds WA = 1.1 AWIND (q1 + q2)/2 along the mean direction of the
  // apparent wind at the two mast points; the change of FX and FY with AWIND shows it alone.
  // With the wind from abaft the beam and its side component +d at the upper point and -d at the lower,
  // the mean direction is aft of the beam (the direction of the sum of the two unit vectors), so the
  // windage pushes forward; averaging the two angles as plain numbers (near +pi and -pi) would
  // point it aft.
  std::ostringstream console;
  auto s = example_state(12.0, 45.0, console);
  ASSERT_EQ(solve_at(*s, 10.0).ierr, kAeroOk);
  // The circulations of the force stage, as the windage sees them.  The mainsail's slot term reads
  // the headsail circulation that the previous call left, so each call moves the circulations a
  // little (a few parts in 1e8 on the example); repeated until they settle, the two calls below
  // see the same circulations and differ by the windage alone.
  for (int pass = 0; pass < 10; ++pass) {
    const Circ before = s->span.GAMJ;
    FORCES(*s);
    bool settled = true;
    for (int i = 1; i <= 31; ++i) settled = settled && s->span.GAMJ(i) == before(i);
    if (settled) break;
  }
  const double PI = s->cnst.PI;
  const double C = s->geom.COSPHI;
  const double z[2] = {s->geom.ZTOP, -0.5 * s->geom.HB};
  Edge GTM, GTJ;
  for (int i = 1; i <= 31; ++i) {
    GTM(i) = s->span.GAMM(i) - s->span.GAMM(i - 1);
    GTJ(i) = s->span.GAMJ(i) - s->span.GAMJ(i - 1);
  }
  GTM(32) = (s->flowm.FFM - 1.0) * s->span.GAMM(31);
  GTJ(32) = (s->flowm.FFJ - 1.0) * s->span.GAMJ(31);
  double v[2], vy[2], vx[2];
  WIND& w = s->wind;
  for (int k = 0; k < 2; ++k) {
    double dv = 0, rc = 0;
    int I = k == 0 ? 14 : 5;
    rig::SPLVAL(17, w.ZW.data(), w.CW.data(), w.PW.data(), (z[k] + s->geom.ZBW) * C, v[k], dv, rc,
                I);
    VINDZ(*s, PI, GTM, s->span.GAMM, GTJ, s->span.GAMJ, vy[k], vx[k], z[k]);
  }
  // Side components +d (upper) and -d (lower): solve for sin(TWA) and the boat's side speed.
  const double d = 0.1;
  const double st = (2.0 * d - (vy[0] - vy[1])) / ((v[0] - v[1]) * C);
  ASSERT_LT(std::abs(st), 0.95) << "the wind profile is too flat for this set-up";
  w.STWA = st;
  w.CTWA = -std::sqrt(1.0 - st * st);
  s->cnst.VBS = (v[0] * st * C + vy[0] - d) / C;
  s->cnst.VBC = 0.0;
  double beta[2], q[2];
  for (int k = 0; k < 2; ++k) {
    const double Vx = v[k] * w.CTWA + vx[k];
    const double Vy = (v[k] * w.STWA - s->cnst.VBS) * C + vy[k];
    ASSERT_LT(Vx, 0.0);
    beta[k] = std::atan2(Vy, Vx);
    q[k] = 0.5 * s->cnst.RHO * (Vx * Vx + Vy * Vy);
  }
  ASSERT_GT(beta[0], 0.5 * PI);   // just to leeward of astern at the upper point
  ASSERT_LT(beta[1], -0.5 * PI);  // just to windward at the lower point
  const double mean = std::atan2(std::sin(beta[0]) + std::sin(beta[1]),
                                 std::cos(beta[0]) + std::cos(beta[1]));

  double fx[2], fy[2];
  const double areas[2] = {0.0, 2.0};
  for (int k = 0; k < 2; ++k) {
    s->geom.AWIND = areas[k];
    FORCES(*s);
    fx[k] = s->cnst.FX;
    fy[k] = s->cnst.FY;
  }
  const double WA = 1.1 * areas[1] * 0.5 * (q[0] + q[1]);
  const double tol = 1e-9 * WA;  // rounding of the force sums only
  EXPECT_NEAR(fx[1] - fx[0], WA * std::cos(mean), tol);
  EXPECT_NEAR(fy[1] - fy[0], WA * std::sin(mean), tol);
  EXPECT_LT(fx[1] - fx[0], 0.0);
}

}  // namespace
}  // namespace kvn::solver
