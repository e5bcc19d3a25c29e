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
