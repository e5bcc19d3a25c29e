// The case reader: reads the case file, checks it, converts its units and derives the case data.
#pragma once

#include <string>

#include "shared/state.h"

namespace kvn::driver {

// Reads the case file from s.io.casefile (positioned at its start).  TITLE receives the title
// (70 characters, blank-padded).  IERR = 0: the case passed every check and all case data are set;
// IERR = 1: a message was printed and the run must end through the fatal exit.  A value that
// cannot be read, or a file that ends inside the 55 values, throws InputError.
void RDCASE(State& s, std::string& TITLE, int& IERR);

}  // namespace kvn::driver
