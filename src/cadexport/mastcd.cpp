/*
 * Writes the CAD script for the mast, the rigging, the deck outline and the headsail sheet. The
 * mast is an ellipse at deck height -HB, extruded by LMAST. Shroud and spreader lines are drawn
 * only when ISPR > 0. The two deck sides are interpolated through 21 stations each and joined by a
 * transom line. This function also writes h.XBOW into the shared hull state, so later readers see
 * the value set here.
 */
#include "cadexport/cadexport.h"
#include "cadexport/script.h"
#include "rig/rootsearch.h"

namespace kvn::cadexport {

// The mast as an extruded ellipse, shroud and spreader, the deck outline of both sides with the
// transom, and the headsail sheet.  75, 79 or 87 lines by the spreader and chainplate cases.
void MASTCD(State& s, const std::string& CASE, const std::string& TITLE) {
  const GEOM& g = s.geom;
  const CONST& c = s.cnst;
  const FLOWM& fm = s.flowm;
  HULL& h = s.hull;
  Script out(s, "MAST_", CASE);
  out.head(Script::title(TITLE), Script::comment("Mast"));

  out.line("_Ellipse  ");
  out.line("_Diameter ");
  out.point(0.0, 0.0, -g.HB);
  out.point(-g.DMAST1, 0.0, -g.HB);
  // The diameter endpoints at 0 and -DMAST1, plus a point DMAST1/4 off the axis, give a section
  // DMAST1 long and DMAST1/2 wide.
  out.point(-g.DMAST1 / 2.0, g.DMAST1 / 4.0, -g.HB);
  out.line("_Enter");

  out.line("_SelAll");
  out.line("_ExtrudeCrv  ");
  out.number(g.LMAST);
  out.line("_Enter");

  if (c.ISPR > 0) {
    // The spreader tip lies midway between XSPR1 and XSPR2.
    const double TX = 0.5 * (c.XSPR1 + c.XSPR2), TY = c.YSPR, TZ = c.ZSPR;
    // The chainplate-to-shroud and shroud-to-tip lines are drawn only for a chainplate at positive
    // y.
    if (fm.YCHP > 0.0) {
      out.line("_Lines");
      out.point(fm.XCHP, fm.YCHP, -g.HB);
      out.point(fm.XSHR, fm.YSHR, fm.ZSHR);
      out.line("_Enter");
      out.line("_Lines");
      out.point(fm.XSHR, fm.YSHR, fm.ZSHR);
      out.point(TX, TY, TZ);
      out.line("_Enter");
    }
    out.line("_Lines");
    out.point(TX, TY, TZ);
    out.point(-c.DMSPR / 2.0, c.DMSPR / 4.0, g.SAILI - g.HB);
    out.line("_Enter");
  }

  // The bow lies forward of the origin by SAILJ plus DMAST1 plus 2% of LWL.
  h.XBOW = -(g.SAILJ + g.DMAST1 + 0.02 * c.LWL);
  // Stations are spaced LOA/20, so station 20 lies at XBOW + LOA.
  auto x_at = [&](int i) { return h.XBOW + i * c.LOA / 20.0; };
  out.line("_InterpCrv");
  for (int i = 0; i <= 20; ++i) out.point(x_at(i), rig::deck_y(s, x_at(i)), -g.HB);
  out.line("_Enter");

  const double x20 = x_at(20);
  out.line("_Lines");
  out.point(x20, rig::deck_y(s, x20), -g.HB);
  out.point(x20, -rig::deck_y(s, x20), -g.HB);
  out.line("_Enter");

  // The second side mirrors the first by negating deck_y.
  out.line("_InterpCrv");
  for (int i = 0; i <= 20; ++i) out.point(x_at(i), -rig::deck_y(s, x_at(i)), -g.HB);
  out.line("_Enter");

  out.line("_Lines");
  out.point(g.XSHEET, g.YSHEET, -g.HB);
  out.point(s.shapej.CLEW(1), s.shapej.CLEW(2), s.shapej.CLEW(3));
  out.line("_Enter");

  out.zoom();
  for (const char* cm : {"_Extents  ", "_Echo ", "_SetRedrawOn ", "_SelNone  "}) out.line(cm);
}

}  // namespace kvn::cadexport
