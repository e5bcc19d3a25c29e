// AERO: the flow solver's entry, binding the solution strategy to the real routines.
#include "solver/aero.h"

#include "rig/sections.h"
#include "solver/aero_steps.h"
#include "solver/aic.h"
#include "solver/broydn.h"
#include "solver/spikes.h"

namespace kvn::solver {

namespace {

class RealSteps final : public AeroSteps {
 public:
  void SECTM(State& s, double FRAC) override { rig::SECTM(s, FRAC); }
  void SECTJ(State& s, double FRAC) override { rig::SECTJ(s, FRAC); }
  void AICMAT(State& s) override { solver::AICMAT(s); }
  void RELAXV(State& s, Station& WM, Station& WJ, Station& UM, Station& UJ) override {
    solver::RELAXV(s, WM, WJ, UM, UJ);
  }
  void BROYDN(State& s, Sol& X, double STPMX, int& CHECK) override {
    solver::BROYDN(s, X, STPMX, CHECK);
  }
  void VINDM(const State& s, int J, double PI, const Edge& GTM, const Circ& GAMM, const Edge& GTJ,
             const Circ& GAMJ, Station& W, Station& U) override {
    solver::VINDM(s, J, PI, GTM, GAMM, GTJ, GAMJ, W, U);
  }
  void VINDJ(const State& s, int J, double PI, const Edge& GTM, const Circ& GAMM, const Edge& GTJ,
             const Circ& GAMJ, Station& W, Station& U) override {
    solver::VINDJ(s, J, PI, GTM, GAMM, GTJ, GAMJ, W, U);
  }
  void DESPIK(const Sol& XIN, Sol& XOUT, double S, int& NSPIKE, int M, int N) override {
    solver::DESPIK(XIN, XOUT, S, NSPIKE, M, N);
  }
  void QUADFT(const Station& X, const double* Y, double& C2, double& C1, double& C0) override {
    solver::QUADFT(X, Y, C2, C1, C0);
  }
  void OPFIT(int& M, int N, const double* T, const double* Y, double* YF, double& SIG) override {
    solver::OPFIT(M, N, T, Y, YF, SIG);
  }
  void FORCES(State& s) override { solver::FORCES(s); }
};

}  // namespace

void AERO(State& s, int& IERR, int& ISPIKE) {
  RealSteps steps;
  aero_strategy(s, steps, IERR, ISPIKE);
}

}  // namespace kvn::solver
