// The window's whole run, for bench/window-e2e: starts the program on Qt's offscreen platform with
// the given options file, imports the list through "导入列表", sets the package path and presses
// "生成数据包"; the process ends when the run has written its package. The caller measures the
// process as a whole (CPU, wall time, context switches), as it does for quillark-cli run.
//
//   window_run_bench OPTIONS_FILE LIST_FILE PACKAGE_FILE
//
// Exit 0 once the package is written; 1 when the start-up, the import or the run fails. On stderr
// it tells the CPU time of the GUI thread alone, from the start to the moment the run starts and
// for the run itself.

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/MainWindow.h"
#include "app/Program.h"
#include "app/bridge/Dialogs.h"
#include "app/bridge/ItemListModel.h"
#include "app/pages/CollectPage.h"
#include "app/pages/CollectPresenter.h"
#include "run/RunController.h"

namespace {

// CPU time of the calling thread so far, in milliseconds.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Answers every file dialog with the list, and prints messages instead of showing them.
class BenchDialogs : public app::Dialogs {
 public:
  explicit BenchDialogs(QString list) : list_(std::move(list)) {}
  void ShowMessage(const QString& text, const QString& title) override {
    std::fprintf(stderr, "window_run_bench: %s: %s\n", title.toStdString().c_str(),
                 text.toStdString().c_str());
  }
  QString OpenFileName(const QString&, const QString&) override { return list_; }
  QString SaveFileName(const QString&, const QString&) override { return {}; }
  bool ConfirmExit() override { return true; }
  ResumeAnswer AskResume() override { return ResumeAnswer::kRestart; }
  QStringList OpenFileNames(const QString&) override { return {list_}; }

 private:
  QString list_;
};

int Rows(const std::string& path) {
  std::ifstream in(path);
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line != "\r") ++rows;
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: window_run_bench OPTIONS_FILE LIST_FILE PACKAGE_FILE\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const std::string list = argv[2];
  const QString package = QString::fromLocal8Bit(argv[3]);
  const int rows = Rows(list);

  BenchDialogs dialogs(QString::fromLocal8Bit(argv[2]));
  app::ProgramOptions options;
  options.optionsPath = argv[1];
  options.packageDirectory = std::filesystem::path(argv[3]).parent_path().string();
  options.splashPause = std::chrono::milliseconds(0);
  app::Program program(options, dialogs);

  int status = 1;
  double runStartCpu = 0;
  QObject::connect(&program, &app::Program::startUpFinished, &application, [&] {
    if (!program.Window()) {
      std::fprintf(stderr, "window_run_bench: the main window did not come up\n");
      application.exit(1);
      return;
    }
    app::CollectPage* page = program.Window()->Collect();
    QObject::connect(page->Presenter(), &app::CollectPresenter::completed, &application,
                     [&](const run::RunTotals& totals) {
                       status = totals.successCount == rows ? 0 : 1;
                       const double now = ThreadCpuMs();
                       std::fprintf(stderr, "window_run_bench: %d products, %d written\n", rows,
                                    totals.successCount);
                       std::fprintf(stderr,
                                    "window_run_bench: GUI thread CPU %.0f ms to the start, %.0f "
                                    "ms during the run\n",
                                    runStartCpu, now - runStartCpu);
                       application.exit(status);
                     });
    // The run starts once the imported rows are all in the list.
    auto startWhenImported = [page, package, rows, &runStartCpu] {
      if (page->Model()->rowCount() != rows || !page->StartButton()->isEnabled()) return;
      runStartCpu = ThreadCpuMs();
      page->SetSavePath(package);
      page->StartButton()->click();
    };
    QObject::connect(page->Model(), &QAbstractItemModel::rowsInserted, page, startWhenImported,
                     Qt::QueuedConnection);
    QObject::connect(page->Model(), &QAbstractItemModel::modelReset, page, startWhenImported,
                     Qt::QueuedConnection);
    page->ImportList();
  });
  program.Start();
  application.exec();
  return status;
}
