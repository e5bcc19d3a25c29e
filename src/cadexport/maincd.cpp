/*
 * Writes the CAD script for the mainsail. For each of the 31 stations, LEECH finds the leech point
 * LPM in a plane that holds the local onset flow. The chord runs from the luff point at height zi
 * to that point, and 21 mean-line points are offset from the chord along a unit normal, sn. The sn
 * and Q of station 31 stay in use after the loop, for the blended section above the boom. The boom
 * line and the loft commands follow.
 */
#include <cmath>

#include "cadexport/cadexport.h"
#include "cadexport/script.h"
#include "rig/polar_data.h"
#include "rig/rootsearch.h"

namespace kvn::cadexport {

// The mainsail: 31 cambered sections (head to foot) and one between station 31 and the boom,
// lofted; the boom as a line.  755 lines.
void MAINCD(State& s, const std::string& CASE, const std::string& TITLE) {
  const GEOM& g = s.geom;
  const rig::PolarData& pd = rig::polar_data();
  SHAPEM& sm = s.shapem;
  Script out(s, "MAIN_", CASE);
  out.head(Script::comment("Mainsail"), Script::title(TITLE));

  double Q[4] = {0, 0, 0, 0};
  double sn[4] = {0, 0, 0, 0};
  for (int i = 1; i <= 31; ++i) {
    const double zi = s.span.ZM(i);
    const double V1 = s.flowm.UMX(i), V2 = s.flowm.UMY(i), V3 = s.flowm.UMZ(i);
    // PLNM = V x (V x e_z), so the section plane contains both the onset flow V and the vertical
    // mast axis.
    sm.PLNM(1) = V1 * V3;
    sm.PLNM(2) = V2 * V3;
    sm.PLNM(3) = -(V1 * V1 + V2 * V2);
    // The bracket starts 0.1% of the head height below zi, clamped at 0. It ends where the boom
    // length rises at slope TANPHI, capped at the head.
    const double z1 = std::max(zi - 0.001 * g.ZHEAD, 0.0);
    const double z2 = std::min(g.ZHEAD, g.BOOM * g.TANPHI + zi);
    int status = 0;
    rig::LEECH(s, zi, z1, z2, 1e-5, s.cnst.EPS, status);
    // If no root is found, the leech point falls back to the head, at radius HW and top twist
    // TWMTOP.
    if (status != rig::kRootFound) {
      sm.LPM(1) = g.HW * std::cos(sm.TWMTOP);
      sm.LPM(2) = g.HW * std::sin(sm.TWMTOP);
      sm.LPM(3) = g.ZHEAD;
    }
    Q[1] = sm.LPM(1);
    Q[2] = sm.LPM(2);
    Q[3] = sm.LPM(3) - zi;
    const double P1 = sm.PLNM(1), P2 = sm.PLNM(2), P3 = sm.PLNM(3);
    // N = PLNM x Q lies in the section plane, perpendicular to the chord. Normalised, it gives the
    // direction of the camber offset.
    double N1 = P2 * Q[3] - P3 * Q[2];
    double N2 = P3 * Q[1] - P1 * Q[3];
    double N3 = P1 * Q[2] - P2 * Q[1];
    double nn = std::sqrt(N1 * N1 + N2 * N2 + N3 * N3);
    if (nn == 0.0) nn = 1.0;  // a degenerate chord keeps its points on the chord
    sn[1] = N1 / nn;
    sn[2] = N2 / nn;
    sn[3] = N3 / nn;
    out.line("_InterpCrv");
    for (int j = 1; j <= 21; ++j) {
      const double t = pd.PROFX(j);
      const double d = -s.cnst.CAMBM(i) * s.stripm.CHORDM(i) * pd.PROFY(j);
      out.point(t * Q[1] + d * sn[1], t * Q[2] + d * sn[2], zi + t * Q[3] + d * sn[3]);
    }
    out.line("_Enter");
  }

  // Between station 31 and the boom: midway between the two chords, with 3/4 of the camber.
  const double B1 = g.BOOM * std::cos(sm.TWMC), B2 = g.BOOM * std::sin(sm.TWMC);
  // This reuses Q and sn from station 31. Each point averages station 31's chord with the boom
  // chord. At t = 1 the point lies midway between the station-31 leech and the boom end, and its
  // height is 0.5 * (Q3 + ZM(31)).
  out.line("_InterpCrv");
  for (int j = 1; j <= 21; ++j) {
    const double t = pd.PROFX(j);
    const double d = -0.75 * s.cnst.CAMBM(31) * s.stripm.CHORDM(31) * pd.PROFY(j);
    out.point(0.5 * t * (sm.LPM(1) + B1) + d * sn[1], 0.5 * t * (sm.LPM(2) + B2) + d * sn[2],
              0.5 * (t * Q[3] + s.span.ZM(31)) + d * sn[3]);
  }
  out.line("_Enter");

  // The boom is drawn from the origin to its end at the foot twist TWMC.
  out.line("_Lines");
  out.point(0.0, 0.0, 0.0);
  out.point(B1, B2, 0.0);
  out.line("_Enter");

  out.zoom();
  for (const char* c : {"_Extents  ", "_SelNone  ", "_Echo ", "_SelAll", "_Loft ", "_Enter",
                        "_SetRedrawOn ", "_SelNone  "})
    out.line(c);
}

}  // namespace kvn::cadexport
