// Reads a case through the case reader as the main sequence does, from the example case file
// with chosen values replaced.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/initab.h"
#include "driver/rdcase.h"

namespace kvn::testing {

inline std::vector<std::string> example_lines() {
  std::ifstream f(std::string(KVN_SOURCE_DIR) + "/example/INPUT/KVN_DEM_IN.TXT");
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

// Spanwise start-up tables, in case the start-up routine has not built them.
inline void ensure_span_tables(State& s) {
  if (s.span.COSK(0) == 1.0) return;
  const double pi = 3.141592653589793;
  double eta_prev = 0.0;
  s.span.CIR0M(0) = 0.0;
  for (int k = 1; k <= 31; ++k) {
    const double th = k * (pi / 32.0);
    s.span.COSM(k) = std::cos(th - 0.5 * pi / 32.0);
    s.span.COSK(k) = std::cos(th);
    const double eta = 0.5 * std::sin(pi * std::pow(0.5 * s.span.COSK(k) + 0.5, 0.57));
    s.span.CIR0M(k) = eta;
    s.span.GAM0M(k) = eta - eta_prev;
    eta_prev = eta;
  }
  s.span.COSM(32) = std::cos(pi - 0.5 * pi / 32.0);
  s.span.GAM0M(32) = -eta_prev;
  s.span.COSK(0) = 1.0;
  s.span.COSK(16) = 0.0;
  s.span.COSK(32) = -1.0;
}

// A State that has read the example case with the values of `changes` (value number k of the
// case file -> its text) in place of the file's own.
class CaseReader {
 public:
  explicit CaseReader(const std::map<int, std::string>& changes = {}) {
    s = make_state();
    s->io.out = &console;
    s->cnst.EPS = std::ldexp(1.0, -50);
    s->cnst.GRAV = 9.8055;
    driver::INITAB(*s);
    s->cnst.PI = 3.141592653589793;
    ensure_span_tables(*s);
    std::vector<std::string> lines = example_lines();
    for (const auto& [k, text] : changes) lines.at(2 * k + 1) = text;  // value k is on line 2k+2
    std::ostringstream all;
    for (const auto& l : lines) all << l << '\n';
    text_.str(all.str());
    s->io.casefile = LineReader(&text_, "INPUT\\KVN_DEM_IN.TXT");
    driver::RDCASE(*s, title, ierr);
  }
  std::unique_ptr<State> s;
  std::ostringstream console;
  std::string title;
  int ierr = -1;

 private:
  std::istringstream text_;
};

}  // namespace kvn::testing
