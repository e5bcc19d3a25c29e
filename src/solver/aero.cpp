// AERO: the flow solver's entry, binding the solution strategy to the real routines.
#include "solver/aero.h"

#include "rig/sections.h"
#include "solver/aero_steps.h"
#include "solver/aic.h"
#include "solver/broydn.h"
#include "solver/spikes.h"

namespace kvn::solver {

// RealSteps forwards each step unchanged to the routine of the same name in rig or solver, so
// aero_strategy can also be driven by another AeroSteps.
void RealSteps::SECTM(State& s, double FRAC) { rig::SECTM(s, FRAC); }
void RealSteps::SECTJ(State& s, double FRAC) { rig::SECTJ(s, FRAC); }
void RealSteps::AICMAT(State& s) { solver::AICMAT(s); }
void RealSteps::RELAXV(State& s, Station& WM, Station& WJ, Station& UM, Station& UJ) {
  solver::RELAXV(s, WM, WJ, UM, UJ);
}
// BROYDN reports through CHECK; the strategy treats only kBroydenOk as converged.
void RealSteps::BROYDN(State& s, Sol& X, double STPMX, int& CHECK) {
  solver::BROYDN(s, X, STPMX, CHECK);
}
// Writes W(J) and U(J) only; the strategy calls it for J = 1..31 to fill whole stations.
void RealSteps::VINDM(const State& s, int J, double PI, const Edge& GTM, const Circ& GAMM,
                      const Edge& GTJ, const Circ& GAMJ, Station& W, Station& U) {
  solver::VINDM(s, J, PI, GTM, GAMM, GTJ, GAMJ, W, U);
}
void RealSteps::VINDJ(const State& s, int J, double PI, const Edge& GTM, const Circ& GAMM,
                      const Edge& GTJ, const Circ& GAMJ, Station& W, Station& U) {
  solver::VINDJ(s, J, PI, GTM, GAMM, GTJ, GAMJ, W, U);
}
// The strategy passes VSCALE as S, NJDECK as M and its station count NJ_ as N.
void RealSteps::DESPIK(const Sol& XIN, Sol& XOUT, double S, int& NSPIKE, int M, int N) {
  solver::DESPIK(XIN, XOUT, S, NSPIKE, M, N);
}
void RealSteps::QUADFT(const Station& X, const double* Y, double& C2, double& C1, double& C0) {
  solver::QUADFT(X, Y, C2, C1, C0);
}
// M is in-out; the strategy resets it to 3 before every call.
void RealSteps::OPFIT(int& M, int N, const double* T, const double* Y, double* YF, double& SIG) {
  solver::OPFIT(M, N, T, Y, YF, SIG);
}
void RealSteps::FORCES(State& s) { solver::FORCES(s); }

void AERO(State& s, int& IERR, int& ISPIKE) {
  // RealSteps holds no state, so a local one per call is enough.
  RealSteps steps;
  // One team of threads for all the Broyden solves of the call.
  with_team(s.broyden.team, [&] { aero_strategy(s, steps, IERR, ISPIKE); });
}

}  // namespace kvn::solver
