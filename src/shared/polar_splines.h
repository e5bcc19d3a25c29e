// Rational-spline fits of the section polar curves (coefficients C(4, n, ...) and pole parameters
// P(n, ...), one slice per curve), zero until the start-up tables fit them once per run.
#pragma once

#include "shared/farray.h"

namespace kvn {

// Family A: mainsail behind the mast; curve (i, j, k) = (Reynolds, chord-to-mast angle, d/c).
using SplACoef = FArrayN<double, Range<1, 4>, Range<1, 14>, Range<1, 6>, Range<1, 4>, Range<1, 5>>;
using SplAPole = FArrayN<double, Range<1, 14>, Range<1, 6>, Range<1, 4>, Range<1, 5>>;
// Family B: parabolic mean line; curve (m, n) = (camber, Reynolds).
using SplBCoef = FArrayN<double, Range<1, 4>, Range<1, 18>, Range<1, 10>, Range<1, 5>>;
using SplBPole = FArrayN<double, Range<1, 18>, Range<1, 10>, Range<1, 5>>;
// Family C: standard mean line.
using SplCCoef = FArrayN<double, Range<1, 4>, Range<1, 18>, Range<1, 9>, Range<1, 5>>;
using SplCPole = FArrayN<double, Range<1, 18>, Range<1, 9>, Range<1, 5>>;
// Family D: intermediate mean line.
using SplDCoef = FArrayN<double, Range<1, 4>, Range<1, 18>, Range<1, 6>, Range<1, 4>>;
using SplDPole = FArrayN<double, Range<1, 18>, Range<1, 6>, Range<1, 4>>;

struct PolarSplines {
  // block SPLA
  SplACoef ACLC, ACDC;
  SplAPole ACLP, ACDP;
  // G: over the geometric abscissa, R: over the relative abscissa
  SplBCoef BCLGC, BCDGC, BCLRC, BCDRC;
  SplBPole BCLGP, BCDGP, BCLRP, BCDRP;
  SplCCoef CCLGC, CCDGC, CCLRC;
  SplCPole CCLGP, CCDGP, CCLRP;
  SplDCoef DCLGC, DCDGC, DCLRC, DCDRC;
  SplDPole DCLGP, DCDGP, DCLRP, DCDRP;
};

}  // namespace kvn
