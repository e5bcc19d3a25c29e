// Test fixtures around the example case: a scratch working directory with INPUT and KVN folders,
// case files made from the example with chosen values replaced, and a State that has read one.
#pragma once

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <cmath>
#include <map>

#include "driver/initab.h"
#include "shared/state.h"
#include "driver/rdcase.h"

namespace kvn::testing {


inline std::vector<std::string> example_case_lines() {
  std::ifstream in(std::string(KVN_SOURCE_DIR) + "/example/INPUT/KVN_DEM_IN.TXT");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Line index (0-based) of case value k (1..55) in a file laid out one value per line.
inline int value_line(int k) { return 2 * k + 1; }

// Value number of the headsail sheeting angle (100: the sheeting point on the deck outline).
constexpr int kValueSHEETA = 11;

class ScratchDir {
 public:
  ScratchDir() {
    static int serial = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("korvane_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_ / "INPUT");
    std::filesystem::create_directories(path_ / "KVN");
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

  void write_case(const std::string& code, const std::vector<std::string>& lines) const {
    std::ofstream out(path_ / "INPUT" / ("KVN_" + code + "_IN.TXT"));
    for (const std::string& l : lines) out << l << '\n';
  }
  std::string read(const std::filesystem::path& rel) const {
    std::ifstream in(path_ / rel);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::filesystem::path path_;
};

// The example case with value k replaced by `text`.
inline std::vector<std::string> case_with(std::vector<std::string> lines, int k,
                                          const std::string& text) {
  lines[value_line(k)] = text;
  return lines;
}



inline std::vector<std::string> example_lines() { return example_case_lines(); }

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
