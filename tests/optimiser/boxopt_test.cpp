// The optimiser on analytic bound-constrained problems with known minimisers, and its run rules.
#include "optimiser/boxopt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "test_objective.h"

namespace kvn::optimiser {
namespace {

using kvn::testing::OptimState;
using kvn::testing::TestObjective;
using kvn::testing::vec;

// The arguments the program passes (writ 0, BFGS, best point taken at every occasion).
struct ProgramArgs {
  double fscale = 1.0;
  double minh = 1e-5, maxh = 0.1;
  int n = 4;
  FArray<int, 1, 2> maxit;
  int restart = 0, writ = 0;
  double termtol = 0.5;
  double f = -12345.0;
  int maxcuts = 12;
  FArray<int, 1, 7> option;
  ProgramArgs() {
    maxit(1) = 100;
    maxit(2) = 600;
    const int opt[7] = {2, 3, 0, 1, 0, 0, 0};
    for (int i = 1; i <= 7; ++i) option(i) = opt[i - 1];
  }
};

// Runs BOXOPT the way the program does: on the trim vector itself, bounds from XBOUND.
void run(State& s, TestObjective& obj, ProgramArgs& a) {
  BOXOPT(s, obj.fn(), s.trim.X, s.xbound.U, s.xbound.L, a.fscale, a.minh, a.maxh, a.n, a.maxit,
         a.restart, a.writ, a.termtol, a.f, a.maxcuts, a.option);
}

constexpr int kMostEvaluations = 620;  // 600 budget + maxcuts 12 + 2n stencil points

struct Problem {
  const char* name;
  double (*f)(const Vec4&);
  Vec4 l, u, start, minimiser;
  double fscale;
  double tol;  // accepted distance from the minimiser, per component, in the caller's units
};

// clang-format off
double quadratic(const Vec4& x) {
  // Convex, coupled, minimum (0.3, 1.1, 0.6, -0.2) inside the box, value -40 there.
  const double d1 = x(1) - 0.3, d2 = x(2) - 1.1, d3 = x(3) - 0.6, d4 = x(4) + 0.2;
  return -40 + 50 * d1 * d1 + 20 * d2 * d2 + 30 * d3 * d3 + 10 * d4 * d4 + 20 * d1 * d2 - 10 * d3 * d4;
}
double rosenbrock(const Vec4& x) {
  // Rosenbrock's valley in (x1, x2), minimum (1, 1); two separable quadratics beside it.
  const double r = x(2) - x(1) * x(1);
  return 100 * r * r + (1 - x(1)) * (1 - x(1)) + (x(3) - 0.2) * (x(3) - 0.2) + 2 * (x(4) + 0.1) * (x(4) + 0.1);
}
double on_bounds(const Vec4& x) {
  // Unconstrained minimum (1.4, -0.1, 0.5, 0.05) lies outside the box in x1 and x2: the bound
  // minimiser is (1, 0, 0.5, 0.05) since the Hessian is diagonal.
  const double d1 = x(1) - 1.4, d2 = x(2) + 0.1, d3 = x(3) - 0.5, d4 = x(4) - 0.05;
  return -100 + 30 * d1 * d1 + 80 * d2 * d2 + 40 * d3 * d3 + 60 * d4 * d4;
}
double noisy_quadratic(const Vec4& x) {
  // The quadratic above with a deterministic ripple of amplitude 1e-5 (relative 2.5e-7).
  return quadratic(x) + 1e-5 * std::sin(1e4 * (x(1) + 2 * x(2) - x(3) + 3 * x(4)));
}
// clang-format on

TEST(Boxopt, ConvergesToKnownMinimisersWithinTheBudget) {
  // Tolerances: the last scales use stencils of about 1e-5 of the box, and a scale ends when the
  // projected stencil gradient falls below half the stencil size, so on well-conditioned
  // problems the iterate ends within a few 1e-5 of the box size of the minimiser (1e-4 allowed).
  // Rosenbrock's curved valley is ill-conditioned along its floor and the ripple of the noisy
  // problem (gradient amplitude 0.1 against curvatures of 20..100) misleads small stencils:
  // 1e-3 for those two.
  // clang-format off
  const Problem problems[] = {
    {"convex quadratic, interior", quadratic,
     vec(0, 0.5, 0.2, -0.5), vec(0.6, 1.5, 1.0, 0.5), vec(0.1, 0.7, 0.9, 0.3),
     vec(0.3, 1.1, 0.6, -0.2), 40, 1e-4},
    {"Rosenbrock in a box", rosenbrock,
     vec(-1.5, -0.5, -1, -1), vec(1.5, 2.0, 1, 1), vec(-1.2, 1.0, 0.5, 0.5),
     vec(1, 1, 0.2, -0.1), 1, 1e-3},
    {"minimum on bounds", on_bounds,
     vec(-1, 0, 0, -0.5), vec(1, 1, 1, 0.5), vec(0.0, 0.5, 0.9, -0.3),
     vec(1, 0, 0.5, 0.05), 100, 1e-4},
    {"quadratic with noise", noisy_quadratic,
     vec(0, 0.5, 0.2, -0.5), vec(0.6, 1.5, 1.0, 0.5), vec(0.1, 0.7, 0.9, 0.3),
     vec(0.3, 1.1, 0.6, -0.2), 40, 1e-3},
  };
  // clang-format on
  for (const Problem& p : problems) {
    SCOPED_TRACE(p.name);
    OptimState t;
    State& s = t.s;
    s.xbound.L = p.l;
    s.xbound.U = p.u;
    s.trim.X = p.start;
    s.trim.FBEST = 5000;
    TestObjective obj;
    obj.value = p.f;
    ProgramArgs a;
    a.fscale = p.fscale;
    run(s, obj, a);
    EXPECT_LE(s.box.nfev, kMostEvaluations);
    EXPECT_EQ(s.box.nfev, obj.calls());
    for (int i = 1; i <= 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(s.trim.X(i), p.minimiser(i), p.tol);
      EXPECT_GE(s.trim.X(i), p.l(i));
      EXPECT_LE(s.trim.X(i), p.u(i));
    }
    // The returned value is the objective at the returned point, and the best of the run.
    EXPECT_NEAR(a.f, p.f(s.trim.X), 1e-9 * std::fabs(a.f) + 1e-12);
    EXPECT_EQ(a.f, s.box.fbest);
    EXPECT_NEAR(a.f, p.f(p.minimiser), 1e-3 * std::max(1.0, std::fabs(a.f)));
    EXPECT_EQ(t.out.str(), "");
  }
}

TEST(Boxopt, InputErrorReturnsBeforeAnyEvaluation) {
  OptimState t;
  State& s = t.s;
  s.xbound.L = vec(0, 0, 0, 0);
  s.xbound.U = vec(1, 1.5, 1, 1);
  s.trim.X = vec(0.5, 1.55, 0.5, 0.5);  // X2 above its bound
  s.box.nfev = 99;
  TestObjective obj;
  obj.value = quadratic;
  ProgramArgs a;
  run(s, obj, a);
  EXPECT_EQ(obj.calls(), 0);
  EXPECT_EQ(s.box.nfev, 0);
  EXPECT_EQ(a.f, -12345.0);
  EXPECT_EQ(s.trim.X(2), 1.55);
  EXPECT_EQ(t.out.str(), " x(  2) is out of bounds\n");
}

TEST(Boxopt, FlatObjectiveOnlySamplesEveryScale) {
  // g = 0 at once, so no scale iterates: 14 scales (h = 0.1 ... 0.1 2^-13) of one full stencil
  // each, after the start point, and the start point comes back.
  OptimState t;
  State& s = t.s;
  s.xbound.L = vec(0, 0, 0, 0);
  s.xbound.U = vec(1, 2, 4, 8);
  const Vec4 start = vec(0.5, 0.5, 3, 2);
  s.trim.X = start;
  TestObjective obj;
  obj.value = [](const Vec4&) { return -3.0; };
  ProgramArgs a;
  run(s, obj, a);
  EXPECT_EQ(s.box.nfev, 1 + 14 * 8);
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(s.trim.X(i), start(i), 1e-15 * 8);
  EXPECT_EQ(a.f, -3.0);
}

TEST(Boxopt, FailedStartPointIsScoredThreeTimesTheScale) {
  OptimState t;
  State& s = t.s;
  s.xbound.L = vec(0, 0, 0, 0);
  s.xbound.U = vec(1, 1, 1, 1);
  const Vec4 start = vec(0.5, 0.5, 0.5, 0.5);
  s.trim.X = start;
  TestObjective obj;
  obj.value = [](const Vec4& x) { return x(1); };
  obj.fails = [](const Vec4&) { return true; };
  ProgramArgs a;
  a.fscale = 7.0;
  a.maxit(2) = 1;  // stop after the start point
  run(s, obj, a);
  EXPECT_EQ(s.box.nfev, 1);
  EXPECT_EQ(s.box.fbest, 21.0);
  EXPECT_EQ(s.box.fhist(1), 21.0);
  EXPECT_EQ(s.box.fmax, 3.0);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(s.box.xbest(i), start(i));
  EXPECT_EQ(a.f, 21.0);
}

TEST(Boxopt, EverImprovingObjectiveStopsOnTheBudget) {
  // Each evaluation is better than all before it, whatever the point: the run only ends on
  // its evaluation budget, checked at the start of every scale and iteration.
  OptimState t;
  State& s = t.s;
  s.xbound.L = vec(-1, -1, -1, -1);
  s.xbound.U = vec(1, 1, 1, 1);
  s.trim.X = vec(0.1, 0.2, 0.3, 0.4);
  TestObjective obj;
  obj.value = [&obj](const Vec4& x) { return -1.0 * obj.calls() + 1e-3 * x(1); };
  ProgramArgs a;
  run(s, obj, a);
  EXPECT_GE(s.box.nfev, 600);
  EXPECT_LE(s.box.nfev, kMostEvaluations);
}

TEST(Boxopt, LargeBudgetNeverOverrunsTheHistory) {
  // Far more recorded values than the history holds: the run completes, reports the first 300
  // and writes nowhere else.
  const auto dir = std::filesystem::temp_directory_path() / ("kvn_boxopt_history_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  OptimState t;
  State& s = t.s;
  s.io.workdir = dir;
  s.xbound.L = vec(-1, -1, -1, -1);
  s.xbound.U = vec(1, 1, 1, 1);
  s.trim.X = vec(0.1, 0.2, 0.3, 0.4);
  TestObjective obj;
  obj.value = [&obj](const Vec4&) { return -1.0 * obj.calls(); };
  ProgramArgs a;
  a.maxit(1) = 100000;
  a.maxit(2) = 20000;
  a.minh = 1e-30;
  a.writ = 1;
  run(s, obj, a);
  EXPECT_GE(s.box.nfev, 20000);
  s.box.report.reset();  // close the report file to read it
  std::ifstream in(dir / "boxopt.out");
  std::string line;
  int values = -1;
  while (std::getline(in, line)) {
    if (line == " f history (unscaled)") values = 0;
    else if (values >= 0) ++values;
  }
  EXPECT_EQ(values, 300);
  std::filesystem::remove_all(dir);
}

TEST(Boxopt, NoReportFileWithoutReporting) {
  const auto dir = std::filesystem::temp_directory_path() / ("kvn_boxopt_quiet_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  OptimState t;
  State& s = t.s;
  s.io.workdir = dir;
  s.xbound.L = vec(0, 0.5, 0.2, -0.5);
  s.xbound.U = vec(0.6, 1.5, 1.0, 0.5);
  s.trim.X = vec(0.1, 0.7, 0.9, 0.3);
  TestObjective obj;
  obj.value = quadratic;
  ProgramArgs a;
  run(s, obj, a);
  EXPECT_FALSE(std::filesystem::exists(dir / "boxopt.out"));
  std::filesystem::remove_all(dir);
}

TEST(Boxopt, EveryModelChoiceSolvesTheQuadratic) {
  // Steepest descent and the rank-one model reach the same minimiser as BFGS, with the model
  // reset at every scale or never.
  struct Case {
    int model, reset;
  };
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{1, 2}, Case{2, 0}, Case{2, 2}}) {
    SCOPED_TRACE(::testing::Message() << "model " << c.model << " reset " << c.reset);
    OptimState t;
    State& s = t.s;
    s.xbound.L = vec(0, 0.5, 0.2, -0.5);
    s.xbound.U = vec(0.6, 1.5, 1.0, 0.5);
    s.trim.X = vec(0.1, 0.7, 0.9, 0.3);
    TestObjective obj;
    obj.value = quadratic;
    ProgramArgs a;
    a.fscale = 40;
    a.option(1) = c.model;
    a.option(4) = c.reset;
    a.maxit(2) = 3000;
    run(s, obj, a);
    const Vec4 xs = vec(0.3, 1.1, 0.6, -0.2);
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(s.trim.X(i), xs(i), 3e-3);
  }
}

}  // namespace
}  // namespace kvn::optimiser
