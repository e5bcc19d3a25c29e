// Records shared by the CAD scripts: command fields, point and number records, the title and
// comment lines, and how the script file is opened.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cadexport/script.h"
#include "driver/case_fixture.h"
#include "shared/io.h"

namespace kvn::cadexport {
namespace {

using kvn::testing::ScratchDir;

std::vector<std::string> read_lines(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override { s->io.workdir = dir.path(); }
  std::vector<std::string> lines() const {
    return read_lines(dir.path() / "KVN" / "TST_ABC.TXT");
  }
  std::unique_ptr<State> s = make_state();
  ScratchDir dir;
};

TEST_F(ScriptTest, PointAndNumberRecords) {
  struct Case {
    double x, y, z;
    const char* line;
  };
  // clang-format off
  const Case cases[] = {
      // The documented example: 50 characters, signs always present, no digit before the point.
      {1.5, -0.25, 0.0,     "+.1500000000E+01,-.2500000000E+00,+.0000000000E+00"},
      {0.0, 0.0, 0.0,       "+.0000000000E+00,+.0000000000E+00,+.0000000000E+00"},
      // Ten mantissa digits, rounded; a carry into the next decade raises the exponent.
      {-3.14159265358979, 0.099999999999999, 12.3456789012345,
                            "-.3141592654E+01,+.1000000000E+00,+.1234567890E+02"},
      {1e-7, -123.0, 0.5,   "+.1000000000E-06,-.1230000000E+03,+.5000000000E+00"},
      // A zero carries the plus sign however it was computed (-0.0 from mirroring a zero).
      {-0.0, -0.0, -0.0,    "+.0000000000E+00,+.0000000000E+00,+.0000000000E+00"},
  };
  // clang-format on
  {
    Script out(*s, "TST_", "ABC");
    for (const Case& c : cases) out.point(c.x, c.y, c.z);
    out.number(15.0);
    out.number(-0.018);
    out.number(-0.0);
  }
  const auto l = lines();
  ASSERT_EQ(l.size(), std::size(cases) + 3);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(l[i], cases[i].line);
    EXPECT_EQ(l[i].size(), 50u);
  }
  const size_t n = std::size(cases);
  EXPECT_EQ(l[n], "+.1500000000E+02");  // a 15 m mast height
  EXPECT_EQ(l[n + 1], "-.1800000000E-01");
  EXPECT_EQ(l[n + 2], "+.0000000000E+00");
}

TEST_F(ScriptTest, CommandsKeepTheirTrailingBlanksAndZoomIsRightAligned) {
  // clang-format off
  const std::vector<std::string> stored = {
      "!", ";", "_noEcho", "_SetRedrawOff", "_InterpCrv", "_Lines", "_Enter", "_Extents  ",
      "_SelNone  ", "_Echo ", "_SelAll", "_Loft ", "_SetRedrawOn ", "_Ellipse  ", "_Diameter ",
      "_ExtrudeCrv  ", "_Invert", "_-NetworkSrf ", "A=P", "B=P", "C=P", "D=P"};
  // clang-format on
  {
    Script out(*s, "TST_", "ABC");
    for (const std::string& c : stored) out.line(c);
    out.zoom();
  }
  const auto l = lines();
  ASSERT_EQ(l.size(), stored.size() + 1);
  for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(l[i], stored[i]);
  EXPECT_EQ(l.back(), " _Zoom");
}

TEST_F(ScriptTest, HeadTitleAndCommentLines) {
  const std::string title = "Short title";  // the case reader pads titles to 70 characters
  const std::string long_title(80, 'x');
  {
    Script out(*s, "TST_", "ABC");
    out.head(Script::comment("Mainsail"), Script::title(title));
    out.line(Script::title(long_title));
  }
  const auto l = lines();
  ASSERT_EQ(l.size(), 7u);
  EXPECT_EQ(l[0], "!");
  EXPECT_EQ(l[1].rfind(";Mainsail created with Korvane, see ", 0), 0u) << l[1];
  const std::string web = l[1].substr(std::string(";Mainsail created with Korvane, see ").size());
  EXPECT_FALSE(web.empty());
  for (char c : web) EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << web;
  EXPECT_EQ(l[1].back(), web.back());  // written at its own length: no padding
  EXPECT_EQ(l[2], ";" + title + std::string(70 - title.size(), ' '));
  EXPECT_EQ(l[2].size(), 71u);
  EXPECT_EQ(l[3], ";");
  EXPECT_EQ(l[4], "_noEcho");
  EXPECT_EQ(l[5], "_SetRedrawOff");
  EXPECT_EQ(l[6], ";" + std::string(70, 'x'));
}

TEST_F(ScriptTest, ExistingFileIsWrittenAnewFromItsStart) {
  {
    std::ofstream old(dir.path() / "KVN" / "TST_ABC.TXT");
    for (int i = 0; i < 100; ++i) old << "an older and longer script line\n";
  }
  { Script(*s, "TST_", "ABC").line("_Enter"); }
  EXPECT_EQ(lines(), std::vector<std::string>{"_Enter"});
}

TEST_F(ScriptTest, MissingFolderIsAnInputErrorNamingTheFile) {
  std::filesystem::remove_all(dir.path() / "KVN");
  try {
    Script out(*s, "MAIN_", "DEM");
    FAIL() << "no error";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("MAIN_DEM.TXT"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kvn::cadexport
