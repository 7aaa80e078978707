#pragma once
// Keeps the whole process, and every thread it starts later, on the first processor.

#include <vector>

namespace app {

// False when the system refused (the program goes on without the restriction).
bool RestrictToFirstProcessor();

// The processors the calling thread may run on, by number (empty when the system did not say).
std::vector<int> AllowedProcessors();

}  // namespace app
