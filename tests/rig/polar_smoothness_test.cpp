// The program's polar tables seen through the section lookups: every curve fits with the rational
// spline, and the interpolated lift and drag are smooth surfaces over angle of attack, camber,
// Reynolds number, chord-to-mast angle and mast diameter/chord, with no jumps and no wiggles
// between neighbouring curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "rig/polar_data.h"
#include "rig/section_coeffs.h"
#include "rig/section_coeffs_core.h"
#include "rig/spline.h"
#include "shared/state.h"

namespace {

using kvn::rig::polar_data;
using kvn::rig::PolarData;

// Lift and drag of one lookup as a function of the swept variable.
using Lookup = std::function<std::pair<double, double>(double)>;

// A jump is a discontinuity: a step that does not shrink as the two points close in.  Steps of
// the sampled sweep beyond the slope bound are narrowed by bisection to 1e-7 of the swept
// variable; a change still above kJump there is a jump.
constexpr double kJump = 1e-3;
// Between two neighbouring curves (nodes of the swept variable) the interpolated lift and drag
// stay within the values at the two nodes, up to a bulge tolerance; across the nodes a sweep may
// rise and then fall (or the reverse) once, and a further change of direction beyond the
// reversal tolerance is a wiggle between curves.
// The drag tolerance is about 2 % of the drag near the stall, where the measured reference curve
// of the mainsail family itself departs by that much from the trend of its neighbours.
constexpr double kLiftReversal = 0.01;
constexpr double kDragReversal = 0.004;

struct Limits {
  double lift_bulge, drag_bulge;  // largest excursion beyond the two node values of an interval
  int max_reversals = 1;          // changes of direction over the whole sweep
};

// Between two camber nodes the headsail lookup reads both curves over the geometric angle at the
// interpolated offset, that is at relative angles up to half the offset difference (up to 2
// degrees) on either side of the node reading; where the lift curve rounds off at the stall
// (curvature about 0.03 per square degree) the blend falls below both node values by up to
// 0.03 * 2^2 / 2 = 0.06, and the drag, bending upwards into separation, rises above them.
constexpr Limits kHeadCamber{0.06, 0.025};
// The Reynolds interpolation reads both curves at the same angle: a plain linear blend.
constexpr Limits kHeadReynolds{kLiftReversal, kDragReversal};
// The mainsail lookup reads its eight corner curves at one common table angle; where the mast
// shift and scale of neighbouring nodes differ (the scale by up to 2.5 times), that angle lies
// before the stall on one corner and after it on another, so near the stall the blend dips
// below both node values: the lift falls by about 0.7 in the 7 degrees after the stall, and a
// corner read 5 degrees past it while its neighbour is read 5 degrees before loses up to half of
// that in the blend.  Across the nodes the published shift and scale tables are not
// monotone in the chord-to-mast angle, d/c and Reynolds number, nor are the zero-lift angles
// they allow, so those sweeps may change direction at every node.
constexpr Limits kMastReynolds{0.1, 0.03, 1};
// Over the angle (no nodes: only max_reversals applies, to the lift): rise, stall, and the
// rise of the separated section towards the plate; between the mast-angle nodes the mainsail
// lookup blends corners read before and after their stall, which may add one more turn.
constexpr Limits kHeadAngle{0.0, 0.0, 2};
constexpr Limits kMastAngle{0.0, 0.0, 3};
constexpr Limits kMastAngleOrSize{0.35, 0.03, 4};

std::vector<double> range(double lo, double hi, double step) {
  std::vector<double> out;
  const int n = static_cast<int>(std::lround((hi - lo) / step));
  for (int k = 0; k <= n; ++k) out.push_back(lo + k * step);
  return out;
}

// Number of changes of direction of a sampled curve, ignoring excursions smaller than tol.
int reversals(const std::vector<double>& v, double tol) {
  int changes = 0, dir = 0;
  double anchor = v.front();
  for (double x : v) {
    if (dir >= 0 && x < anchor - tol) {
      changes += dir > 0;
      dir = -1;
      anchor = x;
    } else if (dir <= 0 && x > anchor + tol) {
      changes += dir < 0;
      dir = 1;
      anchor = x;
    } else if ((dir > 0 && x > anchor) || (dir < 0 && x < anchor)) {
      anchor = x;
    }
  }
  return changes;
}

// Largest excursion of v beyond the values at the two ends of any node interval, and where.
double bulge(const std::vector<double>& x, const std::vector<double>& v,
             const std::vector<double>& nodes, double& where) {
  double worst = 0.0;
  for (std::size_t q = 0; q + 1 < nodes.size(); ++q) {
    std::size_t first = x.size(), last = 0;
    for (std::size_t k = 0; k < x.size(); ++k)
      if (x[k] >= nodes[q] - 1e-9 && x[k] <= nodes[q + 1] + 1e-9) {
        first = std::min(first, k);
        last = k;
      }
    if (first >= last) continue;
    const double hi = std::max(v[first], v[last]), lo = std::min(v[first], v[last]);
    for (std::size_t k = first; k <= last; ++k) {
      const double out = std::max(v[k] - hi, lo - v[k]);
      if (out > worst) worst = out, where = x[k];
    }
  }
  return worst;
}

// Size of the discontinuity of component c of f inside [a, b], found by bisection towards the
// steeper half; 0 when the change vanishes as the interval shrinks.
double discontinuity(const Lookup& f, double a, double b, int c) {
  auto comp = [&](double x) { const auto v = f(x); return c == 0 ? v.first : v.second; };
  double fa = comp(a), fb = comp(b);
  while (b - a > 1e-7) {
    if (std::fabs(fb - fa) <= kJump) return 0.0;  // shrinking with the interval: continuous
    const double m = 0.5 * (a + b), fm = comp(m);
    if (std::fabs(fm - fa) > std::fabs(fb - fm)) b = m, fb = fm;
    else a = m, fa = fm;
  }
  return std::fabs(fb - fa) > kJump ? std::fabs(fb - fa) : 0.0;
}

// Samples f over x and checks it: finite values, positive drag, no jump, and (with nodes) no
// bulge between neighbouring nodes and no more changes of direction than allowed.
void check(const std::string& what, const std::vector<double>& x, const Lookup& f,
           const std::vector<double>& nodes = {}, const Limits& lim = kHeadReynolds) {
  std::vector<double> cl, cd;
  for (double v : x) {
    const auto [l, d] = f(v);
    ASSERT_TRUE(std::isfinite(l) && std::isfinite(d)) << what << " at " << v;
    ASSERT_GT(d, 0.0) << what << " at " << v;
    cl.push_back(l), cd.push_back(d);
  }
  // Every sampled step larger than kJump could hide a jump: narrow it down.
  for (std::size_t k = 1; k < x.size(); ++k) {
    if (std::fabs(cl[k] - cl[k - 1]) > kJump) {
      EXPECT_EQ(discontinuity(f, x[k - 1], x[k], 0), 0.0) << what << ": lift jumps at " << x[k];
    }
    if (std::fabs(cd[k] - cd[k - 1]) > kJump) {
      EXPECT_EQ(discontinuity(f, x[k - 1], x[k], 1), 0.0) << what << ": drag jumps at " << x[k];
    }
  }
  if (nodes.empty()) {
    // Over the angle: lift rises to the stall, may dip and rise again as the separated section
    // turns into a plate (two changes of direction, lim.max_reversals); drag falls to its
    // minimum near zero lift and rises from there (one).
    EXPECT_LE(reversals(cl, kLiftReversal), lim.max_reversals) << what << ": lift wiggles";
    EXPECT_LE(reversals(cd, kDragReversal), 1) << what << ": drag wiggles";
    return;
  }
  double where = 0.0;
  EXPECT_LE(bulge(x, cl, nodes, where), lim.lift_bulge) << what << ": lift bulges near " << where;
  EXPECT_LE(bulge(x, cd, nodes, where), lim.drag_bulge) << what << ": drag bulges near " << where;
  // The trend from curve to curve: the values on the nodes themselves.
  std::vector<double> node_cl, node_cd;
  for (double n : nodes) {
    const auto [l, d] = f(n);
    node_cl.push_back(l), node_cd.push_back(d);
  }
  EXPECT_LE(reversals(node_cl, kLiftReversal), lim.max_reversals) << what << ": lift wiggles";
  EXPECT_LE(reversals(node_cd, kDragReversal), lim.max_reversals) << what << ": drag wiggles";
}

class PolarSmoothness : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    state_ = kvn::make_state().release();
    kvn::rig::core::fit_polars(state_->spl, polar_data());
  }
  static void TearDownTestSuite() {
    delete state_;
    state_ = nullptr;
  }
  static const kvn::State& s() { return *state_; }

  static Lookup mainsail(double alpha, double re, double theta, double dc, int var) {
    return [=](double x) {
      double a = alpha, r = re, t = theta, c = dc;
      (var == 0 ? a : var == 1 ? r : var == 2 ? t : c) = var == 1 ? std::pow(10.0, x) : x;
      double cl, cd, cam;
      kvn::rig::CLCDA(s(), a, r, t, c, cl, cd, cam);
      return std::make_pair(cl, cd);
    };
  }

  static kvn::State* state_;
};

