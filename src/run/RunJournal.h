#pragma once
// The journal of a run, kept beside the package as package path + ".journal", so that a run that
// was stopped or cut off (a crash, a power cut) can be continued without fetching its finished
// products again.
//
// The file starts with a header that names what the run was for: a digest of its rows, the
// package path, the package kind, the picture settings and the price and title rules. Then comes
// one record per finished product, appended as the product finishes: its item number and offer ID,
// its package line (none when the product failed) and the picture files it wrote. Every record
// carries its length and an MD5 digest of its content; a record cut short or damaged ends the
// journal, so one cut off by a crash is ignored together with anything after it. Records reach the
// system as they are added and the disk at least every two seconds and when the journal is closed.
// The journal is removed once the package is written.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/AppendFile.h"
#include "run/RunState.h"

namespace run {

class RunSettings;
struct PackageRules;

struct JournalHeader {
  std::string listDigest;   // of the run's rows (ID and title, in order)
  std::string packagePath;  // absolute, UTF-8
  int kind = 0;             // 4 or 5
  bool downloadPictures = false;
  bool taobaoOnly = false;
  int failurePolicy = 0;
  std::string rulesDigest;  // empty when no rule is on

  friend bool operator==(const JournalHeader&, const JournalHeader&) = default;
};

struct JournalRecord {
  int itemNumber = 0;
  std::string offerId;
  std::optional<std::string> line;  // the package line (GBK, "|*|" placeholders); none: failed
  // The picture files the product wrote, relative to the package's folder (UTF-8).
  std::vector<std::string> files;

  friend bool operator==(const JournalRecord&, const JournalRecord&) = default;
};

// package path + ".journal"
std::string JournalPathOf(const std::string& packagePath);

// Starting over instead of continuing: removes the journal of the package and its picture folder
// with everything in it. False when something could not be removed.
bool DiscardUnfinishedRun(const std::string& packagePath);

// The digest of a run's rows.
std::string ListDigest(const std::vector<RunRow>& rows);
// The header of a run over these rows into this package (an absolute path) with these settings.
JournalHeader HeaderFor(const std::vector<RunRow>& rows, const std::string& absolutePackagePath,
                        const RunSettings& settings, const PackageRules& rules);

std::string EncodeHeader(const JournalHeader& header);
std::string EncodeRecord(const JournalRecord& record);

struct JournalContents {
  bool found = false;        // a regular file stands at the journal's path
  bool readable = false;     // it could be read
  bool headerValid = false;  // it starts with a complete header
  JournalHeader header;
  std::vector<JournalRecord> records;  // the complete records up to the first incomplete one
};

// Reads a journal; `headerOnly` stops after the header.
JournalContents ReadJournal(const std::string& path, bool headerOnly = false);
JournalContents ParseJournal(std::string_view bytes, bool headerOnly = false);

// An open journal. Thread-safe: workers append while the controller owns it.
class JournalWriter {
 public:
  static constexpr auto kSyncInterval = std::chrono::seconds(2);

  JournalWriter() = default;
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // Writes the header and the records given (a continued run's finished products) as a new file
  // that replaces the one at `path`, then keeps it open for appending. Returns 0 or the errno.
  int Start(const std::string& path, const JournalHeader& header,
            const std::vector<JournalRecord>& records);
  // Appends one record. Returns 0 or the errno (the journal is then closed: later records would
  // stand after a gap).
  int Append(const JournalRecord& record);
  // Flushes to the disk and closes. Returns 0 or the errno of the last step.
  int Close();

 private:
  void SyncLoop();

  std::mutex mutex_;
  std::condition_variable wake_;
  base::AppendFile file_;
  bool dirty_ = false;
  bool closing_ = false;
  std::thread syncer_;
};

}  // namespace run
