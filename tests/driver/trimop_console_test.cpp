// The console dialogue up to the fatal exit, the files of a run and the errors of the
// input/output layer, in-process and through the binary.
#include "driver/trimop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

#include "case_fixture.h"

namespace kvn::driver {
namespace {

using kvn::testing::case_with;
using kvn::testing::example_case_lines;
using kvn::testing::ScratchDir;

const char* const kBanner =
    " Korvane\n"
    " sail trim of mainsail and headsail for one sailing condition\n"
    " two-sail lifting-line model with mirror images in the heeled water plane\n"
    " heel balance against the righting moment, figure of merit\n"
    " trim optimisation by BOXOPT and steepest descent\n"
    " version 0.1.0\n"
    "\n"
    " type 3 characters ### and press ENTER\n"
    " input file INPUT/KVN_###_in.TXT will be used\n";

const char* const kFatal =
    "\n"
    " fatal error occured, execution terminated\n"
    " press Enter to quit\n";

struct RunResult {
  int status = -1;
  std::string console;
  std::string error;  // message of an input/output error, empty when none
};

// Files in the KVN folder with their contents.
using Files = std::map<std::string, std::string>;
Files kvn_folder(const ScratchDir& dir) {
  Files files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "KVN"))
    files[e.path().filename().string()] = dir.read(std::filesystem::path("KVN") / e.path().filename());
  return files;
}

// Puts the three result files of an earlier run of case `code` in place.
Files earlier_run(const ScratchDir& dir, const std::string& code) {
  const Files earlier = {{"OUT_" + code + ".TXT", "earlier sheet\n"},
                         {"Vi_" + code + ".TXT", "earlier table\n"},
                         {"Coeff_" + code + ".TXT", "earlier sections\n"}};
  for (const auto& [name, text] : earlier) std::ofstream(dir.path() / "KVN" / name) << text;
  return earlier;
}

RunResult run(const ScratchDir& dir, const std::string& input) {
  auto s = make_state();
  std::ostringstream out;
  std::istringstream in(input);
  s->io.out = &out;
  s->io.in = &in;
  s->io.workdir = dir.path();
  RunResult r;
  try {
    r.status = TRIMOP(*s);
  } catch (const InputError& e) {
    r.error = e.what();
  }
  r.console = out.str();
  return r;
}

TEST(Dialogue, FailingCheckEndsThroughTheFatalExit) {
  ScratchDir dir;
  dir.write_case("BAD", case_with(example_case_lines(), 12, "5"));
  RunResult r = run(dir, "\n  BAD\n\n");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.status, kRunFatal);
  EXPECT_EQ(r.console,
            std::string(kBanner) + " CAMDIS must have the value 1, 2, 3 or 4\n" + kFatal);
  EXPECT_EQ(dir.read("KVN/OUT_BAD.TXT"), " Error, execution terminated\n");
  EXPECT_EQ(dir.read("KVN/Vi_BAD.TXT"), "");
  EXPECT_EQ(dir.read("KVN/Coeff_BAD.TXT"), "");
}

TEST(Dialogue, CaseWithDerivedValuesThatAreNotFiniteEndsThroughTheFatalExit) {
  ScratchDir dir;
  dir.write_case("KEL", case_with(example_case_lines(), 45, "20"));  // keel root chord 20 m
  RunResult r = run(dir, "KEL\n\n");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.status, kRunFatal);
  EXPECT_EQ(r.console, std::string(kBanner) +
                           " no finite canoe-body friction resistance from DISP = 4500, LWL = 8.6,"
                           " BWL = 2.9, TC = 0.45, CM = 0.7, CROOT = 20, CTIP = 0.6, VB = 6\n" +
                           kFatal);
  EXPECT_EQ(dir.read("KVN/OUT_KEL.TXT"), " Error, execution terminated\n");
}

// The fatal exit empties the tables of an earlier run, so that none of them stands beside its
// error record as if it were this run's.
TEST(Dialogue, FatalExitEmptiesTheTablesOfAnEarlierRun) {
  ScratchDir dir;
  dir.write_case("OLD", case_with(example_case_lines(), 25, "0.5"));
  const auto earlier = earlier_run(dir, "OLD");
  RunResult r = run(dir, "OLD\n\n");
  EXPECT_EQ(r.status, kRunFatal);
  EXPECT_EQ(kvn_folder(dir), (Files{{"OUT_OLD.TXT", " Error, execution terminated\n"},
                                    {"Vi_OLD.TXT", ""},
                                    {"Coeff_OLD.TXT", ""}}));
}

TEST(Dialogue, ShortCodeIsPaddedAndMissingCaseFileIsCreatedEmpty) {
  ScratchDir dir;
  RunResult r = run(dir, "AB\n\n");
  EXPECT_EQ(r.status, kRunFatal);
  EXPECT_EQ(r.console,
            std::string(kBanner) + " Input file does not exist or is incomplete\n" + kFatal);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "INPUT" / "KVN_AB _IN.TXT"));
  EXPECT_EQ(dir.read("KVN/OUT_AB .TXT"), " Error, execution terminated\n");
}

