// The three result files of a fixed final state, record by record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "driver/evaluation.h"
#include "driver/folder_files.h"
#include "rig/spline.h"

namespace kvn::driver {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;
constexpr double kWind = 5.0;  // m/s at every height

class ResultFiles : public ::testing::Test {
 protected:
  std::unique_ptr<State> st = make_state();
  State& s = *st;
  fs::path dir;

  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("kvn_wrrep_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "KVN");
    s.io.sheet.open(dir / "KVN" / "OUT_T01.TXT", "KVN\\OUT_T01.TXT");
    s.io.vi.open(dir / "KVN" / "Vi_T01.TXT", "KVN\\Vi_T01.TXT");
    s.io.coeff.open(dir / "KVN" / "Coeff_T01.TXT", "KVN\\Coeff_T01.TXT");

    CONST& c = s.cnst;
    GEOM& g = s.geom;
    SPAN& sp = s.span;
    c.PI = kPi;
    c.DEG = kDeg;
    // A uniform true wind of 5 m/s from abeam and a boat speed component of 5 m/s along the
    // course: the apparent wind is 45 degrees at sqrt(50) m/s at every height.
    WIND& w = s.wind;
    FArray<double, 1, 17> V;
    for (int j = 1; j <= 17; ++j) {
      w.ZW(j) = 2.0 * (j - 1);
      V(j) = kWind;
    }
    int status = 0;
    rig::SPLFIT(17, w.ZW.ptr(1), V.ptr(1), w.CW.ptr(1, 1), w.PW.ptr(1), status);
    w.TWS = 10.0 * 0.5144;
    w.STWA = 1.0;
    w.CTWA = 0.0;
    c.VBC = 5.0;
    c.VBS = 0.0;
    c.VB = 6.0 * 1852.0 / 3600.0;
    c.TWA = 90.0 * kDeg;
    c.AWA = 1.0;  // replaced by the writer

    g.PHI = 10.0 * kDeg;
    g.COSPHI = std::cos(g.PHI);
    g.ZBW = 1.5;
    g.HB = 1.0;
    g.ZHEAD = 10.0;
    g.ZJHEAD = 8.0;
    g.ZTACK = -1.0;
    g.LJ = 9.0;
    g.HW = 0.0;
    g.NCLEW = 29;
    g.JPROF = 1;
    g.SHEETA = 8.0 * kDeg;
    g.A = 2.5;
    g.B = 12.0;
    g.C = 0.3;

    for (int k = 0; k <= 32; ++k) sp.COSK(k) = std::cos(k * kPi / 32.0);
    for (int i = 1; i <= 31; ++i) {
      sp.ZM(i) = 10.0 - 0.3 * i;  // 9.7 at the head station down to 0.7
      sp.ZJ(i) = 8.0 - 0.28 * i;  // 7.72 down to -0.68
      sp.GAMM(i) = 2.0 * (10.0 - sp.ZM(i));
      sp.GAMJ(i) = 8.0 - sp.ZJ(i);
      c.CAMBM(i) = 0.12;
      c.CAMBJ(i) = 0.1;
      s.secres.ALFM(i) = 5.0 + 0.1 * i;
      s.secres.ALFJ(i) = 4.0 + 0.2 * i;
      s.secres.CLM(i) = 1.0;
      s.secres.CDM(i) = 0.1;
      s.secres.CLJ(i) = 0.9;
      s.secres.CDJ(i) = 0.05;
      s.stripm.DCM(i) = 0.25;
      s.stripm.CHORDM(i) = 0.1 * i;
      s.stripj.CHORDJ(i) = 0.05 * i;
    }
    c.CAMBM(4) = 0.1;  // stations 1-3 are tapered from here
    // Foot factors that put the foot circulations on the straight lines of the stations, so that
    // both circulation splines are straight lines: 2 (10 - z) on the mainsail, 8 - z on the
    // headsail.
    s.flowm.FFM = 20.0 / sp.GAMM(31);
    s.flowm.FFJ = 9.0 / sp.GAMJ(31);
    s.shapem.TWMA = 0.0;
    s.shapem.TWMB = 0.01;
    s.shapem.TWMC = 0.1;
    s.shapej.TWJA = 0.0;
    s.shapej.TWJB = 0.02;
    s.shapej.TWJC = 0.2;
    for (int k = 1; k <= 124; ++k) s.trim.XSOL(k) = k / 8.0;
    s.trim.X(1) = 0.1;
    s.trim.X(2) = 0.25;
    s.trim.X(3) = 0.08;
    s.trim.X(4) = 0.5;
    s.trim.FBEST = -250.5;
    c.FX = -300.0;
    c.FY = 900.25;
    c.HM = 12345.678;
    c.PENALTY = 0.0123;
    s.hull.DELTA = 3.0 * kDeg;
    s.hull.DELLIK = 4.5 * kDeg;
  }
  void TearDown() override { fs::remove_all(dir); }

  void write() { WRREP(s, 20.0, 2, "T01", "Test case title"); }

