// A program for the practice market's tests, in one of two parts:
//   practice_market_holder SANDBOX   starts the practice market with that sandbox, prints
//                                    "sandbox <process id> <port>" and waits to be killed;
//   practice_market_holder --bind ... acts as a sandbox that cannot start: an error text on
//                                    stderr, exit code 1; with QUILLARK_HOLDER_SILENT set, as one
//                                    that never says where it listens.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/ChildProcess.h"
#include "base/CodePage.h"
#include "desktop/PracticeMarket.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--bind") == 0) {
    if (base::EnvironmentValue("QUILLARK_HOLDER_SILENT")) {
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    std::fputs("quillark-sandbox: cannot listen on 127.0.0.1 (test double)\n", stderr);
    return 1;
  }
  if (argc != 2) {
    std::fputs("usage: practice_market_holder SANDBOX\n", stderr);
    return 2;
  }
  desktop::PracticeMarket market(argv[1]);
  const desktop::PracticeStart started = market.Start();
  if (!started.started) {
    std::printf("failed %s\n", base::GbkToUtf8(started.message).c_str());
    return 1;
  }
  std::printf("sandbox %ld %d\n", market.ProcessId(), started.port);
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
