// quillark: the desktop window.
//
//   quillark [--options FILE] [--practice]

#include <QApplication>
#include <QCommandLineParser>

#include "app/Program.h"
#include "app/bridge/PackagePath.h"
#include "app/windows/StandardDialogs.h"
#include "base/Process.h"
#include "base/Version.h"
#include "desktop/Settings.h"

int main(int argc, char** argv) {
  // Before anything is read: the key file's secrets and the key list stay out of any crash dump.
  base::KeepSecretsOutOfCrashDumps();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quillark"));
  QApplication::setApplicationVersion(QString::fromLatin1(base::kVersion));
  // The close box only hides the main window; the program ends through its exit confirmation.
  QApplication::setQuitOnLastWindowClosed(false);

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Quillark desktop window"));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption options(
      QStringLiteral("options"),
      QStringLiteral(
          "options file (default: options/options.ini beside the program when it exists, else "
          "quillark/options.ini in the user's config folder)"),
      QStringLiteral("FILE"), QString::fromStdString(desktop::DefaultOptionsPath()));
  parser.addOption(options);
  const QCommandLineOption practice(
      QStringLiteral("practice"),
      QStringLiteral("practise offline: start the practice market (the bundled sandbox) and use it "
                     "for as long as the program runs; nothing is saved"));
  parser.addOption(practice);
  parser.process(application);

  app::ProgramOptions programOptions;
  programOptions.optionsPath = parser.value(options).toStdString();
  programOptions.practice = parser.isSet(practice);
  programOptions.packageDirectory =
      app::DefaultPackageDirectory(QString::fromStdString(desktop::ProgramDirectory()))
          .toStdString();

  app::StandardDialogs dialogs;
  app::Program program(programOptions, dialogs);
  QObject::connect(
      &program, &app::Program::exitRequested, &application,
      [](int code) { QApplication::exit(code); }, Qt::QueuedConnection);
  program.Start();
  return QApplication::exec();
}
