// Spike repair of solution vectors and the least-squares parabola over the stations.
#include <gtest/gtest.h>

#include <cmath>

#include "solver/spikes.h"

namespace kvn::solver {
namespace {

constexpr double kExact = 1e-12;
constexpr double S = 1.0;  // velocity scale: smooth below 0.12, spike above 0.5

// Every block a straight line with slopes well below S.
Sol straight_vector() {
  Sol x;
  for (int m = 1; m <= 31; ++m) {
    x(m) = 0.5 + 0.02 * m;
    x(31 + m) = -0.3 + 0.01 * m;
    x(62 + m) = 0.1 - 0.015 * m;
    x(93 + m) = 0.2 + 0.005 * m;
  }
  return x;
}

TEST(Despik, StraightLinesAreLeftAlone) {
  const Sol x = straight_vector();
  Sol y;
  int n = -1;
  DESPIK(x, y, S, n, 32, 31);
  EXPECT_EQ(n, 0);
  for (int k = 1; k <= 124; ++k) EXPECT_NEAR(y(k), x(k), kExact) << "k = " << k;
}

TEST(Despik, OutlierIsBridgedAndCountedWhenLarge) {
  // An outlier of size delta at station 10 of one block goes back onto the line through 9 and
  // 11; it counts when delta > 0.5 S.  Headsail outliers at stations >= M are not counted.
  // clang-format off
  const struct { const char* what; int block; double delta; int M; int spikes; } cases[] = {
    {"main W, small",              0,  0.2, 32, 0},
    {"main W, large",              0,  0.8, 32, 1},
    {"main U, large negative",    62, -0.9, 32, 1},
    {"jib W, large",              31,  0.7, 32, 1},
    {"jib U, large, in shadow",   93,  0.7, 10, 0},
    {"jib U, large, above shadow",93,  0.7, 11, 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Sol clean = straight_vector();
    Sol x = clean;
    x(c.block + 10) += c.delta;
    Sol y;
    int n = -1;
    DESPIK(x, y, S, n, c.M, 31);
    EXPECT_EQ(n, c.spikes);
    for (int k = 1; k <= 124; ++k) EXPECT_NEAR(y(k), clean(k), kExact) << "k = " << k;
    EXPECT_EQ(x(c.block + 10), clean(c.block + 10) + c.delta);  // input untouched
  }
}

TEST(Despik, WideBridgeAnchoredOnAStationNearIt) {
  // Stations 10 and 12 jump by +0.8, station 11 stays near the line: the bridge from 9 to 13
  // is anchored at 11 and both jumps count.
  const Sol clean = straight_vector();
  Sol x = clean;
  x(10) += 0.8;
  x(12) += 0.8;
  x(11) += 0.05;
  Sol y;
  int n = -1;
  DESPIK(x, y, S, n, 32, 31);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(y(11), x(11));
  EXPECT_NEAR(y(10), 0.5 * (x(9) + x(11)), kExact);
  EXPECT_NEAR(y(12), 0.5 * (x(11) + x(13)), kExact);
}

TEST(Despik, BridgeArithmeticDecidesTheAnchorTie) {
  // A bridge from station 3 to station 10 over spikes of 2 S at 4, 5, 7 and 9; stations 6 and 8
  // lie exactly on the bridge as x(L) + ((m - L)(x(j-1) - x(L)))/(j - 1 - L) rounds it, so both
  // are off it by 0 and the tie goes to the first, station 6.  Forming the slope first rounds
  // station 6 one unit in the last place away (station 8 not), which would move the anchor.
  const double a = 0.3873, b = 0.0127;  // x(3) and x(10)
  auto bridge = [](double xl, double xr, int m, int l, int r) {
    return xl + ((m - l) * (xr - xl)) / (r - l);
  };
  ASSERT_NE(bridge(a, b, 6, 3, 10), a + 3 * ((b - a) / 7)) << "the two orders must differ at 6";
  ASSERT_EQ(bridge(a, b, 8, 3, 10), a + 5 * ((b - a) / 7)) << "and agree at 8";
  Sol x = straight_vector();
  const double slope = (b - a) / 7;
  for (int m = 1; m <= 31; ++m) x(m) = m <= 3 ? a + (m - 3) * slope : b + (m - 10) * slope;
  for (int m : {4, 7}) x(m) += 2.0;
  for (int m : {5, 9}) x(m) -= 2.0;
  x(6) = bridge(a, b, 6, 3, 10);
  x(8) = bridge(a, b, 8, 3, 10);

  Sol y;
  int n = -1;
  DESPIK(x, y, S, n, 32, 31);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(y(6), x(6)) << "station 6 anchors the bridge";
  for (int m : {4, 5}) EXPECT_EQ(y(m), bridge(a, x(6), m, 3, 6)) << "m = " << m;
  for (int m : {7, 8, 9}) EXPECT_EQ(y(m), bridge(x(6), b, m, 6, 10)) << "m = " << m;
  for (int m : {1, 2, 3, 10, 11, 31}) EXPECT_EQ(y(m), x(m)) << "m = " << m;
}

TEST(Despik, HeadAndTailRepairs) {
  // A kinked head goes onto the line of the first smooth stretch; a kinked foot is extrapolated
  // from the last good station.
  const Sol clean = straight_vector();
  Sol x = clean;
  x(1) += 0.9;     // head of main W
  x(63 + 30) += 0.6;  // foot (station 31) of main U
  Sol y;
  int n = -1;
  DESPIK(x, y, S, n, 32, 31);
  for (int k = 1; k <= 124; ++k) EXPECT_NEAR(y(k), clean(k), kExact) << "k = " << k;
  EXPECT_EQ(n, 1);  // the head line is repaired without counting; the foot counts
}

TEST(Despik, HeadsailBelowTheClewFallsToZero) {
  const Sol clean = straight_vector();
  Sol y;
  int n = -1;
  DESPIK(clean, y, S, n, 32, 26);
  EXPECT_EQ(n, 0);
  for (int m = 27; m <= 31; ++m) {
    SCOPED_TRACE(m);
    EXPECT_NEAR(y(31 + m), clean(31 + 26) * (31 - m) / 5.0, kExact);
    EXPECT_NEAR(y(93 + m), clean(93 + 26) * (31 - m) / 5.0, kExact);
  }
  EXPECT_EQ(y(31 + 31), 0.0);
  EXPECT_EQ(y(31), clean(31));  // mainsail untouched
}

TEST(Despik, NowhereSmoothBlockBecomesALine) {
  // Alternating values never give a smooth difference: stations 1..3 stay and the rest lie on
  // the line through station 3 with the slope x(3) - x(2).
  Sol x = straight_vector();
  for (int m = 1; m <= 31; ++m) x(m) = (m % 2 ? 0.4 : -0.4);
  Sol y;
  int n = -1;
  DESPIK(x, y, S, n, 32, 31);
  for (int m = 1; m <= 3; ++m) EXPECT_EQ(y(m), x(m));
  int moved = 0;
  for (int m = 4; m <= 31; ++m) {
    const double line = x(3) + (m - 3) * (x(3) - x(2));
    EXPECT_NEAR(y(m), line, kExact) << "m = " << m;
    if (std::abs(line - x(m)) > 0.5) ++moved;
  }
  EXPECT_EQ(n, moved);
}

TEST(Quadft, RecoversAParabola) {
  Station X;
  double Y[31];
  for (int i = 1; i <= 31; ++i) {
    X(i) = i;
    Y[i - 1] = 2.0 * i * i - 3.0 * i + 1.0;
  }
  double c2, c1, c0;
  QUADFT(X, Y, c2, c1, c0);
  EXPECT_NEAR(c2, 2.0, 1e-10);
  EXPECT_NEAR(c1, -3.0, 1e-9);
  EXPECT_NEAR(c0, 1.0, 1e-8);
}

TEST(Quadft, LeastSquaresResidualIsOrthogonalToTheBasis) {
  // For noisy data the residual of a least-squares parabola is orthogonal to 1, i and i^2.
  Station X;
  double Y[31];
  for (int i = 1; i <= 31; ++i) {
    X(i) = i;
    Y[i - 1] = std::sin(0.7 * i) + 0.01 * i * i;
  }
  double c2, c1, c0;
  QUADFT(X, Y, c2, c1, c0);
  double r0 = 0, r1 = 0, r2 = 0;
  for (int i = 1; i <= 31; ++i) {
    const double r = Y[i - 1] - ((c2 * i + c1) * i + c0);
    r0 += r;
    r1 += r * i;
    r2 += r * i * i;
  }
  EXPECT_NEAR(r0, 0.0, 1e-9);
  EXPECT_NEAR(r1, 0.0, 1e-8);
  EXPECT_NEAR(r2, 0.0, 1e-6);
}

}  // namespace
}  // namespace kvn::solver
