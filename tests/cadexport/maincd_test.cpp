// The mainsail script of the example case after one evaluated trim point: its layout line by
// line, and the geometry of its sections checked against the section plane, the camber depth and
// the chord, which the test derives from the flow and sail data on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cad_fixture.h"
#include "cadexport/cadexport.h"
#include "rig/polar_data.h"

namespace kvn::cadexport {
namespace {

using namespace kvn::testing;

// Point records carry ten significant digits: coordinates of up to 15 m read back within 1e-9.
constexpr double kRecordTol = 1e-8;
// The leech search stops within 1e-5 in height; a point found there lies off its section plane by
// at most that times the plane's tilt.
constexpr double kPlaneTol = 2e-5;

class MaincdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(c.read_ok()) << c.console();
    ASSERT_TRUE(c.set_start_trim());
    ASSERT_EQ(c.evaluate(), solver::kAeroOk) << c.console();
  }
  std::vector<std::string> write() {
    MAINCD(c.s(), "DEM", c.title());
    return c.lines("MAIN_DEM.TXT");
  }
  CadCase c;
};

TEST_F(MaincdTest, ScriptLayout) {
  const State& s = c.s();
  const auto l = write();
  ASSERT_EQ(l.size(), 755u);
  EXPECT_EQ(l[0], "!");
  EXPECT_EQ(l[1].rfind(";Mainsail created with Korvane, see ", 0), 0u) << l[1];
  EXPECT_EQ(l[2], ";" + c.title());
  EXPECT_EQ(l[2].size(), 71u);
  EXPECT_EQ(l[3], ";");
  EXPECT_EQ(l[4], "_noEcho");
  EXPECT_EQ(l[5], "_SetRedrawOff");
  // 32 sections of 23 lines from line 6 on.
  for (int k = 0; k < 32; ++k) {
    SCOPED_TRACE(k);
    const int at = 6 + 23 * k;
    EXPECT_EQ(l[at], "_InterpCrv");
    for (int j = 1; j <= 21; ++j) EXPECT_TRUE(is_point(l[at + j])) << l[at + j];
    EXPECT_EQ(l[at + 22], "_Enter");
  }
  // The boom, from the origin (three zero fields) to its end at the boom angle.
  EXPECT_EQ(l[742], "_Lines");
  EXPECT_EQ(l[743], "+.0000000000E+00,+.0000000000E+00,+.0000000000E+00");
  const P3 B = parse_point(l[744]);
  EXPECT_NEAR(B.x, s.geom.BOOM * std::cos(s.shapem.TWMC), kRecordTol);
  EXPECT_NEAR(B.y, s.geom.BOOM * std::sin(s.shapem.TWMC), kRecordTol);
  EXPECT_EQ(B.z, 0.0);
  EXPECT_EQ(l[745], "_Enter");
  const std::vector<std::string> closing = {" _Zoom",   "_Extents  ",    "_SelNone  ",
                                            "_Echo ",   "_SelAll",       "_Loft ",
                                            "_Enter",   "_SetRedrawOn ", "_SelNone  "};
  EXPECT_EQ(std::vector<std::string>(l.begin() + 746, l.end()), closing);

  // Every point is finite and inside the sail's box: aft of the luff, within a boom length
  // sideways, between the gooseneck and the head.
  const double box = 1.05 * s.geom.BOOM;
  for (const std::string& line : l) {
    if (!is_point(line)) continue;
    const P3 p = parse_point(line);
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << line;
    EXPECT_GE(p.x, -kRecordTol) << line;
    EXPECT_LE(p.x, box) << line;
    EXPECT_LE(std::fabs(p.y), box) << line;
    EXPECT_GE(p.z, 0.0) << line;
    EXPECT_LE(p.z, s.geom.ZHEAD + kRecordTol) << line;
  }
}

