/*
 * POSIX versions of the test system helpers: temporary files through mkstemp, a check whether a
 * process has ended, and setting or removing environment variables with setenv and unsetenv.
 */
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/TestSystem.h"

namespace testsupport {

std::string TemporaryFile(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkstemp fills in the Xs and creates the file only when the name is new.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  close(fd);
  return pattern;
}

bool ProcessGone(long processId) {
  // Signal 0 sends nothing. ESRCH means there is no such process, while EPERM means one exists.
  if (kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH) return true;
  // A zombie: ended, and its new parent has not reaped it yet.
  std::ifstream stat("/proc/" + std::to_string(processId) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The state follows the name in parentheses, and the name may itself hold ')'. In "42 (sleep) Z
  // 1", the character two after the last ')' is Z.
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

void SetEnvironment(const char* name, const char* value) {
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace testsupport
