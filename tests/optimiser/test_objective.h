// Test objectives for the optimisers: a function of the trim vector, with a call log, optional
// failures and spike counts, and the best-point bookkeeping the program's objective keeps
// (FBEST lowered on every strictly better successful value, ISPMIN with it).
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "optimiser/boxopt.h"

namespace kvn::testing {

struct TestObjective {
  std::function<double(const Vec4&)> value;
  std::function<bool(const Vec4&)> fails = [](const Vec4&) { return false; };
  std::function<int(const Vec4&)> spikes = [](const Vec4&) { return 0; };
  std::vector<Vec4> points;  // every evaluated X, in order

  int calls() const { return static_cast<int>(points.size()); }

  optimiser::Objective fn() {
    return [this](State& s, int& ISPIKE, double& F, int& IFLAG) {
      const Vec4 x = s.trim.X;
      points.push_back(x);
      ISPIKE = spikes(x);
      if (fails(x)) {
        F = 1.0;
        IFLAG = 1;
        return;
      }
      F = value(x);
      if (F < s.trim.FBEST) {
        s.trim.FBEST = F;
        if (ISPIKE < s.trim.ISPMIN) s.trim.ISPMIN = ISPIKE;
      }
    };
  }
};

inline Vec4 vec(double a, double b = 0, double c = 0, double d = 0) {
  Vec4 v;
  v(1) = a;
  v(2) = b;
  v(3) = c;
  v(4) = d;
  return v;
}

// A state with the program's EPS and the console captured in `out`.
struct OptimState {
  std::unique_ptr<State> sp = make_state();
  State& s = *sp;
  std::ostringstream out;
  OptimState() {
    s.cnst.EPS = std::ldexp(1.0, -50);
    s.io.out = &out;
    s.io.workdir = ".";
  }
};

}  // namespace kvn::testing
