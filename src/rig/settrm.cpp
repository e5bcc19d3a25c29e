#include "rig/settrm.h"

#include <algorithm>
#include <cmath>

#include "rig/root_procedures.h"
#include "rig/rootsearch.h"
#include "shared/format.h"

namespace kvn::rig {

namespace {

// Jib-foot search: upper end of the bracket (rad) and tolerance on the angle.
constexpr double kFootAngleMax = 1.4;
constexpr double kFootAngleTol = 1e-6;
// Highest headsail twist at the head (rad) before X4 is lowered.
constexpr double kJibTopTwistMax = 1.6;
// Lowering X4 puts the head twist just below the limit in one pass; a few more passes cover
// rounding, and the bound keeps a clew close to the head from looping for ever.
constexpr int kX4LoweringPasses = 4;
// Highest mainsail twist at the head (rad).
constexpr double kMainTopTwistMax = 1.56;

double camber_cubic(const SHAPEJ& j, double z) {
  return ((j.CAMC(1) * z + j.CAMC(2)) * z + j.CAMC(3)) * z + j.CAMC(4);
}

// Places the clew for the jib-foot angle A: CSFOOT, CLEW(1), CLEW(2), ZCL.
void place_clew(State& s, double A) {
  const GEOM& g = s.geom;
  SHAPEJ& j = s.shapej;
  const double ca = std::cos(A);
  j.CSFOOT = ca;
  j.CLEW(2) = g.FOOTJ * std::sin(A);
  j.CLEW(1) = g.XLC + g.CFS * g.FOOTJ * ca;
  s.flowm.ZCL = g.ZC - g.SFS * g.FOOTJ * ca;
}

// Headsail twist law from the jib-foot angle A and X4, so that phi_j(ZC) = A.
void jib_twist_law(State& s, double A) {
  const GEOM& g = s.geom;
  SHAPEJ& j = s.shapej;
  const double x4 = s.trim.X(4);
  j.TWJA = g.TWCJ / (g.LJ * g.LJ);
  j.TWJB = (x4 - g.TWCJ) / g.LJ;
  j.TWJC = A - (j.TWJA * g.ZC + j.TWJB) * g.ZC;
  j.TWJTOP = j.TWJC + x4;
}

}  // namespace

void FJFOOT(State& s, double A, double& F) {
  const GEOM& g = s.geom;
  const SHAPEJ& j = s.shapej;
  place_clew(s, A);
  const double zcl = s.flowm.ZCL;

  // Side view: the line through clew and sheeting point meets the forestay at (x*, z*).
  const double sl = (j.CLEW(1) - g.XSHEET) * g.SLOPE;
  const double xs = (g.XSHEET * zcl - g.XTACK * sl) / (zcl - sl);
  const double zs = (xs - g.XTACK) * g.SLOPE;

  // Unit sheet vector (clew to sheeting point) and unit chord vector (forestay point to clew).
  double us[3] = {g.XSHEET - j.CLEW(1), g.YSHEET - j.CLEW(2), -zcl};
  const double L = std::sqrt(us[0] * us[0] + us[1] * us[1] + us[2] * us[2]);
  double uc[3] = {j.CLEW(1) - xs, j.CLEW(2), zcl - zs};
  const double c = std::sqrt(uc[0] * uc[0] + uc[1] * uc[1] + uc[2] * uc[2]);
  for (int k = 0; k < 3; ++k) {
    us[k] /= L;
    uc[k] /= c;
  }
  // The dot product of two unit vectors can round past 1; acos would then give NaN.
  const double dot = std::clamp(us[0] * uc[0] + us[1] * uc[1] + us[2] * uc[2], -1.0, 1.0);
  double theta = std::acos(dot);
  if (us[1] > uc[1]) theta = -theta;

  // End tangent of a parabolic camber line of depth d on the chord c.
  const double zm = 0.5 * (g.ZC + zs) - g.HB;
  const double d = camber_cubic(j, zm);
  F = theta - std::atan(4.0 * d / c);
}

void SETTRM(State& s, int& status) {
  GEOM& g = s.geom;
  SHAPEM& m = s.shapem;
  SHAPEJ& j = s.shapej;
  FLOWM& fm = s.flowm;
  FLOWJ& fj = s.flowj;
  const HULL& h = s.hull;
  const auto& cp = s.trim.CAMPAR;
  Vec4& X = s.trim.X;

  // 1. Headsail foot chord (curved length LP at camber X3) and the clew depth.
  const double t = 4.0 * X(3);
  g.FOOTJ =
      g.LP / (1.0 + t * (-0.00457803 + t * (0.190842 + t * (-0.0425422 + t * 0.00407167))));
  j.DJCUR = X(3) * g.FOOTJ;
  const double D = j.DJCUR;

  // 2. Camber-depth law over the luff height z above the boom.
  const double zc = g.ZJCLEW;
  const double zh = g.ZJHEAD;
  switch (g.CAMDIS) {
    case 1:  // linear from D at the clew to 0 at the head
      j.CAMC(1) = 0.0;
      j.CAMC(2) = 0.0;
      j.CAMC(3) = -D / cp(4);
      j.CAMC(4) = D * cp(5);
      break;
    case 2:  // parabola, maximum D at the clew, 0 at the head
      j.CAMC(1) = 0.0;
      j.CAMC(2) = -D / cp(1);
      j.CAMC(3) = -2.0 * j.CAMC(2) * zc;
      j.CAMC(4) = -(j.CAMC(2) * zh + j.CAMC(3)) * zh;
      break;
    case 3:  // cubic with maximum and inflection, straight above the inflection
      j.CAMC(1) = D / cp(6);
      j.CAMC(2) = -3.0 * j.CAMC(1) * cp(11);
      j.CAMC(3) = -(3.0 * j.CAMC(1) * cp(10) + 2.0 * j.CAMC(2)) * cp(10);
      j.CAMC(4) = D - ((j.CAMC(1) * zc + j.CAMC(2)) * zc + j.CAMC(3)) * zc;
      j.CAML(2) = camber_cubic(j, cp(11));
      j.CAML(1) = j.CAML(2) / cp(7);
      break;
    default:  // maximum D at the clew, zero depth and slope at the head
      j.CAMC(1) = D / cp(8);
      j.CAMC(2) = cp(9) * j.CAMC(1);
      j.CAMC(3) = -(3.0 * j.CAMC(1) * zc + 2.0 * j.CAMC(2)) * zc;
      j.CAMC(4) = (2.0 * j.CAMC(1) * zh + j.CAMC(2)) * zh * zh;
      break;
  }
  j.DCLEW = D;

  // 3.-4. Jib-foot angle at which the sheet leaves the clew along the foot.
  auto mismatch = [&](double A) {
    double F;
    FJFOOT(s, A, F);
    return F;
  };
  double A = 0.0;
  const int st = brent_search(
      mismatch, 0.5 * g.SHEETA, kFootAngleMax, kFootAngleTol, s.cnst.EPS,
      [](double f) { return f == 0.0; }, A);
  if (st == kRootNotBracketed) {
    status = kSettrmNotBracketed;
    return;
  }
  if (st == kRootIterLimit) {
    fmt::write_free(s.io.con(), {"Keine Konvergenz in BRENT7"});
    status = kSettrmIterLimit;
    return;
  }

  // 5. The clew of the root.
  status = kSettrmOk;
  place_clew(s, A);

  // 6. Headsail twist law; X4 lowered while the head twist exceeds its limit.
  jib_twist_law(s, A);
  for (int pass = 0; j.TWJTOP > kJibTopTwistMax && pass < kX4LoweringPasses; ++pass) {
    X(4) = (j.TWJA * g.ZC * g.ZC + kJibTopTwistMax - g.TWCJ * cp(3) - A) / (1.0 - cp(3)) -
           s.cnst.EPS;
    jib_twist_law(s, A);
  }

  // 7. Lower end of the headsail line at 0.33 chord; clew height, foot extent, deck breadth.
  const double q = 0.33 * g.LP;
  const double ca = std::cos(A);
  fm.XLE = g.XLC + g.CFS * ca * q;
  fm.YLE = std::sin(A) * q;
  fm.ZLE = g.ZJCLEW + g.SFS * ca * q;
  j.CLEW(3) = fm.ZCL - g.HB;
  g.XFOOT = j.CLEW(1) - g.XTACK;
  fm.YDECKJ = deck_y(s, 0.5 * (g.XTACK + j.CLEW(1)));

  // 8. Overhang of the straight headsail foot beyond the deck edge.
  const double sfoot = j.CLEW(2) / g.XFOOT;
  double xd = 0.0;
  RTCUB(s, xd, h.DECKC - sfoot, h.DECKD + sfoot * g.XTACK, g.XTACK, j.CLEW(1));
  fm.KOVJ = (xd < j.CLEW(1)) ? std::sqrt((j.CLEW(1) - xd) / g.XFOOT) : 0.0;

  // 9. Plan direction of the foot and its mean position.
  fj.RJ2 = 1.0 / std::sqrt(1.0 + sfoot * sfoot);
  fj.RJ1 = sfoot * fj.RJ2;
  fm.YFOOTJ = 0.5 * j.CLEW(2) + 0.13 * g.XFOOT * j.CSFOOT;
  fj.RJ3 = g.HB - 0.5 * fm.ZCL;

  // 10. Mainsail twist law: the parabola through (0, X1), (ZHEAD/2, TWMMID), (ZHEAD, TWMTOP).
  m.TWMTOP = std::min(X(1) + X(2), kMainTopTwistMax);
  m.TWMMID = std::max(0.5 * (X(1) + m.TWMTOP) - g.TWCM, X(1));
  m.TWMB = (4.0 * m.TWMMID - 3.0 * X(1) - m.TWMTOP) / g.ZHEAD;
  m.TWMA = ((m.TWMTOP - X(1)) / g.ZHEAD - m.TWMB) / g.ZHEAD;
  m.TWMC = X(1);

  // 11. Head of the mainsail and the boom direction.
  m.HDM(1) = g.HW * std::cos(m.TWMTOP);
  m.HDM(2) = g.HW * std::sin(m.TWMTOP);
  fm.SINX1 = std::sin(m.TWMC);
  fm.COSX1 = std::cos(m.TWMC);
  fm.SINTOP = std::sin(m.TWMTOP);
  fm.COSTOP = std::cos(m.TWMTOP);

  // 12. Overhang of the boom end beyond the deck edge, from 0 (boom end inboard, or not swung
  // out) to 1 (boom end outboard of a deck with no width there).
  const double yboom = g.BOOM * fm.SINX1;
  const double yd = deck_y(s, g.BOOM * fm.COSX1);
  fm.KOVM = (yboom > 0.0 && yboom > yd) ? std::sqrt(1.0 - std::max(yd, 0.0) / yboom) : 0.0;

  // 13. Lines at 0.33 chord of both sails.
  fm.XB3 = 0.33 * g.BOOM * fm.COSX1;
  fm.YB3 = 0.33 * g.BOOM * fm.SINX1;
  fm.RB3 = fm.XB3 * fm.XB3 + fm.YB3 * fm.YB3 + g.ZHEAD * g.ZHEAD;
  fm.DXLE = g.XJHEAD - fm.XLE;
  fm.DZLE = g.ZJHEAD - fm.ZLE;
  fm.RLE = fm.DXLE * fm.DXLE + fm.YLE * fm.YLE + fm.DZLE * fm.DZLE;
}

}  // namespace kvn::rig
