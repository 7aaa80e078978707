// The process made non-dumpable, checked in a child of the test so that the test program itself
// stays as it was.

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/Process.h"

namespace {

TEST(ProcessTest, KeepingSecretsOutOfCrashDumpsMakesTheProcessNonDumpable) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 2: the child was not dumpable to begin with, so the check would prove nothing.
    if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 1) _exit(2);
    base::KeepSecretsOutOfCrashDumps();
    _exit(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: still dumpable; 2: not dumpable before the call";
}

}  // namespace
