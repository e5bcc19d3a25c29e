// The solution strategy of the flow solver: preliminary solve of a run's first call, warm starts,
// the five start strategies, acceptance with spike cleaning (and one resume in the first call),
// smoothing by cubic fits over height, the warm-start store and the force stage.
#include <algorithm>
#include <cmath>

#include "solver/aero.h"
#include "solver/aero_steps.h"
#include "solver/broydn.h"

namespace kvn::solver {

namespace {

// Heel angles smaller than this (rad) are replaced by +kMinHeel: the mirror images need a heel.
constexpr double kMinHeel = 0.0005;
// Trailing lines leave the strips at this chord fraction in the preliminary solve and after it.
constexpr double kPrelimFrac = 0.58;
constexpr double kFinalFrac = 0.33;
// Step scales of the Broyden solves.
constexpr double kStepNormal = 10.0;
constexpr double kStepWide = 100.0;
constexpr double kStepNarrow = 1.0;
// Spike counts above which a solution is given up (first call: resumed once), or fails the call.
constexpr int kFirstCallSpikeLimit = 9;
constexpr int kSpikeLimit = 20;
// ISTRAT of a solution that came from a warm start; strategies are numbered 1..kStrategies.
constexpr int kWarmStart = 0;
constexpr int kStrategies = 5;
constexpr int kNoSolution = -1;
// Position of the headsail foot value of WIJIB in the solution vector.
constexpr int kJibFootW = 62;
// Smoothing pulls a value onto its cubic fit only when it is off the fit by more than this
// fraction of the velocity scale.
constexpr double kOutlierFrac = 0.2;

class Strategy {
 public:
  Strategy(State& s, AeroSteps& steps) : s_(s), st_(steps) {}

  void run(int& IERR, int& ISPIKE) {
    TRIM& t = s_.trim;
    IERR = kAeroOk;
    t.NCALL += 1;
    FIRST_ = (t.NCALL == 1);
    if (std::abs(s_.geom.PHI) < kMinHeel) s_.geom.PHI = kMinHeel;
    NJ_ = 31;

    if (FIRST_) preliminary();

    st_.SECTM(s_, kFinalFrac);
    st_.SECTJ(s_, kFinalFrac);
    // The spreader cuts into the headsail: the caller sees LFLAG; no solution, no forces.
    if (s_.cnst.LFLAG) return;
    NJ_ = std::min(s_.geom.NCLEW + 1, 31);
    st_.AICMAT(s_);

    int ISTRAT = kNoSolution;
    if (t.NCALL != 1 && warm_starts(ISPIKE)) ISTRAT = kWarmStart;
    int next = 1;
    for (;;) {
      if (ISTRAT == kNoSolution) {
        ISTRAT = strategies(next, ISPIKE);
        if (ISTRAT == kNoSolution) {
          IERR = kAeroFailed;
          return;
        }
      }
      accept(ISPIKE);
      if (FIRST_ && ISPIKE > kFirstCallSpikeLimit) {
        // Once per run: give the solution up and go on with the next strategy.
        FIRST_ = false;
        next = ISTRAT + 1;
        ISTRAT = kNoSolution;
        continue;
      }
      if (ISPIKE > kSpikeLimit) {
        IERR = kAeroFailed;
        return;
      }
      break;
    }

    smooth(ISPIKE);
    if (t.NCALL <= 6 && ISPIKE < t.ISPMIN) t.XSAVE = t.XSOL;
    st_.FORCES(s_);
  }

 private:
  // Solves X with the step scale STPMX from its current contents; true when converged.
  bool solve(Sol& X, double STPMX) {
    CHECK_ = 0;
    st_.BROYDN(s_, X, STPMX, CHECK_);
    return CHECK_ == kBroydenOk;
  }
  // Repairs X into XS_ with spike count n.
  void repair(const Sol& X, int& n) {
    st_.DESPIK(X, XS_, s_.wind.VSCALE, n, s_.wind.NJDECK, NJ_);
  }
  void relax() {
    st_.RELAXV(s_, WMS_, WJS_, UMS_, UJS_);
  }
  static void scale(Sol& X, const Sol& Y, double f) {
    for (int k = 1; k <= 124; ++k) X(k) = f * Y(k);
  }

  // The first call of a run solves once with the trailing lines at 0.58 chord and keeps the
  // repaired solution as the warm start of everything that follows.
  void preliminary() {
    TRIM& t = s_.trim;
    st_.SECTM(s_, kPrelimFrac);
    st_.SECTJ(s_, kPrelimFrac);
    if (s_.cnst.LFLAG) return;
    st_.AICMAT(s_);
    for (int i = 1; i <= 31; ++i) {
      WMS_(i) = 0.4 * s_.stripm.W0M(i);
      UMS_(i) = 0.05 * s_.stripm.W0M(i);
      WJS_(i) = 2.0 * s_.stripj.W0J(i) - 0.3 * s_.stripj.VAWJ(i);
      UJS_(i) = 0.15 * s_.stripj.VAWJ(i);
    }
    relax();
    if (!solve(t.XSOL, kStepNormal)) return;
    t.NCALL = 2;
    int discarded = 0;
    repair(t.XSOL, discarded);  // NJ_ is still 31 here
    t.XSAVE = XS_;
  }

