// The Broyden solve of the 124 lifting-line equations: the generic method on RESID.
#include "solver/broydn.h"

#include "solver/broyden_core.h"
#include "solver/resid.h"

namespace kvn::solver {

static_assert(kBroydenOk == broyden::kOk && kBroydenFailed == broyden::kFailed);

void BROYDN(State& s, Sol& X, double STPMX, int& CHECK) {
  // The four quarters WIMAIN, WIJIB, UIMAIN, UIJIB start at positions 1, 32, 63 and 94.
  auto resid = [&s](const Sol& x, Sol& f) {
    RESID(s, x.ptr(1), x.ptr(32), x.ptr(63), x.ptr(94), f.ptr(1));
  };
  broyden::solve(s.broyden, X, 124, STPMX, resid, CHECK);
}

}  // namespace kvn::solver
