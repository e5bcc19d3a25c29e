#include "optimiser/cholesky.h"

#include <cmath>

namespace kvn::optimiser {

namespace {

// Start offset of a strided walk over n elements (far end first for a negative stride).
int start(int n, int inc) { return inc < 0 ? (1 - n) * inc : 0; }

}  // namespace

void vaxpy(int n, double da, const double* dx, int incx, double* dy, int incy) {
  if (n <= 0 || da == 0.0) return;
  int ix = start(n, incx);
  int iy = start(n, incy);
  for (int i = 0; i < n; ++i, ix += incx, iy += incy) dy[iy] += da * dx[ix];
}

double vdot(int n, const double* dx, int incx, const double* dy, int incy) {
  double sum = 0.0;
  if (n <= 0) return sum;
  int ix = start(n, incx);
  int iy = start(n, incy);
  for (int i = 0; i < n; ++i, ix += incx, iy += incy) sum += dx[ix] * dy[iy];
  return sum;
}

void vswap(int n, double* dx, int incx, double* dy, int incy) {
  if (n <= 0) return;
  int ix = start(n, incx);
  int iy = start(n, incy);
  for (int i = 0; i < n; ++i, ix += incx, iy += incy) {
    double t = dx[ix];
    dx[ix] = dy[iy];
    dy[iy] = t;
  }
}

void chfac(double* a, int lda, int p, double* work, int* /*jpvt*/, int /*job*/, int& info) {
  auto A = [a, lda](int i, int j) -> double& { return a[(i - 1) + (j - 1) * lda]; };
  for (int k = 1; k <= p; ++k) {
    // A diagonal entry that is not positive (or not a number) ends the factorisation.
    if (!(A(k, k) > 0.0)) {
      info = k - 1;
      return;
    }
    const double r = std::sqrt(A(k, k));
    work[k - 1] = r;
    A(k, k) = r;
    for (int j = k + 1; j <= p; ++j) {
      A(k, j) /= r;
      work[j - 1] = A(k, j);
      // Column j, rows k+1..j: a(i, j) -= a(k, j) work(i).
      vaxpy(j - k, -A(k, j), &work[k], 1, &A(k + 1, j), 1);
    }
  }
  info = p;
}

void chsol(const double* a, int lda, int n, double* b) {
  auto A = [a, lda](int i, int j) { return a[(i - 1) + (j - 1) * lda]; };
  // R^T y = b.
  for (int k = 1; k <= n; ++k) {
    const double t = vdot(k - 1, &a[(k - 1) * lda], 1, b, 1);
    b[k - 1] = (b[k - 1] - t) / A(k, k);
  }
  // R x = y.
  for (int k = n; k >= 1; --k) {
    b[k - 1] /= A(k, k);
    vaxpy(k - 1, -b[k - 1], &a[(k - 1) * lda], 1, b, 1);
  }
}

}  // namespace kvn::optimiser
