// Section geometry of both sails on the example case: geometric invariants that follow from the
// sail description (chord law, twist laws, section planes, the mirror plane of the heeled water)
// rather than from our own numbers, and the behaviours at zero heel, with FRAC = 0.58, in the deck
// shadow, at the spreader and with the foot cutting stations.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/case_fixture.h"
#include "driver/initab.h"
#include "driver/keelboat_case.h"
#include "driver/rdcase.h"
#include "driver/rightm.h"
#include "rig/sections.h"
#include "rig/settrm.h"
#include "rig/spline.h"

namespace kvn {
namespace {

constexpr double kDeg = 3.141592653589793 / 180.0;
// Unit vectors are normalised once from finite components: round-off only.
constexpr double kUnitTol = 1e-12;
// Points built as luff + fraction * chord: round-off on lengths of order 10 m.
constexpr double kPointTol = 1e-10;
// The leech searches stop within 1e-5 (stations) and 1e-4 (edges) in height; the distance of the
// leech point from its section plane is at most that times the plane's tilt.
constexpr double kStationPlaneTol = 2e-5;
constexpr double kEdgePlaneTol = 2e-4;
// The leech point itself is placed exactly on the sail's chord and twist laws.
constexpr double kLawTol = 1e-9;

// The example case, optionally with some of its values replaced (label -> new value).
std::string example_case(const std::map<std::string, std::string>& replace = {}) {
  std::ifstream in(std::string(KVN_SOURCE_DIR) + "/example/INPUT/KVN_DEM_IN.TXT");
  std::stringstream out;
  std::string line, label;
  while (std::getline(in, line)) {
    if (!label.empty() && replace.count(label)) line = replace.at(label);
    label.clear();
    std::istringstream ls(line);
    std::string first;
    ls >> first;
    if (replace.count(first)) label = first;
    out << line << '\n';
  }
  return out.str();
}

struct Trim {
  double X1, X2, X3, X4;
};

// A run's state with the case read, the start trim set as the main sequence estimates it, and
// the trim geometry built.
class Case {
 public:
  explicit Case(const std::string& text = example_case()) : sp(make_state()), text_(text) {
    State& s = *sp;
    s.io.out = &console;
    s.cnst.EPS = std::ldexp(1.0, -50);
    s.cnst.GRAV = 9.8055;
    driver::INITAB(s);
    s.io.casefile = LineReader(&text_, "case");
    std::string title;
    int ierr = -1;
    driver::RDCASE(s, title, ierr);
    if (ierr != 0) throw std::runtime_error("example case not read: " + console.str());
    phi_read = s.geom.PHI;
  }

  // Start trim from the apparent wind angle estimated by the case reader (tabulated-profile
  // formulas when JPROF = 1), clamped as the main sequence clamps it.
  Trim start_trim() const {
    const State& s = *sp;
    const double a = s.cnst.AWA;
    const bool J = s.geom.JPROF == 1;
    Trim t{};
    t.X1 = std::min(std::max(J ? 0.01 : 0.89539 * a - 0.58224, 0.0), s.cnst.X1MAX);
    const double x2 = J ? (3.8024 - 2.00503 * a) * a - 0.95583 : (2.1231 - 0.93191 * a) * a - 0.36505;
    t.X2 = std::min(std::max(x2, 0.05), 1.6 - t.X1);
    const double x3 = J ? (1.57559 - 1.25409 * a) * a - 0.30723 : 0.23948 * a - 0.00688;
    t.X3 = std::min(std::max(x3, s.trim.X3MIN), J ? 0.18 : 0.36);
    const double x4 = J ? 1.26559 * a + 0.05616 : (3.72538 - 1.71201 * a) * a - 1.01281;
    t.X4 = std::min(std::max(x4, s.trim.X4MIN), 1.6);
    return t;
  }

  // Sets the trim and builds its geometry; false when the jib-foot angle is not found.
  bool set_trim(const Trim& t) {
    State& s = *sp;
    s.trim.X(1) = t.X1;
    s.trim.X(2) = t.X2;
    s.trim.X(3) = t.X3;
    s.trim.X(4) = t.X4;
    int status = -1;
    rig::SETTRM(s, status);
    return status != rig::kSettrmNotBracketed;
  }

  void set_heel(double phi) {
    State& s = *sp;
    s.geom.PHI = phi;
    double RM = 0, RMF = 0, RMC = 0;
    driver::RIGHTM(s, RM, RMF, RMC);
  }

  void build(double frac = 0.33) {
    rig::SECTM(*sp, frac);
    rig::SECTJ(*sp, frac);
  }

  State& s() { return *sp; }

  std::ostringstream console;
  std::unique_ptr<State> sp;
  double phi_read = 0;

