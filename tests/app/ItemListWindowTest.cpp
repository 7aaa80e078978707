// The item list on the 采集 page: the table model mirroring the core list, "删除" by name,
// "清空", the context menu "列表菜单" and the list file dialogs with their messages.

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QUrl>
#include <filesystem>
#include <thread>

#include "AppTestSupport.h"
#include "app/bridge/GuiQueue.h"
#include "app/bridge/ItemListModel.h"
#include "app/pages/CollectPage.h"
#include "base/CodePage.h"
#include "items/ListFile.h"

namespace apptest {
namespace {

items::ItemRow Row(const std::string& name, const std::string& address,
                   const std::string& id = "1") {
  return {base::Gbk(name), "9.50", address, id};
}

class ItemListWindowTest : public ::testing::Test {
 protected:
  ItemListWindowTest() : page_(list_, gui_, dialogs_) {}

  // Waits until the model mirrors the list.
  void Sync() {
    ASSERT_TRUE(
        WaitFor([&] { return page_.Model()->rowCount() == static_cast<int>(list_.Count()); }));
    QCoreApplication::processEvents();
  }
  void Fill(const std::vector<items::ItemRow>& rows) {
    list_.Clear();
    for (const items::ItemRow& row : rows) list_.Append(row);
    Sync();
  }
  void Select(const std::vector<int>& rows) {
    QItemSelectionModel* selection = page_.View()->selectionModel();
    selection->clearSelection();
    for (int row : rows) {
      selection->select(page_.Model()->index(row, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  QStringList Column(int column) const {
    QStringList cells;
    for (int row = 0; row < page_.Model()->rowCount(); ++row)
      cells.append(page_.Model()->Cell(row, column));
    return cells;
  }
  QString Counter() const { return page_.CounterLabel()->text(); }

  testsupport::TempDir dir_;
  items::ItemList list_;
  FakeDialogs dialogs_;
  app::GuiQueue gui_;
  app::CollectPage page_;
};

TEST_F(ItemListWindowTest, DeleteGoesByNameTopmostFirst) {
  // Names compare without regard to letter case; the addresses tell the rows apart.
  const std::vector<items::ItemRow> rows = {Row("a", "u0"), Row("B", "u1"), Row("a", "u2"),
                                            Row("c", "u3"), Row("A", "u4")};
  const struct {
    std::vector<int> selected;
    QStringList remaining;
  } cases[] = {
      {{2}, {"u1", "u2", "u3", "u4"}},  // the second "a" selected: the first one goes
      {{4}, {"u1", "u2", "u3", "u4"}},  // "A" is the same name
      {{0, 2}, {"u1", "u3", "u4"}},     // two "a" selected: the two topmost go
      {{2, 4}, {"u1", "u3", "u4"}},     // the same, whichever two were selected
      {{1, 3}, {"u0", "u2", "u4"}},         {{0, 1, 2, 3, 4}, {}},
      {{}, {"u0", "u1", "u2", "u3", "u4"}},  // nothing selected: nothing removed
  };
  for (const auto& c : cases) {
    Fill(rows);
    Select(c.selected);
    page_.DeleteSelected();
    Sync();
    EXPECT_EQ(Column(2), c.remaining) << c.selected.size();
    EXPECT_EQ(Counter(), QString::number(c.remaining.size()));
    EXPECT_EQ(page_.CounterLabel()->accessibleDescription(), Counter());
    EXPECT_EQ(list_.Count(), static_cast<std::size_t>(c.remaining.size()));
  }

  // The menu's "删除选中宝贝" does the same.
  Fill(rows);
  Select({4});
  for (QAction* action : page_.ListMenu()->actions()) {
    if (action->text() == QStringLiteral("删除选中宝贝")) action->trigger();
  }
  Sync();
  EXPECT_EQ(Column(2), QStringList({"u1", "u2", "u3", "u4"}));
}

TEST_F(ItemListWindowTest, ClearEmptiesListAndCounter) {
  page_.ClearList();
  Sync();
  EXPECT_EQ(Counter(), QStringLiteral("0"));
  Fill({Row("a", "u0"), Row("b", "u1")});
  EXPECT_EQ(Counter(), QStringLiteral("2"));
  page_.ClearList();
  Sync();
  EXPECT_EQ(page_.Model()->rowCount(), 0);
  EXPECT_EQ(Counter(), QStringLiteral("0"));
}

TEST_F(ItemListWindowTest, ModelMirrorsRowsAppendedFromAnotherThread) {
  // A scanner-like thread appends one row at a time and a few blocks while the GUI thread turns.
  std::thread producer([&] {
    for (int i = 0; i < 900; ++i)
      list_.Append(Row("t" + std::to_string(i), "u" + std::to_string(i)));
    for (int block = 0; block < 10; ++block) {
      std::vector<items::ItemRow> rows;
      for (int i = 0; i < 10; ++i) {
        const int n = 900 + block * 10 + i;
        rows.push_back(Row("t" + std::to_string(n), "u" + std::to_string(n)));
      }
      list_.AppendRows(std::move(rows));
    }
  });
  ASSERT_TRUE(WaitFor([&] { return page_.Model()->rowCount() == 1000; }));
  producer.join();
  Sync();
  const std::vector<items::ItemRow> rows = list_.Rows();
  ASSERT_EQ(page_.Model()->rowCount(), 1000);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(page_.Model()->Cell(i, 0).toStdString(), base::GbkToUtf8(rows[i].name)) << i;
    ASSERT_EQ(page_.Model()->Cell(i, 2).toStdString(), rows[i].address) << i;
  }
  EXPECT_EQ(page_.Model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("名称"));
  EXPECT_EQ(page_.Model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("ID"));
}

// Records the addresses handed to the desktop's browser.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened.append(url); }
};

TEST_F(ItemListWindowTest, ContextMenu) {
  QStringList texts;
  for (QAction* action : page_.ListMenu()->actions())
    texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
  EXPECT_EQ(texts, QStringList({"导出宝贝列表", "用IE打开宝贝链接", "用EXCEL打开宝贝列表", "-",
                                "复制宝贝地址", "复制宝贝名称", "删除选中宝贝", "-"}));

  Fill({Row("名称一", "http://detail.localhost/offer/1.html"),
        Row("名称二", "http://detail.localhost/offer/2.html"),
        Row("名称三", "http://detail.localhost/offer/3.html")});
  QClipboard* clipboard = QGuiApplication::clipboard();

  // No row selected: the texts read are empty.
  clipboard->setText(QStringLiteral("before"));
  page_.CopyCurrentName();
  EXPECT_EQ(clipboard->text(), QString());
  EXPECT_EQ(page_.CurrentRow(), -1);

  // The topmost selected row is the current one.
  Select({2, 1});
  EXPECT_EQ(page_.CurrentRow(), 1);
  page_.CopyCurrentName();
  EXPECT_EQ(clipboard->text(), QStringLiteral("名称二"));
  page_.CopyCurrentAddress();
  EXPECT_EQ(clipboard->text(), QStringLiteral("http://detail.localhost/offer/2.html"));

  UrlRecorder recorder;
  QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
  page_.OpenCurrentAddress();
  QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
  ASSERT_EQ(recorder.opened.size(), 1);
  EXPECT_EQ(recorder.opened[0], QUrl(QStringLiteral("http://detail.localhost/offer/2.html")));

  // "导出宝贝列表" exports the list like "导出列表".
  const std::string exported = dir_.File("menu-export.txt");
  dialogs_.fileAnswers.push_back(QString::fromStdString(exported));
  page_.ListMenu()->actions().at(0)->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("宝贝列表已经成功导出！"));
  EXPECT_EQ(testsupport::ReadBytes(exported), items::ListFileText(list_.Rows()));
  EXPECT_EQ(list_.Count(), 3u);

  // A right click in the list opens the menu at the mouse position.
  page_.show();
  QWidget* viewport = page_.View()->viewport();
  const QPoint at(40, 12);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
  QCoreApplication::sendEvent(viewport, &event);
  ASSERT_TRUE(WaitFor([&] { return page_.ListMenu()->isVisible(); }, std::chrono::seconds(5)));
  EXPECT_EQ(page_.ListMenu()->pos(), viewport->mapToGlobal(at));
  page_.ListMenu()->hide();
}

TEST_F(ItemListWindowTest, ExportAndImportThroughTheDialogs) {
  const QString filter = QStringLiteral("宝贝列表文件(*.txt)|txt");
  // Exporting an empty list does nothing at all.
  page_.ExportList();
  EXPECT_TRUE(dialogs_.fileFilters.isEmpty());
  EXPECT_TRUE(dialogs_.messages.empty());

  const std::vector<items::ItemRow> rows = {Row("第一", "http://a/1", "11"),
                                            {base::Gbk("无价"), "", "http://a/2", "22"},
                                            Row("第一", "http://a/3", "33")};
  Fill(rows);

  // Cancelled: no file, no message.
  page_.ExportList();
  EXPECT_EQ(dialogs_.fileFilters, QStringList({filter}));
  EXPECT_TRUE(dialogs_.messages.empty());

  const std::string file = dir_.File("列表.txt");
  dialogs_.fileAnswers.push_back(Q(file));
  page_.ExportList();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("宝贝列表已经成功导出！"));
  EXPECT_EQ(dialogs_.messages[0].title, QStringLiteral("信息："));
  EXPECT_EQ(testsupport::ReadBytes(file), items::ListFileText(rows));

