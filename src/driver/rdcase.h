// The case reader: reads the case file, checks it, converts its units and derives the case data.
#pragma once

#include <string>

#include "shared/state.h"

namespace kvn::driver {

// Reads the case file from s.io.casefile (positioned at its start).  TITLE receives the title
// (70 characters, blank-padded).  IERR = 0: the case passed every check and all case data are set;
// IERR = 1: a message was printed and the run must end through the fatal exit.  A value that
// cannot be read, or a file that ends inside the 55 values, throws InputError.
//
// Every refusal of a case, in the order they are tried (the first ends the reading):
//   step 2   title lines missing: "Input file does not exist or is incomplete";
//   step 4   checks 1-3: HBOOM < HTACK, HBOOM - HTACK + SAILP > LMAST, SAILI > LMAST;
//   step 6   check 4: CAMDIS outside 1..4;
//   step 7   mainsail area bounds that are not finite; checks 5-6: AMAIN outside the bounds;
//   step 8   derive_mainsail: SAILP, HOISTM or HOISTJ not above 0, an area the chord law cannot
//            fit;
//   step 9   check 7: DMAST2 > DMAST1;
//   step 10  derive_stations_and_hull: DMAST1, TC, TDRAFT, CM, CROOT, LWL, XBMAX, the bow
//            distance SAILJ + DMAST1 + 0.02 LWL, KM - KG or DISP - CREW not above 0; TAIR at or
//            below absolute zero; HCLEW at half the jib luff height;
//   last     a derived value that is not finite, naming the case values it comes from
//            (derived_groups in case_derive.h).
void RDCASE(State& s, std::string& TITLE, int& IERR);

}  // namespace kvn::driver
