// Vortex influence of the two sails' lattices.  Every vortex segment has a mirror image in the heeled
// water plane; an image shares the x coordinate of its point and has its own y and z arrays.
#include "solver/aic.h"

#include <cmath>

namespace kvn::solver {

namespace {

// Segments (or points) closer than this are treated as touching: the law is singular there.
constexpr double kTouch = 1e-6;

struct Vel {
  double x = 0, y = 0, z = 0;
};

inline Vel seg(double px, double py, double pz, double ax, double ay, double az, double bx,
               double by, double bz) {
  Vel v;
  BIOSAV(px, py, pz, ax, ay, az, bx, by, bz, v.x, v.y, v.z);
  return v;
}

// Trailing line j of a lattice (far end -> start on the sail) minus its image.
inline Vel trailing(double px, double py, double pz, const Edge& TEX, const Edge& TEY,
                    const Edge& TEZ, const Edge& TSX, const Edge& TSY, const Edge& TSZ,
                    const Edge& TEYI, const Edge& TEZI, const Edge& TSYI, const Edge& TSZI, int j) {
  const Vel r = seg(px, py, pz, TEX(j), TEY(j), TEZ(j), TSX(j), TSY(j), TSZ(j));
  const Vel m = seg(px, py, pz, TEX(j), TEYI(j), TEZI(j), TSX(j), TSYI(j), TSZI(j));
  return {r.x - m.x, r.y - m.y, r.z - m.z};
}

// Image of bound segment k (points k+1 -> k, the reverse sense of the real segment).
inline Vel bound_image(double px, double py, double pz, const Edge& BVX, const Edge& BVYI,
                       const Edge& BVZI, int k) {
  return seg(px, py, pz, BVX(k + 1), BVYI(k + 1), BVZI(k + 1), BVX(k), BVYI(k), BVZI(k));
}

// Real bound segment k (points k -> k+1) plus its reversed image.
inline Vel bound_pair(double px, double py, double pz, const Edge& BVX, const Edge& BVY,
                      const Edge& BVZ, const Edge& BVYI, const Edge& BVZI, int k) {
  const Vel r = seg(px, py, pz, BVX(k), BVY(k), BVZ(k), BVX(k + 1), BVY(k + 1), BVZ(k + 1));
  const Vel m = bound_image(px, py, pz, BVX, BVYI, BVZI, k);
  return {r.x + m.x, r.y + m.y, r.z + m.z};
}

inline Vel main_trailing(const VORTM& v, double px, double py, double pz, int j) {
  return trailing(px, py, pz, v.TEXM, v.TEYM, v.TEZM, v.TSXM, v.TSYM, v.TSZM, v.TEYMI,
                         v.TEZMI, v.TSYMI, v.TSZMI, j);
}
inline Vel jib_trailing(const VORTJ& v, double px, double py, double pz, int j) {
  return trailing(px, py, pz, v.TEXJ, v.TEYJ, v.TEZJ, v.TSXJ, v.TSYJ, v.TSZJ, v.TEYJI,
                         v.TEZJI, v.TSYJI, v.TSZJI, j);
}
inline Vel main_bound_pair(const VORTM& v, double px, double py, double pz, int k) {
  return bound_pair(px, py, pz, v.BVXM, v.BVYM, v.BVZM, v.BVYMI, v.BVZMI, k);
}
inline Vel jib_bound_pair(const VORTJ& v, double px, double py, double pz, int k) {
  return bound_pair(px, py, pz, v.BVXJ, v.BVYJ, v.BVZJ, v.BVYJI, v.BVZJI, k);
}

// The induced-velocity sums of one station: TRMUL times the trailing sums plus the bound sums / PI.
inline void station_sums(const Aic& AT1W, const Aic& AT1U, const Aic& AT2W, const Aic& AT2U,
                         const Aic& AB1W, const Aic& AB1U, const Aic& AB2W, const Aic& AB2U,
                         double TRMUL, double PI, int J, const Edge& GT1, const Circ& GAM1,
                         const Edge& GT2, const Circ& GAM2, double& W, double& U) {
  double stw = 0, stu = 0, sbw = 0, sbu = 0;
  for (int j = 1; j <= 32; ++j) {
    stw += AT1W(J, j) * GT1(j) + AT2W(J, j) * GT2(j);
    stu += AT1U(J, j) * GT1(j) + AT2U(J, j) * GT2(j);
  }
  for (int k = 1; k <= 31; ++k) {
    sbw += AB1W(J, k) * GAM1(k) + AB2W(J, k) * GAM2(k);
    sbu += AB1U(J, k) * GAM1(k) + AB2U(J, k) * GAM2(k);
  }
  W = TRMUL * stw + sbw / PI;
  U = TRMUL * stu + sbu / PI;
}

}  // namespace

void BIOSAV(double XP, double YP, double ZP, double XA, double YA, double ZA, double XB, double YB,
            double ZB, double& U, double& V, double& W) {
  const double r1x = XP - XA, r1y = YP - YA, r1z = ZP - ZA;
  const double r2x = XP - XB, r2y = YP - YB, r2z = ZP - ZB;
  const double r0x = XB - XA, r0y = YB - YA, r0z = ZB - ZA;
  const double cx = r1y * r2z - r1z * r2y;
  const double cy = r1z * r2x - r1x * r2z;
  const double cz = r1x * r2y - r1y * r2x;
  const double c2 = cx * cx + cy * cy + cz * cz;
  const double l1 = std::sqrt(r1x * r1x + r1y * r1y + r1z * r1z);
  const double l2 = std::sqrt(r2x * r2x + r2y * r2y + r2z * r2z);
  if (l1 < kTouch || l2 < kTouch || c2 < kTouch) {
    U = V = W = 0.0;
    return;
  }
  const double K = ((r0x * r1x + r0y * r1y + r0z * r1z) / l1 -
                    (r0x * r2x + r0y * r2y + r0z * r2z) / l2) /
                   (4.0 * c2);
  U = K * cx;
  V = K * cy;
  W = K * cz;
}

void AICMAT(State& s) {
  const VORTM& vm = s.vortm;
  const VORTJ& vj = s.vortj;
  AICM& a = s.aicm;

  // Column 32 of the bound matrices has no source behind it and stays zero.
  for (int i = 1; i <= 31; ++i) {
    a.AMMBW(i, 32) = a.AMMBU(i, 32) = a.AMJBW(i, 32) = a.AMJBU(i, 32) = 0.0;
    a.AJMBW(i, 32) = a.AJMBU(i, 32) = a.AJJBW(i, 32) = a.AJJBU(i, 32) = 0.0;
  }

  for (int i = 1; i <= 31; ++i) {
    // Mainsail control point: W along the horizontal section normal, U along the chord.
    {
      const double px = vm.CPXM(i), py = vm.CPYM(i), pz = vm.CPZM(i);
      const double nx = vm.NXM(i), ny = vm.NYM(i);
      const double ux = vm.UCXM(i), uy = vm.UCYM(i), uz = vm.UCZM(i);
      auto w = [&](const Vel& v) { return nx * v.x + ny * v.y; };
      auto u = [&](const Vel& v) { return ux * v.x + uy * v.y + uz * v.z; };
      for (int j = 1; j <= 32; ++j) {
        const Vel m = main_trailing(vm, px, py, pz, j);
        a.AMMTW(i, j) = w(m);
        a.AMMTU(i, j) = u(m);
        const Vel h = jib_trailing(vj, px, py, pz, j);
        a.AMJTW(i, j) = w(h);
        a.AMJTU(i, j) = u(h);
      }
      for (int k = 1; k <= 31; ++k) {
        const Vel m = bound_image(px, py, pz, vm.BVXM, vm.BVYMI, vm.BVZMI, k);
        a.AMMBW(i, k) = w(m);
        a.AMMBU(i, k) = u(m);
        const Vel h = jib_bound_pair(vj, px, py, pz, k);
        a.AMJBW(i, k) = w(h);
        a.AMJBU(i, k) = u(h);
      }
    }
    // Headsail control point: the normal has three components.
    {
      const double px = vj.CPXJ(i), py = vj.CPYJ(i), pz = vj.CPZJ(i);
      const double nx = vj.NXJ(i), ny = vj.NYJ(i), nz = vj.NZJ(i);
      const double ux = vj.UCXJ(i), uy = vj.UCYJ(i), uz = vj.UCZJ(i);
      auto w = [&](const Vel& v) { return nx * v.x + ny * v.y + nz * v.z; };
      auto u = [&](const Vel& v) { return ux * v.x + uy * v.y + uz * v.z; };
      for (int j = 1; j <= 32; ++j) {
        const Vel m = main_trailing(vm, px, py, pz, j);
        a.AJMTW(i, j) = w(m);
        a.AJMTU(i, j) = u(m);
        const Vel h = jib_trailing(vj, px, py, pz, j);
        a.AJJTW(i, j) = w(h);
        a.AJJTU(i, j) = u(h);
      }
      for (int k = 1; k <= 31; ++k) {
        const Vel m = main_bound_pair(vm, px, py, pz, k);
        a.AJMBW(i, k) = w(m);
        a.AJMBU(i, k) = u(m);
        const Vel h = bound_image(px, py, pz, vj.BVXJ, vj.BVYJI, vj.BVZJI, k);
        a.AJJBW(i, k) = w(h);
        a.AJJBU(i, k) = u(h);
      }
    }
  }
}

void VINDM(const State& s, int J, double PI, const Edge& GTM, const Circ& GAMM, const Edge& GTJ,
           const Circ& GAMJ, Station& W, Station& U) {
  const AICM& a = s.aicm;
  station_sums(a.AMMTW, a.AMMTU, a.AMJTW, a.AMJTU, a.AMMBW, a.AMMBU, a.AMJBW, a.AMJBU,
               s.stripm.TRMULM(J), PI, J, GTM, GAMM, GTJ, GAMJ, W(J), U(J));
}

void VINDJ(const State& s, int J, double PI, const Edge& GTM, const Circ& GAMM, const Edge& GTJ,
           const Circ& GAMJ, Station& W, Station& U) {
  const AICM& a = s.aicm;
  station_sums(a.AJMTW, a.AJMTU, a.AJJTW, a.AJJTU, a.AJMBW, a.AJMBU, a.AJJBW, a.AJJBU,
               s.stripj.TRMULJ(J), PI, J, GTM, GAMM, GTJ, GAMJ, W(J), U(J));
}

void VINDZ(const State& s, double PI, const Edge& GTM, const Circ& GAMM, const Edge& GTJ,
           const Circ& GAMJ, double& VY, double& VX, double Z) {
  const VORTM& vm = s.vortm;
  const VORTJ& vj = s.vortj;
  double sx = 0, sy = 0;
  for (int j = 1; j <= 32; ++j) {
    const Vel m = main_trailing(vm, 0.0, 0.0, Z, j);
    const Vel h = jib_trailing(vj, 0.0, 0.0, Z, j);
    sx += m.x * GTM(j) + h.x * GTJ(j);
    sy += m.y * GTM(j) + h.y * GTJ(j);
  }
  // On the mast line both sails' real bound segments count, with their images.
  for (int k = 1; k <= 31; ++k) {
    const Vel m = main_bound_pair(vm, 0.0, 0.0, Z, k);
    const Vel h = jib_bound_pair(vj, 0.0, 0.0, Z, k);
    sx += m.x * GAMM(k) + h.x * GAMJ(k);
    sy += m.y * GAMM(k) + h.y * GAMJ(k);
  }
  VX = sx / PI;
  VY = sy / PI;
}

}  // namespace kvn::solver
