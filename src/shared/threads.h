// Threads of the program: OpenMP's pool, sized once at start-up by choose_threads().  Work is
// spread only where its pieces are computed exactly as one thread computes them, so the results do
// not depend on the number of threads; with one thread every routine takes its single-thread path.
//
// A ThreadTeam shares the threads of one parallel region out among jobs: the leader (thread 0)
// runs the sequential program and hands out jobs of independent tasks; the other threads wait for
// jobs.  The tasks of a job are dealt out in equal runs, one run per thread, in the same way for
// every job of the same size, so that a thread tends to work on the same data from job to job;
// a thread that has finished its own run takes the remaining tasks of the others.  A task thus
// goes to whichever thread is running: a thread that the system has put aside holds the others
// up only while it is inside a task.
//
// Waiting: a thread with nothing to do spins for kSpinTime (the jobs of a flow solve follow each
// other closely, and a thread that is woken from sleep takes far longer to answer than one that
// spins), then sleeps until there is work again.  Only sleepers are woken, so a job costs no system
// call while every thread is spinning.  On a machine busy with other work, or while the leader
// computes on its own, the waiting threads thus give their processors back.
#pragma once

#include <omp.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace kvn {

// Threads that a team started here may use: 1 inside a parallel region, so that none nests.
inline int thread_count() { return omp_in_parallel() ? 1 : omp_get_max_threads(); }

// Threads of a run.  `requested` is the thread count that OMP_NUM_THREADS asks for (0 when the
// variable is not set); `processors` the processors the run may use, `limit` OMP_THREAD_LIMIT.
// A request decides within the processors and the limit; without one, default_threads.
int team_threads(int requested, int processors, int limit);

// Threads of a run when OMP_NUM_THREADS is not set, on a machine of `processors` processors: one
// fewer than the processors on a machine of more than four, so that one other busy program does
// not share a processor with a thread that the others wait for (on eight processors the run is
// about 5 % slower on a quiet machine and about 13 % faster beside one busy program); all of them
// on a smaller machine, where one thread fewer costs a quarter or more of the speed.
int default_threads(int processors);

// Sets OpenMP's thread count for the teams of this run from the environment (team_threads).
// Called once by the program before any team starts.
void choose_threads();

// How long an idle thread spins before it sleeps.  In a flow solve the pauses between jobs fall
// into two groups: most (about four in five) are under 16 us (between the two halves of a residual,
// and the end of one job to the next), the rest 64-256 us (the leader's update of the factors
// between residuals).  The spin covers the first group; spinning through the second as well keeps
// every thread busy for the whole solve and costs processor time for no measurable gain in speed.
inline constexpr std::chrono::nanoseconds kSpinTime{20'000};

// A processor hint inside a spin loop.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins while still() holds, for at most kSpinTime; returns whether still() stopped holding.
template <typename Still>
bool spin_while(Still&& still) {
  using clock = std::chrono::steady_clock;
  const clock::time_point start = clock::now();
  for (unsigned k = 1; still(); ++k) {
    cpu_relax();
    if (k % 64 == 0 && clock::now() - start > kSpinTime) return false;
  }
  return true;
}

// Sleeps while `word` holds `seen` (it may return early), and wakes every thread sleeping on
// `word`.  On Linux the futex calls themselves: the standard library's wait spins and yields the
// processor before it sleeps, which here only adds system calls to the team's own spin.
inline void sleep_on(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
#if defined(__linux__)
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr,
          nullptr, 0);
#else
  word.wait(seen, std::memory_order_seq_cst);
#endif
}
inline void wake_all(std::atomic<std::uint32_t>& word) {
#if defined(__linux__)
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX,
          nullptr, nullptr, 0);
#else
  word.notify_all();
#endif
}

// A word that threads sleep on until it changes, and that wakes them only when some are asleep.
// A waker changes the state that sleepers test, then calls wake(); a sleeper calls sleep(value)
// with the value it read before it last tested that state.
class Doorbell {
 public:
  std::uint32_t value() const { return word_.load(std::memory_order_seq_cst); }

