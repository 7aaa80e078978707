// The request log records app keys and signatures: the sandbox creates it readable and writable by
// its owner only, whatever the umask lets other files be.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "base/ChildProcess.h"
#include "support/SandboxProcess.h"
#include "support/TempDir.h"

namespace {

TEST(SandboxRequestLog, IsCreatedForItsOwnerOnly) {
  testsupport::TempDir dir;
  const std::string path = dir.File("requests.log");
  base::ChildProcess::Options options;
  options.pipeStdout = true;
  options.endsWithParent = true;
  const mode_t umaskBefore = umask(022);  // a usual login's: new files readable by everyone
  base::ChildProcess sandbox(
      {testsupport::SandboxExecutable(), "--port", "0", "--request-log", path}, options);
  umask(umaskBefore);
  const std::string line = sandbox.ReadFirstLine(std::chrono::seconds(10));
  ASSERT_NE(line.find("quillark-sandbox listening on"), std::string::npos) << line;

  struct stat log {};
  ASSERT_EQ(stat(path.c_str(), &log), 0);
  EXPECT_EQ(log.st_mode & 0777, 0600u);
}

}  // namespace
