// The Broyden solve of the 124 lifting-line equations: the generic method on RESID.
#include "solver/broydn.h"

#include "solver/broyden_core.h"
#include "solver/resid.h"

namespace kvn::solver {

// CHECK passes straight through from the generic solver, so its codes must equal the public ones.
static_assert(kBroydenOk == broyden::kOk && kBroydenFailed == broyden::kFailed);

void LiftingLine::operator()(const Sol& x, Sol& f) const {
  if (s.broyden.team != nullptr) {
    resid_on(*s.broyden.team, s, x, f);
  } else {
    RESID(s, x, f);
  }
}

void LiftingLine::operator()(const Sol& x, Sol& f, BroydenLane* lane) const {
  // Each thread computing Jacobian columns writes circulations into its own lane, so threads never
  // overwrite each other or SPAN.
  if (lane == nullptr) {
    RESID(s, x, f);
  } else {
    resid_into(s, x, f, lane->GAMM, lane->GAMJ);
  }
}

void BROYDN(State& s, Sol& X, double STPMX, int& CHECK) {
  // 124 equations, solved in the fixed work space s.broyden.
  broyden::solve(s.broyden, X, 124, STPMX, LiftingLine{s}, CHECK);
}

}  // namespace kvn::solver
