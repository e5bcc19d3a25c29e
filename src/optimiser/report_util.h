// Helpers shared by the optimiser's routines (not part of its interface).
#pragma once

#include <ostream>

#include "shared/state.h"

namespace kvn::optimiser {

// Opens (or reopens from its start) the report file "boxopt.out" in s.io.workdir as unit 31.
void open_report_file(State& s);
void close_report_file(State& s);

// Report level of a report setting: writ - 10 when writ >= 10, else writ.
int report_level(int writ);

// ||v|| = sqrt(sum v(i)^2 / n).
double rms(int n, const Vec4& v);

// One record " name(", i as I3, ")     = ", p(i) as E17.10 for i = 1..n.
void list_point(std::ostream& os, int n, const Vec4& p, const char* name);

// The column header of the iteration rows, to the unit and (writ > 10) the console.
void column_header(State& s, int writ, int unit);

}  // namespace kvn::optimiser
