#include <signal.h>
#include <unistd.h>

#include "cli/Console.h"

namespace cli {
namespace {

void (*handler)() = nullptr;
struct sigaction previous {};

void OnSignal(int) {
  if (handler != nullptr) handler();
}

}  // namespace

void PrepareConsole() {}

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
