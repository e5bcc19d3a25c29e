// Interpolating rational spline with one pole parameter per interval (the natural cubic spline when
// every pole is zero).  A fitted spline is four caller-owned arrays, passed as pointers to their
// first elements: X(1..N), C(1..4, 1..N) stored column by column, P(1..N).
#pragma once

namespace kvn::rig {

constexpr int kSplineOk = 0;
constexpr int kSplineNotIncreasing = 1;
constexpr int kSplinePolesUnsettled = 3;

// Fits the spline through (X(i), Y(i)), i = 1..N, raising the poles until the second derivative at
// every interior knot agrees in sign with the data's second difference.  IERR: kSplineOk,
// kSplineNotIncreasing (C and P untouched) or kSplinePolesUnsettled (after 2000 passes).
void SPLFIT(int N, const double* X, const double* Y, double* C, double* P, int& IERR);

// Value Y, slope DY and radius of curvature RC (10000 where the curvature is zero) at XE.  I is
// the interval hint, a knot index 1..N on entry and the interval used (1..N-1) on return; beyond
// the ends the end interval's formula extrapolates.  Allocates nothing.
void SPLVAL(int N, const double* X, const double* C, const double* P, double XE, double& Y,
            double& DY, double& RC, int& I);

// The value Y of SPLVAL alone (bit for bit), with the same interval search and hint; for the
// section lookups, which need neither slope nor curvature.  Allocates nothing.
double spline_value(int N, const double* X, const double* C, const double* P, double XE, int& I);

// As SPLVAL, at min(XE, X(N)).
void SPLVLC(int N, const double* X, const double* C, const double* P, double XE, double& Y,
            double& DY, double& RC, int& I);

}  // namespace kvn::rig
