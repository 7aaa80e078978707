#pragma once
// What tests need from the system beside base's own facilities: temporary files, watching a
// process that is not the test's child, and environment variables.

#include <optional>
#include <string>

#include "base/ChildProcess.h"

namespace testsupport {

// A new empty file's path in the system's temporary folder (the file exists, empty).
std::string TemporaryFile(const std::string& prefix);

// True when no process with this id runs any more (on Linux one that has ended but was not yet
// waited for by its parent counts as gone).
bool ProcessGone(long processId);

// Sets an environment variable of this process (UTF-8); a null value removes it.
void SetEnvironment(const char* name, const char* value);

// Sets an environment variable for the length of a test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name), old_(base::EnvironmentValue(name)) {
    SetEnvironment(name, value);
  }
  ~ScopedEnv() { SetEnvironment(name_, old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace testsupport
