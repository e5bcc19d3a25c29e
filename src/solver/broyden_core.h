// Globally convergent Broyden method for a square system F(X) = 0 of n <= 124 equations, written
// once for any residual: BROYDN drives it with the 124 lifting-line equations, tests with small
// systems of known roots.
//
// The method: a forward-difference Jacobian factored by Householder QR at every restart, rank-one
// updates of the QR factors between restarts, and a backtracking line search on f = 0.5 |F|^2
// with quadratic and cubic interpolation.  All storage is the fixed work space BroydenWork (only
// its leading n entries, and the leading n x n blocks of its matrices, are used); nothing is
// allocated and nothing is printed.  The statuses are those of BROYDN (kBroydenOk, kBroydenFailed).
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <type_traits>

#include "shared/threads.h"
#include "solver/broyden_work.h"

namespace kvn::solver::broyden {

constexpr int kOk = 0;
constexpr int kFailed = -1;

// Converged when every |F(i)| is below this.
constexpr double kResidualTol = 2e-7;
constexpr int kMaxIterations = 200;
// Relative step below which the iteration has stalled; also the numerator of the smallest
// line-search factor.
constexpr double kStepTol = 1e-10;
// Spurious convergence: relative gradient of f below this is a local minimum of f, not a root;
// it is still accepted when the largest residual component is below kLooseResidualTol.
constexpr double kGradTol = 1e-8;
constexpr double kLooseResidualTol = 2e-6;
// Armijo sufficient-decrease factor, and the bounds of every backtracking reduction.
constexpr double kAlpha = 1e-6;
constexpr double kMaxReduction = 0.5;
constexpr double kMinReduction = 0.1;
// Forward-difference step relative to |X(j)|, and the step below which kDiffStep is used as is.
constexpr double kDiffStep = 1e-5;
constexpr double kDiffStepFloor = 1e-10;
// Relative noise level under which a component of the Broyden update is dropped.
constexpr double kUpdateNoise = 1e-10;
// Components larger than this multiple of the smallest probe magnitude are summed apart.
constexpr double kSplitFactor = 100.0;

// Sum of squares of v(1..n) in two partial sums (large components first, then the rest, each in
// index order), which keeps the small components from vanishing in a sum dominated by a few
// large ones.  The probe components are 2, 16 and 31 (the last station of each sail's first
// quarter); for a system of fewer than 31 equations the probes are clamped to n.
inline double SUMSQF(const Sol& v, int n) {
  const double tau =
      kSplitFactor * std::min({std::abs(v(std::min(2, n))), std::abs(v(std::min(16, n))),
                               std::abs(v(std::min(31, n)))});
  double big = 0, small = 0;
  for (int i = 1; i <= n; ++i) {
    const double sq = v(i) * v(i);
    if (std::abs(v(i)) > tau) {
      big += sq;
    } else {
      small += sq;
    }
  }
  return big + small;
}

// Largest of term(1..n) (each term >= 0), or NaN as soon as one term is not a number: std::max
// would drop it, and a residual that is not a number must never pass a tolerance test (every
// test "largest < tol" is false for NaN).
template <typename Term>
double largest(int n, Term term) {
  double m = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double v = term(i);
    if (std::isnan(v)) return v;
    m = std::max(m, v);
  }
  return m;
}

// Reflection k of the Householder QR of A = b.RQR: scales column k from its diagonal down,
// turns it into the reflection vector and sets c(k) and d(k).  Returns false when that part of
// the column is zero (the matrix is singular).
inline bool householder_vector(BroydenWork& b, int n, int k) {
  Mat124& A = b.RQR;
  double scale = 0.0;
  for (int i = k; i <= n; ++i) scale = std::max(scale, std::abs(A(i, k)));
  if (scale == 0.0) {
    b.c(k) = 0.0;
    b.d(k) = 0.0;
    return false;
  }
  for (int i = k; i <= n; ++i) A(i, k) /= scale;
  double sum = 0.0;
  for (int i = k; i <= n; ++i) sum += A(i, k) * A(i, k);
  const double sigma = A(k, k) < 0.0 ? -std::sqrt(sum) : std::sqrt(sum);
  A(k, k) += sigma;
  b.c(k) = sigma * A(k, k);
  b.d(k) = -scale * sigma;
  return true;
}

