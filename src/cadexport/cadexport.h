// Command scripts for a 3-D CAD program that draw the mainsail, the mast with rigging and deck
// outline, and the headsail of the evaluated trim point.  Each writes "KVN/<NAME>_<case>.TXT"
// under s.io.workdir (the folder must exist; an existing file is written anew).  The caller must
// first have evaluated a trim point, so that the rig and section geometry hold its values.
#pragma once

#include <string>

#include "shared/state.h"

namespace kvn::cadexport {

void MAINCD(State& s, const std::string& CASE, const std::string& TITLE);
void MASTCD(State& s, const std::string& CASE, const std::string& TITLE);
void JIBCD(State& s, const std::string& CASE, const std::string& TITLE);

// Root search of the clew section: the luff height ZR on [Z1, Z2] whose section plane (PLNJ, as
// set by the caller) passes through the clew.  status: 0 found, 1 not bracketed, 3 limit.
void PARABL(State& s, int K, double Z1, double Z2, double TOL, double EPS, int& status,
            double& ZR);

}  // namespace kvn::cadexport
