// Fixed work space of the Broyden solver: two 124 x 124 matrices and its work vectors.  Kept for
// the whole run so that no solve allocates; every array is written in a call before it is read.
#pragma once

#include "shared/farray.h"

namespace kvn {

using Mat124 = FArrayN<double, Range<1, 124>, Range<1, 124>>;

struct BroydenWork {
  Sol FVEC, FVEC2;
  Mat124 RQR;   // the Jacobian while it is built, then the R factor
  Mat124 QTQR;  // the transposed orthogonal factor Q^T
  Sol c, d, p, g, xold, Fold, s, t, w;
};

}  // namespace kvn
