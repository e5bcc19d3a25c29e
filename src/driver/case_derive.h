// Derivations of the case data, run by the case reader at its steps 5, 8, 10 and 11.
//
// The derivations refuse the case values they would divide by (SAILP, HOISTM, HOISTJ,
// DMAST1, TC, ...; see each derivation), and the reader refuses derived values that are not
// finite (derived_groups below).  RDCASE lists every refusal of a case in the order they are
// tried, its own seven checks among them.
#pragma once

#include <vector>

#include "shared/state.h"

namespace kvn::driver {

// The 55 case values by their number in the case file.
// clang-format off
enum class CaseValue : int {
  TAIR = 1, TWS, LMAST, SAILI, HOISTJ, SAILJ, LP, HTACK, HCLEW, JPROF,
  SHEETA, CAMDIS, TWCJ, LSPR, SWEEP, ZSPR, LSHR, ZSHR, YCHP, SAILP,
  HOISTM, SAILE, HW, TWCM, HBOOM, X1MAX, DMAST1, DMAST2, AMAIN, AWIND,
  KM, KG, BALLR, DISP, CREW, LOA, LWL, BWL, BMAX, XBMAX,
  BDECK, TDRAFT, TC, CM, CROOT, CTIP, VB, TWA, DELTA, X1,
  X2, X3, X4, X3MIN, X4MIN,
};
// clang-format on
constexpr int kCaseValues = 55;

// Name of case value k (1..55), as the messages give it.
const char* case_value_name(int k);

// A group of derived case data, and the case values whose numbers flow into it (a value that
// only selects, like the spreader station or the headsail profile, does not count).  A value of
// the group that is not finite (a division by zero, an overflow, a root of a negative number) has
// its cause among them.
struct DerivedGroup {
  const char* what;              // the quantity, as the refusal names it
  std::vector<CaseValue> from;   // in file order
  void (*values)(const State& s, std::vector<double>& out);  // appends the group's values
};

// Every group, in the order of the derivations.  The reader refuses a case at the first group
// that holds a value that is not finite.
const std::vector<DerivedGroup>& derived_groups();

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
