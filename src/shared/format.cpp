/*
 * Turns edit-notation formats and item lists into fixed-width text records. Parser reads a format
 * once into a tree of Desc values, where groups nest. Writer walks that tree, taking the items in
 * order: it builds the current record in rec_ at column pos_ and appends each finished record,
 * with its newline, to out_. records() joins the two steps. fixed, expo and integer make single
 * fields, both for outside callers and for Writer's field(); general makes the numbers of a free
 * record.
 */
#include "shared/format.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace kvn::fmt {

namespace {

std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

std::string pad_left(const std::string& s, int w) {
  // A text wider than its field gives w asterisks: "123.4" at w = 4 becomes "****".
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// One parsed edit descriptor.
struct Desc {
  // The meaning of w depends on kind. For F and E, d is the digit count; repeat is the count
  // written before the descriptor.
  enum Kind { A, F, E, I, X, T, TR, SP, SS, Slash, Group } kind;
  int w = 0;  // width (A without width: -1); X count; T column; TR count
  int d = 0;
  int repeat = 1;
  std::vector<Desc> group;  // for Group
};

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  std::vector<Desc> parse() {
    skip();
    // The outer parentheses are optional. When the format opens with one, the list must close with
    // ")" and nothing but blanks or commas may follow.
    bool paren = peek() == '(';
    if (paren) ++p_;
    std::vector<Desc> out = list(paren);
    skip();
    if (p_ != s_.size()) fail("unexpected text");
    return out;
  }

 private:
  std::string_view s_;
  std::size_t p_ = 0;

  [[noreturn]] void fail(const char* what) const {
    throw std::logic_error(std::string("bad format \"") + std::string(s_) + "\": " + what);
  }
  void skip() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == ',')) ++p_;
  }
  // Upper-casing here makes descriptor letters case-insensitive. At the end of the text this
  // returns '\0', which no descriptor matches.
  char peek() const { return p_ < s_.size() ? static_cast<char>(std::toupper(s_[p_])) : '\0'; }
  bool digit() const { return p_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p_])); }
  int number() {
    if (!digit()) fail("number expected");
    int n = 0;
    while (digit()) n = n * 10 + (s_[p_++] - '0');
    return n;
  }

  // Blanks and commas between items are skipped. until_paren decides whether the list must end at
  // ")" (a group or a parenthesised format) or at the end of the text.
  std::vector<Desc> list(bool until_paren) {
    std::vector<Desc> out;
    for (;;) {
      skip();
      if (p_ >= s_.size()) {
        if (until_paren) fail("missing )");
        return out;
      }
      if (s_[p_] == ')') {
        if (!until_paren) fail("unbalanced )");
        ++p_;
        return out;
      }
      out.push_back(item());
    }
  }

  Desc item() {
    int rep = 1;
    bool has_rep = false;
    // A leading number is a repeat count for every kind except X, where it becomes the blank
    // count: "3X" gives w = 3, repeat = 1.
    if (digit()) {
      rep = number();
      has_rep = true;
    }
    Desc d{};
    d.repeat = rep;
    char c = peek();
    if (c == '(') {
      ++p_;
      d.kind = Desc::Group;
      d.group = list(true);
      return d;
    }
    if (c == '/') {
      ++p_;
      d.kind = Desc::Slash;
      return d;
    }
    ++p_;
    switch (c) {
      case 'A':
        d.kind = Desc::A;
        // A bare A stores w = -1, which field() reads as "write the text at its own length".
        d.w = digit() ? number() : -1;
        return d;
      case 'F':
      case 'E':
        d.kind = c == 'F' ? Desc::F : Desc::E;
        d.w = number();
        if (peek() != '.') fail("'.' expected");
        ++p_;
        d.d = number();
        return d;
      case 'I':
        d.kind = Desc::I;
        d.w = number();
        return d;
      case 'X':
        if (!has_rep) fail("X needs a count");
        d.kind = Desc::X;
        d.w = rep;
        d.repeat = 1;
        return d;
      case 'T':
        if (peek() == 'R') {
          ++p_;
          d.kind = Desc::TR;
        } else {
          d.kind = Desc::T;
        }
        d.w = number();
        return d;
      case 'S':
        if (peek() == 'P') {
          ++p_;
          d.kind = Desc::SP;
        } else {
          // A plain S and SS both switch the plus sign off.
          if (peek() == 'S') ++p_;
          d.kind = Desc::SS;
        }
        return d;
      default:
        fail("unknown descriptor");
    }
  }
};

