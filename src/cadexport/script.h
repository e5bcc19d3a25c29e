// Records shared by the CAD scripts: commands, points and the script head.
#pragma once

#include <fstream>
#include <string>

#include "shared/state.h"

namespace kvn::cadexport {

// A script file under the working directory's KVN folder; throws InputError when it cannot open.
class Script {
 public:
  Script(const State& s, const std::string& prefix, const std::string& code);
  // One record holding the text at its own length: a command (written in a field exactly as wide
  // as its stored text), a comment or a title line.
  void line(const std::string& text);
  // "_Zoom" is stored with five characters but written A6: a blank, then _Zoom.
  void zoom();
  // Every number carries its sign; a zero is written with a plus sign, however it was computed.
  void point(double x, double y, double z);
  void number(double v);
  // "!", comment or title lines and ";" in the order of the script, then "_noEcho", "_SetRedrawOff".
  void head(const std::string& first, const std::string& second);
  static std::string comment(const std::string& what);        // ";<what> created with Korvane..."
  static std::string title(const std::string& TITLE);         // ";" + TITLE as A70

 private:
  std::ofstream os_;
};

}  // namespace kvn::cadexport
