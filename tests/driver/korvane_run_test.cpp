// The whole program on the example case, through the binary: console dialogue and result files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/folder_files.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

// Every number on the line parses as a finite value, and no field overflowed.
bool all_finite(const std::string& line) {
  if (line.find("NaN") != std::string::npos || line.find("Infinity") != std::string::npos ||
      line.find("***") != std::string::npos)
    return false;
  std::istringstream in(line);
  std::string tok;
  while (in >> tok) {
    char* end = nullptr;
    const double v = std::strtod(tok.c_str(), &end);
    if (end != tok.c_str() && !std::isfinite(v)) return false;
  }
  return true;
}

class ExampleRun : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    // One folder per process and test: runs of the suite from other build trees may be going on.
    dir = fs::temp_directory_path() /
          ("kvn_run_" + std::to_string(::getpid()) + "_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir / "INPUT");
    fs::create_directories(dir / "KVN");
    fs::copy_file(fs::path(KVN_SOURCE_DIR) / "example" / "INPUT" / "KVN_DEM_IN.TXT",
                  dir / "INPUT" / "KVN_DEM_IN.TXT");
  }
  void TearDown() override { fs::remove_all(dir); }

  // Writes case RST: the example case with case value k (1..55) replaced by its text.
  void write_case(const std::vector<std::pair<int, std::string>>& values) {
    std::vector<std::string> lines = lines_of(dir / "INPUT" / "KVN_DEM_IN.TXT");
    for (const auto& [k, text] : values) lines.at(2 * k + 1) = text;
    std::ofstream out(dir / "INPUT" / "KVN_RST_IN.TXT");
    for (const std::string& l : lines) out << l << '\n';
  }

  // Files in the KVN folder with their contents.
  std::map<std::string, std::string> kvn_files() const {
    return kvn::driver::testing::folder_files(dir / "KVN");
  }

  // Puts the three result files of an earlier run of case `code` in place; returns the folder.
  std::map<std::string, std::string> earlier_run(const std::string& code) {
    for (const std::string name : {"OUT_", "Vi_", "Coeff_"})
      std::ofstream(dir / "KVN" / (name + code + ".TXT")) << "earlier " << name << "\n";
    return kvn_files();
  }

  // Runs the program in `dir` with `input` on stdin; returns the exit status.  `shell` runs in
  // the same shell just before the program (to set its limits).
  int run(const std::string& input, std::vector<std::string>& console,
          const std::string& shell = "") {
    {
      std::ofstream(dir / "stdin.txt") << input;
    }
    const std::string cmd = "cd \"" + dir.string() + "\" && " + shell + " \"" + KVN_BINARY +
                            "\" < stdin.txt > stdout.txt 2> stderr.txt";
    const int rc = std::system(cmd.c_str());
    console = lines_of(dir / "stdout.txt");
    return WEXITSTATUS(rc);
  }
};

// Evaluation line: 4F10.6, F10.4, 2F10.2, I4, optionally " new best value".
const std::regex kEvalLine(R"(( {0,3}-?\d\.\d{6}){4}( *-?\d+\.\d{4})( *-?\d+\.\d{2}){2}( *\d+)(  new best value)?)");
// Evaluation or failure line: the trim 4F10.6, then anything.
const std::regex kTrimLine(R"(( {0,3}-?\d\.\d{6}){4}.*)");

