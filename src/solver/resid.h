// Residual of the 124 lifting-line equations.
#pragma once

#include "shared/state.h"

namespace kvn::solver {

// WM, WJ, UM, UJ: the four quarters (31 values each, pointers to station 1) of the guess; F: the
// 124 residuals (pointer to F(1)).  Also writes s.span.GAMM and GAMJ.  Allocates nothing.
void RESID(State& s, const double* WM, const double* WJ, const double* UM, const double* UJ,
           double* F);

}  // namespace kvn::solver
