// Threads of the program: OpenMP's pool, one thread per processor unless OMP_NUM_THREADS sets
// another number.  Work is spread only where its pieces are computed exactly as one thread
// computes them, so the results do not depend on the number of threads; with one thread every
// routine takes its single-thread path.
//
// A ThreadTeam shares the threads of one parallel region out among jobs: the leader (thread 0)
// runs the sequential program and hands out jobs of independent tasks; the other threads wait for
// jobs.  The tasks of a job are dealt out in equal runs, one run per thread, in the same way for
// every job of the same size, so that a thread tends to work on the same data from job to job;
// a thread that has finished its own run takes the remaining tasks of the others.  A task thus
// goes to whichever thread is running, and a thread that the system has put aside holds nobody
// up unless it is inside a task: on a machine that is busy with other work the team degrades to
// fewer threads instead of waiting for each of them at every step.
#pragma once

#include <omp.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

namespace kvn {

// Threads that a team started here may use: 1 inside a parallel region, so that none nests.
inline int thread_count() { return omp_in_parallel() ? 1 : omp_get_max_threads(); }

// One step of waiting for another thread: a short spin, then the processor is offered to other
// threads.  spins counts the steps of the wait so far.
inline void spin_wait(int& spins) {
  if (++spins < 100) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  } else {
    std::this_thread::yield();
  }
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
  // index of its scratch).  Leader only.
  template <typename Body>
  void run(int count, Body&& body) {
    if (count <= 0) return;
    using B = std::remove_reference_t<Body>;
    fn_ = [](void* ctx, int task, int lane) { (*static_cast<B*>(ctx))(task, lane); };
    ctx_ = const_cast<void*>(static_cast<const void*>(&body));
    done_.store(0, std::memory_order_relaxed);
    const std::uint64_t gen = ++generation_;
    for (int l = 0; l < size_; ++l) {
      const int first = count * l / size_, end = count * (l + 1) / size_;
      runs_[l].ticket.store(pack(gen, end, first), std::memory_order_release);
    }
    published_.store(gen, std::memory_order_release);
    work(0);
    for (int spins = 0; done_.load(std::memory_order_acquire) != count;) spin_wait(spins);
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
        fn_(ctx_, next_of(t), lane);
        done_.fetch_add(1, std::memory_order_release);
        t = ticket.load(std::memory_order_acquire);
      }
    }
  }

  // The thread's own run first, then what is left of the others'.
  void work(int lane) {
    for (int k = 0; k < size_; ++k) take((lane + k) % size_, lane);
  }

  void serve(int lane) {
    std::uint64_t seen = 0;
    for (int spins = 0; !quit_.load(std::memory_order_acquire);) {
      const std::uint64_t gen = published_.load(std::memory_order_acquire);
      if (gen != seen) {
        seen = gen;
        work(lane);
        spins = 0;
      } else {
        spin_wait(spins);
      }
    }
  }

  const int size_;
  std::unique_ptr<Run[]> runs_;
  // Each on a cache line of its own: the leader publishes jobs and counts the tasks done while
  // the other threads take tickets.
  alignas(64) std::atomic<std::uint64_t> published_{0};
  alignas(64) std::atomic<int> done_{0};
  alignas(64) std::atomic<bool> quit_{false};
  std::uint64_t generation_ = 0;  // leader only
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
