// A State holding the example case as the case reader leaves it, with the start-up tables built.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "driver/initab.h"
#include "driver/rdcase.h"

namespace kvn::driver::testing {

// The example case read into a fresh State, the console captured.

class ExampleCase : public ::testing::Test {
 protected:
  std::unique_ptr<State> st = make_state();
  State& s = *st;
  std::ostringstream con;
  std::ifstream casefile{std::string(KVN_SOURCE_DIR) + "/example/INPUT/KVN_DEM_IN.TXT"};

  void SetUp() override {
    s.io.out = &con;
    s.cnst.EPS = std::ldexp(1.0, -50);
    s.cnst.GRAV = 9.8055;
    INITAB(s);
    s.io.casefile = LineReader(&casefile, "INPUT\\KVN_DEM_IN.TXT");
    std::string title;
    int ierr = -1;
    RDCASE(s, title, ierr);
    ASSERT_EQ(ierr, 0);
    con.str("");
  }
};

}  // namespace kvn::driver::testing
