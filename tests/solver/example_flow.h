// The example case read as the main sequence reads it, with the start trim estimated from its
// apparent wind, a heel of 10 degrees and both sails' section geometry and influence matrices
// built: the set-up of one flow solution.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "driver/initab.h"
#include "driver/rdcase.h"
#include "driver/rightm.h"
#include "rig/sections.h"
#include "rig/settrm.h"
#include "solver/aic.h"

namespace kvn::testing {

class ExampleFlow {
 public:
  explicit ExampleFlow(double phi = 10.0 * 3.141592653589793 / 180.0) : sp(make_state()) {
    State& s = *sp;
    std::ifstream in(std::string(KVN_SOURCE_DIR) + "/example/INPUT/KVN_DEM_IN.TXT");
    std::stringstream all;
    all << in.rdbuf();
    text_.str(all.str());
    s.io.out = &console;
    s.cnst.EPS = std::ldexp(1.0, -50);
    s.cnst.GRAV = 9.8055;
    driver::INITAB(s);
    s.io.casefile = LineReader(&text_, "case");
    std::string title;
    int ierr = -1;
    driver::RDCASE(s, title, ierr);
    if (ierr != 0) throw std::runtime_error("example case not read: " + console.str());

    // Start trim as estimated from the apparent wind angle (tabulated-profile formulas when
    // JPROF = 1), clamped to its limits.
    const double a = s.cnst.AWA;
    const bool J = s.geom.JPROF == 1;
    const double x1 = std::min(std::max(J ? 0.01 : 0.89539 * a - 0.58224, 0.0), s.cnst.X1MAX);
    const double x2 = J ? (3.8024 - 2.00503 * a) * a - 0.95583 : (2.1231 - 0.93191 * a) * a - 0.36505;
    const double x3 = J ? (1.57559 - 1.25409 * a) * a - 0.30723 : 0.23948 * a - 0.00688;
    const double x4 = J ? 1.26559 * a + 0.05616 : (3.72538 - 1.71201 * a) * a - 1.01281;
    s.trim.X(1) = x1;
    s.trim.X(2) = std::min(std::max(x2, 0.05), 1.6 - x1);
    s.trim.X(3) = std::min(std::max(x3, s.trim.X3MIN), J ? 0.18 : 0.36);
    s.trim.X(4) = std::min(std::max(x4, s.trim.X4MIN), 1.6);
    int status = -1;
    rig::SETTRM(s, status);
    if (status == rig::kSettrmNotBracketed) throw std::runtime_error("start trim not set");

    s.geom.PHI = phi;
    double RM = 0, RMF = 0, RMC = 0;
    driver::RIGHTM(s, RM, RMF, RMC);
    rig::SECTM(s, 0.33);
    rig::SECTJ(s, 0.33);
    if (s.cnst.LFLAG) throw std::runtime_error("spreader cuts the headsail");
    solver::AICMAT(s);
  }

  State& s() { return *sp; }

  // A simple start: 0.4 of the onset normal flow on both sails, no chordwise induced flow.
  Sol simple_start() const {
    const State& s = *sp;
    Sol x;
    for (int i = 1; i <= 31; ++i) {
      x(i) = 0.4 * s.stripm.W0M(i);
      x(31 + i) = 0.4 * s.stripj.W0J(i);
      x(62 + i) = 0.0;
      x(93 + i) = 0.0;
    }
    return x;
  }

  std::unique_ptr<State> sp;
  std::ostringstream console;

 private:
  std::istringstream text_;
};

}  // namespace kvn::testing
