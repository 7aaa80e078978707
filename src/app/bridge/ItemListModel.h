#pragma once
// The four columns of the item list ("名称", "价格", "宝贝地址", "ID") as a Qt table model. It
// mirrors items::ItemList from the list's change notifications: a change is copied on the thread
// that made it and posted to the GUI thread, where it is applied in order, so the view never reads
// the list while a scanner appends to it.

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <array>

#include "base/Executor.h"
#include "items/ItemList.h"

namespace app {

class ItemListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kColumns = 4;

  // Subscribes to `list`, which must outlive the model; the rows it holds now arrive as the first
  // change (posted, like every other). `gui` posts to the GUI thread (GuiQueue::ExecutorFor).
  ItemListModel(items::ItemList& list, base::Executor gui, QObject* parent = nullptr);
  ~ItemListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // The cell text of a row as shown (column 0 名称 ... 3 ID); empty out of range.
  QString Cell(int row, int column) const;

  // Applies one change of the list. GUI thread only.
  void Apply(const items::ListChange& change);

 private:
  using Row = std::array<QString, kColumns>;
  static Row RowOf(const items::ItemRow& row);

  items::ItemList& list_;
  QList<Row> rows_;
  int token_ = 0;
};

}  // namespace app
