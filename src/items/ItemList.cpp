/*
 * Keeps the product rows in one vector guarded by a single mutex, and reports every change to
 * subscribed listeners while that mutex is still held. Each mutating method does its whole edit
 * and its notification under one lock, so listeners see changes in exactly the order they were
 * applied. Name lookup compares ASCII letters without regard to case but compares GBK double-byte
 * characters byte for byte. Deleting by selection resolves the selected indices to names first and
 * then removes rows by name.
 */
#include "items/ItemList.h"

#include <algorithm>
#include <utility>

#include "base/Text.h"

namespace items {
namespace {

unsigned char LowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// Equal apart from ASCII letter case. Double-byte characters compare exactly, so a trail byte that
// happens to be a letter never makes two different characters equal.
bool EqualsNoCase(const std::string& a, const std::string& b) {
  // Different byte lengths can never match, since case folding here never changes a length.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    // A lead byte as the very last byte has no trail to pair with and falls through to the byte
    // comparison; LowerAscii leaves bytes of 0x80 and above unchanged, so it still must match
    // exactly.
    if (base::IsGbkLeadByte(ca) && i + 1 < a.size()) {
      if (ca != cb || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    // Example: "Ab" and "aB" fold to "ab" and "ab" and are equal.
    if (LowerAscii(ca) != LowerAscii(cb)) return false;
  }
  return true;
}

// The caller must hold mutex_; RemoveByNamesOf calls it repeatedly inside its own lock.
long FindFirstByNameLocked(const std::vector<ItemRow>& rows, const std::string& name) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (EqualsNoCase(rows[i].name, name)) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace

std::size_t ItemList::Append(ItemRow row) {
  std::vector<ItemRow> rows;
  // A single row goes through AppendRows so that there is only one insertion and notification
  // path.
  rows.push_back(std::move(row));
  return AppendRows(std::move(rows));
}

std::size_t ItemList::AppendRows(std::vector<ItemRow> rows) {
  std::lock_guard lock(mutex_);
  const std::size_t first = rows_.size();
  // An empty batch changes nothing and sends no notification; the current size is still returned.
  if (rows.empty()) return first;
  rows_.insert(rows_.end(), rows.begin(), rows.end());
  if (!listeners_.empty()) {
    // The batch is moved into the change only after it has been copied into rows_, and the change
    // is built only when someone listens.
    Notify({ListChange::Kind::kInserted, first, rows.size(), std::move(rows)});
  }
  return first;
}

std::size_t ItemList::Count() const {
  std::lock_guard lock(mutex_);
  return rows_.size();
}

ItemRow ItemList::Row(std::size_t index) const {
  std::lock_guard lock(mutex_);
  return index < rows_.size() ? rows_[index] : ItemRow{};
}

std::vector<ItemRow> ItemList::Rows() const {
  std::lock_guard lock(mutex_);
  return rows_;
}

bool ItemList::RemoveAt(std::size_t index) {
  std::lock_guard lock(mutex_);
  if (index >= rows_.size()) return false;
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
  // A single-row removal is reported at its old index, so a view can drop that position.
  Notify({ListChange::Kind::kRemoved, index, 1, {}});
  return true;
}

void ItemList::Clear() {
  std::lock_guard lock(mutex_);
  rows_.clear();
  // A reset is sent even when the list was already empty.
  NotifyReset();
}

void ItemList::Assign(std::vector<ItemRow> rows) {
  std::lock_guard lock(mutex_);
  rows_ = std::move(rows);
  NotifyReset();
}

long ItemList::FindFirstByName(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return FindFirstByNameLocked(rows_, name);
}

std::size_t ItemList::RemoveByNamesOf(const std::vector<std::size_t>& selectedIndices) {
  std::lock_guard lock(mutex_);
  // Sorted and deduplicated, so an index selected twice contributes its name only once.
  std::vector<std::size_t> selected = selectedIndices;
  std::sort(selected.begin(), selected.end());
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
  std::vector<std::string> names;
  for (std::size_t index : selected) {
    // All names are collected before any erase, because erasing shifts the positions the indices
    // refer to; out-of-range indices are ignored.
    if (index < rows_.size()) names.push_back(rows_[index].name);
  }
  // By name, not by position: the topmost rows with a selected row's name go.
  std::size_t removed = 0;
  // Example: rows A, B, A with index 2 selected gives name A, and the search removes row 0, not
  // row 2. Selecting 0 and 2 gives A twice, which removes both A rows, at positions 0 and then 1.
  for (const std::string& name : names) {
    const long found = FindFirstByNameLocked(rows_, name);
    if (found < 0) continue;
    rows_.erase(rows_.begin() + found);
    ++removed;
    // Each removal is reported with the position it had at that moment, so applying the changes in
    // order keeps a view's rows in step.
    Notify({ListChange::Kind::kRemoved, static_cast<std::size_t>(found), 1, {}});
  }
  return removed;
}

std::size_t ItemList::RemoveRowsWithoutId() {
  std::lock_guard lock(mutex_);
  const std::size_t before = rows_.size();
  std::erase_if(rows_, [](const ItemRow& row) { return row.id.empty(); });
  // One reset covers any number of removed rows; none is sent when nothing went.
  if (rows_.size() != before) NotifyReset();
  // This is the count of rows left, not the number removed.
  return rows_.size();
}

int ItemList::Subscribe(ChangeListener listener) {
  std::lock_guard lock(mutex_);
  const int token = nextToken_++;
  // The initial reset is delivered before the listener is stored, so this call is its only copy of
  // the current rows; an empty listener is not called but still takes a token.
  if (listener) listener({ListChange::Kind::kReset, 0, rows_.size(), rows_});
  listeners_.emplace_back(token, std::move(listener));
  return token;
}

void ItemList::Unsubscribe(int token) {
  std::lock_guard lock(mutex_);
  // Because Notify runs under the same mutex, no listener call can still be in progress once this
  // returns.
  std::erase_if(listeners_, [token](const auto& entry) { return entry.first == token; });
}

void ItemList::Notify(const ListChange& change) {
  // Runs under mutex_, held by the caller; entries with an empty function are skipped.
  for (const auto& entry : listeners_) {
    if (entry.second) entry.second(change);
  }
}

void ItemList::NotifyReset() {
  // Skipping here avoids copying every row when nobody listens.
  if (listeners_.empty()) return;
  Notify({ListChange::Kind::kReset, 0, rows_.size(), rows_});
}

}  // namespace items