kvn::State* PolarSmoothness::state_ = nullptr;

TEST(PolarFits, EveryCurveSettlesWithinThePassLimit) {
  const PolarData& d = polar_data();
  auto fits = [](int n, const double* x, const double* y, const std::string& what) {
    std::vector<double> c(4 * n), p(n);
    int ierr = -1;
    kvn::rig::SPLFIT(n, x, y, c.data(), p.data(), ierr);
    EXPECT_EQ(ierr, kvn::rig::kSplineOk) << what;
  };
  for (int k = 1; k <= 5; ++k)
    for (int j = 1; j <= 4; ++j)
      for (int i = 1; i <= 6; ++i) {
        std::ostringstream w;
        w << "A " << i << "," << j << "," << k;
        fits(14, d.AALF.ptr(1, i, j, k), d.ACL.ptr(1, i, j, k), w.str() + " CL");
        fits(14, d.AALF.ptr(1, i, j, k), d.ACD.ptr(1, i, j, k), w.str() + " CD");
      }
  auto head = [&](const char* name, int ncam, int nre, const auto& xr, const auto& xg,
                  const auto& cl, const auto& cd) {
    for (int n = 1; n <= nre; ++n)
      for (int m = 1; m <= ncam; ++m) {
        std::ostringstream w;
        w << name << " " << m << "," << n;
        for (const auto* x : {&xr, &xg}) {
          fits(18, x->ptr(1, m, n), cl.ptr(1, m, n), w.str() + " CL");
          fits(18, x->ptr(1, m, n), cd.ptr(1, m, n), w.str() + " CD");
        }
      }
  };
  head("B", 10, 5, d.BXR, d.BXG, d.BCL, d.BCD);
  head("C", 9, 5, d.CXR, d.CXG, d.CCL, d.CCD);
  head("D", 6, 4, d.DXR, d.DXG, d.DCL, d.DCD);
}