  // Warm starts from the stored solutions; true when one converged.
  bool warm_starts(int& ISPIKE) {
    TRIM& t = s_.trim;
    t.XSOL = t.XSAVE;
    if (solve(t.XSOL, kStepNormal)) return true;
    scale(t.XSOL, t.XSAVE, 0.9);
    if (solve(t.XSOL, kStepNormal)) return true;
    repair(t.XSOL, ISPIKE);
    t.XSOL = XS_;
    if (solve(t.XSOL, kStepNormal)) return true;
    if (t.NCALL > 2) {
      t.XSOL = t.XHEEL;
      if (solve(t.XSOL, kStepNormal)) return true;
    }
    return false;
  }

  // Start strategies FIRSTK..5 in order; the number of the first that converged, or kNoSolution.
  int strategies(int firstk, int& ISPIKE) {
    TRIM& t = s_.trim;
    const STRIPM& m = s_.stripm;
    const STRIPJ& j = s_.stripj;
    const SPAN& sp = s_.span;
    for (int k = std::max(firstk, 1); k <= kStrategies; ++k) {
      bool ok = false;
      switch (k) {
        case 1:
          for (int i = 1; i <= 31; ++i) {
            WMS_(i) = 0.4 * m.W0M(i);
            UMS_(i) = 0.15 * m.W0M(i);
            WJS_(i) = 0.3 * j.W0J(i);
            UJS_(i) = 0.05 * j.VAWJ(i);
          }
          relax();
          ok = solve(t.XSOL, kStepNormal);
          break;
        case 2:
          // The velocities that the case's reference circulation induces.
          for (int J = 1; J <= 31; ++J) {
            st_.VINDM(s_, J, s_.cnst.PI, sp.GAM0M, sp.CIR0M, sp.GAM0J, sp.CIR0J, WMS_, UMS_);
            st_.VINDJ(s_, J, s_.cnst.PI, sp.GAM0M, sp.CIR0M, sp.GAM0J, sp.CIR0J, WJS_, UJS_);
          }
          relax();
          scale(t.XSOL, t.XSOL, 0.8);
          ok = solve(t.XSOL, kStepNormal);
          if (!ok) {
            repair(t.XSOL, ISPIKE);
            t.XSOL = XS_;
            ok = solve(t.XSOL, kStepNarrow);
          }
          break;
        case 3:
          for (int i = 1; i <= 31; ++i) {
            WMS_(i) = 0.7 * m.W0M(i);
            UMS_(i) = 0.5 * m.W0M(i);
            WJS_(i) = 0.6 * j.W0J(i);
            UJS_(i) = 0.1 * j.VAWJ(i);
          }
          relax();
          ok = solve(t.XSOL, kStepNormal);
          break;
        case 4:
          // Headsail guess changes sign at mid-span with COSK.
          for (int i = 1; i <= 31; ++i) {
            WMS_(i) = 0.8 * m.W0M(i);
            UMS_(i) = 0.3 * m.W0M(i);
            WJS_(i) = -0.3 * j.VAWJ(i) * sp.COSK(i);
            UJS_(i) = 0.1 * j.VAWJ(i);
          }
          relax();
          ok = solve(t.XSOL, kStepNormal);
          if (!ok) {
            repair(t.XSOL, ISPIKE);
            t.XSOL = XS_;
            ok = solve(t.XSOL, kStepNormal);
          }
          break;
        default:  // 5, the last resort with the widest steps
          for (int i = 1; i <= 31; ++i) {
            WMS_(i) = 0.8 * m.W0M(i);
            UMS_(i) = 0.3 * m.W0M(i);
            WJS_(i) = 0.6 * j.W0J(i);
            UJS_(i) = 0.1 * j.VAWJ(i);
          }
          relax();
          ok = solve(t.XSOL, kStepWide);
          FIRST_ = false;
          break;
      }
      if (ok) return k;
    }
    return kNoSolution;
  }

  // Replaces the solution by XTRY with spike count n, keeping XS_ (its repair) as the best
  // repaired vector.
  void replace(int n, int& ISPIKE) {
    s_.trim.XSOL = XTRY_;
    ISPIKE = n;
    XBSP_ = XS_;
    IMPROV_ = true;
  }

