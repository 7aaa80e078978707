/*
 * Mirrors an items::ItemList as a four-column table of display strings for Qt views. The
 * constructor subscribes a callback to the list. Each change is copied there and posted through
 * the `gui` executor to Apply, which edits `rows_` between Qt's begin/end notifications so
 * attached views stay in step. Rows are converted from GBK once, in RowOf, so data, headerData and
 * Cell read only the mirror and never touch the list. The destructor gives back the subscription
 * token.
 */
#include "app/bridge/ItemListModel.h"

#include "app/bridge/GbkText.h"

namespace app {

ItemListModel::ItemListModel(items::ItemList& list, base::Executor gui, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {
  // Called on whichever thread changed the list, with the list locked: copy and hand on, nothing
  // more. The executor drops a change that arrives once the model is gone.
  token_ = list_.Subscribe([this, gui = std::move(gui)](const items::ListChange& change) {
    // The lambda captures `change` by value, so the posted task owns its own copy after the list's
    // callback has returned.
    gui([this, change] { Apply(change); });
  });
}

ItemListModel::~ItemListModel() {
  // Uses the token returned by Subscribe, which needs `list_` still alive here, as the
  // constructor's contract requires.
  list_.Unsubscribe(token_);
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
  // A flat table: any valid parent has no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size() || index.column() >= kColumns) return {};
  // The tooltip returns the same text as the cell, so a cell cut off by its column width can still
  // be read whole.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    return rows_[index.row()][static_cast<std::size_t>(index.column())];
  }
  return {};
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  // Section numbers follow the column order built in RowOf; any other section gets an empty
  // QVariant.
  switch (section) {
    case 0:
      return QStringLiteral("名称");
    case 1:
      return QStringLiteral("价格");
    case 2:
      return QStringLiteral("宝贝地址");
    case 3:
      return QStringLiteral("ID");
    default:
      return {};
  }
}

QString ItemListModel::Cell(int row, int column) const {
  // Unlike data, callers pass raw ints here, so negative values are rejected too.
  if (row < 0 || row >= rows_.size() || column < 0 || column >= kColumns) return {};
  return rows_[row][static_cast<std::size_t>(column)];
}

ItemListModel::Row ItemListModel::RowOf(const items::ItemRow& row) {
  // Column order name, price, address, id; headerData and Cell rely on this order.
  return {FromGbk(row.name), FromGbk(row.price), FromGbk(row.address), FromGbk(row.id)};
}

void ItemListModel::Apply(const items::ListChange& change) {
  using Kind = items::ListChange::Kind;
  switch (change.kind) {
    case Kind::kInserted: {
      if (change.rows.empty()) return;
      // Rows are only ever appended at the end, so `first` is the mirrored row count.
      const int at = std::min(static_cast<int>(change.first), static_cast<int>(rows_.size()));
      // The last row is inclusive: 3 rows at 7 announce rows 7 to 9.
      beginInsertRows({}, at, at + static_cast<int>(change.rows.size()) - 1);
      int position = at;
      for (const items::ItemRow& row : change.rows) rows_.insert(position++, RowOf(row));
      endInsertRows();
      return;
    }
    case Kind::kRemoved: {
      const int first = static_cast<int>(change.first);
      const int count = static_cast<int>(change.count);
      // A range reaching past the mirror is dropped whole: first 5, count 3 with 6 rows gives 8 >
      // 6, so nothing is removed.
      if (count <= 0 || first < 0 || first + count > rows_.size()) return;
      beginRemoveRows({}, first, first + count - 1);
      rows_.remove(first, count);
      endRemoveRows();
      return;
    }
    case Kind::kReset: {
      // A reset replaces every row, so views drop all indexes instead of getting per-row signals.
      beginResetModel();
      rows_.clear();
      rows_.reserve(static_cast<qsizetype>(change.rows.size()));
      for (const items::ItemRow& row : change.rows) rows_.append(RowOf(row));
      endResetModel();
      return;
    }
  }
}

}  // namespace app
