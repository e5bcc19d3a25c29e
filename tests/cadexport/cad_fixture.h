// The example case evaluated at one trim point in a scratch working directory, ready for the CAD
// script writers, and readers of the scripts they write.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/case_fixture.h"
#include "driver/rightm.h"
#include "rig/settrm.h"
#include "shared/state.h"
#include "solver/aero.h"

namespace kvn::testing {

// Case value numbers used by the tests.
constexpr int kValueLMAST = 3;
constexpr int kValueHCLEW = 9;
constexpr int kValueJPROF = 10;
constexpr int kValueLSPR = 14;
constexpr int kValueYCHP = 19;

// The example case (with some values replaced), read as the main sequence reads it, in a scratch
// directory with INPUT and KVN folders that the writers use as their working directory.
class CadCase {
 public:
  explicit CadCase(const std::map<int, std::string>& changes = {}) : reader(changes) {
    s().io.workdir = dir.path();
  }
  State& s() { return *reader.s; }
  bool read_ok() const { return reader.ierr == 0; }
  const std::string& title() const { return reader.title; }
  std::string console() const { return reader.console.str(); }

  // Start trim as the main sequence estimates it from the apparent wind angle (for trim values
  // of 100), clamped to its limits; then the rig setup.
  // False when the jib-foot search fails.
  bool set_start_trim() {
    State& st = s();
    const double a = st.cnst.AWA;
    const bool J = st.geom.JPROF == 1;
    Vec4& X = st.trim.X;
    X(1) = std::min(std::max(J ? 0.01 : 0.89539 * a - 0.58224, 0.0), st.cnst.X1MAX);
    X(2) = std::min(
        std::max(J ? (3.8024 - 2.00503 * a) * a - 0.95583 : (2.1231 - 0.93191 * a) * a - 0.36505,
                 0.05),
        1.6 - X(1));
    X(3) = std::min(
        std::max(J ? (1.57559 - 1.25409 * a) * a - 0.30723 : 0.23948 * a - 0.00688, st.trim.X3MIN),
        J ? 0.18 : 0.36);
    X(4) = std::min(
        std::max(J ? 1.26559 * a + 0.05616 : (3.72538 - 1.71201 * a) * a - 1.01281, st.trim.X4MIN),
        1.6);
    st.trim.FBEST = 5000.0;
    st.trim.ISPMIN = 20;
    st.trim.NCALL = 0;
    int status = -1;
    rig::SETTRM(st, status);
    return status != rig::kSettrmNotBracketed;
  }

  // One flow solution at the case's first heel estimate: rig geometry, section geometry of both
  // sails, section results (cambers) and forces of that point.  Returns the solver status.
  int evaluate() {
    State& st = s();
    double RM = 0, RMF = 0, RMC = 0;
    driver::RIGHTM(st, RM, RMF, RMC);
    int ierr = -1, spikes = -1;
    solver::AERO(st, ierr, spikes);
    return ierr;
  }

  std::vector<std::string> lines(const std::string& name) const {
    std::ifstream in(dir.path() / "KVN" / name);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

  ScratchDir dir;
  CaseReader reader;
};

// A point record: three signed exponent fields of 16 characters separated by commas.
inline const std::regex& point_record() {
  static const std::regex re(
      R"([+-]\.\d{10}E[+-]\d{2},[+-]\.\d{10}E[+-]\d{2},[+-]\.\d{10}E[+-]\d{2})");
  return re;
}

struct P3 {
  double x = 0, y = 0, z = 0;
};

inline bool is_point(const std::string& line) { return std::regex_match(line, point_record()); }

inline P3 parse_point(const std::string& line) {
  P3 p;
  p.x = std::stod(line.substr(0, 16));
  p.y = std::stod(line.substr(17, 16));
  p.z = std::stod(line.substr(34, 16));
  return p;
}

// One curve of a script: its command line index and its points.
struct Curve {
  std::string command;
  int first_line = 0;  // index of the command line
  std::vector<P3> points;
};

// The curves ("_InterpCrv" or "_Lines" followed by points and "_Enter") from line `from` on.
inline std::vector<Curve> curves(const std::vector<std::string>& lines, size_t from = 0) {
  std::vector<Curve> out;
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i] != "_InterpCrv" && lines[i] != "_Lines") continue;
    Curve c{lines[i], static_cast<int>(i), {}};
    size_t j = i + 1;
    while (j < lines.size() && is_point(lines[j])) c.points.push_back(parse_point(lines[j++]));
    if (j < lines.size() && lines[j] == "_Enter") out.push_back(c);
    i = j;
  }
  return out;
}

inline double dot(const P3& a, const P3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline P3 sub(const P3& a, const P3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline P3 cross(const P3& a, const P3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double norm(const P3& a) { return std::sqrt(dot(a, a)); }

// Distance of p from the straight line through a and b.
inline double distance_to_line(const P3& p, const P3& a, const P3& b) {
  const P3 d = sub(b, a);
  return norm(cross(sub(p, a), d)) / norm(d);
}

}  // namespace kvn::testing
