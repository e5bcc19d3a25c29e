// BOXOPT: bound-constrained minimisation of a noisy objective that may fail to evaluate, by
// stencil sampling on shrinking scales with projected quasi-Newton steps; and the steepest-descent
// refinement of the trim.
#pragma once

#include <functional>

#include "shared/state.h"

namespace kvn::optimiser {

// The objective as the optimisers see it: evaluates the trim s.trim.X (first n components) and
// returns ISPIKE, F and IFLAG (> 0: failed), like driver::FMERIT.
using Objective = std::function<void(State&, int& ISPIKE, double& F, int& IFLAG)>;

// x(1..n) start point on entry, final point on return; f its value.  maxit(1..2), option(1..7).
void BOXOPT(State& s, const Objective& obj, Vec4& x, const Vec4& u, const Vec4& l, double fscale,
            double minh, double maxh, int n, FArray<int, 1, 2>& maxit, int restart, int writ,
            double termtol, double& f, int maxcuts, const FArray<int, 1, 7>& option);

// One steepest-descent step of the trim s.trim.X within s.xbound; F the last objective value.
void TRIMSD(State& s, const Objective& obj, double& F);

}  // namespace kvn::optimiser
