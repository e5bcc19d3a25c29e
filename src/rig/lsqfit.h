// Least-squares straight line and polynomial (by orthonormal polynomials over the data points).
// Arrays are passed as pointers to their first elements: X(1..N), Y(1..N).
#pragma once

namespace kvn::rig {

// y = A + B x through N >= 2 points with at least two different x.
void LINFIT(const double* X, const double* Y, int N, double& A, double& B);

// Most points POLFIT takes: the headsail foot polyline of the shroud test and the CAD script.
inline constexpr int kMaxFitPoints = 34;

// Polynomial of degree M (1 <= M <= N-1) through 3 <= N <= kMaxFitPoints points; allocates
// nothing.  COEF(0..M+1) (COEF points at COEF(0)): the power coefficients c_0..c_M and
// COEF(M+1) = 0.  SIG: residual standard error with the divisor N-2.
// On return M holds the entry value plus 1, not the degree: a caller that fits twice sets M
// again before the second call.
void POLFIT(int& M, int N, const double* X, const double* Y, double* COEF, double& SIG);

}  // namespace kvn::rig