TEST_F(ExampleRun, AnswerNoWritesTheResultFiles) {
  earlier_run("DEM");
  std::vector<std::string> con;
  ASSERT_EQ(run("DEM\nN\n\n", con), 0);
  ASSERT_GE(con.size(), 20u);

  // Banner, prompt and header.
  EXPECT_EQ(con[0], " Korvane");
  EXPECT_EQ(con[6], "");
  EXPECT_EQ(con[7], " type 3 characters ### and press ENTER");
  EXPECT_EQ(con[8], " input file INPUT/KVN_###_in.TXT will be used");
  EXPECT_EQ(con[9],
            "     X1        X2        X3        X4         Phi     Fdrive   F-merit  spike");
  EXPECT_EQ(con[9].size(), 77u);

  // The start point: its evaluation line, or (when its heel balance fails) the failure line, the
  // two restart texts and the evaluation line of the estimated start point.  Then the start point
  // again after the preliminary pass, and the question.
  const auto at = [&](const std::string& text) {
    for (size_t i = 0; i < con.size(); ++i)
      if (con[i] == text) return static_cast<int>(i);
    return -1;
  };
  int first = 10;
  const int estimate = at(" program estimates different initial values");
  if (estimate >= 0) {
    EXPECT_GT(estimate, 9);
    EXPECT_EQ(at(" restart with new initial values"), estimate + 1);
    first = estimate + 2;
  }
  const int restart = first - 1;
  EXPECT_TRUE(std::regex_match(con[first], kEvalLine)) << con[first];
  EXPECT_NE(con[first].find("  new best value"), std::string::npos);
  EXPECT_TRUE(std::regex_match(con[restart + 2], kEvalLine)) << con[restart + 2];
  EXPECT_EQ(con[restart + 3], "");
  EXPECT_EQ(con[restart + 4], " Do you want to optimize the trim parameters? Type Yes or No");

  // Results: labels in order, each with a finite number; the trim is the start trim.
  const char* labels[] = {"Phi =",   "F_merit =", "F_drive =", "Fx_aero =",     "Fy_aero =",
                          "Heelmom =", "Ispike =", "PENALTY=", "Delta used  =", "Delta likely="};
  int r = restart + 5;
  EXPECT_EQ(con[r++], "");
  for (const char* label : labels) {
    SCOPED_TRACE(label);
    ASSERT_LT(r, static_cast<int>(con.size()));
    EXPECT_EQ(con[r].rfind(std::string(" ") + label, 0), 0u) << con[r];
    EXPECT_TRUE(all_finite(con[r])) << con[r];
    ++r;
  }
  EXPECT_EQ(con[r++], "");
  EXPECT_EQ(con[r++], " BOXOPT found this optimum:");
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(con[r].rfind(" X" + std::to_string(i) + " = ", 0), 0u) << con[r];
    ++r;
  }
  EXPECT_EQ(con[r++], " BOXOPT used 0 function evaluations.");
  EXPECT_EQ(con[r++], " press Enter to quit");
  EXPECT_EQ(r, static_cast<int>(con.size()));

  // Result files: all three replace the earlier run's, no pending file stays behind, every
  // record is present and every number finite.
  const auto files = kvn_files();
  ASSERT_EQ(files.size(), 3u);
  for (const auto& [name, text] : files) EXPECT_EQ(text.find("earlier"), std::string::npos) << name;
  const auto sheet = lines_of(dir / "KVN" / "OUT_DEM.TXT");
  const auto vi = lines_of(dir / "KVN" / "Vi_DEM.TXT");
  const auto coeff = lines_of(dir / "KVN" / "Coeff_DEM.TXT");
  EXPECT_EQ(sheet.size(), 41u);
  EXPECT_EQ(vi.size(), 34u);
  EXPECT_EQ(coeff.size(), 74u + 5 + 33);
  for (const auto* f : {&sheet, &vi, &coeff})
    for (const std::string& l : *f) EXPECT_TRUE(all_finite(l)) << l;
  ASSERT_FALSE(sheet.empty());
  EXPECT_EQ(sheet[2], " Input data in file : INPUT\\KVN_DEM_IN.TXT");
  // The sheet and the console agree on the figure of merit.
  std::string fm = con[restart + 7].substr(std::string(" F_merit =").size());
  EXPECT_NEAR(std::stod(sheet[11].substr(13)), std::stod(fm), 5e-4);
}

// F-merit of an evaluation line (its seventh field).
double merit_of(const std::string& line) { return std::stod(line.substr(60, 10)); }

TEST_F(ExampleRun, AnswerYesOptimisesAndRefines) {
  std::vector<std::string> con;
  ASSERT_EQ(run("DEM\nyes\n\n", con), 0);
  const auto at = [&](const std::string& text) {
    for (size_t i = 0; i < con.size(); ++i)
      if (con[i] == text) return static_cast<int>(i);
    return -1;
  };
  const int question = at(" Do you want to optimize the trim parameters? Type Yes or No");
  ASSERT_GT(question, 10);
  const double start_merit = merit_of(con[question - 2]);
  // The apparent wind record between two empty records, then one line per evaluated point.
  EXPECT_EQ(con[question + 1], "");
  EXPECT_TRUE(std::regex_match(con[question + 2],
                               std::regex(R"( apparent wind angle = {1,6}-?\d+\.\d degrees)")))
      << con[question + 2];
  EXPECT_EQ(con[question + 3], "");
  const int results = at(" BOXOPT found this optimum:");
  ASSERT_GT(results, question + 10);
  // Every evaluated point prints one line that starts with its trim: the evaluation line, or the
  // failure line of a point that failed.
  int evaluations = 0;
  for (int i = question + 4; i < results - 12; ++i) {
    if (std::regex_match(con[i], kTrimLine)) ++evaluations;
    EXPECT_TRUE(all_finite(con[i])) << con[i];
  }
  // BOXOPT's count: at most its budget of 600 plus one last line search and stencil.
  std::smatch m;
  ASSERT_TRUE(std::regex_match(con[results + 5], m,
                               std::regex(R"( BOXOPT used (\d+) function evaluations\.)")));
  const int nfev = std::stoi(m[1]);
  EXPECT_GT(nfev, 0);
  EXPECT_LE(nfev, 620);
  EXPECT_GE(evaluations, nfev);  // the refinement evaluates more points after BOXOPT
  // The optimised figure of merit is at least the start trim's.
  const double merit = std::stod(con[results - 10].substr(std::string(" F_merit =").size()));
  EXPECT_GE(merit, start_merit - 0.005);
  EXPECT_EQ(con.back(), " press Enter to quit");
  const auto sheet = lines_of(dir / "KVN" / "OUT_DEM.TXT");
  EXPECT_EQ(sheet.size(), 41u);
  for (const std::string& l : sheet) EXPECT_TRUE(all_finite(l)) << l;
}

