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

// The example case read into a fresh State, the console captured (and emptied after the
// reading); ierr is the reader's status.
class ExampleState {
 public:
  ExampleState() {
    s.io.out = &con;
    s.cnst.EPS = std::ldexp(1.0, -50);
    s.cnst.GRAV = 9.8055;
    INITAB(s);
    s.io.casefile = LineReader(&casefile, "INPUT\\KVN_DEM_IN.TXT");
    std::string title;
    RDCASE(s, title, ierr);
    con.str("");
  }

  std::unique_ptr<State> st = make_state();
  State& s = *st;
  std::ostringstream con;
  int ierr = -1;

 private:
  std::ifstream casefile{std::string(KVN_SOURCE_DIR) + "/example/INPUT/KVN_DEM_IN.TXT"};
};

// A trim of the example with the bookkeeping of a run's first evaluation (no best point yet,
// evaluation lines printed); the heels of the best point and of the start are left to the caller.
inline void first_evaluation_trim(TRIM& t) {
  t.X(1) = 0.062206;
  t.X(2) = 0.390240;
  t.X(3) = 0.165314;
  t.X(4) = 0.841835;
  t.FBEST = 5000.0;
  t.ISPMIN = 20;
  t.SPKMAX = 12;
  t.PRTLIN = true;
}

// The example case read, as a test fixture.
class ExampleCase : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(example.ierr, 0); }

  ExampleState example;
  State& s = example.s;
  std::ostringstream& con = example.con;
};

}  // namespace kvn::driver::testing
