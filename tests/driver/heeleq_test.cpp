// Heel equilibrium with a flow-solver double.  The double prescribes, for every trial heel, the
// moment residual E = RM/HM - 1 (by returning HM = RM/(1 + E), RM = W1 GM sin(phi) for a boat
// without crew moment), the drive force, the spike count, the spreader flag and the status.  A
// spreader hit returns status 0 and leaves HM, FX, the solution and the spike count as they were,
// as the flow solver does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <vector>

#include "driver/evaluation.h"
#include "shared/format.h"

namespace kvn::driver {
namespace {

constexpr double kRmf = 10000.0;  // righting moment per unit sin(phi), N m

struct Outcome {
  int ierr = 0;
  double E = 0.0;
  double FX = -1000.0;
  int isp = 0;
  bool lflag = false;
};

Outcome spreader_hit() {
  Outcome o;
  o.lflag = true;
  return o;
}

// Prescribed flow solutions; records every heel it was asked for.
struct FlowDouble {
  std::function<Outcome(double phi, int call)> script;
  std::vector<double> phis;

  FlowSolver solver() {
    return [this](State& s, int& ierr, int& isp) {
      const int call = static_cast<int>(phis.size());
      const double phi = s.geom.PHI;
      phis.push_back(phi);
      Outcome o = script(phi, call);
      s.trim.NCALL += 1;
      s.cnst.LFLAG = o.lflag;
      ierr = o.ierr;
      if (o.ierr != 0 || o.lflag) return;
      isp = o.isp;
      s.cnst.HM = kRmf * std::sin(phi) / (1.0 + o.E);
      s.cnst.FX = o.FX;
      s.trim.XSOL(1) = call + 1;  // marks which solution a copy came from
    };
  }
};

class HeelSearchTest : public ::testing::Test {
 protected:
  std::unique_ptr<State> st = make_state();
  State& s = *st;
  std::ostringstream con;
  int ispike = -1;

  void SetUp() override {
    s.io.out = &con;
    s.cnst.PI = 3.141592653589793;
    s.cnst.DEG = s.cnst.PI / 180.0;
    s.cnst.EPS = std::ldexp(1.0, -50);
    s.geom.GM = 1.0;
    s.geom.W1 = kRmf;
    s.trim.X(1) = 0.1;
    s.trim.X(2) = 0.2;
    s.trim.X(3) = 0.05;
    s.trim.X(4) = 0.3;
    s.trim.PHIBST = 0.2;
    s.trim.PHI0 = 0.2;
    s.trim.ISPMIN = 20;
    s.trim.SPKMAX = 12;
  }

  void fresh() {
    con.str("");
    s.trim.NCALL = 0;
  }

  int run(FlowDouble& flow) {
    int IERR = -99, ISPIKE = 0;
    HEELEQ(s, IERR, ISPIKE, flow.solver());
    ispike = ISPIKE;
    return IERR;
  }

