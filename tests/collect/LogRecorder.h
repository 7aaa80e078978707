#pragma once
// Collects the log lines of a collector and hands back their messages (the text after the
// DateTimeText prefix, which holds no spaces; every message begins with two spaces).

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "collect/CollectionInput.h"

namespace collect {

class LogRecorder {
 public:
  LogSink Sink() {
    return [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    };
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
};

}  // namespace collect
