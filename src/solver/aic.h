// Vortex influence: the straight-segment law, the 16 influence matrices of the two sails' lattices
// (each vortex with its mirror image in the heeled water plane), and induced-velocity sums.
#pragma once

#include "shared/state.h"

namespace kvn::solver {

// Velocity (U, V, W) at P of a unit-strength segment A->B, divided by 4 (not 4 pi); zero within
// the cut-offs |r1|, |r2| < 1e-6 or |r1 x r2|^2 < 1e-6.
void BIOSAV(double XP, double YP, double ZP, double XA, double YA, double ZA, double XB, double YB,
            double ZB, double& U, double& V, double& W);

// Rebuilds block AICM from the lattices VORTM and VORTJ.
void AICMAT(State& s);

// Induced velocities at mainsail (VINDM) or headsail (VINDJ) station J from the trailing strengths
// GTM, GTJ (edges 1..32) and strip circulations GAMM, GAMJ (0..31); writes W(J) and U(J) only.
void VINDM(const State& s, int J, double PI, const Edge& GTM, const Circ& GAMM, const Edge& GTJ,
           const Circ& GAMJ, Station& W, Station& U);
void VINDJ(const State& s, int J, double PI, const Edge& GTM, const Circ& GAMM, const Edge& GTJ,
           const Circ& GAMJ, Station& W, Station& U);
// Horizontal induced velocity (VY, VX) at the mast-line point (0, 0, Z).
void VINDZ(const State& s, double PI, const Edge& GTM, const Circ& GAMM, const Edge& GTJ,
           const Circ& GAMJ, double& VY, double& VX, double Z);

}  // namespace kvn::solver
