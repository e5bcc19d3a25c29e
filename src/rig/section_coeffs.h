// Section lift and drag coefficients from the fitted polar tables.  Angles in degrees.  Pure
// functions of their arguments and the tables (the spline fits in s.spl must be made first).
#pragma once

#include "shared/state.h"

namespace kvn::rig {

// Mainsail section behind the mast: CL, CD and the camber ratio CAMB at angle of attack ALPHA,
// Reynolds number RE, chord-to-mast angle THETA (degrees) and mast diameter over chord DC.
void CLCDA(const State& s, double ALPHA, double RE, double THETA, double DC, double& CL, double& CD,
           double& CAMB);
// The lift of CLCDA alone, as the flow solver's equations need it.
void CLA(const State& s, double ALPHA, double RE, double THETA, double DC, double& CL);
// Bare mast section at flow angle ANG (any sign, |ANG| <= 180); ANG is folded in place.
void CLCDMT(double& ANG, double& CL, double& CD);

// Headsail sections of families B (parabolic), C (standard) and D (intermediate mean line):
// ALPHA from zero lift, CAMB the camber ratio f/c, RE the Reynolds number.
void CLCDB(const State& s, double ALPHA, double CAMB, double RE, double& CL, double& CD);
void CLCDC(const State& s, double ALPHA, double CAMB, double RE, double& CL, double& CD);
void CLCDD(const State& s, double ALPHA, double CAMB, double RE, double& CL, double& CD);
void CLB(const State& s, double ALPHA, double CAMB, double RE, double& CL);
void CLC(const State& s, double ALPHA, double CAMB, double RE, double& CL);
void CLD(const State& s, double ALPHA, double CAMB, double RE, double& CL);

}  // namespace kvn::rig
