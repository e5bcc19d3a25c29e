// Deck-gap, swept-strip and slot factors against their limiting cases.
#include "rig/factors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kvn::rig {
namespace {

constexpr double kPi = 3.141592653589793;

TEST(DeckGap, LimitsAndBranchJoin) {
  const double b = 10.0, S = 25.0;
  // No gap: the foot is fully mirrored.
  DeckGap d0 = deck_gap(0.0, b, S);
  EXPECT_DOUBLE_EQ(d0.F, 1.0);
  EXPECT_DOUBLE_EQ(d0.MIR, 0.0);
  EXPECT_DOUBLE_EQ(d0.FF, 1.0);
  EXPECT_DOUBLE_EQ(d0.AR, 2.0 * b * b / S);
  // No span (x = 1): log10 x = 0, half the mirror effect, no foot vortex.
  DeckGap d1 = deck_gap(2.0, 0.0, S);
  EXPECT_DOUBLE_EQ(d1.F, 0.5);
  EXPECT_DOUBLE_EQ(d1.MIR, 1.0);
  EXPECT_DOUBLE_EQ(d1.FF, 0.0);
  // The two branches meet at x = 0.092174 to the five digits the constants carry.
  const double xj = 0.092174;
  const double below = deck_gap(xj * (1 - 1e-12), 1.0 - xj, S).F;
  const double above = deck_gap(xj, 1.0 - xj, S).F;
  EXPECT_NEAR(below, above, 2e-5);
  // F falls as the gap opens.
  double last = 1.0;
  for (double g : {0.01, 0.05, 0.2, 0.5, 1.0, 3.0}) {
    SCOPED_TRACE(g);
    const double F = deck_gap(g, 3.0, S).F;
    EXPECT_LT(F, last);
    EXPECT_GT(F, 0.5);
    last = F;
  }
}

TEST(SweptStrip, UnsweptStripOfLargeAspectRatioIsTwoDimensional) {
  // Strip in the middle of a very tall sail: no sweep, no end effect, lift factor 1.
  const SweptStrip w = swept_strip(0.0, 1.0, 1e4, 1e4, 1e9, 2.2);
  EXPECT_DOUBLE_EQ(w.CSW, 1.0);
  EXPECT_NEAR(w.LAM, 0.0, 1e-12);
  EXPECT_DOUBLE_EQ(w.SNP, 1.0);
  EXPECT_DOUBLE_EQ(w.EXP, 0.25);
  EXPECT_DOUBLE_EQ(w.OMN, 0.5);
  EXPECT_GT(std::abs(w.TNP), 1e15);  // tan(pi/2) as the arithmetic gives it
  EXPECT_NEAR(w.KLIFT, 1.0, 1e-12);
  EXPECT_NEAR(w.TRMUL, 1.0 / kPi, 1e-15);
}

TEST(SweptStrip, SpanwiseFunctionAtFootMiddleAndHead) {
  struct Case {
    const char* name;
    double zf, zh, lam;
  };
  // clang-format off
  const Case cases[] = {
      {"at the foot", 0.0,  1e5,  1.0},
      {"middle",      1e5,  1e5,  0.0},
      {"at the head", 1e5,  0.0, -1.0},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(swept_strip(0.2, 1.0, c.zf, c.zh, 6.0, 1.79).LAM, c.lam, 1e-5);
  }
}

TEST(SweptStrip, FiniteAspectRatioLowersLiftAndMatchesStoredFactorPath) {
  const SweptStrip w = swept_strip(0.15, 1.2, 3.0, 5.0, 4.0, 1.79);
  EXPECT_GT(w.KLIFT, 0.0);
  EXPECT_LT(w.KLIFT, 1.0);
  EXPECT_GE(w.TRMUL, 1.0 / kPi);
  // The force stage recomputes K from the stored factors; same inputs give the same factor.
  double q;
  EXPECT_DOUBLE_EQ(swept_lift_factor(1.79, w.CSW, 4.0, w.EXP, w.OMN, w.SNP, w.TNP, q), w.KLIFT);
  EXPECT_DOUBLE_EQ(std::max(2.0 - 1.0 / q, 1.0) / kPi, w.TRMUL);
}

TEST(SweptStrip, ExtremeSweepClipKeepsTangentFinite) {
  // At the foot (lambda = 1) a sweep of -2 rad drives n above 1; the clip stops it at 0.9999999.
  const SweptStrip w = swept_strip(-2.0, 1.0, 0.0, 1e5, 1e9, 2.2);
  EXPECT_NEAR(w.OMN, 1.0 - 0.9999999, 1e-15);
  EXPECT_TRUE(std::isfinite(w.TNP));
  EXPECT_TRUE(std::isfinite(w.KLIFT));
}

TEST(SlotWeight, LargestOnTheLineAndFallsOffLikeOneOverR) {
  EXPECT_DOUBLE_EQ(slot_weight_main(0.0, 2.0), 3.5);
  EXPECT_DOUBLE_EQ(slot_weight_jib(0.0, 2.0), 0.5);
  EXPECT_DOUBLE_EQ(slot_weight_jib(0.9, 2.0), 0.5);  // r below 0.5 is clipped
  for (double r : {0.6, 1.0, 2.5}) {
    SCOPED_TRACE(r);
    EXPECT_NEAR(slot_weight_jib(r * 3.0, 3.0), r - std::sqrt(r * r - 0.25), 1e-14);
    EXPECT_NEAR(slot_weight_main(r * 3.0, 3.0), 7.0 * (r - std::sqrt(r * r - 0.25)), 1e-13);
  }
  const double r = 1e4;
  EXPECT_NEAR(slot_weight_jib(r, 1.0) * 8.0 * r, 1.0, 1e-8);
  EXPECT_NEAR(slot_weight_main(r, 1.0) * 8.0 * r / 7.0, 1.0, 1e-8);
}

}  // namespace
}  // namespace kvn::rig
