// The section polar tables of families A (mainsail behind the mast), B (parabolic mean line),
// C (standard mean line) and D (intermediate mean line), the Reynolds-number nodes, the mast
// shift and scale tables and the chordwise profile tables.  Constant data of the program.
// Every curve table is indexed (point, ...) with the point along the curve first; angles in
// degrees, camber nodes in per cent where they index a table.
#pragma once

#include "shared/farray.h"

namespace kvn::rig {

using CurveA = FArrayN<double, Range<1, 14>, Range<1, 6>, Range<1, 4>, Range<1, 5>>;
using CurveB = FArrayN<double, Range<1, 18>, Range<1, 10>, Range<1, 5>>;
using CurveC = FArrayN<double, Range<1, 18>, Range<1, 9>, Range<1, 5>>;
using CurveD = FArrayN<double, Range<1, 18>, Range<1, 6>, Range<1, 4>>;
using MastTable = FArrayN<double, Range<1, 6>, Range<1, 4>, Range<1, 5>>;  // (i, j, k)
using Profile = FArray<double, 1, 21>;

struct PolarData {
  FArray<double, 1, 6> RELOG;  // log10 of 7e4, 2e5, 4e5, 1e6, 3e6, 9e6
  // Family A: curve (i, j, k) = (Reynolds node, chord-to-mast angle node, diameter/chord node)
  CurveA AALF, ACL, ACD, ACAM;
  FArray<double, 1, 5> ADCN;
  MastTable AQSH, AQSC;
  // Families B, C, D: curve (m, n) = (camber node, Reynolds node)
  CurveB BXR, BXG, BCL, BCD;
  FArrayN<double, Range<1, 10>, Range<1, 5>> BOFF;
  CurveC CXR, CXG, CCL, CCD;
  FArrayN<double, Range<1, 9>, Range<1, 5>> COFF;
  CurveD DXR, DXG, DCL, DCD;
  FArrayN<double, Range<1, 6>, Range<1, 4>> DOFF;
  // Chordwise profiles: x/c and mean-line height in units of the maximum camber.
  Profile PROFX, PROFY;
  FArrayN<double, Range<1, 21>, Range<1, 6>> JMEAN;
  Profile PARX, PARY;
};

// The tables, built once on first use.
const PolarData& polar_data();

}  // namespace kvn::rig
