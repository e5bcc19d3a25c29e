// The solution strategy of AERO driven through scripted solver outcomes: the order of the
// preliminary solve, warm starts, start strategies, spike cleaning, resume, smoothing and the
// warm-start store, with the start vectors that each solve receives.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "solver/aero.h"
#include "solver/aero_steps.h"
#include "solver/broydn.h"

namespace kvn::solver {
namespace {

// What the fake spike repair reports for one call.
struct Repair {
  int n = 0;
  bool zero62 = false;  // the repair sets the headsail foot value 62 to 0
  double mark63 = 0;    // when not 0, the repaired vector gets this value at position 63
};

// Records every call as a short token and plays back scripted outcomes.  Start vectors are
// recognised by their element 63 (UIMAIN at the head), which every guess sets differently:
// with W0M = W0J = VAWJ = 1 the guesses give 0.05 (preliminary), 0.15 (S1), 5.6 (S2: 0.8 times
// the marker 7 of the reference-circulation velocities), 0.5 (S3), 0.3 (S4 and S5).
class FakeSteps : public AeroSteps {
 public:
  std::vector<std::string> log;
  std::vector<Sol> solve_inputs;     // X at entry of every BROYDN call
  std::deque<bool> converge;         // outcome of each BROYDN call; true when empty
  std::deque<Repair> repairs;        // outcome of each DESPIK call; default_repair when empty
  Repair default_repair;
  std::deque<double> sigmas;         // residual errors of the OPFIT calls; 0 when empty
  bool lflag_final = false;          // SECTJ(0.33) sets LFLAG
  bool lflag_prelim = false;         // SECTJ(0.58) sets LFLAG
  bool opfit_zero = false;           // OPFIT returns the zero fit
  std::vector<std::pair<int, int>> opfit_args;  // (M on entry, N)
  std::vector<const double*> opfit_t;
  int solves = 0;
  double forces_fingerprint = -1;

  void SECTM(State&, double FRAC) override { log.push_back("SECTM" + num(FRAC)); }
  void SECTJ(State& s, double FRAC) override {
    log.push_back("SECTJ" + num(FRAC));
    s.cnst.LFLAG = FRAC < 0.5 ? lflag_final : lflag_prelim;
  }
  void AICMAT(State&) override { log.push_back("AICMAT"); }
  void RELAXV(State& s, Station& WM, Station& WJ, Station& UM, Station& UJ) override {
    log.push_back("RELAXV");
    for (int i = 1; i <= 31; ++i) {
      s.trim.XSOL(i) = WM(i);
      s.trim.XSOL(31 + i) = WJ(i);
      s.trim.XSOL(62 + i) = UM(i);
      s.trim.XSOL(93 + i) = UJ(i);
    }
  }
  // A converged solve stamps its call number into element 100; a failed one drifts element 63.
  void BROYDN(State&, Sol& X, double STPMX, int& CHECK) override {
    ++solves;
    solve_inputs.push_back(X);
    log.push_back(STPMX == 1.0 ? std::string("B1") : "B" + num(STPMX) + ":" + num(X(63)));
    const bool ok = converge.empty() ? true : converge.front();
    if (!converge.empty()) converge.pop_front();
    if (ok) {
      X(100) = solves;
      CHECK = kBroydenOk;
    } else {
      X(63) += 0.01;
      CHECK = kBroydenFailed;
    }
  }
  void VINDM(const State&, int J, double, const Edge&, const Circ&, const Edge&, const Circ&,
             Station& W, Station& U) override {
    W(J) = 7;
    U(J) = 7;
  }
  void VINDJ(const State&, int J, double, const Edge&, const Circ&, const Edge&, const Circ&,
             Station& W, Station& U) override {
    W(J) = 7;
    U(J) = 7;
  }
  void DESPIK(const Sol& XIN, Sol& XOUT, double, int& NSPIKE, int, int N) override {
    log.push_back("D" + std::to_string(N));
    const Repair r = repairs.empty() ? default_repair : repairs.front();
    if (!repairs.empty()) repairs.pop_front();
    XOUT = XIN;
    if (r.zero62) XOUT(62) = 0;
    if (r.mark63 != 0) XOUT(63) = r.mark63;
    NSPIKE = r.n;
  }
  void QUADFT(const Station&, const double* Y, double& C2, double& C1, double& C0) override {
    log.push_back("Q");
    C2 = 0;
    C1 = 0;
    C0 = Y[0];
  }
  void OPFIT(int& M, int N, const double* T, const double* Y, double* YF, double& SIG) override {
    log.push_back("O");
    opfit_args.emplace_back(M, N);
    opfit_t.push_back(T);
    for (int i = 0; i < N; ++i) YF[i] = opfit_zero ? 0.0 : Y[i];
    M = 4;  // as the real fit leaves it: degree plus 1
    SIG = sigmas.empty() ? 0.0 : sigmas.front();
    if (!sigmas.empty()) sigmas.pop_front();
  }
  void FORCES(State& s) override {
    log.push_back("FORCES");
    forces_fingerprint = s.trim.XSOL(100);
  }

