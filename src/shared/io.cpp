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

void ResultFile::open(const std::filesystem::path& path, const std::string& display_name) {
  std::error_code ec;
  std::filesystem::path dir = path.parent_path();
  if (!dir.empty() && !std::filesystem::is_directory(dir, ec))
    throw InputError("cannot open " + display_name + ": the folder " + dir.filename().string() +
                     " does not exist in the working directory");
  // Opening for appending creates a missing file and leaves an existing one as it is.
  errno = 0;
  std::ofstream probe(path, std::ios::out | std::ios::app);
  if (!probe) {
    const int err = errno;
    throw InputError("cannot open " + display_name + " for writing" +
                     (err != 0 ? std::string(": ") + std::strerror(err) : std::string()));
  }
  path_ = path;
  name_ = display_name;
  os_.reset();
}

std::ostream& ResultFile::stream() {
  if (!os_) {
    os_ = std::make_unique<std::ofstream>(path_, std::ios::out | std::ios::trunc);
    if (!*os_) throw InputError("cannot write " + name_);
  }
  return *os_;
}

void ResultFile::finish() {
  if (!os_) return;
  os_->flush();
  if (!*os_) throw InputError("cannot write " + name_);
}

}  // namespace kvn
