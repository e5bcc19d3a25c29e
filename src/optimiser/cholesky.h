// Cholesky factorisation and solve of a symmetric positive definite matrix stored column by
// column (a(i, j) at a[(i - 1) + (j - 1) lda]; only the upper triangle is used), and the
// level-1 vector operations they rest on.  Strides follow the usual convention: a negative
// increment walks the vector from its far end.
#pragma once

namespace kvn::optimiser {

// Upper-triangular R with A = R^T R, in place, without pivoting (any job).  info: the order of
// the leading block found positive definite (p when all of it is); the factorisation stops at the
// first diagonal entry <= 0, leaving the columns from there on with the updates made so far.
// work(k) = R(k, k) for the factored columns; jpvt is not used.
void chfac(double* a, int lda, int p, double* work, int* jpvt, int job, int& info);

// Solves R^T R x = b in place for a complete factor R from chfac.
void chsol(const double* a, int lda, int n, double* b);

// dy := dy + da dx over n elements; nothing when n <= 0 or da = 0.
void vaxpy(int n, double da, const double* dx, int incx, double* dy, int incy);
// sum of dx(i) dy(i) over n elements, added in element order; 0 when n <= 0.
double vdot(int n, const double* dx, int incx, const double* dy, int incy);
// Exchanges n elements of dx and dy.
void vswap(int n, double* dx, int incx, double* dy, int incy);

}  // namespace kvn::optimiser
