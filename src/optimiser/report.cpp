// Report unit, argument dump and iteration rows of the optimiser.
#include <cmath>

#include "optimiser/boxopt.h"
#include "optimiser/report_util.h"
#include "shared/format.h"

namespace kvn::optimiser {

// The report unit's file is opened on first use; any other unit goes to the caller's stream or,
// when none is attached, the console.
std::ostream& report_unit(State& s, int unit) {
  if (unit != kReportUnit) return s.box.caller_unit ? *s.box.caller_unit : s.io.con();
  if (!s.box.report) open_report_file(s);
  return *s.box.report;
}

// Truncates any earlier contents, also when the file is already open; a failed open throws
// InputError.
void open_report_file(State& s) {
  s.box.report = std::make_unique<std::ofstream>(s.io.workdir / "boxopt.out",
                                                 std::ios::out | std::ios::trunc);
  if (!*s.box.report) throw InputError("cannot write the optimiser report file boxopt.out");
}

// Closes and drops the stream; a later report_unit call on the report unit reopens, and so
// truncates, the file.
void close_report_file(State& s) { s.box.report.reset(); }

// E.g. writ = 12 gives level 2 with a console copy, writ = 10 gives 0 and writ = 3 gives 3.
int report_level(int writ) { return writ >= 10 ? writ - 10 : writ; }

double rms(int n, const Vec4& v) {
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) sum += v(i) * v(i);
  // n must be positive: n = 0 divides 0 by 0 and gives NaN.
  return std::sqrt(sum / n);
}

void list_point(std::ostream& os, int n, const Vec4& p, const char* name) {
  std::string label = std::string(" ") + name + "(";
  for (int i = 1; i <= n; ++i) fmt::write(os, "(A,I3,A,E17.10)", {label, i, ")     = ", p(i)});
}

namespace {

constexpr const char* kHeader1 = " m     ||x||        f          ||g||";
constexpr const char* kHeader2 = "         h        cuts";

}  // namespace

void column_header(State& s, int writ, int unit) {
  fmt::write_free(report_unit(s, unit), {kHeader1, kHeader2});
  if (writ > 10) fmt::write_free(s.io.con(), {kHeader1, kHeader2});
}

void boxout(State& s, int n, const Vec4& x, const Vec4& u, const Vec4& l, double fscale,
            double minh, double maxh, const FArray<int, 1, 2>& maxit, int restart, int writ,
            double termtol, double /*f*/, int maxcuts, const FArray<int, 1, 7>& option, int nproc,
            int& unit) {
  // Reports go to unit option(6), routed by report_unit, when option(5) = 1 or the level is 0;
  // otherwise the report file is opened afresh.
  if (option(5) == 1 || report_level(writ) == 0) {
    unit = option(6);
  } else {
    unit = kReportUnit;
    open_report_file(s);
  }
  // The argument dump is skipped for writ <= 0, though the unit is still chosen.
  if (writ <= 0) return;
  // The vectors hold at most kMaxVars components, so listing stops there even for a larger n.
  const int nn = std::min(n, BoxoptBlocks::kMaxVars);
  auto dump = [&](std::ostream& os, const char* cuts_label) {
    fmt::write_free(os, {"fscale     = ", fscale});
    fmt::write_free(os, {"minh       = ", minh});
    fmt::write_free(os, {"maxh       = ", maxh});
    fmt::write_free(os, {"n          = ", n});
    fmt::write_free(os, {"maxit(1)   = ", maxit(1)});
    fmt::write_free(os, {"maxit(2)   = ", maxit(2)});
    fmt::write_free(os, {"restart    = ", restart});
    fmt::write_free(os, {"writ       = ", writ});
    fmt::write_free(os, {"termtol    = ", termtol});
    fmt::write_free(os, {cuts_label, maxcuts});
    list_point(os, nn, x, "x");
    list_point(os, nn, u, "u");
    list_point(os, nn, l, "l");
    for (int i = 1; i <= 7; ++i) fmt::write(os, "(A,I3,A,I3)", {" option(", i, ")= ", option(i)});
    fmt::write(os, "(A,I3,A)", {" running BOXOPT on ", nproc, " processors"});
  };
  dump(report_unit(s, unit), "maxcuts    = ");
  // The console copy labels maxcuts as ncuts.
  if (writ > 10) dump(s.io.con(), "ncuts      = ");
}

void iterrep(State& s, int n, const Vec4& z, const Vec4& u, const Vec4& l, double fscale, double h,
             double f, int writ, int status, const Vec4& g, int m, int unit) {
  const int level = report_level(writ);
  // Only statuses from kBudgetExhausted upward get a row; status values without a name print as a
  // three-digit number.
  if (level <= 0 || status < kBudgetExhausted) return;
  const double xn = rms(n, z);
  const double gn = rms(n, g);
  double fv = f;
  Vec4& p = s.box.xrep;
  // Levels 3 and 4 show f times fscale and the point in the caller's units; levels 1 and 2 show
  // the scaled values.
  if (level == 3 || level == 4) {
    fv = fscale * f;
    unscale(n, z, u, l, p);
  } else {
    p = z;
  }
  std::string row = fmt::records("(I3,1X,E10.4,1X,E10.4,1X,E10.4,1X,E10.4)", {m, xn, fv, gn, h});
  row.pop_back();  // the status text continues the record
  switch (status) {
    case kLineSearchFailure: row += "  Line search failure"; break;
    case kConverged: row += "  Convergence"; break;
    case kIterationLimit: row += "  Maxit(1) exceeded"; break;
    case kStencilFailure: row += "  Stencil Failure"; break;
    case kBudgetExhausted: row += "  Maxit(2) exceeded"; break;
    default: row += "   " + fmt::integer(status, 3); break;
  }
  row += '\n';
  auto write_all = [&](std::ostream& os) {
    // Levels 2 and 4 repeat the header before each row and follow it with the point and the
    // evaluation count.
    if (level == 2 || level == 4) fmt::write_free(os, {kHeader1, kHeader2});
    os << row;
    if (level == 2 || level == 4) {
      list_point(os, n, p, "x");
      fmt::write(os, "(A,I5)", {"Total function evaluations: ", s.box.nfev});
    }
    os.flush();
  };
  write_all(report_unit(s, unit));
  if (writ > 10) write_all(s.io.con());
}

}  // namespace kvn::optimiser
