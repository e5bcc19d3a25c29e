// Section lookups of the program: the core routines over the program's own polar tables and the
// spline fits made at start-up.
#include "rig/section_coeffs.h"

#include "rig/polar_data.h"
#include "rig/section_coeffs_core.h"

namespace kvn::rig {

// Public routines: the program's own polar tables and the fits made at start-up.
void CLCDA(const State& s, double ALPHA, double RE, double THETA, double DC, double& CL, double& CD,
           double& CAMB) {
  core::CLCDA(s.spl, polar_data(), ALPHA, RE, THETA, DC, CL, CD, CAMB);
}
void CLA(const State& s, double ALPHA, double RE, double THETA, double DC, double& CL) {
  core::CLA(s.spl, polar_data(), ALPHA, RE, THETA, DC, CL);
}
void CLCDB(const State& s, double ALPHA, double CAMB, double RE, double& CL, double& CD) {
  core::CLCDB(s.spl, polar_data(), ALPHA, CAMB, RE, CL, CD);
}
void CLCDC(const State& s, double ALPHA, double CAMB, double RE, double& CL, double& CD) {
  core::CLCDC(s.spl, polar_data(), ALPHA, CAMB, RE, CL, CD);
}
void CLCDD(const State& s, double ALPHA, double CAMB, double RE, double& CL, double& CD) {
  core::CLCDD(s.spl, polar_data(), ALPHA, CAMB, RE, CL, CD);
}
void CLB(const State& s, double ALPHA, double CAMB, double RE, double& CL) {
  core::CLB(s.spl, polar_data(), ALPHA, CAMB, RE, CL);
}
void CLC(const State& s, double ALPHA, double CAMB, double RE, double& CL) {
  core::CLC(s.spl, polar_data(), ALPHA, CAMB, RE, CL);
}
void CLD(const State& s, double ALPHA, double CAMB, double RE, double& CL) {
  core::CLD(s.spl, polar_data(), ALPHA, CAMB, RE, CL);
}

}  // namespace kvn::rig
