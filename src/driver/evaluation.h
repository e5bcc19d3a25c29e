// Evaluation of one trim point and the pieces around it: heel equilibrium, hull resistance, start
// estimate and result files.
#pragma once

#include <functional>
#include <string>

#include "shared/state.h"

namespace kvn::driver {

// The objective at the trim s.trim.X: ISPIKE spike count, F value in N (1.0 when failed), IFLAG 0
// success or 1 failure.  Prints its evaluation line when s.trim.PRTLIN, and failure lines always.
void FMERIT(State& s, int& ISPIKE, double& F, int& IFLAG);

// A flow solution at the current heel: (state, IERR, ISPIKE).  The program uses solver::AERO;
// tests give the heel search a double with prescribed moments.
using FlowSolver = std::function<void(State&, int&, int&)>;

// Heel of moment equilibrium for the current trim.  IERR 0, 1, 2, 3 or 10.
void HEELEQ(State& s, int& IERR, int& ISPIKE);
void HEELEQ(State& s, int& IERR, int& ISPIKE, const FlowSolver& flow);

// Added hull and keel resistance RH (N) and effective-draft ratio TE at the heel PHID (degrees);
// IERR = 1 (RH, TE untouched) when the keel is stalled.
void RHULL(const State& s, double PHID, double& RH, double& TE, int& IERR);

// New start values of X1, X2, X4 from the reference circulation; IERR 0, 1 or 3.
void XINIT(State& s, int& IERR);

// The three result files.
void WRREP(State& s, double RH, int ISPIKE, const std::string& CASE, const std::string& TITLE);

}  // namespace kvn::driver