  // Rings after the state has changed (the change must come before the call).
  void wake() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_relaxed) != 0) {
      word_.fetch_add(1, std::memory_order_seq_cst);
      wake_all(word_);
    }
  }

  // Rings whether or not anyone sleeps.
  void ring() {
    word_.fetch_add(1, std::memory_order_seq_cst);
    wake_all(word_);
  }

  // Announces a sleeper; the caller then tests its state once more and, when there is still
  // nothing to do, calls sleep(seen) with seen = value() read after announce().  leave() ends it.
  void announce() {
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
  }
  void sleep(std::uint32_t seen) { sleep_on(word_, seen); }
  void leave() { sleepers_.fetch_sub(1, std::memory_order_relaxed); }

 private:
  std::atomic<std::uint32_t> word_{0};
  std::atomic<int> sleepers_{0};
};

// Waits until done() holds: spins for kSpinTime, then sleeps on `bell`, which whoever makes done()
// hold rings (wake()) after doing so.
template <typename Done>
void wait_until(Doorbell& bell, Done&& done) {
  if (spin_while([&] { return !done(); })) return;
  for (;;) {
    bell.announce();
    const std::uint32_t seen = bell.value();
    if (done()) break;
    bell.sleep(seen);
    bell.leave();
    if (done()) return;
  }
  bell.leave();
}

class ThreadTeam {
 public:
  // Runs leader(team) on thread 0 of a parallel region of `threads` threads, the others serving
  // the jobs it hands out until it returns.  An exception of leader() is passed on after the
  // region has ended.
  template <typename Leader>
  static void start(int threads, Leader&& leader) {
    ThreadTeam team(threads);
    std::exception_ptr error;
    auto lead = [&] {
      try {
        leader(team);
      } catch (...) {
        error = std::current_exception();
      }
      team.quit_.store(true, std::memory_order_release);
      team.jobs_bell_.ring();
    };
#if defined(__SANITIZE_THREAD__)
    // The OpenMP runtime is not built for ThreadSanitizer, which cannot see the ordering that the
    // fork and join of a parallel region give; in a build with -fsanitize=thread the same team
    // runs on threads of the standard library, whose start and join it does see.
    {
      std::vector<std::thread> others;
      for (int lane = 1; lane < threads; ++lane)
        others.emplace_back([&team, lane] { team.serve(lane); });
      lead();
      for (std::thread& t : others) t.join();
    }
#else
#pragma omp parallel num_threads(threads)
    {
      if (omp_get_thread_num() == 0) {
        lead();
      } else {
        team.serve(omp_get_thread_num());
      }
    }
#endif
    if (error) std::rethrow_exception(error);
  }

  // Threads asked for; the lanes of the tasks are 0 .. size() - 1.
  int size() const { return size_; }

  // body(task, lane) for task = 0..count-1 (count < 65536) on the free threads of the team,
  // returning when every task is done; lane is the running thread's number in the region (the
  // index of its scratch).  Leader only.  When a task throws, the tasks not yet begun are
  // skipped, and the first exception is passed on once no thread is inside a task of the job.
  template <typename Body>
  void run(int count, Body&& body) {
    if (count <= 0) return;
    using B = std::remove_reference_t<Body>;
    fn_ = [](void* ctx, int task, int lane) { (*static_cast<B*>(ctx))(task, lane); };
    ctx_ = const_cast<void*>(static_cast<const void*>(&body));
    count_ = count;
    done_.store(0, std::memory_order_relaxed);
    const std::uint64_t gen = ++generation_;
    for (int l = 0; l < size_; ++l) {
      const int first = count * l / size_, end = count * (l + 1) / size_;
      runs_[l].ticket.store(pack(gen, end, first), std::memory_order_release);
    }
    published_.store(static_cast<std::uint32_t>(gen), std::memory_order_seq_cst);
    jobs_bell_.wake();
    work(0);
    wait_until(done_bell_, [&] { return done_.load(std::memory_order_acquire) == count; });
    if (failed_.load(std::memory_order_acquire)) {
      failed_.store(false, std::memory_order_relaxed);
      std::exception_ptr error = std::move(error_);
      error_ = nullptr;
      std::rethrow_exception(error);
    }
  }

