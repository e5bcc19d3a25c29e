// Steepest-descent refinement of the trim: one-sided difference quotients, a short line search
// along the negative gradient within the bounds, and one parabola step.
#include <algorithm>
#include <cmath>

#include "optimiser/boxopt.h"

namespace kvn::optimiser {

namespace {

constexpr double kDiffSteps[3] = {0.005, 0.0005, 0.00005};  // difference steps, largest first
constexpr double kDirLength = 0.1;    // length of the descent direction
constexpr double kFirstStep = 0.001;  // first line-search step, and the forward increment
constexpr double kForwardEnd = 0.01;  // forward trials stop here unless they keep improving
constexpr double kHalvingEnd = 1e-5;  // halving trials stop below this step

double clip(const State& s, int i, double v) {
  return std::min(s.xbound.U(i), std::max(s.xbound.L(i), v));
}

}  // namespace

void CLIPX(State& s) {
  for (int i = 1; i <= 4; ++i) s.trim.X(i) = clip(s, i, s.trim.X(i));
}

void TRIMSD(State& s, const Objective& obj, double& F) {
  Vec4& X = s.trim.X;
  Vec4& XBST = s.box.XBST;
  Vec4& XBASE = s.box.XBASE;
  Vec4& GRD = s.box.GRD;
  Vec3& STEP = s.box.STEP;

  XBST = X;
  XBASE = X;
  const double F0 = s.trim.FBEST;
  double Fb = s.trim.FBEST;

  // One objective call at X; true when the trial counts: no failure, no more spikes than the
  // fewest of any best point, and a value that is a number.
  auto trial_counts = [&] {
    int ISPIKE = 0;
    int IFLAG = 0;
    obj(s, ISPIKE, F, IFLAG);
    return IFLAG == 0 && ISPIKE <= s.trim.ISPMIN && std::isfinite(F);
  };
  // Moves X(i) to v within the bounds; true when the bounds cut the step of nominal size h short
  // (a shortfall from rounding alone does not count).
  auto blocked_at = [&](int i, double xi, double v, double h) {
    X(i) = v;
    CLIPX(s);
    return X(i) != v && std::fabs(X(i) - xi) < h;
  };

  // Difference quotients.
  for (int i = 1; i <= 4; ++i) {
    const double xi = X(i);
    bool counted = false;
    for (double h : kDiffSteps) {
      if (blocked_at(i, xi, xi - h, h)) break;
      if (trial_counts()) {
        counted = true;
        break;
      }
    }
    bool forward_blocked = false;
    if (!counted) {
      for (double h : kDiffSteps) {
        if (blocked_at(i, xi, xi + h, h)) {
          forward_blocked = true;
          break;
        }
        if (trial_counts()) {
          counted = true;
          break;
        }
      }
      if (forward_blocked) {
        GRD(i) = 0.0;
        X(i) = xi;
        continue;
      }
      if (!counted) {
        // Six failed trials: give up with the best point so far.
        X = XBST;
        return;
      }
    }
    const double d = X(i) - xi;
    GRD(i) = (F - F0) / d;
    if (F < Fb) {
      Fb = F;
      XBST = X;
    }
    X(i) = xi;
  }

  // Direction.
  double G = 0.0;
  for (int i = 1; i <= 4; ++i) G += GRD(i) * GRD(i);
  if (G == 0.0 || !std::isfinite(G)) {
    X = XBST;
    return;
  }
  for (int i = 1; i <= 4; ++i) GRD(i) = kDirLength * GRD(i) / std::sqrt(G);

  // Line search.
  STEP(1) = STEP(2) = STEP(3) = 0.0;
  double F1 = 0.0;
  double F3 = 0.0;
  double step = kFirstStep;
  XBASE = XBST;
  double Fr = Fb;
  auto trial_at = [&](double sv) {
    for (int i = 1; i <= 4; ++i) X(i) = clip(s, i, XBASE(i) - sv * GRD(i));
    return trial_counts();
  };
  auto improve = [&] {
    F1 = Fb;
    Fb = F;
    XBST = X;
    Fr = s.trim.FBEST;
    STEP(1) = STEP(2);
    STEP(2) = step;
  };
  auto note_third = [&](bool counts) {
    if (counts && F < F3) {
      STEP(3) = step;
      F3 = F;
    }
  };

  bool counts = trial_at(step);
  if (counts && F < Fb) {
    improve();
    for (;;) {
      step += kFirstStep;
      counts = trial_at(step);
      if (counts && F < Fr) {
        improve();
        continue;
      }
      note_third(counts);
      if (!(step < kForwardEnd)) break;
    }
  } else {
    do {
      step /= 2.0;
      counts = trial_at(step);
      if (counts && F < Fr)
        improve();
      else
        note_third(counts);
    } while (step > kHalvingEnd);
  }

  // Parabola through (s1, F1), (s2, Fb), (s3, F3).
  if (STEP(1) != STEP(2) && STEP(3) != 0.0) {
    const double s1 = STEP(1), s2 = STEP(2), s3 = STEP(3);
    const double F2 = Fb;
    const double d12 = (F1 - F2) / (s1 - s2);
    const double d23 = (F2 - F3) / (s2 - s3);
    const double a = (d12 - d23) / ((s1 * s1 - s2 * s2) / (s1 - s2) - (s2 * s2 - s3 * s3) / (s2 - s3));
    if (a > 0.0 && std::isfinite(a)) {
      const double bq = (F1 - F2 - (s1 * s1 - s2 * s2) * a) / (s1 - s2);
      const double smin = 0.5 * bq / (-a);
      if (std::isfinite(smin)) {
        int ISPIKE = 0;
        int IFLAG = 0;
        for (int i = 1; i <= 4; ++i) X(i) = clip(s, i, XBASE(i) - smin * GRD(i));
        obj(s, ISPIKE, F, IFLAG);
        // A failed evaluation's placeholder value is no result.
        if (IFLAG == 0 && F < Fr) XBST = X;
      }
    }
  }
  X = XBST;
}

}  // namespace kvn::optimiser
