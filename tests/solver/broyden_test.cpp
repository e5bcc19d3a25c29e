// The Broyden method on small systems with known roots, driven through its generic core.
#include <gtest/gtest.h>
#include <omp.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "solver/broyden_core.h"
#include "solver/broydn.h"

namespace kvn::solver {
namespace {

using broyden::kFailed;
using broyden::kOk;

// The solver stops when every |F(i)| < 2e-7; near a simple root x is then within about that
// divided by the smallest singular value of the Jacobian (1 or more in the systems below).
constexpr double kRootTol = 1e-6;

struct Solved {
  Sol X;
  int check = 99;
  int calls = 0;
};

template <typename Fn>
Solved run(int n, std::vector<double> x0, double stpmx, Fn fn) {
  auto s = make_state();
  Solved r;
  for (int i = 1; i <= n; ++i) r.X(i) = x0[i - 1];
  auto resid = [&](const Sol& x, Sol& f) {
    ++r.calls;
    fn(x, f);
  };
  broyden::solve(s->broyden, r.X, n, stpmx, resid, r.check);
  return r;
}

double largest_residual(int n, const Sol& x, auto fn) {
  Sol f;
  fn(x, f);
  double m = 0;
  for (int i = 1; i <= n; ++i) m = std::max(m, std::abs(f(i)));
  return m;
}

TEST(Broyden, ScaledRosenbrockSystem) {
  // F = (10 (x2 - x1^2), 1 - x1): single root (1, 1), from the classic start (-1.2, 1).
  auto fn = [](const Sol& x, Sol& f) {
    f(1) = 10.0 * (x(2) - x(1) * x(1));
    f(2) = 1.0 - x(1);
  };
  for (double stpmx : {1.0, 10.0, 100.0}) {
    SCOPED_TRACE(stpmx);
    const Solved r = run(2, {-1.2, 1.0}, stpmx, fn);
    EXPECT_EQ(r.check, kOk);
    EXPECT_NEAR(r.X(1), 1.0, kRootTol);
    EXPECT_NEAR(r.X(2), 1.0, kRootTol);
    EXPECT_LT(largest_residual(2, r.X, fn), 2e-7);
  }
}

TEST(Broyden, CoupledSystemOfFortyEquationsWithChosenRoot) {
  // F(i) = (x(i) - r(i)) (1 + 0.1 x(i)^2) + 0.2 sum_j sin(x(j) - r(j)) / n: root x = r, and the
  // Jacobian there is I + 0.2/n ones, well conditioned.
  const int n = 40;
  Sol root;
  for (int i = 1; i <= n; ++i) root(i) = std::sin(1.3 * i) + 0.01 * i;
  auto fn = [&](const Sol& x, Sol& f) {
    double c = 0;
    for (int j = 1; j <= n; ++j) c += std::sin(x(j) - root(j));
    for (int i = 1; i <= n; ++i) {
      f(i) = (x(i) - root(i)) * (1.0 + 0.1 * x(i) * x(i)) + 0.2 * c / n;
    }
  };
  const Solved r = run(n, std::vector<double>(n, 0.0), 10.0, fn);
  EXPECT_EQ(r.check, kOk);
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(r.X(i), root(i), kRootTol) << "i = " << i;
}

TEST(Broyden, RootWithSingularJacobianIsStillReached) {
  // F = (x1^2, x2 - 1): the Jacobian is singular at the root (0, 1); the iteration converges
  // linearly in x1 and stops once x1^2 < 2e-7.
  auto fn = [](const Sol& x, Sol& f) {
    f(1) = x(1) * x(1);
    f(2) = x(2) - 1.0;
  };
  const Solved r = run(2, {1.0, 3.0}, 10.0, fn);
  EXPECT_EQ(r.check, kOk);
  EXPECT_LT(std::abs(r.X(1)), std::sqrt(2e-7));
  EXPECT_NEAR(r.X(2), 1.0, kRootTol);
}

TEST(Broyden, StartAlreadySolvedReturnsWithoutJacobian) {
  auto fn = [](const Sol& x, Sol& f) {
    f(1) = x(1) - 2.0;
    f(2) = x(2) + 1e-8;
  };
  const Solved r = run(2, {2.0 + 1e-7, 0.0}, 10.0, fn);
  EXPECT_EQ(r.check, kOk);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.X(1), 2.0 + 1e-7);
  EXPECT_EQ(r.X(2), 0.0);
}

TEST(Broyden, SingularJacobianFactorisationFails) {
  // A residual that ignores one variable has a zero Jacobian column: at k = 1 (scale zero) or
  // at the last pivot.  The call fails at its first restart and leaves X at the start.
  // clang-format off
  const struct { const char* what; int ignored; } cases[] = {
    {"first column zero", 1},
    {"last column zero",  2},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto fn = [&](const Sol& x, Sol& f) {
      const double v = c.ignored == 1 ? x(2) : x(1);
      f(1) = v - 1.0;
      f(2) = v * v - 1.0 + 0.5;
    };
    const Solved r = run(2, {3.0, 4.0}, 10.0, fn);
    EXPECT_EQ(r.check, kFailed);
    EXPECT_EQ(r.X(1), 3.0);
    EXPECT_EQ(r.X(2), 4.0);
    EXPECT_EQ(r.calls, 3);  // the start and two Jacobian columns
  }
}

TEST(Broyden, LocalMinimumOfTheNormIsNoRoot) {
  // F = (x1^2 + 1, x2): |F| has its minimum 1 at x1 = 0 and no root; the gradient test finds
  // the minimum and the largest residual (1) is far above 2e-6: failure, near the minimum.
  auto fn = [](const Sol& x, Sol& f) {
    f(1) = x(1) * x(1) + 1.0;
    f(2) = x(2);
  };
  const Solved r = run(2, {1.0, 0.5}, 10.0, fn);
  EXPECT_EQ(r.check, kFailed);
  EXPECT_LT(std::abs(r.X(1)), 1e-3);
}

TEST(Broyden, ResidualUndefinedBeyondTheFullStep) {
  // F = sqrt(x) - 0.1 (not a number for x < 0): the full Newton step from x = 4 lands at -3.6
  // and the line search must back off instead of looping on NaN.  Root 0.01.
  auto fn = [](const Sol& x, Sol& f) { f(1) = std::sqrt(x(1)) - 0.1; };
  const Solved r = run(1, {4.0}, 10.0, fn);
  EXPECT_EQ(r.check, kOk);
  EXPECT_NEAR(r.X(1), 0.01, kRootTol);
}

TEST(Broyden, ResidualThatIsNotANumberNeverConverges) {
  // A NaN component must fail every tolerance test, whether it is there from the start or
  // appears after an accepted step (the line search is then cut at its smallest factor, and the
  // gradient test that follows divides by an f that is NaN).
  const double nan = std::nan("");
  struct Case {
    const char* what;
    int n;
    std::function<void(const Sol&, Sol&, int call)> fn;
  };
  // clang-format off
  const Case cases[] = {
    {"every component NaN", 3, [&](const Sol&, Sol& f, int) { f(1) = f(2) = f(3) = nan; }},
    {"one NaN among zeros", 3, [&](const Sol&, Sol& f, int) { f(1) = 0; f(2) = nan; f(3) = 0; }},
    // F = x^2 - 2 from x = 4: the start, the Jacobian column and the first step are finite (the
    // step is accepted, 9.25 -> about 2.3), every later residual is NaN.
    {"NaN after an accepted step", 1,
     [&](const Sol& x, Sol& f, int call) { f(1) = call <= 3 ? x(1) * x(1) - 2.0 : nan; }},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int call = 0;
    const Solved r = run(c.n, std::vector<double>(c.n, 4.0), 10.0,
                         [&](const Sol& x, Sol& f) { c.fn(x, f, ++call); });
    EXPECT_EQ(r.check, kFailed);
  }
}

TEST(Broyden, UpdateVectorSubtractsTheWholePredictedChange) {
  // w(i) = F(i) - Fold(i) - sum_j Q^T(j,i) t(j).  Component 1: F - Fold = 1 and two predicted
  // terms of 2^-54 each; their sum 2^-53 subtracted from 1 gives 1 - 2^-53, whereas subtracting
  // them one by one rounds back to 1 each time.  Component 2 lies under the noise level.
  auto s = make_state();
  BroydenWork& b = s->broyden;
  const double tiny = std::ldexp(1.0, -54);
  b.FVEC(1) = 1.5;
  b.Fold(1) = 0.5;
  b.FVEC(2) = 2.0;
  b.Fold(2) = 2.0 - 1e-12;
  b.QTQR(1, 1) = 1.0;
  b.QTQR(2, 1) = 1.0;
  b.QTQR(1, 2) = 0.0;
  b.QTQR(2, 2) = 0.0;
  b.t(1) = tiny;
  b.t(2) = tiny;
  const double expected = b.FVEC(1) - b.Fold(1) - (b.QTQR(1, 1) * b.t(1) + b.QTQR(2, 1) * b.t(2));
  ASSERT_NE(expected, b.FVEC(1) - b.Fold(1) - b.QTQR(1, 1) * b.t(1) - b.QTQR(2, 1) * b.t(2));
  EXPECT_TRUE(broyden::unpredicted_change(b, 2));
  EXPECT_EQ(b.w(1), expected);
  EXPECT_EQ(b.w(1), 1.0 - 2 * tiny);
  EXPECT_EQ(b.w(2), 0.0);

  // Every component under its noise level: no update.
  b.FVEC(1) = b.Fold(1) + 2 * tiny;
  EXPECT_FALSE(broyden::unpredicted_change(b, 2));
}

// The rank-one update as its rotations read when each is applied to whole rows: sweep one on
// rows (i, i+1) for i = k-1 down to 1 with rotations formed from t, the change of row 1, sweep
// two for i = 1 up to k-1 with rotations formed from R(i,i), R(i+1,i); R receives each rotation
// on its columns i..n, Q^T on all columns.
void rank_one_update_by_rows(BroydenWork& w, int n) {
  auto rotate = [&](int i, double a, double b) {
    const broyden::Rotation r = broyden::ROTATE(a, b);
    for (int j = i; j <= n; ++j) {
      const double y = w.RQR(i, j), v = w.RQR(i + 1, j);
      w.RQR(i, j) = r.c * y - r.s * v;
      w.RQR(i + 1, j) = r.s * y + r.c * v;
    }
    for (int j = 1; j <= n; ++j) {
      const double y = w.QTQR(i, j), v = w.QTQR(i + 1, j);
      w.QTQR(i, j) = r.c * y - r.s * v;
      w.QTQR(i + 1, j) = r.s * y + r.c * v;
    }
  };
  Sol& t = w.t;
  int k = 1;
  for (int i = n; i >= 2; --i) {
    if (t(i) != 0.0) {
      k = i;
      break;
    }
  }
  for (int i = k - 1; i >= 1; --i) {
    rotate(i, t(i), -t(i + 1));
    if (t(i) == 0.0) {
      t(i) = std::abs(t(i + 1));
    } else if (std::abs(t(i)) > std::abs(t(i + 1))) {
      const double q = t(i + 1) / t(i);
      t(i) = std::abs(t(i)) * std::sqrt(1.0 + q * q);
    } else {
      const double q = t(i) / t(i + 1);
      t(i) = std::abs(t(i + 1)) * std::sqrt(1.0 + q * q);
    }
  }
  for (int j = 1; j <= n; ++j) w.RQR(1, j) += t(1) * w.s(j);
  for (int i = 1; i <= k - 1; ++i) rotate(i, w.RQR(i, i), -w.RQR(i + 1, i));
}

TEST(Broyden, RankOneUpdateGivesEachElementTheOperationsOfTheRowRotations) {
  // QRUPDT applies the rotations column by column; every element of R and Q^T must come out
  // bit for bit as from the rotations applied to whole rows.  t with trailing zeros shortens the
  // sweeps (k < n); a zero inside t takes the rotation's a = 0 branch.
  // clang-format off
  const struct { const char* what; int n, k, zero_at; } cases[] = {
    {"one equation",           1,   1, 0},
    {"five, full sweeps",      5,   5, 0},
    {"124, full sweeps",       124, 124, 0},
    {"124, sweeps end at 70",  124, 70, 0},
    {"124, t(30) zero",        124, 124, 30},
    {"11, sweeps end at 2",    11,  2, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = make_state(), b = make_state();
    BroydenWork& w = a->broyden;
    for (int j = 1; j <= c.n; ++j) {
      for (int i = 1; i <= c.n; ++i) {
        w.RQR(i, j) = i <= j ? std::sin(0.37 * i + 1.91 * j) + (i == j ? 2.0 : 0.0) : 0.0;
        w.QTQR(i, j) = std::cos(0.53 * i - 0.29 * j);
      }
      w.t(j) = j <= c.k && j != c.zero_at ? std::sin(2.3 * j) + 0.1 : 0.0;
      w.s(j) = std::cos(1.7 * j) / 3.0;
    }
    b->broyden = w;
    rank_one_update_by_rows(b->broyden, c.n);
    // The kernels for any processor, and the wide ones where this processor has them.
    for (const bool wide : {false, true}) {
      if (wide && !broyden::wide_kernels()) continue;
      SCOPED_TRACE(wide ? "wide kernels" : "kernels for any processor");
      BroydenWork u = w;
      if (wide) {
        broyden::wide::QRUPDT(u, c.n);
      } else {
        broyden::generic::QRUPDT(u, c.n);
      }
      for (int j = 1; j <= c.n; ++j) {
        for (int i = 1; i <= c.n; ++i) {
          ASSERT_EQ(std::bit_cast<std::uint64_t>(u.RQR(i, j)),
                    std::bit_cast<std::uint64_t>(b->broyden.RQR(i, j)))
              << "R(" << i << "," << j << ")";
          ASSERT_EQ(std::bit_cast<std::uint64_t>(u.QTQR(i, j)),
                    std::bit_cast<std::uint64_t>(b->broyden.QTQR(i, j)))
              << "QT(" << i << "," << j << ")";
        }
      }
    }
  }
}

TEST(Broyden, WideKernelsGiveTheSameBits) {
  // The kernels with four numbers to a vector compute every number as those with two do: the
  // Householder QR, a whole update of the factors and the Newton step after it, for sizes that
  // fill the vectors and sizes that leave single columns over.
  if (!broyden::wide_kernels()) GTEST_SKIP() << "this processor has no AVX2";
  for (const int n : {1, 3, 9, 40, 123, 124}) {
    SCOPED_TRACE(n);
    auto s = make_state();
    BroydenWork& w = s->broyden;
    Sol x;
    for (int j = 1; j <= n; ++j) {
      for (int i = 1; i <= n; ++i) {
        w.RQR(i, j) = std::sin(0.37 * i + 1.91 * j) + (i == j ? 3.0 : 0.0);
      }
      x(j) = std::cos(0.7 * j);
      w.xold(j) = x(j) - 0.01 * std::sin(1.3 * j);
      w.FVEC(j) = std::sin(0.9 * j) / (1.0 + j);
      w.Fold(j) = std::cos(0.4 * j);
    }
    BroydenWork a = w, b = w;
    ASSERT_EQ(broyden::generic::QRDCMP(a, n), broyden::wide::QRDCMP(b, n));
    broyden::generic::form_QT(a, n);
    broyden::wide::form_QT(b, n);
    for (int i = 1; i <= n; ++i) {
      a.RQR(i, i) = a.d(i);
      b.RQR(i, i) = b.d(i);
      for (int j = 1; j < i; ++j) a.RQR(i, j) = b.RQR(i, j) = 0.0;
    }
    EXPECT_EQ(broyden::generic::update_factors(a, x, n), broyden::wide::update_factors(b, x, n));
    broyden::generic::newton_step(a, x, n);
    broyden::wide::newton_step(b, x, n);
    const std::pair<const char*, std::pair<const double*, const double*>> arrays[] = {
        {"R", {a.RQR.data(), b.RQR.data()}},   {"Q^T", {a.QTQR.data(), b.QTQR.data()}},
        {"p", {a.p.data(), b.p.data()}},       {"g", {a.g.data(), b.g.data()}},
        {"d", {a.d.data(), b.d.data()}},       {"c", {a.c.data(), b.c.data()}},
        {"t", {a.t.data(), b.t.data()}},       {"s", {a.s.data(), b.s.data()}},
        {"w", {a.w.data(), b.w.data()}},       {"xold", {a.xold.data(), b.xold.data()}},
        {"Fold", {a.Fold.data(), b.Fold.data()}}};
    for (const auto& [name, pair] : arrays) {
      const std::size_t size = name[0] == 'R' || name[0] == 'Q' ? Mat124::size : Sol::size;
      EXPECT_EQ(std::memcmp(pair.first, pair.second, sizeof(double) * size), 0) << name;
    }
  }
}

TEST(Broyden, DifferenceStepsOfTheJacobian) {
  // The Jacobian perturbs one variable at a time: by 1e-5 when |x| < 1e-5, else by 1e-5 |x|,
  // rounded to the step that x + h represents.
  const std::vector<double> x0 = {0.0, 3e-6, -250.0, 1.0 / 3.0};
  std::vector<std::vector<double>> seen;
  auto fn = [&](const Sol& x, Sol& f) {
    seen.push_back({x(1), x(2), x(3), x(4)});
    for (int i = 1; i <= 4; ++i) f(i) = x(i) - 10.0 * i + 0.1 * x(i) * x(i);
  };
  (void)run(4, x0, 10.0, fn);
  ASSERT_GE(seen.size(), 5u);
  for (int j = 0; j < 4; ++j) {
    SCOPED_TRACE(j);
    const double h = std::abs(x0[j]) * 1e-5 < 1e-10 ? 1e-5 : 1e-5 * std::abs(x0[j]);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(seen[1 + j][i], i == j ? x0[i] + h : x0[i]);
    }
  }
}

// A coupled system of n equations with root r, F(i) = (x(i) - r(i)) (1 + 0.1 x(i)^2) +
// 0.2 sum_j sin(x(j) - r(j) + 0.01 i j) / n, that the solver may also evaluate on several
// threads at once (the lane form writes nothing shared).
struct CoupledSystem {
  int n;
  Sol root;
  explicit CoupledSystem(int n_) : n(n_) {
    for (int i = 1; i <= n; ++i) root(i) = std::sin(1.3 * i) + 0.01 * i;
  }
  void operator()(const Sol& x, Sol& f) const {
    for (int i = 1; i <= n; ++i) {
      double c = 0;
      for (int j = 1; j <= n; ++j) c += std::sin(x(j) - root(j) + 0.01 * i * j);
      f(i) = (x(i) - root(i)) * (1.0 + 0.1 * x(i) * x(i)) + 0.2 * c / n;
    }
  }
  void operator()(const Sol& x, Sol& f, BroydenLane*) const { (*this)(x, f); }
};

TEST(Broyden, SameBitsOnEveryNumberOfThreads) {
  // The Jacobian's columns, the factorisation and the update spread over threads compute every
  // number as one thread does: the iterates, the status and the factors agree bit for bit.
  const int before = omp_get_max_threads();
  for (const int n : {1, 2, 9, 40, 124}) {
    SCOPED_TRACE(n);
    const CoupledSystem fn(n);
    auto solve_on = [&](int threads, std::unique_ptr<State>& s, Sol& x, int& check) {
      omp_set_num_threads(threads);
      s = make_state();
      for (int i = 1; i <= n; ++i) x(i) = 0.0;
      broyden::solve(s->broyden, x, n, 10.0, fn, check);
    };
    std::unique_ptr<State> s1, s4;
    Sol x1, x4;
    int check1 = 99, check4 = 98;
    solve_on(1, s1, x1, check1);
    solve_on(4, s4, x4, check4);
    EXPECT_EQ(check1, kOk);
    EXPECT_EQ(check4, check1);
    EXPECT_EQ(std::memcmp(x1.data(), x4.data(), sizeof(double) * Sol::size), 0);
    for (int j = 1; j <= n; ++j) {
      for (int i = 1; i <= n; ++i) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(s1->broyden.RQR(i, j)),
                  std::bit_cast<std::uint64_t>(s4->broyden.RQR(i, j)))
            << "R(" << i << "," << j << ")";
        ASSERT_EQ(std::bit_cast<std::uint64_t>(s1->broyden.QTQR(i, j)),
                  std::bit_cast<std::uint64_t>(s4->broyden.QTQR(i, j)))
            << "QT(" << i << "," << j << ")";
      }
    }
  }
  omp_set_num_threads(before);
}

