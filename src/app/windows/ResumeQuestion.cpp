#include "app/windows/ResumeQuestion.h"

#include "app/bridge/Dialogs.h"
#include "run/RunJournal.h"

namespace app {

std::optional<run::JournalMode> ChooseJournalMode(const run::RunController& controller,
                                                  const items::ItemList& list,
                                                  const std::string& savePath, Dialogs& dialogs) {
  // A journal of another run (other rows, kind or settings) cannot be continued: the new run
  // replaces it, as it replaces the package.
  if (list.Count() == 0 || controller.FindJournal(list, savePath) != run::JournalStatus::kMatches) {
    return run::JournalMode::kReplace;
  }
  switch (dialogs.AskResume()) {
    case Dialogs::ResumeAnswer::kContinue:
      return run::JournalMode::kResume;
    case Dialogs::ResumeAnswer::kRestart:
      if (!run::DiscardUnfinishedRun(savePath)) {
        dialogs.ShowMessage(QStringLiteral("上次下载的记录或图片文件夹无法删除，请检查文件权限！"),
                            QStringLiteral("提示"));
        return std::nullopt;
      }
      return run::JournalMode::kReplace;
    case Dialogs::ResumeAnswer::kCancel:
      break;
  }
  return std::nullopt;
}

}  // namespace app
