// Fixed-width text records in edit notation, and the free record.
//
// A format is written as in the result-file layouts, with or without its parentheses:
//   Aw  text right-aligned in w columns (its leftmost w characters when longer)
//   A   text at its own length
//   Fw.d, Ew.d  fixed-point and exponent form, right-aligned in w columns; a value too wide for
//               its field fills the field with asterisks
//   Iw  integer right-aligned in w columns
//   nX  n blanks;  Tc  continue at column c;  TRn  move n columns right
//   SP  print a plus sign on positive numbers (SS or S switch it off again)
//   /   end the record and start a new one
// A repeat count may stand before a descriptor or a parenthesised group: 4F10.6, 2(A3,I2).
// A record ends at the first data descriptor that finds no item left; when items are left at the
// end of the format, a new record starts and the format is used again from its beginning.
//
// A free record is one leading blank and then its items: texts as they are, numbers each in a
// general form preceded by one blank (none when the record already ends in a blank).
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

namespace kvn::fmt {

// One item of a record: a real, an integer or a text.
struct Item {
  std::variant<double, long long, std::string_view> v;
  Item(double d) : v(d) {}
  Item(int i) : v(static_cast<long long>(i)) {}
  Item(long long i) : v(i) {}
  Item(const char* s) : v(std::string_view(s)) {}
  Item(std::string_view s) : v(s) {}
  Item(const std::string& s) : v(std::string_view(s)) {}
};

// The records that `format` makes of `items`, each ended by a newline.
std::string records(std::string_view format, std::initializer_list<Item> items);

// Writes those records to `os`.
void write(std::ostream& os, std::string_view format, std::initializer_list<Item> items);

// One free record (with its newline); with no items it is an empty line.
std::string free_record(std::initializer_list<Item> items);
void write_free(std::ostream& os, std::initializer_list<Item> items);

// Single fields, for callers that build a record piece by piece.
std::string fixed(double x, int w, int d, bool plus = false);     // Fw.d
std::string expo(double x, int w, int d, bool plus = false);      // Ew.d
std::string integer(long long n, int w, bool plus = false);       // Iw
std::string general(double x);                                    // number of a free record

}  // namespace kvn::fmt
