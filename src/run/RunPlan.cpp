/*
 * Builds a RunPlan from the list, the package path and the settings: the output locations, the
 * rows with an ID, the rules, and the header this run's journal will carry. It then reads as much
 * of the existing journal as it was asked to and compares that journal's header with the new one.
 * The records of a matching journal go to TakeOver, which keeps only those whose row and picture
 * files still fit.
 */
#include "run/RunPlan.h"

#include <utility>

#include "base/Files.h"

namespace run {
namespace {

// The rows a run of the list takes: those with an ID, in list order.
std::vector<RunRow> RunRowsOf(const items::ItemList& list) {
  std::vector<RunRow> rows;
  for (const items::ItemRow& row : list.Rows()) {
    // Rows without an ID are left out, so item numbers count only the rows that have one: item 1
    // is the first row with an ID.
    if (!row.id.empty()) rows.push_back({row.id, row.name});
  }
  return rows;
}

Takeover TakeOver(const RunPlan& plan, std::vector<JournalRecord> records) {
  Takeover takeover;
  takeover.finished.assign(plan.rows.size(), false);
  for (JournalRecord& record : records) {
    // Item number 0 would wrap to the largest size_t, and the range check below would skip it.
    const std::size_t index = static_cast<std::size_t>(record.itemNumber - 1);
    // Skipped: numbers past the list, a second record for the same item (the first one counts),
    // and a record whose ID no longer matches its row.
    if (index >= plan.rows.size() || takeover.finished[index] ||
        plan.rows[index].id != record.offerId) {
      continue;
    }
    bool picturesThere = true;
    for (const std::string& file : record.files) {
      // Every picture file the record names must still be a regular file; otherwise the product is
      // fetched again.
      picturesThere = picturesThere && base::IsRegularFile(plan.target.directory + file);
    }
    if (!picturesThere) continue;
    takeover.finished[index] = true;
    // A failed product counts as finished too, but it adds no line and no success.
    if (record.line) {
      takeover.packageText += *record.line;
      ++takeover.successCount;
    }
    takeover.records.push_back(std::move(record));
  }
  return takeover;
}

}  // namespace

std::string LinkedRunPath(const std::string& packagePath) {
  const OutputTarget target = OutputTargetOf(packagePath);
  for (const std::string& path :
       {packagePath, JournalPathOf(packagePath), target.PictureFolder()}) {
    // The three paths are checked in this order, and the first one that is a link is returned.
    if (base::IsLink(path)) return path;
  }
  return {};
}

RunPlan PlanRun(const items::ItemList& list, const std::string& packagePath,
                const RunSettings& settings, JournalRead read) {
  RunPlan plan;
  plan.packagePath = packagePath;
  plan.target = OutputTargetOf(packagePath);
  plan.journalPath = JournalPathOf(packagePath);
  plan.rows = RunRowsOf(list);
  plan.rules = settings.Rules();
  // Without rules from the settings an empty PackageRules is used, so plan.rules is never null.
  if (!plan.rules) plan.rules = std::make_shared<const PackageRules>();
  // The journal names the package by its absolute path, its folder as the run writes into it.
  const std::string absolutePath = plan.target.directory + base::FileNameOf(packagePath);
  plan.header = HeaderFor(plan.rows, absolutePath, settings, *plan.rules);

  JournalContents journal;
  if (read != JournalRead::kNothing) {
    journal = ReadJournal(plan.journalPath, read == JournalRead::kHeader);
  }
  // With kNothing nothing was read, so found stays false and the status stays kNone. A file that
  // cannot be read or parsed, or whose header differs, is kOther.
  if (journal.found) {
    plan.journal = journal.headerValid && journal.header == plan.header ? JournalStatus::kMatches
                                                                        : JournalStatus::kOther;
  }
  // The records of any other journal are dropped. TakeOver still runs, so `finished` has one entry
  // per row.
  if (plan.journal != JournalStatus::kMatches) journal.records.clear();
  plan.takeover = TakeOver(plan, std::move(journal.records));
  return plan;
}

}  // namespace run
