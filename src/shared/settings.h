// Fixed settings of the program.
#pragma once

namespace kvn {

inline constexpr const char* kVersion = "0.1.0";

// Web address of the program's maker, named in the result sheet and the CAD scripts.
inline constexpr const char* kMakerWebAddress = "https://korvane.example.org";

}  // namespace kvn
