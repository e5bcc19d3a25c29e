// Globally convergent Broyden solver of the 124 lifting-line equations.
#pragma once

#include "shared/state.h"

namespace kvn::solver {

constexpr int kBroydenOk = 0;
constexpr int kBroydenFailed = -1;

// Solves RESID(X) = 0 from the start X with the step scale STPMX; CHECK = kBroydenOk or
// kBroydenFailed.  Uses the fixed work space s.broyden; never prints.  Runs on the team of
// threads in s.broyden.team, or on one of its own for the call.
void BROYDN(State& s, Sol& X, double STPMX, int& CHECK);

// The residual that BROYDN solves, in the forms the generic solver asks for: (x, f) on the
// shared circulations in SPAN, spread over the team in s.broyden.team when there is one; and
// (x, f, lane) on the calling thread alone, with the lane's own circulations (lane null: the
// shared ones).
struct LiftingLine {
  State& s;
  void operator()(const Sol& x, Sol& f) const;
  void operator()(const Sol& x, Sol& f, BroydenLane* lane) const;
};

}  // namespace kvn::solver
