// Input check and defaults of BOXOPT.
#include <algorithm>
#include <climits>
#include <string>

#include "optimiser/boxopt.h"
#include "optimiser/report_util.h"
#include "shared/format.h"

namespace kvn::optimiser {

// Checks every argument, counting each error instead of stopping at the first, and fills defaults
// in place: fscale 0 becomes 1, maxit(1) 0 becomes 100, maxit(2) 0 becomes 100 n^2, termtol 0
// becomes 1 and maxcuts 0 becomes 3. It also clears the evaluation count, sets the shared
// tolerance, picks the start point xs and returns the error count in nerr.
void inpchk(State& s, int n, int mx, const Vec4& x, const Vec4& u, const Vec4& l, double& fscale,
            double minh, double maxh, FArray<int, 1, 2>& maxit, int restart, int writ,
            double& termtol, int& maxcuts, const FArray<int, 1, 7>& option, Vec4& xs, double& h,
            int& opt1, int& nerr, int unit) {
  s.box.nfev = 0;
  // The same tolerance serves the bound tests of lsearch and qnupdt and the SR1 denominator test.
  s.box.tol = 1e-12;
  opt1 = option(1);
  const double eps = s.cnst.EPS;
  int count = 0;

  // One error: its record(s) to the report unit when reporting, then always to the console.
  auto error = [&](const std::string& report_text, const std::string& console_text) {
    ++count;
    if (writ > 0) report_unit(s, unit) << report_text;
    s.io.con() << console_text;
    s.io.con().flush();
  };
  auto message = [&](const char* text) {
    const std::string rec = fmt::free_record({text});
    error(rec, rec);
  };

  if (mx < n) {
    const std::string first = fmt::free_record({"Error: Parameter mx < n."});
    error(first + fmt::free_record({"Make sure to change mx value in                all subroutines."}),
          first + fmt::free_record({"Make sure to change mx value in all subroutines."}));
  }
  // The vectors hold at most kMaxVars components; a larger n has been counted above.
  const int nv = std::min(n, BoxoptBlocks::kMaxVars);
  for (int i = 1; i <= nv; ++i) {
    if (u(i) <= l(i)) {
      const std::string rec =
          fmt::records("(A,I3,A,I3,A)", {" u(", i, ") is less than l(", i, ")"});
      error(rec, rec);
    }
    // x may lie up to eps outside its bounds before it counts as an error.
    if (x(i) > u(i) + eps || x(i) < l(i) - eps) {
      const std::string rec = fmt::records("(A,I3,A)", {" x(", i, ") is out of bounds"});
      error(rec, rec);
    }
  }
  // A negative fscale is counted as an error but left as passed; only zero is replaced.
  if (fscale < 0.0) message("fscale negative");
  if (fscale == 0.0) fscale = 1.0;
  // h takes maxh only when minh <= maxh <= 0.5; otherwise it keeps the value the caller passed.
  if (minh > maxh) {
    message("minh > maxh");
  } else if (maxh > 0.5) {
    message("maxh > .5");
  } else {
    h = maxh;
  }
  if (n <= 0) message("n <= 0");
  if (maxit(1) < 0) message("maxit(1) < 0");
  if (maxit(1) == 0) maxit(1) = 100;
  if (maxit(2) < 0) message("maxit(2) < 0");
  if (maxit(2) == 0) {
    // 100 n^2 evaluations, held within the integer range for any n.
    const long long budget = 100LL * n * n;
    maxit(2) = static_cast<int>(std::min<long long>(budget, INT_MAX));
  }
  if (restart < 0) message("restart < 0");
  if (termtol < 0.0) message("termtol < 0");
  if (termtol == 0.0) termtol = 1.0;
  if (maxcuts < 0) message("maxcuts < 0");
  if (maxcuts == 0) maxcuts = 3;
  if (option(1) < 0 || option(1) > 2) message("Invalid value for option(1)");
  if (option(2) < 0 || option(2) > 3) message("Invalid value for option(2)");
  if (option(3) < 0 || option(3) > 1) message("Invalid value for option(3)");
  if (option(4) < 0 || option(4) > 2) message("Invalid value for option(4)");
  if (option(5) < 0 || option(5) > 1) message("Invalid value for option(5)");
  if (option(6) < 0) message("Invalid value for option(6)");
  if (option(7) < 0 || option(7) > 1) message("Invalid value for option(7)");

  // option(3) = 1 starts from the centre of the box, e.g. l = 0 and u = 2 give 1; any other value
  // starts from x.
  for (int i = 1; i <= nv; ++i) xs(i) = option(3) == 1 ? 0.5 * (u(i) + l(i)) : x(i);

  if (writ > 0) {
    const std::string dashes(45, '-');
    const std::string summary =
        dashes + "\n" +
        fmt::records("(A,I3,A)", {" There are a total of ", count, " input errors"}) + dashes +
        "\n";
    report_unit(s, unit) << summary << std::flush;
    if (writ > 10) s.io.con() << summary << std::flush;
  }
  // Levels 1 and 3 print the column header once here; levels 2 and 4 repeat it with each iterrep
  // row.
  const int level = report_level(writ);
  if (level == 1 || level == 3) column_header(s, writ, unit);
  nerr = count;
}

}  // namespace kvn::optimiser
