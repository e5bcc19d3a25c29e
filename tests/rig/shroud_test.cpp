// Shroud clearance test on hand-made feet and shrouds whose crossing is known in closed form.
//
// The foot runs from the tack (-4, 0, -1) to the clew (0, y_clew, 1): in the side view it rises
// 1 in 2 from the deck at z = -1.  The shroud rises 1 in 1 from the chainplate at z = -1.
#include <gtest/gtest.h>

#include <string>

#include "rig/sections.h"

namespace kvn {
namespace {

constexpr double kEps = 8.881784197001252e-16;  // 2^-50

struct Shroud {
  double xchp, ychp, xshr, yshr, zshr;
};

std::unique_ptr<State> foot_state(double y_clew, int nclew) {
  auto sp = make_state();
  State& s = *sp;
  s.geom.HB = 1;
  s.geom.XTACK = -4;
  s.shapej.CLEW(1) = 0;
  s.shapej.CLEW(2) = y_clew;
  s.shapej.CLEW(3) = 1;
  s.geom.NCLEW = nclew;
  return sp;
}

void set_shroud(State& s, const Shroud& r) {
  s.flowm.XCHP = r.xchp;
  s.flowm.YCHP = r.ychp;
  s.flowm.XSHR = r.xshr;
  s.flowm.YSHR = r.yshr;
  s.flowm.ZSHR = r.zshr;
}

// Straight cambered foot (no station cut).  The shroud from (-3, 1) crosses the foot at x = -2,
// mid-foot (u = 0.5), where it stands 1.5 out; the foot stands 0.5 y_clew + depth * JNY out
// there.  The shroud from (-1, 1) crosses the extended foot at x = 2 (u = 1.5), aft of the clew:
// the foot ends before it reaches the shroud, however far in or out the clew stands.  The shroud
// from (-7, 1) crosses the extended foot below the deck at x = -10 (u = -1.5), ahead of the tack.
// The shroud from (-2, 1) meets the foot at the clew (u = 1), standing 2 out.  A vertical shroud
// at x = -2 reaches 1.5 out at the foot's height there; one at x = 1 stands aft of the clew.
TEST(Shroud, StraightFootAgainstTheShroudAtTheCrossing) {
  struct Row {
    const char* name;
    Shroud shroud;
    double y_clew, depth, jny;
    int flag;
  };
  // clang-format off
  const Row rows[] = {
      {"equal at mid-foot counts as a cut",  {-3, 1, 1, 3, 3},  2.0,  1.0, 0.5, rig::kShroudCuts},
      {"equal without camber",               {-3, 1, 1, 3, 3},  3.0,  0.0, 0.5, rig::kShroudCuts},
      {"foot outboard",                      {-3, 1, 1, 3, 3},  2.25, 1.0, 0.5, rig::kShroudClear},
      {"foot inboard",                       {-3, 1, 1, 3, 3},  1.75, 1.0, 0.5, rig::kShroudCuts},
      {"crossing aft of the clew",           {-1, 1, 3, 3, 3},  2.0,  0.0, 0.5, rig::kShroudClear},
      {"aft of the clew, camber",            {-1, 1, 3, 3, 3},  2.0,  0.5, 0.5, rig::kShroudClear},
      {"aft of the clew, clew inboard",      {-1, 1, 3, 3, 3},  1.0,  0.0, 0.5, rig::kShroudClear},
      {"crossing ahead of the tack",         {-7, 1, -3, 3, 3}, 0.5,  0.0, 0.5, rig::kShroudClear},
      {"crossing at the clew, inboard",      {-2, 1, 2, 3, 3},  1.5,  1.0, 0.5, rig::kShroudCuts},
      {"crossing at the clew, outboard",     {-2, 1, 2, 3, 3},  2.5,  1.0, 0.5, rig::kShroudClear},
      {"vertical shroud, equal",             {-2, 1, -2, 3, 3}, 2.0,  1.0, 0.5, rig::kShroudCuts},
      {"vertical shroud, foot outboard",     {-2, 1, -2, 3, 3}, 2.5,  1.0, 0.5, rig::kShroudClear},
      {"vertical shroud, foot inboard",      {-2, 1, -2, 3, 3}, 1.5,  1.0, 0.5, rig::kShroudCuts},
      {"vertical shroud aft of the clew",    {1, 1, 1, 3, 3},   0.5,  1.0, 0.5, rig::kShroudClear},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto sp = foot_state(r.y_clew, 31);
    State& s = *sp;
    set_shroud(s, r.shroud);
    s.shapej.DJCUR = r.depth;
    s.geom.JNY = r.jny;
    int flag = 99;
    rig::SHROUD(s, kEps, flag);
    EXPECT_EQ(flag, r.flag);
  }
}

// Straight feet of real boats, in m.  A 108 % jib of a 9 m boat, clewed 0.27 m ahead of shrouds
// whose chainplates stand 1.0 m out and 0.28 m aft of the mast, never reaches them; a 150 %
// genoa of a 9 m boat passes its shroud three quarters along the foot, well outboard, or inboard
// when sheeted hard in.
TEST(Shroud, StraightFootOfRealBoats) {
  struct Row {
    const char* name;
    double xtack, hb;
    double clew_x, clew_y, clew_z, depth, jny;
    Shroud shroud;
    int flag;
  };
  // clang-format off
  const Row rows[] = {
      {"jib clewed ahead of the shroud", -3.41, 1.1, 0.0128, 0.986, -0.532, 0.502, 0.931,
       {0.284, 1.0, 0.258, 0.926, 5.2}, rig::kShroudClear},
      {"genoa outboard of the shroud",   -3.22, 1.0, 1.163,  1.606, -0.459, 0.749, 0.909,
       {0.0346, 0.9, 0.0309, 0.822, 4.0}, rig::kShroudClear},
      {"genoa sheeted inside the shroud", -3.22, 1.0, 1.163, 0.3,   -0.459, 0.0,   0.909,
       {0.0346, 0.9, 0.0309, 0.822, 4.0}, rig::kShroudCuts},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto sp = make_state();
    State& s = *sp;
    s.geom.XTACK = r.xtack;
    s.geom.HB = r.hb;
    s.geom.NCLEW = 31;
    s.shapej.CLEW(1) = r.clew_x;
    s.shapej.CLEW(2) = r.clew_y;
    s.shapej.CLEW(3) = r.clew_z;
    s.shapej.DJCUR = r.depth;
    s.geom.JNY = r.jny;
    set_shroud(s, r.shroud);
    int flag = 99;
    rig::SHROUD(s, kEps, flag);
    EXPECT_EQ(flag, r.flag);
  }
}

// Foot polyline (stations cut by the foot) on the cubic y(x) = (x + 4)/2 + 0.05 (x + 4) x (x + 1)
// with the straight side view z(x) = -1 + (x + 4)/2; the shroud from (-3, 1) crosses it at x = -2
// where the foot stands y(-2) = 1.2 out and the shroud 1 + (yshr - 1)/4.
TEST(Shroud, FootPolylineFittedAndCrossed) {
  auto foot_y = [](double x) { return 0.5 * (x + 4) + 0.05 * (x + 4) * x * (x + 1); };
  auto foot_z = [](double x) { return -1 + 0.5 * (x + 4); };
  struct Row {
    const char* name;
    int nclew;
    Shroud shroud;
    int flag;
  };
  // clang-format off
  const Row rows[] = {
      {"four points, shroud outboard",  30, {-3, 1, 1, 3.0, 3},  rig::kShroudCuts},
      {"four points, foot outboard",    30, {-3, 1, 1, 1.6, 3},  rig::kShroudClear},
      {"four points, foot just inside", 30, {-3, 1, 1, 1.84, 3}, rig::kShroudCuts},
      {"ten points",                    24, {-3, 1, 1, 1.6, 3},  rig::kShroudClear},
      {"ten points, cut",               24, {-3, 1, 1, 2.0, 3},  rig::kShroudCuts},
      {"fourteen points",               20, {-3, 1, 1, 1.6, 3},  rig::kShroudClear},
      {"shroud aft of the whole foot",  30, {10, 1, 14, 3.0, 3}, rig::kShroudClear},
      {"vertical shroud",               30, {-2, 1, -2, 1.6, 3}, rig::kShroudClear},
      {"vertical shroud, cut",          30, {-2, 1, -2, 2.0, 3}, rig::kShroudCuts},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto sp = foot_state(foot_y(0), r.nclew);
    State& s = *sp;
    set_shroud(s, r.shroud);
    const int n = 34 - r.nclew;
    for (int p = 2; p < n; ++p) {  // interior points spread between tack and clew
      const double x = -4.0 * (p - 1.0) / (n - 1.0);
      s.flowm.FPX(p) = x;
      s.flowm.FPY(p) = foot_y(x);
      s.flowm.FPZ(p) = foot_z(x);
    }
    int flag = 99;
    rig::SHROUD(s, kEps, flag);
    EXPECT_EQ(flag, r.flag);
    // The test closes the polyline with the clew and the tack.
    EXPECT_EQ(s.flowm.FPX(1), 0.0);
    EXPECT_EQ(s.flowm.FPY(1), foot_y(0));
    EXPECT_EQ(s.flowm.FPX(n), -4.0);
    EXPECT_EQ(s.flowm.FPZ(n), -1.0);
  }
}

}  // namespace
}  // namespace kvn
