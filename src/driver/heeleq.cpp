// Heel equilibrium: the heel at which the righting moment of hull and crew balances the sails'
// heeling moment, E(phi) = RM(phi) / HM(phi) - 1 = 0.  Every value of E costs a flow solution, so
// the search is frugal: a trial at the best point's heel, a predictor from the moment parts, a
// trial that favours fewer spikes, at most three bracketing trials, then Brent's method guarded
// against failed flow solutions.
#include <algorithm>
#include <cmath>

#include "driver/evaluation.h"
#include "driver/rightm.h"
#include "shared/format.h"

namespace kvn::driver {

namespace {

constexpr int kFlowOk = 0;

// Acceptance of the first trial unchanged.
constexpr double kFirstTrialTol = 1e-4;
// Brent: absolute heel tolerance beside the relative one, and the moment residual that counts
// as converged.
constexpr double kHeelTolAbs = 5e-9;
constexpr double kResidualConverged = 1e-6;
constexpr int kMaxBrentSteps = 40;
// Failed flow solutions a Brent step may meet before the search gives up.
constexpr int kMaxStepFailures = 3;
// Spike test applies only once this many flow solutions have been made in the run.
constexpr int kSpikeTestCalls = 15;

// One trial of the search: heel, moment residual, drive force and spike count.
struct Trial {
  double phi = 0, E = 0, FX = 0;
  int isp = 0;
};

class HeelSearch {
 public:
  HeelSearch(State& s, const FlowSolver& flow) : s_(s), flow_(flow) {}

  void run(int& IERR, int& ISPIKE);

 private:
  State& s_;
  const FlowSolver& flow_;
  double RM_ = 0, RMF_ = 0, RMC_ = 0;

  // Flow solution at heel phi: sets PHI, the heel terms and RM; returns the flow status in ierr
  // and the spike count in isp.  On success E is RM/HM - 1.
  double trial(double phi, int& ierr, int& isp) {
    s_.geom.PHI = phi;
    RIGHTM(s_, RM_, RMF_, RMC_);
    flow_(s_, ierr, isp);
    return RM_ / s_.cnst.HM - 1.0;
  }
  bool spreader() const { return s_.cnst.LFLAG; }
  // Sine of the heel at which the righting moment of the last trial's moment parts matches HM.
  double predictor() const { return (s_.cnst.HM - RMC_) / RMF_; }

  void line_plain(const char* text) {
    const Vec4& X = s_.trim.X;
    fmt::write(s_.io.con(), "(4F10.6,TR10,A23)", {X(1), X(2), X(3), X(4), text});
  }
  void line_spreader() {
    const Vec4& X = s_.trim.X;
    fmt::write(s_.io.con(), "(4F10.6,TR3,A31)",
               {X(1), X(2), X(3), X(4), "spreader intrudes into headsail"});
  }
  void line_heel(const char* text) {
    const Vec4& X = s_.trim.X;
    fmt::write(s_.io.con(), "(4F10.6,F10.4,A27)",
               {X(1), X(2), X(3), X(4), s_.geom.PHI / s_.cnst.DEG, text});
  }

