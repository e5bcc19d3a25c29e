#include "shared/threads.h"

#include <omp.h>

#include <algorithm>
#include <cstdlib>

namespace kvn {

int default_threads(int processors) {
  return processors > 4 ? processors - 1 : std::max(processors, 1);
}

int team_threads(int requested, int processors, int limit) {
  const int n = requested > 0 ? requested : default_threads(processors);
  return std::max(1, std::min({n, processors, limit}));
}

void choose_threads() {
  // OMP_NUM_THREADS, read by the runtime into its thread count (a list names the count of each
  // nesting level; the first is ours).
  const char* env = std::getenv("OMP_NUM_THREADS");
  const int requested = env != nullptr && *env != '\0' ? omp_get_max_threads() : 0;
  omp_set_num_threads(team_threads(requested, omp_get_num_procs(), omp_get_thread_limit()));
}

}  // namespace kvn
