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
// Waiting: a thread with nothing to do spins for a while (the jobs of a flow solve follow each
// other closely, and a thread that is woken from sleep takes far longer to answer than one that
// spins), then sleeps until there is work again.  Only sleepers are woken, so a job costs no system
// call while every thread is spinning.
//
// Sharing the machine: the program's team follows the load of the machine (share_processors).
// While the machine has a processor for each of its threads, they spin through the leader's own
// computations (kLongSpin); once other programs want processors too, the waiting threads give
// theirs back after kSpinTime, and the team deals its jobs to fewer threads, its share of the
// processors; the others sleep until the load falls.  A thread that the system puts aside while it
// holds a task holds up the whole team, so a team of more threads than its share is slower than a
// smaller one.
#pragma once

#include <omp.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <exception>
#include <functional>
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
// A request decides within the processors and the limit; without one, every processor (the
// program's team then follows the machine's load).
int team_threads(int requested, int processors, int limit);

// Sets OpenMP's thread count for the teams of this run from the environment (team_threads).
// Called once by the program before any team starts.
void choose_threads();

// How long an idle thread spins before it sleeps.  In a flow solve the pauses between jobs fall
// into two groups: most (about four in five) are under 16 us (between the two halves of a residual,
// and the end of one job to the next), the rest 64-256 us (the leader's update of the factors
// between residuals).  The leader itself waits up to about 700 us for the end of a job (the
// Jacobian's columns).  kSpinTime covers the first group only: a thread woken after the second
// arrives 30-50 us late for the next residual, which the leader then computes mostly alone.
// kLongSpin covers both, and is spent while the machine has processors to spare.
inline constexpr std::chrono::nanoseconds kSpinTime{20'000};
inline constexpr std::chrono::nanoseconds kLongSpin{1'000'000};

// Threads of a team of `size` threads that deal with its jobs, now `active`, on a machine of
// `processors` processors where `others` threads of other programs want to run: all the free
// processors when there are any, and otherwise the team's share of the processors in proportion
// to the threads that want them (runs of the program started together thus take equal shares,
// and runs that decide in turn settle within the processors).  Always at least one (the leader).
int share_processors(int processors, int size, int active, int others);

// Threads of the whole machine that are running or want to run: the kernel's count, read from
// /proc/loadavg (its fourth field, "running/total"); -1 where it cannot be read.
class MachineLoad {
 public:
  MachineLoad();
  ~MachineLoad();
  MachineLoad(const MachineLoad&) = delete;
  MachineLoad& operator=(const MachineLoad&) = delete;
  int running();

 private:
  int fd_ = -1;
};

// Processors of the whole machine (those online), which the load of the machine is counted on.
int machine_processors();

// A processor hint inside a spin loop.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins while still() holds, for at most `spin`; returns whether still() stopped holding.
template <typename Still>
bool spin_while(Still&& still, std::chrono::nanoseconds spin) {
  using clock = std::chrono::steady_clock;
  const clock::time_point start = clock::now();
  for (unsigned k = 1; still(); ++k) {
    cpu_relax();
    if (k % 64 == 0 && clock::now() - start > spin) return false;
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
  // Threads asleep or about to sleep (a moment's count).
  int sleepers() const { return sleepers_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint32_t> word_{0};
  std::atomic<int> sleepers_{0};
};

// Waits until done() holds: spins for `spin`, then sleeps on `bell`, which whoever makes done()
// hold rings (wake()) after doing so.
template <typename Done>
void wait_until(Doorbell& bell, Done&& done, std::chrono::nanoseconds spin = kSpinTime) {
  if (spin_while([&] { return !done(); }, spin)) return;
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
  // region has ended.  A team given the machine's count of running threads (`running`, as
  // MachineLoad::running) follows the load: it deals its jobs to as many of its threads as the
  // machine has processors for.  Without one, to all of them.
  template <typename Leader>
  static void start(int threads, Leader&& leader, std::function<int()> running = {}) {
    ThreadTeam team(threads, std::move(running));
    std::exception_ptr error;
    auto lead = [&] {
      try {
        leader(team);
      } catch (...) {
        error = std::current_exception();
      }
      team.quit_.store(true, std::memory_order_release);
      team.jobs_bell_.ring();
      team.park_bell_.ring();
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

  // Threads that the jobs are dealt to now (1 .. size()), and how long a waiting thread spins
  // before it sleeps.  Set by the leader between jobs.
  int active() const { return active_.load(std::memory_order_relaxed); }
  std::chrono::nanoseconds spin() const {
    return long_spin_.load(std::memory_order_relaxed) ? kLongSpin : kSpinTime;
  }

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
    if (follow_load_) follow_load();
    count_ = count;
    done_.store(0, std::memory_order_relaxed);
    const std::uint64_t gen = ++generation_;
    const int active = active_.load(std::memory_order_relaxed);
    for (int l = 0; l < size_; ++l) {
      const int first = l < active ? count * l / active : 0;
      const int end = l < active ? count * (l + 1) / active : 0;
      runs_[l].ticket.store(pack(gen, end, first), std::memory_order_release);
    }
    published_.store(static_cast<std::uint32_t>(gen), std::memory_order_seq_cst);
    jobs_bell_.wake();
    work(0);
    wait_until(
        done_bell_, [&] { return done_.load(std::memory_order_acquire) == count; }, spin());
    if (failed_.load(std::memory_order_acquire)) {
      failed_.store(false, std::memory_order_relaxed);
      std::exception_ptr error = std::move(error_);
      error_ = nullptr;
      std::rethrow_exception(error);
    }
  }

 private:
  ThreadTeam(int size, std::function<int()> running)
      : size_(size),
        runs_(std::make_unique<Run[]>(size)),
        follow_load_(running && size > 1),
        processors_(machine_processors()),
        running_(std::move(running)) {}

  // Leader only, before a job is dealt: every kLoadSample reads the machine's load; every
  // kLoadSamples samples, sets the threads that jobs are dealt to and the spin from the fewest
  // threads of other programs seen in those samples (a moment's count; the fewest ignores
  // commands that only pass by).  Threads of the team that wait count as its own while awake.
  void follow_load() {
    using clock = std::chrono::steady_clock;
    const clock::time_point now = clock::now();
    if (now < next_sample_) return;
    next_sample_ = now + kLoadSample;
    const int running = running_();
    if (running < 0) {
      // No count to follow: every thread goes back to work, with the short spin.
      follow_load_ = false;
      long_spin_.store(false, std::memory_order_relaxed);
      active_.store(size_, std::memory_order_release);
      park_bell_.wake();
      return;
    }
    const int active = active_.load(std::memory_order_relaxed);
    const int awake = active - std::min(jobs_bell_.sleepers(), active - 1);
    fewest_others_ = std::min(fewest_others_, std::max(0, running - awake));
    if (++samples_ < kLoadSamples) return;
    const int others = fewest_others_;
    samples_ = 0;
    fewest_others_ = INT_MAX;
    const int target = share_processors(processors_, size_, active, others);
    long_spin_.store(target + others <= processors_, std::memory_order_relaxed);
    if (target != active) {
      active_.store(target, std::memory_order_release);
      if (target > active) park_bell_.wake();
    }
  }
  static constexpr std::chrono::milliseconds kLoadSample{5};
  static constexpr int kLoadSamples = 4;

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

  // A thread beyond the active ones sleeps until it is active again; an active one waits for the
  // next job.  A job that a thread reaches late, even one already done, is harmless: it finds no
  // task left.
  void serve(int lane) {
    std::uint32_t seen = 0;
    auto quit = [&] { return quit_.load(std::memory_order_acquire); };
    auto parked = [&] { return lane >= active_.load(std::memory_order_acquire); };
    for (;;) {
      if (parked()) {
        wait_until(park_bell_, [&] { return !parked() || quit(); }, std::chrono::nanoseconds{0});
      }
      wait_until(
          jobs_bell_,
          [&] { return published_.load(std::memory_order_acquire) != seen || quit() || parked(); },
          spin());
      if (quit()) return;
      if (parked()) continue;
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
  alignas(64) std::atomic<int> active_{size_};      // threads that jobs are dealt to
  alignas(64) std::atomic<bool> long_spin_{false};  // spin for kLongSpin instead of kSpinTime
  alignas(64) Doorbell jobs_bell_;  // a job published, or the team's end
  alignas(64) Doorbell done_bell_;  // the last task of a job done
  alignas(64) Doorbell park_bell_;  // more threads active, or the team's end
  // Following the load (leader only).
  bool follow_load_;
  const int processors_;
  std::function<int()> running_;
  std::chrono::steady_clock::time_point next_sample_{};
  int samples_ = 0;
  int fewest_others_ = INT_MAX;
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
  ThreadTeam::start(
      threads,
      [&](ThreadTeam& t) {
        team = &t;
        try {
          body();
        } catch (...) {
          team = nullptr;
          throw;
        }
        team = nullptr;
      },
      [load = std::make_shared<MachineLoad>()] { return load->running(); });
}

}  // namespace kvn
