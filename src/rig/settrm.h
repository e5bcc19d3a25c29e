// Trim-dependent rig setup: headsail foot and clew, camber-depth law, jib-foot angle, twist laws,
// overhangs and the 0.33-chord lines of both sails.
#pragma once

#include "shared/state.h"

namespace kvn::rig {

constexpr int kSettrmOk = 0;
constexpr int kSettrmNotBracketed = 1;  // the jib-foot angle is not bracketed: a failed trim
constexpr int kSettrmIterLimit = 3;     // the jib-foot search hit its limit: passes as success

void SETTRM(State& s, int& status);
// Places the clew for the jib-foot angle A and returns the mismatch F of sheet and foot.
void FJFOOT(State& s, double A, double& F);

}  // namespace kvn::rig