// The kernels over the factors, twice: for any processor (two numbers to a vector, SSE2 on
// x86-64), and on x86-64 for processors with AVX2 (four), which take about a third less time
// for the update of the factors that the leader computes alone between residuals.  AVX2 without
// FMA: a fused multiply-add rounds once where a multiply and an add round twice, and would change
// the results.  Each call below takes the wide kernels where the processor has them.
#if defined(__x86_64__) && defined(__GNUC__)
#define KVN_WIDE_KERNELS 1
#else
#define KVN_WIDE_KERNELS 0
#endif

namespace generic {
#define KVN_KERNEL_WIDTH 2
#include "solver/broyden_kernels.inc"
#undef KVN_KERNEL_WIDTH
}  // namespace generic

#if KVN_WIDE_KERNELS
#pragma GCC push_options
#pragma GCC target("avx2")
namespace wide {
#define KVN_KERNEL_WIDTH 4
#include "solver/broyden_kernels.inc"
#undef KVN_KERNEL_WIDTH
}  // namespace wide
#pragma GCC pop_options
#else
namespace wide = generic;  // no wider build here: the same kernels
#endif

using namespace generic;

// Whether this processor runs the wide kernels.
inline bool wide_kernels() {
#if KVN_WIDE_KERNELS
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// The kernels for this processor: reflect, QRDCMP and form_QT, update_factors and newton_step.
inline void reflect_here(const Mat124& R, double ck, int n, int k, Mat124& M, int c0, int c1) {
  if (wide_kernels()) {
    wide::reflect(R, ck, n, k, M, c0, c1);
  } else {
    generic::reflect(R, ck, n, k, M, c0, c1);
  }
}
inline bool QRDCMP_here(BroydenWork& b, int n) {
  return wide_kernels() ? wide::QRDCMP(b, n) : generic::QRDCMP(b, n);
}
inline void form_QT_here(BroydenWork& b, int n) {
  if (wide_kernels()) {
    wide::form_QT(b, n);
  } else {
    generic::form_QT(b, n);
  }
}
inline bool update_factors_here(BroydenWork& b, const Sol& X, int n) {
  return wide_kernels() ? wide::update_factors(b, X, n) : generic::update_factors(b, X, n);
}
inline void newton_step_here(BroydenWork& b, const Sol& X, int n) {
  if (wide_kernels()) {
    wide::newton_step(b, X, n);
  } else {
    generic::newton_step(b, X, n);
  }
}

// Per-call state of the iteration that the line search shares with the main loop.
struct Iter {
  double f = 0, fold = 0, stpmax = 0;
  bool nondescent = false;
};

// Backtracking line search from xold along p (scaled down to stpmax when longer) on f.  Sets
// CHECK = kOk when the sufficient decrease f <= fold + kAlpha lambda slope was reached (X, F, f of
// the accepted point), kFailed when the factor fell below its floor (X = xold; F and f those of
// the rejected trial) or when p is no descent direction (nondescent set; X, F, f unchanged).
template <typename Resid>
void LNSRCH(BroydenWork& b, Sol& X, int n, Iter& it, Resid& resid, int& CHECK) {
  Sol& p = b.p;
  double norm = 0.0;
  for (int i = 1; i <= n; ++i) norm += p(i) * p(i);
  norm = std::sqrt(norm);
  if (norm > it.stpmax) {
    for (int i = 1; i <= n; ++i) p(i) *= it.stpmax / norm;
  }
  double slope = 0.0;
  for (int i = 1; i <= n; ++i) slope += b.g(i) * p(i);
  // A slope that is not negative (or not a number) gives no descent along p.
  if (!(slope < 0.0)) {
    it.nondescent = true;
    CHECK = kFailed;
    return;
  }
  CHECK = kOk;
  double test = 0.0;
  for (int i = 1; i <= n; ++i) {
    test = std::max(test, std::abs(p(i)) / std::max(std::abs(b.xold(i)), 1.0));
  }
  const double alamin = kStepTol / test;
  double alam = 1.0, alam2 = 0.0, f2 = 0.0;
  bool first = true;
  for (;;) {
    for (int i = 1; i <= n; ++i) X(i) = b.xold(i) + alam * p(i);
    resid(X, b.FVEC);
    it.f = 0.5 * SUMSQF(b.FVEC, n);
    if (alam < alamin) {
      for (int i = 1; i <= n; ++i) X(i) = b.xold(i);
      CHECK = kFailed;
      return;
    }
    if (it.f <= it.fold + kAlpha * alam * slope) return;
    double tmplam;
    if (first) {
      tmplam = -slope / (2.0 * (it.f - it.fold - slope));
      first = false;
    } else {
      const double rhs1 = it.f - it.fold - alam * slope;
      const double rhs2 = f2 - it.fold - alam2 * slope;
      const double a = (rhs1 / (alam * alam) - rhs2 / (alam2 * alam2)) / (alam - alam2);
      const double bb =
          (-alam2 * rhs1 / (alam * alam) + alam * rhs2 / (alam2 * alam2)) / (alam - alam2);
      if (a == 0.0) {
        tmplam = -slope / (2.0 * bb);
      } else {
        const double disc = bb * bb - 3.0 * a * slope;
        if (disc < 0.0) {
          tmplam = kMaxReduction * alam;
        } else if (bb <= 0.0) {
          tmplam = (-bb + std::sqrt(disc)) / (3.0 * a);
        } else {
          tmplam = -slope / (bb + std::sqrt(disc));
        }
      }
      // fmin: a trial value that is not a number (from a residual that is not finite) falls
      // back to the cap, so the search keeps shrinking instead of looping on NaN.
      tmplam = std::fmin(tmplam, kMaxReduction * alam);
    }
    alam2 = alam;
    f2 = it.f;
    alam = std::fmax(tmplam, kMinReduction * alam);
  }
}

// A residual that can also be evaluated on a thread of its own: resid(x, f, &lane) writes f and
// nothing shared but the lane's scratch, so that several threads may call it at once, and
// resid(x, f, nullptr) is the plain residual computed on the calling thread alone.
template <typename Resid>
concept LaneResidual = requires(Resid& resid, const Sol& x, Sol& f, BroydenLane* lane) {
  resid(x, f, lane);
};

// Column j of the forward-difference Jacobian into b.RQR, from the residual b.FVEC at x: the step
// h = kDiffStep |x(j)| (kDiffStep when that is below kDiffStepFloor), replaced by the step that
// x(j) + h actually represents; f receives the residual at the perturbed point, evaluated by
// eval(x, f); x(j) is restored exactly.
template <typename Eval>
void jacobian_column(BroydenWork& b, int n, int j, Sol& x, Sol& f, Eval&& eval) {
  const double temp = x(j);
  double h = kDiffStep * std::abs(temp);
  if (h < kDiffStepFloor) h = kDiffStep;
  x(j) = temp + h;
  h = x(j) - temp;
  eval(x, f);
  x(j) = temp;
  for (int i = 1; i <= n; ++i) b.RQR(i, j) = (f(i) - b.FVEC(i)) / h;
}

// The forward-difference Jacobian at X into b.RQR.  With a team, the columns are its tasks, each
// thread working on its own lane's copy of X; the last column is evaluated by the plain residual,
// so that whatever a residual call leaves in shared state is what the last call of a sequential
// loop leaves.
template <typename Resid>
void jacobian(BroydenWork& b, Sol& X, int n, Resid& resid) {
  if constexpr (LaneResidual<Resid>) {
    if (b.team != nullptr) {
      if (b.lanes.size() < static_cast<std::size_t>(b.team->size())) b.lanes.resize(b.team->size());
      for (BroydenLane& lane : b.lanes) lane.x = X;
      b.team->run(n, [&](int task, int l) {
        const int j = task + 1;
        BroydenLane& lane = b.lanes[l];
        if (j == n) {
          jacobian_column(b, n, j, lane.x, b.FVEC2,
                          [&](const Sol& x, Sol& f) { resid(x, f, nullptr); });
        } else {
          jacobian_column(b, n, j, lane.x, lane.f,
                          [&](const Sol& x, Sol& f) { resid(x, f, &lane); });
        }
      });
      return;
    }
  }
  for (int j = 1; j <= n; ++j) jacobian_column(b, n, j, X, b.FVEC2, resid);
}

// QRDCMP and form_QT on a team, as one pipeline.  The columns of A and of Q^T are cut into blocks;
// a thread that takes a block (one thread at a time) gives it the reflections that are ready, in
// order; the block holding column k + 1 forms reflection k + 1 as soon as that column has received
// reflection k.  Every column thus receives the same operations in the same order as from
// QRDCMP and form_QT, while the blocks of Q^T fill the time that the blocks of A wait.
class Factorisation {
 public:
  static constexpr int kWidth = 8;  // columns of a block
  static constexpr int kBlocks = (124 + kWidth - 1) / kWidth;

  Factorisation(BroydenWork& b, int n) : b_(b), n_(n), blocks_((n + kWidth - 1) / kWidth) {}

  // Returns false when A is singular (A then holds the reflections before the failed one, as
  // from QRDCMP; Q^T is undefined).
  bool run(ThreadTeam& team) {
    Mat124& QT = b_.QTQR;
    for (int j = 1; j <= n_; ++j) {
      for (int i = 1; i <= n_; ++i) QT(i, j) = 0.0;
      QT(j, j) = 1.0;
    }
    const int threads = team.active();
    team.run(threads, [&](int, int lane) { work(lane, threads, team.spin()); });
    if (singular_.load(std::memory_order_acquire)) {
      // Complete the reflections before the failed one, as QRDCMP leaves them.
      const int ready = ready_.load(std::memory_order_acquire);
      for (int u = 0; u < blocks_; ++u) {
        for (int k = units_[u].applied.load(std::memory_order_relaxed) + 1; k <= ready; ++k) {
          reflect_here(b_.RQR, b_.c(k), n_, k, b_.RQR, std::max(first(u), k + 1), last(u));
        }
      }
      return false;
    }
    b_.d(n_) = b_.RQR(n_, n_);
    return b_.d(n_) != 0.0;
  }

 private:
  struct alignas(64) Unit {
    std::atomic<int> applied{0};  // reflections received
    std::atomic<bool> busy{false};
  };

  int first(int u) const { return 1 + kWidth * (u % kBlocks); }
  int last(int u) const { return std::min(first(u) + kWidth - 1, n_); }
  // Whether block u, having received a reflections while `ready` are formed, is done, and
  // whether it has work.
  bool done(int u, int a) const { return a == (u >= kBlocks ? n_ - 1 : last(u) - 1); }
  bool has_work(int u, int a, int ready) const {
    if (u < kBlocks && first(u) == 1 && a == 0 && ready == 0 && n_ >= 2) return true;
    return !done(u, a) && ready > a;
  }

  // Block u of A: the reflections that are ready, in order.  When the block holds the column of
  // the next reflection, that column receives the reflection first and is formed into the next
  // one at once, for the other threads to go on with.  Returns whether anything was done.
  bool advance_A(int u) {
    Mat124& A = b_.RQR;
    const int f = first(u), l = last(u);
    int a = units_[u].applied.load(std::memory_order_relaxed);
    bool did = false;
    auto form = [&](int k) {
      if (!householder_vector(b_, n_, k)) return false;
      ready_.store(k, std::memory_order_release);
      bell_.wake();
      return true;
    };
    for (;;) {
      const int ready = ready_.load(std::memory_order_acquire);
      if (f == 1 && a == 0 && ready == 0 && n_ >= 2) {
        if (!form(1)) {
          singular_.store(true, std::memory_order_release);
          return true;
        }
        did = true;
        continue;
      }
      if (done(u, a) || ready <= a || singular_.load(std::memory_order_relaxed)) return did;
      const int k = a + 1;
      bool formed = true;
      if (k + 1 >= f && k + 1 <= l && k + 1 <= n_ - 1) {
        reflect_here(A, b_.c(k), n_, k, A, k + 1, k + 1);
        formed = form(k + 1);
        reflect_here(A, b_.c(k), n_, k, A, k + 2, l);
      } else {
        reflect_here(A, b_.c(k), n_, k, A, std::max(f, k + 1), l);
      }
      units_[u].applied.store(a = k, std::memory_order_release);
      if (!formed) singular_.store(true, std::memory_order_release);
      did = true;
    }
  }

  // Block u of Q^T: the reflections that are ready, in order.
  bool advance_Q(int u) {
    int a = units_[u].applied.load(std::memory_order_relaxed);
    bool did = false;
    while (!done(u, a) && ready_.load(std::memory_order_acquire) > a) {
      const int k = a + 1;
      if (b_.c(k) != 0.0) reflect_here(b_.RQR, b_.c(k), n_, k, b_.QTQR, first(u), last(u));
      units_[u].applied.store(a = k, std::memory_order_release);
      did = true;
    }
    return did;
  }

  // One pass over the blocks from block `start` on, A's before Q^T's, advancing each that has
  // work and is not taken.  Returns whether it did anything; all_done tells whether every block
  // is done.
  bool sweep(int start, bool& all_done) {
    bool did = false;
    all_done = true;
    for (int pass = 0; pass < 2; ++pass) {
      for (int v = 0; v < blocks_; ++v) {
        const int u = pass * kBlocks + (start + v) % blocks_;
        const int ready = ready_.load(std::memory_order_acquire);
        const int a = units_[u].applied.load(std::memory_order_acquire);
        if (done(u, a)) continue;
        all_done = false;
        if (!has_work(u, a, ready)) continue;
        if (units_[u].busy.exchange(true, std::memory_order_acquire)) continue;
        const bool advanced = pass == 0 ? advance_A(u) : advance_Q(u);
        units_[u].busy.store(false, std::memory_order_release);
        if (advanced) {
          did = true;
          bell_.wake();
        }
      }
    }
    return did;
  }

  // A thread's part: blocks of A first (the next reflection waits on them), then those of Q^T,
  // until every block is done or A is found singular.  A thread that finds nothing to do waits
  // for another one's progress (wait_until).  Should a block throw, the others stop too, so that
  // the job ends and the team passes the exception on.
  void work(int lane, int threads, std::chrono::nanoseconds spin) {
    const int start = lane % threads * blocks_ / threads;
    auto stop = [&] {
      return singular_.load(std::memory_order_acquire) || failed_.load(std::memory_order_acquire);
    };
    bool all_done = false;
    try {
      while (!all_done && !stop()) {
        wait_until(
            bell_, [&] { return sweep(start, all_done) || all_done || stop(); }, spin);
      }
    } catch (...) {
      failed_.store(true, std::memory_order_release);
      bell_.ring();
      throw;
    }
  }

  BroydenWork& b_;
  const int n_, blocks_;
  alignas(64) std::atomic<int> ready_{0};  // reflections formed
  alignas(64) std::atomic<bool> singular_{false};
  alignas(64) std::atomic<bool> failed_{false};  // a block threw
  alignas(64) Doorbell bell_;                     // a block advanced or a reflection formed
  Unit units_[2 * kBlocks];  // blocks of A, then blocks of Q^T
};

// QRDCMP then form_QT, on b.team when there is one.
inline bool factorise(BroydenWork& b, int n) {
  if (b.team != nullptr) return Factorisation(b, n).run(*b.team);
  if (!QRDCMP_here(b, n)) return false;
  form_QT_here(b, n);
  return true;
}

// Restart of the factors at X with residual b.FVEC: forward-difference Jacobian, its Householder
// QR, Q^T formed from the identity by the reflections, and R with its diagonal d and zeros
// below.  Returns false when the Jacobian is singular.  X is left as it was.
template <typename Resid>
bool restart(BroydenWork& b, Sol& X, int n, Resid& resid) {
  Mat124& R = b.RQR;
  jacobian(b, X, n, resid);
  if (!factorise(b, n)) return false;
  for (int i = 1; i <= n; ++i) {
    R(i, i) = b.d(i);
    for (int j = 1; j < i; ++j) R(i, j) = 0.0;
  }
  return true;
}

template <typename Resid>
void iterate(BroydenWork& b, Sol& X, int n, double STPMX, Resid& resid, int& CHECK);

// Solves resid(X) = 0 for X(1..n), starting from X.  resid(const Sol& X, Sol& F) writes F(1..n).
// CHECK = kOk for an accepted solution, kFailed otherwise (see the statuses of BROYDN).  A
// LaneResidual is solved by the team in b.team, or by one of its own (see with_team).
template <typename Resid>
void solve(BroydenWork& b, Sol& X, int n, double STPMX, Resid&& resid, int& CHECK) {
  if constexpr (LaneResidual<std::remove_reference_t<Resid>>) {
    with_team(b.team, [&] { iterate(b, X, n, STPMX, resid, CHECK); });
  } else {
    iterate(b, X, n, STPMX, resid, CHECK);
  }
}

// The iterations of solve().
template <typename Resid>
void iterate(BroydenWork& b, Sol& X, int n, double STPMX, Resid& resid, int& CHECK) {
  Sol& F = b.FVEC;
  Iter it;

  auto largest_residual = [&] { return largest(n, [&](int i) { return std::abs(F(i)); }); };

  CHECK = kOk;
  resid(X, F);
  it.f = 0.5 * SUMSQF(F, n);
  double test = largest_residual();
  if (test < kResidualTol) return;

  double sum = 0.0;
  for (int i = 1; i <= n; ++i) sum += X(i) * X(i);
  it.stpmax = STPMX * std::max(std::sqrt(sum), static_cast<double>(n));
  // Floor of f in the gradient test: half the number of equations.
  const double ffloor = 0.5 * static_cast<double>(n);

  bool restrt = true;
  for (int its = 1; its <= kMaxIterations; ++its) {
    if (restrt) {
      if (!restart(b, X, n, resid)) {
        CHECK = kFailed;
        return;
      }
    } else {
      if (!update_factors_here(b, X, n)) {
        CHECK = kFailed;
        return;
      }
    }

    newton_step_here(b, X, n);
    it.fold = it.f;

    LNSRCH(b, X, n, it, resid, CHECK);

    if (it.nondescent) {
      CHECK = kFailed;
    } else {
      test = largest_residual();
      if (test < kResidualTol) {
        CHECK = kOk;
        return;
      }
    }

    if (CHECK == kFailed) {
      if (restrt) return;
      // den is NaN when f is (std::max returns its first argument), and so is gtest then.
      const double den = std::max(it.f, ffloor);
      const double gtest =
          largest(n, [&](int i) { return std::abs(b.g(i)) * std::max(std::abs(X(i)), 1.0) / den; });
      if (gtest < kGradTol) {
        CHECK = test < kLooseResidualTol ? kOk : kFailed;
        return;
      }
      restrt = true;
    } else {
      restrt = false;
      const double stest = largest(
          n, [&](int i) { return std::abs(X(i) - b.xold(i)) / std::max(std::abs(X(i)), 1.0); });
      if (stest < kStepTol) {
        CHECK = kFailed;
        return;
      }
    }
  }
  CHECK = kFailed;
}

}  // namespace kvn::solver::broyden
