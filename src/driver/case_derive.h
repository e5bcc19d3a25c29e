// Derivations of the case data, run by the case reader at its steps 5, 8, 10 and 11.
#pragma once

#include "shared/state.h"

namespace kvn::driver {

// Values of the case file that only the reader keeps while it derives the case data.
struct CaseInput {
  double TAIR = 0;    // air temperature, deg C
  double HOISTJ = 0;  // jib hoist, fraction of SAILI after reading
  double LSPR = 0;    // spreader length, m (0: no spreader)
  double SWEEP = 0;   // spreader sweep, degrees as read
  double LSHR = 0;    // shroud point distance along the spreader, m
  double HOISTM = 0;  // mainsail hoist, fraction of SAILP after reading
  double KM = 0, KG = 0;   // metacentre and centre of gravity above the canoe-body bottom, m
  double BALLR = 0;   // ballast ratio, %
  double CREW = 0;    // crew mass, kg
  double BWL = 0;     // waterline beam, m
  double XBMAX = 0;   // maximum-beam station aft of the mast, m
  double BDECK = 0;   // deck width at the mast, m
  double CROOT = 0, CTIP = 0;  // keel chords, m
};

// Step 5: foretriangle, headsail and the camber-law constants CAMPAR.
void derive_headsail(State& s, const CaseInput& in);
// Step 8: mainsail chord-law fit and hoist, free mast length, windage lever, foot edges.
// Returns false (after printing its message) when the case cannot be derived.
bool derive_mainsail(State& s, const CaseInput& in);
// Step 10: station tables, mast diameters, spreader and shroud, air, stability, hull, keel, deck
// outline and sheeting point (with its warning).
bool derive_stations_and_hull(State& s, CaseInput& in);
// Step 11: wind profile, angle conversions, first heel and apparent wind, boom height above the
// water, reference circulations, penalty weight, and the apparent-wind warning.
bool derive_wind(State& s, const CaseInput& in);

}  // namespace kvn::driver
