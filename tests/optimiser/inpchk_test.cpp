// Argument check and defaults of the optimiser.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "optimiser/boxopt.h"
#include "test_objective.h"

namespace kvn::optimiser {
namespace {

using kvn::testing::OptimState;
using kvn::testing::vec;

// The arguments the program passes, with a start point inside non-empty bounds.
struct Args {
  // The pair n and mx is checked as mx >= n; with both at 4 the passing set is valid, and raising
  // n alone to 5 gives the work-size error.
  int n = 4;
  int mx = 4;
  Vec4 x = vec(0.2, 1.0, 0.5, 0.1);
  Vec4 u = vec(0.6, 1.5, 1.0, 0.5);
  Vec4 l = vec(0.0, 0.5, 0.2, -0.5);
  double fscale = 250.0;
  double minh = 1e-5, maxh = 0.1;
  FArray<int, 1, 2> maxit;
  int restart = 0, writ = 0;
  double termtol = 0.5;
  int maxcuts = 12;
  FArray<int, 1, 7> option;
  // Receives the start point that inpchk picks: a copy of x by default, or the middle of the
  // bounds when option(3) is 1.
  Vec4 xs;
  // Set to -7 so a test can tell whether inpchk wrote them; FirstScaleOnlyFromAnAcceptedRange
  // relies on h staying -7 after a range error.
  double h = -7.0;
  int opt1 = -7, nerr = -7;
  Args() {
    maxit(1) = 100;
    maxit(2) = 600;
    const int opt[7] = {2, 3, 0, 1, 0, 0, 0};
    for (int i = 1; i <= 7; ++i) option(i) = opt[i - 1];
  }
  // x and xs are separate here, so the start point is copied out; MiddleStartAndInPlaceStart
  // passes the same vector for both.
  void run(State& s) {
    inpchk(s, n, mx, x, u, l, fscale, minh, maxh, maxit, restart, writ, termtol, maxcuts, option,
           xs, h, opt1, nerr, kReportUnit);
  }
};

// The arguments pass unchanged. h takes maxh (0.1), opt1 takes option(1), nfev is reset from 55 to
// 0, and tol is set to 1e-12.
TEST(InputCheck, ProgramArgumentsPassSilently) {
  OptimState t;
  t.s.box.nfev = 55;
  Args a;
  a.run(t.s);
  EXPECT_EQ(a.nerr, 0);
  EXPECT_EQ(t.out.str(), "");
  EXPECT_EQ(a.h, 0.1);
  EXPECT_EQ(a.opt1, 2);
  EXPECT_EQ(t.s.box.nfev, 0);
  EXPECT_EQ(t.s.box.tol, 1e-12);
  EXPECT_EQ(a.fscale, 250.0);
  EXPECT_EQ(a.maxit(1), 100);
  EXPECT_EQ(a.maxit(2), 600);
  EXPECT_EQ(a.termtol, 0.5);
  EXPECT_EQ(a.maxcuts, 12);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(a.xs(i), a.x(i));
}

// Each case changes the passing arguments. The console must show exactly the listed lines, in the
// order the checks run, and nerr must equal the count. Equal bounds already get the 'less than'
// message. In 'empty bounds, start outside' x(3) = 0.5 also lies off l = u = 1.0, so two errors
// are counted, while at 0.5 only one is. The work-size message spans two lines but counts once.
// The last case shows that checking goes on past the first error.
TEST(InputCheck, EachErrorPrintsItsMessageAndCounts) {
  struct Case {
    const char* name;
    void (*set)(Args&);
    std::string console;
    int count;
  };
  // clang-format off
  const Case cases[] = {
    {"start above bound", [](Args& a) { a.x(2) = 1.55; }, " x(  2) is out of bounds\n", 1},
    {"start below bound", [](Args& a) { a.x(4) = -0.6; }, " x(  4) is out of bounds\n", 1},
    {"empty bounds, start outside", [](Args& a) { a.l(3) = 1.0; a.u(3) = 1.0; },
        " u(  3) is less than l(  3)\n x(  3) is out of bounds\n", 2},
    {"empty bounds, start on them", [](Args& a) { a.l(3) = 0.5; a.u(3) = 0.5; },
        " u(  3) is less than l(  3)\n", 1},
    {"fscale negative", [](Args& a) { a.fscale = -1; }, " fscale negative\n", 1},
    {"minh above maxh", [](Args& a) { a.minh = 0.2; }, " minh > maxh\n", 1},
    {"maxh too large", [](Args& a) { a.maxh = 0.6; }, " maxh > .5\n", 1},
    {"n zero", [](Args& a) { a.n = 0; }, " n <= 0\n", 1},
    {"maxit(1) negative", [](Args& a) { a.maxit(1) = -1; }, " maxit(1) < 0\n", 1},
    {"maxit(2) negative", [](Args& a) { a.maxit(2) = -1; }, " maxit(2) < 0\n", 1},
    {"restart negative", [](Args& a) { a.restart = -1; }, " restart < 0\n", 1},
    {"termtol negative", [](Args& a) { a.termtol = -0.5; }, " termtol < 0\n", 1},
    {"maxcuts negative", [](Args& a) { a.maxcuts = -1; }, " maxcuts < 0\n", 1},
    {"option 1", [](Args& a) { a.option(1) = 3; }, " Invalid value for option(1)\n", 1},
    {"option 2", [](Args& a) { a.option(2) = -1; }, " Invalid value for option(2)\n", 1},
    {"option 3", [](Args& a) { a.option(3) = 2; }, " Invalid value for option(3)\n", 1},
    {"option 4", [](Args& a) { a.option(4) = 3; }, " Invalid value for option(4)\n", 1},
    {"option 5", [](Args& a) { a.option(5) = 2; }, " Invalid value for option(5)\n", 1},
    {"option 6", [](Args& a) { a.option(6) = -1; }, " Invalid value for option(6)\n", 1},
    {"option 7", [](Args& a) { a.option(7) = -1; }, " Invalid value for option(7)\n", 1},
    {"n above the work size", [](Args& a) { a.n = 5; },
        " Error: Parameter mx < n.\n Make sure to change mx value in all subroutines.\n", 1},
    {"all checks run", [](Args& a) { a.fscale = -1; a.restart = -2; a.option(7) = 5; },
        " fscale negative\n restart < 0\n Invalid value for option(7)\n", 3},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OptimState t;
    Args a;
    c.set(a);
    a.run(t.s);
    EXPECT_EQ(a.nerr, c.count);
    EXPECT_EQ(t.out.str(), c.console);
  }
}

// The bound test allows a slack of cnst.EPS on each side: a start exactly EPS beyond a bound
// passes, and the next double above u(2) + EPS fails.
TEST(InputCheck, BoundSlackIsTwoToTheMinusFifty) {
  OptimState t;
  Args a;
  a.x(2) = a.u(2) + t.s.cnst.EPS;  // exactly on the slack: passes
  a.x(3) = a.l(3) - t.s.cnst.EPS;
  a.run(t.s);
  EXPECT_EQ(a.nerr, 0);
  Args b;
  b.x(2) = std::nextafter(b.u(2) + t.s.cnst.EPS, 10.0);
  b.run(t.s);
  EXPECT_EQ(b.nerr, 1);
}

// A zero fscale, maxit, termtol or maxcuts is replaced by a default. With n = 4 that gives fscale
// 1, maxit (100, 1600), termtol 1 and maxcuts 3, without an error or message.
TEST(InputCheck, ZeroArgumentsTakeDefaults) {
  OptimState t;
  Args a;
  a.fscale = 0;
  a.maxit(1) = 0;
  a.maxit(2) = 0;
  a.termtol = 0;
  a.maxcuts = 0;
  a.run(t.s);
  EXPECT_EQ(a.nerr, 0);
  EXPECT_EQ(t.out.str(), "");
  EXPECT_EQ(a.fscale, 1.0);
  EXPECT_EQ(a.maxit(1), 100);
  EXPECT_EQ(a.maxit(2), 1600);
  EXPECT_EQ(a.termtol, 1.0);
  EXPECT_EQ(a.maxcuts, 3);
}

// h is written only when the scale range passes both checks. maxh = 0.5 is still accepted and
// becomes h, while 0.6 or minh > maxh leave h at its -7 marker.
TEST(InputCheck, FirstScaleOnlyFromAnAcceptedRange) {
  OptimState t;
  Args a;
  a.minh = 0.2;  // minh > maxh
  a.run(t.s);
  EXPECT_EQ(a.h, -7.0);
  Args b;
  b.maxh = 0.6;
  b.run(t.s);
  EXPECT_EQ(b.h, -7.0);
  Args c;
  c.maxh = 0.5;
  c.run(t.s);
  EXPECT_EQ(c.h, 0.5);
  EXPECT_EQ(c.nerr, 0);
}

// With option(3) = 1 the start is the middle of the bounds. The result is still (u + l) / 2 per
// component even when the output vector is the input x itself.
TEST(InputCheck, MiddleStartAndInPlaceStart) {
  OptimState t;
  Args a;
  a.option(3) = 1;
  // The driver hands its x as both start point and result.
  inpchk(t.s, a.n, a.mx, a.x, a.u, a.l, a.fscale, a.minh, a.maxh, a.maxit, a.restart, a.writ,
         a.termtol, a.maxcuts, a.option, a.x, a.h, a.opt1, a.nerr, kReportUnit);
  EXPECT_EQ(a.nerr, 0);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(a.x(i), 0.5 * (a.u(i) + a.l(i)));
}

// The default for maxit(2), which grows with n, must stay positive for n = 100000.
TEST(InputCheck, HugeVariableCountIsCountedWithoutOverflow) {
  OptimState t;
  Args a;
  a.n = 100000;
  a.maxit(2) = 0;
  a.run(t.s);
  EXPECT_EQ(a.nerr, 1);  // only mx < n; the bound checks stay within the four components
  EXPECT_GT(a.maxit(2), 0);
}

// With caller_unit set and unit 6 given, each error line goes to both the caller's unit and the
// console. writ = 1 adds the dashed summary with the error count and the column header to the unit
// only.
TEST(InputCheck, ReportUnitGetsErrorsSummaryAndHeader) {
  OptimState t;
  std::ostringstream unit;
  t.s.box.caller_unit = &unit;
  Args a;
  a.writ = 1;  // level 1: summary and column header on the unit, nothing copied
  a.fscale = -1;
  inpchk(t.s, a.n, a.mx, a.x, a.u, a.l, a.fscale, a.minh, a.maxh, a.maxit, a.restart, a.writ,
         a.termtol, a.maxcuts, a.option, a.xs, a.h, a.opt1, a.nerr, 6);
  const std::string dashes(45, '-');
  EXPECT_EQ(unit.str(), " fscale negative\n" + dashes + "\n There are a total of   1 input errors\n" +
                            dashes + "\n  m     ||x||        f          ||g||         h        cuts\n");
  EXPECT_EQ(t.out.str(), " fscale negative\n");
}

}  // namespace
}  // namespace kvn::optimiser
