// The thread team: every task of every job runs exactly once, also when the threads fall asleep
// between jobs or the team follows the load; a task that throws ends its job on every thread and
// reaches the leader; the thread count of a run stays within the processors, and runs at once
// share the processors.
#include "shared/threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kvn {
namespace {

using namespace std::chrono_literals;

TEST(TeamThreads, RequestDecidesWithinProcessorsAndLimit) {
  struct Case {
    const char* what;
    int requested, processors, limit, want;
  };
  const int kNoLimit = 2147483647;
  // clang-format off
  const Case cases[] = {
      {"a request below the processors",    3,          8, kNoLimit, 3},
      {"a request of one",                  1,          8, kNoLimit, 1},
      {"a request above the processors",    16,         8, kNoLimit, 8},
      {"99999999999 as the runtime reads it", 1215752191, 8, kNoLimit, 8},
      {"the thread limit",                  6,          8, 4,        4},
      {"no request, thread limit",          0,          8, 2,        2},
      {"no request",                        0,          8, kNoLimit, 8},
      {"no request, one processor",         0,          1, kNoLimit, 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(team_threads(c.requested, c.processors, c.limit), c.want) << c.what;
  }
  // Without a request, every processor.
  for (int p = 1; p <= 64; ++p) EXPECT_EQ(team_threads(0, p, kNoLimit), p) << p << " processors";
}

TEST(ShareProcessors, TeamTakesTheFreeProcessorsOrItsShare) {
  struct Case {
    const char* what;
    int processors, size, active, others, want;
  };
  // clang-format off
  const Case cases[] = {
      {"alone",                                8, 8, 8, 0,   8},
      {"alone, after a busy program has left", 8, 8, 7, 0,   8},
      {"one other busy program",               8, 8, 8, 1,   7},
      {"two other busy programs",              8, 8, 7, 2,   6},
      {"four runs of eight at once",           8, 8, 8, 24,  2},
      {"a load of 20",                         8, 8, 8, 20,  2},
      {"a load of 20, at two threads",         8, 8, 2, 20,  1},
      {"never fewer than one",                 8, 8, 1, 500, 1},
      {"a count far beyond any machine",       8, 8, 8, 2147483000, 1},
      {"never more than the team",             64, 4, 4, 0,  4},
      {"a team of one",                        8, 1, 1, 0,   1},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(share_processors(c.processors, c.size, c.active, c.others), c.want) << c.what;
  }
}

TEST(ShareProcessors, SeveralRunsAtOnceSettleWithinTheProcessors) {
  // Runs of the program that each decide in turn from the threads of the others.  Whatever
  // order they start in, they settle within a few decisions on a state that no decision
  // changes, every run with at least one thread and all of them together on no more than the
  // processors; when the others have ended, the last run takes every processor again.
  constexpr int kProcessors = 8, kSize = 8;
  for (const int runs : {2, 3, 4, 6}) {
    SCOPED_TRACE(runs);
    std::vector<int> active(runs, kSize);
    auto others = [&](int r) {
      int sum = 0;
      for (int q = 0; q < runs; ++q) sum += q == r ? 0 : active[q];
      return sum;
    };
    bool settled = false;
    for (int round = 0; round < 10 && !settled; ++round) {
      settled = true;
      for (int r = 0; r < runs; ++r) {
        const int next = share_processors(kProcessors, kSize, active[r], others(r));
        settled = settled && next == active[r];
        active[r] = next;
      }
    }
    EXPECT_TRUE(settled);
    int total = 0;
    for (int r = 0; r < runs; ++r) {
      EXPECT_GE(active[r], 1);
      total += active[r];
    }
    EXPECT_LE(total, std::max(kProcessors, runs));
    EXPECT_EQ(share_processors(kProcessors, kSize, active[0], 0), kSize);
  }
  // Four runs started together see the same load and take equal shares.
  EXPECT_EQ(share_processors(kProcessors, kSize, kSize, 3 * kSize), kProcessors / 4);
  EXPECT_EQ(share_processors(kProcessors, kSize, kProcessors / 4, 3 * kProcessors / 4),
            kProcessors / 4);
}

TEST(MachineLoad, CountsAtLeastTheThreadReadingIt) {
  MachineLoad load;
  const int running = load.running();
  if (running < 0) GTEST_SKIP() << "no count of running threads on this system";
  EXPECT_GE(running, 1);
  EXPECT_GE(machine_processors(), 1);
}

// Runs leader(team) on a team of `threads` threads.
template <typename Leader>
void on_team(int threads, Leader&& leader) {
  ThreadTeam::start(threads, [&](ThreadTeam& team) { leader(team); });
}

TEST(ThreadTeam, EveryTaskRunsOnceWhetherThreadsSpinOrSleep) {
  for (const int threads : {2, 3, 8}) {
    SCOPED_TRACE(threads);
    on_team(threads, [&](ThreadTeam& team) {
      std::vector<std::atomic<int>> runs(1000);
      for (int job = 0; job < 300; ++job) {
        // Sizes below, at and above the thread count; some pauses between jobs outlast the
        // spin, so that the other threads go to sleep and must be woken.
        const int count = 1 + (job * 37) % 1000;
        for (int k = 0; k < count; ++k) runs[k].store(0);
        std::atomic<int> bad_lane{0};
        team.run(count, [&](int task, int lane) {
          if (lane < 0 || lane >= threads) bad_lane.store(1);
          runs[task].fetch_add(1);
        });
        for (int k = 0; k < count; ++k)
          ASSERT_EQ(runs[k].load(), 1) << "job " << job << " task " << k;
        ASSERT_EQ(bad_lane.load(), 0);
        if (job % 10 == 0) std::this_thread::sleep_for(2 * kSpinTime + 200us);
      }
    });
  }
}

// Blocks each task until `threads` tasks have begun, so that each thread of the team runs
// exactly the task dealt to it (thread k runs task k) and the thread that throws is known.
// Fails instead of hanging when the others do not arrive.
class Gate {
 public:
  explicit Gate(int threads) : threads_(threads) {}
  bool pass() {
    entered_.fetch_add(1);
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (entered_.load() < threads_) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
    return true;
  }

 private:
  const int threads_;
  std::atomic<int> entered_{0};
};

TEST(ThreadTeam, TaskThatThrowsEndsTheJobOnEveryThreadAndReachesTheLeader) {
  constexpr int kThreads = 4;
  for (const int thrower : {0, 2}) {  // the leader's own task, and a worker's
    SCOPED_TRACE(thrower);
    on_team(kThreads, [&](ThreadTeam& team) {
      Gate gate(kThreads);
      std::atomic<int> inside{0}, finished{0}, gate_failed{0};
      std::atomic<int> lane_of[kThreads] = {};
      bool caught = false;
      try {
        team.run(kThreads, [&](int task, int lane) {
          inside.fetch_add(1);
          lane_of[task].store(lane);
          if (!gate.pass()) gate_failed.store(1);
          if (task == thrower) {
            inside.fetch_sub(1);
            throw std::runtime_error("task failed");
          }
          // The others are still working when the exception is thrown.
          std::this_thread::sleep_for(30ms);
          finished.fetch_add(1);
          inside.fetch_sub(1);
        });
      } catch (const std::runtime_error& e) {
        caught = std::string(e.what()) == "task failed";
      }
      ASSERT_EQ(gate_failed.load(), 0) << "the team's threads did not all take a task";
      EXPECT_TRUE(caught);
      for (int k = 0; k < kThreads; ++k) EXPECT_EQ(lane_of[k].load(), k);
      // run() returned only after every other task had ended: none is still running the
      // job's callable, which is gone once run() has returned.
      EXPECT_EQ(inside.load(), 0);
      EXPECT_EQ(finished.load(), kThreads - 1);

      // The tasks not yet begun when a task throws are skipped (task 10 comes early in the
      // leader's run; all 500 take several milliseconds).
      std::atomic<int> begun{0};
      EXPECT_THROW(team.run(500,
                            [&](int task, int) {
                              begun.fetch_add(1);
                              if (task == 10) throw std::logic_error("early");
                              std::this_thread::sleep_for(100us);
                            }),
                   std::logic_error);
      EXPECT_LT(begun.load(), 500);

      // The team goes on serving jobs.
      std::atomic<int> sum{0};
      team.run(100, [&](int task, int) { sum.fetch_add(task); });
      EXPECT_EQ(sum.load(), 4950);
    });
  }
}

TEST(ThreadTeam, FollowsTheLoadAndRunsEveryTaskOnce) {
  // A team given a count of running threads deals its jobs to fewer threads while the count is
  // high and to all of them again when it falls; every task still runs exactly once, and the
  // threads put aside leave when the leader ends the team with an exception.  Without a count,
  // every thread works.
  constexpr int kThreads = 4;
  std::atomic<int> running{1'000'000};
  EXPECT_THROW(
      ThreadTeam::start(
          kThreads,
          [&](ThreadTeam& team) {
            std::vector<std::atomic<int>> runs(300);
            auto jobs_until = [&](auto reached) {
              const auto end = std::chrono::steady_clock::now() + 20s;
              while (!reached() && std::chrono::steady_clock::now() < end) {
                for (auto& r : runs) r.store(0);
                team.run(300, [&](int task, int) {
                  runs[task].fetch_add(1);
                  std::this_thread::sleep_for(2us);
                });
                for (int k = 0; k < 300; ++k) ASSERT_EQ(runs[k].load(), 1) << "task " << k;
              }
            };
            jobs_until([&] { return team.active() == 1; });
            EXPECT_EQ(team.active(), 1);
            EXPECT_EQ(team.spin(), kSpinTime);  // an overloaded machine: no long spin
            running.store(0);
            const int all = std::min(kThreads, machine_processors());
            jobs_until([&] { return team.active() == all; });
            EXPECT_EQ(team.active(), all);
            running.store(1'000'000);
            jobs_until([&] { return team.active() == 1; });
            throw std::out_of_range("leader");
          },
          [&] { return running.load(); }),
      std::out_of_range);

  // A count that can no longer be read puts every thread back to work.
  running.store(1'000'000);
  ThreadTeam::start(
      kThreads,
      [&](ThreadTeam& team) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        auto jobs_until = [&](auto reached) {
          while (!reached() && std::chrono::steady_clock::now() < end) {
            team.run(100, [](int, int) { std::this_thread::sleep_for(2us); });
          }
        };
        jobs_until([&] { return team.active() == 1; });
        EXPECT_EQ(team.active(), 1);
        running.store(-1);
        jobs_until([&] { return team.active() == kThreads; });
        EXPECT_EQ(team.active(), kThreads);
        EXPECT_EQ(team.spin(), kSpinTime);
      },
      [&] { return running.load(); });
}

TEST(ThreadTeam, ExceptionOfTheLeaderEndsTheTeam) {
  // The other threads leave their wait, asleep or not, and the region ends.
  const auto beyond_spin = 2 * std::chrono::duration_cast<std::chrono::microseconds>(kSpinTime);
  for (const auto pause : {0us, beyond_spin}) {
    EXPECT_THROW(on_team(4,
                         [&](ThreadTeam& team) {
                           team.run(8, [](int, int) {});
                           std::this_thread::sleep_for(pause);
                           throw std::out_of_range("leader");
                         }),
                 std::out_of_range);
  }
  // with_team leaves no team behind after an exception.
  ThreadTeam* team = nullptr;
  const int before = omp_get_max_threads();
  omp_set_num_threads(3);
  EXPECT_THROW(with_team(team, [] { throw std::runtime_error("body"); }), std::runtime_error);
  EXPECT_EQ(team, nullptr);
  omp_set_num_threads(before);
}

}  // namespace
}  // namespace kvn
