// korvane: computes and optimises the trim of a sailing yacht's mainsail and headsail.
#include <iostream>

#include "driver/trimop.h"

int main() {
  std::ios::sync_with_stdio(true);
  // The state lives inside the guarded call: its sizing is covered, and a run that ends by an
  // exception removes its pending result files before the message is printed.
  return kvn::driver::run_guarded(
      [] {
        auto state = kvn::make_state();
        return kvn::driver::TRIMOP(*state);
      },
      std::cout, std::cerr);
}
