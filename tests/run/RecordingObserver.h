#pragma once
// A RunObserver that keeps everything it is told, for tests. The lines are kept as delivered
// (GBK); Messages() strips the date prefix so tests can compare the messages themselves.

#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "run/RunObserver.h"

namespace runtest {

class RecordingObserver : public run::RunObserver {
 public:
  void OnLogLine(const std::string& line) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  void OnButtonState(run::ButtonState state) override {
    std::lock_guard lock(mutex_);
    states_.push_back(state);
  }
  void OnItemCount(int count) override {
    std::lock_guard lock(mutex_);
    counts_.push_back(count);
  }
  void OnCompleted(const run::RunCompletion& completion) override {
    std::lock_guard lock(mutex_);
    completions_.push_back(completion);
  }

  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // The lines without their DateTimeText prefix (which always ends in 日, 时, 分 or 秒 and is
  // followed directly by the message).
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (const std::string& line : Lines()) messages.push_back(StripDate(line));
    return messages;
  }
  std::vector<run::ButtonState> States() const {
    std::lock_guard lock(mutex_);
    return states_;
  }
  std::vector<int> Counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
  }
  std::vector<run::RunCompletion> Completions() const {
    std::lock_guard lock(mutex_);
    return completions_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    states_.clear();
    counts_.clear();
    completions_.clear();
  }

  // Removes the DateTimeText that the run put in front of a message.
  static std::string StripDate(const std::string& line) {
    static const std::regex date("^[0-9]+年[0-9]+月[0-9]+日([0-9]+时([0-9]+分([0-9]+秒)?)?)?");
    const std::string utf8 = base::GbkToUtf8(line);
    std::smatch match;
    if (!std::regex_search(utf8, match, date)) return line;
    return line.substr(base::Utf8ToGbk(match.str(0)).size());
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<run::ButtonState> states_;
  std::vector<int> counts_;
  std::vector<run::RunCompletion> completions_;
};

}  // namespace runtest
