// The optimiser's own blocks: best point, evaluation count, tolerance and its work data, kept for
// the whole run and sized for at most four variables.
#pragma once

#include <fstream>
#include <memory>
#include <ostream>

#include "shared/farray.h"

namespace kvn {

using Mat4 = FArrayN<double, Range<1, 4>, Range<1, 4>>;  // 4 x 4, leading dimension 4
using IVec4 = FArray<int, 1, 4>;

struct BoxoptBlocks {
  static constexpr int kMaxVars = 4;    // largest n the work arrays hold
  static constexpr int kHistSize = 300; // capacity of the value history

  // bxbest: best value (unscaled) and point (caller's units) of the run; highest scaled value.
  double fbest = 0;
  Vec4 xbest;
  double fmax = 0;
  // bxnfev: evaluations of the current run, failed ones included.
  int nfev = 0;
  // bxtol: tolerance of the bound tests and of the rank-one denominator test.
  double tol = 0;

  // bxwork
  FArray<double, 1, kHistSize> fhist;  // unscaled values of the run, in order of recording
  FArray<double, 1, 16> hess;          // model matrix, n x n, column by column, leading dim. n
  Vec4 gstc, dirn, znew, gnew, xu;     // gradient, direction, trial point, its gradient, x of feval
  Vec4 zmg, zcl;                       // z - g and its projection (projected-gradient norm)
  // stencil
  Vec4 xc;
  IVec4 istyp;
  Vec4 fm, fp;
  IVec4 iflgm, iflgp;
  Vec4 xtake;  // point listed by the best-point report
  // line search
  Vec4 ztry, zprev;
  // model update and direction
  Mat4 bcopy, upd1, upd2;
  Vec4 ydif, sdif, wupd;
  IVec4 iact, iactn, ipvt;
  Vec4 chwork;
  Vec4 xrep;  // point listed by the iteration report

  // Report unit 31: the report file while it is open.  Reports to any other unit number go to
  // `caller_unit`, a stream the caller owns (the console when it has not attached one).
  std::unique_ptr<std::ofstream> report;
  std::ostream* caller_unit = nullptr;

  // Steepest-descent refinement: best point of the call, base point of its line search,
  // difference quotients (then the descent direction) and the three line-search steps.
  Vec4 XBST, XBASE, GRD;
  Vec3 STEP;
};

}  // namespace kvn
