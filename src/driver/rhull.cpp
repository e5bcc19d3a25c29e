// Added hull and keel resistance with heel, from the Delft Systematic Yacht Hull Series regressions
// of the effective draft and of the change of wetted area.
#include <algorithm>
#include <cmath>

#include "driver/evaluation.h"

namespace kvn::driver {

namespace {

// Effective-draft regression Te/T = (A1 TCT + A2 TCT^2 + A3 BTC + A4 TAPERK) (B0 + B1 FN),
// rows at heel 0, 10, 20, 30 degrees; columns A1, A2, A3, A4, B0, B1.
// clang-format off
constexpr double kTeff[4][6] = {
    {3.7455, -3.6246, 0.0589, -0.0296, 1.2306, -0.7256},
    {4.4892, -4.8454, 0.0294, -0.0176, 1.4231, -1.2971},
    {3.9592, -3.9804, 0.0283, -0.0075, 1.545,  -1.5622},
    {3.4891, -2.9577, 0.025,  -0.0272, 1.4744, -1.3499},
};

// Change of wetted area in percent, s0 + (s1 + s2 BTC) BTC + s3 CM, rows at heel 5, 10, ..., 35
// degrees; columns s0, s1, s2, s3.
constexpr double kDswet[7][4] = {
    {-4.112,  0.054, -0.027, 6.329},
    {-4.522, -0.132, -0.077, 8.738},
    {-3.291, -0.389, -0.118, 8.949},
    { 1.85,  -1.2,   -0.109, 5.364},
    { 6.51,  -2.305, -0.066, 3.443},
    {12.334, -3.911,  0.024, 1.767},
    {14.648, -5.182,  0.102, 3.497},
};
// clang-format on

// A keel side force above this multiple of QAL cannot be carried: the keel is stalled.
constexpr double kStallRatio = 1.5;

// Te/T of table row i (1-based: heel 10 (i - 1) degrees).
double draft_row(const HULL& h, int i) {
  const double* r = kTeff[i - 1];
  return (r[0] * h.TCT + r[1] * h.TCT * h.TCT + r[2] * h.BTC + r[3] * h.TAPERK) * (r[4] + r[5] * h.FN);
}

// Wetted-area change of table row i (1-based: heel 5 i degrees), in percent.
double wet_row(const HULL& h, int i) {
  const double* r = kDswet[i - 1];
  return r[0] + (r[1] + r[2] * h.BTC) * h.BTC + r[3] * h.CM;
}

}  // namespace

void RHULL(const State& s, double PHID, double& RH, double& TE, int& IERR) {
  const HULL& h = s.hull;
  const double FY = s.cnst.FY;

  if (FY / h.QAL > kStallRatio) {
    IERR = kRhullStalled;
    return;
  }
  const double hd = std::fabs(PHID);

  // Effective draft: linear in heel between the 10-degree rows, the 20-30 line extended beyond 30.
  const int k = static_cast<int>(std::min(hd / 10.0, 2.0));
  const double t = hd / 10.0 - k;
  const double T1 = draft_row(h, k + 1);
  const double T2 = draft_row(h, k + 2);
  TE = T1 + t * (T2 - T1);

  // Induced resistance of the keel.
  const double Ri = std::max((FY / TE) * (FY / TE) / h.QT2, 0.0);

  // Wetted-area change: from 0 at zero heel to the 5-degree row, linear between rows, constant
  // from 35 degrees on.
  const int m = static_cast<int>(std::min(hd / 5.0, 7.0));
  double D;
  if (m == 0) {
    D = wet_row(h, 1) * hd / 5.0;
  } else if (m <= 6) {
    D = wet_row(h, m) + (hd / 5.0 - m) * (wet_row(h, m + 1) - wet_row(h, m));
  } else {
    D = wet_row(h, 7);
  }

  RH = Ri + 0.01 * h.RF * D;
  IERR = kRhullOk;
}

}  // namespace kvn::driver