// Fitted curves pass through their knots, so the lookups at the nodes return the tables.
TEST_F(PolarSmoothness, LookupsReturnTheTablesAtTheNodes) {
  const PolarData& d = polar_data();
  // Family A at d/c 0.06 and chord-to-mast angle 30 degrees: shift 0, scale 1, one curve.
  // A spline evaluated on its own knot returns the ordinate up to rounding of O(1) terms.
  constexpr double kKnot = 1e-9;
  for (int i = 2; i <= 6; ++i)
    for (int p = 2; p <= 13; ++p) {
      if (d.ACL(p, i, 2, 2) <= 0.0) continue;
      double cl, cd, cam;
      const double re = std::pow(10.0, d.RELOG(i));
      kvn::rig::CLCDA(s(), d.AALF(p, i, 2, 2), re, 30.0, 0.06, cl, cd, cam);
      EXPECT_NEAR(cl, d.ACL(p, i, 2, 2), kKnot) << i << "," << p;
      EXPECT_NEAR(cd, d.ACD(p, i, 2, 2), kKnot) << i << "," << p;
      EXPECT_NEAR(cam, d.ACAM(p, i, 2, 2), kKnot) << i << "," << p;
    }
  // Family C drag comes from the geometric readings at every angle: on a camber node and a
  // Reynolds node it is the table at the curve's own relative abscissa.
  for (int n = 1; n <= 4; ++n)
    for (int p = 1; p <= 18; ++p) {
      double cl, cd;
      const double re = std::pow(10.0, d.RELOG(n + 1));
      kvn::rig::CLCDC(s(), d.CXR(p, 1, n), 0.03, re, cl, cd);
      EXPECT_NEAR(cd, d.CCD(p, 1, n), kKnot) << n << "," << p;
    }
}

