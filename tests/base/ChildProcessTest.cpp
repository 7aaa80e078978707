// base::ChildProcess with the offline sandbox as the child: its first line through the pipe, its
// error text through the same pipe, its exit code, and a program that cannot be started.

#include "base/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "support/SandboxProcess.h"
#include "support/TempDir.h"

namespace {

using base::ChildProcess;
using namespace std::chrono_literals;

// A zero wait that returns no exit code shows that the child still runs; after Stop, the same zero
// wait returns one.
TEST(ChildProcessTest, ReadsTheFirstLineAndEndsTheChildWhenStopped) {
  ChildProcess::Options options;
  options.pipeStdout = true;
  options.endsWithParent = true;
  ChildProcess child({testsupport::SandboxExecutable(), "--port", "0"}, options);
  const std::string line = child.ReadFirstLine(10s);
  EXPECT_EQ(line.rfind("quillark-sandbox listening on http://127.0.0.1:", 0), 0u) << line;
  EXPECT_GT(child.ProcessId(), 0);
  EXPECT_FALSE(child.WaitFor(0ms).has_value());
  child.Stop();
  EXPECT_TRUE(child.WaitFor(0ms).has_value());
}

TEST(ChildProcessTest, StderrCanShareThePipeAndTheExitCodeComesBack) {
  ChildProcess::Options options;
  options.pipeStdout = true;
  options.stderrToPipe = true;
  options.endsWithParent = true;
  ChildProcess child({testsupport::SandboxExecutable(), "--port", "0", "--bind", "10.1.2.3"},
                     options);
  const std::string line = child.ReadFirstLine(10s);
  EXPECT_NE(line.find("--bind must be an IPv4 address in 127.0.0.0/8"), std::string::npos) << line;
  EXPECT_EQ(child.WaitFor(30s), std::optional<int>(2));
}

TEST(ChildProcessTest, AProgramThatCannotBeStartedThrowsWithItsPath) {
  testsupport::TempDir dir;
  // The suffix makes the name look like an executable on this system. The error must name this
  // path whether or not the child is tied to the parent.
  const std::string missing = dir.File("no-such-program") + std::string(base::kExecutableSuffix);
  for (const bool endsWithParent : {false, true}) {
    ChildProcess::Options options;
    options.pipeStdout = true;
    options.endsWithParent = endsWithParent;
    try {
      ChildProcess child({missing}, options);
      ADD_FAILURE() << "started " << missing;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
    }
  }
}

TEST(ChildProcessTest, EnvironmentValueTellsUnsetFromEmpty) {
  // An unset variable gives no value at all, not an empty string; PATH stands for one that is set.
  EXPECT_FALSE(base::EnvironmentValue("QUILLARK_SURELY_NOT_SET_4711").has_value());
  const std::optional<std::string> path = base::EnvironmentValue("PATH");
  ASSERT_TRUE(path.has_value());
  EXPECT_FALSE(path->empty());
}

}  // namespace
