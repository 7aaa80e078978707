#pragma once
// The list of collected products. Rows are appended by link collection (up to five scanner threads
// at once) and imports, removed by the user's commands; every operation is one step under the
// list's lock, so a row is always whole. Views subscribe to changes without the model knowing them.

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

class ItemList {
 public:
  // Called after every change, on the thread that made it, outside the list's lock.
  using ChangeListener = std::function<void()>;

  // Adds the whole row at the end; returns its 0-based index.
  std::size_t Append(ItemRow row);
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

  // Returns a token for Unsubscribe.
  int Subscribe(ChangeListener listener);
  void Unsubscribe(int token);

 private:
  void Notify();

  mutable std::mutex mutex_;
  std::vector<ItemRow> rows_;
  std::mutex listenersMutex_;
  std::vector<std::pair<int, ChangeListener>> listeners_;
  int nextToken_ = 1;
};

}  // namespace items
