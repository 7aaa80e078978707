#pragma once
// Dialogs that answer at once: message boxes are recorded, file dialogs return queued answers
// (empty: cancelled), the exit confirmation returns a set answer.

#include <QString>
#include <QStringList>
#include <deque>
#include <utility>
#include <vector>

#include "app/bridge/Dialogs.h"

namespace apptest {

struct ShownMessage {
  QString text;
  QString title;
};

class FakeDialogs : public app::Dialogs {
 public:
  void ShowMessage(const QString& text, const QString& title) override {
    messages.push_back({text, title});
  }
  QString OpenFileName(const QString& filter, const QString& defaultSuffix) override {
    return Next(filter, defaultSuffix);
  }
  QString SaveFileName(const QString& filter, const QString& defaultSuffix) override {
    return Next(filter, defaultSuffix);
  }
  bool ConfirmExit() override {
    ++exitQuestions;
    return confirmExit;
  }
  ResumeAnswer AskResume() override {
    ++resumeQuestions;
    return resumeAnswer;
  }
  QStringList OpenFileNames(const QString& filter) override {
    fileFilters.append(filter);
    if (multiFileAnswers.empty()) return {};
    QStringList answer = std::move(multiFileAnswers.front());
    multiFileAnswers.pop_front();
    return answer;
  }

  std::deque<QString> fileAnswers;  // taken one per file dialog; none left: cancelled
  std::vector<ShownMessage> messages;
  QStringList fileFilters;  // "filter|suffix" of every file dialog shown
  bool confirmExit = false;
  int exitQuestions = 0;
  ResumeAnswer resumeAnswer = ResumeAnswer::kCancel;
  int resumeQuestions = 0;
  std::deque<QStringList> multiFileAnswers;  // taken one per OpenFileNames; none left: cancelled

 private:
  QString Next(const QString& filter, const QString& suffix) {
    fileFilters.append(filter + QLatin1Char('|') + suffix);
    if (fileAnswers.empty()) return {};
    QString answer = std::move(fileAnswers.front());
    fileAnswers.pop_front();
    return answer;
  }
};

}  // namespace apptest
