// The number of threads changes no bit of a result: the objective of the example's start trim,
// evaluated twice from a fresh start (the first call of a run with its preliminary solve, then
// a warm one), on one thread and on several.
#include <gtest/gtest.h>
#include <omp.h>

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>

#include "driver/evaluation.h"
#include "driver/example_state.h"

namespace kvn::solver {
namespace {

// The example case read, at a start trim, ready for a sequence of evaluations.
class Evaluations {
 public:
  Evaluations() {
    EXPECT_EQ(example_.ierr, 0);
    TRIM& t = example_.s.trim;
    driver::testing::first_evaluation_trim(t);
    t.PHIBST = example_.s.geom.PHI;
    t.PHI0 = example_.s.geom.PHI;
  }

  // One evaluation on the given number of threads; the state is left for the next one.
  void evaluate(int threads, double& F, int& ISPIKE, int& IFLAG) {
    omp_set_num_threads(threads);
    example_.con.str("");
    driver::FMERIT(example_.s, ISPIKE, F, IFLAG);
  }
  State& s() { return example_.s; }
  std::string console() const { return example_.con.str(); }

 private:
  driver::testing::ExampleState example_;
};

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Every element of two fixed arrays, bit for bit; names the first element that differs.
template <typename A>
void expect_same(const char* what, const A& a, const A& b) {
  for (std::size_t k = 0; k < A::size; ++k) {
    if (bits(a.data()[k]) != bits(b.data()[k])) {
      ADD_FAILURE() << what << ": element " << k << " is " << a.data()[k] << " on one thread, "
                    << b.data()[k] << " on several";
      return;
    }
  }
}

void expect_same(const char* what, double a, double b) {
  EXPECT_EQ(bits(a), bits(b)) << what << ": " << a << " on one thread, " << b << " on several";
}

void expect_same_state(const State& a, const State& b) {
  expect_same("XSOL", a.trim.XSOL, b.trim.XSOL);
  expect_same("XSAVE", a.trim.XSAVE, b.trim.XSAVE);
  expect_same("XHEEL", a.trim.XHEEL, b.trim.XHEEL);
  expect_same("GAMM", a.span.GAMM, b.span.GAMM);
  expect_same("GAMJ", a.span.GAMJ, b.span.GAMJ);
  expect_same("PHI", a.geom.PHI, b.geom.PHI);
  expect_same("PHIBST", a.trim.PHIBST, b.trim.PHIBST);
  expect_same("FBEST", a.trim.FBEST, b.trim.FBEST);
  const CONST& ca = a.cnst;
  const CONST& cb = b.cnst;
  expect_same("FX", ca.FX, cb.FX);
  expect_same("FY", ca.FY, cb.FY);
  expect_same("HM", ca.HM, cb.HM);
  expect_same("PENALTY", ca.PENALTY, cb.PENALTY);
  expect_same("FYGAP", ca.FYGAP, cb.FYGAP);
  expect_same("FXHULL", ca.FXHULL, cb.FXHULL);
  expect_same("FYHULL", ca.FYHULL, cb.FYHULL);
  expect_same("FXSAIL", ca.FXSAIL, cb.FXSAIL);
  expect_same("FYSAIL", ca.FYSAIL, cb.FYSAIL);
  expect_same("ALFM", a.secres.ALFM, b.secres.ALFM);
  expect_same("ALFJ", a.secres.ALFJ, b.secres.ALFJ);
  expect_same("CLM", a.secres.CLM, b.secres.CLM);
  expect_same("CDM", a.secres.CDM, b.secres.CDM);
  expect_same("CLJ", a.secres.CLJ, b.secres.CLJ);
  expect_same("CDJ", a.secres.CDJ, b.secres.CDJ);
  // The solver's own work space: the residual and both factors of its last iteration.
  expect_same("FVEC", a.broyden.FVEC, b.broyden.FVEC);
  expect_same("RQR", a.broyden.RQR, b.broyden.RQR);
  expect_same("QTQR", a.broyden.QTQR, b.broyden.QTQR);
  EXPECT_EQ(a.trim.NCALL, b.trim.NCALL);
  EXPECT_EQ(a.trim.ISPMIN, b.trim.ISPMIN);
}

TEST(ThreadIdentity, ObjectiveOfTheExampleIsTheSameOnEveryThreadCount) {
  const int before = omp_get_max_threads();
  // Two and three threads split the 31 stations unevenly; eight is the usual machine.
  for (const int threads : {2, 3, 8}) {
    SCOPED_TRACE(threads);
    Evaluations one, several;
    for (int call = 1; call <= 2; ++call) {
      SCOPED_TRACE(call);
      double F1 = 0, Fn = 0;
      int spikes1 = -1, spikesn = -2, flag1 = -1, flagn = -2;
      one.evaluate(1, F1, spikes1, flag1);
      several.evaluate(threads, Fn, spikesn, flagn);
      ASSERT_EQ(flag1, driver::kFmeritOk);
      EXPECT_EQ(flagn, flag1);
      EXPECT_EQ(spikesn, spikes1);
      expect_same("F", F1, Fn);
      EXPECT_EQ(several.console(), one.console());
      expect_same_state(one.s(), several.s());
    }
  }
  omp_set_num_threads(before);
}

}  // namespace
}  // namespace kvn::solver
