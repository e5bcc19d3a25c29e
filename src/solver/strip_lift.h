// Section lift of one strip at its local flow, shared by the residual and the start relaxation.
#pragma once

#include "shared/state.h"

namespace kvn::solver {

// Headsail station i lift with the tabulated mean line at angle a (degrees): standard section at
// stations 1..25, blended through the intermediate section to the parabolic one at 31.
double jib_station_lift(const State& s, int i, double a);

// Mainsail strip i at local flow U along and W normal to the chord: lift coefficient CL with the
// separated-flow blend above 20 degrees, and the speed V (V = W in reversed flow U < 0).
void main_strip_lift(const State& s, int i, double U, double W, double& CL, double& V);

// Headsail strip i at local flow (U, W): CL (zero at negative angles, separated-flow blend above
// 20 or 23 degrees by mean line) and the speed V, negative in reversed flow U < 0.
void jib_strip_lift(const State& s, int i, double U, double W, double& CL, double& V);

}  // namespace kvn::solver
