// A scratch working directory with INPUT and KVN folders and case files made from the example case.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/initab.h"
#include "shared/state.h"

namespace kvn::testing {

inline std::vector<std::string> example_case_lines() {
  std::ifstream in(std::string(KVN_SOURCE_DIR) + "/example/INPUT/KVN_DEM_IN.TXT");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Line index (0-based) of case value k (1..55) in a file laid out one value per line.
inline int value_line(int k) { return 2 * k + 1; }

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

}  // namespace kvn::testing
