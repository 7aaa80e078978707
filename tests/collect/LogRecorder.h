#pragma once
// Records what a collector reports: the log lines, handed back as their messages (the text after
// the DateTimeText prefix, which holds no spaces; every message begins with two spaces), the
// appended row blocks and the scan ends.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "collect/CollectObserver.h"

namespace collect {

class LogRecorder : public CollectObserver {
 public:
  void OnLogLine(const std::string& line) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  void OnRowsAppended(std::size_t first, std::size_t count) override {
    std::lock_guard lock(mutex_);
    appended_.push_back({first, count});
  }
  void OnScanEnded(const ScanEnd& end) override {
    std::lock_guard lock(mutex_);
    ends_.push_back(end);
  }

  std::vector<std::pair<std::size_t, std::size_t>> Appended() const {
    std::lock_guard lock(mutex_);
    return appended_;
  }
  std::vector<ScanEnd> Ends() const {
    std::lock_guard lock(mutex_);
    return ends_;
  }
  std::vector<std::string> Messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> messages;
    for (const std::string& line : lines_) {
      const std::size_t start = line.find("  ");
      EXPECT_NE(start, std::string::npos) << line;
      EXPECT_GT(start, 0u) << "no time before the message: " << line;
      messages.push_back(start == std::string::npos ? line : line.substr(start));
    }
    return messages;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::pair<std::size_t, std::size_t>> appended_;
  std::vector<ScanEnd> ends_;
};

}  // namespace collect
