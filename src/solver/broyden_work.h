// Fixed work space of the Broyden solver: two 124 x 124 matrices and its work vectors.  Kept for
// the whole run so that no solve allocates; every array is written in a call before it is read.
#pragma once

#include <vector>

#include "shared/farray.h"
#include "shared/threads.h"

namespace kvn {

using Mat124 = FArrayN<double, Range<1, 124>, Range<1, 124>>;

// Scratch of one thread while the Jacobian's columns are computed on several threads: its copy
// of the point, the residual at its perturbed point, and the circulations that the lifting-line
// residual writes there instead of the shared ones in SPAN.
struct BroydenLane {
  Sol x, f;
  Circ GAMM, GAMJ;
};

struct BroydenWork {
  Sol FVEC, FVEC2;
  Mat124 RQR;   // the Jacobian while it is built, then the R factor
  Mat124 QTQR;  // the transposed orthogonal factor Q^T
  Sol c, d, p, g, xold, Fold, s, t, w;
  // The rotations of the current rank-one update by upper row i, as Q^T still has to receive
  // them: coefficients c, s of the first sweep (rows k-1 down to 1) and of the second (1 up to
  // k-1).
  Sol down_c, down_s, up_c, up_s;
  // The threads of the solve in progress (none: one thread), and one lane per thread, grown to
  // the team's size when a solve starts (once per run).
  ThreadTeam* team = nullptr;
  std::vector<BroydenLane> lanes;
};

}  // namespace kvn