  std::string joined() const {
    std::string out;
    for (const auto& t : log) out += (out.empty() ? "" : " ") + t;
    return out;
  }

 private:
  static std::string num(double v) {
    std::ostringstream os;
    os << v;
    return os.str();
  }
};

// A state whose start guesses identify the strategy that made them (see FakeSteps).
std::unique_ptr<State> strategy_state(int ncall_before, int nclew = 30) {
  auto s = make_state();
  s->cnst.PI = std::acos(-1.0);
  s->geom.PHI = 0.1;
  s->geom.NCLEW = nclew;
  s->wind.VSCALE = 1.0;
  s->wind.NJDECK = 32;
  for (int i = 1; i <= 31; ++i) {
    s->stripm.W0M(i) = 1.0;
    s->stripj.W0J(i) = 1.0;
    s->stripj.VAWJ(i) = 1.0;
    s->span.XI(i) = i;
    s->span.ZM(i) = 31 - i;
    s->span.ZJ(i) = 31 - i;
  }
  for (int i = 0; i <= 32; ++i) s->span.COSK(i) = std::cos(i * s->cnst.PI / 32.0);
  s->trim.XSAVE.fill(1.0);
  s->trim.XHEEL.fill(3.0);
  s->trim.ISPMIN = 0;  // no warm-start store unless a test asks for it
  s->trim.NCALL = ncall_before;
  return s;
}

struct Outcome {
  int IERR = -99;
  int ISPIKE = -99;
};
Outcome run(State& s, FakeSteps& f) {
  Outcome o;
  aero_strategy(s, f, o.IERR, o.ISPIKE);
  return o;
}

// The smoothing stage of a call with NJ headsail stations, after the accepted solution.
std::string smooth_tail(int nj) {
  const std::string d = "D" + std::to_string(nj);
  return "O O O O B1 O O O O " + d + " FORCES";
}

TEST(AeroStrategy, SmallHeelIsRaisedToPositiveMinimum) {
  // clang-format off
  const struct { double phi, expected; } cases[] = {
    {0.0, 0.0005}, {-0.0003, 0.0005}, {0.0003, 0.0005}, {-0.0005, -0.0005}, {-0.2, -0.2},
    {0.3, 0.3},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phi);
    auto s = strategy_state(4);
    s->geom.PHI = c.phi;
    FakeSteps f;
    run(*s, f);
    EXPECT_EQ(s->geom.PHI, c.expected);
  }
}

TEST(AeroStrategy, FirstCallPreliminarySolveSeedsTheWarmStart) {
  // NCLEW = 20: the preliminary repair still treats all 31 headsail stations, the rest 21.
  auto s = strategy_state(0, 20);
  FakeSteps f;
  f.repairs = {Repair{0, false, 42.0}};
  const Outcome o = run(*s, f);
  EXPECT_EQ(o.IERR, kAeroOk);
  EXPECT_EQ(o.ISPIKE, 0);
  EXPECT_EQ(s->trim.NCALL, 2);
  EXPECT_EQ(s->trim.XSAVE(63), 42.0);  // the repaired, not the raw, preliminary solution
  EXPECT_EQ(f.joined(), "SECTM0.58 SECTJ0.58 AICMAT RELAXV B10:0.05 D31 "
                        "SECTM0.33 SECTJ0.33 AICMAT B10:42 D21 " + smooth_tail(21));
}

TEST(AeroStrategy, FirstCallWithFailedPreliminaryStartsAtS1) {
  auto s = strategy_state(0);
  FakeSteps f;
  f.converge = {false};
  const Outcome o = run(*s, f);
  EXPECT_EQ(o.IERR, kAeroOk);
  EXPECT_EQ(s->trim.NCALL, 1);
  EXPECT_EQ(s->trim.XSAVE(1), 1.0);  // untouched
  EXPECT_EQ(f.joined(), "SECTM0.58 SECTJ0.58 AICMAT RELAXV B10:0.05 "
                        "SECTM0.33 SECTJ0.33 AICMAT RELAXV B10:0.15 D31 " + smooth_tail(31));
}

TEST(AeroStrategy, WarmStartsInOrderAndHeelStartOnlyFromThirdCall) {
  // XSAVE = 1, XHEEL = 3; a failed solve drifts element 63 by 0.01, so the third warm start
  // repairs what the second left (0.91).
  // clang-format off
  const struct { int ncall_before; int failures; const char* solves; } cases[] = {
    {4, 0, "B10:1 D31"},
    {4, 1, "B10:1 B10:0.9 D31"},
    {4, 2, "B10:1 B10:0.9 D31 B10:0.91 D31"},
    {2, 3, "B10:1 B10:0.9 D31 B10:0.91 B10:3 D31"},
    {1, 3, "B10:1 B10:0.9 D31 B10:0.91 RELAXV B10:0.15 D31"},  // NCALL = 2: no heel start
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.solves);
    auto s = strategy_state(c.ncall_before);
    FakeSteps f;
    f.converge.assign(c.failures, false);
    const Outcome o = run(*s, f);
    EXPECT_EQ(o.IERR, kAeroOk);
    EXPECT_EQ(f.joined(), "SECTM0.33 SECTJ0.33 AICMAT " + std::string(c.solves) + " " +
                              smooth_tail(31));
  }
}