  // Import replaces whatever the list holds.
  Fill({Row("old", "http://old/")});
  dialogs_.fileAnswers.push_back(Q(file));
  page_.ImportList();
  Sync();
  ASSERT_EQ(dialogs_.messages.size(), 2u);
  EXPECT_EQ(dialogs_.messages[1].text, QStringLiteral("已经成功导入宝贝列表！"));
  EXPECT_EQ(dialogs_.messages[1].title, QStringLiteral("温馨提示："));
  EXPECT_EQ(list_.Rows(), rows);
  EXPECT_EQ(Column(2), QStringList({"http://a/1", "http://a/2", "http://a/3"}));
  EXPECT_EQ(Column(1), QStringList({"9.50", "", "9.50"}));
  EXPECT_EQ(Counter(), QStringLiteral("3"));

  // A file that cannot be read leaves the list as it was and says why.
  const std::string missing = dir_.File("missing.txt");
  dialogs_.fileAnswers.push_back(Q(missing));
  page_.ImportList();
  Sync();
  ASSERT_EQ(dialogs_.messages.size(), 3u);
  items::ItemList scratch;
  EXPECT_EQ(dialogs_.messages[2].text.toStdString(),
            base::GbkToUtf8(items::ImportMessage(items::ImportList(scratch, missing), missing)));
  EXPECT_EQ(dialogs_.messages[2].title, QStringLiteral("提示"));
  EXPECT_EQ(list_.Count(), 3u);
  EXPECT_EQ(Counter(), QStringLiteral("3"));

  // A file that cannot be written: the reason, and no success.
  const std::string unwritable = dir_.File("no-such-folder/list.txt");
  dialogs_.fileAnswers.push_back(Q(unwritable));
  page_.ExportList();
  ASSERT_EQ(dialogs_.messages.size(), 4u);
  EXPECT_NE(dialogs_.messages[3].text, QStringLiteral("宝贝列表已经成功导出！"));
  EXPECT_FALSE(dialogs_.messages[3].text.isEmpty());
  EXPECT_EQ(dialogs_.messages[3].title, QStringLiteral("提示"));
  EXPECT_FALSE(std::filesystem::exists(unwritable));

  // Import cancelled: nothing changes.
  page_.ImportList();
  EXPECT_EQ(dialogs_.messages.size(), 4u);
  EXPECT_EQ(list_.Count(), 3u);
  EXPECT_EQ(dialogs_.fileFilters.size(), 6);
  for (const QString& shown : dialogs_.fileFilters) EXPECT_EQ(shown, filter);
}

}  // namespace
}  // namespace apptest

#include "ItemListWindowTest.moc"
