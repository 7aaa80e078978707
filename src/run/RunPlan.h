#pragma once
// What a run of a list into a package needs, worked out once from the save path and the settings
// before anything is written: where its files go, its journal and the journal's header, and what
// it takes over from the unfinished run that left the journal.

#include <memory>
#include <string>
#include <vector>

#include "items/ItemList.h"
#include "run/OutputTarget.h"
#include "run/PackageRules.h"
#include "run/RunJournal.h"
#include "run/RunSettings.h"
#include "run/RunState.h"

namespace run {

// What stands beside a package: no journal, the journal of this very run (same rows, package,
// kind and settings), or one that belongs to another run or cannot be read. Only a regular file
// counts as a journal.
enum class JournalStatus { kNone, kMatches, kOther };

// How much of the journal beside the package a plan reads.
enum class JournalRead {
  kNothing,  // the run replaces it unread
  kHeader,   // whether it is there and whose it is
  kWhole,    // its finished products too, to take them over
};

// The finished products of the earlier run whose pictures are all still there; the others are
// fetched again.
struct Takeover {
  std::vector<JournalRecord> records;  // they open the new journal
  std::vector<bool> finished;          // by item number - 1, one per row
  std::string packageText;             // their package lines
  int successCount = 0;                // of them
};

struct RunPlan {
  std::string packagePath;  // as given (UTF-8)
  OutputTarget target;      // the package's folder; the main pictures go into PictureFolder()
  std::string journalPath;
  std::vector<RunRow> rows;                      // those of the list with an ID, in list order
  std::shared_ptr<const PackageRules> rules;     // the price and title rules; never null
  JournalHeader header;                          // of this run
  JournalStatus journal = JournalStatus::kNone;  // as far as it was read
  Takeover takeover;                             // from a journal of this very run, read whole
};

// The first of the package path, its journal's path and its picture folder that is a symbolic
// link (on Windows a reparse point), which a run does not write through; empty when none is.
std::string LinkedRunPath(const std::string& packagePath);

RunPlan PlanRun(const items::ItemList& list, const std::string& packagePath,
                const RunSettings& settings, JournalRead read);

}  // namespace run
