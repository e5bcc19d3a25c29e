// The mast and deck script of the example case: its layout for the three spreader and chainplate
// cases, the mast and rigging points against the case's own values, and the deck outline from
// the bow (half-breadth zero) to the transom on both sides.
#include <gtest/gtest.h>

#include <cmath>

#include "cad_fixture.h"
#include "cadexport/cadexport.h"

namespace kvn::cadexport {
namespace {

using namespace kvn::testing;

// Point records carry ten significant digits.
constexpr double kRecordTol = 1e-8;
// The example's rig as its case file gives it (m): boom and tack above the water, mast, spreader.
constexpr double kHBOOM = 2.4, kHTACK = 1.0, kDMAST1 = 0.18, kSAILI = 11.0, kSAILJ = 3.6;
constexpr double kLSPR = 1.1, kSWEEP = 20.0 * 3.141592653589793 / 180.0, kZSPR = 5.8, kZSHR = 5.8;
constexpr double kYCHP = 1.1;

struct LineCountCase {
  const char* name;
  std::map<int, std::string> changes;
  size_t lines;
  int rigging_lines;  // "_Lines" records between the mast and the deck
};

TEST(MastcdLineCounts, BySpreaderAndChainplate) {
  // clang-format off
  const LineCountCase cases[] = {
      {"spreader and shroud (example)", {},                                 87, 3},
      {"spreader, no chainplate",       {{kValueYCHP, "0.0"}},              79, 1},
      {"no spreader",                   {{kValueLSPR, "0.0"}},              75, 0},
      {"no spreader, chainplate",       {{kValueLSPR, "0.0"}, {kValueYCHP, "1.1"}}, 75, 0},
  };
  // clang-format on
  for (const LineCountCase& k : cases) {
    SCOPED_TRACE(k.name);
    CadCase c(k.changes);
    ASSERT_TRUE(c.read_ok()) << c.console();
    ASSERT_TRUE(c.set_start_trim());
    MASTCD(c.s(), "DEM", c.title());
    const auto l = c.lines("MAST_DEM.TXT");
    EXPECT_EQ(l.size(), k.lines);
    const auto cv = curves(l);
    // Rigging lines, the transom and the sheet are the "_Lines" curves; the deck sides interpolate.
    int lines = 0, interp = 0;
    for (const Curve& cu : cv) (cu.command == "_Lines" ? lines : interp) += 1;
    EXPECT_EQ(lines, k.rigging_lines + 2);
    EXPECT_EQ(interp, 2);
    for (const std::string& line : l) {
      if (!is_point(line)) continue;
      const P3 p = parse_point(line);
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << line;
    }
  }
}

class MastcdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(c.read_ok()) << c.console();
    ASSERT_TRUE(c.set_start_trim());
    ASSERT_EQ(c.evaluate(), solver::kAeroOk) << c.console();
    MASTCD(c.s(), "DEM", c.title());
    l = c.lines("MAST_DEM.TXT");
    ASSERT_EQ(l.size(), 87u);
  }
  P3 pt(int i) const { return parse_point(l.at(i)); }
  CadCase c;
  std::vector<std::string> l;
};

