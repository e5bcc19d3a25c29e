#include "driver/rightm.h"

#include <algorithm>
#include <cmath>

namespace kvn::driver {

void RIGHTM(State& s, double& RM, double& RMF, double& RMC) {
  GEOM& g = s.geom;
  const CONST& c = s.cnst;
  const FLOWM& fm = s.flowm;

  g.SINPHI = std::sin(g.PHI);
  g.COSPHI = std::cos(g.PHI);
  g.TANPHI = g.SINPHI / g.COSPHI;

  // Boom height above the heeled water, along the mast: the deck edge rises from the deck height
  // towards the half beam as the boat heels.
  g.ZBW = ((2.0 * std::abs(g.PHI) / c.PI) * (g.BHALF - c.HDECK) + c.HDECK - c.TC) / g.COSPHI + g.HB;

  // Mirror plane of the heeled water surface, as seen by each sail's overhang.
  const double K = std::max(fm.KOVM, fm.KOVJ);
  g.S2K = std::sin(2.0 * K * g.PHI);
  g.C2K = std::cos(2.0 * K * g.PHI);
  const double Bm = std::max(g.ZBW, g.BHALF * g.TANPHI + g.HB);
  const double H1 = g.HB + (Bm - g.HB) * fm.KOVM;
  const double H2 = g.HB + (Bm - g.HB) * fm.KOVJ;
  g.HMS = H1 * g.S2K;
  g.HMC = H1 * (1.0 + g.C2K);
  g.HJS = H2 * g.S2K;
  g.HJC = H2 * (1.0 + g.C2K);

  // Righting moment of hull (form and ballast) and crew.
  RMF = g.GM * std::cos(g.KCOS * g.PHI) * (g.W1 + g.W2);
  RMC = g.W2 * (g.YCREW * g.COSPHI - g.ZCREW * g.SINPHI);
  RM = g.SINPHI * RMF + RMC;
}

}  // namespace kvn::driver