// Mainsail sections work between about 3 and 20 degrees; the zero-lift cut below that is
// covered by MainsailLiftThroughZeroLift.
TEST_F(PolarSmoothness, MainsailOverAngle) {
  const auto alphas = range(3.0, 20.0, 0.02);
  for (double re : {7e4, 1.5e5, 4e5, 1e6, 2e6, 9e6})
    for (double theta : {0.0, 5.0, 17.0, 30.0, 42.0, 55.0, 70.0, 80.0})
      for (double dc : {0.027, 0.045, 0.06, 0.08, 0.1, 0.15, 0.2, 0.35, 0.5}) {
        std::ostringstream w;
        w << "A over angle, Re " << re << ", theta " << theta << ", d/c " << dc;
        check(w.str(), alphas, mainsail(0, re, theta, dc, 0), {}, kMastAngle);
      }
}

// Below the zero-lift point of its lowest corner curve the mainsail lookup cuts a positive lift
// to zero (and keeps a tenth of a negative one).  Every corner curve must therefore reach zero
// lift at that same table angle: a corner that left zero lift earlier would make the lift step
// from zero to the blend of the corners there, a jump the flow solver's Newton-like iteration
// cannot cross.  Swept through the cut for the sections of a typical yacht (Reynolds numbers
// 1e6 to 6e6, any chord-to-mast angle, masts of 2 to 30 % of the chord), by both the full
// lookup and the lift-only one used inside the flow solver.
TEST_F(PolarSmoothness, MainsailLiftThroughZeroLift) {
  const auto alphas = range(-4.0, 5.0, 0.01);
  for (double re : {1e6, 2e6, 4e6, 6e6})
    for (double theta : {5.0, 12.0, 20.0, 30.0, 42.0, 55.0, 67.0, 80.0})
      for (double dc : {0.02, 0.04, 0.06, 0.08, 0.12, 0.2, 0.3}) {
        const Lookup full = mainsail(0, re, theta, dc, 0);
        const Lookup lift_only = [=](double a) {
          double cl;
          kvn::rig::CLA(s(), a, re, theta, dc, cl);
          return std::make_pair(cl, 1.0);
        };
        for (const auto& [name, f] : {std::pair{"CLCDA", full}, std::pair{"CLA", lift_only}}) {
          std::ostringstream w;
          w << name << " through zero lift, Re " << re << ", theta " << theta << ", d/c " << dc;
          SCOPED_TRACE(w.str());
          std::vector<double> cl;
          for (double a : alphas) cl.push_back(f(a).first);
          // The sweep must cross the cut: zero (or negative) lift at its start, lift at its end.
          ASSERT_LE(cl.front(), 0.0);
          ASSERT_GT(cl.back(), 0.1);
          for (std::size_t q = 1; q < alphas.size(); ++q) {
            if (std::fabs(cl[q] - cl[q - 1]) > kJump) {
              EXPECT_EQ(discontinuity(f, alphas[q - 1], alphas[q], 0), 0.0)
                  << "lift jumps at alpha " << alphas[q] << " from " << cl[q - 1] << " to " << cl[q];
            }
          }
        }
      }
}

TEST_F(PolarSmoothness, MainsailOverReynoldsNumberMastAngleAndDiameter) {
  const PolarData& d = polar_data();
  const auto logres = range(d.RELOG(1), d.RELOG(6), 0.005);
  const auto thetas = range(0.0, 90.0, 0.25);
  const auto dcs = range(0.027, 0.5, 0.001);
  const std::vector<double> re_nodes(d.RELOG.data(), d.RELOG.data() + 6);
  const std::vector<double> theta_nodes = {0, 5, 30, 55, 80, 90};
  const std::vector<double> dc_nodes(d.ADCN.data(), d.ADCN.data() + 5);
  for (double a : {5.0, 8.0, 11.0, 14.0, 17.0, 20.0}) {
    // On the nodes of the other two variables: between them the irregular mast tables show
    // through, which the sweeps over those variables cover.
    for (double theta : {5.0, 30.0, 55.0, 80.0})
      for (double dc : {0.027, 0.06, 0.1, 0.2, 0.5}) {
        std::ostringstream w;
        w << "A over Re, alpha " << a << ", theta " << theta << ", d/c " << dc;
        check(w.str(), logres, mainsail(a, 0, theta, dc, 1), re_nodes, kMastReynolds);
      }
    for (double re : {7e4, 4e5, 1e6, 9e6})
      for (double dc : {0.027, 0.06, 0.1, 0.2, 0.5}) {
        std::ostringstream w;
        w << "A over theta, alpha " << a << ", Re " << re << ", d/c " << dc;
        check(w.str(), thetas, mainsail(a, re, 0, dc, 2), theta_nodes, kMastAngleOrSize);
      }
    for (double re : {7e4, 4e5, 1e6, 9e6})
      for (double theta : {5.0, 17.0, 30.0, 55.0, 80.0}) {
        std::ostringstream w;
        w << "A over d/c, alpha " << a << ", Re " << re << ", theta " << theta;
        check(w.str(), dcs, mainsail(a, re, theta, 0, 3), dc_nodes, kMastAngleOrSize);
      }
  }
}

