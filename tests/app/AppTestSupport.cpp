/*
 * Helpers for the window tests that run the program against a sandbox process. The options writers
 * aim an [ADDRESS] section at the sandbox's port and store it in GBK. StartedProgram starts the
 * sandbox first, because its port goes into those options, then starts the program over them and a
 * temporary folder.
 */
#include "AppTestSupport.h"

#include "app/MainWindow.h"
#include "app/bridge/ItemListModel.h"
#include "app/pages/CollectPage.h"
#include "app/pages/OperationLog.h"

#include <QSignalSpy>

#include "base/CodePage.h"

namespace apptest {

void WriteOptions(const std::string& path, int port, const std::string& extra) {
  const std::string host = "127.0.0.1:" + std::to_string(port);
  const std::string text =
      "[ADDRESS]\r\nconfig_server=http://" + host + "\r\nopen_api_host=" + host +
      "\r\nsample_shop=http://shop1.localhost:" + std::to_string(port) + "/\r\nhelp_page=http://" +
      host + "/help.htm\r\nsupport_chat=http://" + host + "/chat.htm\r\n" + extra;
  // extra follows the address lines, so it brings its own sections and CRLF endings.
  testsupport::WriteBytes(path, base::Utf8ToGbk(text));
}

void WriteGatewayOptions(const std::string& path, int port, const std::string& extra) {
  const std::string host = "127.0.0.1:" + std::to_string(port);
  const std::string text = "[ADDRESS]\r\nopen_api_host=" + host +
                           "\r\nsample_shop=http://shop1.localhost:" + std::to_string(port) +
                           "/\r\nhelp_page=http://" + host + "/help.htm\r\nsupport_chat=http://" +
                           host + "/chat.htm\r\n" + extra;
  testsupport::WriteBytes(path, base::Utf8ToGbk(text));
}

bool LogDrawn(const app::OperationLog& log) {
  const qsizetype lines = log.Lines().size();  // drawn or not
  // A QTextDocument always keeps one block, even when empty, so an empty log counts as zero blocks
  // here.
  return lines == (log.document()->isEmpty() ? 0 : log.blockCount());
}

StartedProgram::StartedProgram(std::vector<std::string> sandboxArgs,
                               const std::string& extraOptions) {
  sandbox = std::make_unique<testsupport::SandboxProcess>(std::move(sandboxArgs));
  WriteOptions(OptionsPath(), sandbox->Port(), extraOptions);
  app::ProgramOptions options;
  options.optionsPath = OptionsPath();
  options.packageDirectory = dir.Path();
  options.splashPause = std::chrono::milliseconds(0);
  // The whole test process would be pinned; the start-up test checks the pinning on its own.
  options.restrictToFirstProcessor = false;
  program = std::make_unique<app::Program>(options, dialogs);
  QSignalSpy finished(program.get(), &app::Program::startUpFinished);
  program->Start();
  // ok is false if startUpFinished has not come once within WaitFor's 30 seconds.
  ok = WaitFor([&] { return finished.count() == 1; });
}

StartedProgram::~StartedProgram() {
  program.reset();
}

app::CollectPage* StartedProgram::ImportExampleList() {
  app::CollectPage* page = program->Window()->Collect();
  // Queued first, so the file dialog that ImportList opens answers with this list.
  dialogs.fileAnswers.push_back(
      Q(std::string(QUILLARK_SOURCE_DIR) + "/examples/sandbox-items.txt"));
  page->ImportList();
  if (!WaitFor([&] { return page->Model()->rowCount() == 8; })) return nullptr;
  dialogs.messages.clear();
  return page;
}

QString StartedProgram::ShopAddress(int n) const {
  return Q(sandbox->HostUrl("shop" + std::to_string(n) + ".localhost") + "/");
}

}  // namespace apptest
