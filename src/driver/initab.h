// Start-up tables that do not depend on the case: PI, the spanwise cosine tables, the reference
// circulation shape and the spline fits of every section polar curve.
#pragma once

#include "shared/state.h"

namespace kvn::driver {

void INITAB(State& s);

}  // namespace kvn::driver
