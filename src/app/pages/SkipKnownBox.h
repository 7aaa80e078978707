#pragma once
// "只采集新宝贝" on the 采集 page: a check box and a button that chooses the item lists or packages
// of earlier collections. While the box is ticked, "添加到列表" leaves out the products whose offer
// ID those files hold; the files are read when "添加到列表" is pressed, and one that cannot be read
// stops the collection with a message.

#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

class QCheckBox;
class QPushButton;

namespace app {

class Dialogs;

class SkipKnownBox : public QWidget {
  Q_OBJECT

 public:
  // `dialogs` must outlive the box.
  explicit SkipKnownBox(Dialogs& dialogs, QWidget* parent = nullptr);

  // Before "添加到列表": the offer IDs to leave out, read from the chosen files (null when the box
  // is not ticked). None when nothing is to be collected: no file was chosen, or one could not be
  // read (the user was told).
  std::optional<std::shared_ptr<const std::unordered_set<std::string>>> KnownOffers();
  // "选择文件": the open dialog for several files; choosing some ticks the box.
  void ChooseFiles();

  QCheckBox* CheckBox() const { return check_; }
  QPushButton* ChooseButton() const { return choose_; }
  const QStringList& Files() const { return files_; }

 private:
  void ShowFiles();

  Dialogs& dialogs_;
  QCheckBox* check_;
  QPushButton* choose_;
  QStringList files_;
};

}  // namespace app
