// BOXOPT: bound-constrained minimisation of a noisy objective that may fail to evaluate, by
// stencil sampling on shrinking scales with projected quasi-Newton steps; and the steepest-descent
// refinement of the trim.
//
// Notation: n <= 4 variables; z a point of the unit cube, x the same point in the caller's units,
// x(i) = l(i) + (u(i) - l(i)) z(i); the optimiser works with the scaled value f / fscale.
// P maps a component v to 0 when v <= 0 and to min(1, v) otherwise; ||v|| = sqrt(sum v(i)^2 / n).
// Report lines (writ > 0) go to a report unit: kReportUnit is the file "boxopt.out" in
// s.io.workdir, opened by boxout or else at the first line written to it; writ > 10 copies the
// lines to the console where a routine says so.
#pragma once

#include <functional>

#include "shared/state.h"

namespace kvn::optimiser {

// The objective as the optimisers see it: evaluates the trim s.trim.X (first n components) and
// returns ISPIKE, F and IFLAG (> 0: failed), like driver::FMERIT.
using Objective = std::function<void(State&, int& ISPIKE, double& F, int& IFLAG)>;

constexpr int kReportUnit = 31;

// Scale statuses of a BOXOPT run (also the report codes of iterrep); >= 0 is a line search's
// number of step reductions.
constexpr int kLineSearchFailure = -1;
constexpr int kConverged = -2;
constexpr int kIterationLimit = -3;
constexpr int kStencilFailure = -4;
constexpr int kBudgetExhausted = -5;

// ---- driver and small routines ----------------------------------------------------------------

// Minimises obj over l <= x <= u.  x(1..n): start point on entry, final point on return; f: its
// value (untouched when the input check finds an error).  fscale, maxit(1..2), termtol and
// maxcuts are replaced in place by their defaults when 0.  option(1..7): model (0 none, 1 SR1,
// 2 BFGS), when the best point replaces the iterate (0..3), start from the middle (0, 1), model
// reset (0..2), caller owns the report unit (0, 1), that unit (>= 0), unused (0, 1).
// x may be s.trim.X itself: every evaluation writes s.trim.X.
void BOXOPT(State& s, const Objective& obj, Vec4& x, const Vec4& u, const Vec4& l, double& fscale,
            double minh, double maxh, int n, FArray<int, 1, 2>& maxit, int restart, int writ,
            double& termtol, double& f, int& maxcuts, const FArray<int, 1, 7>& option);

// Evaluates the unit-cube point z: s.trim.X(1..n) := unscale(z), f := scaled value, iflag the
// failure flag.  A failed point (or one whose value is not finite) scores 3 fscale; counts in
// nfev, keeps fbest/xbest and fmax.
void feval(State& s, const Objective& obj, int n, const Vec4& z, const Vec4& u, const Vec4& l,
           double fscale, double& f, int& iflag, int writ, int unit);

// z(i) := (x(i) - l(i)) / (u(i) - l(i));  x(i) := (u(i) - l(i)) z(i) + l(i).
void scale(int n, const Vec4& x, const Vec4& u, const Vec4& l, Vec4& z);
void unscale(int n, const Vec4& z, const Vec4& u, const Vec4& l, Vec4& x);

// ao := a, bo := b, so := s.
void accept(int n, const Vec4& a, const Vec4& b, double s, Vec4& ao, Vec4& bo, double& so);

// pn := ||z - P(z - g)||, the projected-gradient norm.
void pgnorm(State& s, int n, const Vec4& z, const Vec4& g, double& pn);

// fmax := f when f > fmax (flag 1), else flag 0.
void updfmax(State& s, double f, int& flag);
// fbest, xbest := f, x when f < fbest (flag 1), else flag 0; a tie keeps the older point.
void updbest(State& s, int n, const Vec4& x, double f, int& flag);

// ---- stencil gradient and best point ----------------------------------------------------------

// Coordinate stencil of size h (0 < h <= 0.5) around z with known scaled centre value fc:
// g the difference gradient; sflag 1 when no successful stencil point lies strictly below fc.
// Failed points take a value just above the highest successful one.
void stencil(State& s, const Objective& obj, int n, const Vec4& z, const Vec4& u, const Vec4& l,
             double fscale, double fc, double h, int& sflag, Vec4& g, int writ, int unit);

// When the run's best value is strictly below fscale f: (z, f) := the best point and value,
// fhist(m) := fbest, m := m + 1, flag 1; else flag 0.  The history is written only while m lies
// within min(hsize, its capacity); m counts on regardless.
void takemin(State& s, int n, const Vec4& u, const Vec4& l, int hsize, double fscale, int writ,
             int unit, Vec4& z, double& f, FArray<double, 1, 300>& fhist, int& m, int& flag);

// ---- projected line search --------------------------------------------------------------------

// Backtracking search along d from z (value f, gradient g), projected onto the unit cube, with
// the Armijo test fnew <= f + 1e-4 g.(znew - z).  cuts: reductions made (success) or -1
// (failure, fnew = f).
void lsearch(State& s, const Objective& obj, int n, const Vec4& z, const Vec4& u, const Vec4& l,
             double fscale, const Vec4& g, const Vec4& d, double f, double minh, int maxcuts,
             int& cuts, double& fnew, Vec4& znew, int writ, int unit);

// ---- quasi-Newton model and direction ---------------------------------------------------------

// hess := the n x n identity (leading dimension n).
void ident(int n, double* hess);

// d := -B^-1 g (opt1 = 1, B = hess) or -H g (opt1 = 0, 2), lengthened to ||d|| = h when shorter.
void qndir(State& s, int n, const Vec4& g, double h, double* hess, int opt1, int writ, int unit,
           Vec4& d);

// Updates the model after the step z -> znew (gradients g, gnew): SR1 (opt1 = 1), BFGS on the
// inverse (opt1 = 2); variables active at znew get a unit row and column; rflag = 1 resets the
// model when the active set changes.
void qnupdt(State& s, int n, const Vec4& z, const Vec4& znew, const Vec4& g, const Vec4& gnew,
            int opt1, int rflag, double* hess, int writ, int unit);

// ---- report -----------------------------------------------------------------------------------

// The stream of report unit `unit` (see the header comment).
std::ostream& report_unit(State& s, int unit);

// Opens the report file (unless the caller owns the unit or the report level is 0, then unit :=
// option(6)) and writes the argument dump when writ > 0.
void boxout(State& s, int n, const Vec4& x, const Vec4& u, const Vec4& l, double fscale,
            double minh, double maxh, const FArray<int, 1, 2>& maxit, int restart, int writ,
            double termtol, double f, int maxcuts, const FArray<int, 1, 7>& option, int nproc,
            int& unit);

// One report row for an iteration or scale status (see the scale statuses above).
void iterrep(State& s, int n, const Vec4& z, const Vec4& u, const Vec4& l, double fscale, double h,
             double f, int writ, int status, const Vec4& g, int m, int unit);

// ---- input check ------------------------------------------------------------------------------

// Resets nfev and tol, applies the defaults of fscale, maxit, termtol and maxcuts, checks every
// argument (one console message per error), sets the start point xs (the middle of the box when
// option(3) = 1), h := maxh when minh <= maxh <= 0.5, opt1 := option(1); nerr the error count.
// x and xs may be the same vector.
void inpchk(State& s, int n, int mx, const Vec4& x, const Vec4& u, const Vec4& l, double& fscale,
            double minh, double maxh, FArray<int, 1, 2>& maxit, int restart, int writ,
            double& termtol, int& maxcuts, const FArray<int, 1, 7>& option, Vec4& xs, double& h,
            int& opt1, int& nerr, int unit);

// ---- steepest-descent refinement --------------------------------------------------------------

// One steepest-descent step of the trim s.trim.X within s.xbound; F the value of the last
// objective call.  On return s.trim.X holds the best point found.
void TRIMSD(State& s, const Objective& obj, double& F);

// X(i) := min(U(i), max(L(i), X(i))), i = 1..4.
void CLIPX(State& s);

}  // namespace kvn::optimiser