TEST(Dialogue, LongCodeUsesItsFirstThreeCharacters) {
  ScratchDir dir;
  dir.write_case("TWO", {"only", "two lines"});
  RunResult r = run(dir, "TWOLINES more words\n\n");
  EXPECT_EQ(r.status, kRunFatal);
  EXPECT_NE(r.console.find(" Input file does not exist or is incomplete\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "KVN" / "OUT_TWO.TXT"));
}

TEST(Dialogue, ExampleCaseReadsWithoutMessage) {
  ScratchDir dir;
  dir.write_case("DEM", example_case_lines());
  RunResult r = run(dir, "DEM\nN\n\n");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.console.substr(0, std::string(kBanner).size()), kBanner);
  EXPECT_EQ(r.console.find("fatal"), std::string::npos);
  EXPECT_EQ(r.console.find("cannot"), std::string::npos);
}

TEST(Dialogue, InputOutputErrors) {
  struct ErrCase {
    const char* what;
    const char* input;
    bool input_folder;
    bool kvn_folder;
    const char* message;
  };
  // clang-format off
  const ErrCase cases[] = {
      {"console ends before the case code", "\n\n", true, true,
       "console: input ended after line 2 before the case code was read"},
      {"case code with a path separator", "../\n", true, true,
       "console: the case code \"../\" must not hold a path separator or a control character"},
      {"case code with a backslash", "a\\b\n", true, true,
       "console: the case code \"a\\\\b\" must not hold a path separator or a control character"},
      {"case code with a control character", "a\tb\n", true, true, nullptr},
      {"no INPUT folder", "DEM\n", false, true,
       "cannot open INPUT/KVN_DEM_IN.TXT: the folder INPUT does not exist in the working directory"},
      {"no KVN folder", "DEM\n", true, false,
       "cannot open KVN/OUT_DEM.TXT: the folder KVN does not exist in the working directory"},
      {"console ends before the final Enter", "DEM\n", true, true,
       "console: input ended before Enter was pressed at the end of the run"},
  };
  // clang-format on
  for (const ErrCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write_case("DEM", case_with(example_case_lines(), 12, "0"));
    if (!c.input_folder) std::filesystem::remove_all(dir.path() / "INPUT");
    if (!c.kvn_folder) std::filesystem::remove_all(dir.path() / "KVN");
    RunResult r = run(dir, c.input);
    if (c.message) {
      EXPECT_EQ(r.error, c.message);
    } else {
      // The tab separates tokens, so "a\tb" is read as the code "a  ": harmless, no refusal.
      EXPECT_EQ(r.error, "console: input ended before Enter was pressed at the end of the run");
    }
  }
}

TEST(Dialogue, ControlCharacterInsideTheCodeIsRefused) {
  ScratchDir dir;
  RunResult r = run(dir, std::string("a\x01z\n"));
  EXPECT_EQ(r.error, std::string("console: the case code \"a\\x01z\" must not hold a path "
                                 "separator or a control character"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "KVN"));  // refused before any file opens
}

// A result file, or the pending file it is written to, that cannot be opened for writing stops
// the run at start-up, before the case is read, and leaves every file of an earlier run as it
// was.  A folder in place of the file stops the open for any user, root included.
TEST(ResultFilesAtStartUp, UnwritableFileStopsTheRunBeforeTheCase) {
  const std::string pending = kPendingSuffix;
  for (const std::string& name : {std::string("OUT_BAD.TXT"), std::string("Vi_BAD.TXT"),
                                  std::string("Coeff_BAD.TXT"), "OUT_BAD.TXT" + pending,
                                  "Vi_BAD.TXT" + pending, "Coeff_BAD.TXT" + pending}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    dir.write_case("BAD", case_with(example_case_lines(), 12, "5"));
    Files earlier = earlier_run(dir, "BAD");
    std::filesystem::remove(dir.path() / "KVN" / name);
    std::filesystem::create_directory(dir.path() / "KVN" / name);
    earlier[name] = "";  // a folder reads as empty
    RunResult r = run(dir, "BAD\n\n");
    const std::string expected = "cannot open KVN/" + name + " for writing";
    EXPECT_EQ(r.error.substr(0, expected.size()), expected) << r.error;
    EXPECT_EQ(r.console, kBanner);
    EXPECT_EQ(kvn_folder(dir), earlier);
  }
}

TEST(ResultFilesAtStartUp, ReadOnlyFileStopsTheRunBeforeTheCase) {
  ScratchDir dir;
  dir.write_case("BAD", case_with(example_case_lines(), 12, "5"));
  const std::filesystem::path sheet = dir.path() / "KVN" / "OUT_BAD.TXT";
  std::ofstream(sheet) << "earlier sheet\n";
  std::filesystem::permissions(sheet, std::filesystem::perms::owner_read |
                                          std::filesystem::perms::group_read |
                                          std::filesystem::perms::others_read);
  if (::access(sheet.c_str(), W_OK) == 0)
    GTEST_SKIP() << "a read-only file is still writable for this user (root)";
  RunResult r = run(dir, "BAD\n\n");
  EXPECT_EQ(r.error, "cannot open KVN/OUT_BAD.TXT for writing: Permission denied");
  EXPECT_EQ(r.console, kBanner);
  EXPECT_EQ(dir.read("KVN/OUT_BAD.TXT"), "earlier sheet\n");
}

// A record of the fatal exit that cannot be written is an output error naming the file, not a
// clean end, and the earlier run's files stay as they were: the lost error record does not stand
// beside emptied tables.  The pending file is made a link to the full device.
TEST(ResultFilesAtStartUp, LostFatalRecordIsAnOutputErrorThatKeepsTheEarlierFiles) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  ScratchDir dir;
  dir.write_case("BAD", case_with(example_case_lines(), 12, "5"));
  const Files earlier = earlier_run(dir, "BAD");
  std::filesystem::create_symlink("/dev/full",
                                  dir.path() / "KVN" / (std::string("OUT_BAD.TXT") + kPendingSuffix));
  RunResult r = run(dir, "BAD\n\n");
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.error, "cannot write KVN/OUT_BAD.TXT");
  EXPECT_EQ(r.console, std::string(kBanner) + " CAMDIS must have the value 1, 2, 3 or 4\n" +
                           "\n fatal error occured, execution terminated\n");
  EXPECT_EQ(kvn_folder(dir), earlier);
}