TEST_F(MastcdTest, HeadMastAndRigging) {
  const double HB = kHBOOM - kHTACK;  // deck level below the gooseneck
  EXPECT_EQ(l[0], "!");
  EXPECT_EQ(l[1], ";" + c.title());  // the title comes first in this script
  EXPECT_EQ(l[2].rfind(";Mast created with Korvane, see ", 0), 0u) << l[2];
  EXPECT_EQ(l[3], ";");
  EXPECT_EQ(l[4], "_noEcho");
  EXPECT_EQ(l[5], "_SetRedrawOff");
  EXPECT_EQ(l[6], "_Ellipse  ");
  EXPECT_EQ(l[7], "_Diameter ");
  // Fore-and-aft diameter from the luff forward, half as wide, on deck.
  EXPECT_NEAR(norm(sub(pt(8), P3{0, 0, -HB})), 0, kRecordTol);
  EXPECT_NEAR(norm(sub(pt(9), P3{-kDMAST1, 0, -HB})), 0, kRecordTol);
  EXPECT_NEAR(norm(sub(pt(10), P3{-kDMAST1 / 2, kDMAST1 / 4, -HB})), 0, kRecordTol);
  EXPECT_EQ(l[11], "_Enter");
  EXPECT_EQ(l[12], "_SelAll");
  EXPECT_EQ(l[13], "_ExtrudeCrv  ");
  EXPECT_EQ(l[14], "+.1320000000E+02");  // the example's 13.2 m mast
  EXPECT_EQ(l[15], "_Enter");

  // Chainplate to shroud point, shroud point to spreader tip, spreader tip to the mast at the
  // height of the foretriangle: a connected path.
  const auto cv = curves(l, 16);
  ASSERT_GE(cv.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(cv[k].command, "_Lines");
    ASSERT_EQ(cv[k].points.size(), 2u);
  }
  EXPECT_EQ(cv[0].first_line, 16);
  EXPECT_NEAR(cv[0].points[0].y, kYCHP, kRecordTol);
  EXPECT_NEAR(cv[0].points[0].z, -HB, kRecordTol);
  EXPECT_NEAR(cv[0].points[1].z, kZSHR, kRecordTol);
  EXPECT_NEAR(norm(sub(cv[0].points[1], cv[1].points[0])), 0, kRecordTol);
  EXPECT_NEAR(norm(sub(cv[1].points[1], cv[2].points[0])), 0, kRecordTol);
  const P3 tip = cv[2].points[0];
  EXPECT_NEAR(tip.z, kZSPR, kRecordTol);
  // The tip stands out sideways by the spreader's length swept back, plus the mast's half-width.
  const double DMSPR = c.s().cnst.DMSPR;
  EXPECT_GT(DMSPR, 0.0);
  EXPECT_LT(DMSPR, kDMAST1 + kRecordTol);
  EXPECT_NEAR(tip.y, kLSPR * std::cos(kSWEEP) + DMSPR / 4, kRecordTol);
  EXPECT_NEAR(norm(sub(cv[2].points[1], P3{-DMSPR / 2, DMSPR / 4, kSAILI - HB})), 0, kRecordTol);
}

