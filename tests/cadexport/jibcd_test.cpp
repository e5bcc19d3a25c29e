// The headsail script after one evaluated trim point of the example case: a low clew (no station
// below the clew, one foot section from tack to clew) and a raised clew (a clew section found by
// the luff-height search and a network surface below it).  The geometry is checked against the
// forestay, the section planes and the mean-line tables, which the test derives on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cad_fixture.h"
#include "cadexport/cadexport.h"
#include "rig/polar_data.h"
#include "rig/rootsearch.h"

namespace kvn::cadexport {
namespace {

using namespace kvn::testing;

// Point records carry ten significant digits.
constexpr double kRecordTol = 1e-8;
// Leech and clew-section searches stop within 1e-5 in height: points found by them lie off their
// planes by at most that times the planes' tilt.
constexpr double kSearchTol = 2e-5;

// Forestay point at the height z above the boom: on the line from the tack up the forestay.
P3 forestay(const State& s, double z) {
  return {(z + s.geom.HB) / s.geom.SLOPE + s.geom.XTACK, 0.0, z};
}

// Unit normal of the section plane of headsail station k: the plane holds the onset flow V and is
// normal to the plane of V and the forestay direction f; oriented as -V x (V x f), so that the
// normal crossed with a chord gives the side of the camber.
P3 plane_normal(const State& s, int k) {
  const P3 V{s.flowj.UJX(k), s.flowj.UJY(k), s.flowj.UJZ(k)};
  const P3 f{1.0, 0.0, s.geom.SLOPE};
  const P3 n = cross(cross(V, f), V);
  const double nn = norm(n);
  return {n.x / nn, n.y / nn, n.z / nn};
}

// Mean line of station k at point j (1..21): chord fraction and ordinate.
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

class Jib {
 public:
  explicit Jib(std::map<int, std::string> changes) : c(std::move(changes)) {}
  ::testing::AssertionResult evaluate() {
    if (!c.read_ok()) return ::testing::AssertionFailure() << c.console();
    if (!c.set_start_trim()) return ::testing::AssertionFailure() << "jib foot not found";
    if (c.evaluate() != solver::kAeroOk) return ::testing::AssertionFailure() << c.console();
    return ::testing::AssertionSuccess();
  }
  std::vector<std::string> write() {
    JIBCD(c.s(), "DEM", c.title());
    return c.lines("JIB_DEM.TXT");
  }
  // Points the onset flow of station k at the point p from the forestay point at height z, so
  // that the section plane of k through that forestay point holds p.
  void aim_flow(int k, double z, const P3& p) {
    State& s = c.s();
    P3 d = sub(p, forestay(s, z));
    const double n = norm(d);
    s.flowj.UJX(k) = d.x / n;
    s.flowj.UJY(k) = d.y / n;
    s.flowj.UJZ(k) = d.z / n;
  }
  // The leech point of the clew height, as the headsail geometry places it.
  P3 clew_point() {
    State& s = c.s();
    double xh = 0, F = 0;
    rig::FLEECV(s, 0, 0.0, 0.0, s.geom.ZJCLEW, xh, F);
    return {s.shapej.LPJ(1), s.shapej.LPJ(2), s.shapej.LPJ(3)};
  }
  CadCase c;
};

// Checks section k (forestay point O) against its plane and its mean line with camber `depth`
// (nullptr plane: not checked); `ordinates` compares every point's ordinate with the table.
void expect_section(const State& s, const std::vector<P3>& p, const P3& O, int k, double depth,
                    bool ordinates) {
  ASSERT_EQ(p.size(), 21u);
  EXPECT_NEAR(norm(sub(p[0], O)), 0.0, kRecordTol);
  const P3 n = plane_normal(s, k);
  const P3 Q = sub(p[20], O);
  const double QQ = dot(Q, Q);
  for (int j = 1; j <= 21; ++j) {
    SCOPED_TRACE("point " + std::to_string(j));
    const P3 r = sub(p[j - 1], O);
    EXPECT_NEAR(dot(r, n), 0.0, kSearchTol);
    if (!ordinates) continue;
    double t = 0, y = 0;
    tabulated_mean_line(s, k, j, t, y);
    const double tj = dot(r, Q) / QQ;
    const P3 off{r.x - tj * Q.x, r.y - tj * Q.y, r.z - tj * Q.z};
    EXPECT_NEAR(tj, t, 2 * kRecordTol / std::sqrt(QQ));  // record rounding over a short chord
    EXPECT_NEAR(norm(off), depth * std::fabs(y), 1e-8);
    // The camber lies to leeward: towards +y when the flow runs towards +y.
    if (y * depth > 1e-6) {
      EXPECT_GT(off.y * s.flowj.UJY(k), 0.0);
    }
  }
}

const std::vector<std::string> kFirstClosing = {" _Zoom",  "_Extents  ", "_SelNone  ", "_Echo ",
                                                "_SelAll", "_Loft ",     "_Enter"};

// ---------------------------------------------------------------------------------------------
// A clew at the foot station: 31 sections and the foot from tack to clew, with either mean line.

struct LowClewCase {
  const char* name;
  const char* jprof;
};

TEST(JibcdLowClew, SectionsAndFootFromTackToClew) {
  // clang-format off
  const LowClewCase cases[] = {
      {"tabulated mean lines", "1"},
      {"parabola",             "2"},
  };
  // clang-format on
  for (const LowClewCase& k : cases) {
    SCOPED_TRACE(k.name);
    // Sheeted from the deck outline: from the first heel estimate the flow solution of the low
    // clew on the example's inboard track fails.
    Jib jib({{kValueHCLEW, "0.2"}, {kValueJPROF, k.jprof}, {kValueSHEETA, "100.0"}});
    ASSERT_TRUE(jib.evaluate());
    const State& s = jib.c.s();
    ASSERT_EQ(s.geom.NCLEW, 31);
    const auto l = jib.write();
    ASSERT_EQ(l.size(), 751u);  // 6 head, 32 sections of 23, 9 closing
    EXPECT_EQ(l[0], "!");
    EXPECT_EQ(l[1], ";" + jib.c.title());
    EXPECT_EQ(l[2].rfind(";Headsail created with Korvane, see ", 0), 0u) << l[2];
    EXPECT_EQ(std::vector<std::string>(l.begin() + 3, l.begin() + 6),
              (std::vector<std::string>{";", "_noEcho", "_SetRedrawOff"}));
    std::vector<std::string> closing = kFirstClosing;
    closing.push_back("_SetRedrawOn ");
    closing.push_back("_SelNone  ");
    EXPECT_EQ(std::vector<std::string>(l.end() - 9, l.end()), closing);

    const auto cv = curves(l);
    ASSERT_EQ(cv.size(), 32u);
    for (int i = 1; i <= 31; ++i) {
      SCOPED_TRACE("station " + std::to_string(i));
      const P3 O{s.span.XJ(i), 0.0, s.span.ZJ(i)};
      EXPECT_NEAR(norm(sub(O, forestay(s, O.z))), 0.0, 1e-12);
      expect_section(s, cv[i - 1].points, O, i, s.stripj.CHORDJ(i) * s.cnst.CAMBJ(i), true);
      // The chord of the script is the section's chord.
      const double chord = norm(sub(cv[i - 1].points[20], O));
      EXPECT_NEAR(chord, s.stripj.CHORDJ(i), 1e-3 * chord);
    }
    // The foot: tack to clew with station 31's plane and mean line.
    const auto& foot = cv[31].points;
    const P3 tack{s.geom.XTACK, 0.0, -s.geom.HB};
    const P3 clew{s.shapej.CLEW(1), s.shapej.CLEW(2), s.shapej.CLEW(3)};
    EXPECT_NEAR(norm(sub(foot[20], clew)), 0.0, kRecordTol);
    const P3 n = plane_normal(s, 31);
    const P3 Q = sub(clew, tack);
    const P3 sn = cross(n, Q);
    const double depth = s.stripj.CHORDJ(31) * s.cnst.CAMBJ(31);
    for (int j = 1; j <= 21; ++j) {
      double t = 0, y = 0;
      tabulated_mean_line(s, 31, j, t, y);
      const P3 want{tack.x + t * Q.x + depth * y * sn.x / norm(sn),
                    tack.y + t * Q.y + depth * y * sn.y / norm(sn),
                    tack.z + t * Q.z + depth * y * sn.z / norm(sn)};
      EXPECT_NEAR(norm(sub(foot[j - 1], want)), 0.0, kRecordTol) << j;
    }
    // Every point is finite and within the headsail's box: forestay to clew, deck to head.
    const double xmax = std::max(clew.x, s.geom.XJHEAD) + 0.5;
    for (const std::string& line : l) {
      if (!is_point(line)) continue;
      const P3 p = parse_point(line);
      ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << line;
      EXPECT_GE(p.x, s.geom.XTACK - kRecordTol) << line;
      EXPECT_LE(p.x, xmax) << line;
      EXPECT_LE(std::fabs(p.y), s.geom.FOOTJ) << line;
      EXPECT_GE(p.z, -s.geom.HB - kRecordTol) << line;
      EXPECT_LE(p.z, s.geom.ZJHEAD + kRecordTol) << line;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// A raised clew: upper sections, clew section, network of the lower sections, foot and luff.

class JibcdRaisedClew : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(jib.evaluate());
    ASSERT_LT(s().geom.NCLEW, 31);
  }
  State& s() { return jib.c.s(); }
  // Sheeted from the deck outline: from the first heel estimate the flow solution of the raised
  // clew on the example's inboard track fails.
  Jib jib{{{kValueHCLEW, "2.5"}, {kValueSHEETA, "100.0"}}};
};

TEST_F(JibcdRaisedClew, ClewSectionNetworkFootAndLuff) {
  const State& st = s();
  const int NCLEW = st.geom.NCLEW;
  const auto l = jib.write();
  EXPECT_EQ(jib.c.console(), "");
  const auto cv = curves(l);
  // Upper sections and the clew section, then the first closing.
  const int upper_end = 6 + 23 * (NCLEW + 1);
  ASSERT_GT(l.size(), static_cast<size_t>(upper_end + 10));
  EXPECT_EQ(std::vector<std::string>(l.begin() + upper_end, l.begin() + upper_end + 7),
            kFirstClosing);
  EXPECT_EQ(l[upper_end + 7], "_noEcho");
  EXPECT_EQ(l[upper_end + 8], "_SelAll");

  // The clew section starts on the forestay between the clew station and the foot station, and
  // its plane (that of the clew station) holds the clew point.
  const auto& clew_sec = cv[NCLEW].points;
  ASSERT_EQ(clew_sec.size(), 21u);
  const double zr = clew_sec[0].z;
  EXPECT_LE(zr, st.span.ZJ(NCLEW));
  EXPECT_GE(zr, st.span.ZJ(31));
  EXPECT_NEAR(norm(sub(clew_sec[0], forestay(st, zr))), 0.0, kRecordTol);
  const P3 clew = jib.clew_point();
  EXPECT_NEAR(norm(sub(clew_sec[20], clew)), 0.0, kRecordTol);
  EXPECT_NEAR(dot(sub(clew, clew_sec[0]), plane_normal(st, NCLEW)), 0.0, kSearchTol);
  // The clew point is the clew of the trim.
  EXPECT_NEAR(norm(sub(clew, P3{st.shapej.CLEW(1), st.shapej.CLEW(2), st.shapej.CLEW(3)})), 0.0,
              1e-6);
  // Drawn again, unchanged, to start the network.
  ASSERT_EQ(cv[NCLEW + 1].first_line, upper_end + 9);
  for (int j = 0; j < 21; ++j)
    EXPECT_NEAR(norm(sub(cv[NCLEW + 1].points[j], clew_sec[j])), 0.0, 0.0);

  // Lower sections: the stations at least a fifth of the lowest spacing below the clew section.
  std::vector<int> written;
  for (int k = NCLEW + 1; k <= 31; ++k)
    if (zr - st.span.ZJ(k) >= 0.2 * (st.span.ZJ(30) - st.span.ZJ(31))) written.push_back(k);
  ASSERT_FALSE(written.empty());
  const size_t nlow = written.size();
  ASSERT_EQ(cv.size(), static_cast<size_t>(NCLEW + 2) + nlow + 2);
  const P3 tack{st.geom.XTACK, 0.0, -st.geom.HB};
  const P3 foot_dir = sub(clew, tack);
  // Every lower section carries the clew station's camber depth.
  const double depth = st.stripj.CHORDJ(NCLEW) * st.cnst.CAMBJ(NCLEW);
  std::vector<P3> cuts;
  for (size_t m = 0; m < nlow; ++m) {
    const int k = written[m];
    SCOPED_TRACE("lower station " + std::to_string(k));
    const auto& p = cv[NCLEW + 2 + m].points;
    ASSERT_GE(p.size(), 2u);
    ASSERT_LE(p.size(), 22u);
    EXPECT_NEAR(norm(sub(p[0], P3{st.span.XJ(k), 0.0, st.span.ZJ(k)})), 0.0, kRecordTol);
    const P3 n = plane_normal(st, k);
    for (const P3& q : p) EXPECT_NEAR(dot(sub(q, p[0]), n), 0.0, kSearchTol);
    double ymax = 0;
    for (int j = 1; j <= 21; ++j) {
      double t = 0, y = 0;
      tabulated_mean_line(st, k, j, t, y);
      ymax = std::max(ymax, std::fabs(y));
    }
    // The last point is the cut at the foot: its chord point lies on the tack-clew line in the
    // side view, so the cut point lies off that line by no more than the camber depth.
    const P3 cut = p.back();
    const double side = std::fabs((cut.x - tack.x) * foot_dir.z - (cut.z - tack.z) * foot_dir.x) /
                        std::hypot(foot_dir.x, foot_dir.z);
    EXPECT_LE(side, depth * ymax + kRecordTol);
    cuts.push_back(cut);
  }
  // Foot: 20 points from the tack to the clew, evenly spaced in x, close to every cut point.
  const auto& foot = cv[NCLEW + 2 + nlow].points;
  ASSERT_EQ(foot.size(), 20u);
  EXPECT_NEAR(norm(sub(foot.front(), tack)), 0.0, kRecordTol);
  EXPECT_NEAR(norm(sub(foot.back(), P3{st.shapej.CLEW(1), st.shapej.CLEW(2), st.shapej.CLEW(3)})),
              0.0, kRecordTol);
  for (int i = 1; i <= 18; ++i)
    EXPECT_NEAR(foot[i].x, tack.x + i * (st.shapej.CLEW(1) - tack.x) / 19, kRecordTol);
  for (const P3& cut : cuts) {
    double nearest = 1e9;
    for (size_t i = 0; i + 1 < foot.size(); ++i) {
      const P3 a = foot[i], b = foot[i + 1];
      const P3 d = sub(b, a);
      const double t = std::clamp(dot(sub(cut, a), d) / dot(d, d), 0.0, 1.0);
      nearest = std::min(nearest, norm(sub(cut, P3{a.x + t * d.x, a.y + t * d.y, a.z + t * d.z})));
    }
    EXPECT_LT(nearest, 0.05);
  }
  // Luff: clew section's forestay point, the lower sections' forestay points, the tack.
  const auto& luff = cv.back().points;
  ASSERT_EQ(luff.size(), nlow + 2);
  EXPECT_NEAR(norm(sub(luff.front(), clew_sec[0])), 0.0, kRecordTol);
  for (size_t m = 0; m < nlow; ++m)
    EXPECT_NEAR(norm(sub(luff[m + 1], cv[NCLEW + 2 + m].points[0])), 0.0, kRecordTol);
  EXPECT_NEAR(norm(sub(luff.back(), tack)), 0.0, kRecordTol);
  for (const P3& q : luff) EXPECT_NEAR(norm(sub(q, forestay(st, q.z))), 0.0, kRecordTol);

  // The surface commands, with the tolerances scaled to the 13.2 m mast.
  const std::vector<std::string> tail = {
      "_Invert",     "_-NetworkSrf ", "A=P",    "B=P",           "C=P",       "D=P",
      "E=0.0000013", "I=0.0000013",   "_Enter", "_SetRedrawOn ", "_SelNone  "};
  const int luff_end = cv.back().first_line + static_cast<int>(luff.size()) + 1;
  ASSERT_EQ(l.size(), static_cast<size_t>(luff_end + 1 + 12));
  std::vector<std::string> got(l.begin() + luff_end + 1, l.end());
  got.erase(got.begin() + 9);  // "_Echo " between "_Enter" and "_SetRedrawOn "
  EXPECT_EQ(l[luff_end + 10], "_Echo ");
  EXPECT_EQ(got, tail);
}

TEST_F(JibcdRaisedClew, ClewSectionAtTheClewStationWhenItsPlaneHoldsTheClew) {
  State& st = s();
  const int NCLEW = st.geom.NCLEW;
  jib.aim_flow(NCLEW, st.span.ZJ(NCLEW), jib.clew_point());
  const auto l = jib.write();
  const auto cv = curves(l);
  const auto& clew_sec = cv[NCLEW].points;
  EXPECT_NEAR(norm(sub(clew_sec[0], P3{st.span.XJ(NCLEW), 0.0, st.span.ZJ(NCLEW)})), 0.0,
              kRecordTol);
  // Every station below is far enough down to be drawn: 31 - NCLEW lower sections.
  ASSERT_EQ(cv.size(), static_cast<size_t>(NCLEW + 2 + (31 - NCLEW) + 2));
  EXPECT_EQ(cv.back().points.size(), static_cast<size_t>(31 - NCLEW + 2));
}

TEST_F(JibcdRaisedClew, ClewSectionNotFoundLeavesTheUpperSections) {
  State& st = s();
  const int NCLEW = st.geom.NCLEW;
  // A vertical onset flow at the clew station: its plane stands across the forestay and no
  // forestay height between the clew station and the foot puts the clew in it.
  st.flowj.UJX(NCLEW) = 0.0;
  st.flowj.UJY(NCLEW) = 0.0;
  st.flowj.UJZ(NCLEW) = 1.0;
  const auto l = jib.write();
  EXPECT_NE(jib.c.console().find(" Nullstellensuche PARABL V nicht geklammert\n"),
            std::string::npos)
      << jib.c.console();
  ASSERT_EQ(l.size(), static_cast<size_t>(6 + 23 * NCLEW + 9));
  std::vector<std::string> closing = kFirstClosing;
  closing.push_back("_SetRedrawOn ");
  closing.push_back("_SelNone  ");
  EXPECT_EQ(std::vector<std::string>(l.end() - 9, l.end()), closing);
}

TEST_F(JibcdRaisedClew, NoLowerSectionEndsWithEchoAndRedrawRestored) {
  State& st = s();
  const int NCLEW = st.geom.NCLEW;
  // The clew section just above the foot station, closer than a fifth of the lowest spacing:
  // every lower station is skipped.
  const double z = st.span.ZJ(31) + 0.05 * (st.span.ZJ(30) - st.span.ZJ(31));
  jib.aim_flow(NCLEW, z, jib.clew_point());
  const auto l = jib.write();
  const auto cv = curves(l);
  ASSERT_EQ(cv.size(), static_cast<size_t>(NCLEW + 2));
  EXPECT_NEAR(cv[NCLEW].points[0].z, z, kSearchTol);
  const int network = 6 + 23 * (NCLEW + 1) + 7;
  const std::vector<std::string> want_tail = {"_noEcho", "_SelAll", "_InterpCrv"};
  EXPECT_EQ(std::vector<std::string>(l.begin() + network, l.begin() + network + 3), want_tail);
  ASSERT_EQ(l.size(), static_cast<size_t>(network + 2 + 23 + 3));
  EXPECT_EQ(std::vector<std::string>(l.end() - 3, l.end()),
            (std::vector<std::string>{"_Echo ", "_SetRedrawOn ", "_SelNone  "}));
}

// ---------------------------------------------------------------------------------------------
// The clew-section search on its own.

TEST_F(JibcdRaisedClew, ClewSectionSearch) {
  State& st = s();
  const int NCLEW = st.geom.NCLEW;
  const double EPS = st.cnst.EPS;
  const P3 clew = jib.clew_point();
  auto set_plane = [&](const P3& n) {
    st.shapej.PLNJ(1) = n.x;
    st.shapej.PLNJ(2) = n.y;
    st.shapej.PLNJ(3) = n.z;
  };
  const double Z1 = st.span.ZJ(NCLEW), Z2 = st.span.ZJ(31);

  // The plane of the clew station: a root inside the bracket whose plane holds the clew.
  set_plane(plane_normal(st, NCLEW));
  int status = -1;
  double zr = 0;
  PARABL(st, NCLEW, Z1, Z2, 1e-5, EPS, status, zr);
  ASSERT_EQ(status, rig::kRootFound);
  EXPECT_LE(zr, Z1);
  EXPECT_GE(zr, Z2);
  EXPECT_NEAR(dot(sub(clew, forestay(st, zr)), plane_normal(st, NCLEW)), 0.0, kSearchTol);
  EXPECT_NEAR(norm(sub(P3{st.shapej.LPJ(1), st.shapej.LPJ(2), st.shapej.LPJ(3)}, clew)), 0.0,
              1e-12);

  // A plane through the upper end that holds the clew: the upper end is the root at once.
  const P3 d = sub(clew, forestay(st, Z1));
  set_plane(cross(d, P3{0.0, 1.0, 0.0}));
  PARABL(st, NCLEW, Z1, Z2, 1e-5, EPS, status, zr);
  EXPECT_EQ(status, rig::kRootFound);
  EXPECT_EQ(zr, Z1);

  // A plane across the centreline at every height keeps the clew on one side: not bracketed.
  set_plane(P3{1.0, 0.0, 0.0});
  std::ostringstream con;
  st.io.out = &con;
  PARABL(st, NCLEW, Z1, Z2, 1e-5, EPS, status, zr);
  EXPECT_EQ(status, rig::kRootNotBracketed);
  EXPECT_EQ(con.str(), " Nullstellensuche PARABL V nicht geklammert\n");
}

}  // namespace
}  // namespace kvn::cadexport
