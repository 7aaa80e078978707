/*
 * The POSIX side of the console: output needs no setup and the arguments are used as given. Ctrl-C
 * goes through a SIGINT action that calls a function pointer kept at file level; the
 * InterruptHandler constructor sets that pointer and the destructor clears it, so only one handler
 * is in force at a time. A secret is read with echo turned off through termios. While echo is off,
 * the usual ending signals first put the saved terminal back and then end the process as they
 * would have.
 */
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cli/Console.h"

namespace cli {
namespace {

// One slot each: a second InterruptHandler overwrites both, and destroying either one then puts
// back the action the second one saved.
void (*handler)() = nullptr;
struct sigaction previous {};

void OnSignal(int) {
  if (handler != nullptr) handler();
}

// The terminal's settings while a secret is read without echo, for the signal handler.
struct termios savedTerminal {};
// Non-zero only between a successful switch to no-echo and its undoing, so the signal handler
// restores the terminal only when there is something to restore.
volatile sig_atomic_t echoOff = 0;

// Resets this signal to its default action and raises it again, so the process ends by that signal
// (SIGINT stays SIGINT) rather than with some exit code.
void RestoreEchoAndEnd(int signal) {
  if (echoOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  raise(signal);
}

// One line from stdin byte by byte (nothing beyond it is taken from the stream).
bool ReadLine(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    char c = 0;
    // A read of one byte at a time takes nothing past the line feed; EINTR is retried. With "abc"
    // and then end of input it returns true with "abc"; with no input at all it returns false.
    const ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return any;
    any = true;
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

void PrepareConsole() {}

bool ReadSecretLine(const std::string& prompt, std::string& secret) {
  // Without a terminal there is no prompt and no echo to hide, so the line is read as it is.
  if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &savedTerminal) != 0) {
    return ReadLine(secret);
  }
  const int ends[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  struct sigaction previous[4]{};
  struct sigaction restore {};
  restore.sa_handler = RestoreEchoAndEnd;
  sigemptyset(&restore.sa_mask);
  // The four old actions are kept so that they are put back in the same order once the line is
  // read.
  for (int i = 0; i < 4; ++i) sigaction(ends[i], &restore, &previous[i]);
  struct termios quiet = savedTerminal;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  // ECHONL still echoes the Enter as a line end, so the next output starts on a new line while the
  // secret's characters stay hidden.
  quiet.c_lflag |= ECHONL;
  std::fputs(prompt.c_str(), stderr);
  std::fflush(stderr);
  // TCSAFLUSH drops input typed before the prompt; echoOff stays 0 when the switch fails.
  echoOff = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  const bool read = ReadLine(secret);
  if (echoOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  echoOff = 0;
  for (int i = 0; i < 4; ++i) sigaction(ends[i], &previous[i], nullptr);
  // On end of input no Enter was echoed, so the prompt line is ended here.
  if (!read) std::fputc('\n', stderr);
  return read;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool StderrIsTerminal() {
  return isatty(STDERR_FILENO) != 0;
}

InterruptHandler::InterruptHandler(void (*onInterrupt)()) {
  handler = onInterrupt;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous);
}

InterruptHandler::~InterruptHandler() {
  sigaction(SIGINT, &previous, nullptr);
  handler = nullptr;
}

void ExitNow(int code) {
  _exit(code);
}

}  // namespace cli
