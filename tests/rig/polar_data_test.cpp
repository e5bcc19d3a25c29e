// Invariants of the compiled-in section polar tables: the measured reference curves and offsets
// as published, the relations between the abscissae, the first points, the ranges and the
// chordwise profiles.
#include "rig/polar_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using kvn::rig::polar_data;
using kvn::rig::PolarData;

// Published values carry at most six decimals and are stored as written: compare exactly.
void expect_row(const std::vector<double>& want, const std::function<double(int)>& got,
                const std::string& what) {
  for (int p = 1; p <= static_cast<int>(want.size()); ++p) {
    SCOPED_TRACE(what + " point " + std::to_string(p));
    EXPECT_EQ(got(p), want[p - 1]);
  }
}

TEST(PolarData, ReferenceCurvesAreHeldExactly) {
  const PolarData& d = polar_data();
  // clang-format off
  // Family A at Re 1e6, chord-to-mast angle 5 degrees, d/c 0.06 (i = 4, j = 1, k = 2).
  expect_row({-0.009, 1.8, 3.5, 5.1, 6.7, 8.65, 10.7, 13.15, 14.8, 16, 17.3, 18.5, 20, 22},
             [&](int p) { return d.AALF(p, 4, 1, 2); }, "AALF");
  expect_row({0, 0.6779, 0.9798, 1.2599, 1.6201, 1.9509, 2.1399, 2.3078, 2.3547, 2.2948, 2.1064, 1.872, 1.6163, 1.34},
             [&](int p) { return d.ACL(p, 4, 1, 2); }, "ACL");
  expect_row({0.01786, 0.025, 0.030849, 0.040445, 0.055588, 0.076145, 0.095505, 0.127922, 0.150282, 0.165512, 0.180842, 0.189202, 0.211352, 0.234},
             [&](int p) { return d.ACD(p, 4, 1, 2); }, "ACD");
  expect_row({0, 0.06, 0.075, 0.09, 0.12, 0.141, 0.158, 0.18, 0.18, 0.18, 0.18, 0.18, 0.18, 0.18},
             [&](int p) { return d.ACAM(p, 4, 1, 2); }, "ACAM");
  // Families B, C, D at camber 3 %, Re 2e5 (m = 1, n = 1).
  expect_row({0, 1.3, 2.6, 3.9, 5.2, 6.5, 7.8, 9.1, 10.4, 11.7, 13, 14.3, 15.6, 16.9, 18.2, 19.5, 20.8, 23},
             [&](int p) { return d.BXR(p, 1, 1); }, "BXR");
  expect_row({0, 0.35, 0.6166, 0.7542, 0.8779, 0.9709, 1.0097, 0.9994, 1.003, 1.0188, 1.0449, 1.0775, 1.1147, 1.1543, 1.1955, 1.2368, 1.278, 1.34},
             [&](int p) { return d.BCL(p, 1, 1); }, "BCL");
  expect_row({0.014618, 0.022792, 0.038454, 0.062668, 0.095832, 0.137614, 0.180885, 0.220685, 0.259289, 0.298528, 0.337921, 0.377869, 0.418649, 0.460422, 0.503394, 0.546763, 0.59, 0.663},
             [&](int p) { return d.BCD(p, 1, 1); }, "BCD");
  expect_row({0, 1, 3.2, 5, 6.3, 6.9, 7.4, 7.9, 8.6, 9.3, 10, 11, 12, 13, 14.7, 16.4, 18.1, 20},
             [&](int p) { return d.CXR(p, 1, 1); }, "CXR");
  expect_row({0, 0.25, 0.585, 0.7762, 0.8958, 0.937, 0.9604, 0.9724, 0.9719, 0.9667, 0.9648, 0.9673, 0.9775, 0.9939, 1.0329, 1.0808, 1.133, 1.1943},
             [&](int p) { return d.CCL(p, 1, 1); }, "CCL");
  expect_row({0.01079, 0.00897, 0.01233, 0.02409, 0.04251, 0.05423, 0.06569, 0.07866, 0.09796, 0.11336, 0.12786, 0.14815, 0.16702, 0.18512, 0.21488, 0.24308, 0.27034, 0.30064},
             [&](int p) { return d.CCD(p, 1, 1); }, "CCD");
  expect_row({0, 1.2, 2.4, 4.6, 5.4, 6.2, 6.8, 7.4, 7.8, 8.2, 8.8, 10, 11, 12.2, 13.6, 15.2, 17, 20},
             [&](int p) { return d.DXR(p, 1, 1); }, "DXR");
  expect_row({0, 0.42, 0.5605, 0.7885, 0.8653, 0.9299, 0.9669, 0.9902, 0.9971, 0.9976, 0.99, 0.9869, 0.9927, 1.009, 1.0376, 1.0795, 1.133, 1.2282},
             [&](int p) { return d.DCL(p, 1, 1); }, "DCL");
  expect_row({0.011067, 0.012967, 0.02018, 0.047921, 0.064732, 0.08449, 0.101302, 0.119549, 0.132094, 0.144463, 0.161365, 0.192731, 0.218257, 0.248536, 0.283941, 0.324567, 0.370366, 0.448551},
             [&](int p) { return d.DCD(p, 1, 1); }, "DCD");
  // clang-format on
}