TEST_F(MaincdTest, SectionsLieInTheirPlanesWithTheStationsCamberToLeeward) {
  const State& s = c.s();
  const rig::PolarData& pd = rig::polar_data();
  double ymax = 0;
  for (int j = 1; j <= 21; ++j) ymax = std::max(ymax, pd.PROFY(j));
  ASSERT_NEAR(ymax, 1.0, 1e-12);  // the standard mean line is normalised to a maximum of 1

  const auto cv = curves(write());
  ASSERT_EQ(cv.size(), 33u);
  double zmin = 0, zmax = s.geom.ZHEAD;
  for (int i = 1; i <= 31; ++i) {
    SCOPED_TRACE("station " + std::to_string(i));
    const auto& p = cv[i - 1].points;
    ASSERT_EQ(p.size(), 21u);
    const P3 O{0, 0, s.span.ZM(i)};
    EXPECT_NEAR(norm(sub(p[0], O)), 0.0, kRecordTol);  // starts at the luff
    // The section plane contains the onset flow V and is normal to the plane of V and the luff.
    const P3 V{s.flowm.UMX(i), s.flowm.UMY(i), s.flowm.UMZ(i)};
    P3 n = cross(V, cross(V, P3{0, 0, 1}));
    const double nn = norm(n);
    n = {n.x / nn, n.y / nn, n.z / nn};
    const P3& leech = p[20];
    const double chord = norm(sub(leech, O));
    double depth = 0, side = 0;
    for (const P3& q : p) {
      EXPECT_NEAR(dot(sub(q, O), n), 0.0, kPlaneTol);
      const double d = distance_to_line(q, O, leech);
      if (d > depth) {
        depth = d;
        const P3 r = sub(q, O), Q = sub(leech, O);
        const double t = dot(r, Q) / dot(Q, Q);
        side = r.y - t * Q.y;
      }
      EXPECT_GE(q.z, zmin - 0.2 * chord);
      EXPECT_LE(q.z, zmax + kRecordTol);
    }
    // The section's own chord length and its camber ratio set the depth.
    EXPECT_NEAR(chord, s.stripm.CHORDM(i), 1e-3 * chord + kPlaneTol);
    EXPECT_NEAR(depth, s.cnst.CAMBM(i) * s.stripm.CHORDM(i), 1e-3 * depth + kRecordTol);
    // A sail with the wind from the side of -y (V.y > 0) bulges towards +y, and vice versa.
    EXPECT_GT(side * V.y, 0.0);
  }
}

TEST_F(MaincdTest, FootSectionLiesMidwayBetweenStation31AndTheBoom) {
  const State& s = c.s();
  const auto cv = curves(write());
  ASSERT_EQ(cv.size(), 33u);
  const auto& st31 = cv[30].points;
  const auto& foot = cv[31].points;
  ASSERT_EQ(foot.size(), 21u);
  const P3 B{s.geom.BOOM * std::cos(s.shapem.TWMC), s.geom.BOOM * std::sin(s.shapem.TWMC), 0};
  // Luff end halfway down to the gooseneck; leech end halfway between the leech and boom ends.
  EXPECT_NEAR(norm(sub(foot[0], P3{0, 0, 0.5 * s.span.ZM(31)})), 0.0, kRecordTol);
  const P3 mid{0.5 * (st31[20].x + B.x), 0.5 * (st31[20].y + B.y), 0.5 * st31[20].z};
  EXPECT_NEAR(norm(sub(foot[20], mid)), 0.0, kRecordTol);
  // Three quarters of station 31's depth, on the same side.
  double depth31 = 0, depth = 0;
  for (int j = 0; j < 21; ++j) {
    depth31 = std::max(depth31, distance_to_line(st31[j], st31[0], st31[20]));
    depth = std::max(depth, distance_to_line(foot[j], foot[0], foot[20]));
  }
  EXPECT_NEAR(depth, 0.75 * depth31, 0.05 * depth31);
}

TEST_F(MaincdTest, UncamberedStationIsTheStraightChord) {
  State& s = c.s();
  constexpr int kStation = 12;
  const double camber = s.cnst.CAMBM(kStation);
  ASSERT_GT(camber, 0.0);
  s.cnst.CAMBM(kStation) = 0.0;
  const auto cv = curves(write());
  const auto& p = cv[kStation - 1].points;
  double depth = 0;
  for (const P3& q : p) depth = std::max(depth, distance_to_line(q, p[0], p[20]));
  EXPECT_LT(depth, kRecordTol);
  // Its neighbours keep their camber.
  const auto& n = cv[kStation].points;
  double depth_next = 0;
  for (const P3& q : n) depth_next = std::max(depth_next, distance_to_line(q, n[0], n[20]));
  EXPECT_GT(depth_next, 0.05 * s.stripm.CHORDM(kStation + 1));
}

TEST_F(MaincdTest, LeechNotFoundEndsTheSectionAtTheHead) {
  State& s = c.s();
  // An onset flow tilted 45 degrees down: the section plane then meets the leech nowhere within
  // the bracket of the search.
  constexpr int kStation = 10;
  s.flowm.UMX(kStation) = std::sqrt(0.5);
  s.flowm.UMY(kStation) = 0.0;
  s.flowm.UMZ(kStation) = -std::sqrt(0.5);
  const auto cv = curves(write());
  ASSERT_EQ(cv.size(), 33u);
  const P3 head{s.geom.HW * std::cos(s.shapem.TWMTOP), s.geom.HW * std::sin(s.shapem.TWMTOP),
                s.geom.ZHEAD};
  const auto& p = cv[kStation - 1].points;
  EXPECT_NEAR(norm(sub(p[0], P3{0, 0, s.span.ZM(kStation)})), 0.0, kRecordTol);
  EXPECT_NEAR(norm(sub(p[20], head)), 0.0, kRecordTol);
  // The next station is found as usual, well below the head.
  EXPECT_LT(cv[kStation].points[20].z, s.span.ZM(kStation + 1) + 1.0);
}

}  // namespace
}  // namespace kvn::cadexport