TEST(AeroStrategy, AllStartsFailingGiveStatus10WithoutForces) {
  auto s = strategy_state(5);
  FakeSteps f;
  f.converge.assign(11, false);
  f.repairs = {Repair{4}, Repair{5}, Repair{6}};  // warm start 3, S2, S4
  const Outcome o = run(*s, f);
  EXPECT_EQ(o.IERR, kAeroFailed);
  EXPECT_EQ(o.ISPIKE, 6);  // the count of the last repair made in the call
  EXPECT_EQ(f.solves, 11);  // 4 warm starts and 7 strategy solves
  EXPECT_EQ(f.joined(),
            "SECTM0.33 SECTJ0.33 AICMAT B10:1 B10:0.9 D31 B10:0.91 B10:3 "
            "RELAXV B10:0.15 RELAXV B10:5.6 D31 B1 RELAXV B10:0.5 "
            "RELAXV B10:0.3 D31 B10:0.31 RELAXV B100:0.3");
}

TEST(AeroStrategy, SpreaderCutReturnsAtOnce) {
  for (int ncall_before : {0, 5}) {
    SCOPED_TRACE(ncall_before);
    auto s = strategy_state(ncall_before);
    FakeSteps f;
    f.lflag_prelim = true;
    f.lflag_final = true;
    const Outcome o = run(*s, f);
    EXPECT_EQ(o.IERR, kAeroOk);
    EXPECT_EQ(o.ISPIKE, -99);  // not set
    EXPECT_EQ(f.joined(), ncall_before == 0 ? "SECTM0.58 SECTJ0.58 SECTM0.33 SECTJ0.33"
                                            : "SECTM0.33 SECTJ0.33");
  }
}

TEST(AeroStrategy, FootValueChangeAloneForcesAReSolve) {
  // A spike-free solution whose repair changed element 62 is re-solved before smoothing.
  for (bool zero62 : {false, true}) {
    SCOPED_TRACE(zero62);
    auto s = strategy_state(5);
    FakeSteps f;
    f.repairs = {Repair{0, zero62}};
    run(*s, f);
    const std::string cleaning = zero62 ? "B10:1 D31 " : "";
    EXPECT_EQ(f.joined(), "SECTM0.33 SECTJ0.33 AICMAT B10:1 D31 " + cleaning + smooth_tail(31));
  }
}

TEST(AeroStrategy, CleaningReplacementRules) {
  // Solves in a call whose warm start converges with 3 spikes and every later solve converges:
  // 1 warm start, 2 re-solve (7.2), 3 parabola, 4 repaired parabola, 5 best repaired (7.4),
  // 6 smoothing.  Equal counts replace only in the re-solve; the parabola and best-vector
  // steps need strictly fewer spikes.  Smoothing is kept out (its repair reports 99 spikes).
  // clang-format off
  const struct {
    const char* name;
    std::vector<int> counts;  // 7.1, 7.2, 7.3 first, 7.3 second, 7.4
    int solution;             // call number of the solve whose vector is kept
    int spikes;
    int solves;
  } cases[] = {
    {"re-solve equal replaces",       {3, 3, 3, 3, 3}, 2, 3, 6},
    {"re-solve more keeps",           {3, 4, 3, 3},    1, 3, 5},  // no 7.4: nothing improved
    {"parabola strictly fewer",       {3, 4, 2, 2},    3, 2, 5},
    {"repaired parabola fewer",       {3, 3, 3, 2, 1}, 5, 1, 6},
    {"parabola to zero stops",        {3, 3, 0},       3, 0, 4},
    {"best repaired strictly fewer",  {3, 3, 3, 3, 2}, 5, 2, 6},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = strategy_state(5);
    FakeSteps f;
    for (int n : c.counts) f.repairs.push_back(Repair{n});
    f.default_repair = Repair{99};
    const Outcome o = run(*s, f);
    EXPECT_EQ(o.IERR, kAeroOk);
    EXPECT_EQ(o.ISPIKE, c.spikes);
    EXPECT_EQ(f.forces_fingerprint, c.solution);
    EXPECT_EQ(f.solves, c.solves);
  }
}

