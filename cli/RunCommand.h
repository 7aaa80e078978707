#pragma once
// `quillark-cli run`: reads a list file, takes the credential pool from the user's own keys or the
// key list and writes one package with its pictures, printing the run's log lines to stdout.

#include <string>

namespace cli {

struct RunArgs {
  std::string listFile;       // UTF-8 path of an item list file
  std::string packagePath;    // UTF-8 path of the package to write
  std::string optionsPath;    // the options file
  bool optionsGiven = false;  // named with --options (the guidance then names it too)
  bool resume = false;        // continue the unfinished run the package's journal belongs to
  // > 0: a practice run against the practice market on this port: every address points at it,
  // the pool is its key list and the log starts with the practice notice.
  int practicePort = 0;
};

// The credential pool: in practice the practice market's key list; otherwise as the connection
// choice and the key file say (desktop::ResolveConnection, practice not allowed): the user's own
// keys, else the key list at config_server, else nothing configured.
//
// Exit codes: 0 the package was written with every product, 1 the key list gave no credentials,
// the key file cannot be used, nothing is configured (stderr says how to go on) or the package
// could not be written, 2 the list file could not be read or a start check refused the
// run (the package path names a folder or has no base name, its folder cannot be made, or it names
// something that is not a regular file), 3 the list file holds no row, 4 the package was written
// but some products failed (stderr says how many), 5 the journal does not allow the run (--resume
// without a journal or with one of another run; without --resume, an unfinished run's journal is
// there), 130 stopped with Ctrl-C (the journal stays for --resume). Exits 1 (no credentials), 2,
// 3, 4 and 5 print their message on stderr; a package that could not be written is reported by the
// last log line.
int RunPackage(const RunArgs& args);

}  // namespace cli