TEST(PolarData, OffsetsAndNodesAsPublished) {
  const PolarData& d = polar_data();
  // clang-format off
  const double boff[5][10] = {
      {6.4, 6.4, 6.7, 7.5, 9.8, 12.2, 15.8, 18.35, 20.6, 23.4},
      {5.9, 5.9, 6, 6.8, 9.15, 11.4, 15.35, 17.95, 20.3, 23.3},
      {6.4, 6.5, 6.6, 6.8, 8.7, 11.1, 15, 17.45, 19.9, 22.3},
      {5.6, 5.6, 5.7, 6, 8.1, 10.55, 14.35, 17.25, 19.6, 22.4},
      {5.6, 5.6, 5.7, 6, 8.1, 10.55, 14.35, 17.25, 19.3, 22.8}};
  const double coff[5][9] = {
      {8.2, 9, 9.9, 10.9, 13, 15, 16.5, 17.7, 20},
      {8.2, 9.2, 10, 10.9, 12.8, 15, 16.8, 17.9, 20},
      {8.4, 9.4, 10.4, 11.1, 12.6, 15, 16.8, 17.9, 20},
      {8.5, 10, 10.9, 11.9, 12.6, 15, 16.8, 18.1, 20},
      {8.5, 10, 10.9, 11.9, 13, 15, 16.8, 18.1, 20}};
  const double doff[4][6] = {
      {7.9, 8.1, 9.1, 11, 15.2, 17.9},
      {7.9, 8.2, 9.2, 10.6, 14.6, 18},
      {8, 8.4, 9.2, 10.2, 13.8, 17},
      {8, 8.5, 9.4, 10.3, 13.8, 16.6}};
  const double relog[6] = {4.84509804, 5.3010299957, 5.6020599913, 6, 6.4771212547, 6.9542425094};
  const double adcn[5] = {0.027, 0.06, 0.1, 0.2, 0.5};
  // clang-format on
  for (int n = 1; n <= 5; ++n)
    for (int m = 1; m <= 10; ++m) EXPECT_EQ(d.BOFF(m, n), boff[n - 1][m - 1]) << m << "," << n;
  for (int n = 1; n <= 5; ++n)
    for (int m = 1; m <= 9; ++m) EXPECT_EQ(d.COFF(m, n), coff[n - 1][m - 1]) << m << "," << n;
  for (int n = 1; n <= 4; ++n)
    for (int m = 1; m <= 6; ++m) EXPECT_EQ(d.DOFF(m, n), doff[n - 1][m - 1]) << m << "," << n;
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(d.RELOG(i), relog[i - 1]);
  // The stored nodes are the logarithms of 7e4 .. 9e6 cut to the printed decimals.
  const double re[6] = {7e4, 2e5, 4e5, 1e6, 3e6, 9e6};
  for (int i = 1; i <= 6; ++i) EXPECT_NEAR(d.RELOG(i), std::log10(re[i - 1]), 1e-8);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(d.ADCN(k), adcn[k - 1]);
}

TEST(PolarData, MastShiftAndScale) {
  const PolarData& d = polar_data();
  // At d/c 0.06 the table angle is the section's own angle.
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 6; ++i) {
      EXPECT_EQ(d.AQSH(i, j, 2), 0.0);
      EXPECT_EQ(d.AQSC(i, j, 2), 1.0);
    }
  // Corners and extremes of the published tables, (i, j, k) -> value.
  struct Entry {
    int i, j, k;
    double sh, sc;
  };
  // clang-format off
  const Entry entries[] = {
      {1, 1, 1, 0.05, 0.8},  {3, 1, 1, 0.6, 0.7},   {6, 4, 1, -0.9, 0.95},
      {6, 2, 3, 0.67, 1.05}, {2, 4, 4, 1.55, 3},    {1, 2, 4, 2.6, 1.87},
      {6, 2, 5, 4, 1.3},     {4, 4, 5, -2.5, 2.2},  {1, 1, 5, 2, 2.4},  {6, 4, 5, -1, 2.2}};
  // clang-format on
  for (const Entry& e : entries) {
    SCOPED_TRACE(std::to_string(e.i) + "," + std::to_string(e.j) + "," + std::to_string(e.k));
    EXPECT_EQ(d.AQSH(e.i, e.j, e.k), e.sh);
    EXPECT_EQ(d.AQSC(e.i, e.j, e.k), e.sc);
  }
  double shlo = 1e9, shhi = -1e9, sclo = 1e9, schi = -1e9;
  for (int k = 1; k <= 5; ++k)
    for (int j = 1; j <= 4; ++j)
      for (int i = 1; i <= 6; ++i) {
        shlo = std::min(shlo, d.AQSH(i, j, k));
        shhi = std::max(shhi, d.AQSH(i, j, k));
        sclo = std::min(sclo, d.AQSC(i, j, k));
        schi = std::max(schi, d.AQSC(i, j, k));
      }
  EXPECT_EQ(shlo, -2.5);
  EXPECT_EQ(shhi, 4.0);
  EXPECT_EQ(sclo, 0.7);
  EXPECT_EQ(schi, 3.0);
}

