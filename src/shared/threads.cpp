#include "shared/threads.h"

#include <omp.h>

#include <algorithm>
#include <cstdlib>

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kvn {

int team_threads(int requested, int processors, int limit) {
  const int n = requested > 0 ? requested : processors;
  return std::max(1, std::min({n, processors, limit}));
}

void choose_threads() {
  // OMP_NUM_THREADS, read by the runtime into its thread count (a list names the count of each
  // nesting level; the first is ours).
  const char* env = std::getenv("OMP_NUM_THREADS");
  const int requested = env != nullptr && *env != '\0' ? omp_get_max_threads() : 0;
  omp_set_num_threads(team_threads(requested, omp_get_num_procs(), omp_get_thread_limit()));
}

int share_processors(int processors, int size, int active, int others) {
  const int wanted = active + others;
  int target;
  if (wanted <= processors) {
    target = processors - others;  // every processor that the others leave
  } else {
    // 64-bit: a count read from the system may be as large as it likes.
    target = static_cast<int>(static_cast<long long>(processors) * active / wanted);
  }
  return std::clamp(target, 1, std::max(size, 1));
}

int machine_processors() {
#if defined(__linux__)
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  if (n >= 1) return static_cast<int>(std::min(n, 1L << 20));
#endif
  return std::max(omp_get_num_procs(), 1);
}

#if defined(__linux__)
MachineLoad::MachineLoad() : fd_(open("/proc/loadavg", O_RDONLY | O_CLOEXEC)) {}
MachineLoad::~MachineLoad() {
  if (fd_ >= 0) close(fd_);
}
int MachineLoad::running() {
  if (fd_ < 0) return -1;
  // "0.53 1.58 2.88 1/171 12495": the load averages, then running/total threads.
  char text[128];
  const ssize_t got = pread(fd_, text, sizeof text - 1, 0);
  if (got <= 0) return -1;
  text[got] = '\0';
  const char* p = text;
  for (int field = 0; field < 3; ++field) {
    while (*p != '\0' && *p != ' ') ++p;
    while (*p == ' ') ++p;
  }
  if (*p < '0' || *p > '9') return -1;
  long n = 0;
  for (; *p >= '0' && *p <= '9' && n < (1L << 30); ++p) n = 10 * n + (*p - '0');
  return *p == '/' ? static_cast<int>(n) : -1;
}
#else
MachineLoad::MachineLoad() = default;
MachineLoad::~MachineLoad() = default;
int MachineLoad::running() { return -1; }
#endif

}  // namespace kvn
