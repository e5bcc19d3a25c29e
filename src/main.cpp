// korvane: computes and optimises the trim of a sailing yacht's mainsail and headsail.
#include <iostream>

#include "driver/trimop.h"
#include "shared/threads.h"

int main() {
  std::ios::sync_with_stdio(true);
  // The state lives inside the guarded call: its sizing is covered, and a run that ends by an
  // exception removes its pending result files before the message is printed.
  return kvn::driver::run_guarded(
      [] {
        kvn::choose_threads();
        auto state = kvn::make_state();
        // One team of threads for the whole run: between flow solves its idle threads sleep in
        // the team instead of spinning in the runtime between parallel regions.
        int status = 0;
        kvn::with_team(state->broyden.team, [&] { status = kvn::driver::TRIMOP(*state); });
        return status;
      },
      std::cout, std::cerr);
}
