#pragma once
// What tests need from the system beside base's own facilities: temporary files and watching a
// process that is not the test's child.

#include <string>

namespace testsupport {

// A new empty file's path in the system's temporary folder (the file exists, empty).
std::string TemporaryFile(const std::string& prefix);

// True when no process with this id runs any more (on Linux one that has ended but was not yet
// waited for by its parent counts as gone).
bool ProcessGone(long processId);

}  // namespace testsupport
