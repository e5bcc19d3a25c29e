// Heel terms of the current PHI and the righting moment of hull and crew.
#pragma once

#include "shared/state.h"

namespace kvn::driver {

// Writes the heel terms of s.geom for s.geom.PHI; RM = sin(PHI) RMF + RMC (N m).
void RIGHTM(State& s, double& RM, double& RMF, double& RMC);

}  // namespace kvn::driver
