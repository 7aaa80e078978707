// Paths taken apart as the system reads them.

#include "base/Files.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

// The file name is what follows the last separator: the package's name in the journal's header,
// and what tells a package's picture folder from the package itself.
TEST(FilesTest, FileNameOfIsWhatFollowsTheLastSeparator) {
  const struct {
    std::string path;
    std::string name;
  } cases[] = {
      {"/a/b/p.csv", "p.csv"},
      {"p.csv", "p.csv"},
      {"/a/b/", ""},
      {"/", ""},
      {"", ""},
#ifdef _WIN32
      {"C:\\out\\p.csv", "p.csv"},
      {"C:\\out/sub\\p.csv", "p.csv"},
      {"C:/out\\", ""},
      {"\\\\server\\share\\p.csv", "p.csv"},
#else
      // A backslash is a character of a name like any other.
      {"C:\\out\\p.csv", "C:\\out\\p.csv"},
      {"/a/b\\c.csv", "b\\c.csv"},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace base