TEST(PolarData, FamilyACurves) {
  const PolarData& d = polar_data();
  for (int k = 1; k <= 5; ++k)
    for (int j = 1; j <= 4; ++j)
      for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE("curve " + std::to_string(i) + "," + std::to_string(j) + "," +
                     std::to_string(k));
        // Zero lift and zero camber at the first point.
        EXPECT_GE(d.ACL(1, i, j, k), -0.0002);
        EXPECT_LE(d.ACL(1, i, j, k), 0.0001);
        EXPECT_EQ(d.ACAM(1, i, j, k), 0.0);
        const double last = d.ACAM(14, i, j, k);
        EXPECT_TRUE(last == 0.12 || last == 0.15 || last == 0.18) << last;
        EXPECT_GE(d.AALF(1, i, j, k), -10.34);
        EXPECT_LE(d.AALF(1, i, j, k), 1.322);
        EXPECT_GE(d.AALF(14, i, j, k), 16.555);
        EXPECT_LE(d.AALF(14, i, j, k), 67.65);
        for (int p = 1; p <= 14; ++p) {
          if (p > 1) {
            EXPECT_GT(d.AALF(p, i, j, k), d.AALF(p - 1, i, j, k)) << "point " << p;
            EXPECT_GE(d.ACAM(p, i, j, k), d.ACAM(p - 1, i, j, k)) << "point " << p;
          }
          EXPECT_LE(d.ACL(p, i, j, k), 2.8045) << "point " << p;
          EXPECT_GE(d.ACD(p, i, j, k), 0.00913) << "point " << p;
          EXPECT_LE(d.ACD(p, i, j, k), 0.584248) << "point " << p;
          EXPECT_GE(d.ACAM(p, i, j, k), 0.0);
          EXPECT_LE(d.ACAM(p, i, j, k), last);
        }
      }
}

// One headsail family seen through accessors, so that one test body covers B, C and D.
struct Family {
  const char* name;
  int ncam, nre;
  double xr_end, cl_max, cd_min, cd_max;
  std::function<double(int, int, int)> xr, xg, cl, cd;
  std::function<double(int, int)> off;
};

std::vector<Family> families(const PolarData& d) {
  // clang-format off
  return {
      {"B", 10, 5, 23, 2.75, 0.008738, 0.666521,
       [&](int p, int m, int n) { return d.BXR(p, m, n); }, [&](int p, int m, int n) { return d.BXG(p, m, n); },
       [&](int p, int m, int n) { return d.BCL(p, m, n); }, [&](int p, int m, int n) { return d.BCD(p, m, n); },
       [&](int m, int n) { return d.BOFF(m, n); }},
      {"C", 9, 5, 20, 2.2477, 0.00215, 0.30838,
       [&](int p, int m, int n) { return d.CXR(p, m, n); }, [&](int p, int m, int n) { return d.CXG(p, m, n); },
       [&](int p, int m, int n) { return d.CCL(p, m, n); }, [&](int p, int m, int n) { return d.CCD(p, m, n); },
       [&](int m, int n) { return d.COFF(m, n); }},
      {"D", 6, 4, 20, 2.28, 0.005762, 0.449613,
       [&](int p, int m, int n) { return d.DXR(p, m, n); }, [&](int p, int m, int n) { return d.DXG(p, m, n); },
       [&](int p, int m, int n) { return d.DCL(p, m, n); }, [&](int p, int m, int n) { return d.DCD(p, m, n); },
       [&](int m, int n) { return d.DOFF(m, n); }},
  };
  // clang-format on
}

