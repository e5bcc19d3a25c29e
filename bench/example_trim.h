// The example case read as the main sequence reads it, at a close-hauled trim (X = 0.01, 0.25,
// 0.1, 0.6) and 0.3 rad of heel, with the rig set up and the heel terms set: the state the
// geometry and solver benchmarks start from.
#pragma once

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "driver/initab.h"
#include "driver/rdcase.h"
#include "driver/rightm.h"
#include "rig/settrm.h"

namespace kvn::bench {

struct ExampleTrim {
  std::unique_ptr<State> sp = make_state();
  std::istringstream text;
  std::ostringstream console;

  ExampleTrim() {
    std::ifstream in(std::string(KVN_SOURCE_DIR) + "/example/INPUT/KVN_DEM_IN.TXT");
    std::stringstream buf;
    buf << in.rdbuf();
    text.str(buf.str());
    State& s = *sp;
    s.io.out = &console;
    s.cnst.EPS = std::ldexp(1.0, -50);
    s.cnst.GRAV = 9.8055;
    driver::INITAB(s);
    s.io.casefile = LineReader(&text, "case");
    std::string title;
    int ierr = 0;
    driver::RDCASE(s, title, ierr);
    s.trim.X(1) = 0.01;
    s.trim.X(2) = 0.25;
    s.trim.X(3) = 0.1;
    s.trim.X(4) = 0.6;
    int status = 0;
    rig::SETTRM(s, status);
    s.geom.PHI = 0.3;
    double RM = 0, RMF = 0, RMC = 0;
    driver::RIGHTM(s, RM, RMF, RMC);
  }
};

}  // namespace kvn::bench
