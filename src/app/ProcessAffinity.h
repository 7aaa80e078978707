#pragma once
// Keeps the whole process, and every thread it starts later, on the first processor.

namespace app {

// False when the system refused (the program goes on without the restriction).
bool RestrictToFirstProcessor();

}  // namespace app