TEST(Broyden, SingularJacobianFailsOnEveryNumberOfThreads) {
  // A residual that ignores one variable: its Jacobian column is zero, found at the first
  // reflection (variable 1), at a later one (variable 5) or at the last pivot (variable n).
  // Several threads fail as one does, with the same partial factorisation.
  const int before = omp_get_max_threads();
  for (const int n : {9, 40}) {
    for (const int ignored : {1, 5, n}) {
      SCOPED_TRACE(::testing::Message() << "n " << n << ", ignored " << ignored);
      struct Ignoring {
        int n, ignored;
        void operator()(const Sol& x, Sol& f) const {
          for (int i = 1; i <= n; ++i) {
            const int j = i == ignored ? (i % n) + 1 : i;
            f(i) = x(j) - 1.0 + 0.1 * x(j) * x(j) + 0.01 * i;
          }
        }
        void operator()(const Sol& x, Sol& f, BroydenLane*) const { (*this)(x, f); }
      } fn{n, ignored};
      std::unique_ptr<State> s[2];
      int check[2] = {99, 98};
      Sol x[2];
      for (int k = 0; k < 2; ++k) {
        omp_set_num_threads(k == 0 ? 1 : 4);
        s[k] = make_state();
        for (int i = 1; i <= n; ++i) x[k](i) = 0.5 * i;
        broyden::solve(s[k]->broyden, x[k], n, 10.0, fn, check[k]);
      }
      EXPECT_EQ(check[0], kFailed);
      EXPECT_EQ(check[1], kFailed);
      EXPECT_EQ(std::memcmp(x[0].data(), x[1].data(), sizeof(double) * Sol::size), 0);
      EXPECT_EQ(std::memcmp(s[0]->broyden.RQR.data(), s[1]->broyden.RQR.data(),
                            sizeof(double) * Mat124::size),
                0);
    }
  }
  omp_set_num_threads(before);
}

TEST(Broyden, SumOfSquaresSplitsLargeAndSmallComponents) {
  // The two partial sums add up to the plain sum of squares (here exactly, in binary fractions).
  Sol v;
  for (int i = 1; i <= 124; ++i) v(i) = (i % 7 == 0 ? 1024.0 : 0.125) * (i % 2 ? 1 : -1);
  double plain = 0;
  for (int i = 1; i <= 124; ++i) plain += v(i) * v(i);
  EXPECT_EQ(broyden::SUMSQF(v, 124), plain);
  // A system of fewer than 31 equations probes its last component instead.
  EXPECT_EQ(broyden::SUMSQF(v, 3), v(1) * v(1) + v(2) * v(2) + v(3) * v(3));
}

}  // namespace
}  // namespace kvn::solver
