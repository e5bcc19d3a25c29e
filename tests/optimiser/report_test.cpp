// Report file and iteration rows of the optimiser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "optimiser/boxopt.h"
#include "test_objective.h"

namespace kvn::optimiser {
namespace {

using kvn::testing::OptimState;
using kvn::testing::vec;

// Gives each test a state that reports into its own empty temporary directory, with the maxit and
// option arrays that boxout reads. The destructor deletes the directory, so no report file is left
// behind or carried into another test.
struct ReportFixture {
  OptimState t;
  State& s = t.s;
  std::filesystem::path dir;
  // One-based, so the entries are maxit(1) and maxit(2), which kDump prints as 100 and 600.
  FArray<int, 1, 2> maxit;
  FArray<int, 1, 7> option;
  explicit ReportFixture(const char* name) {
    // Per process: the same test may run at the same time from another build on this machine.
    dir = std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    s.io.workdir = dir;
    maxit(1) = 100;
    maxit(2) = 600;
    // These seven values must match the option lines of kDump in order: 2, 3, 0, 1, 0, 0, 0.
    const int opt[7] = {2, 3, 0, 1, 0, 0, 0};
    for (int i = 1; i <= 7; ++i) option(i) = opt[i - 1];
  }
  ~ReportFixture() { std::filesystem::remove_all(dir); }
  // Passes n = 1, x = 0.25, u = 1, l = 0, fscale 2, minh 1e-5, maxh 0.1, restart 0, termtol 0.5
  // and cuts 12, which are the numbers kDump expects. The report unit is passed by reference and
  // returned as boxout leaves it.
  int dump(int writ) {
    int unit = kReportUnit;
    boxout(s, 1, vec(0.25), vec(1), vec(0), 2.0, 1e-5, 0.1, maxit, 0, writ, 0.5, 0.0, 12, option,
           1, unit);
    s.box.report.reset();  // flush and close, to read the file
    return unit;
  }
  // Returns the whole report file as one string. The NoReport tests check that the file does not
  // exist before asking for its text.
  std::string file() const {
    std::ifstream in(dir / "boxopt.out");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

// The expected dump has twenty-one lines; %W stands for the writ level and %C for the
// ten-character cuts label.
const char* const kDump =
    " fscale     = 2\n"
    " minh       = 1E-05\n"
    " maxh       = 0.1\n"
    " n          = 1\n"
    " maxit(1)   = 100\n"
    " maxit(2)   = 600\n"
    " restart    = 0\n"
    " writ       = %W\n"
    " termtol    = 0.5\n"
    " %C = 12\n"
    " x(  1)     =  0.2500000000E+00\n"
    " u(  1)     =  0.1000000000E+01\n"
    " l(  1)     =  0.0000000000E+00\n"
    " option(  1)=   2\n"
    " option(  2)=   3\n"
    " option(  3)=   0\n"
    " option(  4)=   1\n"
    " option(  5)=   0\n"
    " option(  6)=   0\n"
    " option(  7)=   0\n"
    " running BOXOPT on   1 processors\n";

std::string dump_text(int writ, const char* cuts) {
  std::string d = kDump;
  d.replace(d.find("%W"), 2, std::to_string(writ));
  // substr(1, 10) drops the label's leading space and keeps ten characters. " maxcuts    " becomes
  // "maxcuts   ", which lines up its "=" with the other lines.
  d.replace(d.find("%C"), 2, std::string(cuts).substr(1, 10));
  return d;
}

TEST(Boxout, NoReportNoFile) {
  ReportFixture f("kvn_boxout_0");
  EXPECT_EQ(f.dump(0), 0);  // unit option(6)
  EXPECT_FALSE(std::filesystem::exists(f.dir / "boxopt.out"));
  EXPECT_EQ(f.t.out.str(), "");
}

TEST(Boxout, LevelOneWritesTheDumpToTheFileOnly) {
  ReportFixture f("kvn_boxout_1");
  EXPECT_EQ(f.dump(1), kReportUnit);
  EXPECT_EQ(f.file(), dump_text(1, " maxcuts    "));
  EXPECT_EQ(f.t.out.str(), "");
}

// At writ 12 the file keeps the label "maxcuts" while the console copy prints "ncuts" in the same
// column.
TEST(Boxout, CopyToTheConsoleRenamesTheCutsLabel) {
  ReportFixture f("kvn_boxout_12");
  f.dump(12);
  EXPECT_EQ(f.file(), dump_text(12, " maxcuts    "));
  EXPECT_EQ(f.t.out.str(), dump_text(12, " ncuts      "));
}

// Level 10 sends the dump to the caller's stream instead of a file, and boxout hands back unit 0.
TEST(Boxout, LevelZeroAtTenUsesTheCallersUnit) {
  ReportFixture f("kvn_boxout_10");
  std::ostringstream unit;
  f.s.box.caller_unit = &unit;
  EXPECT_EQ(f.dump(10), 0);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "boxopt.out"));
  EXPECT_EQ(unit.str(), dump_text(10, " maxcuts    "));
}

// Each row gives m, the norm of x, f, the norm of g, h, and then the cuts column or a status
// message. A status of -6, and writ 0 or 10, print nothing.
TEST(Iterrep, RowsByLevelAndStatus) {
  struct Case {
    int writ, status;
    std::string unit;
  };
  // With m = 7, x = 0.5, f = 1.5, g = 0.1 and h = 0.0125, the row shows the scaled value f. Levels
  // 3 and 4 print f times fscale, 1.5 * 2 = 3.
  const std::string row = "  7 0.5000E+00 0.1500E+01 0.1000E+00 0.1250E-01";
  const std::string header = "  m     ||x||        f          ||g||         h        cuts\n";
  // clang-format off
  const Case cases[] = {
    {0,  3, ""},
    {1,  3, row + "     3\n"},
    {1, -1, row + "  Line search failure\n"},
    {1, -2, row + "  Convergence\n"},
    {1, -3, row + "  Maxit(1) exceeded\n"},
    {1, -4, row + "  Stencil Failure\n"},
    {1, -5, row + "  Maxit(2) exceeded\n"},
    {1, -6, ""},
    {10, 0, ""},
    {2,  0, header + row + "     0\n x(  1)     =  0.5000000000E+00\nTotal function evaluations:    42\n"},
    // Level 3: the value unscaled (fscale 2) and the point in the caller's units.
    {3,  1, "  7 0.5000E+00 0.3000E+01 0.1000E+00 0.1250E-01     1\n"},
    {4,  1, header + "  7 0.5000E+00 0.3000E+01 0.1000E+00 0.1250E-01     1\n"
              " x(  1)     =  0.2000000000E+01\nTotal function evaluations:    42\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "writ " << c.writ << " status " << c.status);
    OptimState t;
    std::ostringstream unit;
    t.s.box.caller_unit = &unit;
    t.s.box.nfev = 42;
    // At level 4 the point prints as l + z(u - l) = 1 + 0.5 * 2 = 2.
    iterrep(t.s, 1, vec(0.5), vec(3), vec(1), 2.0, 0.0125, 1.5, c.writ, c.status, vec(0.1), 7, 6);
    EXPECT_EQ(unit.str(), c.unit);
    // Levels below 11 write nothing to the console.
    EXPECT_EQ(t.out.str(), "");
  }
  // writ 11: the level-1 row on the unit and the console.
  OptimState t;
  std::ostringstream unit;
  t.s.box.caller_unit = &unit;
  iterrep(t.s, 1, vec(0.5), vec(3), vec(1), 2.0, 0.0125, 1.5, 11, -2, vec(0.1), 7, 6);
  EXPECT_EQ(unit.str(), row + "  Convergence\n");
  EXPECT_EQ(t.out.str(), row + "  Convergence\n");
}

TEST(Report, BoxoptHistoryAndFailuresWithReporting) {
  // A reporting run on a small problem: failed evaluations and the history reach the file, and
  // with writ > 10 the history also the console, after which the file is closed.
  ReportFixture f("kvn_boxopt_report");
  State& s = f.s;
  s.xbound.L = vec(0, 0);
  s.xbound.U = vec(1, 1);
  s.trim.X = vec(0.2, 0.2);
  kvn::testing::TestObjective obj;
  // The minimum (0.6, 0.5) lies inside the box and away from the failing region x1 > 0.9.
  obj.value = [](const Vec4& x) { return (x(1) - 0.6) * (x(1) - 0.6) + (x(2) - 0.5) * (x(2) - 0.5); };
  obj.fails = [](const Vec4& x) { return x(1) > 0.9; };
  double fscale = 1, termtol = 0.5, fv = 0;
  int maxcuts = 12;
  // Writ 11 reports to the file and copies the history to the console.
  BOXOPT(s, obj.fn(), s.trim.X, s.xbound.U, s.xbound.L, fscale, 1e-3, 0.1, 2, f.maxit, 0, 11,
         termtol, fv, maxcuts, f.option);
  EXPECT_FALSE(s.box.report);  // closed at the end of a run copied to the console
  const std::string text = f.file();
  EXPECT_NE(text.find(" f history (unscaled)\n"), std::string::npos);
  EXPECT_NE(f.t.out.str().find(" f history (unscaled)\n"), std::string::npos);
  // A tolerance of 1e-3 matches minh, the smallest stencil step passed.
  EXPECT_NEAR(s.trim.X(1), 0.6, 1e-3);
  EXPECT_NEAR(s.trim.X(2), 0.5, 1e-3);
}

}  // namespace
}  // namespace kvn::optimiser
