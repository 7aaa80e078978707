/*
 * Clears the process's dumpable flag through prctl, ignoring its result.
 */
#include <sys/prctl.h>

#include "base/Process.h"

namespace base {

void KeepSecretsOutOfCrashDumps() {
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace base