TEST(AeroStrategy, SpikeLimitsAndTheOneResume) {
  // Every solve converges unless scripted; every repair after the preliminary one reports
  // `spikes`.  The first call's solution with more than 9 spikes is given up once and the
  // strategies resume after the one that made it; later, 20 spikes pass and 21 fail.
  // clang-format off
  const struct {
    const char* name;
    int ncall_before;
    std::vector<bool> converge;
    int spikes;
    int ierr;
    const char* resumed_with;  // the solve after the first cleaning, "" when none
  } cases[] = {
    {"first call, warm start, 9 accepted",  0, {},                      9, 0,  ""},
    {"first call, warm start, 10 resumes",  0, {},                     10, 0,  "RELAXV B10:0.15"},
    {"after resume 20 accepted",            0, {},                     20, 0,  "RELAXV B10:0.15"},
    {"after resume 21 fails",               0, {},                     21, 10, "RELAXV B10:0.15"},
    {"S3 resumes at S4",                    0, {false, false, false, false}, 10, 0,
                                                                            "RELAXV B10:0.3"},
    {"later call 20 accepted",              5, {},                     20, 0,  ""},
    {"later call 21 fails",                 5, {},                     21, 10, ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = strategy_state(c.ncall_before);
    FakeSteps f;
    f.converge.assign(c.converge.begin(), c.converge.end());
    if (c.ncall_before == 0 && c.converge.empty()) f.repairs = {Repair{0}};  // preliminary
    f.default_repair = Repair{c.spikes};
    const Outcome o = run(*s, f);
    EXPECT_EQ(o.IERR, c.ierr);
    EXPECT_EQ(o.ISPIKE, c.spikes);
    const std::string log = f.joined();
    // The final geometry ends in "AICMAT"; everything after the first acceptance's last
    // cleaning solve (7.4) shows whether strategies resumed.
    const auto start = log.rfind("AICMAT");
    const std::string after = log.substr(start);
    const auto relax = after.find("RELAXV");
    if (std::string(c.resumed_with).empty()) {
      // A warm start (or S-strategy before any cleaning) only: no relaxation after cleaning.
      const auto first_clean = after.find(" Q ");
      EXPECT_TRUE(relax == std::string::npos || relax < first_clean) << log;
    } else {
      const auto first_clean = after.find(" Q ");
      ASSERT_NE(first_clean, std::string::npos) << log;
      const auto resumed = after.find("RELAXV", first_clean);
      ASSERT_NE(resumed, std::string::npos) << log;
      EXPECT_EQ(after.substr(resumed, std::string(c.resumed_with).size()), c.resumed_with)
          << log;
      EXPECT_EQ(after.find(" Q ", resumed) == std::string::npos ? 0 : 1,
                c.spikes > 0 ? 1 : 0);  // the resumed solution is cleaned again
    }
    EXPECT_EQ(log.find("FORCES") != std::string::npos, c.ierr == kAeroOk) << log;
  }
}

TEST(AeroStrategy, SolutionOfS5IsNeverResumed) {
  auto s = strategy_state(0);
  FakeSteps f;
  // Preliminary, S1, S2 (both solves), S3, S4 (both solves) fail; S5 converges.
  f.converge = {false, false, false, false, false, false, false};
  f.default_repair = Repair{15};
  const Outcome o = run(*s, f);
  EXPECT_EQ(o.IERR, kAeroOk);
  EXPECT_EQ(o.ISPIKE, 15);
  const std::string log = f.joined();
  EXPECT_EQ(log.find("RELAXV", log.find("B100")), std::string::npos) << log;
}

TEST(AeroStrategy, SmoothingAcceptance) {
  // The accepted solution has 2 spikes (cleaning keeps it); the smoothing solve is call 6.
  // clang-format off
  const struct {
    const char* name;
    double s0, s1;  // each of the four fit errors before and after
    int n;          // spikes of the smoothed vector
    bool accepted;
  } cases[] = {
    {"smoother, same spikes",     1.0, 0.5, 2, true},
    {"smoother, more spikes",     1.0, 0.5, 3, false},
    {"rougher, fewer spikes",     0.5, 1.0, 1, true},
    {"rougher, same spikes",      0.5, 1.0, 2, false},
    {"equally smooth, same",      0.5, 0.5, 2, false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = strategy_state(5);
    FakeSteps f;
    f.repairs = {Repair{2}, Repair{2}, Repair{2}, Repair{2}, Repair{2}, Repair{c.n}};
    f.sigmas = {c.s0, c.s0, c.s0, c.s0, c.s1, c.s1, c.s1, c.s1};
    const Outcome o = run(*s, f);
    EXPECT_EQ(o.ISPIKE, c.accepted ? c.n : 2);
    EXPECT_EQ(f.forces_fingerprint, c.accepted ? 6 : 2);
  }
}

TEST(AeroStrategy, FailedSmoothingSolveKeepsTheSolution) {
  auto s = strategy_state(5);
  FakeSteps f;
  f.converge = {true, false};
  f.repairs = {Repair{0}, Repair{0}};
  const Outcome o = run(*s, f);
  EXPECT_EQ(o.ISPIKE, 0);
  EXPECT_EQ(f.forces_fingerprint, 1);
  EXPECT_EQ(f.joined(), "SECTM0.33 SECTJ0.33 AICMAT B10:1 D31 O O O O B1 FORCES");
}

TEST(AeroStrategy, SmoothingPullsOutliersOntoTheFitsOverTheirRanges) {
  // NJ = 21.  The fake fit is zero everywhere it is asked to fit; odd positions hold 1 (off the
  // fit by more than 0.2 VSCALE), even positions 0.1 (kept).  Positions 1, 2 follow 3; 63, 64
  // follow 65; positions the fits do not cover keep their values.
  auto s = strategy_state(5, 20);
  for (int k = 1; k <= 124; ++k) s->trim.XSAVE(k) = k % 2 ? 1.0 : 0.1;
  FakeSteps f;
  f.opfit_zero = true;
  run(*s, f);
  ASSERT_EQ(f.solve_inputs.size(), 2u);
  Sol solved = s->trim.XSAVE;
  solved(100) = 1;  // stamped by the warm-start solve
  auto fitted = [](int k) {
    return (k >= 3 && k <= 31) || (k >= 32 && k <= 52) || (k >= 65 && k <= 93) ||
           (k >= 94 && k <= 114);
  };
  Sol expected;
  for (int k = 1; k <= 124; ++k)
    expected(k) = fitted(k) && std::abs(solved(k)) > 0.2 ? 0.0 : solved(k);
  expected(1) = expected(2) = expected(3);
  expected(63) = expected(64) = expected(65);
  const Sol& xtry = f.solve_inputs[1];
  for (int k = 1; k <= 124; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(xtry(k), expected(k));
  }
  // Each fit is a cubic (degree 3 set before every call) over its own heights.
  ASSERT_EQ(f.opfit_args.size(), 8u);
  const int ns[4] = {29, 21, 29, 21};
  const double* ts[4] = {s->span.ZM.ptr(3), s->span.ZJ.ptr(1), s->span.ZM.ptr(3),
                         s->span.ZJ.ptr(1)};
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(f.opfit_args[c].first, 3);
    EXPECT_EQ(f.opfit_args[c].second, ns[c % 4]);
    EXPECT_EQ(f.opfit_t[c], ts[c % 4]);
  }
}

TEST(AeroStrategy, WarmStartStore) {
  // clang-format off
  const struct { int ncall_before, ispmin, spikes; bool stored; } cases[] = {
    {5, 1, 0, true},    // NCALL 6, fewer spikes than ISPMIN
    {6, 1, 0, false},   // NCALL 7: past the store window
    {5, 0, 0, false},   // not fewer than ISPMIN
    {5, 3, 2, true},
    {5, 2, 2, false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ncall_before * 100 + c.ispmin * 10 + c.spikes);
    auto s = strategy_state(c.ncall_before);
    s->trim.ISPMIN = c.ispmin;
    s->trim.XSAVE(100) = 0.5;  // every converged solve stamps a call number >= 1 there
    FakeSteps f;
    f.default_repair = Repair{c.spikes};
    run(*s, f);
    EXPECT_EQ(s->trim.XSAVE(100) == s->trim.XSOL(100), c.stored);
  }
}

}  // namespace
}  // namespace kvn::solver