// Writes items through a descriptor list into records.
class Writer {
 public:
  Writer(const Item* begin, const Item* end) : items_(begin), end_(end) {}

  std::string run(const std::vector<Desc>& descs) {
    bool any_data = has_data(descs);
    for (;;) {
      // The loop stops when a data descriptor found no item, when all items are used, or when the
      // format has no data descriptor, since reapplying it would then never consume anything. For
      // example, "F8.2" with three items writes one value per pass and gives three records.
      bool stop = apply(descs);
      if (stop || items_ == end_ || !any_data) break;
      end_record();  // format reversion: items left at the end of the format
    }
    // The last record is always ended. So an item list that is empty at the first data descriptor
    // still yields one empty line.
    end_record();
    return out_;
  }

 private:
  const Item* items_;
  const Item* end_;
  std::string rec_;
  std::size_t pos_ = 0;
  bool plus_ = false;
  std::string out_;

  static bool has_data(const std::vector<Desc>& ds) {
    for (const Desc& d : ds) {
      if (d.kind == Desc::A || d.kind == Desc::F || d.kind == Desc::E || d.kind == Desc::I)
        return true;
      if (d.kind == Desc::Group && has_data(d.group)) return true;
    }
    return false;
  }

  void end_record() {
    out_ += rec_;
    out_ += '\n';
    rec_.clear();
    pos_ = 0;
  }

  void put(const std::string& s) {
    // A T or X that moved past the end is padded with blanks first. A T that moved back
    // overwrites: rec_ "abcdef" with pos_ 2 and "XY" becomes "abXYef".
    if (rec_.size() < pos_) rec_.append(pos_ - rec_.size(), ' ');
    rec_.replace(pos_, std::min(s.size(), rec_.size() - pos_), s);
    pos_ += s.size();
  }

  // Returns true when a data descriptor found no item left (the record ends there).
  bool apply(const std::vector<Desc>& ds) {
    for (const Desc& d : ds) {
      for (int r = 0; r < d.repeat; ++r) {
        switch (d.kind) {
          case Desc::Group:
            if (apply(d.group)) return true;
            break;
          case Desc::Slash:
            end_record();
            break;
          case Desc::X:
          case Desc::TR:
            // These only move the column. Trailing X or TR with no later field leaves no blanks in
            // the record.
            pos_ += static_cast<std::size_t>(d.w);
            break;
          case Desc::T:
            // T columns count from 1, so T1 (and T0) return to the record's start.
            pos_ = static_cast<std::size_t>(d.w > 0 ? d.w - 1 : 0);
            break;
          case Desc::SP:
            plus_ = true;
            break;
          case Desc::SS:
            plus_ = false;
            break;
          default:
            // Running out of items ends the pass here. The true result passes up through every
            // enclosing group (see the Group case).
            if (items_ == end_) return true;
            put(field(d, *items_++));
        }
      }
    }
    return false;
  }

  std::string field(const Desc& d, const Item& it) const {
    if (d.kind == Desc::A) {
      const std::string_view* s = std::get_if<std::string_view>(&it.v);
      if (!s) throw std::logic_error("A descriptor given a number");
      if (d.w < 0) return std::string(*s);
      if (static_cast<int>(s->size()) >= d.w) return std::string(s->substr(0, d.w));
      return std::string(static_cast<std::size_t>(d.w) - s->size(), ' ') + std::string(*s);
    }
    if (std::holds_alternative<std::string_view>(it.v))
      throw std::logic_error("numeric descriptor given a text");
    if (d.kind == Desc::I) {
      long long n = std::holds_alternative<long long>(it.v)
                        ? std::get<long long>(it.v)
                        : static_cast<long long>(std::get<double>(it.v));
      return integer(n, d.w, plus_);
    }
    double x = std::holds_alternative<double>(it.v) ? std::get<double>(it.v)
                                                     : static_cast<double>(std::get<long long>(it.v));
    return d.kind == Desc::F ? fixed(x, d.w, d.d, plus_) : expo(x, d.w, d.d, plus_);
  }
};

}  // namespace

std::string fixed(double x, int w, int d, bool plus) {
  // A non-finite value is written as a word, right-aligned, or as asterisks when the word is too
  // wide.
  if (!std::isfinite(x)) return pad_left(std::isnan(x) ? "NaN" : (x > 0 ? "Infinity" : "-Infinity"), w);
  char buf[512];
  // The digits come from the magnitude, while the sign comes from signbit, so -0.0 keeps its
  // minus. For example, fixed(-0.5, 4, 2) makes "-0.50", which is too wide, so it becomes "-.50".
  std::snprintf(buf, sizeof buf, "%.*f", d, std::fabs(x));
  std::string digits(buf);
  bool neg = std::signbit(x);
  // A magnitude below 1 drops its leading zero when the field has no room for it.
  std::string sign = neg ? "-" : (plus ? "+" : "");
  std::string s = sign + digits;
  if (static_cast<int>(s.size()) > w && digits.size() > 1 && digits[0] == '0' && digits[1] == '.')
    s = sign + digits.substr(1);
  return pad_left(s, w);
}