TEST(PolarData, HeadsailCurves) {
  const PolarData& d = polar_data();
  for (const Family& f : families(d)) {
    for (int n = 1; n <= f.nre; ++n)
      for (int m = 1; m <= f.ncam; ++m) {
        SCOPED_TRACE(std::string(f.name) + " curve " + std::to_string(m) + "," +
                     std::to_string(n));
        EXPECT_EQ(f.xr(1, m, n), 0.0);
        EXPECT_EQ(f.xr(18, m, n), f.xr_end);
        EXPECT_EQ(f.cl(1, m, n), 0.0);
        for (int p = 1; p <= 18; ++p) {
          // Zero lift lies at the geometric angle -OFF: the relation holds to the last bit.
          EXPECT_EQ(f.xg(p, m, n), f.xr(p, m, n) - f.off(m, n)) << "point " << p;
          if (p > 1) {
            EXPECT_GT(f.xr(p, m, n), f.xr(p - 1, m, n)) << "point " << p;
            EXPECT_GT(f.xg(p, m, n), f.xg(p - 1, m, n)) << "point " << p;
          }
          EXPECT_GE(f.cl(p, m, n), 0.0) << "point " << p;
          EXPECT_LE(f.cl(p, m, n), f.cl_max) << "point " << p;
          EXPECT_GE(f.cd(p, m, n), f.cd_min) << "point " << p;
          EXPECT_LE(f.cd(p, m, n), f.cd_max) << "point " << p;
        }
      }
  }
}

TEST(PolarData, GeometricAbscissaeSpanThePublishedRanges) {
  const PolarData& d = polar_data();
  struct Span {
    const char* name;
    double lo, hi;
  };
  const Span spans[] = {{"B", -23.4, 17.4}, {"C", -20, 11.8}, {"D", -18, 12.1}};
  const auto fams = families(d);
  for (std::size_t f = 0; f < fams.size(); ++f) {
    SCOPED_TRACE(spans[f].name);
    double lo = 1e9, hi = -1e9;
    for (int n = 1; n <= fams[f].nre; ++n)
      for (int m = 1; m <= fams[f].ncam; ++m) {
        lo = std::min(lo, fams[f].xg(1, m, n));
        hi = std::max(hi, fams[f].xg(18, m, n));
      }
    // Sums of decimals: equal to the published ends up to rounding of the subtraction.
    constexpr double kRounding = 1e-12;
    EXPECT_NEAR(lo, spans[f].lo, kRounding);
    EXPECT_NEAR(hi, spans[f].hi, kRounding);
  }
}

TEST(PolarData, MeanLineProfiles) {
  const PolarData& d = polar_data();
  // The parabolic mean line is 4 x (1 - x) at its stations, to the printed digits.
  constexpr double kPrinted = 6e-9;
  for (int k = 1; k <= 21; ++k) {
    const double x = d.PARX(k);
    EXPECT_NEAR(d.PARY(k), 4.0 * x * (1.0 - x), kPrinted) << "station " << k;
    // Symmetric about mid-chord; the published stations are symmetric to about 1e-8.
    constexpr double kStationDigits = 2e-8;
    EXPECT_NEAR(d.PARX(k) + d.PARX(22 - k), 1.0, kStationDigits) << "station " << k;
  }
  // Every profile runs from the leading edge (0, 0) to the trailing edge (1, 0), increasing in x.
  for (int k = 2; k <= 21; ++k) {
    EXPECT_GT(d.PROFX(k), d.PROFX(k - 1));
    EXPECT_GT(d.PARX(k), d.PARX(k - 1));
  }
  EXPECT_EQ(d.PROFX(1), 0.0);
  EXPECT_EQ(d.PROFX(21), 1.0);
  EXPECT_EQ(d.PARX(11), 0.5);
  auto argmax = [](const std::function<double(int)>& y) {
    int best = 1;
    for (int k = 2; k <= 21; ++k)
      if (y(k) > y(best)) best = k;
    return best;
  };
  EXPECT_EQ(argmax([&](int k) { return d.PROFY(k); }), 8);
  EXPECT_EQ(d.PROFY(8), 1.0);
  EXPECT_EQ(d.PROFX(8), 0.3228502186);
  // The headsail mean lines move their maximum from station 11 (column 1) to station 8 (column 6)
  // and are normalised to 1 at their true maximum, which may fall between two stations.
  const int peak[6] = {11, 11, 10, 9, 9, 8};
  for (int c = 1; c <= 6; ++c) {
    SCOPED_TRACE("JMEAN column " + std::to_string(c));
    EXPECT_EQ(d.JMEAN(1, c), 0.0);
    EXPECT_EQ(d.JMEAN(21, c), 0.0);
    EXPECT_EQ(argmax([&](int k) { return d.JMEAN(k, c); }), peak[c - 1]);
    constexpr double kBetweenStations = 3e-3;
    EXPECT_NEAR(d.JMEAN(peak[c - 1], c), 1.0, kBetweenStations);
  }
}

}  // namespace
