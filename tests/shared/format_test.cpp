// Edit-notation records and free records, compared byte for byte.
#include "shared/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace kvn::fmt {
namespace {

// One table row: a label for the failure trace, the text produced by the formatter and the text
// expected from it.
struct FieldCase {
  const char* what;
  // Filled when the table is built, so every records call runs before any comparison; a call that
  // throws fails the whole test instead of one case.
  std::string got;
  const char* want;
};

TEST(Format, SingleFields) {
  // clang-format off
  const FieldCase cases[] = {
      {"F10.4 of 1.5",                 records("(F10.4)", {1.5}),        "    1.5000\n"},
      {"F10.4 rounds",                 records("(F10.4)", {2.00006}),    "    2.0001\n"},
      {"F10.4 negative",               records("(F10.4)", {-12.34567}),  "  -12.3457\n"},
      {"F6.4 of 0.5 keeps its zero",   records("(F6.4)", {0.5}),         "0.5000\n"},
      {"F5.4 of 0.5 drops its zero",   records("(F5.4)", {0.5}),         ".5000\n"},
      {"F6.4 of -0.5 drops its zero",  records("(F6.4)", {-0.5}),        "-.5000\n"},
      {"F5.2 too wide fills stars",    records("(F5.2)", {1234.5}),      "*****\n"},
      {"F7.1 of zero",                 records("(F7.1)", {0.0}),         "    0.0\n"},
      {"F11.3 large",                  records("(F11.3)", {12345.6789}), "  12345.679\n"},
      {"E13.4 positive",               records("(E13.4)", {1234.56}),    "   0.1235E+04\n"},
      {"E13.4 negative small",         records("(E13.4)", {-0.00012344}), "  -0.1234E-03\n"},
      {"E13.4 of zero",                records("(E13.4)", {0.0}),        "   0.0000E+00\n"},
      {"E16.10 of 1.5",                records("(E16.10)", {1.5}),       "0.1500000000E+01\n"},
      {"SP,E16.10 of 1.5",             records("(SP,E16.10)", {1.5}),    "+.1500000000E+01\n"},
      {"SP,E16.10 of -0.25",           records("(SP,E16.10)", {-0.25}),  "-.2500000000E+00\n"},
      {"SP,E16.10 of 0",               records("(SP,E16.10)", {0.0}),    "+.0000000000E+00\n"},
      {"SP,E16.10 of 15",              records("(SP,E16.10)", {15.0}),   "+.1500000000E+02\n"},
      {"E rounding carries",           records("(E10.3)", {9.9996}),     " 0.100E+02\n"},
      {"E three-digit exponent",       records("(E10.3)", {1.5e120}),    " 0.150+121\n"},
      {"E too narrow",                 records("(E6.3)", {1.5}),         "******\n"},
      {"I4",                           records("(I4)", {7}),             "   7\n"},
      {"I4 negative",                  records("(I4)", {-12}),           " -12\n"},
      {"I3 too wide",                  records("(I3)", {1234}),          "***\n"},
      {"SP,I3",                        records("(SP,I3)", {5}),          " +5\n"},
      {"A5 pads left",                 records("(A5)", {"ab"}),          "   ab\n"},
      {"A3 keeps leftmost",            records("(A3)", {"abcdef"}),      "abc\n"},
      {"A own length",                 records("(A)", {" x y "}),        " x y \n"},
      {"F9.7",                         records("(A2,F9.7)", {"E=", 15e-7}), "E=0.0000015\n"},
  };
  // clang-format on
  for (const FieldCase& c : cases) {
    // Labels any failure below with the case's description, since all cases share one EXPECT_EQ.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.want);
  }
}

// In "TR3 skips columns", only one item is given, so the record ends at A2 and the three skipped
// columns are never written. In "reversion", 2I3 takes two items, and the third starts a new
// record under the same descriptors.
TEST(Format, PositionsRepeatsAndRecordEnd) {
  // clang-format off
  const FieldCase cases[] = {
      {"3X then text",       records("(3X,A2)", {"ab"}),                  "   ab\n"},
      {"TR3 skips columns",  records("(F4.1,TR3,A2)", {1.0}),             " 1.0\n"},
      {"TR3 before text",    records("(F4.1,TR3,A2)", {1.0, "ab"}),       " 1.0   ab\n"},
      {"T10 tabs",           records("(A3,T10,A2)", {"abc", "xy"}),       "abc      xy\n"},
      {"T back overwrites",  records("(A4,T2,A1)", {"abcd", "X"}),        "aXcd\n"},
      {"repeat count",       records("(4F5.1)", {1.0, 2.0, 3.0, 4.0}),    "  1.0  2.0  3.0  4.0\n"},
      {"record ends at first descriptor without item",
                             records("(A13,F11.3,A5)", {"F_merit     =", -12.5}),
                             "F_merit     =    -12.500\n"},
      {"fewer items than a repeat",
                             records("(9F13.4)", {1.0, 2.0}),             "       1.0000       2.0000\n"},
      {"slash ends a record", records("(A1/A1)", {"a", "b"}),             "a\nb\n"},
      {"group with repeat",  records("(2(A1,I2))", {"a", 1, "b", 2}),     "a 1b 2\n"},
      {"reversion on leftover items",
                             records("(2I3)", {1, 2, 3}),                 "  1  2\n  3\n"},
      {"SS switches plus off", records("(SP,I3,SS,I3)", {1, 2}),          " +1  2\n"},
      {"no items, only text descriptors stop at first data descriptor",
                             records("(9A13)", {}),                       "\n"},
  };
  // clang-format on
  for (const FieldCase& c : cases) {
    // Labels any failure below with this case's description, as in the single-field table.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.want);
  }
}

// Each line is checked against a column count worked out from its field widths, plus one for the
// newline.
TEST(Format, EvaluationLineLayouts) {
  // The console's evaluation line: 74 characters without its text, 90 with it.
  std::string line = records("(4F10.6,F10.4,2F10.2,I4,A16)",
                             {0.1, 0.2, 0.05, 0.3, 12.5, 1234.56, 1200.0, 3});
  // 4×10 + 10 + 2×10 + 4 = 74 columns, plus the newline. The nine-item line below writes its text
  // from column 74 onward.
  EXPECT_EQ(line.size(), 75u);
  EXPECT_EQ(line,
            "  0.100000  0.200000  0.050000  0.300000   12.5000   1234.56   1200.00   3\n");
  std::string best = records("(4F10.6,F10.4,2F10.2,I4,A16)",
                             {0.1, 0.2, 0.05, 0.3, 12.5, 1234.56, 1200.0, 3, " new best value"});
  // " new best value" has 15 characters, so A16 pads it with one more space on the left.
  EXPECT_EQ(best.substr(74), "  new best value\n");
  // The column header: 77 characters.
  std::string header = records("(7A10,A7)", {"     X1   ", "     X2   ", "     X3   ", "     X4   ",
                                             "   Phi ", "    Fdrive", " F-merit", "spike"});
  // 7×10 + 7 = 77 columns. Shorter texts are padded on the left, for example "   Phi " to 10 and
  // "spike" to 7.
  EXPECT_EQ(header,
            "     X1        X2        X3        X4         Phi     Fdrive   F-merit  spike\n");
}

TEST(Format, PointRecordOfTheScripts) {
  // SP forces a "+" on non-negative values. That sign fills the column that would otherwise hold
  // the leading zero, even for 0.0.
  std::string p = records("(SP,E16.10,A1,SP,E16.10,A1,SP,E16.10)", {1.5, ",", -0.25, ",", 0.0});
  EXPECT_EQ(p, "+.1500000000E+01,-.2500000000E+00,+.0000000000E+00\n");
  // 3 fields of 16 plus 2 comma fields of 1 gives 50 characters, plus the newline.
  EXPECT_EQ(p.size(), 51u);
}

// A free record starts with a space. A space is put between "Phi =" and 12.5, but no extra space
// after "BOXOPT used " or before " because".
TEST(Format, FreeRecords) {
  // With no items there is no leading space either, only the newline.
  EXPECT_EQ(free_record({}), "\n");
  EXPECT_EQ(free_record({"press Enter to quit"}), " press Enter to quit\n");
  EXPECT_EQ(free_record({"Phi =", 12.5}), " Phi = 12.5\n");
  EXPECT_EQ(free_record({"BOXOPT used ", 0, " function evaluations."}),
            " BOXOPT used 0 function evaluations.\n");
  EXPECT_EQ(free_record({"LMAST cannot be less than", 13.25}),
            " LMAST cannot be less than 13.25\n");
  EXPECT_EQ(free_record({"search might not converge", " because of massive flow separation"}),
            " search might not converge because of massive flow separation\n");
}

// Non-finite values must still show up in a fixed-width field of the given width.
TEST(Format, NonFiniteValuesAreVisible) {
  // NaN is written as text, right-justified in the 6 columns.
  EXPECT_EQ(fixed(std::nan(""), 6, 2), "   NaN");
  // Infinity has no digits to show, so all 3 columns are filled with stars, as for a value too
  // wide for its field.
  EXPECT_EQ(fixed(INFINITY, 3, 1), "***");
}

}  // namespace
}  // namespace kvn::fmt
