#pragma once
// The command line's terminal: arguments, output streams and Ctrl-C. stdout and stderr carry UTF-8
// text on both systems. On Windows a console window is switched to UTF-8 output for the length of
// the command, so that Chinese text shows as such; a pipe or a file gets the same UTF-8 bytes as
// on Linux, with "\n" line ends.

#include <string>
#include <vector>

namespace cli {

// Sets up stdout and stderr as described above; call once at the start of main.
void PrepareConsole();

// The command's arguments as UTF-8 text (on Windows read from the wide command line, so that any
// file name comes through, whatever the system's code page).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// True when stderr is a terminal (a console window on Windows), where a progress line can be drawn.
bool StderrIsTerminal();

// Reads one line of secret text from stdin into `secret` (UTF-8, without its line end). From a
// terminal (a console window) it first writes `prompt` to stderr and reads without echo, putting
// the terminal back afterwards (also when Ctrl-C ends the program meanwhile); from a pipe or a
// file it reads the first line. False when stdin gave nothing (end of input or an error).
bool ReadSecretLine(const std::string& prompt, std::string& secret);

// While it lives, Ctrl-C calls `onInterrupt` (from a signal handler on Linux, from the system's
// handler thread on Windows): it may only touch atomics and end the process with ExitNow.
class InterruptHandler {
 public:
  explicit InterruptHandler(void (*onInterrupt)());
  ~InterruptHandler();
  InterruptHandler(const InterruptHandler&) = delete;
  InterruptHandler& operator=(const InterruptHandler&) = delete;
};

// Ends the process at once with `code`, without running destructors (safe from OnInterrupt).
[[noreturn]] void ExitNow(int code);

}  // namespace cli