  std::string line(const char* text) {
    const Vec4& X = s.trim.X;
    return fmt::records("(4F10.6,TR10,A23)", {X(1), X(2), X(3), X(4), text});
  }
  std::string heel_line(const char* text) {
    const Vec4& X = s.trim.X;
    return fmt::records("(4F10.6,F10.4,A27)",
                        {X(1), X(2), X(3), X(4), s.geom.PHI / s.cnst.DEG, text});
  }
  std::string spreader_line() {
    const Vec4& X = s.trim.X;
    return fmt::records("(4F10.6,TR3,A31)",
                        {X(1), X(2), X(3), X(4), "spreader intrudes into headsail"});
  }
};

// Heel of a root found by the search: Brent stops within 5e-9 rad of it or at a moment residual
// below 1e-6, which for these residual laws is well inside 1e-6 rad.
constexpr double kHeelTol = 1e-6;

TEST_F(HeelSearchTest, FirstTrialInBalanceIsAcceptedWithOneFlowSolution) {
  FlowDouble flow{[](double, int) { return Outcome{0, 5e-5, -900.0, 3}; }, {}};
  s.trim.NCALL = 7;
  EXPECT_EQ(run(flow), kHeelOk);
  EXPECT_EQ(flow.phis, std::vector<double>{0.2});
  EXPECT_EQ(s.geom.PHI, 0.2);
  EXPECT_EQ(s.trim.NCALL, 8);
  EXPECT_EQ(s.trim.XHEEL(1), 0.0) << "XHEEL is not written on the early accept";
  EXPECT_EQ(ispike, 3);
  EXPECT_EQ(con.str(), "");
}

TEST_F(HeelSearchTest, FirstTrialInBalanceButRougherThanTheBestGoesOn) {
  s.trim.ISPMIN = 2;
  FlowDouble flow{[](double p, int) { return Outcome{0, 2.0 * (p - 0.20002), -900.0, 3}; }, {}};
  EXPECT_EQ(run(flow), kHeelOk);
  EXPECT_GT(flow.phis.size(), 1u);
  EXPECT_GE(s.trim.XHEEL(1), 2.0) << "XHEEL holds the second trial's solution";
}

TEST_F(HeelSearchTest, FirstTrialFailsThreeTimes) {
  struct Case {
    double phibst, phi0;
    double expected[3];
  };
  // clang-format off
  const Case cases[] = {
      {0.2, 0.2, {0.2, 1.1 * 0.2, 0.2}},
      {0.1, 0.2, {0.1, 0.2, 1.1 * 0.2}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phibst);
    fresh();
    s.trim.PHIBST = c.phibst;
    s.trim.PHI0 = c.phi0;
    FlowDouble flow{[](double, int) { return Outcome{10}; }, {}};
    EXPECT_EQ(run(flow), kHeelNoFlow);
    ASSERT_EQ(flow.phis.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(flow.phis[i], c.expected[i]);
    EXPECT_EQ(con.str(), line("      no convergence"));
  }
}

TEST_F(HeelSearchTest, SecondTrialFailsTwiceAfterThePredictor) {
  // First trial at 0.1 with HM = RMF sin 0.3: the predictor puts the second trial at 0.3, its
  // retry halfway back at 0.2.
  const double E1 = std::sin(0.1) / std::sin(0.3) - 1.0;
  FlowDouble flow{[&](double, int call) { return call == 0 ? Outcome{0, E1} : Outcome{10}; }, {}};
  s.trim.PHIBST = 0.1;
  EXPECT_EQ(run(flow), kHeelNoFlow);
  ASSERT_EQ(flow.phis.size(), 3u);
  EXPECT_NEAR(flow.phis[1], 0.3, 1e-12);
  EXPECT_NEAR(flow.phis[2], 0.2, 1e-12);
  EXPECT_EQ(con.str(), line("      no convergence"));
  EXPECT_EQ(s.trim.XHEEL(1), 1.0) << "the first trial's solution is kept";
}

TEST_F(HeelSearchTest, PredictorLimits) {
  struct Case {
    double r;  // sine of the balancing heel that the first trial's moments give
    double phi2;
  };
  // clang-format off
  const Case cases[] = {
      {0.79,  0.9},
      {-0.5,  0.0},
      {0.5,   std::asin(0.5)},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    fresh();
    const double E1 = std::sin(0.2) / c.r - 1.0;
    FlowDouble flow{[&](double, int call) { return call == 0 ? Outcome{0, E1} : Outcome{10}; },
                    {}};
    run(flow);
    ASSERT_GE(flow.phis.size(), 2u);
    EXPECT_NEAR(flow.phis[1], c.phi2, 1e-12);
  }
}

TEST_F(HeelSearchTest, SpreaderInFirstOrSecondTrialEndsTheSearch) {
  for (int at : {0, 1}) {
    SCOPED_TRACE(at);
    fresh();
    FlowDouble flow{[&](double p, int call) {
                      return call == at ? spreader_hit() : Outcome{0, p - 0.35};
                    },
                    {}};
    EXPECT_EQ(run(flow), kHeelSpreader);
    EXPECT_EQ(flow.phis.size(), static_cast<size_t>(at + 1));
    EXPECT_EQ(con.str(), spreader_line());
  }
}

// Residual laws with a known root; the search must end on it.
TEST_F(HeelSearchTest, ConvergesToTheRootOfKnownResiduals) {
  struct Case {
    const char* name;
    std::function<double(double)> E;
    double root;
  };
  // clang-format off
  const Case cases[] = {
      {"linear",          [](double p) { return 2.0 * (p - 0.31); },                 0.31},
      {"cubic",           [](double p) { return std::pow(p - 0.25, 3) * 40.0; },     0.25},
      {"tangent",         [](double p) { return std::tan(p) - std::tan(0.4); },      0.4},
      {"reciprocal",      [](double p) { return 0.1 / p - 0.5; },                    0.2},
      {"flat then steep", [](double p) { return std::exp(8.0 * (p - 0.15)) - 1.0; }, 0.15},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    FlowDouble flow{[&](double p, int) { return Outcome{0, c.E(p), -1000.0, 0}; }, {}};
    EXPECT_EQ(run(flow), kHeelOk);
    EXPECT_NEAR(s.geom.PHI, c.root, c.name[0] == 'c' ? 1e-2 : kHeelTol);
    EXPECT_EQ(flow.phis.back(), s.geom.PHI) << "the final flow solution is at the accepted heel";
    EXPECT_EQ(con.str(), "");
  }
}

TEST_F(HeelSearchTest, ZeroResidualCountsAsBracketed) {
  // The second trial lands exactly in balance: no bracketing trial, Brent ends at once, and the
  // final flow solution is made at that heel.
  FlowDouble flow{[](double, int call) { return Outcome{0, call == 0 ? 0.5 : 0.0}; }, {}};
  EXPECT_EQ(run(flow), kHeelOk);
  ASSERT_EQ(flow.phis.size(), 3u);
  EXPECT_EQ(flow.phis[2], flow.phis[1]);
}

TEST_F(HeelSearchTest, ThirdTrialRules) {
  {
    SCOPED_TRACE("second trial smoother: the heel that balances its moment");
    FlowDouble flow{[](double p, int call) {
                      if (call == 0) return Outcome{0, 0.5, -1000.0, 3};
                      if (call == 1) return Outcome{0, std::sin(p) / 0.3 - 1.0, -1000.0, 1};
                      return Outcome{10};
                    },
                    {}};
    run(flow);
    ASSERT_GE(flow.phis.size(), 3u);
    EXPECT_NEAR(flow.phis[2], std::asin(0.3), 1e-12);
  }
  {
    SCOPED_TRACE("second trial rougher: halfway between the first two");
    fresh();
    FlowDouble flow{[](double, int call) {
                      if (call == 0) return Outcome{0, 0.5, -1000.0, 1};
                      if (call == 1) return Outcome{0, 0.4, -1000.0, 3};
                      return Outcome{10};
                    },
                    {}};
    run(flow);
    ASSERT_GE(flow.phis.size(), 3u);
    EXPECT_NEAR(flow.phis[2], 0.5 * (flow.phis[0] + flow.phis[1]), 1e-15);
  }
  {
    SCOPED_TRACE("equal spikes: no third trial");
    fresh();
    FlowDouble flow{[](double, int call) {
                      if (call == 0) return Outcome{0, 0.5, -1000.0, 2};
                      if (call == 1) return Outcome{0, 0.4, -1000.0, 2};
                      return Outcome{10};
                    },
                    {}};
    run(flow);
    ASSERT_GE(flow.phis.size(), 3u);
    // Secant through (P1, 0.5), (P2, 0.4): zero at P1 + 5 (P2 - P1); the trial lies a tenth
    // beyond it, within the clamp [-0.1, 1.0].
    const double P1 = flow.phis[0], P2 = flow.phis[1];
    const double root = P1 + 5.0 * (P2 - P1);
    EXPECT_NEAR(flow.phis[2], std::clamp(root + 0.1 * (root - P2), -0.1, 1.0), 1e-12);
  }
}

TEST_F(HeelSearchTest, SpreaderInThirdTrialWithImmediateConvergenceReportsIt) {
  // The first two trials bracket with the second exactly in balance; the third meets the
  // spreader, and with no Brent step its status is the result.
  FlowDouble flow{[](double, int call) {
                    if (call == 0) return Outcome{0, 0.5, -1000.0, 2};
                    if (call == 1) return Outcome{0, 0.0, -1000.0, 1};
                    return spreader_hit();
                  },
                  {}};
  EXPECT_EQ(run(flow), kHeelSpreader);
  EXPECT_EQ(flow.phis.size(), 3u);
  EXPECT_EQ(con.str(), line("   heel angle not found"));
}

TEST_F(HeelSearchTest, BracketingRules) {
  // Residuals of one sign everywhere: the three bracketing trials follow the secant rules with
  // their clamps, then the search gives up.  E = +-(0.5 + p) has its secant zero at p = -0.5, so
  // the first two rules are clamped to -0.1 and -0.08; the third uses the entry with the
  // smallest |E|, the trial at -0.1.
  struct Case {
    double sign;
    double third;  // E1 > 0: max(0.5 P1, -0.075); E1 < 0: min(2 P1, 1.1)
  };
  // clang-format off
  const Case cases[] = {
      {+1.0, -0.05},
      {-1.0, -0.2},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sign);
    fresh();
    FlowDouble flow{[&](double p, int) { return Outcome{0, c.sign * (0.5 + p)}; }, {}};
    EXPECT_EQ(run(flow), kHeelNotFound);
    ASSERT_EQ(flow.phis.size(), 5u);
    EXPECT_DOUBLE_EQ(flow.phis[2], -0.1);
    EXPECT_DOUBLE_EQ(flow.phis[3], -0.08);
    EXPECT_DOUBLE_EQ(flow.phis[4], c.third);
    EXPECT_EQ(con.str(), line("   heel angle not found"));
  }
}

TEST_F(HeelSearchTest, FailedOrSpreaderBracketingTrialMovesToTheNextRule) {
  for (bool spreader : {false, true}) {
    SCOPED_TRACE(spreader);
    fresh();
    FlowDouble flow{[&](double p, int call) {
                      if (call == 2) return spreader ? spreader_hit() : Outcome{10};
                      return Outcome{0, 0.5 + p};
                    },
                    {}};
    EXPECT_EQ(run(flow), kHeelNotFound);
    ASSERT_EQ(flow.phis.size(), 5u);
    EXPECT_DOUBLE_EQ(flow.phis[2], -0.1);
    EXPECT_DOUBLE_EQ(flow.phis[3], -0.08);
  }
}

TEST_F(HeelSearchTest, SecantRootFarOutsideIsClampedAndThenBrackets) {
  // A gentle residual whose secant zero lies far above: the first bracketing trial is at 1.0,
  // which brackets the root at 0.95, and Brent finds it.
  FlowDouble flow{[](double p, int) { return Outcome{0, 0.01 * (p - 0.95)}; }, {}};
  s.trim.PHIBST = 0.1;
  EXPECT_EQ(run(flow), kHeelOk);
  ASSERT_GE(flow.phis.size(), 3u);
  EXPECT_NEAR(s.geom.PHI, 0.95, kHeelTol);
}

TEST_F(HeelSearchTest, BrentStepRetriesAfterAFailedFlowSolution) {
  int brent_calls = 0;
  FlowDouble flow{[&](double p, int call) {
                    if (call >= 2 && brent_calls++ == 0) return Outcome{10};
                    return Outcome{0, 2.0 * (p - 0.31)};
                  },
                  {}};
  s.trim.PHIBST = 0.1;
  EXPECT_EQ(run(flow), kHeelOk);
  EXPECT_NEAR(s.geom.PHI, 0.31, kHeelTol);
  EXPECT_EQ(con.str(), "");
}

TEST_F(HeelSearchTest, BrentStepWithoutFlowSolutionGivesUp) {
  FlowDouble flow{[](double, int call) {
                    if (call == 0) return Outcome{0, 0.5};
                    if (call == 1) return Outcome{0, -0.5};  // the first two trials bracket
                    return Outcome{10};
                  },
                  {}};
  s.trim.PHIBST = 0.1;
  EXPECT_EQ(run(flow), kHeelNoFlow);
  // At most four flow solutions for the step after the first two trials.
  EXPECT_LE(flow.phis.size(), 6u);
  EXPECT_GE(flow.phis.size(), 4u);
  EXPECT_EQ(con.str(), line("   heel angle not found"));
}

TEST_F(HeelSearchTest, BrentStepWithFewerSpikesIsSaved) {
  s.trim.ISPMIN = 2;
  FlowDouble flow{[](double p, int call) {
                    return Outcome{0, 2.0 * (p - 0.31), -1000.0, call >= 2 ? 1 : 2};
                  },
                  {}};
  s.trim.PHIBST = 0.1;
  EXPECT_EQ(run(flow), kHeelOk);
  EXPECT_GE(s.trim.XSAVE(1), 3.0) << "a Brent step with fewer spikes than ISPMIN is saved";
}

TEST_F(HeelSearchTest, SpreaderHitInBrentIsAFailedTrial) {
  // The first two trials bracket the root; the spreader cuts the headsail at the first Brent
  // trial, once or at every heel near it.  The hit has no flow solution: a residual from the
  // last trial's moment and its spike count 0 (the real trials have 2) must not steer the
  // search, which steps around the hit as around a failed flow solution and ends on the root.
  const double root = 0.08;
  auto law = [&](double p) { return Outcome{0, std::exp(25.0 * (p - root)) - 1.0, -1000.0, 2}; };
  s.trim.PHIBST = 0.1;
  FlowDouble probe{[&](double p, int) { return law(p); }, {}};
  ASSERT_EQ(run(probe), kHeelOk);
  ASSERT_GE(probe.phis.size(), 3u);
  const double P1 = probe.phis[0], P2 = probe.phis[1], PB = probe.phis[2];
  ASSERT_LT(law(P1).E * law(P2).E, 0.0) << "the first two trials bracket";
  const double band = 0.25 * std::fabs(PB - root);
  ASSERT_GT(std::fabs(P1 - PB), band);
  ASSERT_GT(std::fabs(P2 - PB), band);

  for (bool once : {true, false}) {
    SCOPED_TRACE(once ? "hit once" : "hit near the first Brent trial");
    fresh();
    std::vector<double> hits;
    FlowDouble flow{[&](double p, int call) {
                      if (once ? call == 2 : std::fabs(p - PB) < band) {
                        hits.push_back(p);
                        return spreader_hit();
                      }
                      return law(p);
                    },
                    {}};
    EXPECT_EQ(run(flow), kHeelOk);
    EXPECT_NEAR(s.geom.PHI, root, kHeelTol);
    EXPECT_EQ(flow.phis.back(), s.geom.PHI);
    EXPECT_EQ(ispike, 2);
    ASSERT_FALSE(hits.empty());
    for (double h : hits) EXPECT_GT(std::fabs(h - root), kHeelTol);
    EXPECT_EQ(con.str(), "");
  }

  // Every Brent trial cut: the step gives up after four flow solutions, as for failed ones.
  fresh();
  FlowDouble flow{[&](double p, int call) { return call >= 2 ? spreader_hit() : law(p); }, {}};
  EXPECT_EQ(run(flow), kHeelNoFlow);
  EXPECT_LE(flow.phis.size(), 6u);
  EXPECT_EQ(con.str(), line("   heel angle not found"));
}

TEST_F(HeelSearchTest, AcceptanceTests) {
  // A step in the residual at 0.3: Brent closes the bracket onto it with |E*| = 0.5 left.
  struct Case {
    const char* name;
    int isp;
    int spkmax;
    int ncall0;
    double fx_above;  // FX on the upper side of the step; -1000 below
    int expected;
    const char* text;
  };
  // clang-format off
  const Case cases[] = {
      {"too many spikes",          13, 12, 20, -1000.0, kHeelNotFound, "too many spikes    "},
      {"residual with force jump",  3, 12,  0, -1100.0, kHeelNotFound, "residual error too large  "},
      {"residual, force steady",    3, 12,  0, -1000.5, kHeelOk,       nullptr},
      {"residual within spikes",   24, 30,  0, -1100.0, kHeelOk,       nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    s.trim.NCALL = c.ncall0;
    s.trim.SPKMAX = c.spkmax;
    FlowDouble flow{[&](double p, int) {
                      return p < 0.3 ? Outcome{0, -0.5, -1000.0, c.isp}
                                     : Outcome{0, 0.5, c.fx_above, c.isp};
                    },
                    {}};
    EXPECT_EQ(run(flow), c.expected);
    EXPECT_NEAR(s.geom.PHI, 0.3, kHeelTol);
    EXPECT_EQ(con.str(), c.text ? heel_line(c.text) : "");
  }
}

TEST_F(HeelSearchTest, SpikeLimitAppliesOnlyAfterFifteenFlowSolutions) {
  for (int ncall0 : {0, 20}) {
    SCOPED_TRACE(ncall0);
    fresh();
    s.trim.NCALL = ncall0;
    FlowDouble flow{[](double p, int) { return Outcome{0, 2.0 * (p - 0.31), -1000.0, 13}; }, {}};
    const int IERR = run(flow);
    ASSERT_LT(flow.phis.size(), 15u) << "the law converges in a few trials";
    if (ncall0 == 0) {
      EXPECT_EQ(IERR, kHeelOk);
    } else {
      EXPECT_EQ(IERR, kHeelNotFound);
      EXPECT_EQ(con.str(), heel_line("too many spikes    "));
    }
  }
}

TEST_F(HeelSearchTest, FinalFlowSolutionFailureOrSpreader) {
  auto law = [](double p) { return Outcome{0, 2.0 * (p - 0.31)}; };
  FlowDouble probe{[&](double p, int) { return law(p); }, {}};
  run(probe);
  const size_t total = probe.phis.size();
  struct Case {
    Outcome last;
    int expected;
  };
  const Case cases[] = {{Outcome{10}, 10}, {spreader_hit(), kHeelSpreader}};
  for (const Case& c : cases) {
    fresh();
    FlowDouble flow{[&](double p, int call) {
                      return static_cast<size_t>(call) + 1 == total ? c.last : law(p);
                    },
                    {}};
    EXPECT_EQ(run(flow), c.expected);
    EXPECT_EQ(flow.phis.size(), total);
    EXPECT_EQ(con.str(), c.expected == 10 ? heel_line("       no solution") : spreader_line());
  }
}

}  // namespace
}  // namespace kvn::driver
