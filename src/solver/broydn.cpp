// The Broyden solve of the 124 lifting-line equations: the generic method on RESID.
#include "solver/broydn.h"

#include "solver/broyden_core.h"
#include "solver/resid.h"

namespace kvn::solver {

static_assert(kBroydenOk == broyden::kOk && kBroydenFailed == broyden::kFailed);

void BROYDN(State& s, Sol& X, double STPMX, int& CHECK) {
  auto resid = [&s](const Sol& x, Sol& f) { RESID(s, x, f); };
  broyden::solve(s.broyden, X, 124, STPMX, resid, CHECK);
}

}  // namespace kvn::solver
