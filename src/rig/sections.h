// Section geometry of both sails for the current trim and heel, and the shroud clearance test.
#pragma once

#include "shared/state.h"

namespace kvn::rig {

// Mainsail: stations, onset flow, leech points, strip data and the vortex lattice with images;
// FRAC is the chord fraction at which the trailing lines start (0.33 or 0.58).
void SECTM(State& s, double FRAC);
// Headsail: as SECTM, with the foot cut, clew station, spreader test (LFLAG), deck shadow.
void SECTJ(State& s, double FRAC);
// Foot cut of headsail station K (forestay point (XI, 0, ZI), uncut leech point in LPJ): chord
// fraction SCUT of the cut, JNY, and LPJ replaced by the cambered foot point.
void PROFJ(State& s, int K, double ZI, double XI, double ZR, double XL, double& SCUT);

constexpr int kShroudClear = 0;
constexpr int kShroudCuts = -1;
// Whether the leeward shroud cuts into the headsail foot: flag kShroudClear or kShroudCuts.
void SHROUD(State& s, double EPS, int& flag);

}  // namespace kvn::rig
