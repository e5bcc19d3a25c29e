// korvane: computes and optimises the trim of a sailing yacht's mainsail and headsail.
#include <iostream>

#include "driver/trimop.h"

int main() {
  std::ios::sync_with_stdio(true);
  auto state = kvn::make_state();
  try {
    return kvn::driver::TRIMOP(*state);
  } catch (const kvn::InputError& e) {
    std::cout.flush();
    std::cerr << "korvane: " << e.what() << '\n';
    return 2;
  }
}
