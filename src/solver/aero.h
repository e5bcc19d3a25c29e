// The flow solver's entry: section geometry, influence matrices, solution of the 124 equations
// with warm starts, start strategies and spike control, then the force stage.
#pragma once

#include "shared/state.h"

namespace kvn::solver {

constexpr int kAeroOk = 0;
constexpr int kAeroFailed = 10;

// IERR: kAeroOk (a solution with forces, or the spreader early return with s.cnst.LFLAG set) or
// kAeroFailed; ISPIKE: spike count of the accepted solution.
void AERO(State& s, int& IERR, int& ISPIKE);

// The force stage on the accepted s.trim.XSOL: section coefficients, circulations, FX, FY, HM.
void FORCES(State& s);

}  // namespace kvn::solver