TEST_F(MastcdTest, DeckOutlineTransomAndSheet) {
  const State& s = c.s();
  const double HB = kHBOOM - kHTACK;
  const auto cv = curves(l, 28);
  ASSERT_EQ(cv.size(), 4u);
  const auto& side1 = cv[0].points;
  const auto& transom = cv[1].points;
  const auto& side2 = cv[2].points;
  ASSERT_EQ(side1.size(), 21u);
  ASSERT_EQ(side2.size(), 21u);
  EXPECT_EQ(cv[0].command, "_InterpCrv");
  EXPECT_EQ(cv[1].command, "_Lines");
  EXPECT_EQ(cv[2].command, "_InterpCrv");

  // The bow lies ahead of the tack by 2 % of the waterline length, where the deck has no width.
  const double xbow = -(kSAILJ + kDMAST1 + 0.02 * s.cnst.LWL);
  EXPECT_NEAR(s.hull.XBOW, xbow, 1e-12);
  EXPECT_NEAR(side1[0].x, xbow, kRecordTol);
  EXPECT_NEAR(side1[0].y, 0.0, 1e-9);
  // The deck's half-breadth: the cubic up to the maximum beam 1.5 m aft of the mast, the maximum
  // half-breadth 1.65 m from there to the stern.
  const HULL& h = s.hull;
  auto half_breadth = [&](double x) {
    return x > 1.5 ? 1.65 : ((h.DECKA * x + h.DECKB) * x + h.DECKC) * x + h.DECKD;
  };
  // Evenly spaced over the hull length, both sides mirror images, all on deck, each side on its
  // own side of the centreline.
  double widest = 0;
  for (int i = 0; i <= 20; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(side1[i].x, xbow + i * s.cnst.LOA / 20, kRecordTol);
    EXPECT_NEAR(side1[i].y, half_breadth(side1[i].x), kRecordTol);
    EXPECT_GE(side1[i].y, 0.0);
    EXPECT_LE(side2[i].y, 0.0);
    EXPECT_NEAR(side2[i].x, side1[i].x, kRecordTol);
    EXPECT_NEAR(side2[i].y, -side1[i].y, kRecordTol);
    EXPECT_NEAR(side1[i].z, -HB, kRecordTol);
    EXPECT_NEAR(side2[i].z, -HB, kRecordTol);
    widest = std::max(widest, side1[i].y);
  }
  // The deck is a real outline: wider than the mast, narrower than the hull is long.
  EXPECT_GT(widest, 0.5);
  EXPECT_LT(widest, 0.25 * s.cnst.LOA);
  // Both sides start at the bow with no width: a zero is written with its plus sign.
  EXPECT_EQ(l.at(cv[0].first_line + 1), "-.3952000000E+01,+.0000000000E+00,-.1400000000E+01");
  EXPECT_EQ(l.at(cv[2].first_line + 1), "-.3952000000E+01,+.0000000000E+00,-.1400000000E+01");
  // The stern lies aft of the maximum beam: the transom spans the full beam.
  EXPECT_NEAR(side1[20].y, 1.65, kRecordTol);
  // The transom joins the two sides at the stern.
  EXPECT_NEAR(norm(sub(transom[0], side1[20])), 0, kRecordTol);
  EXPECT_NEAR(norm(sub(transom[1], side2[20])), 0, kRecordTol);
  // The sheet runs from its deck point to the clew of the trim.
  const auto& sheet = cv[3].points;
  EXPECT_NEAR(norm(sub(sheet[0], P3{s.geom.XSHEET, s.geom.YSHEET, -HB})), 0, kRecordTol);
  EXPECT_NEAR(norm(sub(sheet[1], P3{s.shapej.CLEW(1), s.shapej.CLEW(2), s.shapej.CLEW(3)})), 0,
              kRecordTol);
  // The sheet's deck point lies on deck, within the outline.
  EXPECT_LE(std::fabs(s.geom.YSHEET), half_breadth(s.geom.XSHEET) + kRecordTol);

  const std::vector<std::string> closing = {" _Zoom", "_Extents  ", "_Echo ", "_SetRedrawOn ",
                                            "_SelNone  "};
  EXPECT_EQ(std::vector<std::string>(l.end() - 5, l.end()), closing);

  // Every point lies within the boat's box: bow to stern, the deck's width (or the clew, which
  // may overhang it) sideways, deck to masthead.
  widest = std::max(widest, std::fabs(s.shapej.CLEW(2)));
  for (const std::string& line : l) {
    if (!is_point(line)) continue;
    const P3 p = parse_point(line);
    EXPECT_GE(p.x, xbow - kRecordTol) << line;
    EXPECT_LE(p.x, xbow + s.cnst.LOA + kRecordTol) << line;
    EXPECT_LE(std::fabs(p.y), widest + kRecordTol) << line;
    EXPECT_GE(p.z, -HB - kRecordTol) << line;
    EXPECT_LE(p.z, s.geom.LMAST - HB) << line;
  }
}

TEST(MastcdMastHeight, FifteenMetreMastIsOneField) {
  CadCase c({{kValueLMAST, "15.0"}});
  ASSERT_TRUE(c.read_ok()) << c.console();
  ASSERT_TRUE(c.set_start_trim());
  MASTCD(c.s(), "DEM", c.title());
  const auto l = c.lines("MAST_DEM.TXT");
  ASSERT_GT(l.size(), 14u);
  EXPECT_EQ(l[13], "_ExtrudeCrv  ");
  EXPECT_EQ(l[14], "+.1500000000E+02");
}

}  // namespace
}  // namespace kvn::cadexport
