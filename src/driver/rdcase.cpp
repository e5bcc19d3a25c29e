#include "driver/rdcase.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "driver/case_derive.h"
#include "shared/format.h"

namespace kvn::driver {

namespace {

// Where one of the 55 case values goes: a real or an integer field.
struct Slot {
  double* real;
  int* integer;
};

// "value 7 (LP)"
std::string value_label(int k) {
  return "value " + std::to_string(k) + " (" + case_value_name(k) + ")";
}

void read_value(LineReader& r, const Slot& slot, int k) {
  std::string token;
  if (!free_read(r, token))
    throw InputError(r.name() + ": the file ends after line " + std::to_string(r.line_number()) +
                     " before " + value_label(k));
  bool ok = slot.real ? parse_real(token, *slot.real) : parse_int(token, *slot.integer);
  if (!ok)
    throw InputError(r.name() + ", line " + std::to_string(r.line_number()) + ": " +
                     value_label(k) + " " + quote_token(token) + " is not " +
                     (slot.real ? "a number" : "a whole number"));
}

void skip_label(LineReader& r, int k) {
  std::string line;
  if (!r.next_line(line))
    throw InputError(r.name() + ": the file ends after line " + std::to_string(r.line_number()) +
                     " before the label of " + value_label(k));
}

void message(State& s, std::initializer_list<fmt::Item> items) {
  fmt::write_free(s.io.con(), items);
}

// The case values as read, by number (element 0 unused), for the refusals that name them.
using CaseValues = std::array<double, kCaseValues + 1>;

// The refusal of a derived quantity that is not finite: one record naming the case values it
// comes from, as read.  "no finite wind profile from TWS = 1E+300, LMAST = 13.2, HTACK = 1"
void refuse_not_finite(State& s, const char* what, const std::vector<CaseValue>& from,
                       const CaseValues& read) {
  std::string text = std::string("no finite ") + what + " from ";
  for (std::size_t i = 0; i < from.size(); ++i) {
    const int k = static_cast<int>(from[i]);
    if (i > 0) text += ", ";
    text += std::string(case_value_name(k)) + " = " + fmt::general(read[k]);
  }
  message(s, {text});
}

// Refuses the case at the first group of derived values that is not finite.
bool derived_finite(State& s, const CaseValues& read) {
  std::vector<double> values;
  for (const DerivedGroup& group : derived_groups()) {
    values.clear();
    group.values(s, values);
    if (std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); }))
      continue;
    refuse_not_finite(s, group.what, group.from, read);
    return false;
  }
  return true;
}

}  // namespace

