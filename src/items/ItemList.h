#pragma once
// The list of collected products. Rows are appended by link collection (up to five scanner threads
// at once) and imports, removed by the user's commands; every operation is one step under the
// list's lock, so a row is always whole. Views subscribe to changes without the list knowing them;
// each change says what changed, so a view can mirror the rows without reading the list.

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace items {

// Four GBK texts, exactly as their producer wrote them.
struct ItemRow {
  std::string name;     // 名称
  std::string price;    // 价格
  std::string address;  // 宝贝地址
  std::string id;       // ID

  friend bool operator==(const ItemRow&, const ItemRow&) = default;
};

// One change of the list.
struct ListChange {
  enum class Kind {
    kInserted,  // `count` rows inserted at `first`; `rows` holds them
    kRemoved,   // `count` rows removed from `first` on
    kReset,     // the list was replaced as a whole; `rows` holds every row it now has
  };
  Kind kind = Kind::kReset;
  std::size_t first = 0;
  std::size_t count = 0;
  std::vector<ItemRow> rows;
};

class ItemList {
 public:
  // Called for every change on the thread that made it (a scanner thread, the front end's thread),
  // with the list's lock held: changes reach a listener one at a time, in the order they were made.
  // A listener copies the change and hands it on; it must not block and must not call into the
  // list.
  using ChangeListener = std::function<void(const ListChange& change)>;

  // Adds the whole row at the end; returns its 0-based index.
  std::size_t Append(ItemRow row);
  // Adds the rows at the end as one block; returns the index of the first.
  std::size_t AppendRows(std::vector<ItemRow> rows);
  std::size_t Count() const;
  // A copy of the row; an empty row when the index is out of range.
  ItemRow Row(std::size_t index) const;
  std::vector<ItemRow> Rows() const;
  bool RemoveAt(std::size_t index);
  void Clear();
  // Replaces all rows as one step (used by an import once its file was read).
  void Assign(std::vector<ItemRow> rows);
  // Index of the first row whose name equals `name` apart from ASCII letter case; -1 when none.
  long FindFirstByName(const std::string& name) const;
  // The delete command: for each selected row's name (ascending row order) removes the first row
  // from the top with that name. Returns how many rows were removed.
  std::size_t RemoveByNamesOf(const std::vector<std::size_t>& selectedIndices);
  // Removes every row whose ID is empty; returns the number of rows left.
  std::size_t RemoveRowsWithoutId();

  // The listener first receives a kReset with the rows of the moment, before Subscribe returns.
  // Returns a token for Unsubscribe.
  int Subscribe(ChangeListener listener);
  // Once it returns the listener is never called again. Must not be called from a listener.
  void Unsubscribe(int token);

 private:
  // With mutex_ held.
  void Notify(const ListChange& change);
  void NotifyReset();

  mutable std::mutex mutex_;  // the rows and the listeners
  std::vector<ItemRow> rows_;
  std::vector<std::pair<int, ChangeListener>> listeners_;
  int nextToken_ = 1;
};

}  // namespace items
