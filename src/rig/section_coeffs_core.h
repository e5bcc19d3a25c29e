// The section lookups over explicitly given polar tables and spline fits.  The public routines of
// section_coeffs.h call these with the program's own tables (polar_data()) and the fits in s.spl;
// tests call them with small tables of known shape.
#pragma once

#include "rig/polar_data.h"
#include "shared/polar_splines.h"

namespace kvn::rig::core {

void CLCDA(const PolarSplines& spl, const PolarData& pd, double ALPHA, double RE, double THETA,
           double DC, double& CL, double& CD, double& CAMB);
void CLA(const PolarSplines& spl, const PolarData& pd, double ALPHA, double RE, double THETA,
         double DC, double& CL);

void CLCDB(const PolarSplines& spl, const PolarData& pd, double ALPHA, double CAMB, double RE,
           double& CL, double& CD);
void CLCDC(const PolarSplines& spl, const PolarData& pd, double ALPHA, double CAMB, double RE,
           double& CL, double& CD);
void CLCDD(const PolarSplines& spl, const PolarData& pd, double ALPHA, double CAMB, double RE,
           double& CL, double& CD);
void CLB(const PolarSplines& spl, const PolarData& pd, double ALPHA, double CAMB, double RE,
         double& CL);
void CLC(const PolarSplines& spl, const PolarData& pd, double ALPHA, double CAMB, double RE,
         double& CL);
void CLD(const PolarSplines& spl, const PolarData& pd, double ALPHA, double CAMB, double RE,
         double& CL);

// The 671 spline fits of the polar curves of pd into spl, in the start-up order (family A by
// Reynolds, angle, diameter node, CL then CD; B, C, D by Reynolds then camber node, CL and CD over
// the geometric and then over the relative abscissa).  The fit statuses are not examined.
void fit_polars(PolarSplines& spl, const PolarData& pd);

}  // namespace kvn::rig::core
