// Console and files of one run, and the errors of the input/output layer.
//
// Input is read line by line, each reader counting its lines so that an error can name the file,
// the line and the value.  The three result files of a run replace those of an earlier run as a
// set or not at all: each is written to a pending file beside it (its name plus ".new"), and only
// when all three are complete and closed without error are the pending files renamed over the
// earlier ones.  The fatal exit puts its set in place too: the sheet with its error record and two
// empty tables.  A run that fails on the way (a full disk, an error that ends it) removes its
// pending files and leaves the earlier results as they were; a reader never finds this run's sheet
// beside an earlier run's tables.  A result file, or its pending file, that cannot be opened for
// writing stops the run at start-up, before anything is computed.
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

struct Io;

// Suffix of the pending file that a result file is written to before it replaces the earlier one.
inline constexpr const char* kPendingSuffix = ".new";

// A result file: checked at start-up, written to its pending file, put in place by
// commit_results() together with the other two.
class ResultFile {
 public:
  ResultFile() = default;
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;
  // A pending file that was never put in place is removed.
  ~ResultFile();

  // Creates the file when missing and keeps an existing one unchanged, after making sure that it
  // and its pending file can be opened for writing.  InputError naming the file when its folder
  // does not exist or either cannot be opened for writing (a read-only file or folder, a folder
  // of that name).
  void open(const std::filesystem::path& path, const std::string& display_name);
  bool is_open() const { return !path_.empty(); }
  // The stream to write to: the pending file, created empty on the first call.
  std::ostream& stream();
  const std::string& display_name() const { return name_; }

 private:
  std::filesystem::path pending_path() const;
  friend void commit_results(Io& io);
  // After the file's last record: closes the pending file (creating it empty when nothing was
  // written), and throws InputError naming the file when any record has not reached it (a full
  // device, a failed write).
  void finish();
  // Renames the finished pending file over the file; InputError naming the file on failure.
  void replace();
  // Removes the pending file, if any.
  void discard() noexcept;

  std::filesystem::path path_;
  std::string name_;
  std::unique_ptr<std::ofstream> os_;
  bool finished_ = false;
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

// Puts the three result files in place as a set: finishes each (a file without records becomes
// empty), then renames the pending files over the earlier files, the sheet last.  When any file
// cannot be finished the pending files are removed, the earlier files stay untouched and the
// InputError naming the file is passed on.  A rename that fails is an InputError naming the file
// too; it can only follow a folder change during the run, as the pending files were created in
// the same folder.
void commit_results(Io& io);

}  // namespace kvn
