// Globally convergent Broyden solver of the 124 lifting-line equations.
#pragma once

#include "shared/state.h"

namespace kvn::solver {

constexpr int kBroydenOk = 0;
constexpr int kBroydenFailed = -1;

// Solves RESID(X) = 0 from the start X with the step scale STPMX; CHECK = kBroydenOk or
// kBroydenFailed.  Uses the fixed work space s.broyden; never prints.
void BROYDN(State& s, Sol& X, double STPMX, int& CHECK);

}  // namespace kvn::solver
