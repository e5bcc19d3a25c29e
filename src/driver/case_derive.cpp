#include "driver/case_derive.h"

namespace kvn::driver {

// The derivations come with the case-data work; until then the reader only reads and checks.
void derive_headsail(State&, const CaseInput&) {}
bool derive_mainsail(State&, const CaseInput&) { return true; }
bool derive_stations_and_hull(State&, CaseInput&) { return true; }
bool derive_wind(State&, const CaseInput&) { return true; }

}  // namespace kvn::driver
