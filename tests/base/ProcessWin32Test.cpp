// A crash of the process shows no error box and is left to no error report.

#include <windows.h>

#include <gtest/gtest.h>

#include "base/Process.h"

namespace {

TEST(ProcessTest, KeepingSecretsOutOfCrashDumpsTurnsTheErrorBoxesOff) {
  base::KeepSecretsOutOfCrashDumps();
  const UINT mode = GetErrorMode();
  EXPECT_NE(mode & SEM_NOGPFAULTERRORBOX, 0u);
  EXPECT_NE(mode & SEM_FAILCRITICALERRORS, 0u);
}

}  // namespace
