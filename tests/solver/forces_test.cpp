// Force stage on the example case: section coefficients of single strips at chosen local flows.
// Each strip's chord-to-flow angle is set equal to its local flow angle and its spanwise factor to
// zero, so that the resolved coefficients are the lift-factor-scaled section lift K CL and the bare
// section drag D, which the tests compare with the section lookups and the stall rules.
#include <gtest/gtest.h>

#include <cmath>

#include "example_flow.h"
#include "rig/section_coeffs.h"
#include "solver/aero.h"

namespace kvn::solver {
namespace {

using kvn::testing::ExampleFlow;

// Lookups and a handful of arithmetic operations on values of order 1.
constexpr double kTight = 1e-12;

class ForceStrip : public ::testing::Test {
 protected:
  void SetUp() override {
    s = &c.s();
    s->trim.XSOL = Sol{};  // the local flow is the onset flow
  }
  // Mainsail (or headsail) station i in a flow of speed V0 at angle a (degrees), reversed when
  // asked; the strip's chord-to-flow angle follows the flow and no slot or span term acts.
  void flow(bool jib, int i, double V0, double a_deg, bool reversed = false) {
    const double c = std::cos(a_deg * s->cnst.DEG), sn = std::sin(a_deg * s->cnst.DEG);
    const double U = V0 * c * (reversed ? -1 : 1), W = V0 * sn;
    if (jib) {
      s->stripj.U0J(i) = U;
      s->stripj.W0J(i) = W;
      s->flowj.CAJ(i) = c;
      s->flowj.SAJ(i) = sn;
      s->sweepj.LAMJ(i) = 0.0;
      s->stripj.SLOTJ(i) = 0.0;
    } else {
      s->stripm.U0M(i) = U;
      s->stripm.W0M(i) = W;
      s->flowm.CAM(i) = c;
      s->flowm.SAM(i) = sn;
      s->flowm.SPANF(i) = 0.0;
      s->stripm.SLOTM(i) = 0.0;
    }
    FORCES(*s);
    ASSERT_TRUE(std::isfinite(s->cnst.FX) && std::isfinite(s->cnst.FY) &&
                std::isfinite(s->cnst.HM));
  }
  ExampleFlow c;
  State* s = nullptr;
};

TEST_F(ForceStrip, MainsailStallBandsAndCamber) {
  const int i = 12;
  const double V0 = 6.0;
  // clang-format off
  const struct { const char* what; double a; double dc; } cases[] = {
    {"attached",                  12.0, 0.2},
    {"blend at 22",               22.0, 0.2},
    {"blend at 22, thick mast",   22.0, 0.7},
    {"separated, thin mast",      30.0, 0.2},
    {"separated, thick mast",     30.0, 0.7},
  };
  // clang-format on
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    s->stripm.DCM(i) = k.dc;
    flow(false, i, V0, k.a);
    EXPECT_NEAR(s->secres.ALFM(i), k.a, 1e-9);
    EXPECT_NEAR(s->span.VM(i), V0, kTight);
    const double th = s->stripm.THETAM(i), re = s->stripm.REM(i);
    double cl = 0, cd = 0, camb = 0;
    if (k.a <= 20) {
      rig::CLCDA(*s, k.a, re, th, k.dc, cl, cd, camb);
      EXPECT_NEAR(s->secres.CDM(i), cd, kTight);
      EXPECT_EQ(s->cnst.CAMBM(i), camb);
      continue;
    }
    // Separated pair: a flat strip's normal force CN resolved into (CN cos a, CN sin a), scaled
    // by 1 + d/c, or the bare mast's pair at a + theta scaled by d/c when the mast dominates.
    const double ar = k.a * s->cnst.DEG;
    const double CN = 5.23 * M_PI * std::sin(ar) / (M_PI * std::sin(ar) + 4.0);
    double cdx = (1.0 + k.dc) * CN * std::sin(ar);
    if (k.dc > 0.5) {
      double ang = k.a + th, clm = 0, cdm = 0;
      rig::CLCDMT(ang, clm, cdm);
      cdx = k.dc * cdm;
    }
    double expect_cd = cdx;
    if (k.a <= 25) {
      rig::CLCDA(*s, 20.0, re, th, k.dc, cl, cd, camb);
      expect_cd = cd + (k.a - 20.0) / 5.0 * (cdx - cd);
    }
    EXPECT_NEAR(s->secres.CDM(i), expect_cd, 1e-9);
    const double stalled = (k.a > 25 && k.dc > 0.5) ? 0.12 : 0.18;
    EXPECT_EQ(s->cnst.CAMBM(i), stalled);
  }
}

TEST_F(ForceStrip, ReversedFlowCarriesTheOppositeCirculation) {
  // Flow from the leech: the stored speed is -r, the angle asin(W/r), and the circulation
  // 0.5 (K CL) c V has the sign opposite to the resolved lift.
  const int i = 12;
  for (bool jib : {false, true}) {
    SCOPED_TRACE(jib ? "headsail" : "mainsail");
    flow(jib, i, 5.0, 10.0, true);
    const double V = jib ? s->span.VJ(i) : s->span.VM(i);
    const double a = jib ? s->secres.ALFJ(i) : s->secres.ALFM(i);
    const double CL = jib ? s->secres.CLJ(i) : s->secres.CLM(i);
    const double G = jib ? s->span.GAMJ(i) : s->span.GAMM(i);
    const double chord = jib ? s->stripj.CHORDJ(i) : s->stripm.CHORDM(i);
    EXPECT_NEAR(V, -5.0, kTight);
    EXPECT_NEAR(a, 10.0, 1e-9);
    ASSERT_NE(CL, 0.0);
    EXPECT_NEAR(G, 0.5 * CL * chord * V, 1e-9 * std::abs(G));
    EXPECT_LT(G * CL, 0.0);
  }
}

TEST_F(ForceStrip, HeadsailNegativeAngleFamilyByProfile) {
  // A headsail strip at -5 degrees: profile 1 takes family C at 0 degrees at every station,
  // profile 2 family B at 0 degrees, any other profile family B at -5 degrees.  Their drags
  // differ; the lift is zero in every case.
  const double a = -5.0, V0 = 7.0;
  // clang-format off
  const struct { int jprof; int station; char fam; double ang; } cases[] = {
    {1, 10, 'C', 0.0}, {1, 31, 'C', 0.0},
    {2, 10, 'B', 0.0}, {2, 28, 'B', 0.0},
    {3, 10, 'B', -5.0}, {0, 27, 'B', -5.0},
  };
  // clang-format on
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << "JPROF " << k.jprof << " station " << k.station);
    const int i = k.station;
    s->geom.JPROF = k.jprof;
    flow(true, i, V0, a);
    const double camb = s->cnst.CAMBJ(i), re = s->stripj.REJ(i);
    double cl = 0, cd = 0;
    if (k.fam == 'C') rig::CLCDC(*s, k.ang, camb, re, cl, cd);
    if (k.fam == 'B') rig::CLCDB(*s, k.ang, camb, re, cl, cd);
    EXPECT_NEAR(s->secres.CDJ(i), cd, kTight);
    EXPECT_EQ(s->secres.CLJ(i), 0.0);  // no lift below the zero-lift angle
    EXPECT_EQ(s->span.GAMJ(i), 0.0);
  }
}

}  // namespace
}  // namespace kvn::solver