 private:
  explicit ThreadTeam(int size) : size_(size), runs_(std::make_unique<Run[]>(size)) {}

  // The tasks dealt to one thread: a ticket holding the job's number, the end of the run and
  // the next task to be taken.
  struct alignas(64) Run {
    std::atomic<std::uint64_t> ticket{0};
  };
  static std::uint64_t pack(std::uint64_t gen, int end, int next) {
    return gen << 32 | static_cast<std::uint64_t>(end) << 16 | static_cast<std::uint64_t>(next);
  }
  static int end_of(std::uint64_t t) { return static_cast<int>(t >> 16 & 0xffff); }
  static int next_of(std::uint64_t t) { return static_cast<int>(t & 0xffff); }

  // Takes the tasks left in run r.  A ticket with a task left belongs to the job in progress
  // (every earlier job is done), and fn_, ctx_ stay that job's until all its tasks are done.
  void take(int r, int lane) {
    std::atomic<std::uint64_t>& ticket = runs_[r].ticket;
    std::uint64_t t = ticket.load(std::memory_order_acquire);
    while (next_of(t) < end_of(t)) {
      if (ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
        perform(next_of(t), lane);
        t = ticket.load(std::memory_order_acquire);
      }
    }
  }

  // One task, counted as done whether it returns or throws; the last one wakes the leader.  The
  // job's size is read before the task is counted: once the last task is counted, the leader
  // may go on to the next job.
  void perform(int task, int lane) {
    const int count = count_;
    if (!failed_.load(std::memory_order_relaxed)) {
      try {
        fn_(ctx_, task, lane);
      } catch (...) {
        if (!failed_.exchange(true, std::memory_order_acq_rel)) error_ = std::current_exception();
      }
    }
    if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == count) done_bell_.wake();
  }

  // The thread's own run first, then what is left of the others'.
  void work(int lane) {
    for (int k = 0; k < size_; ++k) take((lane + k) % size_, lane);
  }

  void serve(int lane) {
    std::uint32_t seen = 0;
    for (;;) {
      wait_until(jobs_bell_, [&] {
        return published_.load(std::memory_order_acquire) != seen ||
               quit_.load(std::memory_order_acquire);
      });
      if (quit_.load(std::memory_order_acquire)) return;
      seen = published_.load(std::memory_order_acquire);
      work(lane);
    }
  }

  const int size_;
  std::unique_ptr<Run[]> runs_;
  // Each on a cache line of its own: the leader publishes jobs and counts the tasks done while
  // the other threads take tickets.
  alignas(64) std::atomic<std::uint32_t> published_{0};
  alignas(64) std::atomic<int> done_{0};
  alignas(64) std::atomic<bool> quit_{false};
  alignas(64) std::atomic<bool> failed_{false};
  alignas(64) Doorbell jobs_bell_;  // a job published, or the team's end
  alignas(64) Doorbell done_bell_;  // the last task of a job done
  std::exception_ptr error_;        // the first exception of a task of the job in progress
  std::uint64_t generation_ = 0;    // leader only
  int count_ = 0;                   // tasks of the job in progress
  void (*fn_)(void*, int, int) = nullptr;
  void* ctx_ = nullptr;
};

// body() with a team in `team`: the one already there, or a new one of thread_count() threads
// for the time of the call; with one thread, none.
template <typename Body>
void with_team(ThreadTeam*& team, Body&& body) {
  const int threads = thread_count();
  if (team != nullptr || threads == 1) {
    body();
    return;
  }
  ThreadTeam::start(threads, [&](ThreadTeam& t) {
    team = &t;
    try {
      body();
    } catch (...) {
      team = nullptr;
      throw;
    }
    team = nullptr;
  });
}

}  // namespace kvn
