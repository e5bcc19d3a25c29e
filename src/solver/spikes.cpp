// Spike repair of the flow solution: detection and bridging of spikes (DESPIK), and the
// least-squares parabola over the stations 1..31 (QUADFT).
#include "solver/spikes.h"

#include <algorithm>
#include <cmath>

namespace kvn::solver {

namespace {

// One spanwise block of DESPIK: x = input, y = output (both stations 1..n, 1-based pointers),
// returns the number of counted spikes; stations m >= M are repaired but not counted.
int despike_block(const double* xin, double* yout, int n, double S, int M) {
  const double T1 = 0.12 * S;  // a change of slope below this is smooth
  const double T2 = 0.5 * S;   // a station moved by more than this is a spike
  auto x = [&](int m) { return xin[m - 1]; };
  auto y = [&](int m) -> double& { return yout[m - 1]; };
  // Station m on the straight line from x(l) to x(r), the product formed before the division:
  // the rounding decides ties in the anchor choice below.
  auto line = [&](int m, int l, int r) { return x(l) + ((m - l) * (x(r) - x(l))) / (r - l); };
  FArray<double, 1, 30> d;
  for (int j = 1; j <= n - 1; ++j) d(j) = x(j + 1) - x(j);

  int count = 0;
  auto tally = [&](int m) {
    if (std::abs(y(m) - x(m)) > T2 && m < M) ++count;
  };

  // Smooth start from the head: the stations above it go on its straight line.
  int k = 1;
  for (int kk = 1; kk <= n - 2; ++kk) {
    if (std::abs(d(kk + 1) - d(kk)) < T1) {
      k = kk;
      if (kk >= 2) {
        for (int m = 1; m <= kk - 1; ++m) y(m) = x(kk) - (kk - m) * d(kk);
      }
      break;
    }
  }
  int L = k + 2;  // the last good station

  for (int j = L; j <= n - 1; ++j) {
    const bool smooth = std::abs(d(j) - d(j - 1)) < T1 && std::abs(d(j)) < S;
    if (smooth) {
      if (L < j - 2) {
        // Bridge L+1..j-2 by the straight line from x(L) to x(j-1).
        for (int m = L + 1; m <= j - 2; ++m) {
          y(m) = line(m, L, j - 1);
          tally(m);
        }
        // A bridged station that lies close to the bridge anchors it in two pieces.
        int anchor = 0;
        double best = T1;
        for (int m = L + 1; m <= j - 2; ++m) {
          const double off = std::abs(y(m) - x(m));
          if (off < best) {
            best = off;
            anchor = m;
          }
        }
        if (anchor != 0) {
          for (int m = L + 1; m <= anchor - 1; ++m) y(m) = line(m, L, anchor);
          y(anchor) = x(anchor);
          for (int m = anchor + 1; m <= j - 2; ++m) y(m) = line(m, anchor, j - 1);
        }
      }
      L = j + 1;
    } else if (j == n - 1) {
      // No smooth difference up to the last: extrapolate the tail from the last good station.
      for (int m = L + 1; m <= n; ++m) {
        y(m) = x(L) + (m - L) * d(L - 1);
        tally(m);
      }
      break;
    }
  }
  return count;
}

}  // namespace

void DESPIK(const Sol& XIN, Sol& XOUT, double S, int& NSPIKE, int M, int N) {
  for (int k = 1; k <= 124; ++k) XOUT(k) = XIN(k);
  NSPIKE = 0;
  // Mainsail blocks: all 31 stations, every spike counted.
  constexpr int kAllCounted = 32;
  NSPIKE += despike_block(XIN.ptr(1), XOUT.ptr(1), 31, S, kAllCounted);
  NSPIKE += despike_block(XIN.ptr(63), XOUT.ptr(63), 31, S, kAllCounted);
  // Headsail blocks: N stations; below them the values fall linearly to zero at the foot.
  for (int start : {32, 94}) {
    NSPIKE += despike_block(XIN.ptr(start), XOUT.ptr(start), N, S, M);
    if (N < 31) {
      const double yN = XOUT(start + N - 1);
      for (int m = N + 1; m <= 31; ++m) XOUT(start + m - 1) = yN * (31 - m) / (31 - N);
    }
  }
}

void QUADFT(const Station& X, const double* Y, double& C2, double& C1, double& C0) {
  // Closed-form normal equations for the abscissae 1..31: sum i = 496, sum i^2 = 10416; the
  // centred terms 2480, 79360, 2697744 and their determinant 392395520.
  double sy = 0, sxy = 0, sxxy = 0;
  for (int i = 1; i <= 31; ++i) {
    const double y = Y[i - 1];
    sy += y;
    sxy += X(i) * y;
    sxxy += X(i) * X(i) * y;
  }
  const double a = sxy - 496.0 * sy / 31.0;
  const double b = sxxy - 10416.0 * sy / 31.0;
  C1 = (2697744.0 * a - 79360.0 * b) / 392395520.0;
  C2 = (2480.0 * b - 79360.0 * a) / 392395520.0;
  C0 = (sy - 496.0 * C1 - 10416.0 * C2) / 31.0;
}

}  // namespace kvn::solver
