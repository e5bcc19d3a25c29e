// Start vectors, spike repair and smoothing fits of the flow solution.
#pragma once

#include "shared/state.h"

namespace kvn::solver {

// One relaxation step of the lifting-line model from the guesses WM, WJ, UM, UJ (replaced by the
// relaxed values, also copied into s.trim.XSOL).
void RELAXV(State& s, Station& WM, Station& WJ, Station& UM, Station& UJ);

// Finds, bridges and counts spikes of the four distributions of XIN into XOUT, with the velocity
// scale S; headsail spikes at stations M..31 are repaired but not counted; N headsail stations.
void DESPIK(const Sol& XIN, Sol& XOUT, double S, int& NSPIKE, int M, int N);

// Least-squares parabola y = C2 x^2 + C1 x + C0 through Y(1..31) at the abscissae 1..31.
void QUADFT(const Station& X, const double* Y, double& C2, double& C1, double& C0);

// Least-squares polynomial of degree max(M, 1), at most N - 1, through (T(i), Y(i)), i = 1..N:
// fitted values YF, residual standard error SIG (divisor max(N - 2, 1)); on return M holds the
// fitted degree plus 1.
void OPFIT(int& M, int N, const double* T, const double* Y, double* YF, double& SIG);
// Degree-4 fits (at most N - 1) returning the sum of squared residuals over 27 (29 points) or
// over 29 (N points).
void OPRESM(const double* T, const double* Y, double& R);
void OPRESJ(int N, const double* T, const double* Y, double& R);

}  // namespace kvn::solver
