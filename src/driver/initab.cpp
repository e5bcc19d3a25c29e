#include "driver/initab.h"

namespace kvn::driver {

// The polar fits come with the section tables; until then only PI is set.
void INITAB(State& s) { s.cnst.PI = 3.141592653589793; }

}  // namespace kvn::driver
