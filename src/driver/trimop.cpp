#include "driver/trimop.h"

#include <cmath>

#include "driver/initab.h"
#include "driver/rdcase.h"
#include "shared/format.h"
#include "shared/settings.h"

namespace kvn::driver {

namespace {

void say(State& s, std::initializer_list<fmt::Item> items) { fmt::write_free(s.io.con(), items); }

// Step 22: "press Enter to quit" and a read of one line.
void wait_for_enter(State& s) {
  say(s, {"press Enter to quit"});
  std::string line;
  if (!s.io.console.next_line(line))
    throw InputError("console: input ended before Enter was pressed at the end of the run");
}

// The fatal exit: its console lines, its record in the result sheet, then step 22.
int fatal_exit(State& s) {
  say(s, {});
  say(s, {"fatal error occured, execution terminated"});
  fmt::write_free(s.io.sheet.stream(), {"Error, execution terminated"});
  s.io.sheet.stream().flush();
  wait_for_enter(s);
  return kRunFatal;
}

// Step 4: the four files of the run, in this order, before anything is read.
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

}  // namespace

std::string case_code(const std::string& token) {
  std::string code = token.substr(0, 3);
  for (char ch : code) {
    unsigned char u = static_cast<unsigned char>(ch);
    if (ch == '/' || ch == '\\' || u < 0x20 || u == 0x7f)
      throw InputError("console: the case code \"" + code +
                       "\" must not hold a path separator or a control character");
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

  // 22.
  wait_for_enter(s);
  return kRunOk;
}

}  // namespace kvn::driver
