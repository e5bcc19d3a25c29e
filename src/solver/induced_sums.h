// The velocities that the vortex system of both sails induces at the control points of each sail,
// from the trailing strengths GTM, GTJ (edges 1..32) and the strip circulations GAMM, GAMJ
// (0..31): the sums of the lifting-line equations, shared by the residual and the relaxation.
#pragma once

#include "shared/state.h"

namespace kvn::solver {

// Normal (W) and chordwise (U) velocities at the stations of the mainsail (M) and headsail (J).
struct Induced {
  Station WPM, UPM, WPJ, UPJ;
};

// The velocities at stations i0..i1 into v:
//   WPM(i) = TRMULM(i) sum_j [AMMTW(i,j) GTM(j) + AMJTW(i,j) GTJ(j)]
//            + sum_k [AMMBW(i,k) GAMM(k) + AMJBW(i,k) GAMJ(k)] / PI,
// UPM with the ...TU and ...BU matrices, WPJ and UPJ with the AJ.. matrices and TRMULJ; every sum
// is formed in increasing j (k).  The sums of all stations are formed side by side, source by
// source, so that the matrices are read in their storage order.
inline void induced_velocities(const State& s, const Edge& GTM, const Circ& GAMM, const Edge& GTJ,
                               const Circ& GAMJ, int i0, int i1, Induced& v) {
  const AICM& a = s.aicm;
  // One velocity: the trailing sum into t and the bound sum into b, then combined into out.
  auto velocity = [&](const Aic& TM, const Aic& TJ, const Aic& BM, const Aic& BJ,
                      const Station& TRMUL, Station& out) {
    double t[31], b[31];
    for (int i = i0; i <= i1; ++i) t[i - i0] = b[i - i0] = 0.0;
    for (int j = 1; j <= 32; ++j) {
      const double gm = GTM(j), gj = GTJ(j);
#pragma omp simd
      for (int i = i0; i <= i1; ++i) t[i - i0] += TM(i, j) * gm + TJ(i, j) * gj;
    }
    for (int k = 1; k <= 31; ++k) {
      const double gm = GAMM(k), gj = GAMJ(k);
#pragma omp simd
      for (int i = i0; i <= i1; ++i) b[i - i0] += BM(i, k) * gm + BJ(i, k) * gj;
    }
    const double PI = s.cnst.PI;
    for (int i = i0; i <= i1; ++i) out(i) = TRMUL(i) * t[i - i0] + b[i - i0] / PI;
  };
  velocity(a.AMMTW, a.AMJTW, a.AMMBW, a.AMJBW, s.stripm.TRMULM, v.WPM);
  velocity(a.AMMTU, a.AMJTU, a.AMMBU, a.AMJBU, s.stripm.TRMULM, v.UPM);
  velocity(a.AJMTW, a.AJJTW, a.AJMBW, a.AJJBW, s.stripj.TRMULJ, v.WPJ);
  velocity(a.AJMTU, a.AJJTU, a.AJMBU, a.AJJBU, s.stripj.TRMULJ, v.UPJ);
}

}  // namespace kvn::solver
