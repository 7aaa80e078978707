/*
 * Windows counterpart that creates nothing and always returns 0.
 */
#include "sandbox/PrivateFile.h"

namespace sandbox {

int CreatePrivateFile(const std::string&) {
  return 0;
}

}  // namespace sandbox
