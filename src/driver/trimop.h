// The main sequence of a run: banner, case code, files, start-up tables, case, trim evaluation,
// optional optimisation, results.
#pragma once

#include <functional>
#include <ostream>

#include "shared/state.h"

namespace kvn::driver {

// Exit statuses of a run.
constexpr int kRunOk = 0;
constexpr int kRunFatal = 1;  // ended through the fatal exit (a failed check, no start point)
constexpr int kRunIoError = 2;     // an error of the input/output layer (InputError)
constexpr int kRunUnexpected = 3;  // any other exception: out of memory, an internal error

// Runs one case with the console and working directory of s.io.  Returns kRunOk or kRunFatal;
// an error of the input/output layer throws InputError.
int TRIMOP(State& s);

// The case code as the program uses it: the first three characters of `token`, padded with
// blanks.  Throws InputError when the code holds a path separator or a control character.
std::string case_code(const std::string& token);

// The program around a run: returns what `body` returns, and turns an exception that escapes it
// into its exit status and a one-line message "korvane: ..." on `err`, after flushing `out`, so
// that the console lines before it are not lost.
int run_guarded(const std::function<int()>& body, std::ostream& out, std::ostream& err);

}  // namespace kvn::driver
