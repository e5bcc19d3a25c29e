// Residual of the 124 lifting-line equations.
#pragma once

#include "shared/state.h"
#include "shared/threads.h"

namespace kvn::solver {

// WM, WJ, UM, UJ: the four quarters of the guess (stations 1..31 each); F: the 124 residuals.
// Also writes s.span.GAMM and GAMJ.  Allocates nothing.
void RESID(State& s, StationSlice WM, StationSlice WJ, StationSlice UM, StationSlice UJ, Sol& F);

// RESID of the 124-vector X, whose quarters start at positions 1, 32, 63 and 94.
inline void RESID(State& s, const Sol& X, Sol& F) {
  RESID(s, StationSlice(X.ptr(1)), StationSlice(X.ptr(32)), StationSlice(X.ptr(63)),
        StationSlice(X.ptr(94)), F);
}

// RESID of the 124-vector X on the threads of team (leader only): the strips of the stations,
// then the equations of blocks of stations, as its tasks.  The same numbers as RESID.
void resid_on(ThreadTeam& team, State& s, const Sol& X, Sol& F);

// The residual of the 124-vector X with the circulations written to GAMM and GAMJ instead of
// s.span, computed on the calling thread alone: several threads may call it at once.
void resid_into(const State& s, const Sol& X, Sol& F, Circ& GAMM, Circ& GAMJ);

}  // namespace kvn::solver
