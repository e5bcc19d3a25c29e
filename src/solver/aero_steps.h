// The solution strategy of AERO, written against the operations it is built from, so that the
// order of its warm starts, start strategies and acceptance steps can be driven step by step.
// AERO binds it to the real geometry, influence, Broyden, spike and force routines.
#pragma once

#include "shared/state.h"

namespace kvn::solver {

// One method per routine the strategy calls, with that routine's arguments.
class AeroSteps {
 public:
  virtual ~AeroSteps() = default;
  virtual void SECTM(State& s, double FRAC) = 0;
  virtual void SECTJ(State& s, double FRAC) = 0;
  virtual void AICMAT(State& s) = 0;
  virtual void RELAXV(State& s, Station& WM, Station& WJ, Station& UM, Station& UJ) = 0;
  virtual void BROYDN(State& s, Sol& X, double STPMX, int& CHECK) = 0;
  virtual void VINDM(const State& s, int J, double PI, const Edge& GTM, const Circ& GAMM,
                     const Edge& GTJ, const Circ& GAMJ, Station& W, Station& U) = 0;
  virtual void VINDJ(const State& s, int J, double PI, const Edge& GTM, const Circ& GAMM,
                     const Edge& GTJ, const Circ& GAMJ, Station& W, Station& U) = 0;
  virtual void DESPIK(const Sol& XIN, Sol& XOUT, double S, int& NSPIKE, int M, int N) = 0;
  virtual void QUADFT(const Station& X, const double* Y, double& C2, double& C1, double& C0) = 0;
  virtual void OPFIT(int& M, int N, const double* T, const double* Y, double* YF,
                     double& SIG) = 0;
  virtual void FORCES(State& s) = 0;
};

// The routines of the program itself, as AERO uses them.
class RealSteps : public AeroSteps {
 public:
  void SECTM(State& s, double FRAC) override;
  void SECTJ(State& s, double FRAC) override;
  void AICMAT(State& s) override;
  void RELAXV(State& s, Station& WM, Station& WJ, Station& UM, Station& UJ) override;
  void BROYDN(State& s, Sol& X, double STPMX, int& CHECK) override;
  void VINDM(const State& s, int J, double PI, const Edge& GTM, const Circ& GAMM, const Edge& GTJ,
             const Circ& GAMJ, Station& W, Station& U) override;
  void VINDJ(const State& s, int J, double PI, const Edge& GTM, const Circ& GAMM, const Edge& GTJ,
             const Circ& GAMJ, Station& W, Station& U) override;
  void DESPIK(const Sol& XIN, Sol& XOUT, double S, int& NSPIKE, int M, int N) override;
  void QUADFT(const Station& X, const double* Y, double& C2, double& C1, double& C0) override;
  void OPFIT(int& M, int N, const double* T, const double* Y, double* YF, double& SIG) override;
  void FORCES(State& s) override;
};

// Everything AERO does after the entry, with the routines of STEPS: IERR kAeroOk or
// kAeroFailed, ISPIKE the spike count of the accepted solution (untouched by the spreader early
// return).  All work vectors are fixed-size locals; nothing is allocated.
void aero_strategy(State& s, AeroSteps& steps, int& IERR, int& ISPIKE);

}  // namespace kvn::solver
