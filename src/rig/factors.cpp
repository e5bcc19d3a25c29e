#include "rig/factors.h"

#include <algorithm>
#include <cmath>

namespace kvn::rig {

namespace {

constexpr double kPi = 3.141592653589793;
// Relative gap g/(b+g) at which the two branches of the deck-gap law meet.
constexpr double kGapBranch = 0.092174;
// Upper clip of the swept-strip exponent n: keeps tan(pi n) finite.
constexpr double kNMax = 0.9999999;

// r - sqrt(r^2 - 1/4) for r >= 1/2, in the form that does not cancel for large r.
double slot_shape(double delta, double c) {
  const double r = std::max(delta / c, 0.5);
  return 0.25 / (r + std::sqrt(r * r - 0.25));
}

}  // namespace

DeckGap deck_gap(double g, double b, double S) {
  DeckGap d{};
  const double x = g / (b + g);
  if (x < kGapBranch) {
    d.F = 1.0 / (1.0 + 8.0639 * x);
  } else {
    const double l = std::log10(x);
    d.F = 1.0 - 0.5 / std::sqrt(1.0 + 0.35 * l * l);
  }
  d.MIR = 2.0 - 2.0 * d.F;
  d.FF = std::sqrt(2.0 * d.F - 1.0);
  d.AR = 2.0 * d.F * b * b / S;
  return d;
}

double swept_lift_factor(double a0, double CSW, double AR, double EXP, double OMN, double SNP,
                         double TNP, double& q) {
  const double t = a0 * CSW / AR;
  q = std::pow(1.0 + t * t, EXP);
  const double np = 1.0 - OMN / q;
  return 2.0 * np * CSW / SNP / (1.0 - kPi * np * (1.0 / std::tan(kPi * np) - 1.0 / TNP));
}

SweptStrip swept_strip(double phi, double c, double zf, double zh, double AR, double a0) {
  SweptStrip w{};
  const double t = 1.69 * std::cos(phi) / (kPi * AR);
  const double phie = phi / std::pow(1.0 + t * t, 0.25);
  w.CSW = std::cos(phie);
  const double k = 2.0 * kPi * zf / c;
  const double m = 2.0 * kPi * zh / c;
  w.LAM = (std::sqrt(1.0 + k * k) - k) - (std::sqrt(1.0 + m * m) - m);
  double n = 0.5 * (1.0 - 2.0 * w.LAM * phie / kPi);
  n = std::min(n, kNMax);
  n = std::max(n, 0.0);
  w.SNP = std::sin(kPi * n);
  w.TNP = std::tan(kPi * n);
  w.EXP = 0.25 / (1.0 + 2.0 * std::abs(phie) / kPi);
  w.OMN = 1.0 - n;
  double q;
  w.KLIFT = swept_lift_factor(a0, w.CSW, AR, w.EXP, w.OMN, w.SNP, w.TNP, q);
  w.TRMUL = std::max(2.0 - 1.0 / q, 1.0) / kPi;
  return w;
}

double slot_weight_main(double delta, double c) { return 7.0 * slot_shape(delta, c); }

double slot_weight_jib(double delta, double c) { return slot_shape(delta, c); }

}  // namespace kvn::rig
