// The velocities that the vortex system of both sails induces at control point i of each sail,
// from the trailing strengths GTM, GTJ (edges 1..32) and the strip circulations GAMM, GAMJ
// (0..31): the sums of the lifting-line equations, shared by the residual and the relaxation.
#pragma once

#include "shared/state.h"

namespace kvn::solver {

struct InducedAt {
  double WPM, UPM, WPJ, UPJ;  // normal and chordwise, at mainsail and headsail station i
};

inline InducedAt induced_at(const State& s, int i, const Edge& GTM, const Circ& GAMM,
                            const Edge& GTJ, const Circ& GAMJ) {
  const AICM& a = s.aicm;
  double twm = 0, tum = 0, twj = 0, tuj = 0;
  for (int j = 1; j <= 32; ++j) {
    twm += a.AMMTW(i, j) * GTM(j) + a.AMJTW(i, j) * GTJ(j);
    tum += a.AMMTU(i, j) * GTM(j) + a.AMJTU(i, j) * GTJ(j);
    twj += a.AJMTW(i, j) * GTM(j) + a.AJJTW(i, j) * GTJ(j);
    tuj += a.AJMTU(i, j) * GTM(j) + a.AJJTU(i, j) * GTJ(j);
  }
  double bwm = 0, bum = 0, bwj = 0, buj = 0;
  for (int k = 1; k <= 31; ++k) {
    bwm += a.AMMBW(i, k) * GAMM(k) + a.AMJBW(i, k) * GAMJ(k);
    bum += a.AMMBU(i, k) * GAMM(k) + a.AMJBU(i, k) * GAMJ(k);
    bwj += a.AJMBW(i, k) * GAMM(k) + a.AJJBW(i, k) * GAMJ(k);
    buj += a.AJMBU(i, k) * GAMM(k) + a.AJJBU(i, k) * GAMJ(k);
  }
  const double PI = s.cnst.PI;
  const double tm = s.stripm.TRMULM(i), tj = s.stripj.TRMULJ(i);
  return {tm * twm + bwm / PI, tm * tum + bum / PI, tj * twj + bwj / PI, tj * tuj + buj / PI};
}

}  // namespace kvn::solver
