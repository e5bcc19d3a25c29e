// The objective and the heel search bound to the program's flow solver.  Kept apart from their
// bodies so that a test with a flow-solver double links without the solver.
#include "driver/evaluation.h"
#include "solver/aero.h"

namespace kvn::driver {

namespace {
void aero(State& s, int& IERR, int& ISPIKE) { solver::AERO(s, IERR, ISPIKE); }
}  // namespace

void HEELEQ(State& s, int& IERR, int& ISPIKE) { HEELEQ(s, IERR, ISPIKE, aero); }

void FMERIT(State& s, int& ISPIKE, double& F, int& IFLAG) { FMERIT(s, ISPIKE, F, IFLAG, aero); }

}  // namespace kvn::driver