  // Files in the KVN folder with their contents.
  std::map<std::string, std::string> folder() const {
    return kvn::driver::testing::folder_files(dir / "KVN");
  }
  // Puts the files of an earlier run in place and reopens the three result files over them.
  std::map<std::string, std::string> earlier_run() {
    const std::map<std::string, std::string> earlier = {{"OUT_T01.TXT", "earlier sheet\n"},
                                                        {"Vi_T01.TXT", "earlier table\n"},
                                                        {"Coeff_T01.TXT", "earlier sections\n"}};
    for (const auto& [name, text] : earlier) std::ofstream(dir / "KVN" / name) << text;
    s.io.sheet.open(dir / "KVN" / "OUT_T01.TXT", "KVN\\OUT_T01.TXT");
    s.io.vi.open(dir / "KVN" / "Vi_T01.TXT", "KVN\\Vi_T01.TXT");
    s.io.coeff.open(dir / "KVN" / "Coeff_T01.TXT", "KVN\\Coeff_T01.TXT");
    return earlier;
  }
};

TEST_F(ResultFiles, ResultSheet) {
  write();
  // clang-format off
  const std::vector<std::string> expected = {
      " Calculated with Korvane, see https://korvane.example.org",
      "",
      " Input data in file : INPUT\\KVN_T01_IN.TXT",
      "",
      " Test case title",
      "",
      "V wind true =     10.000 kts.",
      "V boat      =      6.000 kts.",
      "TWA         =     90.000 deg.",
      "AWA         =     45.000 deg.",
      "Phi         =     10.000 deg.",
      "F_merit     =    250.500",
      "F_drive     =    280.000  N  ",
      "Fx_aero     =    300.000  N  ",
      "Fy_aero     =    900.250  N  ",
      "heel.moment =   12345.68  Nm ",
      "Ispike      =   2",
      "PENALTY     =   0.1230E-01",
      "Delta used  =      3.000 deg.",
      "Delta likely=      4.500 deg.",
      "Jib profile =   NACA     ",
      "sheeting angle on deck   8.0 deg.",
      "",
      " Trim parameters in rad",
      "      X1 =     0.1000",
      "      X2 =     0.2500",
      "      X3 =     0.0800",
      "      X4 =     0.5000",
      "",
      " Trim parameters in deg.",
      " sheet.angl. main =    5.73 deg.",
      " twist main       =   14.32 deg.",
      " camber jib @clew =    8.00  %  ",
      " twist jib        =   28.65 deg.",
      "",
      " shape of the mainsail: chord c can be calculated from:",
      " c = SQRT(A*(B-z))+C",
      " A =       2.50000",
      " B =      12.00000",
      " C =       0.30000",
      " z = height above boom in meters",
  };
  // clang-format on
  const auto got = lines_of(dir / "KVN" / "OUT_T01.TXT");
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "record " << i + 1;
  EXPECT_NEAR(s.cnst.AWA, 45.0 * kDeg, 1e-12) << "AWA is left at the apparent wind of the boom";
}

TEST_F(ResultFiles, ResultSheetVariants) {
  s.cnst.LWHISK = true;
  s.geom.JPROF = 2;
  write();
  const auto l = lines_of(dir / "KVN" / "OUT_T01.TXT");
  ASSERT_EQ(l.size(), 42u);
  EXPECT_EQ(l[20], "Jib profile =   Parabola ");
  EXPECT_EQ(l[21], " sheeting point on deck beyond foot-rail");
  EXPECT_EQ(l[22], " use whisker-pole");
}

TEST_F(ResultFiles, InducedVelocityTable) {
  write();
  const auto l = lines_of(dir / "KVN" / "Vi_T01.TXT");
  ASSERT_EQ(l.size(), 34u);
  EXPECT_EQ(l[0], "        sail head");
  EXPECT_EQ(l[1], "         Wi-main           Wi-jib          Ui-main           Ui-jib ");
  // Station 1: XSOL(1), XSOL(32), XSOL(63), XSOL(94); station 31: XSOL(31), (62), (93), (124).
  EXPECT_EQ(l[2], "      0.125000000      4.000000000      7.875000000     11.750000000");
  EXPECT_EQ(l[32], "      3.875000000      7.750000000     11.625000000     15.500000000");
  EXPECT_EQ(l[33], "        sail foot");
}

TEST_F(ResultFiles, SectionTableFirstPart) {
  write();
  const auto l = lines_of(dir / "KVN" / "Coeff_T01.TXT");
  ASSERT_EQ(l.size(), 2u * 35 + 4 + 5 + 33);
  const std::string header =
      "           Z      Alfa_eff          CL         CD       Circulat.       Camber   sheet.angl"
      "        chord";
  EXPECT_EQ(l[0], "     mainsail");
  EXPECT_EQ(l[1], header);
  // Head row: angle extrapolated to the head is 5.1 - 0.1 * 0.3/0.3 = 5.0, limited to 0; CL and
  // CD without the mast share (1 + 0.25); twist (0.01 * 10 + 0.1) rad; chord min(HW = 0, 0.1).
  EXPECT_EQ(l[2], "      10.0000       0.0000       0.8000       0.0800       0.0000       0.0000"
                  "      11.4592       0.0000");
  // Station 1, with the camber tapered to 0.1 (10 - 9.7)/(10 - 8.8) = 0.025.
  EXPECT_EQ(l[3], "       9.7000       5.1000       0.8000       0.0800       0.6000       0.0250"
                  "      11.2873       0.1000");
  EXPECT_EQ(l[6], "       8.8000       5.4000       0.8000       0.0800       2.4000       0.1000"
                  "      10.7716       0.4000");
  // Foot row: angle and chord extrapolated from stations 30 and 31 to the boom.
  EXPECT_EQ(l[34], "       0.0000       8.3333       0.0000       0.0800      20.0000       0.0000"
                   "       5.7296       3.3333");
  EXPECT_EQ(l[35], "");
  EXPECT_EQ(l[36], "     headsail");
  EXPECT_EQ(l[37], header);
  // Head row at ZJHEAD = 8: angle 4.2 - 0.2 * 0.28/0.28 = 4.0; twist at h = LJ = 9.
  EXPECT_EQ(l[38], "       8.0000       4.0000       0.9000       0.0500       0.0000       0.0000"
                   "      21.7724       0.0000");
  // Foot row at the tack: angle 10.2 + 0.2 * (-0.68 + 1)/0.28 extrapolated.
  EXPECT_EQ(l[70], "      -1.0000      10.4286       0.9000       0.0500       9.0000       0.0000"
                   "      11.4592       0.0000");
  EXPECT_EQ(l[71], "");
  EXPECT_EQ(l[72], " Panel no. at clew = 29");
  EXPECT_EQ(l[73], "            Chord is in the plane of the streamlines !");
}

TEST_F(ResultFiles, SectionTableCombinedCirculation) {
  write();
  const auto l = lines_of(dir / "KVN" / "Coeff_T01.TXT");
  ASSERT_EQ(l.size(), 74u + 5 + 33);
  EXPECT_EQ(l[74], "");
  EXPECT_EQ(l[75], " Circulation ");
  EXPECT_EQ(l[76], "of both sails");
  EXPECT_EQ(l[77], " combined                      apparent    wind");
  EXPECT_EQ(l[78], "           Z   Circulation    VAW (m/s)    AWA (deg)");
  // Top: z = ZHEAD with no circulation; bottom: the tack with the headsail foot value only.
  EXPECT_EQ(l[79], "      10.0000       0.0000       7.0711      45.0000");
  EXPECT_EQ(l[111], "      -1.0000       9.0000       7.0711      45.0000");
  // Between, both circulations are straight lines in height (2 (10 - z) on the mainsail over
  // the boom, 8 - z on the headsail below ZJ(1)), which the spline reproduces.
  for (int k = 1; k <= 31; ++k) {
    SCOPED_TRACE(k);
    std::istringstream row(l[79 + k]);
    double z = 0, G = 0, vaw = 0, awa = 0;
    row >> z >> G >> vaw >> awa;
    double expected = 0;
    if (z > 0 && z <= 9.7) expected += 2.0 * (10.0 - z);
    if (z > -1 && z <= 7.72) expected += 8.0 - z;
    EXPECT_NEAR(G, expected, 2e-4);  // four decimals printed
  }
}

// The three files replace an earlier run's together, and no pending file stays behind.
TEST_F(ResultFiles, WrittenFilesReplaceTheEarlierOnes) {
  earlier_run();
  write();
  const auto files = folder();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files.at("OUT_T01.TXT").rfind(" Calculated with Korvane", 0), 0u);
  EXPECT_EQ(files.at("Vi_T01.TXT").rfind("        sail head\n", 0), 0u);
  EXPECT_EQ(files.at("Coeff_T01.TXT").rfind("     mainsail\n", 0), 0u);
}

