#include "driver/trimop.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

#include "driver/evaluation.h"
#include "driver/initab.h"
#include "driver/rdcase.h"
#include "driver/rightm.h"
#include "optimiser/boxopt.h"
#include "rig/settrm.h"
#include "rig/spline.h"
#include "shared/format.h"
#include "shared/settings.h"
#include "solver/aero.h"

namespace kvn::driver {

namespace {

constexpr double kEstimate = 100.0;     // a case trim value that asks for an estimate
constexpr double kStartBest = 5000.0;   // best value before the first evaluation
constexpr double kRestartBest = 0.0;    // best value after a restart: only negative values count
constexpr int kStartSpikes = 20;        // spike count that any first best point undercuts

void say(State& s, std::initializer_list<fmt::Item> items) { fmt::write_free(s.io.con(), items); }

// Step 22: "press Enter to quit" and a read of one line.
void wait_for_enter(State& s) {
  say(s, {"press Enter to quit"});
  std::string line;
  if (!s.io.console.next_line(line))
    throw InputError("console: input ended before Enter was pressed at the end of the run");
}

// The fatal exit: its console lines, its record in the result sheet, then step 22.  The tables
// are emptied with it, so that no table of an earlier run stands beside the error record.
int fatal_exit(State& s) {
  say(s, {});
  say(s, {"fatal error occured, execution terminated"});
  fmt::write_free(s.io.sheet.stream(), {"Error, execution terminated"});
  commit_results(s.io);
  wait_for_enter(s);
  return kRunFatal;
}

// Step 4: the four files of the run, in this order, before anything is read.  Each result file
// and its pending file must open for writing now, so that a run that could not keep its results
// stops before it computes them.
void open_files(State& s, const std::string& code) {
  namespace fs = std::filesystem;
  const fs::path& wd = s.io.workdir;
  const std::string case_name = "KVN_" + code + "_IN.TXT";
  fs::path input_dir = wd / "INPUT";
  fs::path case_path = input_dir / case_name;
  std::string case_display = (fs::path("INPUT") / case_name).string();
  std::error_code ec;
  if (!fs::is_directory(input_dir, ec))
    throw InputError("cannot open " + case_display +
                     ": the folder INPUT does not exist in the working directory");
  if (!fs::exists(case_path, ec)) {
    std::ofstream create(case_path);  // a missing case file is created empty
    if (!create) throw InputError("cannot create " + case_display);
  }
  s.io.case_stream = std::ifstream(case_path);
  if (!s.io.case_stream) throw InputError("cannot open " + case_display);
  s.io.casefile = LineReader(&s.io.case_stream, case_display);

  auto result = [&](ResultFile& f, const std::string& name) {
    f.open(wd / "KVN" / name, (fs::path("KVN") / name).string());
  };
  result(s.io.sheet, "OUT_" + code + ".TXT");
  result(s.io.vi, "Vi_" + code + ".TXT");
  result(s.io.coeff, "Coeff_" + code + ".TXT");
}

// The objective as the optimisers call it.
void objective(State& s, int& ISPIKE, double& F, int& IFLAG) { FMERIT(s, ISPIKE, F, IFLAG); }

// Step 8: the start trim, each component replaced by its estimate from the apparent wind angle
// AWA (rad) when the case gives exactly 100, then clamped to its limits.
void start_trim(State& s) {
  Vec4& X = s.trim.X;
  const double AWA = s.cnst.AWA;
  const bool J = s.geom.JPROF == 1;
  if (X(1) == kEstimate) X(1) = J ? 0.01 : 0.89539 * AWA - 0.58224;
  X(1) = std::min(std::max(X(1), 0.0), s.cnst.X1MAX);
  if (X(2) == kEstimate)
    X(2) = J ? (3.8024 - 2.00503 * AWA) * AWA - 0.95583 : (2.1231 - 0.93191 * AWA) * AWA - 0.36505;
  X(2) = std::min(std::max(X(2), 0.05), 1.6 - X(1));
  if (X(3) == kEstimate)
    X(3) = J ? (1.57559 - 1.25409 * AWA) * AWA - 0.30723 : 0.23948 * AWA - 0.00688;
  X(3) = std::max(X(3), s.trim.X3MIN);
  X(3) = std::min(X(3), J ? 0.18 : 0.36);
  if (X(4) == kEstimate)
    X(4) = J ? 1.26559 * AWA + 0.05616 : (3.72538 - 1.71201 * AWA) * AWA - 1.01281;
  X(4) = std::min(std::max(X(4), s.trim.X4MIN), 1.6);
}

// Step 13: bounds of the trim around the start trim, from the apparent wind angle at the boom.
void trim_bounds(State& s) {
  const Vec4& X = s.trim.X;
  Vec4& U = s.xbound.U;
  Vec4& L = s.xbound.L;
  const double AWA = s.cnst.AWA;
  const bool J = s.geom.JPROF == 1;
  L(1) = std::max(std::min(AWA - 1.0, X(1) - 0.1), 0.0);
  U(1) = std::min(std::max(AWA, X(1) + 0.1), s.cnst.X1MAX);
  L(2) = std::max(X(2) - 0.15, 0.05);
  U(2) = std::min(X(2) + 0.15, 1.5);
  U(3) = std::min(X(3) + 0.05, J ? 0.18 : 0.36);
  L(3) = std::min(std::max(X(3) - 0.05, s.trim.X3MIN), U(3));
  U(4) = std::min(std::max(AWA + 0.35, X(4) + 0.15), 1.5);
  L(4) = std::min(std::max(X(4) - 0.15, s.trim.X4MIN), U(4));
}

// Step 9: spike limit of the heel search from the apparent wind angle AWA (rad).
int spike_limit(double AWA) { return AWA > 1.4 ? 20 : (AWA > 1.0 ? 12 : 7); }

}  // namespace

std::string case_code(const std::string& token) {
  std::string code = token.substr(0, 3);
  for (char ch : code) {
    unsigned char u = static_cast<unsigned char>(ch);
    if (ch == '/' || ch == '\\' || u < 0x20 || u == 0x7f)
      throw InputError("console: the case code " + quote_token(code) +
                       " must not hold a path separator or a control character");
  }
  code.resize(3, ' ');
  return code;
}

int TRIMOP(State& s) {
  CONST& c = s.cnst;
  s.io.console = LineReader(s.io.in, "console");

  // 1.
  c.EPS = std::ldexp(1.0, -50);
  c.GRAV = 9.8055;

  // 2. Banner.
  say(s, {"Korvane"});
  say(s, {"sail trim of mainsail and headsail for one sailing condition"});
  say(s, {"two-sail lifting-line model with mirror images in the heeled water plane"});
  say(s, {"heel balance against the righting moment, figure of merit"});
  say(s, {"trim optimisation by BOXOPT and steepest descent"});
  say(s, {"version ", kVersion});
  say(s, {});

  // 3. Prompt and case code.
  say(s, {"type 3 characters ### and press ENTER"});
  say(s, {"input file INPUT/KVN_###_in.TXT will be used"});
  const std::string code = case_code(free_read_required(s.io.console, "the case code"));

  // 4. Files.
  open_files(s, code);

  // 5. Start-up tables.
  INITAB(s);

  // 6. Case.
  std::string TITLE;
  int IERR = 0;
  RDCASE(s, TITLE, IERR);
  if (IERR != 0) return fatal_exit(s);

  TRIM& t = s.trim;
  GEOM& g = s.geom;

  // 7.
  t.FBEST = kStartBest;
  t.ISPMIN = kStartSpikes;
  t.NCALL = 0;

  // 8., 9. Start trim and spike limit from the reader's apparent wind estimate.
  start_trim(s);
  t.SPKMAX = spike_limit(c.AWA);

  // 10. Header.
  bool restart_allowed = true;
  fmt::write(s.io.con(), "(7A10,A7)",
             {"     X1   ", "     X2   ", "     X3   ", "     X4   ", "   Phi ", "    Fdrive",
              " F-merit", "spike"});

  // 11. Start evaluation, with one restart from estimated start values.
  int ISPIKE = 0;
  double F = 0.0;
  double RM = 0, RMF = 0, RMC = 0;
  for (;;) {
    t.PHIBST = g.PHI;
    t.PHI0 = g.PHI;
    t.PRTLIN = true;
    int IFLAG = 0;
    FMERIT(s, ISPIKE, F, IFLAG);
    if (IFLAG == kFmeritFailed && c.LFLAG) {
      say(s, {"increase X3MIN or X4MIN or SHEETA"});
      return fatal_exit(s);
    }
    if (IFLAG == kFmeritFailed && !restart_allowed) {
      say(s, {"No solution for current initial values."});
      say(s, {"Try different initial values in input file."});
      return fatal_exit(s);
    }
    if (IFLAG == kFmeritFailed) {
      g.PHI = t.PHI0;
      t.FBEST = kRestartBest;
      t.ISPMIN = kStartSpikes;
      say(s, {"program estimates different initial values"});
      RIGHTM(s, RM, RMF, RMC);
      // Two estimates in a row: the second starts from the geometry of the first.
      for (int pass = 0; pass < 2; ++pass) {
        XINIT(s, IERR);
        if (IERR == kXinitFailed) {
          say(s, {"no success"});
          say(s, {"No solution for current initial values."});
          say(s, {"Try different initial values in input file."});
          return fatal_exit(s);
        }
      }
      say(s, {"restart with new initial values"});
      restart_allowed = false;
      continue;
    }
    if (c.LFLAG) {
      say(s, {"increase X3MIN or X4MIN or SHEETA"});
      return fatal_exit(s);
    }
    break;
  }

  // 12. Apparent wind angle at the boom height above the water, at the heel just found.
  {
    const WIND& w = s.wind;
    double V = 0, dV = 0, RC = 0;
    int I = 5;
    rig::SPLVAL(17, w.ZW.ptr(1), w.CW.ptr(1, 1), w.PW.ptr(1), g.ZBW * g.COSPHI, V, dV, RC, I);
    c.AWA = std::atan2(V * w.STWA - c.VBS, V * w.CTWA + c.VBC);
  }

  // 13. Bounds.
  trim_bounds(s);

  // 14. Preliminary pass without evaluation lines; only the trim and FBEST are put back, the
  // solver's warm starts and the spike bookkeeping stay.
  {
    const Vec4 XKEEP = t.X;
    const double fbest_kept = t.FBEST;
    t.PRTLIN = false;
    optimiser::TRIMSD(s, objective, F);
    t.X = XKEEP;
    t.FBEST = fbest_kept;
    t.PRTLIN = true;
    int IFLAG = 0;
    FMERIT(s, ISPIKE, F, IFLAG);
  }

  // 15. Question.
  say(s, {});
  say(s, {"Do you want to optimize the trim parameters?", " Type Yes or No"});
  const std::string answer = free_read_required(s.io.console, "the answer to the question");
  const bool optimise = !answer.empty() && (answer[0] == 'Y' || answer[0] == 'y');

  if (optimise) {
    // 16.
    double fscale = std::trunc(std::fabs(t.FXR));
    say(s, {});
    fmt::write(s.io.con(), "(A22,F7.1,A8)", {" apparent wind angle =", c.AWA / c.DEG, " degrees"});
    say(s, {});
    FArray<int, 1, 2> maxit;
    maxit(1) = 100;
    maxit(2) = 600;
    FArray<int, 1, 7> option;
    const int opts[7] = {2, 3, 0, 1, 0, 0, 0};
    for (int i = 1; i <= 7; ++i) option(i) = opts[i - 1];
    double termtol = 0.5;
    int maxcuts = 12;
    optimiser::BOXOPT(s, objective, t.X, s.xbound.U, s.xbound.L, fscale, 1e-5, 0.1, 4, maxit, 0,
                      0, termtol, F, maxcuts, option);
    optimiser::TRIMSD(s, objective, F);

    // 17. Final point: one flow solution at the best heel.
    g.PHI = t.PHIBST;
    rig::SETTRM(s, IERR);
    RIGHTM(s, RM, RMF, RMC);
    solver::AERO(s, IERR, ISPIKE);
  }

  // 18. Hull resistance at the final heel.  A stalled keel gives no resistance increment, and
  // "Delta likely" then keeps its earlier value.
  double RH = 0.0, TE = 0.0;
  RHULL(s, g.PHI / c.DEG, RH, TE, IERR);
  if (IERR != kRhullOk) {
    RH = 0.0;
    TE = 0.0;
  }

  // 19. Leeway likely.
  HULL& h = s.hull;
  if (TE != 0.0) {
    const double q = h.CLK1 / TE;
    h.DELLIK = std::atan(std::tan(c.FY * (q + std::sqrt(1.0 + q * q)) / h.CLK2) / g.COSPHI);
  }

  // 20. Results.
  say(s, {});
  say(s, {"Phi =", g.PHI / c.DEG});
  say(s, {"F_merit =", -t.FBEST});
  say(s, {"F_drive =", -(c.FX + RH)});
  say(s, {"Fx_aero =", -c.FX});
  say(s, {"Fy_aero =", c.FY});
  say(s, {"Heelmom =", c.HM});
  say(s, {"Ispike =", ISPIKE});
  say(s, {"PENALTY=", c.PENALTY});
  say(s, {"Delta used  =", h.DELTA / c.DEG});
  say(s, {"Delta likely=", h.DELLIK / c.DEG});
  say(s, {});
  say(s, {"BOXOPT found this optimum:"});
  say(s, {"X1 = ", t.X(1)});
  say(s, {"X2 = ", t.X(2)});
  say(s, {"X3 = ", t.X(3)});
  say(s, {"X4 = ", t.X(4)});
  say(s, {"BOXOPT used ", optimise ? s.box.nfev : 0, " function evaluations."});

  // 21.
  WRREP(s, RH, ISPIKE, code, TITLE);

  // 22.
  wait_for_enter(s);
  return kRunOk;
}

int run_guarded(const std::function<int()>& body, std::ostream& out, std::ostream& err) {
  std::string message;
  int status = 0;
  try {
    return body();
  } catch (const InputError& e) {
    message = e.what();
    status = kRunIoError;
  } catch (const std::bad_alloc& e) {
    message = std::string("out of memory (") + e.what() + ")";
    status = kRunUnexpected;
  } catch (const std::exception& e) {
    message = std::string("unexpected error: ") + e.what();
    status = kRunUnexpected;
  } catch (...) {
    message = "unexpected error of unknown kind";
    status = kRunUnexpected;
  }
  out.flush();
  err << "korvane: " << message << '\n';
  err.flush();
  return status;
}

}  // namespace kvn::driver
