#include "shared/io.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kvn {

std::string quote_token(std::string_view token) {
  static const char kHex[] = "0123456789abcdef";
  std::string q = "\"";
  for (char ch : token.substr(0, kQuotedChars)) {
    const unsigned char u = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      q += '\\';
      q += ch;
    } else if (u < 0x20 || u >= 0x7f) {
      q += "\\x";
      q += kHex[u >> 4];
      q += kHex[u & 0xf];
    } else {
      q += ch;
    }
  }
  q += '"';
  if (token.size() > kQuotedChars) q += "... (" + std::to_string(token.size()) + " characters)";
  return q;
}

bool LineReader::next_line(std::string& line) {
  if (!in_ || !std::getline(*in_, line)) return false;
  ++line_;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return true;
}

namespace {

bool is_sep(char c) { return c == ' ' || c == ',' || c == '\t'; }

// First token of a line, or false when the line holds none.
bool first_token(const std::string& line, std::string& token) {
  std::size_t i = 0;
  while (i < line.size() && is_sep(line[i])) ++i;
  if (i >= line.size()) return false;
  char q = line[i];
  if (q == '\'' || q == '"') {
    std::size_t j = i + 1;
    token.clear();
    while (j < line.size()) {
      if (line[j] == q) {
        if (j + 1 < line.size() && line[j + 1] == q) {  // doubled quote stands for itself
          token += q;
          j += 2;
          continue;
        }
        break;
      }
      token += line[j++];
    }
    return true;
  }
  std::size_t j = i;
  while (j < line.size() && !is_sep(line[j])) ++j;
  token = line.substr(i, j - i);
  return true;
}

}  // namespace

bool free_read(LineReader& r, std::string& token) {
  std::string line;
  while (r.next_line(line)) {
    if (first_token(line, token)) return true;
  }
  return false;
}

std::string free_read_required(LineReader& r, const std::string& what) {
  std::string token;
  if (!free_read(r, token))
    throw InputError(r.name() + ": input ended after line " + std::to_string(r.line_number()) +
                     " before " + what + " was read");
  return token;
}

bool parse_real(const std::string& token, double& value) {
  if (token.empty()) return false;
  std::string t = token;
  for (char& c : t)
    if (c == 'd' || c == 'D') c = 'E';
  // Only digits, signs, one point and an exponent belong to a number (no hex, no inf/nan).
  for (char c : t)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' ||
          c == 'E' || c == 'e'))
      return false;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool parse_int(const std::string& token, int& value) {
  if (token.empty()) return false;
  std::size_t i = (token[0] == '+' || token[0] == '-') ? 1 : 0;
  if (i == token.size()) return false;
  for (std::size_t j = i; j < token.size(); ++j)
    if (!std::isdigit(static_cast<unsigned char>(token[j]))) return false;
  errno = 0;
  long v = std::strtol(token.c_str(), nullptr, 10);
  if (errno == ERANGE || v < -2147483647L - 1 || v > 2147483647L) return false;
  value = static_cast<int>(v);
  return true;
}

namespace {

// Opens `path` for appending, which creates a missing file and leaves an existing one as it is;
// InputError naming `display_name` when it cannot be opened for writing.
void probe_writable(const std::filesystem::path& path, const std::string& display_name) {
  errno = 0;
  std::ofstream probe(path, std::ios::out | std::ios::app);
  if (!probe) {
    const int err = errno;
    throw InputError("cannot open " + display_name + " for writing" +
                     (err != 0 ? std::string(": ") + std::strerror(err) : std::string()));
  }
}

}  // namespace

ResultFile::~ResultFile() { discard(); }

std::filesystem::path ResultFile::pending_path() const {
  std::filesystem::path p = path_;
  p += kPendingSuffix;
  return p;
}

void ResultFile::open(const std::filesystem::path& path, const std::string& display_name) {
  namespace fs = std::filesystem;
  discard();
  std::error_code ec;
  fs::path dir = path.parent_path();
  if (!dir.empty() && !fs::is_directory(dir, ec))
    throw InputError("cannot open " + display_name + ": the folder " + dir.filename().string() +
                     " does not exist in the working directory");
  probe_writable(path, display_name);
  // The pending file must be creatable too: a read-only folder refuses it even when the file
  // itself is writable.  The probe removes only a pending file it created; one that is already
  // there (left by a run that was killed) is overwritten when this run writes.
  fs::path pending = path;
  pending += kPendingSuffix;
  const bool left_over = fs::exists(fs::symlink_status(pending, ec));
  probe_writable(pending, display_name + kPendingSuffix);
  if (!left_over) fs::remove(pending, ec);
  path_ = path;
  name_ = display_name;
  finished_ = false;
}

std::ostream& ResultFile::stream() {
  if (!os_) {
    os_ = std::make_unique<std::ofstream>(pending_path(), std::ios::out | std::ios::trunc);
    if (!*os_) throw InputError("cannot write " + name_);
  }
  return *os_;
}

void ResultFile::finish() {
  if (finished_) return;
  std::ostream& os = stream();
  os.flush();
  const bool written = static_cast<bool>(os);
  os_->close();
  if (!written || !*os_) throw InputError("cannot write " + name_);
  finished_ = true;
}

void ResultFile::replace() {
  std::error_code ec;
  std::filesystem::rename(pending_path(), path_, ec);
  if (ec) throw InputError("cannot replace " + name_ + ": " + ec.message());
  os_.reset();
  finished_ = false;
}

void ResultFile::discard() noexcept {
  if (!os_) return;
  os_.reset();  // closes the stream
  std::error_code ec;
  std::filesystem::remove(pending_path(), ec);
  finished_ = false;
}

void commit_results(Io& io) {
  ResultFile* const files[] = {&io.vi, &io.coeff, &io.sheet};
  try {
    for (ResultFile* f : files) f->finish();
    for (ResultFile* f : files) f->replace();
  } catch (...) {
    for (ResultFile* f : files) f->discard();
    throw;
  }
}

}  // namespace kvn
