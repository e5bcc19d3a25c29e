// The optimiser's own blocks: best point, evaluation count, tolerance and its work data, kept for
// the whole run and sized for at most four variables.
#pragma once

#include "shared/farray.h"

namespace kvn {

struct BoxoptBlocks {
  // bxbest
  double fbest = 0;
  Vec4 xbest;
  double fmax = 0;
  // bxnfev
  int nfev = 0;
  // bxtol
  double tol = 0;
  // bxwork
  FArray<double, 1, 300> fhist;
};

}  // namespace kvn