 private:
  std::istringstream text_;
};

// True wind speed of the case's profile at the height hw above the water.
double true_wind(const State& s, double hw) {
  double V = 0, dV = 0, RC = 0;
  int I = 8;
  rig::SPLVAL(17, s.wind.ZW.data(), s.wind.CW.data(), s.wind.PW.data(), hw, V, dV, RC, I);
  return V;
}

// Apparent wind (Vx, Vy, speed) at a height z above the boom.
struct Apparent {
  double Vx, Vy, V;
};
Apparent apparent(const State& s, double z) {
  const double Vw = true_wind(s, (s.geom.ZBW + z) * s.geom.COSPHI);
  const double Vx = Vw * s.wind.CTWA + s.cnst.VBC;
  const double Vy = Vw * s.wind.STWA - s.cnst.VBS;
  return {Vx, Vy, std::hypot(Vx, Vy)};
}

double norm3(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// The mirror line of the heeled water surface in the (y, z) plane, recovered from the heel terms:
// the image map is a reflection about the line through (0, -H) tilted by theta.
struct Mirror {
  double theta, H;
};
Mirror mirror_of(double C2K, double S2K, double HC) {
  return {0.5 * std::atan2(S2K, C2K), HC / (1 + C2K)};
}

// A point (y, z) and its image: their midpoint lies on the mirror line and the segment between
// them is normal to it.
void expect_mirror(const Mirror& m, double y, double z, double yi, double zi, const char* what,
                   int j) {
  SCOPED_TRACE(std::string(what) + " " + std::to_string(j));
  const double sn = std::sin(m.theta), cs = std::cos(m.theta);
  const double ym = 0.5 * (y + yi), zm = 0.5 * (z + zi);
  EXPECT_NEAR(ym * sn - zm * cs, m.H * cs, kPointTol);
  const double dy = yi - y, dz = zi - z;
  EXPECT_NEAR(dy * cs + dz * sn, 0.0, kPointTol);  // no component along the line
}

// ---------------------------------------------------------------------------------------------
// Invariants at several trims and heels.

struct HeelCase {
  const char* name;
  double phi_deg;
  bool varied_trim;
};

class SectionInvariants : public ::testing::TestWithParam<HeelCase> {
 protected:
  void SetUp() override {
    c = std::make_unique<Case>();
    Trim t = c->start_trim();
    if (GetParam().varied_trim) {
      t.X1 += 0.05;
      t.X2 = std::max(t.X2 - 0.1, 0.05);
      t.X3 = 0.06;
      t.X4 += 0.1;
    }
    ASSERT_TRUE(c->set_trim(t));
    c->set_heel(GetParam().phi_deg * kDeg);
    c->build();
  }
  std::unique_ptr<Case> c;
};

TEST_P(SectionInvariants, MainsailUnitVectorsAndControlPoints) {
  const State& s = c->s();
  const VORTM& v = s.vortm;
  const FLOWM& f = s.flowm;
  for (int i = 1; i <= 31; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(norm3(v.UCXM(i), v.UCYM(i), v.UCZM(i)), 1.0, kUnitTol);
    EXPECT_NEAR(std::hypot(v.NXM(i), v.NYM(i)), 1.0, kUnitTol);
    EXPECT_NEAR(norm3(f.UMX(i), f.UMY(i), f.UMZ(i)), 1.0, kUnitTol);
    EXPECT_NEAR(std::hypot(f.NMX(i), f.NMY(i)), 1.0, kUnitTol);
    // The horizontal normal is normal to the chord's plan projection.
    EXPECT_NEAR(v.NXM(i) * v.UCXM(i) + v.NYM(i) * v.UCYM(i), 0.0, kUnitTol);
    // Control point at 0.33 of the chord from the luff point (0, 0, z).
    const double z = s.span.ZM(i), ch = s.stripm.CHORDM(i);
    EXPECT_NEAR(v.CPXM(i), 0.33 * ch * v.UCXM(i), kPointTol);
    EXPECT_NEAR(v.CPYM(i), 0.33 * ch * v.UCYM(i), kPointTol);
    EXPECT_NEAR(v.CPZM(i), z + 0.33 * ch * v.UCZM(i), kPointTol);
    // The onset flow splits into the along-chord and normal parts of a unit vector.
    EXPECT_NEAR(f.CAM(i) * f.CAM(i) + f.SAM(i) * f.SAM(i), 1.0, 1e-12);
  }
}

// Every mainsail leech point (stations and edges) lies on the sail's chord law and twist law and
// in its section plane through the luff point, which contains the local onset flow.  Where the
// plane meets the leech beyond the sail's end (above the head at the top when heeled, below the
// boom at the foot when heeled to windward) the section ends at the aft end of the head or at the
// boom end instead.
TEST_P(SectionInvariants, MainsailLeechOnChordLawAndInSectionPlane) {
  const State& s = c->s();
  const GEOM& g = s.geom;
  const SHAPEM& sh = s.shapem;
  int ends = 0;
  auto check = [&](int k, double z, double lx, double ly, double lz, double u1, double u2,
                   double u3, double plane_tol) {
    const double zl = z + lz;
    ASSERT_GE(zl, -1e-12);
    ASSERT_LE(zl, g.ZHEAD + 1e-12);
    const double chord_law = std::sqrt(g.A * (g.B - zl)) + g.C;
    EXPECT_NEAR(std::hypot(lx, ly), chord_law, kLawTol);
    EXPECT_NEAR(std::atan2(ly, lx), (sh.TWMA * zl + sh.TWMB) * zl + sh.TWMC, kLawTol);
    const double p1 = u1 * u3, p2 = u2 * u3, p3 = -u1 * u1 - u2 * u2;
    const double off = lx * p1 + ly * p2 + lz * p3;
    if (std::fabs(off) <= plane_tol) return;
    ++ends;
    if (g.PHI > 0) {
      EXPECT_LE(k, 3) << "only the top sections can reach beyond the head";
      EXPECT_NEAR(zl, g.ZHEAD, 1e-12);
      EXPECT_NEAR(std::hypot(lx, ly), g.HW, 1e-12);
    } else {
      EXPECT_GE(k, 29) << "only the foot sections can reach below the boom";
      EXPECT_NEAR(zl, 0.0, 1e-12);
      EXPECT_NEAR(std::hypot(lx, ly), g.BOOM, 1e-12);
    }
  };
  for (int i = 1; i <= 31; ++i) {
    SCOPED_TRACE("station " + std::to_string(i));
    const double ch = s.stripm.CHORDM(i);
    check(i, s.span.ZM(i), ch * s.vortm.UCXM(i), ch * s.vortm.UCYM(i), ch * s.vortm.UCZM(i),
          s.flowm.UMX(i), s.flowm.UMY(i), s.flowm.UMZ(i), kStationPlaneTol);
  }
  for (int j = 1; j <= 32; ++j) {
    SCOPED_TRACE("edge " + std::to_string(j));
    const double z = s.span.ZMB(j);
    const VORTM& v = s.vortm;
    // The trailing line's far end lies 1000 boom lengths downstream along the onset flow.
    const double far = 1000 * g.BOOM;
    const double u1 = v.TEXM(j) / far, u2 = v.TEYM(j) / far, u3 = (v.TEZM(j) - z) / far;
    EXPECT_NEAR(norm3(u1, u2, u3), 1.0, 1e-9);
    const Apparent a = apparent(s, z);
    EXPECT_NEAR(u1, a.Vx / a.V, 1e-9);
    check(j, z, v.BVXM(j) / 0.33, v.BVYM(j) / 0.33, (v.BVZM(j) - z) / 0.33, u1, u2, u3,
          kEdgePlaneTol);
    // The trailing line starts on the same chord, at 0.33 of it.
    EXPECT_NEAR(v.TSXM(j), v.BVXM(j), kPointTol);
    EXPECT_NEAR(v.TSYM(j), v.BVYM(j), kPointTol);
    EXPECT_NEAR(v.TSZM(j), v.BVZM(j), kPointTol);
  }
  EXPECT_LE(ends, 6);
}

// Headsail leech points of the stations the foot does not cut lie on the leech law: at the
// distance L(H) from the forestay point of their own luff height H, perpendicular to the
// forestay, swung out by the twist of that height; and in their section plane.
TEST_P(SectionInvariants, HeadsailLeechOnLeechLawAndInSectionPlane) {
  const State& s = c->s();
  const GEOM& g = s.geom;
  const SHAPEJ& sh = s.shapej;
  const VORTJ& v = s.vortj;
  const FLOWJ& f = s.flowj;
  ASSERT_GE(g.NCLEW, 20);
  for (int i = 1; i <= g.NCLEW; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(norm3(v.UCXJ(i), v.UCYJ(i), v.UCZJ(i)), 1.0, kUnitTol);
    EXPECT_NEAR(norm3(v.NXJ(i), v.NYJ(i), v.NZJ(i)), 1.0, kUnitTol);
    EXPECT_NEAR(norm3(f.UJX(i), f.UJY(i), f.UJZ(i)), 1.0, kUnitTol);
    EXPECT_NEAR(norm3(f.NJX(i), f.NJY(i), f.NJZ(i)), 1.0, kUnitTol);
    const double ch = s.stripj.CHORDJ(i);
    const double XI = s.span.XJ(i), ZI = s.span.ZJ(i);
    EXPECT_NEAR(v.CPXJ(i), XI + 0.33 * ch * v.UCXJ(i), kPointTol);
    EXPECT_NEAR(v.CPYJ(i), 0.33 * ch * v.UCYJ(i), kPointTol);
    EXPECT_NEAR(v.CPZJ(i), ZI + 0.33 * ch * v.UCZJ(i), kPointTol);
    const double Px = XI + ch * v.UCXJ(i), Py = ch * v.UCYJ(i), Pz = ZI + ch * v.UCZJ(i);
    // Luff height H: the projection of the leech point on the forestay.
    const double t = (Px - g.XTACK) * g.SFS + (Pz + g.HB) * g.CFS;  // along the forestay
    const double H = t * g.CFS - g.HB;
    const double XL = g.XTACK + t * g.SFS;
    const double L = g.FOOTJ * (g.ZJHEAD - H) / (g.ZJHEAD - g.ZJCLEW);
    const double ox = Px - XL, oy = Py, oz = Pz - H;
    EXPECT_NEAR(norm3(ox, oy, oz), L, 1e-7);
    const double h = H + g.HB;
    EXPECT_NEAR(std::atan2(oy, std::hypot(ox, oz)), (sh.TWJA * h + sh.TWJB) * h + sh.TWJC, 1e-7);
    // The section plane through the forestay point contains u and is perpendicular to the
    // plane through the forestay and u.
    const double S = g.SLOPE, u1 = f.UJX(i), u2 = f.UJY(i), u3 = f.UJZ(i);
    const double p1 = u2 * u2 - (S * u1 - u3) * u3, p2 = -(S * u3 + u1) * u2,
                 p3 = S * u2 * u2 + (S * u1 - u3) * u1;
    EXPECT_NEAR((Px - XI) * p1 + Py * p2 + (Pz - ZI) * p3, 0.0, kStationPlaneTol);
  }
}

// Images of the lattice points of both sails are mirror points of the heeled water surface.
TEST_P(SectionInvariants, ImagesAreMirrorPoints) {
  const State& s = c->s();
  const GEOM& g = s.geom;
  const Mirror mm = mirror_of(g.C2K, g.S2K, g.HMC);
  const Mirror mj = mirror_of(g.C2K, g.S2K, g.HJC);
  EXPECT_NEAR(g.HMS, mm.H * g.S2K, 1e-12);  // both translation terms belong to one line
  EXPECT_NEAR(g.HJS, mj.H * g.S2K, 1e-12);
  const VORTM& m = s.vortm;
  const VORTJ& j = s.vortj;
  for (int k = 1; k <= 32; ++k) {
    expect_mirror(mm, m.BVYM(k), m.BVZM(k), m.BVYMI(k), m.BVZMI(k), "main bound", k);
    expect_mirror(mm, m.TSYM(k), m.TSZM(k), m.TSYMI(k), m.TSZMI(k), "main start", k);
    expect_mirror(mm, m.TEYM(k), m.TEZM(k), m.TEYMI(k), m.TEZMI(k), "main far end", k);
    expect_mirror(mj, j.BVYJ(k), j.BVZJ(k), j.BVYJI(k), j.BVZJI(k), "jib bound", k);
    expect_mirror(mj, j.TSYJ(k), j.TSZJ(k), j.TSYJI(k), j.TSZJI(k), "jib start", k);
    expect_mirror(mj, j.TEYJ(k), j.TEZJ(k), j.TEYJI(k), j.TEZJI(k), "jib far end", k);
  }
}

// The strips tile the sails: their areas add up to the sail areas within a few per cent.  The
// strips miss the thin ends beyond the outer edges, the headsail's strips follow its cut foot,
// and a strip's area is its height times the chord's length in plan: a heeled section ends
// higher up the leech, where the chord law is shorter, so the sum falls with the heel (by about
// 8 % at 35 degrees on the example; to windward it rises).
TEST_P(SectionInvariants, StripAreasAddUpToSailAreas) {
  const State& s = c->s();
  double am = 0, aj = 0;
  for (int i = 1; i <= 31; ++i) {
    am += s.flowm.AREAM(i);
    aj += s.stripj.AREAJ(i);
  }
  const bool upright = std::fabs(GetParam().phi_deg) <= 5;
  EXPECT_NEAR(am / s.geom.AMAIN, 1.0, upright ? 0.03 : 0.10);
  EXPECT_NEAR(aj / s.geom.AJIB, 1.0, upright ? 0.07 : 0.12);
  if (GetParam().phi_deg >= 0) {
    EXPECT_LT(am, s.geom.AMAIN);  // to windward the leech ends lower
  }
}

// The wind at every station is the profile's apparent wind, reduced only in an unbroken run of
// stations from the foot up (the deck shadow).
TEST_P(SectionInvariants, DeckShadowRunsFromTheFoot) {
  const State& s = c->s();
  // Mainsail: shadowed stations carry a tenth of the wind.
  bool open = true;
  for (int i = 31; i >= 1; --i) {
    SCOPED_TRACE(i);
    const double V = apparent(s, s.span.ZM(i)).V;
    const double r = s.stripm.VAWM(i) / V;
    if (open && std::fabs(r - 0.1) < 1e-12) continue;
    open = false;
    EXPECT_NEAR(r, 1.0, 1e-12);
  }
  EXPECT_NEAR(s.wind.VSCALE, 0.06 * apparent(s, s.span.ZM(15)).V, 1e-12);
  // Headsail: the run reaches station 16 at most; above it the wind is untouched.
  const int nj = s.wind.NJDECK;
  EXPECT_GE(nj, 16);
  EXPECT_LE(nj, 32);
  for (int k = 1; k <= 31; ++k) {
    SCOPED_TRACE(k);
    const double r = s.stripj.VAWJ(k) / apparent(s, s.span.ZJ(k)).V;
    if (k >= nj) {
      EXPECT_GE(r, 0.1 - 1e-12);
      EXPECT_LT(r, 1.0);
    } else {
      EXPECT_NEAR(r, 1.0, 1e-12);
    }
    EXPECT_NEAR(s.stripj.U0J(k), s.stripj.VAWJ(k) * s.flowj.CAJ(k), 1e-12);
  }
}

// Slot weights lie between 0 and their largest values (3.5 mainsail, 0.5 headsail); mainsail
// stations whose control point stands above the headsail head get none.
TEST_P(SectionInvariants, SlotWeightsInRange) {
  const State& s = c->s();
  for (int i = 1; i <= 31; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(s.stripm.SLOTM(i), 0.0);
    EXPECT_LE(s.stripm.SLOTM(i), 3.5);
    EXPECT_GE(s.stripj.SLOTJ(i), 0.0);
    EXPECT_LE(s.stripj.SLOTJ(i), 0.5);
    if (s.vortm.CPZM(i) > s.geom.ZJHEAD + 0.5) {
      EXPECT_EQ(s.stripm.SLOTM(i), 0.0);
    }
  }
  EXPECT_GT(s.stripm.SLOTM(20), 0.0);
  EXPECT_GT(s.stripj.SLOTJ(20), 0.0);
}

TEST_P(SectionInvariants, CamberRatiosWithinTheirCaps) {
  const State& s = c->s();
  for (int i = 1; i <= 31; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(s.cnst.CAMBJ(i), -1e-12);
    EXPECT_LE(s.cnst.CAMBJ(i), i == 31 ? 0.36 : 0.18);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(ExampleCase, SectionInvariants, ::testing::Values(
    HeelCase{"upright", 0.0, false},
    HeelCase{"heel5", 5.0, false},
    HeelCase{"heel20", 20.0, false},
    HeelCase{"heel35", 35.0, false},
    HeelCase{"windward5", -5.0, false},
    HeelCase{"variedTrimHeel15", 15.0, true},
    HeelCase{"variedTrimUpright", 0.0, true}),
    [](const ::testing::TestParamInfo<HeelCase>& p) { return std::string(p.param.name); });
// clang-format on

// ---------------------------------------------------------------------------------------------

// Every field the geometry writes is finite for heels from 0 to 35 degrees at the start trim.
TEST(SectionGeometry, FiniteForHeelsUpTo35Degrees) {
  Case c;
  ASSERT_TRUE(c.set_trim(c.start_trim()));
  State& s = c.s();
  for (int deg = 0; deg <= 35; ++deg) {
    SCOPED_TRACE(deg);
    c.set_heel(deg * kDeg);
    c.build();
    ASSERT_FALSE(s.cnst.LFLAG);
    auto finite31 = [](const Station& a, const char* n) {
      for (int i = 1; i <= 31; ++i) EXPECT_TRUE(std::isfinite(a(i))) << n << "(" << i << ")";
    };
    auto finite32 = [](const Edge& a, const char* n) {
      for (int i = 1; i <= 32; ++i) EXPECT_TRUE(std::isfinite(a(i))) << n << "(" << i << ")";
    };
    const STRIPM& sm = s.stripm;
    for (auto [a, n] : {std::pair{&sm.REM, "REM"}, {&sm.THETAM, "THETAM"}, {&sm.DCM, "DCM"},
                        {&sm.KLIFTM, "KLIFTM"}, {&sm.TRMULM, "TRMULM"}, {&sm.CHORDM, "CHORDM"},
                        {&sm.VAWM, "VAWM"}, {&sm.U0M, "U0M"}, {&sm.W0M, "W0M"},
                        {&sm.SLOTM, "SLOTM"}, {&s.sweepm.CSWM, "CSWM"}, {&s.sweepm.SNPM, "SNPM"},
                        {&s.sweepm.TNPM, "TNPM"}, {&s.sweepm.EXPM, "EXPM"},
                        {&s.sweepm.OMNM, "OMNM"}, {&s.flowm.SPANF, "SPANF"},
                        {&s.flowm.AREAM, "AREAM"}, {&s.flowm.CAM, "CAM"}, {&s.flowm.SAM, "SAM"}})
      finite31(*a, n);
    const STRIPJ& sj = s.stripj;
    for (auto [a, n] : {std::pair{&sj.REJ, "REJ"}, {&sj.AREAJ, "AREAJ"}, {&sj.CHORDJ, "CHORDJ"},
                        {&sj.VAWJ, "VAWJ"}, {&sj.U0J, "U0J"}, {&sj.W0J, "W0J"},
                        {&sj.KLIFTJ, "KLIFTJ"}, {&sj.TRMULJ, "TRMULJ"}, {&sj.SLOTJ, "SLOTJ"},
                        {&s.sweepj.CSWJ, "CSWJ"}, {&s.sweepj.LAMJ, "LAMJ"},
                        {&s.sweepj.SNPJ, "SNPJ"}, {&s.sweepj.TNPJ, "TNPJ"},
                        {&s.sweepj.EXPJ, "EXPJ"}, {&s.sweepj.OMNJ, "OMNJ"},
                        {&s.flowj.CAJ, "CAJ"}, {&s.flowj.SAJ, "SAJ"}, {&s.cnst.CAMBJ, "CAMBJ"}})
      finite31(*a, n);
    const VORTM& m = s.vortm;
    const VORTJ& j = s.vortj;
    for (auto [a, n] :
         {std::pair{&m.TEXM, "TEXM"}, {&m.TEYM, "TEYM"}, {&m.TEZM, "TEZM"}, {&m.BVXM, "BVXM"},
          {&m.BVYM, "BVYM"}, {&m.BVZM, "BVZM"}, {&m.TEYMI, "TEYMI"}, {&m.TEZMI, "TEZMI"},
          {&m.BVYMI, "BVYMI"}, {&m.BVZMI, "BVZMI"}, {&m.TSXM, "TSXM"}, {&m.TSYM, "TSYM"},
          {&m.TSZM, "TSZM"}, {&m.TSYMI, "TSYMI"}, {&m.TSZMI, "TSZMI"}, {&m.CPXM, "CPXM"},
          {&m.CPYM, "CPYM"}, {&m.CPZM, "CPZM"}, {&j.TEXJ, "TEXJ"}, {&j.TEYJ, "TEYJ"},
          {&j.TEZJ, "TEZJ"}, {&j.BVXJ, "BVXJ"}, {&j.BVYJ, "BVYJ"}, {&j.BVZJ, "BVZJ"},
          {&j.TEYJI, "TEYJI"}, {&j.TEZJI, "TEZJI"}, {&j.BVYJI, "BVYJI"}, {&j.BVZJI, "BVZJI"},
          {&j.TSXJ, "TSXJ"}, {&j.TSYJ, "TSYJ"}, {&j.TSZJ, "TSZJ"}, {&j.TSYJI, "TSYJI"},
          {&j.TSZJI, "TSZJI"}, {&j.CPXJ, "CPXJ"}, {&j.CPYJ, "CPYJ"}, {&j.CPZJ, "CPZJ"}})
      finite32(*a, n);
    for (double v : {s.stripm.ASPRM, s.flowm.MIRM, s.flowm.FFM, s.geom.BSPAN, s.geom.ARJ,
                     s.flowj.MIRJ, s.flowm.FFJ, s.flowj.CGAPJ, s.hull.HWX, s.hull.HWY,
                     s.geom.JNY, s.wind.VSCALE, s.geom.FRBD})
      EXPECT_TRUE(std::isfinite(v));
  }
}

// At zero heel the section planes are horizontal: every section, station or strip edge, is cut
// at its own height, so leech points, control points and bound points stay at that height.
TEST(SectionGeometry, UprightSectionsAreHorizontal) {
  Case c;
  ASSERT_TRUE(c.set_trim(c.start_trim()));
  c.set_heel(0.0);
  c.build();
  const State& s = c.s();
  for (int i = 1; i <= 31; ++i) EXPECT_NEAR(s.vortm.CPZM(i), s.span.ZM(i), 1e-5) << i;
  for (int j = 1; j <= 32; ++j) {
    SCOPED_TRACE(j);
    EXPECT_NEAR(s.vortm.BVZM(j), s.span.ZMB(j), 1e-4);
    // The bound point lies 0.33 of the local chord-law chord from the luff.
    const double z = s.span.ZMB(j);
    EXPECT_NEAR(std::hypot(s.vortm.BVXM(j), s.vortm.BVYM(j)),
                0.33 * (std::sqrt(s.geom.A * (s.geom.B - z)) + s.geom.C), 1e-4);
  }
  EXPECT_EQ(s.wind.NJDECK, 32);  // nothing is in the lee of an upright deck
}

// The deck shadows the feet of the sails only when heeled.  With the example's boom lowered to
// 0.3 m above the deck, the mainsail's run grows with the heel from about 35 degrees; the
// headsail's foot, near the narrow bow, is shadowed only in a band of heels around 40 degrees.
TEST(SectionGeometry, DeckShadowOnlyWhenHeeled) {
  Case c(example_case({{"HBOOM", "1.3"}}));
  ASSERT_TRUE(c.set_trim({0.01, 0.3, 0.1, 0.6}));
  State& s = c.s();
  auto main_run = [&] {
    int n = 0;
    for (int i = 31; i >= 1; --i) {
      if (std::fabs(s.stripm.VAWM(i) / apparent(s, s.span.ZM(i)).V - 0.1) > 1e-12) break;
      ++n;
    }
    return n;
  };
  int last_main = 0, most_jib = 0;
  for (double deg : {0.0, 20.0, 35.0, 40.0, 45.0, 50.0, 60.0}) {
    SCOPED_TRACE(deg);
    c.set_heel(deg * kDeg);
    c.build();
    ASSERT_FALSE(s.cnst.LFLAG);
    const int jib = 32 - s.wind.NJDECK, mn = main_run();
    if (deg == 0) {
      EXPECT_EQ(jib, 0);
      EXPECT_EQ(mn, 0);
    }
    EXPECT_GE(mn, last_main);
    last_main = mn;
    most_jib = std::max(most_jib, jib);
  }
  EXPECT_GT(last_main, 0);
  EXPECT_GT(most_jib, 0);
}

// A trailing line that starts at 0.58 of the chord moves only the starts and their images.
TEST(SectionGeometry, TrailingLineStartFractionMovesOnlyTheStarts) {
  Case a, b;
  for (Case* c : {&a, &b}) {
    ASSERT_TRUE(c->set_trim(c->start_trim()));
    c->set_heel(12 * kDeg);
  }
  a.build(0.33);
  b.build(0.58);
  const State& sa = a.s();
  const State& sb = b.s();
  const VORTM& ma = sa.vortm;
  const VORTM& mb = sb.vortm;
  const VORTJ& ja = sa.vortj;
  const VORTJ& jb = sb.vortj;
  for (int k = 1; k <= 32; ++k) {
    SCOPED_TRACE(k);
    for (auto [x, y] : {std::pair{&ma.BVXM, &mb.BVXM}, {&ma.BVYM, &mb.BVYM}, {&ma.BVZM, &mb.BVZM},
                        {&ma.TEXM, &mb.TEXM}, {&ma.TEZMI, &mb.TEZMI}, {&ma.CPXM, &mb.CPXM},
                        {&ja.BVXJ, &jb.BVXJ}, {&ja.BVZJI, &jb.BVZJI}, {&ja.TEYJ, &jb.TEYJ},
                        {&ja.CPYJ, &jb.CPYJ}})
      EXPECT_EQ((*x)(k), (*y)(k));
    // The start moves along the chord from 0.33 to 0.58 of it: (TS - luff) scales by 0.58/0.33.
    const double z = sa.span.ZMB(k);
    EXPECT_NEAR(mb.TSXM(k), ma.TSXM(k) * 0.58 / 0.33, kPointTol);
    EXPECT_NEAR(mb.TSZM(k) - z, (ma.TSZM(k) - z) * 0.58 / 0.33, kPointTol);
    EXPECT_NE(mb.TSYMI(k), ma.TSYMI(k));
    const double xe = sa.span.XJB(k);
    EXPECT_NEAR(jb.TSXJ(k) - xe, (ja.TSXJ(k) - xe) * 0.58 / 0.33, kPointTol);
    EXPECT_NE(jb.TSZJI(k), ja.TSZJI(k));
  }
  for (int i = 1; i <= 31; ++i) {
    EXPECT_EQ(sa.stripm.KLIFTM(i), sb.stripm.KLIFTM(i));
    EXPECT_EQ(sa.stripj.W0J(i), sb.stripj.W0J(i));
    EXPECT_EQ(sa.cnst.CAMBJ(i), sb.cnst.CAMBJ(i));
  }
}

// A spreader box around the whole headsail: the first station tested intrudes, LFLAG is set and
// the geometry returns at once, leaving what it builds later untouched.  A box out of reach of
// the sail leaves LFLAG clear.
TEST(SectionGeometry, SpreaderIntrusionSetsFlagAndReturnsEarly) {
  Case c;
  ASSERT_TRUE(c.set_trim(c.start_trim()));
  c.set_heel(10 * kDeg);
  State& s = c.s();
  struct Box {
    const char* name;
    double x1, x2, y, z;
    bool intrudes;
  };
  // clang-format off
  const Box boxes[] = {
      {"around the sail",     -100.0, 100.0,  100.0, 100.0, true},
      {"inboard of the sail", -100.0, 100.0, -100.0, 100.0, false},
      {"below the sail",      -100.0, 100.0,  100.0, -50.0, false},
      {"aft of the sail",       50.0, 100.0,  100.0, 100.0, false},
  };
  // clang-format on
  for (const Box& b : boxes) {
    SCOPED_TRACE(b.name);
    s.cnst.ISPR = 31;
    s.cnst.XSPR1 = b.x1;
    s.cnst.XSPR2 = b.x2;
    s.cnst.YSPR = b.y;
    s.cnst.ZSPR = b.z;
    s.stripj.CHORDJ(2) = -7.0;  // sentinels for what only a complete build writes
    s.flowj.CGAPJ = -7.0;
    s.wind.NJDECK = -7;
    rig::SECTJ(s, 0.33);
    EXPECT_EQ(s.cnst.LFLAG, b.intrudes);
    if (b.intrudes) {
      EXPECT_EQ(s.stripj.CHORDJ(2), -7.0);
      EXPECT_EQ(s.flowj.CGAPJ, -7.0);
      EXPECT_EQ(s.wind.NJDECK, -7);
    } else {
      EXPECT_GT(s.stripj.CHORDJ(2), 0.0);
      EXPECT_GT(s.flowj.CGAPJ, 0.0);
      EXPECT_GE(s.wind.NJDECK, 16);
    }
  }
}

// With no camber the stations cut by the foot end on the straight foot from the tack to the
// clew (seen from the side), and so do the points of the foot polyline; a high clew cuts many
// stations (more than the polyline of earlier versions held) without writing out of range.
TEST(SectionGeometry, FootCutStationsEndOnTheFoot) {
  struct Variant {
    const char* name;
    const char* hclew;
    int min_cut;
  };
  // clang-format off
  const Variant variants[] = {
      {"example clew", "0.5", 0},
      {"high clew",    "2.5", 8},
  };
  // clang-format on
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    Case c(example_case({{"HCLEW", v.hclew}}));
    Trim t = c.start_trim();
    t.X3 = 0.0;
    ASSERT_TRUE(c.set_trim(t));
    State& s = c.s();
    s.cnst.ISPR = 0;  // no spreader: a flat headsail would touch it
    for (double deg : {0.0, 15.0, 30.0}) {
      SCOPED_TRACE(deg);
      c.set_heel(deg * kDeg);
      c.build();
      ASSERT_FALSE(s.cnst.LFLAG);
      const GEOM& g = s.geom;
      const int ncut = 31 - g.NCLEW;
      ASSERT_GE(ncut, v.min_cut);
      const double s2 = (s.shapej.CLEW(3) + g.HB) / (s.shapej.CLEW(1) - g.XTACK);
      auto foot_z = [&](double x) { return -g.HB + s2 * (x - g.XTACK); };
      for (int i = g.NCLEW + 1; i <= 31; ++i) {
        SCOPED_TRACE(i);
        const double ch = s.stripj.CHORDJ(i);
        const double x = s.span.XJ(i) + ch * s.vortj.UCXJ(i);
        const double z = s.span.ZJ(i) + ch * s.vortj.UCZJ(i);
        EXPECT_NEAR(z, foot_z(x), 1e-9);
        // Polyline point i - NCLEW + 1 is this station's leech point.
        const int p = i - g.NCLEW + 1;
        EXPECT_NEAR(s.flowm.FPX(p), x, 1e-12);
        EXPECT_NEAR(s.flowm.FPZ(p), z, 1e-12);
      }
      // The foot edge closes the cut points.
      if (ncut > 0) {
        const int pe = 33 - g.NCLEW;
        EXPECT_NEAR(s.flowm.FPZ(pe), foot_z(s.flowm.FPX(pe)), 1e-9);
      }
      // Stations above the clew station reach the leech: not on the foot line.
      EXPECT_GT(s.span.ZJ(g.NCLEW) + s.stripj.CHORDJ(g.NCLEW) * s.vortj.UCZJ(g.NCLEW),
                foot_z(s.span.XJ(g.NCLEW) + s.stripj.CHORDJ(g.NCLEW) * s.vortj.UCXJ(g.NCLEW)));
      // The shroud test reads the whole polyline.
      int flag = 99;
      rig::SHROUD(s, s.cnst.EPS, flag);
      EXPECT_TRUE(flag == rig::kShroudClear || flag == rig::kShroudCuts);
    }
  }
}

// The keelboat whose deck outline cubic falls below zero short of its boom end, with the boom on
// the centreline (X1 = 0, where the restart estimate and the lower trim bound put it).  The mirror
// plane of the heeled water turns by no more than the heel itself, and every image is a finite
// mirror point of its vortex point.
TEST(SectionGeometry, ShortDeckWithTheBoomOnTheCentreline) {
  std::vector<std::string> lines = kvn::testing::example_case_lines();
  for (const auto& [k, text] : kvn::testing::keelboat_73())
    lines.at(kvn::testing::value_line(k)) = text;
  std::string text;
  for (const std::string& l : lines) text += l + '\n';
  Case c(text);
  Trim t = c.start_trim();
  t.X1 = 0.0;
  ASSERT_TRUE(c.set_trim(t));
  State& s = c.s();
  EXPECT_EQ(s.flowm.KOVM, 0.0);
  for (double deg : {5.0, 15.0, 25.0}) {
    SCOPED_TRACE(deg);
    c.set_heel(deg * kDeg);
    c.build();
    ASSERT_FALSE(s.cnst.LFLAG);
    const GEOM& g = s.geom;
    const Mirror mm = mirror_of(g.C2K, g.S2K, g.HMC);
    const Mirror mj = mirror_of(g.C2K, g.S2K, g.HJC);
    EXPECT_GE(mm.theta, 0.0);
    EXPECT_LE(mm.theta, g.PHI + 1e-15);
    const VORTM& m = s.vortm;
    const VORTJ& j = s.vortj;
    for (int k = 1; k <= 32; ++k) {
      for (double v : {m.BVYMI(k), m.BVZMI(k), m.TSYMI(k), m.TSZMI(k), m.TEYMI(k), m.TEZMI(k),
                       j.BVYJI(k), j.BVZJI(k), j.TSYJI(k), j.TSZJI(k), j.TEYJI(k), j.TEZJI(k)})
        ASSERT_TRUE(std::isfinite(v)) << k;
      expect_mirror(mm, m.BVYM(k), m.BVZM(k), m.BVYMI(k), m.BVZMI(k), "main bound", k);
      expect_mirror(mj, j.BVYJ(k), j.BVZJ(k), j.BVYJI(k), j.BVZJI(k), "jib bound", k);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Foot cut of one section on a small hand-made geometry.

// Tack (-4, 0, -1), clew (0, 2, 0): the foot rises 1 in 4 in the side view.  The section from
// (-3.5, 0, -0.5) to the leech point (0.5, 1, -1.5) falls 1 in 4 and meets the foot at x = -2.75,
// 0.1875 of its chord: the cut point is (-2.75, 0.1875, -0.6875).
TEST(FootCut, CutsTheChordAtTheFootAndOffsetsItByTheCamber) {
  auto sp = make_state();
  State& s = *sp;
  s.geom.HB = 1;
  s.geom.XTACK = -4;
  s.shapej.CLEW(1) = 0;
  s.shapej.CLEW(2) = 2;
  s.shapej.CLEW(3) = 0;
  s.geom.JPROF = 2;  // parabolic mean line 4 f (1 - f)
  const double P[3] = {0.1, -0.2, 1.0};
  for (double depth : {0.0, 0.2}) {
    SCOPED_TRACE(depth);
    for (int k = 1; k <= 3; ++k) s.shapej.PLNJ(k) = P[k - 1];
    s.shapej.LPJ(1) = 0.5;
    s.shapej.LPJ(2) = 1.0;
    s.shapej.LPJ(3) = -1.5;
    s.shapej.DJCUR = depth;
    double scut = 0;
    rig::PROFJ(s, 5, -0.5, -3.5, 0.0, 0.0, scut);
    EXPECT_NEAR(scut, 0.1875, 1e-14);
    // Cut chord l = 0.1875 (4, 1, -1); unit normal of PLNJ x l.
    const double l[3] = {0.75, 0.1875, -0.1875};
    const double n[3] = {P[1] * l[2] - P[2] * l[1], P[2] * l[0] - P[0] * l[2],
                         P[0] * l[1] - P[1] * l[0]};
    const double nn = norm3(n[0], n[1], n[2]);
    const double off = 4 * 0.1875 * (1 - 0.1875) * depth / nn;
    EXPECT_NEAR(s.geom.JNY, n[1] / nn, 1e-14);
    EXPECT_NEAR(s.shapej.LPJ(1), -2.75 + off * n[0], 1e-14);
    EXPECT_NEAR(s.shapej.LPJ(2), 0.1875 + off * n[1], 1e-14);
    EXPECT_NEAR(s.shapej.LPJ(3), -0.6875 + off * n[2], 1e-14);
  }
}

}  // namespace
}  // namespace kvn