// A result file on a full device: the writer reports the file whose records were lost instead of
// returning as if all were written, and the earlier run's files stay as they were, whichever of
// the three fails.  The pending file is made a link to the full device.
TEST_F(ResultFiles, WriteFailureNamesTheFileAndKeepsTheEarlierResults) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  for (const std::string name : {"OUT_T01.TXT", "Vi_T01.TXT", "Coeff_T01.TXT"}) {
    SCOPED_TRACE(name);
    const auto earlier = earlier_run();
    fs::create_symlink("/dev/full", dir / "KVN" / (name + kPendingSuffix));
    try {
      write();
      ADD_FAILURE() << "expected an output error";
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), "cannot write KVN\\" + name);
    }
    EXPECT_EQ(folder(), earlier);
  }
}

TEST_F(ResultFiles, CamberTaperNeedsAnUntaperedHead) {
  // Station 1 already differs: nothing changes.  All of 1..7 at 0.12: nothing changes either.
  for (int first_differs : {1, 8}) {
    SCOPED_TRACE(first_differs);
    for (int i = 1; i <= 31; ++i) s.cnst.CAMBM(i) = 0.12;
    s.cnst.CAMBM(first_differs) = 0.1;
    write();
    for (int i = 1; i <= 7; ++i)
      EXPECT_EQ(s.cnst.CAMBM(i), i == first_differs ? 0.1 : 0.12) << i;
  }
}

}  // namespace
}  // namespace kvn::driver