// What escapes a run ends it with a status of its own and one line on standard error, after the
// console lines written so far.
TEST(ExitStatus, ExceptionsThatEndTheRunAreReportedOnOneLine) {
  // A console that records whether it was flushed before the message.
  struct Console : std::stringbuf {
    bool flushed = false;
    int sync() override {
      flushed = true;
      return 0;
    }
  };
  struct Case {
    const char* what;
    std::function<int()> body;
    int status;
    const char* message;  // nullptr: nothing on standard error
  };
  const Case cases[] = {
      {"completed run", [] { return kRunOk; }, 0, nullptr},
      {"fatal exit", [] { return kRunFatal; }, 1, nullptr},
      {"input/output error", [] () -> int { throw InputError("cannot write KVN/OUT_DEM.TXT"); }, 2,
       "korvane: cannot write KVN/OUT_DEM.TXT\n"},
      {"out of memory", [] () -> int { throw std::bad_alloc(); }, 3, nullptr},
      {"other exception", [] () -> int { throw std::logic_error("index 40 out of 1..31"); }, 3,
       "korvane: unexpected error: index 40 out of 1..31\n"},
      {"not an exception", [] () -> int { throw 42; }, 3,
       "korvane: unexpected error of unknown kind\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Console console;
    std::ostream out(&console);
    std::ostringstream err;
    out << " press Enter to quit\n";
    EXPECT_EQ(run_guarded(c.body, out, err), c.status);
    if (c.status == 3 && !c.message) {
      // The text of std::bad_alloc varies by library; the line says what happened.
      const std::string line = err.str();
      EXPECT_EQ(line.rfind("korvane: out of memory (", 0), 0u) << line;
      EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    } else {
      EXPECT_EQ(err.str(), c.message ? c.message : "");
    }
    if (c.status >= 2) {
      EXPECT_TRUE(console.flushed);
    }
    EXPECT_EQ(console.str(), " press Enter to quit\n");
  }
}

// The binary: exit statuses and where its messages go.
std::string shell_quote(const std::string& s) { return "'" + s + "'"; }

TEST(Binary, ExitStatusesOfFatalExitAndInputError) {
  ScratchDir dir;
  dir.write_case("BAD", case_with(example_case_lines(), 28, "0.3"));
  std::string cmd = "cd " + shell_quote(dir.path().string()) + " && printf 'BAD\\n\\n' | " +
                    KVN_BINARY + " > out.txt 2> err.txt";
  int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), kRunFatal);
  EXPECT_NE(dir.read("out.txt").find(" DMAST2 can not be greater than DMAST1\n"),
            std::string::npos);
  EXPECT_EQ(dir.read("err.txt"), "");

  std::filesystem::remove_all(dir.path() / "KVN");
  rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 2);
  EXPECT_EQ(dir.read("err.txt"),
            "korvane: cannot open KVN/OUT_BAD.TXT: the folder KVN does not exist in the working "
            "directory\n");
}

TEST(Binary, LostResultRecordEndsWithStatusTwo) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  ScratchDir dir;
  dir.write_case("BAD", case_with(example_case_lines(), 12, "5"));
  const Files earlier = earlier_run(dir, "BAD");
  std::filesystem::create_symlink("/dev/full",
                                  dir.path() / "KVN" / (std::string("OUT_BAD.TXT") + kPendingSuffix));
  std::string cmd = "cd " + shell_quote(dir.path().string()) + " && printf 'BAD\\n\\n' | " +
                    KVN_BINARY + " > out.txt 2> err.txt";
  int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 2);
  EXPECT_EQ(dir.read("err.txt"), "korvane: cannot write KVN/OUT_BAD.TXT\n");
  EXPECT_EQ(kvn_folder(dir), earlier);
}

}  // namespace
}  // namespace kvn::driver
