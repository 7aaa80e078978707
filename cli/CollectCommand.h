#pragma once
// `quillark-cli collect`: imports the list file when it exists, collects from the address with the
// given mode, waits for the scan to end and exports the whole list back to the file.

#include <string>
#include <vector>

#include "net/Addresses.h"

namespace cli {

struct CollectArgs {
  std::string mode;      // "single", "list" or "shop"
  std::string address;   // as typed (UTF-8 on the command line)
  std::string listFile;  // UTF-8 path
  // --skip-known: list files or packages whose offer IDs are left out of what is collected.
  std::vector<std::string> knownFiles;
  net::Addresses addresses;
  int timeoutSeconds = 0;  // the request time-out; 0: the client's default
  std::string caFile;      // further certificate authorities for https; empty: none
  // A line (GBK) the log starts with (the practice notice); empty: none.
  std::string firstLogLine;
};

// Prints the log lines to stdout in UTF-8. Returns the process exit code: 0 ran, 1 the list file
// could not be read, holds no row, or could not be written, or a --skip-known file could not be
// read (the message on stderr; an existing list file is then left as it was and nothing is
// collected), 2 usage error.
int RunCollect(const CollectArgs& args);

}  // namespace cli
