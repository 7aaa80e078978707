#pragma once
// The practice market: the offline sandbox (quillark-sandbox) started as a child of the program on
// a free loopback port, ending with the program (also when the program is killed). While it runs
// every address points at it, so collecting and runs work without the internet, on sample data
// only; nothing is saved to the options file.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Executor.h"
#include "net/Addresses.h"

namespace desktop {

// The environment variable that names the sandbox program, overriding the search (for tests).
inline constexpr const char* kSandboxVariable = "QUILLARK_SANDBOX";
// The sandbox program's name without the system's program ending.
inline constexpr std::string_view kSandboxProgram = "quillark-sandbox";
// How long the sandbox may take to say where it listens.
inline constexpr int kPracticeStartSeconds = 10;

// The first log line of a run in practice (GBK, without a line end):
// "离线练习：数据来自本机的练习市场， 数据包只含样例数据，不能导入真实店铺。"
std::string PracticeNotice();

// The sandbox program: the one named by QUILLARK_SANDBOX when that is set (also when it does not
// exist, so that a test sees the failure), else the first of SandboxCandidates that exists, for the
// program's folder and the build folder this code was built in. Empty when none exists; `message`
// (when given) then says so (GBK).
std::string FindSandboxProgram(std::string* message = nullptr);

// Where the sandbox program (`programName`, with the system's program ending) is looked for, in
// order, by a program in `programFolder`: beside it; and only when that folder is `buildFolder` or
// lies inside it (a program run from the build tree, or a test), then also in the build tree's
// sandbox folder, <buildFolder>/sandbox. An installed program looks nowhere else: a folder near an
// installed program (such as C:\sandbox under C:\Program Files\Quillark) may be one any user can
// make. An empty `buildFolder` is no build tree. `separator` is the system's ('\\' on Windows,
// where "/" separates as well and case does not count when the folders are compared).
std::vector<std::string> SandboxCandidates(std::string_view programFolder,
                                           std::string_view buildFolder,
                                           std::string_view programName, char separator);

// The addresses pointed at a practice market on 127.0.0.1:port: config_server
// "http://127.0.0.1:PORT", open_api_host "127.0.0.1:PORT", sample_shop
// "http://shop1.localhost:PORT/"; the others as configured.
net::Addresses PracticeAddresses(const net::Addresses& configured, int port);
// An address (GBK or ASCII, with or without "http://") whose host is "localhost", a name under
// ".localhost" or 127.x.x.x, with its port replaced by (or set to) `port`; any other address as it
// is. "http://shop3.localhost/" -> "http://shop3.localhost:PORT/".
std::string PointAtPracticeMarket(std::string_view address, int port);

struct PracticeStart {
  bool started = false;
  int port = 0;
  std::string message;  // GBK: why it did not start; empty when started
};

class PracticeMarket {
 public:
  // `sandboxProgram`: the program to start; empty: FindSandboxProgram().
  explicit PracticeMarket(std::string sandboxProgram = {});
  // Ends the sandbox; a start still waiting is cancelled (its outcome is not delivered).
  ~PracticeMarket();
  PracticeMarket(const PracticeMarket&) = delete;
  PracticeMarket& operator=(const PracticeMarket&) = delete;

  // Starts the sandbox with "--bind 127.0.0.1 --port 0" and waits (at most kPracticeStartSeconds)
  // for its first line "quillark-sandbox listening on http://127.0.0.1:PORT". For the command
  // line. Starting a market that runs gives its outcome again.
  PracticeStart Start();
  // The same without waiting: the sandbox is started on the calling thread (on Linux it ends with
  // that thread, so call this from the thread that runs the program's windows), its first line is
  // awaited on a thread of the market's own, and `done` is handed to `executor` with the outcome.
  // Returns at once. `done` must not touch a window that may be gone by then.
  void StartAsync(base::Executor executor, std::function<void(PracticeStart)> done);

  // True once a start succeeded, until Stop.
  bool Running() const;
  // The port it listens on; 0 unless running.
  int Port() const;
  // The sandbox's process id; 0 before a start.
  long ProcessId() const;
  // PracticeAddresses(configured, Port()).
  net::Addresses Addresses(const net::Addresses& configured) const;

  // Ends the sandbox (and waits for it); a start still waiting is cancelled.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace desktop
