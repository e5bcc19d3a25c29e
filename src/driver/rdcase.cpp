#include "driver/rdcase.h"

#include "driver/case_derive.h"
#include "shared/format.h"

namespace kvn::driver {

namespace {

// Where one of the 55 case values goes: a real or an integer field.
struct Slot {
  const char* name;
  double* real;
  int* integer;
};

void read_value(LineReader& r, const Slot& slot, int k) {
  std::string token;
  if (!free_read(r, token))
    throw InputError(r.name() + ": the file ends after line " + std::to_string(r.line_number()) +
                     " before value " + std::to_string(k) + " (" + slot.name + ")");
  bool ok = slot.real ? parse_real(token, *slot.real) : parse_int(token, *slot.integer);
  if (!ok)
    throw InputError(r.name() + ", line " + std::to_string(r.line_number()) + ": value " +
                     std::to_string(k) + " (" + slot.name + ") " + quote_token(token) + " is not " +
                     (slot.real ? "a number" : "a whole number"));
}

void skip_label(LineReader& r, const Slot& slot, int k) {
  std::string line;
  if (!r.next_line(line))
    throw InputError(r.name() + ": the file ends after line " + std::to_string(r.line_number()) +
                     " before the label of value " + std::to_string(k) + " (" + slot.name + ")");
}

void message(State& s, std::initializer_list<fmt::Item> items) {
  fmt::write_free(s.io.con(), items);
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
  // clang-format off
  const Slot slots[55] = {
      {"TAIR", &in.TAIR, nullptr},        {"TWS", &s.wind.TWS, nullptr},
      {"LMAST", &g.LMAST, nullptr},       {"SAILI", &g.SAILI, nullptr},
      {"HOISTJ", &in.HOISTJ, nullptr},    {"SAILJ", &g.SAILJ, nullptr},
      {"LP", &g.LP, nullptr},             {"HTACK", &g.HTACK, nullptr},
      {"HCLEW", &g.HCLEW, nullptr},       {"JPROF", nullptr, &g.JPROF},
      {"SHEETA", &g.SHEETA, nullptr},     {"CAMDIS", nullptr, &g.CAMDIS},
      {"TWCJ", &g.TWCJ, nullptr},         {"LSPR", &in.LSPR, nullptr},
      {"SWEEP", &in.SWEEP, nullptr},      {"ZSPR", &c.ZSPR, nullptr},
      {"LSHR", &in.LSHR, nullptr},        {"ZSHR", &s.flowm.ZSHR, nullptr},
      {"YCHP", &s.flowm.YCHP, nullptr},   {"SAILP", &g.SAILP, nullptr},
      {"HOISTM", &in.HOISTM, nullptr},    {"SAILE", &g.SAILE, nullptr},
      {"HW", &g.HW, nullptr},             {"TWCM", &g.TWCM, nullptr},
      {"HBOOM", &g.HBOOM, nullptr},       {"X1MAX", &c.X1MAX, nullptr},
      {"DMAST1", &g.DMAST1, nullptr},     {"DMAST2", &c.DMAST2, nullptr},
      {"AMAIN", &g.AMAIN, nullptr},       {"AWIND", &g.AWIND, nullptr},
      {"KM", &in.KM, nullptr},            {"KG", &in.KG, nullptr},
      {"BALLR", &in.BALLR, nullptr},      {"DISP", &g.W1, nullptr},
      {"CREW", &in.CREW, nullptr},        {"LOA", &c.LOA, nullptr},
      {"LWL", &c.LWL, nullptr},           {"BWL", &in.BWL, nullptr},
      {"BMAX", &g.BHALF, nullptr},        {"XBMAX", &in.XBMAX, nullptr},
      {"BDECK", &in.BDECK, nullptr},      {"TDRAFT", &g.TDRAFT, nullptr},
      {"TC", &c.TC, nullptr},             {"CM", &h.CM, nullptr},
      {"CROOT", &in.CROOT, nullptr},      {"CTIP", &in.CTIP, nullptr},
      {"VB", &c.VB, nullptr},             {"TWA", &c.TWA, nullptr},
      {"DELTA", &h.DELLIK, nullptr},      {"X1", &t.X(1), nullptr},
      {"X2", &t.X(2), nullptr},           {"X3", &t.X(3), nullptr},
      {"X4", &t.X(4), nullptr},           {"X3MIN", &t.X3MIN, nullptr},
      {"X4MIN", &t.X4MIN, nullptr},
  };
  // clang-format on
  for (int k = 1; k <= 55; ++k) {
    if (k > 1) skip_label(r, slots[k - 1], k);
    read_value(r, slots[k - 1], k);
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
  if (amin > g.AMAIN) {
    message(s, {"AMAIN cannot be less than", amin});
    IERR = 1;
    return;
  }
  double amax = g.SAILP * (g.HW + (2.0 / 3.0) * (g.SAILE - g.HW));
  if (g.AMAIN > amax) {
    message(s, {"AMAIN cannot be larger than", amax});
    IERR = 1;
    return;
  }

  // 8. Mainsail chord law, hoist, free mast length, windage lever, foot edges.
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

  // 10. Stations, mast, spreader, shroud, air, stability, hull, keel, deck, sheeting point.
  if (!derive_stations_and_hull(s, in)) {
    IERR = 1;
    return;
  }

  // 11. Wind profile, first heel and apparent wind, reference circulations, warning.
  if (!derive_wind(s, in)) {
    IERR = 1;
    return;
  }
}

}  // namespace kvn::driver
