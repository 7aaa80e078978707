/*
 * On Windows, picture folder names go through WindowsFolderName, which strips refused characters
 * and adds an MD5 suffix of `original` when needed.
 */
#include "run/Pictures.h"

namespace run {

std::string SystemFolderName(std::string_view name, std::string_view original) {
  return WindowsFolderName(name, original);
}

}  // namespace run