TEST_F(ExampleRun, FailedStartPointIsRestartedFromEstimates) {
  // A mainsail sheeted out to its limit with a large twist and a jib twisted far open, sheeted at
  // the rail with its camber estimated: the first flow solutions fail, and the start values are
  // estimated from the sail geometry instead.
  write_case({{11, "100.0"}, {50, "0.35"}, {51, "1.2"}, {52, "100"}, {53, "1.2"}});
  std::vector<std::string> con;
  ASSERT_EQ(run("RST\nN\n\n", con), 0);
  const auto at = [&](const std::string& text) {
    for (size_t i = 0; i < con.size(); ++i)
      if (con[i] == text) return static_cast<int>(i);
    return -1;
  };
  const int estimate = at(" program estimates different initial values");
  ASSERT_GT(estimate, 10);
  // The failure line of the start point (X1 clamped to its 20 degree limit) stands before it.
  EXPECT_EQ(con[estimate - 1].substr(0, 20), "  0.349066  1.200000");
  EXPECT_EQ(con[estimate + 1], " restart with new initial values");
  EXPECT_TRUE(std::regex_match(con[estimate + 2], kEvalLine)) << con[estimate + 2];
  EXPECT_NE(con[estimate + 2].find("  new best value"), std::string::npos);
  EXPECT_EQ(at(" no success"), -1);
  EXPECT_EQ(con.back(), " press Enter to quit");
}

TEST_F(ExampleRun, MissingCaseEndsThroughTheFatalExit) {
  earlier_run("XYZ");
  std::vector<std::string> con;
  EXPECT_EQ(run("XYZ\n\n", con), 1);
  ASSERT_GE(con.size(), 3u);
  EXPECT_EQ(con[con.size() - 2], " fatal error occured, execution terminated");
  EXPECT_EQ(con.back(), " press Enter to quit");
  // The error record, and no table of the earlier run beside it.
  EXPECT_EQ(kvn_files(), (std::map<std::string, std::string>{
                             {"OUT_XYZ.TXT", " Error, execution terminated\n"},
                             {"Vi_XYZ.TXT", ""},
                             {"Coeff_XYZ.TXT", ""}}));
}

// A thread count far beyond the processors (OMP_NUM_THREADS=99999999999, which the runtime reads
// as 1215752191) is held to the processors: the run's team starts before the case is read, and a
// team of that size would not fit in memory.  The run ends as on one thread.
TEST_F(ExampleRun, ThreadCountBeyondTheProcessorsIsHeldToThem) {
  std::vector<std::string> one, huge;
  EXPECT_EQ(run("XYZ\n\n", one, "OMP_NUM_THREADS=1"), 1);
  EXPECT_EQ(run("XYZ\n\n", huge, "OMP_NUM_THREADS=99999999999"), 1);
  EXPECT_EQ(huge, one);
  EXPECT_EQ(lines_of(dir / "stderr.txt"), std::vector<std::string>{});
}

// A disk that fills up while the results are written: a file-size limit that the console and the
// two smaller files fit under (4 or 8 KiB, by the shell's block size) but the section table does
// not.  The run names the file and ends with status 2, and the earlier run's three files stay as
// they were, with no pending file left.  The limit holds for root too.
TEST_F(ExampleRun, FullDiskAtTheEndKeepsTheEarlierResults) {
  const auto earlier = earlier_run("DEM");
  std::vector<std::string> con;
  ASSERT_EQ(run("DEM\nN\n\n", con, "trap '' XFSZ && ulimit -f 8 &&"), 2);
  EXPECT_EQ(con.back(), " BOXOPT used 0 function evaluations.");
  std::ifstream err(dir / "stderr.txt");
  std::string message;
  std::getline(err, message);
  EXPECT_EQ(message, "korvane: cannot write KVN/Coeff_DEM.TXT");
  EXPECT_EQ(kvn_files(), earlier);
}

}  // namespace
