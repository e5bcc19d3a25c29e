// Root searches of the rig geometry.  One bracketed Brent procedure and one safeguarded
// Newton-bisection procedure serve every member below; the members only supply function, bracket,
// tolerance, zero test, limit and failure rule.
#pragma once

#include "shared/state.h"

namespace kvn::rig {

constexpr int kRootFound = 0;
constexpr int kRootNotBracketed = 1;
constexpr int kRootIterLimit = 3;

// Mainsail leech point in the section plane PLNM through the luff point (0, 0, Z0): searches the
// leech height on [Z1, Z2 + EPS]; leaves the point in s.shapem.LPM.  Silent.
void LEECH(State& s, double Z0, double Z1, double Z2, double TOL, double EPS, int& status);
// Signed distance F of the mainsail leech point at height s.shapem.LPM(3) = z from the plane.
void FLEECH(State& s, double Z0, double z, double& F);

// Headsail: the luff height ZR whose leech point lies in the section plane PLNJ through the
// forestay point (XI, 0, ZI); leaves the point in s.shapej.LPJ and the forestay x at ZR in XL.
// K is the station index (not used).  Retries with a lower bracket end, with its messages.
void LEECHV(State& s, int K, double ZI, double XI, double TOL, double EPS, int& status, double& ZR,
            double& XL);
// Leech point of luff height H (into LPJ, forestay x at H into XH) and its signed distance F from
// the plane PLNJ through (X0, 0, Z0).
void FLEECV(State& s, int K, double Z0, double X0, double H, double& XH, double& F);

// Root of ((C3 x + C2) x + C1) x + C0 + Y0 - S (x - X0) on [XA, XB] (the headsail foot height
// against the shroud line).
void BRENTS(double XA, double XB, double C0, double C1, double C2, double C3, double S, double X0,
            double Y0, double& XR, double EPS, int& status);

// Root of the deck outline plus a straight line, FCUB with C and D, on [X1, X2] (where the
// straight headsail foot crosses the deck edge); always returns a root.
void RTCUB(const State& s, double& root, double C, double D, double X1, double X2);
// Where the heeled line through the sail point (X, Y, Z), running in plan with slope S, meets the
// windward deck edge; XBOW when it does not.
void RTDECK(const State& s, double& root, double X, double Y, double Z, double S);

// Deck outline plus the straight line (C - DECKC) x + (D - DECKD), value f and slope df at x.
// From the bow to the maximum beam at XBMAX the deck half-breadth is the cubic, so f is
// ((DECKA x + DECKB) x + C) x + D.  Aft of XBMAX the cubic falls and soon crosses zero, so the
// half-breadth stays at BHALF there; its slope is zero on both sides of XBMAX.
inline void FCUB(const State& s, double x, double& f, double& df, double C, double D) {
  const HULL& h = s.hull;
  if (x > h.XBMAX) {
    df = C - h.DECKC;
    f = s.geom.BHALF + df * x + (D - h.DECKD);
    return;
  }
  f = ((h.DECKA * x + h.DECKB) * x + C) * x + D;
  df = (3.0 * h.DECKA * x + 2.0 * h.DECKB) * x + C;
}

// Deck half-breadth y(x) of the deck outline.
inline double deck_y(const State& s, double x) {
  double y = 0, dy = 0;
  FCUB(s, x, y, dy, s.hull.DECKC, s.hull.DECKD);
  return y;
}

}  // namespace kvn::rig
