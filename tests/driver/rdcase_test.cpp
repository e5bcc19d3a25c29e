// The case reader: layout rules, the seven checks and their order, and input errors.
#include "driver/rdcase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "case_fixture.h"

namespace kvn::driver {
namespace {

using kvn::testing::case_with;
using kvn::testing::example_case_lines;
using kvn::testing::value_line;

// ierr starts at -1, a value no test expects, so a read that never sets it fails the checks.
// console gathers everything the reader writes, and s keeps the State alive so its fields can be
// inspected after the read.
struct ReadResult {
  int ierr = -1;
  std::string console;
  std::string title;
  std::unique_ptr<State> s;
};

// Every line gets its own "\n", the last one too, so the text ends on a line end. An empty vector
// gives an empty text.
std::string join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// Runs the reader on `text` as the main sequence does (constants and start-up tables first).
ReadResult read_case(const std::string& text) {
  // The order follows the main sequence: the constants are set before INITAB builds the start-up
  // tables, and only then is the case file opened and read.
  ReadResult r;
  r.s = make_state();
  State& s = *r.s;
  std::ostringstream out;
  std::istringstream in(text);
  s.io.out = &out;
  // EPS is 2^-50, about 8.9e-16.
  s.cnst.EPS = std::ldexp(1.0, -50);
  s.cnst.GRAV = 9.8055;
  INITAB(s);
  // The file name given here is the one every InputError message below begins with.
  s.io.casefile = LineReader(&in, "INPUT/KVN_TST_IN.TXT");
  RDCASE(s, r.title, r.ierr);
  r.console = out.str();
  return r;
}

ReadResult read_lines(const std::vector<std::string>& lines) { return read_case(join(lines)); }

// The example reads with no console output at all. Its 70-character title starts with the case
// code and blanks.
TEST(CaseReader, ExampleCaseReadsWithoutMessage) {
  ReadResult r = read_lines(example_case_lines());
  EXPECT_EQ(r.ierr, 0);
  EXPECT_EQ(r.console, "");
  EXPECT_EQ(r.title.size(), 70u);
  EXPECT_EQ(r.title.substr(0, 5), "DEM  ");
  const State& s = *r.s;
  // Values land in their fields (a slip in the value table would shift them).
  EXPECT_DOUBLE_EQ(s.geom.LMAST, 13.2);
  EXPECT_DOUBLE_EQ(s.geom.SAILJ, 3.6);
  EXPECT_EQ(s.geom.JPROF, 1);
  EXPECT_EQ(s.geom.CAMDIS, 3);
  EXPECT_DOUBLE_EQ(s.geom.HBOOM, 2.4);
  // HB is derived as HBOOM less HTACK: 2.4 - 1.0 = 1.4.
  EXPECT_DOUBLE_EQ(s.geom.HB, 2.4 - 1.0);
  EXPECT_DOUBLE_EQ(s.hull.CM, 0.70);
  EXPECT_DOUBLE_EQ(s.geom.TDRAFT, 1.9);
  EXPECT_DOUBLE_EQ(s.cnst.TC, 0.45);
  // HDECK is derived: 1.0 plus TC, here 1.45.
  EXPECT_DOUBLE_EQ(s.cnst.HDECK, 1.0 + 0.45);
  EXPECT_DOUBLE_EQ(s.trim.X(4), 0.55);
  EXPECT_DOUBLE_EQ(s.trim.X3MIN, 0.03);
  EXPECT_DOUBLE_EQ(s.trim.X4MIN, 0.05);
  // The twist values are held in radians: 3 degrees for the main, and 4 degrees times a factor of
  // 1.0 for the jib.
  EXPECT_NEAR(s.geom.TWCM, 3.0 * s.cnst.PI / 180.0, 1e-15);
  EXPECT_NEAR(s.geom.TWCJ, 4.0 * 1.0 * s.cnst.PI / 180.0, 1e-15);
}

// A file that ends before the title is complete gives ierr 1 and a console message, not an
// InputError. This holds for an empty file, one line, or two lines.
TEST(CaseReader, TitleLinesMissing) {
  for (const char* text : {"", "line one\n", "line one\nthe title\n"}) {
    SCOPED_TRACE(text);
    ReadResult r = read_case(text);
    EXPECT_EQ(r.ierr, 1);
    EXPECT_EQ(r.console, " Input file does not exist or is incomplete\n");
  }
}

// The title is line index 1. It is padded with blanks, or cut, to exactly 70 characters.
TEST(CaseReader, ShortTitleIsPaddedAndLongTitleCut) {
  std::vector<std::string> lines = example_case_lines();
  lines[1] = "short";
  EXPECT_EQ(read_lines(lines).title, "short" + std::string(65, ' '));
  lines[1] = std::string(80, 'x');
  EXPECT_EQ(read_lines(lines).title, std::string(70, 'x'));
}

// One check: the values to set, and the message that must appear (empty: must pass).
struct CheckCase {
  const char* what;
  // These are pairs of value number and text, applied one after another through case_with.
  std::vector<std::pair<int, std::string>> values;
  const char* message;  // nullptr: the check passes
};

// Returns the whole console if it holds the start of any check message, else "". The five prefixes
// cover all seven messages, since the LMAST and AMAIN prefixes each match two. A passing case
// therefore only has to show none of them; other output is tolerated.
std::string check_message_of(const std::string& console) {
  for (const char* m : {"HBOOM cannot", "LMAST cannot", "CAMDIS must", "AMAIN cannot",
                        "DMAST2 can not"})
    if (console.find(m) != std::string::npos) return console;
  return "";
}

TEST(CaseReader, ChecksAtTheirBounds) {
  // Example: HTACK 1.0, HBOOM 2.4, SAILP 11.4, LMAST 13.2, SAILI 11.0, SAILE 4.2, HW 0.15.
  // AMAIN bounds: 11.4 (0.15 + 0.5002 (4.05)) = 24.804234 and 11.4 (0.15 + 2.7) = 32.49.
  const double amin = 11.4 * (0.15 + 0.5002 * 4.05);
  // With SAILE 4.2 and HW 0.15 the span is 4.05, so 2/3 of it gives 2.7 and amax = 11.4 x 2.85 =
  // 32.49.
  const double amax = 11.4 * (0.15 + (2.0 / 3.0) * 4.05);
  // Seventeen significant digits make the text parse back to the same double. The bound itself
  // then reaches the reader and must pass.
  auto num = [](double v) {
    std::ostringstream o;
    o.precision(17);
    o << v;
    return o.str();
  };
  // clang-format off
  const CheckCase cases[] = {
      {"HBOOM = HTACK passes",      {{25, "1.0"}, {3, "13.2"}},            nullptr},
      {"HBOOM < HTACK fails",       {{25, "0.99"}},                        " HBOOM cannot be less than HTACK\n"},
      {"HB + SAILP = LMAST passes", {{3, "12.8"}, {4, "11.0"}},            nullptr},
      {"HB + SAILP > LMAST fails",  {{3, "12.75"}, {4, "11.0"}},           " LMAST cannot be less than 12.8\n"},
      {"SAILI = LMAST passes",      {{4, "13.2"}},                         nullptr},
      {"SAILI > LMAST fails",       {{4, "13.21"}},                        " LMAST cannot be less than SAILI\n"},
      {"CAMDIS 1 passes",           {{12, "1"}},                           nullptr},
      {"CAMDIS 4 passes",           {{12, "4"}},                           nullptr},
      {"CAMDIS 0 fails",            {{12, "0"}},                           " CAMDIS must have the value 1, 2, 3 or 4\n"},
      {"CAMDIS 5 fails",            {{12, "5"}},                           " CAMDIS must have the value 1, 2, 3 or 4\n"},
      {"AMAIN on the lower bound",  {{29, num(amin)}},                     nullptr},
      {"AMAIN below it",            {{29, "24.8"}},                        " AMAIN cannot be less than 24.804234\n"},
      {"AMAIN on the upper bound",  {{29, num(amax)}},                     nullptr},
      {"AMAIN above it",            {{29, "32.5"}},                        " AMAIN cannot be larger than 32.49\n"},
      {"DMAST2 = DMAST1 passes",    {{28, "0.18"}},                        nullptr},
      {"DMAST2 > DMAST1 fails",     {{28, "0.181"}},                       " DMAST2 can not be greater than DMAST1\n"},
      {"only the first of several faults: check 1 before 4 and 7",
                                    {{25, "0.5"}, {12, "9"}, {28, "0.3"}}, " HBOOM cannot be less than HTACK\n"},
      {"check 4 before check 5",    {{12, "0"}, {29, "10"}},               " CAMDIS must have the value 1, 2, 3 or 4\n"},
      {"check 6 before check 7",    {{29, "40"}, {28, "0.3"}},             " AMAIN cannot be larger than 32.49\n"},
  };
  // clang-format on
  for (const CheckCase& c : cases) {
    // "HB + SAILP = LMAST" uses HB 1.4 + SAILP 11.4 = 12.8, so LMAST 12.75 fails with the bound
    // 12.8 in its message.
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines = example_case_lines();
    for (const auto& [k, v] : c.values) lines = case_with(lines, k, v);
    ReadResult r = read_lines(lines);
    // A fault must give ierr 1 and exactly one message line, because only the first failing check
    // reports. The last three cases use this to pin the order: check 1 before 4 and 7, 4 before 5,
    // and 6 before 7.
    if (c.message) {
      EXPECT_EQ(r.ierr, 1);
      EXPECT_EQ(r.console, c.message);
    } else {
      EXPECT_EQ(check_message_of(r.console), "");
    }
  }
}

// Value 54 set to 99 is taken as it stands. Value 55 set to 100.0 yields 0.05 for X4MIN, the same
// value the example case gives.
TEST(CaseReader, DefaultsOfTheLowerBounds) {
  std::vector<std::string> lines = case_with(example_case_lines(), 54, "99");
  lines = case_with(lines, 55, "100.0");
  ReadResult r = read_lines(lines);
  EXPECT_DOUBLE_EQ(r.s->trim.X3MIN, 99.0);
  EXPECT_DOUBLE_EQ(r.s->trim.X4MIN, 0.05);
}

TEST(CaseReader, LabelCommentAndEmptyLineRules) {
  // A comment after a value is ignored; the example's first value carries one already.
  std::vector<std::string> lines = case_with(example_case_lines(), 6, "3.6   , the J measure");
  // The text after the comma is dropped and only 3.6 is read.
  EXPECT_DOUBLE_EQ(read_lines(lines).s->geom.SAILJ, 3.6);

  // An empty line between a label and its value is passed over.
  lines = example_case_lines();
  // Both inserts go at the same index, so both end up before the value line. A line of blanks
  // counts as empty too.
  lines.insert(lines.begin() + value_line(6), "");
  lines.insert(lines.begin() + value_line(6), "   ");
  ReadResult r = read_lines(lines);
  EXPECT_EQ(r.ierr, 0);
  EXPECT_DOUBLE_EQ(r.s->geom.SAILJ, 3.6);
  EXPECT_DOUBLE_EQ(r.s->geom.HTACK, 1.0);  // the values after it still land right

  // An empty line between a value and the next label is taken as that label, and the label line
  // is then read as the value: an input error naming the value.
  lines = example_case_lines();
  lines.insert(lines.begin() + value_line(6) + 1, "");
  try {
    read_lines(lines);
    FAIL() << "expected an input error";
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()),
              "INPUT/KVN_TST_IN.TXT, line 16: value 7 (LP) \"LP\" is not a number");
  }

