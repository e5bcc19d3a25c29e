// Console and files of one run, and the errors of the input/output layer.
//
// Input is read line by line, each reader counting its lines so that an error can name the file,
// the line and the value.  The three result files are opened at start-up (a missing one created
// empty, an existing one kept) and emptied only when their first record is written, so that a run
// that ends early does not wipe the results of an earlier run.  A result file that cannot be
// opened for writing stops the run at start-up; a record that cannot be written is an error of
// this layer when the file is finished, never a silent loss.
#pragma once

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kvn {

// An error of the input/output layer: a missing folder, an unreadable value, the end of a file or
// of the console input where a value belongs.  Its message names the file, line and value.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A token of the input as a message quotes it: in double quotes, at most its first
// kQuotedChars characters, every byte outside printable ASCII shown as \xNN and a quote or
// backslash preceded by a backslash, so that no part of a file or of the console reaches a
// terminal as a control sequence.  A longer token is cut, marked by "..." after the closing quote
// and its length: "12345"... (1048576 characters).
constexpr std::size_t kQuotedChars = 32;
std::string quote_token(std::string_view token);

// Reads an input stream line by line and counts the lines.
class LineReader {
 public:
  LineReader() = default;
  LineReader(std::istream* in, std::string name) : in_(in), name_(std::move(name)) {}

  // Next line without its end-of-line characters; false at the end of the input.
  bool next_line(std::string& line);
  int line_number() const { return line_; }
  const std::string& name() const { return name_; }
  bool attached() const { return in_ != nullptr; }

 private:
  std::istream* in_ = nullptr;
  std::string name_;
  int line_ = 0;
};

// Free read: the first blank- or comma-separated token (a quoted string is one token) of the next
// line that holds one; the rest of that line is ignored.  Returns false at the end of the input.
bool free_read(LineReader& r, std::string& token);

// Same, but the end of the input is an InputError naming `what`.
std::string free_read_required(LineReader& r, const std::string& what);

// A real number in list-directed form (12, 12., .5, 1.5E3, 1.5D3); nullopt-like false when the
// token is not a finite number.
bool parse_real(const std::string& token, double& value);
bool parse_int(const std::string& token, int& value);

// A result file: opened at start-up, emptied and written from its start at its first record.
class ResultFile {
 public:
  // Creates the file when missing and keeps an existing one unchanged, after making sure that it
  // can be opened for writing.  InputError naming the file when its folder does not exist or it
  // cannot be opened for writing (a read-only file, a folder of that name).
  void open(const std::filesystem::path& path, const std::string& display_name);
  bool is_open() const { return !path_.empty(); }
  // The stream to write to; the file is truncated on the first call.
  std::ostream& stream();
  // After the file's last record: flushes it, and throws InputError naming the file when any
  // record written since it was emptied has not reached it (a full device, a failed write).
  void finish();
  const std::string& display_name() const { return name_; }

 private:
  std::filesystem::path path_;
  std::string name_;
  std::unique_ptr<std::ofstream> os_;
};

// Console and files of a run.  Tests point `out` and `in` at string streams and `workdir` at a
// scratch folder; the program uses the standard streams and the working directory.
struct Io {
  std::ostream* out = &std::cout;
  std::istream* in = &std::cin;
  std::filesystem::path workdir = ".";

  LineReader console;   // over `in`, attached by the main sequence
  std::ifstream case_stream;
  LineReader casefile;  // over the case file
  ResultFile sheet;     // result sheet
  ResultFile vi;        // induced-velocity table
  ResultFile coeff;     // section table

  std::ostream& con() { return *out; }
};

}  // namespace kvn
