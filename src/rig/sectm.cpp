// Mainsail section geometry for the current trim and heel: onset flow, section planes, leech
// points, strip data, swept-strip factors and the vortex lattice with its mirror images.
#include <algorithm>
#include <cmath>

#include "rig/factors.h"
#include "rig/rootsearch.h"
#include "rig/sections.h"
#include "rig/spline.h"

namespace kvn::rig {

namespace {

// Tolerances of the leech searches: stations need the leech point more precisely than edges.
constexpr double kStationLeechTol = 1e-5;
constexpr double kEdgeLeechTol = 1e-4;
// First interval hint of the wind-profile spline at the foot of the sail.
constexpr int kWindHint = 8;
// Reduction of the apparent wind at stations in the lee of the deck.
constexpr double kDeckShadowWind = 0.1;
// A zero chord or plan length is replaced by this before any division.
constexpr double kMinLength = 0.0001;

// True wind speed at the height hw above the water (17-point profile spline).
double wind_at(const State& s, double hw, int& hint) {
  double V = 0, dV = 0, RC = 0;
  SPLVAL(17, s.wind.ZW.data(), s.wind.CW.data(), s.wind.PW.data(), hw, V, dV, RC, hint);
  return V;
}

// Section plane through a luff point that contains the onset flow u and the horizontal normal
// of u: its normal (u1 u3, u2 u3, -(u1^2 + u2^2)).
void main_plane(State& s, double u1, double u2, double u3) {
  s.shapem.PLNM(1) = u1 * u3;
  s.shapem.PLNM(2) = u2 * u3;
  s.shapem.PLNM(3) = -u1 * u1 - u2 * u2;
}

// Leech point of the section through the luff point (0, 0, z) into LPM.  The bracket follows the
// side to which the heeled plane tilts; a failed search puts the point at the aft end of the
// head (positive heel) or at the boom end.  up_bracket selects the bracket that starts above z.
void main_leech(State& s, double z, double tol, bool up_bracket) {
  const GEOM& g = s.geom;
  double Z1 = 0, Z2 = 0;
  if (!up_bracket) {
    Z1 = std::max(z - 0.001 * g.ZHEAD, 0.0);
    Z2 = std::min(z + g.BOOM * g.TANPHI, g.ZHEAD);
  } else {
    Z1 = std::min(z + 0.001 * g.ZHEAD, g.ZHEAD);
    Z2 = std::max(z + g.BOOM * g.TANPHI, 0.0);
  }
  int status = kRootFound;
  LEECH(s, z, Z1, Z2, tol, s.cnst.EPS, status);
  if (status != kRootFound) {
    if (g.PHI > 0) {
      s.shapem.LPM(1) = g.HW * std::cos(s.shapem.TWMTOP);
      s.shapem.LPM(2) = g.HW * std::sin(s.shapem.TWMTOP);
      s.shapem.LPM(3) = g.ZHEAD;
    } else {
      s.shapem.LPM(1) = g.BOOM * s.flowm.COSX1;
      s.shapem.LPM(2) = g.BOOM * s.flowm.SINX1;
      s.shapem.LPM(3) = 0.0;
    }
  }
}

}  // namespace

void SECTM(State& s, double FRAC) {
  GEOM& g = s.geom;
  const CONST& c = s.cnst;
  const SPAN& sp = s.span;
  STRIPM& st = s.stripm;
  VORTM& vt = s.vortm;
  FLOWM& fl = s.flowm;
  SWEEPM& sw = s.sweepm;

  // Deck-edge height above the water at the half-beam.
  g.FRBD = g.ZBW - g.HB - g.BHALF * g.TANPHI;

  // Onset flow at the stations, and its plan slope for the deck-shadow test.
  double TANBM[32] = {};  // 1-based, element 0 unused
  int hint = kWindHint;
  for (int i = 1; i <= 31; ++i) {
    const double hw = (g.ZBW + sp.ZM(i)) * g.COSPHI;
    const double Vw = wind_at(s, hw, hint);
    const double Vx = Vw * s.wind.CTWA + c.VBC;
    const double Vy = Vw * s.wind.STWA - c.VBS;
    const double V = std::sqrt(Vx * Vx + Vy * Vy);
    st.VAWM(i) = V;
    fl.UMX(i) = Vx / V;
    fl.UMY(i) = g.COSPHI * Vy / V;
    fl.UMZ(i) = g.SINPHI * Vy / V;
    TANBM[i] = Vy / Vx;
    const double n = std::sqrt(fl.UMX(i) * fl.UMX(i) + fl.UMY(i) * fl.UMY(i));
    fl.NMX(i) = -fl.UMY(i) / n;
    fl.NMY(i) = fl.UMX(i) / n;
  }

  // Spike scale of the solver, from the undisturbed wind at mid-span.
  s.wind.VSCALE = std::fabs(0.06 * st.VAWM(15));
  st.UMAXM = 0;
  st.WMAXM = 0;
  bool shadow_open = true;

  // Stations, from the foot up: the deck-shadow run starts at the foot.
  for (int i = 31; i >= 1; --i) {
    const double z = sp.ZM(i);
    const double u1 = fl.UMX(i), u2 = fl.UMY(i), u3 = fl.UMZ(i);

    main_plane(s, u1, u2, u3);
    main_leech(s, z, kStationLeechTol, g.PHI < 0);

    const Vec3& LP = s.shapem.LPM;
    const double lx = LP(1), ly = LP(2), lz = LP(3) - z;
    vt.CPXM(i) = 0.33 * lx;
    vt.CPYM(i) = 0.33 * ly;
    vt.CPZM(i) = z + 0.33 * lz;

    // Deck shadow: the windward deck edge, raised by the heel, stands above the mid-chord point.
    if (shadow_open) {
      const double Px = 0.5 * lx, Py = 0.5 * ly, Pz = z + 0.5 * lz;
      double xr = 0;
      RTDECK(s, xr, Px, Py, Pz, TANBM[i]);
      if (deck_y(s, xr) * g.SINPHI > (Pz + g.HB) * g.COSPHI - Py * g.SINPHI) {
        st.VAWM(i) *= kDeckShadowWind;
      } else {
        shadow_open = false;
      }
    }

    double chord = std::sqrt(lx * lx + ly * ly + lz * lz);
    if (chord == 0) chord = kMinLength;
    st.CHORDM(i) = chord;
    double h = std::sqrt(lx * lx + ly * ly);
    if (h == 0) h = kMinLength;
    vt.NXM(i) = ly / h;
    vt.NYM(i) = -lx / h;
    vt.UCXM(i) = lx / chord;
    vt.UCYM(i) = ly / chord;
    vt.UCZM(i) = lz / chord;

    // Slot weight: distance of the control point from the headsail's 0.33-chord line, measured
    // to the foot of the perpendicular; none above the headsail head.
    {
      const double CPx = vt.CPXM(i), CPy = vt.CPYM(i), CPz = vt.CPZM(i);
      const double t = ((fl.XLE - CPx) * fl.DXLE + (CPy - fl.YLE) * fl.YLE +
                        (fl.ZLE - CPz) * fl.DZLE) /
                       fl.RLE;
      const double Qx = fl.XLE - fl.DXLE * t;
      const double Qy = (1 + t) * fl.YLE;
      const double Qz = fl.ZLE - fl.DZLE * t;
      if (Qz > g.ZJHEAD) {
        st.SLOTM(i) = 0;
      } else {
        const double delta =
            std::sqrt((CPx - Qx) * (CPx - Qx) + (CPy - Qy) * (CPy - Qy) + (CPz - Qz) * (CPz - Qz));
        st.SLOTM(i) = slot_weight_main(delta, chord);
      }
    }

    fl.AREAM(i) = sp.DZM(i) * h;

    // Foot gap and span of the sail, then the deck-gap factor and the aspect ratio.
    if (i == 31) {
      double gap = g.HB;
      if (ly > g.BHALF) gap = ((ly - g.BHALF) * g.HBOOM + g.BHALF * g.HB) / ly;
      const double d = (sp.ZM(31) - g.ZHEAD) * lz / (chord * chord);
      const double bx = d * lx, by = d * ly, bz = g.ZHEAD - sp.ZM(31) + d * lz;
      g.BSPAN = std::sqrt(bx * bx + by * by + bz * bz);
      const DeckGap dg = deck_gap(gap, g.BSPAN, g.AMAIN);
      fl.MIRM = dg.MIR;
      fl.FFM = dg.FF;
      st.ASPRM = dg.AR;
    }

    st.DCM(i) = c.DM(i) / chord;

    fl.CAM(i) = (lx * u1 + ly * u2 + lz * u3) / chord;
    double sa = std::sqrt(std::fabs(1 - fl.CAM(i) * fl.CAM(i)));
    if (u1 >= 0 && chord * u2 - ly < 0) sa = -sa;
    fl.SAM(i) = sa;
    st.U0M(i) = st.VAWM(i) * fl.CAM(i);
    st.W0M(i) = st.VAWM(i) * fl.SAM(i);
    st.UMAXM = std::max(st.UMAXM, std::fabs(st.U0M(i)));
    st.WMAXM = std::max(st.WMAXM, std::fabs(st.W0M(i)));

    // Chord-to-mast angle of the section polar, in degrees.
    {
      const Vec3& P = s.shapem.PLNM;
      const double cosang =
          (lz * P(1) - lx * P(3)) / (std::sqrt(P(1) * P(1) + P(3) * P(3)) * chord);
      st.THETAM(i) = std::acos(std::clamp(cosang, -1.0, 1.0)) / c.DEG;
    }

    st.REM(i) = chord * st.VAWM(i) / c.NU;

    // Swept-strip factors: sweep of the chord against the local slope of the leech.
    {
      const double zm = 0.5 * (LP(3) + z);
      const double phi = std::asin(std::clamp(lz / chord, -1.0, 1.0)) -
                         std::atan(0.25 * g.A / std::sqrt(g.A * (g.B - zm)));
      const SweptStrip ss = swept_strip(phi, chord, z, g.ZHEAD - z, st.ASPRM, 1.79);
      fl.SPANF(i) = ss.LAM;
      sw.CSWM(i) = ss.CSW;
      sw.SNPM(i) = ss.SNP;
      sw.TNPM(i) = ss.TNP;
      sw.EXPM(i) = ss.EXP;
      sw.OMNM(i) = ss.OMN;
      st.TRMULM(i) = ss.TRMUL;
      st.KLIFTM(i) = ss.KLIFT;
    }
  }

  vt.CPXM(32) = vt.CPXM(31);
  vt.CPYM(32) = vt.CPYM(31);
  vt.CPZM(32) = 0;

  // Vortex lattice at the strip edges, from the foot up.  At zero heel the section plane is
  // horizontal and the leech point lies at the edge's own height, which only the bracket that
  // ends above z contains; so zero heel takes the same bracket as a positive heel.
  hint = kWindHint;
  for (int j = 32; j >= 1; --j) {
    const double z = sp.ZMB(j);
    const double Vw = wind_at(s, (g.ZBW + z) * g.COSPHI, hint);
    const double Vx = Vw * s.wind.CTWA + c.VBC;
    const double Vy = Vw * s.wind.STWA - c.VBS;
    const double V = std::sqrt(Vx * Vx + Vy * Vy);
    const double u1 = Vx / V, u2 = g.COSPHI * Vy / V, u3 = g.SINPHI * Vy / V;

    const double far = 1000.0 * g.BOOM;
    vt.TEXM(j) = far * u1;
    vt.TEYM(j) = far * u2;
    vt.TEZM(j) = z + far * u3;
    vt.TEYMI(j) = g.C2K * vt.TEYM(j) + g.S2K * vt.TEZM(j) + g.HMS;
    vt.TEZMI(j) = g.S2K * vt.TEYM(j) - g.C2K * vt.TEZM(j) - g.HMC;

    main_plane(s, u1, u2, u3);
    main_leech(s, z, kEdgeLeechTol, g.PHI < 0);

    const Vec3& LP = s.shapem.LPM;
    const double lx = LP(1), ly = LP(2), lz = LP(3) - z;
    vt.BVXM(j) = 0.33 * lx;
    vt.BVYM(j) = 0.33 * ly;
    vt.BVZM(j) = z + 0.33 * lz;
    vt.BVYMI(j) = g.C2K * vt.BVYM(j) + g.S2K * vt.BVZM(j) + g.HMS;
    vt.BVZMI(j) = g.S2K * vt.BVYM(j) - g.C2K * vt.BVZM(j) - g.HMC;
    vt.TSXM(j) = FRAC * lx;
    vt.TSYM(j) = FRAC * ly;
    vt.TSZM(j) = z + FRAC * lz;
    vt.TSYMI(j) = g.C2K * vt.TSYM(j) + g.S2K * vt.TSZM(j) + g.HMS;
    vt.TSZMI(j) = g.S2K * vt.TSYM(j) - g.C2K * vt.TSZM(j) - g.HMC;
  }
}

}  // namespace kvn::rig
