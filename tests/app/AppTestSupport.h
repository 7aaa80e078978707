#pragma once
// Shared pieces of the window tests: options files, a program started against the sandbox, and
// waiting on the event loop with a bound.

#include <QString>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>

#include "FakeDialogs.h"
#include "app/Program.h"
#include "support/SandboxProcess.h"
#include "support/TempDir.h"

namespace app {
class CollectPage;
class OperationLog;
}  // namespace app

namespace apptest {

// Writes an options file (GBK, as the program keeps it) whose addresses point at `port` and whose
// sections hold `extra` (UTF-8 text, CRLF lines).
void WriteOptions(const std::string& path, int port, const std::string& extra = {});
// The same without a key-list server: the sandbox at `port` acts as the marketplace's gateway and
// product host, and the pool must come from somewhere else.
void WriteGatewayOptions(const std::string& path, int port, const std::string& extra = {});

// QString of a UTF-8 std::string.
inline QString Q(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

// Turns the event loop until `done` or the limit; the result of `done` at the end.
template <typename Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  return QTest::qWaitFor(done, static_cast<int>(limit.count()));
}

// Whether the log has drawn every line that reached it: it draws them at the end of a turn of the
// event loop, so a picture taken before that shows the lines of an earlier turn only.
bool LogDrawn(const app::OperationLog& log);

// A program started against its own sandbox, with a temporary folder for options and files.
class StartedProgram {
 public:
  // Starts the sandbox (with extra arguments), writes the options and runs the start-up sequence
  // to its end; `ok` tells whether the main window came up.
  explicit StartedProgram(std::vector<std::string> sandboxArgs = {},
                          const std::string& extraOptions = {});
  ~StartedProgram();

  bool ok = false;
  testsupport::TempDir dir;
  std::unique_ptr<testsupport::SandboxProcess> sandbox;
  FakeDialogs dialogs;
  std::unique_ptr<app::Program> program;

  std::string OptionsPath() const { return dir.File("options.ini"); }
  // "http://shopN.localhost:PORT/"
  QString ShopAddress(int n) const;
  // Imports examples/sandbox-items.txt (8 rows) through "导入列表" and waits until the list shows
  // them; the collection page, or null when the rows did not come. The messages are cleared.
  app::CollectPage* ImportExampleList();
};

}  // namespace apptest