struct HeadFamily {
  const char* name;
  double alpha_max, camb_max, re_max;
  std::vector<double> camber_nodes;  // camber ratio f/c
  std::function<void(const kvn::State&, double, double, double, double&, double&)> lookup;
};

const HeadFamily kHeadFamilies[] = {
    {"B", 23.0, 0.36, 9e6, {0.03, 0.06, 0.09, 0.12, 0.15, 0.18, 0.23, 0.27, 0.31, 0.36}, kvn::rig::CLCDB},
    {"C", 20.0, 0.18, 9e6, {0.03, 0.06, 0.075, 0.09, 0.105, 0.12, 0.135, 0.15, 0.18}, kvn::rig::CLCDC},
    {"D", 20.0, 0.18, 3e6, {0.03, 0.06, 0.09, 0.116, 0.15, 0.18}, kvn::rig::CLCDD},
};

Lookup headsail(const kvn::State& s, const HeadFamily& f, double alpha, double camb, double re,
                int var) {
  return [&s, &f, alpha, camb, re, var](double x) {
    double a = alpha, c = camb, r = re;
    (var == 0 ? a : var == 1 ? c : r) = var == 2 ? std::pow(10.0, x) : x;
    double cl, cd;
    f.lookup(s, a, c, r, cl, cd);
    return std::make_pair(cl, cd);
  };
}

TEST_F(PolarSmoothness, HeadsailOverAngle) {
  for (const HeadFamily& f : kHeadFamilies) {
    const auto alphas = range(0.0, f.alpha_max, 0.02);
    for (double camb : {0.03, 0.045, 0.06, 0.08, 0.1, 0.12, 0.15, 0.18, 0.25, 0.36}) {
      if (camb > f.camb_max) continue;
      for (double re : {2e5, 3e5, 6e5, 1e6, 2e6, 3e6, 9e6}) {
        if (re > f.re_max) continue;
        std::ostringstream w;
        w << f.name << " over angle, camber " << camb << ", Re " << re;
        check(w.str(), alphas, headsail(s(), f, 0, camb, re, 0), {}, kHeadAngle);
      }
    }
  }
}

TEST_F(PolarSmoothness, HeadsailOverCamberAndReynoldsNumber) {
  const PolarData& d = polar_data();
  for (const HeadFamily& f : kHeadFamilies) {
    const int nre = f.re_max > 5e6 ? 5 : 4;
    const auto cambs = range(0.03, f.camb_max, 0.0005);
    const auto logres = range(d.RELOG(2), d.RELOG(nre + 1), 0.005);
    const std::vector<double> re_nodes(d.RELOG.ptr(2), d.RELOG.ptr(2) + nre);
    for (double a = 1.0; a <= f.alpha_max; a += 2.0) {
      for (double re : {2e5, 4e5, 1e6, 3e6, 9e6}) {
        if (re > f.re_max) continue;
        std::ostringstream w;
        w << f.name << " over camber, alpha " << a << ", Re " << re;
        check(w.str(), cambs, headsail(s(), f, a, 0, re, 1), f.camber_nodes, kHeadCamber);
      }
      for (double camb : {0.03, 0.06, 0.09, 0.12, 0.15, 0.18, 0.27, 0.36}) {
        if (camb > f.camb_max) continue;
        std::ostringstream w;
        w << f.name << " over Re, alpha " << a << ", camber " << camb;
        check(w.str(), logres, headsail(s(), f, a, camb, 0, 2), re_nodes, kHeadReynolds);
      }
    }
  }
}

}  // namespace