void RDCASE(State& s, std::string& TITLE, int& IERR) {
  GEOM& g = s.geom;
  CONST& c = s.cnst;
  HULL& h = s.hull;
  TRIM& t = s.trim;
  CaseInput in;
  LineReader& r = s.io.casefile;

  // 1.
  IERR = 0;

  // 2. Three title lines: the first and third are skipped, the second is the title.
  std::string l1, l2, l3;
  if (!r.next_line(l1) || !r.next_line(l2) || !r.next_line(l3)) {
    message(s, {"Input file does not exist or is incomplete"});
    IERR = 1;
    return;
  }
  TITLE = l2.substr(0, 70);
  TITLE.resize(70, ' ');

  // 3. The 55 values, each after one label line (value 1 directly after the title lines).
  // In file order, value k in slots[k - 1] (the order of CaseValue).
  // clang-format off
  const Slot slots[kCaseValues] = {
      {&in.TAIR, nullptr},      {&s.wind.TWS, nullptr},   {&g.LMAST, nullptr},
      {&g.SAILI, nullptr},      {&in.HOISTJ, nullptr},    {&g.SAILJ, nullptr},
      {&g.LP, nullptr},         {&g.HTACK, nullptr},      {&g.HCLEW, nullptr},
      {nullptr, &g.JPROF},      {&g.SHEETA, nullptr},     {nullptr, &g.CAMDIS},
      {&g.TWCJ, nullptr},       {&in.LSPR, nullptr},      {&in.SWEEP, nullptr},
      {&c.ZSPR, nullptr},       {&in.LSHR, nullptr},      {&s.flowm.ZSHR, nullptr},
      {&s.flowm.YCHP, nullptr}, {&g.SAILP, nullptr},      {&in.HOISTM, nullptr},
      {&g.SAILE, nullptr},      {&g.HW, nullptr},         {&g.TWCM, nullptr},
      {&g.HBOOM, nullptr},      {&c.X1MAX, nullptr},      {&g.DMAST1, nullptr},
      {&c.DMAST2, nullptr},     {&g.AMAIN, nullptr},      {&g.AWIND, nullptr},
      {&in.KM, nullptr},        {&in.KG, nullptr},        {&in.BALLR, nullptr},
      {&g.W1, nullptr},         {&in.CREW, nullptr},      {&c.LOA, nullptr},
      {&c.LWL, nullptr},        {&in.BWL, nullptr},       {&g.BHALF, nullptr},
      {&in.XBMAX, nullptr},     {&in.BDECK, nullptr},     {&g.TDRAFT, nullptr},
      {&c.TC, nullptr},         {&h.CM, nullptr},         {&in.CROOT, nullptr},
      {&in.CTIP, nullptr},      {&c.VB, nullptr},         {&c.TWA, nullptr},
      {&h.DELLIK, nullptr},     {&t.X(1), nullptr},       {&t.X(2), nullptr},
      {&t.X(3), nullptr},       {&t.X(4), nullptr},       {&t.X3MIN, nullptr},
      {&t.X4MIN, nullptr},
  };
  // clang-format on
  CaseValues read{};
  for (int k = 1; k <= kCaseValues; ++k) {
    const Slot& slot = slots[k - 1];
    if (k > 1) skip_label(r, k);
    read_value(r, slot, k);
    read[k] = slot.real ? *slot.real : *slot.integer;
  }
  in.HOISTJ *= 0.01;
  in.HOISTM *= 0.01;

  // 4. Frame constants; checks 1 to 3.
  c.DEG = c.PI / 180.0;
  g.HB = g.HBOOM - g.HTACK;
  if (g.HBOOM - g.HTACK < 0.0) {
    message(s, {"HBOOM cannot be less than HTACK"});
    IERR = 1;
    return;
  }
  if ((g.HBOOM - g.HTACK) + g.SAILP > g.LMAST) {
    message(s, {"LMAST cannot be less than", (g.HBOOM - g.HTACK) + g.SAILP});
    IERR = 1;
    return;
  }
  if (g.SAILI > g.LMAST) {
    message(s, {"LMAST cannot be less than SAILI"});
    IERR = 1;
    return;
  }

  // 5. Angle conversions, deck height, default lower bounds, foretriangle and headsail.
  g.TWCM = g.TWCM * c.DEG;
  g.TWCJ = g.TWCJ * 4.0 * c.DEG;
  c.HDECK = g.HTACK + c.TC;
  if (t.X3MIN == 100.0) t.X3MIN = 0.03;
  if (t.X4MIN == 100.0) t.X4MIN = 0.05;
  derive_headsail(s, in);

  // 6. Check 4.
  if (g.CAMDIS < 1 || g.CAMDIS > 4) {
    message(s, {"CAMDIS must have the value 1, 2, 3 or 4"});
    IERR = 1;
    return;
  }

  // 7. Checks 5 and 6: the area lies between the end members of the chord-law family.
  g.EMHW = g.SAILE - g.HW;
  double amin = g.SAILP * (g.HW + 0.5002 * (g.SAILE - g.HW));
  double amax = g.SAILP * (g.HW + (2.0 / 3.0) * (g.SAILE - g.HW));
  if (!std::isfinite(amin) || !std::isfinite(amax)) {
    refuse_not_finite(s, "mainsail area bounds",
                      {CaseValue::SAILP, CaseValue::SAILE, CaseValue::HW}, read);
    IERR = 1;
    return;
  }
  if (amin > g.AMAIN) {
    message(s, {"AMAIN cannot be less than", amin});
    IERR = 1;
    return;
  }
  if (g.AMAIN > amax) {
    message(s, {"AMAIN cannot be larger than", amax});
    IERR = 1;
    return;
  }

  // 8. Mainsail chord law, hoist, free mast length, windage lever, foot edges; the derivation
  // refuses the values it would divide by (see RDCASE in rdcase.h for every refusal).
  if (!derive_mainsail(s, in)) {
    IERR = 1;
    return;
  }

  // 9. Check 7.
  double ratio = c.DMAST2 / g.DMAST1;
  if (ratio * ratio * ratio > 1.0) {
    message(s, {"DMAST2 can not be greater than DMAST1"});
    IERR = 1;
    return;
  }

  // 10. Stations, mast, spreader, shroud, air, stability, hull, keel, deck, sheeting point; the
  // derivation refuses the values it would divide by.
  if (!derive_stations_and_hull(s, in)) {
    IERR = 1;
    return;
  }

  // 11. Wind profile, first heel and apparent wind, reference circulations, warning.
  if (!derive_wind(s, in)) {
    IERR = 1;
    return;
  }

  // Derived values that are not finite, after every other refusal.
  if (!derived_finite(s, read)) {
    IERR = 1;
    return;
  }
}

}  // namespace kvn::driver
