#pragma once
// Settings of the running process itself.

namespace base {

// Keeps the process's memory, which holds app secrets while the program runs, out of crash dumps:
// on Linux the process is made non-dumpable (no core file, and other processes of the user cannot
// read its memory); on Windows a crash shows no error box and Windows Error Reporting leaves the
// program out (no report, no dump). Call once at the start of main, before any secret is read. A
// step the system refuses is left out; nothing is reported.
void KeepSecretsOutOfCrashDumps();

}  // namespace base