  // Windows line ends are read like plain ones.
  std::string crlf;
  // Each line ends in "\r\n", and the read must still succeed.
  for (const std::string& l : example_case_lines()) crlf += l + "\r\n";
  EXPECT_EQ(read_case(crlf).ierr, 0);
}

TEST(CaseReader, InputErrorsNameFileLineAndValue) {
  struct ErrCase {
    const char* what;
    std::vector<std::string> lines;
    std::string message;
  };
  std::vector<std::string> truncated = example_case_lines();
  truncated.resize(value_line(20));  // ends on the label of value 20
  std::vector<std::string> no_label = example_case_lines();
  no_label.resize(value_line(30) + 1);  // ends on value 30
  // 2^20 - 1 sevens plus an x make 1048576 characters. The message quotes only the first 32 of
  // them, followed by "..." and the full length.
  const std::string huge = std::string((1 << 20) - 1, '7') + "x";  // 1 MB, not a number
  const std::string huge_quoted = "\"" + std::string(32, '7') + "\"... (1048576 characters)";
  // clang-format off
  const ErrCase cases[] = {
      {"a label where a number belongs", case_with(example_case_lines(), 2, "twelve"),
       "INPUT/KVN_TST_IN.TXT, line 6: value 2 (TWS) \"twelve\" is not a number"},
      {"a fraction for an integer value", case_with(example_case_lines(), 10, "1.5"),
       "INPUT/KVN_TST_IN.TXT, line 22: value 10 (JPROF) \"1.5\" is not a whole number"},
      {"not a finite number", case_with(example_case_lines(), 47, "inf"),
       "INPUT/KVN_TST_IN.TXT, line 96: value 47 (VB) \"inf\" is not a number"},
      {"a 1 MB token", case_with(example_case_lines(), 47, huge),
       "INPUT/KVN_TST_IN.TXT, line 96: value 47 (VB) " + huge_quoted + " is not a number"},
      {"a terminal escape sequence, quotes and backslashes",
       case_with(example_case_lines(), 47, "\x1b[2J\x1b]0;\"\\\x7f\xc3\xa9"),
       "INPUT/KVN_TST_IN.TXT, line 96: value 47 (VB) \"\\x1b[2J\\x1b]0;\\\"\\\\\\x7f\\xc3\\xa9\" is "
       "not a number"},
      {"the file ends inside the values", truncated,
       "INPUT/KVN_TST_IN.TXT: the file ends after line 41 before value 20 (SAILP)"},
      {"the file ends before a label", no_label,
       "INPUT/KVN_TST_IN.TXT: the file ends after line 62 before the label of value 31 (KM)"},
  };
  // clang-format on
  for (const ErrCase& c : cases) {
    // ADD_FAILURE rather than FAIL lets the loop go on to the remaining cases.
    SCOPED_TRACE(c.what);
    try {
      read_lines(c.lines);
      ADD_FAILURE() << "expected an input error";
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// A Fortran D exponent and a leading plus sign are both read as numbers: 0.36D1 is 3.6.
TEST(CaseReader, FortranExponentsAndSignsAreNumbers) {
  std::vector<std::string> lines = case_with(example_case_lines(), 6, "0.36D1");
  lines = case_with(lines, 30, "+1.5e0");
  ReadResult r = read_lines(lines);
  EXPECT_DOUBLE_EQ(r.s->geom.SAILJ, 3.6);
  EXPECT_DOUBLE_EQ(r.s->geom.AWIND, 1.5);
}

}  // namespace
}  // namespace kvn::driver
