// Vortex segment law, influence matrices and induced-velocity sums, checked against the analytic
// Biot-Savart results (our law omits the 1/pi: it returns pi times the textbook velocity).
#include <gtest/gtest.h>

#include <cmath>

#include "solver/aic.h"

namespace kvn::solver {
namespace {

// Arithmetic of a handful of products and square roots: a few ulps.
constexpr double kExact = 1e-14;

struct V3 {
  double x, y, z;
};

V3 biosav(V3 p, V3 a, V3 b) {
  V3 v{};
  BIOSAV(p.x, p.y, p.z, a.x, a.y, a.z, b.x, b.y, b.z, v.x, v.y, v.z);
  return v;
}

// Textbook segment law times pi: |v| = (cos t1 - cos t2) / (4 d) with d the distance from the
// line and t1, t2 the angles at A and B; direction r0 x r1.
V3 textbook(V3 p, V3 a, V3 b) {
  const V3 r0{b.x - a.x, b.y - a.y, b.z - a.z};
  const V3 r1{p.x - a.x, p.y - a.y, p.z - a.z};
  const V3 r2{p.x - b.x, p.y - b.y, p.z - b.z};
  auto dot = [](V3 u, V3 v) { return u.x * v.x + u.y * v.y + u.z * v.z; };
  auto len = [&](V3 u) { return std::sqrt(dot(u, u)); };
  const V3 c{r0.y * r1.z - r0.z * r1.y, r0.z * r1.x - r0.x * r1.z, r0.x * r1.y - r0.y * r1.x};
  const double d = len(c) / len(r0);
  const double mag =
      (dot(r0, r1) / (len(r0) * len(r1)) - dot(r0, r2) / (len(r0) * len(r2))) / (4.0 * d);
  return {mag * c.x / len(c), mag * c.y / len(c), mag * c.z / len(c)};
}

TEST(Biosav, WorkedValueAndReversedSegment) {
  const V3 a{0, 0, 0}, b{0, 0, 1}, p{1, 0, 0.5};
  const V3 v = biosav(p, a, b);
  EXPECT_NEAR(v.x, 0.0, kExact);
  EXPECT_NEAR(v.y, 1.0 / (2.0 * std::sqrt(5.0)), kExact);
  EXPECT_NEAR(v.z, 0.0, kExact);
  const V3 r = biosav(p, b, a);
  EXPECT_NEAR(r.x, -v.x, kExact);
  EXPECT_NEAR(r.y, -v.y, kExact);
  EXPECT_NEAR(r.z, -v.z, kExact);
}

TEST(Biosav, AgreesWithTextbookLawAtGeneralPoints) {
  // clang-format off
  const struct { V3 p, a, b; } cases[] = {
    {{0.3, -1.2, 2.0}, {0, 0, 0}, {1, 2, 3}},
    {{5.0, 0.1, -0.4}, {-1, 0.5, 0}, {2, -0.5, 1}},   // P beyond the end B
    {{-0.7, 0.7, 0.2}, {0.1, 0.1, 0.1}, {0.2, 0.3, 0.15}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "P = (" << c.p.x << ", " << c.p.y << ", " << c.p.z << ")");
    const V3 v = biosav(c.p, c.a, c.b);
    const V3 t = textbook(c.p, c.a, c.b);
    EXPECT_NEAR(v.x, t.x, 1e-12);
    EXPECT_NEAR(v.y, t.y, 1e-12);
    EXPECT_NEAR(v.z, t.z, 1e-12);
  }
}

TEST(Biosav, SquareRingAtItsCentre) {
  // Unit-strength square ring of side s, anticlockwise seen from +z: textbook 2 sqrt2 / (pi s)
  // along +z at the centre, so pi times that is 2 sqrt2 / s.
  const double s = 2.0, h = s / 2;
  const V3 c[4] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
  V3 sum{0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const V3 v = biosav({0, 0, 0}, c[k], c[(k + 1) % 4]);
    sum = {sum.x + v.x, sum.y + v.y, sum.z + v.z};
  }
  EXPECT_NEAR(sum.x, 0.0, kExact);
  EXPECT_NEAR(sum.y, 0.0, kExact);
  EXPECT_NEAR(sum.z, 2.0 * std::sqrt(2.0) / s, kExact);
}

TEST(Biosav, LongSegmentApproachesInfiniteLine) {
  // Gamma / (2 pi d) for an infinite line, pi times that = 1 / (2 d); a segment of half length L
  // misses it by the relative amount 1 - L / sqrt(L^2 + d^2) ~ d^2 / (2 L^2).
  const double L = 1e3;
  for (double d : {0.5, 1.0, 3.0}) {
    SCOPED_TRACE(d);
    const V3 v = biosav({d, 0, 0}, {0, 0, -L}, {0, 0, L});
    EXPECT_NEAR(v.y, 1.0 / (2.0 * d), 1.0 / (2.0 * d) * (d * d / (L * L)));
    EXPECT_NEAR(v.x, 0.0, kExact);
    EXPECT_NEAR(v.z, 0.0, kExact);
  }
}

TEST(Biosav, ZeroNearTheSegmentAndItsLine) {
  // clang-format off
  const struct { const char* what; V3 p; } cases[] = {
    {"at end A",                 {0, 0, 0}},
    {"within 1e-6 of end B",     {0, 5e-7, 1}},
    {"on the segment",           {0, 0, 0.5}},
    {"on the line beyond B",     {0, 0, 3}},
    {"L d below 1e-3 (0.9 mm)",  {9e-4, 0, 0.5}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const V3 v = biosav(c.p, {0, 0, 0}, {0, 0, 1});
    EXPECT_EQ(v.x, 0.0);
    EXPECT_EQ(v.y, 0.0);
    EXPECT_EQ(v.z, 0.0);
  }
  // Just outside the cut-off (1.1 mm from a 1 m segment) the law is evaluated.
  EXPECT_GT(biosav({1.1e-3, 0, 0.5}, {0, 0, 0}, {0, 0, 1}).y, 0.0);
}

// A lattice in the plane y = 0: trailing lines along +x from x = 0 to x = kFar at height
// 32 - j (mainsail) or 32 - j + 0.25 (headsail); bound lines at x = 1 (mainsail) and x = 2
// (headsail); control points at x = 0 between the edges.  Images reflected in z = -kDepth.
constexpr double kFar = 1e5;
constexpr double kDepth = 1e7;

double main_edge_z(int j) { return 32.0 - j; }
double jib_edge_z(int j) { return 32.0 - j + 0.25; }
double main_cp_z(int i) { return 31.5 - i; }
double jib_cp_z(int i) { return 31.5 - i + 0.25; }

void plane_lattice(State& s, double depth) {
  VORTM& m = s.vortm;
  VORTJ& j = s.vortj;
  auto image = [&](double z) { return -2.0 * depth - z; };
  for (int e = 1; e <= 32; ++e) {
    m.TSXM(e) = 0;  m.TSYM(e) = 0;  m.TSZM(e) = main_edge_z(e);
    m.TEXM(e) = kFar;  m.TEYM(e) = 0;  m.TEZM(e) = main_edge_z(e);
    m.BVXM(e) = 1;  m.BVYM(e) = 0;  m.BVZM(e) = main_edge_z(e);
    m.TSYMI(e) = 0;  m.TEYMI(e) = 0;  m.BVYMI(e) = 0;
    m.TSZMI(e) = image(m.TSZM(e));  m.TEZMI(e) = image(m.TEZM(e));
    m.BVZMI(e) = image(m.BVZM(e));
    j.TSXJ(e) = 0;  j.TSYJ(e) = 0;  j.TSZJ(e) = jib_edge_z(e);
    j.TEXJ(e) = kFar;  j.TEYJ(e) = 0;  j.TEZJ(e) = jib_edge_z(e);
    j.BVXJ(e) = 2;  j.BVYJ(e) = 0;  j.BVZJ(e) = jib_edge_z(e);
    j.TSYJI(e) = 0;  j.TEYJI(e) = 0;  j.BVYJI(e) = 0;
    j.TSZJI(e) = image(j.TSZJ(e));  j.TEZJI(e) = image(j.TEZJ(e));
    j.BVZJI(e) = image(j.BVZJ(e));
  }
  for (int i = 1; i <= 31; ++i) {
    m.CPXM(i) = 0;  m.CPYM(i) = 0;  m.CPZM(i) = main_cp_z(i);
    m.NXM(i) = 0;  m.NYM(i) = 1;
    m.UCXM(i) = 1;  m.UCYM(i) = 0;  m.UCZM(i) = 0;
    j.CPXJ(i) = 0;  j.CPYJ(i) = 0;  j.CPZJ(i) = jib_cp_z(i);
    j.NXJ(i) = 0;  j.NYJ(i) = 1;  j.NZJ(i) = 0;
    j.UCXJ(i) = 1;  j.UCYJ(i) = 0;  j.UCZJ(i) = 0;
  }
}

TEST(Aicmat, TrailingLinesGiveSemiInfiniteLineValues) {
  // A semi-infinite line seen from the foot of the perpendicular through its start gives
  // pi * Gamma / (4 pi d) = 1 / (4 d), d signed by the height difference (trailing line runs
  // from the far end towards the sail, i.e. along -x).  Images and the far ends are 1e5 m away
  // or more: their share is below 1e-9 here.
  auto s = make_state();
  plane_lattice(*s, kDepth);
  AICMAT(*s);
  const AICM& a = s->aicm;
  for (int i : {1, 7, 31}) {
    for (int j : {1, 8, 32}) {
      SCOPED_TRACE(testing::Message() << "i = " << i << ", j = " << j);
      EXPECT_NEAR(a.AMMTW(i, j), 1.0 / (4.0 * (main_cp_z(i) - main_edge_z(j))), 1e-9);
      EXPECT_NEAR(a.AMJTW(i, j), 1.0 / (4.0 * (main_cp_z(i) - jib_edge_z(j))), 1e-9);
      EXPECT_NEAR(a.AJMTW(i, j), 1.0 / (4.0 * (jib_cp_z(i) - main_edge_z(j))), 1e-9);
      EXPECT_NEAR(a.AJJTW(i, j), 1.0 / (4.0 * (jib_cp_z(i) - jib_edge_z(j))), 1e-9);
      // The lines are parallel to the chord: nothing along it.
      EXPECT_NEAR(a.AMMTU(i, j), 0.0, 1e-12);
      EXPECT_NEAR(a.AJJTU(i, j), 0.0, 1e-12);
    }
  }
}

TEST(Aicmat, BoundMatricesIndexAndColumn32) {
  auto s = make_state();
  plane_lattice(*s, kDepth);
  // Garbage in column 32 must be cleared.
  for (int i = 1; i <= 31; ++i) s->aicm.AMJBW(i, 32) = s->aicm.AJJBU(i, 32) = 7.0;
  AICMAT(*s);
  const AICM& a = s->aicm;
  for (int i = 1; i <= 31; ++i) {
    for (const Aic* m : {&a.AMMBW, &a.AMMBU, &a.AMJBW, &a.AMJBU, &a.AJMBW, &a.AJMBU, &a.AJJBW,
                         &a.AJJBU}) {
      EXPECT_EQ((*m)(i, 32), 0.0);
    }
  }
  // The headsail's bound segment k at a mainsail control point: the real segment (x = 2, from
  // edge k down to edge k+1) against the textbook law; its image is 2e7 m away.
  for (int i : {1, 15, 31}) {
    for (int k : {1, 15, 31}) {
      SCOPED_TRACE(testing::Message() << "i = " << i << ", k = " << k);
      const V3 t = textbook({0, 0, main_cp_z(i)}, {2, 0, jib_edge_z(k)}, {2, 0, jib_edge_z(k + 1)});
      EXPECT_NEAR(a.AMJBW(i, k), t.y, 1e-12);
      const V3 u = textbook({0, 0, jib_cp_z(i)}, {1, 0, main_edge_z(k)}, {1, 0, main_edge_z(k + 1)});
      EXPECT_NEAR(a.AJMBW(i, k), u.y, 1e-12);
      // Own bound lines act through their (distant) images only.
      EXPECT_NEAR(a.AMMBW(i, k), 0.0, 1e-12);
      EXPECT_NEAR(a.AJJBW(i, k), 0.0, 1e-12);
    }
  }
}

TEST(Aicmat, OwnBoundLinesActThroughImagesOnly) {
  // Moving the real bound points of a sail sideways and up (x kept) changes what they induce on
  // the other sail but not on the sail itself.
  auto s = make_state();
  plane_lattice(*s, 3.0);
  AICMAT(*s);
  const AICM before = s->aicm;
  for (int e = 1; e <= 32; ++e) {
    s->vortm.BVYM(e) += 0.3;
    s->vortm.BVZM(e) += 0.1;
    s->vortj.BVYJ(e) -= 0.2;
    s->vortj.BVZJ(e) += 0.05;
  }
  AICMAT(*s);
  const AICM& a = s->aicm;
  double own = 0, other = 0;
  for (int i = 1; i <= 31; ++i) {
    for (int k = 1; k <= 31; ++k) {
      own = std::max({own, std::abs(a.AMMBW(i, k) - before.AMMBW(i, k)),
                      std::abs(a.AMMBU(i, k) - before.AMMBU(i, k)),
                      std::abs(a.AJJBW(i, k) - before.AJJBW(i, k)),
                      std::abs(a.AJJBU(i, k) - before.AJJBU(i, k))});
      other = std::max({other, std::abs(a.AMJBW(i, k) - before.AMJBW(i, k)),
                        std::abs(a.AJMBW(i, k) - before.AJMBW(i, k))});
    }
  }
  EXPECT_EQ(own, 0.0);
  EXPECT_GT(other, 1e-3);
}

TEST(Aicmat, MirrorImagesCancelTheFlowThroughTheWaterPlane) {
  // A vortex with its mirror image of opposite sense induces no flow through the mirror plane.
  // Headsail control points put on the plane z = -1 with the plane's normal as section normal:
  // every source counted with its image gives zero W there.  The lattice is skewed so that no
  // symmetry helps.
  auto s = make_state();
  VORTM& m = s->vortm;
  VORTJ& j = s->vortj;
  const double depth = 1.0;
  auto image = [&](double z) { return -2.0 * depth - z; };
  for (int e = 1; e <= 32; ++e) {
    const double z = 0.5 * (32 - e);
    m.TSXM(e) = 0.1 * e;  m.TSYM(e) = 0.05 * e;  m.TSZM(e) = z;
    m.TEXM(e) = 50;  m.TEYM(e) = 10 + 0.2 * e;  m.TEZM(e) = z + 3;
    m.BVXM(e) = 0.5 + 0.05 * e;  m.BVYM(e) = 0.02 * e;  m.BVZM(e) = z;
    j.TSXJ(e) = -3 + 0.1 * e;  j.TSYJ(e) = 0.3;  j.TSZJ(e) = 0.4 * (32 - e) - 0.5;
    j.TEXJ(e) = 60;  j.TEYJ(e) = 8;  j.TEZJ(e) = j.TSZJ(e) - 1;
    j.BVXJ(e) = -2.5 + 0.1 * e;  j.BVYJ(e) = 0.35;  j.BVZJ(e) = j.TSZJ(e);
    m.TSYMI(e) = m.TSYM(e);  m.TEYMI(e) = m.TEYM(e);  m.BVYMI(e) = m.BVYM(e);
    m.TSZMI(e) = image(m.TSZM(e));  m.TEZMI(e) = image(m.TEZM(e));  m.BVZMI(e) = image(m.BVZM(e));
    j.TSYJI(e) = j.TSYJ(e);  j.TEYJI(e) = j.TEYJ(e);  j.BVYJI(e) = j.BVYJ(e);
    j.TSZJI(e) = image(j.TSZJ(e));  j.TEZJI(e) = image(j.TEZJ(e));  j.BVZJI(e) = image(j.BVZJ(e));
  }
  for (int i = 1; i <= 31; ++i) {
    j.CPXJ(i) = 1.0 + 0.3 * i;  j.CPYJ(i) = -2.0 + 0.17 * i;  j.CPZJ(i) = -depth;
    j.NXJ(i) = 0;  j.NYJ(i) = 0;  j.NZJ(i) = 1;
    j.UCXJ(i) = 1;  j.UCYJ(i) = 0;  j.UCZJ(i) = 0;
    m.CPXM(i) = 0.2;  m.CPYM(i) = 0.1;  m.CPZM(i) = 0.5 * (31 - i) + 0.25;
    m.NXM(i) = 0;  m.NYM(i) = 1;  m.UCXM(i) = 1;  m.UCYM(i) = 0;  m.UCZM(i) = 0;
  }
  AICMAT(*s);
  const AICM& a = s->aicm;
  double worst = 0, own = 0;
  for (int i = 1; i <= 31; ++i) {
    for (int k = 1; k <= 32; ++k) {
      worst = std::max({worst, std::abs(a.AJMTW(i, k)), std::abs(a.AJJTW(i, k))});
      if (k <= 31) worst = std::max(worst, std::abs(a.AJMBW(i, k)));
      if (k <= 31) own = std::max(own, std::abs(a.AJJBW(i, k)));
    }
  }
  EXPECT_LT(worst, 1e-12);
  // The headsail's own bound line counts through its image alone, which does cross the plane.
  EXPECT_GT(own, 1e-3);
}

TEST(Vind, StationSumsAndMastLine) {
  auto s = make_state();
  plane_lattice(*s, kDepth);
  AICMAT(*s);
  const double PI = std::acos(-1.0);
  for (int i = 1; i <= 31; ++i) s->stripm.TRMULM(i) = s->stripj.TRMULJ(i) = 0.5;

  // One unit trailing strength on mainsail edge 4: W at station i is TRMUL * AMMTW(i, 4).
  Edge gtm, gtj;
  Circ gam, gaj;
  gtm(4) = 1.0;
  Station W, U;
  W.fill(-9.0);
  U.fill(-9.0);
  VINDM(*s, 10, PI, gtm, gam, gtj, gaj, W, U);
  EXPECT_NEAR(W(10), 0.5 / (4.0 * (main_cp_z(10) - main_edge_z(4))), 1e-9);
  EXPECT_EQ(W(9), -9.0);  // only element J is written
  EXPECT_EQ(U(11), -9.0);

  // A unit circulation on headsail strip 3: bound sum over pi, no trailing multiplier.
  gtm(4) = 0.0;
  gaj(3) = 1.0;
  VINDM(*s, 20, PI, gtm, gam, gtj, gaj, W, U);
  const V3 t = textbook({0, 0, main_cp_z(20)}, {2, 0, jib_edge_z(3)}, {2, 0, jib_edge_z(4)});
  EXPECT_NEAR(W(20), t.y / PI, 1e-12);
  VINDJ(*s, 20, PI, gtm, gam, gtj, gaj, W, U);
  EXPECT_NEAR(W(20), 0.0, 1e-12);  // own bound line: image only, 2e7 m away

  // On the mast line the real bound segments of both sails count.
  double VY = 0, VX = 0;
  const double Z = 12.3;
  VINDZ(*s, PI, gtm, gam, gtj, gaj, VY, VX, Z);
  EXPECT_NEAR(VY, textbook({0, 0, Z}, {2, 0, jib_edge_z(3)}, {2, 0, jib_edge_z(4)}).y / PI, 1e-12);
  EXPECT_NEAR(VX, 0.0, 1e-12);
  gaj(3) = 0.0;
  gam(5) = 2.0;
  gtm(6) = 1.0;
  VINDZ(*s, PI, gtm, gam, gtj, gaj, VY, VX, Z);
  const double bound = textbook({0, 0, Z}, {1, 0, main_edge_z(5)}, {1, 0, main_edge_z(6)}).y;
  EXPECT_NEAR(VY, (2.0 * bound + 1.0 / (4.0 * (Z - main_edge_z(6)))) / PI, 1e-9);
}

}  // namespace
}  // namespace kvn::solver