std::string expo(double x, int w, int d, bool plus) {
  if (!std::isfinite(x)) return pad_left(std::isnan(x) ? "NaN" : (x > 0 ? "Infinity" : "-Infinity"), w);
  bool neg = std::signbit(x);
  double a = std::fabs(x);
  int e = 0;
  std::string mant;
  if (a == 0.0) {
    mant = std::string(static_cast<std::size_t>(d), '0');
  } else {
    // Mantissa 0.d1d2...dd with d1 != 0: round a / 10^e to d digits.
    char buf[64];
    // A precision of d - 1 after the point gives d significant digits. For 1234.5 with d = 3,
    // "1.23e+03" gives mantissa "123" and e = 4, so the result is ".123E+04".
    std::snprintf(buf, sizeof buf, "%.*e", d > 0 ? d - 1 : 0, a);
    // buf is "D.DDDDe+XX"
    std::string b(buf);
    std::size_t epos = b.find('e');
    std::string ds;
    for (std::size_t i = 0; i < epos; ++i)
      if (b[i] != '.') ds += b[i];
    e = std::atoi(b.c_str() + epos + 1) + 1;
    // With d = 0 the mantissa is empty and only the point and exponent remain.
    if (d == 0) ds.clear();
    mant = ds;
  }
  std::string exps;
  int ae = std::abs(e);
  char eb[16];
  // Exponents from 100 to 999 drop the letter E to keep the field width: e = -100 is written
  // "-100". Beyond 999 the field is asterisks.
  if (ae <= 99) {
    std::snprintf(eb, sizeof eb, "E%c%02d", e < 0 ? '-' : '+', ae);
  } else if (ae <= 999) {
    std::snprintf(eb, sizeof eb, "%c%03d", e < 0 ? '-' : '+', ae);
  } else {
    return stars(w);
  }
  exps = eb;
  std::string sign = neg ? "-" : (plus ? "+" : "");
  std::string body = "." + mant + exps;
  std::string s = sign + "0" + body;
  // The leading zero is kept only when the field has room for it.
  if (static_cast<int>(s.size()) > w) s = sign + body;
  return pad_left(s, w);
}

std::string integer(long long n, int w, bool plus) {
  std::string s = std::to_string(n < 0 ? -n : n);
  if (n < 0)
    s = "-" + s;
  else if (plus)
    s = "+" + s;
  return pad_left(s, w);
}

std::string general(double x) {
  if (!std::isfinite(x)) return std::isnan(x) ? "NaN" : (x > 0 ? "Infinity" : "-Infinity");
  char buf[64];
  // This gives up to ten significant digits with trailing zeros removed. Exponent form is used
  // only for very small or large magnitudes: 0.5 gives "0.5", 1e10 gives "1E+10".
  std::snprintf(buf, sizeof buf, "%.10G", x);
  return buf;
}

std::string records(std::string_view format, std::initializer_list<Item> items) {
  std::vector<Desc> descs = Parser(format).parse();
  return Writer(items.begin(), items.end()).run(descs);
}

void write(std::ostream& os, std::string_view format, std::initializer_list<Item> items) {
  os << records(format, items);
  // The stream is flushed after each write.
  os.flush();
}

std::string free_record(std::initializer_list<Item> items) {
  // Texts are appended as they are. A number gets a separating blank unless one is already there,
  // so ("X=", 2) gives " X= 2".
  std::string s = " ";
  for (const Item& it : items) {
    if (const std::string_view* t = std::get_if<std::string_view>(&it.v)) {
      s += *t;
      continue;
    }
    if (s.back() != ' ') s += ' ';
    if (const long long* n = std::get_if<long long>(&it.v))
      s += std::to_string(*n);
    else
      s += general(std::get<double>(it.v));
  }
  // With no items the leading blank is dropped, which leaves an empty line.
  if (items.size() == 0) s.clear();
  return s + "\n";
}

void write_free(std::ostream& os, std::initializer_list<Item> items) {
  os << free_record(items);
  os.flush();
}

}  // namespace kvn::fmt
