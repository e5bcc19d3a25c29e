// Case data derived by the case reader: the example case against hand-checkable values, and small
// changes of it for the edge cases of the derivations.
#include "driver/case_derive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "case_fixture.h"
#include "keelboat_case.h"
#include "driver/rightm.h"
#include "rig/rootsearch.h"
#include "rig/spline.h"

namespace kvn::driver {
namespace {

using kvn::testing::CaseReader;

constexpr double kDeg = 3.141592653589793 / 180.0;

// Area under the chord law sqrt(A (B - z)) + C from 0 to ZHEAD by composite Simpson; the law is
// smooth below its vertex, so 2000 panels leave an error far below 1e-6 m^2.
double simpson_area(const GEOM& g) {
  const int n = 2000;
  const double h = g.ZHEAD / n;
  auto c = [&](double z) { return std::sqrt(g.A * (g.B - z)) + g.C; };
  double sum = c(0.0) + c(g.ZHEAD);
  for (int i = 1; i < n; ++i) sum += (i % 2 ? 4.0 : 2.0) * c(i * h);
  return sum * h / 3.0;
}

double wind_at(const State& s, double z) {
  double V, dV, RC;
  int I = 5;
  rig::SPLVAL(17, s.wind.ZW.ptr(1), s.wind.CW.ptr(1, 1), s.wind.PW.ptr(1), z, V, dV, RC, I);
  return V;
}

TEST(ExampleCase, ReadsWithoutMessages) {
  CaseReader r;
  EXPECT_EQ(r.ierr, 0);
  EXPECT_EQ(r.console.str(), "");
}

TEST(ExampleCase, ForetriangleAndHeadsail) {
  CaseReader r;
  const GEOM& g = r.s->geom;
  const double fs = std::hypot(11.0, 3.6);  // forestay, I = 11 m, J = 3.6 m
  EXPECT_NEAR(g.CFS, 11.0 / fs, 1e-15);
  EXPECT_NEAR(g.SFS, 3.6 / fs, 1e-15);
  EXPECT_NEAR(g.SLOPE, 11.0 / 3.6, 1e-14);
  EXPECT_DOUBLE_EQ(g.LJ, 11.0);  // full hoist
  EXPECT_NEAR(g.LP, 3.78, 1e-14);  // 105 % of J
  EXPECT_NEAR(g.AJIB, 0.5 * 3.78 * fs, 1e-12);
  EXPECT_NEAR(g.XJHEAD, -0.18, 1e-14);  // the forestay meets the mast front at the head
  EXPECT_NEAR(g.XTACK, -3.78, 1e-14);
  // The clew, LP from the forestay point ZC and perpendicular to the forestay, is HCLEW above
  // the tack.
  EXPECT_NEAR(g.ZC - g.LP * g.SFS, 0.5, 1e-14);
  EXPECT_NEAR(g.ZTACK, -1.4, 1e-14);
}

TEST(ExampleCase, MainsailAtFullHoist) {
  CaseReader r;
  const GEOM& g = r.s->geom;
  EXPECT_NEAR(g.ZHEAD, 11.4, 1e-14);
  EXPECT_NEAR(g.BOOM, 4.2, 1e-9);                   // chord at the boom is the foot length
  EXPECT_NEAR(g.AMAIN, 27.5, 1e-6);                 // the input area, within the fit tolerance
  EXPECT_NEAR(simpson_area(g), g.AMAIN, 1e-6);      // and the law really encloses it
  EXPECT_NEAR(std::sqrt(g.A * (g.B - g.ZHEAD)) + g.C, 0.15, 1e-12);  // head width
  EXPECT_GT(g.CHFIT, 0.0);
  EXPECT_NEAR(g.TAPERM, 0.15 / (0.5 * (4.2 + 0.15)), 1e-9);
}

TEST(ExampleCase, StationsMastAndSpreader) {
  CaseReader r;
  const State& s = *r.s;
  const SPAN& sp = s.span;
  // Cosine-spaced stations strictly inside the sail, edges between them.
  for (int i = 1; i <= 31; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(sp.ZMB(i), sp.ZM(i));
    EXPECT_LT(sp.ZMB(i + 1), sp.ZM(i));
    EXPECT_GT(sp.ZM(i), 0.0);
    EXPECT_LT(sp.ZM(i), s.geom.ZHEAD);
    EXPECT_NEAR(sp.XJ(i), s.geom.XTACK + (sp.ZJ(i) + s.geom.HB) / s.geom.SLOPE, 1e-12);
    // The cube of the mast diameter falls linearly from DMAST1^3 at the boom to DMAST2^3 at SAILP.
    const double d3 = 0.18 * 0.18 * 0.18 + (0.12 * 0.12 * 0.12 - 0.18 * 0.18 * 0.18) * sp.ZM(i) / 11.4;
    EXPECT_NEAR(std::pow(s.cnst.DM(i), 3), d3, 1e-15);
  }
  double dz = 0.0;
  for (int i = 1; i <= 31; ++i) dz += sp.DZM(i);
  EXPECT_NEAR(dz, sp.ZMB(1) - sp.ZMB(32), 1e-12);
  EXPECT_DOUBLE_EQ(s.cnst.DM(0), 0.12);
  EXPECT_DOUBLE_EQ(s.cnst.DM(32), 0.18);
  // Spreader at 5.8 m: the highest headsail station at or below it.
  int st = 0;
  for (int i = 31; i >= 1; --i)
    if (sp.ZJ(i) <= 5.8) st = i;
  ASSERT_GT(st, 1);
  EXPECT_EQ(s.cnst.ISPR, std::min(st + 5, 31));
  EXPECT_DOUBLE_EQ(s.cnst.DMSPR, s.cnst.DM(st));
  EXPECT_NEAR(s.cnst.YSPR, 1.1 * std::cos(20 * kDeg) + 0.25 * s.cnst.DMSPR, 1e-12);
  EXPECT_NEAR(s.flowm.XCHP, 1.1 * std::tan(20 * kDeg) - 0.09, 1e-12);
}

TEST(ExampleCase, AirStabilityAndHull) {
  CaseReader r;
  const State& s = *r.s;
  EXPECT_NEAR(s.cnst.RHO, 1.225, 0.0005);   // standard atmosphere at 15 deg C
  EXPECT_NEAR(s.cnst.NU, 1.46e-5, 0.03e-5);  // tabulated kinematic viscosity of air at 15 deg C
  EXPECT_NEAR(s.geom.GM, 1.4, 1e-14);
  // Angle of vanishing stability from the screening value SV = BMAX^2/(0.0009 TC BALLR DISP^1/3).
  const double sv = 3.3 * 3.3 / (0.0009 * 0.45 * 38.0 * std::cbrt(4500.0));
  const double avs = 400.0 / (sv - 10.0) + 110.0;
  EXPECT_NEAR(s.geom.KCOS, 90.0 / avs, 1e-14);
  EXPECT_NEAR(std::cos(s.geom.KCOS * avs * kDeg), 0.0, 1e-14);  // no righting moment at AVS
  EXPECT_DOUBLE_EQ(s.geom.BHALF, 1.65);
  EXPECT_NEAR(s.geom.W1, 4100.0 * 9.8055, 1e-9);
  EXPECT_NEAR(s.geom.W2, 400.0 * 9.8055, 1e-9);
  EXPECT_NEAR(s.cnst.VB, 6.0 * 1852.0 / 3600.0, 1e-14);
  EXPECT_NEAR(s.hull.FN, s.cnst.VB / std::sqrt(8.6 * 9.8055), 1e-14);
  EXPECT_NEAR(s.cnst.HDECK, 1.45, 1e-14);
}

TEST(ExampleCase, DeckOutlineCubic) {
  CaseReader r({{kvn::testing::kValueSHEETA, "100.0"}});  // the sheeting point on the outline
  const HULL& h = r.s->hull;
  const double xbmax = 1.5;
  auto slope = [&](double x) { return (3.0 * h.DECKA * x + 2.0 * h.DECKB) * x + h.DECKC; };
  EXPECT_NEAR(h.XBOW, -(3.6 + 0.18 + 0.02 * 8.6), 1e-14);
  EXPECT_NEAR(rig::deck_y(*r.s, h.XBOW), 0.0, 1e-14);
  EXPECT_NEAR(rig::deck_y(*r.s, 0.0), 1.45, 1e-14);
  EXPECT_NEAR(rig::deck_y(*r.s, xbmax), 1.65, 1e-14);
  EXPECT_NEAR(slope(xbmax), 0.0, 1e-14);
  // SHEETA = 100: the sheeting point lies on the deck outline, no warning.
  const GEOM& g = r.s->geom;
  EXPECT_NEAR(g.YSHEET, rig::deck_y(*r.s, g.XSHEET), 1e-15);
  EXPECT_NEAR(std::tan(g.SHEETA), g.YSHEET / (g.XSHEET - g.XTACK), 1e-14);
  EXPECT_FALSE(r.s->cnst.LWHISK);
}

// The keelboat's deck outline meets the four conditions of its cubic from the bow to the maximum
// beam and keeps the maximum half-breadth from there to the stern, where the cubic itself falls
// below zero short of the boom end.  Its 150 % genoa sheets aft of the maximum beam: on the
// outline, at the maximum half-breadth.
TEST(ShortDeck, DeckOutlineAndLongGenoaSheetingPoint) {
  CaseReader r(kvn::testing::keelboat_73());
  ASSERT_EQ(r.ierr, 0) << r.console.str();
  const State& s = *r.s;
  const HULL& h = s.hull;
  const GEOM& g = s.geom;
  const double xbmax = 0.7, bhalf = 1.25, stern = h.XBOW + 7.3;
  EXPECT_NEAR(h.XBOW, -(2.9 + 0.11 + 0.02 * 6.2), 1e-14);
  auto cubic = [&](double x) { return ((h.DECKA * x + h.DECKB) * x + h.DECKC) * x + h.DECKD; };
  EXPECT_LT(cubic(g.BOOM), 0.0);
  auto outline = [&](double x, double& y, double& dy) {
    rig::FCUB(s, x, y, dy, h.DECKC, h.DECKD);
  };
  double y = 0, dy = 0;
  outline(h.XBOW, y, dy);
  EXPECT_NEAR(y, 0.0, 1e-14);
  outline(0.0, y, dy);
  EXPECT_NEAR(y, 1.15, 1e-14);
  outline(xbmax, y, dy);
  EXPECT_NEAR(y, bhalf, 1e-14);
  EXPECT_NEAR(dy, 0.0, 1e-14);
  for (int i = 1; i <= 20; ++i) {
    const double x = xbmax + i * (stern - xbmax) / 20;
    SCOPED_TRACE(x);
    outline(x, y, dy);
    EXPECT_EQ(y, bhalf);
    EXPECT_EQ(dy, 0.0);
  }
  ASSERT_GT(g.XSHEET, xbmax);
  EXPECT_EQ(g.YSHEET, bhalf);
  EXPECT_NEAR(std::tan(g.SHEETA), bhalf / (g.XSHEET - g.XTACK), 1e-15);
  EXPECT_FALSE(s.cnst.LWHISK);
  EXPECT_EQ(r.console.str(), "");
}

// A given sheeting angle whose sheet reaches the deck inside the maximum half-breadth needs no
// whisker pole, though the cubic read on would put the deck edge further inboard there.
TEST(ShortDeck, SheetInsideTheMaximumBeamDoesNotWarn) {
  CaseReader by_outline(kvn::testing::keelboat_73());
  ASSERT_EQ(by_outline.ierr, 0);
  const HULL& h = by_outline.s->hull;
  const GEOM& g0 = by_outline.s->geom;
  const double x = g0.XSHEET;
  const double cubic = ((h.DECKA * x + h.DECKB) * x + h.DECKC) * x + h.DECKD;
  const double yinside = 0.5 * (cubic + 1.25);
  ASSERT_LT(cubic, yinside - 0.05);
  auto changes = kvn::testing::keelboat_73();
  const double deg = std::atan(yinside / (x - g0.XTACK)) / kDeg;
  changes[kvn::testing::kValueSHEETA] = std::to_string(deg);
  CaseReader given(changes);
  ASSERT_EQ(given.ierr, 0);
  EXPECT_NEAR(given.s->geom.YSHEET, yinside, 1e-5);
  EXPECT_FALSE(given.s->cnst.LWHISK);
  EXPECT_EQ(given.console.str(), "");
}

TEST(ExampleCase, WindProfileHeelEstimateAndReferenceCirculation) {
  CaseReader r;
  const State& s = *r.s;
  const double tws = 12.0 * 0.5144;
  EXPECT_NEAR(s.wind.TWS, tws, 1e-14);
  EXPECT_EQ(s.wind.ZW(1), 0.0);
  EXPECT_NEAR(s.wind.ZW(17), 1.05 * (13.2 + 1.0), 1e-12);
  // The logarithmic profile passes through TWS at 10 m; 10 m is not a knot, so the spline's
  // interpolation error enters (a few mm/s on this smooth profile).
  EXPECT_NEAR(wind_at(s, 10.0), tws, 0.01 * tws);
  for (int j = 2; j <= 17; ++j) EXPECT_GT(s.wind.ZW(j), s.wind.ZW(j - 1));
  EXPECT_NEAR(s.cnst.TWA, 45.0 * kDeg, 1e-15);
  EXPECT_NEAR(s.hull.DELTA, 3.0 * kDeg, 1e-15);
  EXPECT_NEAR(s.cnst.X1MAX, 20.0 * kDeg, 1e-15);
  // Upwind at 45 deg true with the boat at 6 kn: the apparent wind comes well forward of it.
  EXPECT_GT(s.cnst.AWA, 15.0 * kDeg);
  EXPECT_LT(s.cnst.AWA, 40.0 * kDeg);
  EXPECT_GE(s.geom.PHI, 0.0);
  EXPECT_LE(s.geom.PHI, 0.78);
  EXPECT_NEAR(s.geom.COSPHI, std::cos(s.geom.PHI), 0.006);  // the heel of the last pass
  EXPECT_GT(s.cnst.FREF, 0.0);
  for (int k = 1; k <= 31; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(s.span.CIR0J(k) / s.span.CIR0M(k), s.geom.LP / s.geom.BOOM, 1e-12);
  }
  double sum = 0.0;
  for (int k = 1; k <= 32; ++k) sum += s.span.GAM0J(k);
  EXPECT_NEAR(sum, 0.0, 1e-12);
}

// Every case value the derivations divide by, set to a value that would break them, and case
// values that make a derived value overflow or not a number.
TEST(CaseGuards, ValueThatWouldBreakADerivationIsNamed) {
  struct Case {
    const char* name;
    std::map<int, std::string> changes;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"SAILP", {{20, "0"}, {29, "0"}},  " SAILP must be greater than 0\n"},
      {"HOISTM", {{21, "0"}},            " HOISTM must be greater than 0\n"},
      {"HOISTJ", {{5, "0"}},             " HOISTJ must be greater than 0\n"},
      {"DMAST1", {{27, "0"}, {28, "0"}}, " DMAST1 must be greater than 0\n"},
      {"TC", {{43, "0"}},                " TC must be greater than 0\n"},
      {"TDRAFT", {{42, "0"}},            " TDRAFT must be greater than 0\n"},
      {"CM", {{44, "0"}},                " CM must be greater than 0\n"},
      {"CROOT", {{45, "0"}},             " CROOT must be greater than 0\n"},
      {"LWL", {{37, "0"}},               " LWL must be greater than 0\n"},
      {"XBMAX", {{40, "0"}},             " XBMAX must be greater than 0\n"},
      // A maximum beam ahead of the mast is refused too: the deck width at the mast would then
      // lie aft of the maximum beam, where the outline holds the maximum half-breadth.
      {"XBMAX ahead of the mast", {{40, "-0.5"}}, " XBMAX must be greater than 0\n"},
      {"KG above KM", {{32, "2.3"}},     " KM - KG must be greater than 0\n"},
      {"crew is the displacement", {{35, "4500"}}, " DISP - CREW must be greater than 0\n"},
      {"TAIR", {{1, "-300"}},            " TAIR must be above -273.15 deg C\n"},
      {"clew at half the luff", {{9, "5.5"}}, " HCLEW cannot be half the jib luff height\n"},
      // Values that pass every check but give derived values that are not finite: the refusal
      // names the case values the derived quantity comes from, as read.
      // The forestay slope SAILI/SAILJ is 0, and the forestay geometry divides by it.
      {"SAILI = 0", {{4, "0"}},
       " no finite forestay and tack geometry from SAILI = 0, HOISTJ = 100, SAILJ = 3.6, LP = 105,"
       " HTACK = 1, HCLEW = 0.5, HBOOM = 2.4, DMAST1 = 0.18\n"},
      {"SAILJ = 0", {{6, "0"}},
       " no finite foretriangle from SAILI = 11, SAILJ = 0\n"},
      // The logarithmic profile overflows, or its spline over heights of 1e300 m does.
      {"TWS = 1e300", {{2, "1e300"}},
       " no finite wind profile from TWS = 1E+300, LMAST = 13.2, HTACK = 1\n"},
      {"LMAST = 1e300", {{3, "1e300"}},
       " no finite wind profile from TWS = 12, LMAST = 1E+300, HTACK = 1\n"},
      // The area of the hoisted sail takes the 3/2 power of a head height of 1e301 m.
      {"HOISTM = 1e300", {{21, "1e300"}},
       " no finite mainsail chord law from SAILP = 11.4, HOISTM = 1E+300, SAILE = 4.2, HW = 0.15,"
       " AMAIN = 27.5\n"},
      // The bounds of checks 5 and 6 overflow: no "AMAIN cannot be less than Infinity".
      {"SAILE = 1e308", {{22, "1e308"}},
       " no finite mainsail area bounds from SAILP = 11.4, SAILE = 1E+308, HW = 0.15\n"},
      // The keel's chord terms exceed the displacement term under the wetted area's square root.
      {"CROOT = 20", {{45, "20"}},
       " no finite canoe-body friction resistance from DISP = 4500, LWL = 8.6, BWL = 2.9, TC = 0.45,"
       " CM = 0.7, CROOT = 20, CTIP = 0.6, VB = 6\n"},
      {"VB = 1e300", {{47, "1e300"}},
       " no finite keel terms from HBOOM = 2.4, LWL = 8.6, TDRAFT = 1.9, TC = 0.45, CROOT = 1,"
       " CTIP = 0.6, VB = 1E+300\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaseReader r(c.changes);
    EXPECT_EQ(r.ierr, 1);
    EXPECT_EQ(r.console.str(), c.message);
  }
}

// Every case value that a group of derived values moves with is among the values its refusal
// names: each case value in turn is changed by about 0.1 %, and every group whose values change
// must list it.  (JPROF and CAMDIS only select laws; they are whole numbers and are left out.)
TEST(CaseGuards, DerivedGroupsNameEveryCaseValueTheyMoveWith) {
  EXPECT_STREQ(case_value_name(static_cast<int>(CaseValue::TAIR)), "TAIR");
  EXPECT_STREQ(case_value_name(static_cast<int>(CaseValue::XBMAX)), "XBMAX");
  EXPECT_STREQ(case_value_name(kCaseValues), "X4MIN");
  EXPECT_EQ(static_cast<int>(CaseValue::X4MIN), kCaseValues);

  auto values = [](const State& s, const DerivedGroup& g) {
    std::vector<double> v;
    g.values(s, v);
    return v;
  };
  CaseReader base;
  ASSERT_EQ(base.ierr, 0);
  const std::vector<std::string> lines = kvn::testing::example_lines();
  for (int k = 1; k <= kCaseValues; ++k) {
    if (k == static_cast<int>(CaseValue::JPROF) || k == static_cast<int>(CaseValue::CAMDIS))
      continue;
    SCOPED_TRACE(case_value_name(k));
    const double v = std::stod(lines.at(kvn::testing::value_line(k)));
    std::ostringstream changed;
    changed.precision(17);
    changed << v * 1.001 + 0.0013;
    CaseReader r({{k, changed.str()}});
    ASSERT_EQ(r.ierr, 0) << r.console.str();
    for (const DerivedGroup& g : derived_groups()) {
      if (values(*r.s, g) == values(*base.s, g)) continue;
      bool named = false;
      for (CaseValue f : g.from) named = named || static_cast<int>(f) == k;
      EXPECT_TRUE(named) << g.what << " moves with " << case_value_name(k);
    }
  }
}

TEST(CaseEdges, PartialHoistCutsTheFittedSailAtTheBoom) {
  CaseReader full;
  CaseReader part({{21, "80.0"}});
  ASSERT_EQ(part.ierr, 0);
  const GEOM& g = part.s->geom;
  EXPECT_NEAR(g.ZHEAD, 0.8 * 11.4, 1e-13);
  EXPECT_LT(g.BOOM, 4.2);
  EXPECT_LT(g.AMAIN, 27.5);
  EXPECT_NEAR(simpson_area(g), g.AMAIN, 1e-6);
  // The hoisted sail is the top 80 % of the full sail's law.
  const GEOM& f = full.s->geom;
  const double cut = 0.2 * 11.4;
  EXPECT_NEAR(g.BOOM, std::sqrt(f.A * (f.B - cut)) + f.C, 1e-9);
  EXPECT_NEAR(g.A, f.A, 1e-12);
}

TEST(CaseEdges, AreaOnTheUpperBoundPutsTheVertexAtTheHead) {
  // SAILP (HW + 2/3 (SAILE - HW)) = 11.4 (0.15 + 2.7) = 32.49; just inside it, as the bound
  // itself is rounded.  The area falls like sqrt(b) away from b = 0.
  CaseReader r({{29, "32.4899999999"}});
  ASSERT_EQ(r.ierr, 0);
  EXPECT_NEAR(r.s->geom.CHFIT, 0.0, 1e-6);
  EXPECT_NEAR(r.s->geom.BOOM, 4.2, 1e-6);
}

TEST(CaseEdges, FreeMastLengthTieTakesTheHeadsail) {
  // Mast top 2.5 m above both heads, in numbers the arithmetic holds exactly: LMAST = 14,
  // LJ = SAILI = 11.5, HB = 2.5 - 1 = 1.5, ZHEAD = SAILP = 10.
  CaseReader r({{3, "14.0"}, {4, "11.5"}, {25, "2.5"}, {20, "10.0"}, {29, "25.0"}});
  ASSERT_EQ(r.ierr, 0);
  const GEOM& g = r.s->geom;
  EXPECT_EQ(g.LTOP, 2.5);
  EXPECT_EQ(g.ZTOP, (g.LJ - g.HB) + 1.25);  // measured from the headsail head
}

TEST(CaseEdges, SpreaderAndShroud) {
  struct Case {
    const char* name;
    std::map<int, std::string> changes;
    int ispr;
  };
  // clang-format off
  const Case cases[] = {
      {"no spreader",           {{14, "0"}},     0},
      {"spreader below tack",   {{16, "-2.0"}},  5},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaseReader r(c.changes);
    ASSERT_EQ(r.ierr, 0);
    EXPECT_EQ(r.s->cnst.ISPR, c.ispr);
  }
  CaseReader none({{14, "0"}});
  EXPECT_EQ(none.s->cnst.ZSPR, 13.2);
  EXPECT_DOUBLE_EQ(none.s->cnst.DMSPR, none.s->cnst.DM(1));
  CaseReader low({{16, "-2.0"}});
  EXPECT_DOUBLE_EQ(low.s->cnst.DMSPR, 0.12);
  CaseReader noshroud({{19, "0"}});
  EXPECT_EQ(noshroud.s->flowm.XSHR, 0.0);
  EXPECT_EQ(noshroud.s->flowm.XCHP, 0.0);
  CaseReader straight({{28, "0.18"}});
  for (int i = 0; i <= 32; ++i) EXPECT_NEAR(straight.s->cnst.DM(i), 0.18, 1e-15);
}

TEST(CaseEdges, BoatAtRestUsesTheSmallestSpeed) {
  CaseReader r({{47, "0"}});
  ASSERT_EQ(r.ierr, 0);
  EXPECT_NEAR(r.s->hull.FN, 1e-5 / std::sqrt(8.6 * 9.8055), 1e-18);
  EXPECT_GT(r.s->hull.RF, 0.0);
  EXPECT_TRUE(std::isfinite(r.s->hull.RF));
}

TEST(CaseEdges, SheetingAngleOutsideTheDeckWarns) {
  CaseReader wide({{11, "25.0"}});
  ASSERT_EQ(wide.ierr, 0);
  EXPECT_TRUE(wide.s->cnst.LWHISK);
  EXPECT_EQ(wide.console.str(), " sheeting point on deck beyond foot-rail\n use whisker-pole\n");
  EXPECT_NEAR(wide.s->geom.SHEETA, 25.0 * kDeg, 1e-15);
  CaseReader narrow({{11, "5.0"}});
  EXPECT_FALSE(narrow.s->cnst.LWHISK);
  EXPECT_EQ(narrow.console.str(), "");
}

TEST(CaseEdges, WindProfileLaws) {
  // Light air: TWS at or below 2.5 m/s, heights equally spaced and a straight rise to 8 m.
  const double light_kn = 2.0 / 0.5144;
  CaseReader light({{2, std::to_string(light_kn)}});
  ASSERT_EQ(light.ierr, 0);
  const WIND& w = light.s->wind;
  for (int j = 2; j <= 17; ++j) EXPECT_NEAR(w.ZW(j) - w.ZW(j - 1), w.ZW(17) / 16.0, 1e-12);
  EXPECT_NEAR(wind_at(*light.s, 4.0), 0.5 * w.TWS, 1e-3);
  // Just above 2.5 m/s the heights switch to cosine spacing.
  CaseReader above({{2, std::to_string(2.6 / 0.5144)}});
  EXPECT_GT(above.s->wind.ZW(3) - above.s->wind.ZW(2), above.s->wind.ZW(2) - above.s->wind.ZW(1));
  // At 3 m/s and above the profile is logarithmic, and passes through TWS at 10 m.
  for (double ms : {3.0, 5.0, 10.0}) {
    SCOPED_TRACE(ms);
    CaseReader r({{2, std::to_string(ms / 0.5144)}});
    EXPECT_NEAR(wind_at(*r.s, 10.0), r.s->wind.TWS, 0.01 * r.s->wind.TWS);
  }
}

TEST(CaseEdges, CalmTrueWindGivesTheBoatSpeedWind) {
  CaseReader r({{2, "0"}});
  ASSERT_EQ(r.ierr, 0);
  for (int j = 1; j <= 17; ++j) EXPECT_EQ(wind_at(*r.s, r.s->wind.ZW(j)), 0.0);
  // Only the boat's own motion: the apparent wind comes from dead ahead, less the leeway.
  EXPECT_NEAR(r.s->cnst.AWA, -3.0 * kDeg, 1e-12);
  EXPECT_TRUE(std::isfinite(r.s->geom.PHI));
}

TEST(CaseEdges, LittleStabilityHeelsToTheLimitAtOnce) {
  CaseReader r({{31, "0.901"}});  // GM = 1 mm
  ASSERT_EQ(r.ierr, 0);
  EXPECT_DOUBLE_EQ(r.s->geom.PHI, 0.78);
}

TEST(CaseEdges, ApparentWindAboveEightyFiveDegreesWarns) {
  CaseReader r({{48, "150.0"}});
  ASSERT_EQ(r.ierr, 0);
  ASSERT_GT(r.s->cnst.AWA, 85.0 * kDeg);
  EXPECT_EQ(r.console.str(),
            " apparent wind angle > 85 deg.\n"
            " search might not converge because of massive flow separation\n"
            "\n");
}

}  // namespace
}  // namespace kvn::driver