  // Counts and cleans the spikes of the converged XSOL by re-solving from repaired and
  // parabola-shaped vectors.
  void accept(int& ISPIKE) {
    TRIM& t = s_.trim;
    repair(t.XSOL, ISPIKE);
    IMPROV_ = false;
    if (ISPIKE == 0 && XS_(kJibFootW) == t.XSOL(kJibFootW)) return;

    // Re-solve from the repaired vector; an equal spike count also replaces.
    XBSP_ = XS_;
    XTRY_ = XS_;
    bool ok = solve(XTRY_, kStepNormal);
    if (!ok) {
      scale(XTRY_, XBSP_, 0.8);
      ok = solve(XTRY_, kStepWide);
    }
    if (ok) {
      int n = 0;
      repair(XTRY_, n);
      if (n <= ISPIKE) replace(n, ISPIKE);
    }
    if (ISPIKE == 0) return;

    // Parabola restart: each quarter of XSOL replaced by its least-squares parabola.
    const Station& XI = s_.span.XI;
    for (int q = 0; q < 4; ++q) {
      const int off = 31 * q;
      double c2 = 0, c1 = 0, c0 = 0;
      st_.QUADFT(XI, t.XSOL.ptr(off + 1), c2, c1, c0);
      for (int i = 1; i <= 31; ++i) XS_(off + i) = (c2 * XI(i) + c1) * XI(i) + c0;
    }
    scale(XTRY_, XS_, 0.8);
    if (solve(XTRY_, kStepNormal)) {
      int n = 0;
      repair(XTRY_, n);
      if (n < ISPIKE) {
        replace(n, ISPIKE);
      } else {
        XTRY_ = XS_;
        if (solve(XTRY_, kStepNormal)) {
          repair(XTRY_, n);
          if (n < ISPIKE) replace(n, ISPIKE);
        }
      }
      if (ISPIKE == 0) return;
    }

    // Once more from the best repaired vector.
    if (IMPROV_) {
      XTRY_ = XBSP_;
      ok = solve(XTRY_, kStepNormal);
      if (!ok) {
        scale(XTRY_, XBSP_, 0.8);
        ok = solve(XTRY_, kStepWide);
      }
      if (ok) {
        int n = 0;
        repair(XTRY_, n);
        if (n < ISPIKE) {
          t.XSOL = XTRY_;
          ISPIKE = n;
        }
      }
    }
  }

  // The four cubic fits over height of X (fitted values into XS_); the sum of their residual
  // standard errors.
  double fit_quarters(const Sol& X) {
    const SPAN& sp = s_.span;
    double sum = 0;
    double sig = 0;
    int M = 3;
    st_.OPFIT(M, 29, sp.ZM.ptr(3), X.ptr(3), XS_.ptr(3), sig);
    sum += sig;
    M = 3;
    st_.OPFIT(M, NJ_, sp.ZJ.ptr(1), X.ptr(32), XS_.ptr(32), sig);
    sum += sig;
    M = 3;
    st_.OPFIT(M, 29, sp.ZM.ptr(3), X.ptr(65), XS_.ptr(65), sig);
    sum += sig;
    M = 3;
    st_.OPFIT(M, NJ_, sp.ZJ.ptr(1), X.ptr(94), XS_.ptr(94), sig);
    sum += sig;
    return sum;
  }

  // Pulls outliers onto the cubic fits and keeps the re-solved vector when it is smoother with
  // no more spikes, or has fewer spikes.
  void smooth(int& ISPIKE) {
    TRIM& t = s_.trim;
    XS_ = t.XSOL;
    const double S0 = fit_quarters(t.XSOL);
    const double tol = kOutlierFrac * s_.wind.VSCALE;
    for (int k = 1; k <= 124; ++k)
      XTRY_(k) = std::abs(t.XSOL(k) - XS_(k)) > tol ? XS_(k) : t.XSOL(k);
    XTRY_(1) = XTRY_(3);
    XTRY_(2) = XTRY_(3);
    XTRY_(63) = XTRY_(65);
    XTRY_(64) = XTRY_(65);
    if (!solve(XTRY_, kStepNarrow)) return;
    const double S1 = fit_quarters(XTRY_);
    int n = 0;
    repair(XTRY_, n);
    if ((S0 > S1 && n <= ISPIKE) || n < ISPIKE) {
      t.XSOL = XTRY_;
      ISPIKE = n;
    }
  }

  State& s_;
  AeroSteps& st_;
  Station WMS_, WJS_, UMS_, UJS_;
  Sol XS_, XTRY_, XBSP_;
  int CHECK_ = 0;
  int NJ_ = 31;
  bool FIRST_ = false;
  bool IMPROV_ = false;
};

}  // namespace

void aero_strategy(State& s, AeroSteps& steps, int& IERR, int& ISPIKE) {
  Strategy strategy(s, steps);
  strategy.run(IERR, ISPIKE);
}

}  // namespace kvn::solver
