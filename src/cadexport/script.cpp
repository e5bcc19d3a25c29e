/*
 * Writes CAD command scripts. The constructor truncates or creates KVN/<prefix><code>.TXT under
 * workdir, and throws InputError if that folder is missing or the file cannot be opened. line
 * writes raw text. point and number write signed E16.10 fields. head writes a fixed six-line
 * preamble whose comment lines begin with ";".
 */
#include "cadexport/script.h"

#include <cctype>

#include "shared/format.h"
#include "shared/settings.h"

namespace kvn::cadexport {

Script::Script(const State& s, const std::string& prefix, const std::string& code) {
  std::string name = prefix + code + ".TXT";
  std::filesystem::path dir = s.io.workdir / "KVN";
  std::string display = (std::filesystem::path("KVN") / name).string();
  std::error_code ec;
  // The error_code overload does not throw, so an unreadable path counts as a missing folder.
  if (!std::filesystem::is_directory(dir, ec))
    throw InputError("cannot open " + display +
                     ": the folder KVN does not exist in the working directory");
  os_.open(dir / name, std::ios::out | std::ios::trunc);
  if (!os_) throw InputError("cannot write " + display);
}

namespace {

// A negative zero (the mirrored half-breadth at the bow, say) as the plus zero of the records.
double unsigned_zero(double v) { return v == 0.0 ? 0.0 : v; }

}  // namespace

void Script::line(const std::string& text) { os_ << text << '\n'; }
void Script::zoom() { fmt::write(os_, "(A6)", {"_Zoom"}); }

void Script::point(double x, double y, double z) {
  // SP forces a sign on each field. Because -0.0 == 0.0, unsigned_zero maps it to +0.0, so the
  // field prints "+0.…".
  fmt::write(os_, "(SP,E16.10,A1,SP,E16.10,A1,SP,E16.10)",
             {unsigned_zero(x), ",", unsigned_zero(y), ",", unsigned_zero(z)});
}

void Script::number(double v) { fmt::write(os_, "(SP,E16.10)", {unsigned_zero(v)}); }

void Script::head(const std::string& first, const std::string& second) {
  line("!");
  line(first);
  line(second);
  line(";");
  line("_noEcho");
  line("_SetRedrawOff");
}

std::string Script::comment(const std::string& what) {
  std::string web = kMakerWebAddress;
  for (char& c : web) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ";" + what + " created with Korvane, see " + web;
}

std::string Script::title(const std::string& TITLE) {
  // The title is cut or padded to exactly 70 characters, so the line is always 71 characters long.
  std::string t = TITLE.substr(0, 70);
  t.resize(70, ' ');
  return ";" + t;
}

}  // namespace kvn::cadexport