  // Brent's method between a and b (E(a) E(b) <= 0), then the choice of the heel, the acceptance
  // tests and the final flow solution.
  void brent(Trial a, Trial b, int status, int& IERR, int& ISPIKE);
};

void HeelSearch::run(int& IERR, int& ISPIKE) {
  TRIM& t = s_.trim;
  const int N0 = t.NCALL;
  int ierr = kFlowOk;
  IERR = kHeelOk;

  // Trial tables; one search stores at most 5 trials.
  Trial tab[5];

  // First trial at the best point's heel; up to three attempts, falling back to PHI0.
  double phi = t.PHIBST;
  double E;
  for (;;) {
    E = trial(phi, ierr, ISPIKE);
    if (spreader()) {
      line_spreader();
      IERR = kHeelSpreader;
      return;
    }
    if (ierr == kFlowOk) break;
    if (t.NCALL > N0 + 2) {
      line_plain("      no convergence");
      IERR = kHeelNoFlow;
      return;
    }
    phi = (s_.geom.PHI != t.PHI0) ? t.PHI0 : 1.1 * s_.geom.PHI;
  }
  tab[0] = {s_.geom.PHI, E, s_.cnst.FX, ISPIKE};
  if (std::fabs(E) < kFirstTrialTol && ISPIKE <= t.ISPMIN) return;
  t.XHEEL = t.XSOL;
  t.NCALL = N0 + 1;

  // Predictor from the first trial's moment parts.
  double r = predictor();
  phi = r > 0.783327 ? 0.9 : (r < 0.0 ? 0.0 : std::asin(r));

  // Second trial; up to two attempts, halving towards the first trial's heel.
  for (;;) {
    E = trial(phi, ierr, ISPIKE);
    if (spreader()) {
      line_spreader();
      IERR = kHeelSpreader;
      return;
    }
    if (ierr == kFlowOk) break;
    if (t.NCALL > N0 + 2) {
      line_plain("      no convergence");
      IERR = kHeelNoFlow;
      return;
    }
    phi = 0.5 * (s_.geom.PHI + tab[0].phi);
  }
  tab[1] = {s_.geom.PHI, E, s_.cnst.FX, ISPIKE};
  t.XHEEL = t.XSOL;

  // Third trial when the spike counts differ: towards the moment balance of the smoother trial,
  // or halfway back when the second trial is rougher.
  int status = kFlowOk;
  if (tab[0].isp != tab[1].isp) {
    if (tab[1].isp < tab[0].isp) {
      r = predictor();
      phi = r > 0.8305 ? 0.98 : (r < -0.0899 ? -0.09 : std::asin(r));
    } else {
      phi = 0.5 * (tab[0].phi + tab[1].phi);
    }
    E = trial(phi, ierr, ISPIKE);
    if (spreader()) {
      status = kHeelSpreader;
    } else if (ierr != kFlowOk) {
      status = ierr;
    } else {
      Trial t3{s_.geom.PHI, E, s_.cnst.FX, ISPIKE};
      if (t3.isp < tab[0].isp)
        tab[0] = t3;
      else if (t3.isp < tab[1].isp)
        tab[1] = t3;
    }
  }

  // Bracketing: at most three further trials, chosen by the count of flow solutions so far.
  t.NCALL = N0 + 2;
  int n = 2;
  for (;;) {
    if (tab[0].E * tab[1].E <= 0.0) {
      brent(tab[0], tab[1], status, IERR, ISPIKE);
      return;
    }
    Trial next;
    bool bracketed = false;
    for (;;) {
      const double P1 = tab[0].phi, E1 = tab[0].E, P2 = tab[1].phi, E2 = tab[1].E;
      const double root = (E2 * P1 - E1 * P2) / (E2 - E1);
      if (t.NCALL == N0 + 2) {
        phi = std::clamp(root + 0.1 * (root - P2), -0.1, 1.0);
      } else if (t.NCALL == N0 + 3) {
        phi = std::clamp(root + 0.5 * (root - P2), -0.08, 1.05);
      } else if (t.NCALL == N0 + 4) {
        phi = E1 > 0.0 ? std::max(0.5 * P1, -0.075) : std::min(2.0 * P1, 1.1);
      } else {
        line_plain("   heel angle not found");
        IERR = kHeelNotFound;
        return;
      }
      if (std::isnan(phi)) {
        // Equal residuals at the pair leave the secant without a zero: this rule has no trial
        // heel, so it is spent like a failed trial and the next rule is taken.
        ++t.NCALL;
        continue;
      }
      E = trial(phi, ierr, ISPIKE);
      if (spreader()) {
        status = kHeelSpreader;
        continue;
      }
      if (ierr != kFlowOk) {
        status = ierr;
        continue;
      }
      status = kFlowOk;
      next = {s_.geom.PHI, E, s_.cnst.FX, ISPIKE};
      bracketed = tab[0].E * E < 0.0;
      break;
    }
    if (bracketed) {
      brent(tab[0], next, status, IERR, ISPIKE);
      return;
    }
    // Keep the trial and take as the new pair the two smoothest entries, ties to the smaller
    // residual, then to the earlier entry.
    tab[n++] = next;
    auto better = [](const Trial& x, const Trial& y) {
      if (x.isp != y.isp) return x.isp < y.isp;
      return std::fabs(x.E) < std::fabs(y.E);
    };
    int i1 = 0;
    for (int i = 1; i < n; ++i)
      if (better(tab[i], tab[i1])) i1 = i;
    int i2 = (i1 == 0) ? 1 : 0;
    for (int i = 0; i < n; ++i)
      if (i != i1 && better(tab[i], tab[i2])) i2 = i;
    Trial reordered[5];
    int m = 0;
    reordered[m++] = tab[i1];
    reordered[m++] = tab[i2];
    for (int i = 0; i < n; ++i)
      if (i != i1 && i != i2) reordered[m++] = tab[i];
    std::copy(reordered, reordered + n, tab);
  }
}

void HeelSearch::brent(Trial a, Trial b, int status, int& IERR, int& ISPIKE) {
  TRIM& t = s_.trim;
  const double EPS = s_.cnst.EPS;
  Trial c = b;
  double d = 0.0, e = 0.0;
  int steps = 0;

  for (;;) {
    if ((b.E > 0.0 && c.E > 0.0) || (b.E < 0.0 && c.E < 0.0)) {
      c = a;
      d = e = b.phi - a.phi;
    }
    if (std::fabs(c.E) < std::fabs(b.E)) {
      a = b;
      b = c;
      c = a;
    }
    const double tol1 = 2.0 * EPS * std::fabs(b.phi) + kHeelTolAbs;
    const double xm = 0.5 * (c.phi - b.phi);
    if (std::fabs(xm) <= tol1 || std::fabs(b.E) < kResidualConverged) break;

    if (std::fabs(e) >= tol1 && std::fabs(a.E) > std::fabs(b.E)) {
      const double sr = b.E / a.E;
      double p, q;
      if (a.phi == c.phi) {
        p = 2.0 * xm * sr;
        q = 1.0 - sr;
      } else {
        q = a.E / c.E;
        const double r = b.E / c.E;
        p = sr * (2.0 * xm * q * (q - r) - (b.phi - a.phi) * (r - 1.0));
        q = (q - 1.0) * (r - 1.0) * (sr - 1.0);
      }
      if (p > 0.0) q = -q;
      p = std::fabs(p);
      if (2.0 * p < std::min(3.0 * xm * q - std::fabs(tol1 * q), std::fabs(e * q))) {
        e = d;
        d = p / q;
      } else {
        d = xm;  // bisection; the remembered step e stays
      }
    } else {
      d = xm;
      e = xm;
    }

    a = b;
    int failures = 0;
    for (;;) {
      const double phi = std::fabs(d) > tol1 ? b.phi + d : b.phi + std::copysign(tol1, xm);
      int ierr = kFlowOk, isp = 0;
      const double E = trial(phi, ierr, isp);
      // A spreader hit leaves no flow solution behind (E would come from the last trial's
      // moment): it is a failed trial like any other.
      if (ierr == kFlowOk && !spreader()) {
        status = kFlowOk;
        b = {s_.geom.PHI, E, s_.cnst.FX, isp};
        if (isp < t.ISPMIN) t.XSAVE = t.XSOL;
        break;
      }
      ++failures;
      if (failures > kMaxStepFailures) {
        line_plain("   heel angle not found");
        IERR = kHeelNoFlow;
        return;
      }
      d /= 2.0;
      b = a;
      if (failures >= 2 && std::fabs(d) < tol1) {
        line_plain("   heel angle not found");
        IERR = kHeelNoFlow;
        return;
      }
    }
    if (++steps >= kMaxBrentSteps) {
      line_plain("   heel angle not found");
      IERR = kHeelIterLimit;
      return;
    }
  }

  // Choice between the bracket ends: fewer spikes, then the smaller residual (b on a tie).
  if (status != kFlowOk) {
    line_plain("   heel angle not found");
    IERR = status;
    return;
  }
  const Trial& best =
      (c.isp < b.isp || (c.isp == b.isp && std::fabs(b.E) > std::fabs(c.E))) ? c : b;
  ISPIKE = best.isp;
  s_.geom.PHI = best.phi;
  const double Estar = best.E;

  if (ISPIKE > t.SPKMAX && t.NCALL > kSpikeTestCalls) {
    line_heel("too many spikes    ");
    IERR = kHeelNotFound;
    return;
  }
  if (std::fabs(Estar) > 0.02 * (ISPIKE + 1) && std::fabs(b.FX / c.FX - 1.0) > 0.001) {
    line_heel("residual error too large  ");
    IERR = kHeelNotFound;
    return;
  }

  // Final flow solution at the accepted heel.
  int ierr = kFlowOk;
  trial(s_.geom.PHI, ierr, ISPIKE);
  if (ierr != kFlowOk) {
    line_heel("       no solution");
    IERR = ierr;
    return;
  }
  if (spreader()) {
    line_spreader();
    IERR = kHeelSpreader;
    return;
  }
  IERR = kHeelOk;
}

}  // namespace

void HEELEQ(State& s, int& IERR, int& ISPIKE, const FlowSolver& flow) {
  HeelSearch(s, flow).run(IERR, ISPIKE);
}

}  // namespace kvn::driver
