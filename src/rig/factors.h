// Deck-gap, swept-strip and slot factors of the sail sections: closed formulas that turn the
// geometry of a sail into factors of the lifting-line model.  Pure functions.
#pragma once

namespace kvn::rig {

// Deck-gap factor of a sail with foot gap g, span b and area S.
struct DeckGap {
  double F;    // 1 with no gap, 0.5 at g/(b+g) = 1
  double MIR;  // mirror factor 2 - 2F
  double FF;   // foot factor sqrt(2F - 1)
  double AR;   // effective aspect ratio 2 F b^2 / S
};
DeckGap deck_gap(double g, double b, double S);

// Swept-strip factors of one station.
struct SweptStrip {
  double CSW;    // cosine of the effective sweep
  double LAM;    // spanwise function lambda
  double SNP;    // sin(pi n)
  double TNP;    // tan(pi n)
  double EXP;    // 0.25 / (1 + 2 |phi_e| / pi)
  double OMN;    // 1 - n
  double TRMUL;  // trailing-line multiplier, max(2 - 1/q, 1) / pi
  double KLIFT;  // lift factor
};
SweptStrip swept_strip(double phi, double c, double zf, double zh, double AR, double a0);

// Lift factor K from a lift-slope ratio a0 and the stored station factors; q is returned too.
double swept_lift_factor(double a0, double CSW, double AR, double EXP, double OMN, double SNP,
                         double TNP, double& q);

// Slot weights from the distance delta of a control point from the other sail's 0.33-chord line.
double slot_weight_main(double delta, double c);  // 7 (r - sqrt(r^2 - 0.25)), r = max(delta/c, .5)
double slot_weight_jib(double delta, double c);   // r - sqrt(r^2 - 0.25)

}  // namespace kvn::rig
