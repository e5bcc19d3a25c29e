// Evaluation of one trim point and the pieces around it: heel equilibrium, hull resistance, start
// estimate and result files.
#pragma once

#include <functional>
#include <string>

#include "shared/state.h"

namespace kvn::driver {

// Status of FMERIT.
constexpr int kFmeritOk = 0;
constexpr int kFmeritFailed = 1;
// Objective value of a failed point.
constexpr double kFailedValue = 1.0;

// The objective at the trim s.trim.X: ISPIKE spike count, F value in N (kFailedValue when failed),
// IFLAG kFmeritOk or kFmeritFailed.  F = FX + RH + FREF P, with P the smoothness penalty of the
// four induced-velocity distributions plus 0.02 per spike.  A value strictly below FBEST makes a
// new best point (FBEST, PHIBST, XSAVE, ISPMIN, PENALTY).  Prints its evaluation line when
// s.trim.PRTLIN, and its failure lines always.
// The first overload uses solver::AERO; the second takes the flow solver the heel search calls.
void FMERIT(State& s, int& ISPIKE, double& F, int& IFLAG);

// A flow solution at the current heel: (state, IERR, ISPIKE), IERR 0 or 10, and one more
// s.trim.NCALL, as solver::AERO does.  Tests give the heel search a double with prescribed
// moments.
using FlowSolver = std::function<void(State&, int&, int&)>;

void FMERIT(State& s, int& ISPIKE, double& F, int& IFLAG, const FlowSolver& flow);

// Statuses of HEELEQ.
constexpr int kHeelOk = 0;
constexpr int kHeelNotFound = 1;      // bracketing exhausted, too many spikes, residual too large
constexpr int kHeelSpreader = 2;      // the spreader cuts the headsail
constexpr int kHeelIterLimit = 3;     // 40 Brent steps
constexpr int kHeelNoFlow = 10;       // the flow solver failed where no retry was left

// Heel PHI at which the righting moment balances the sails' heeling moment, for the current trim,
// with its flow solution.  IERR one of the statuses above (or the flow solver's own status when
// the final flow solution fails); ISPIKE the spike count of the last flow solution.  Prints one
// line on every failure.  The first overload uses solver::AERO.
void HEELEQ(State& s, int& IERR, int& ISPIKE);
void HEELEQ(State& s, int& IERR, int& ISPIKE, const FlowSolver& flow);

// Statuses of RHULL.
constexpr int kRhullOk = 0;
constexpr int kRhullStalled = 1;

// Added hull and keel resistance RH (N) and effective-draft ratio TE at the heel PHID (degrees,
// sign ignored) for the side force s.cnst.FY; IERR = kRhullStalled (RH, TE untouched) when
// FY / QAL > 1.5.
void RHULL(const State& s, double PHID, double& RH, double& TE, int& IERR);

// Statuses of XINIT.
constexpr int kXinitOk = 0;
constexpr int kXinitFailed = 1;     // geometry set-up failed or the spreader cuts the headsail
constexpr int kXinitIterLimit = 3;  // the jib-foot search hit its limit; the estimate is made

// New start values of X1, X2, X4 from the reference circulation at the current heel, so that the
// mainsail meets the fitted flow at 8 degrees at foot and head and the headsail at equal angles at
// foot and head; clamped to X1 in [0, X1MAX], X4 in [X4MIN, 1.5], X2 in [0.05, 1.56 - X1].
// Uses the influence matrices of the last flow solution.
void XINIT(State& s, int& IERR);

// Writes the induced-velocity table, the section table and the result sheet of the final point,
// and puts the three in place of an earlier run's as a set (commit_results).  RH the hull
// resistance (N), ISPIKE the final spike count, CASE the 3-character code, TITLE the case title.
// Also tapers the mainsail head camber and sets AWA to the apparent wind at the boom.
void WRREP(State& s, double RH, int ISPIKE, const std::string& CASE, const std::string& TITLE);

}  // namespace kvn::driver
