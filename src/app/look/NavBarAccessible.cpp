/*
 * Exposes a NavBar to assistive technology. A factory, registered once, builds a tab-list
 * interface for the bar, and that interface creates one tab interface per item on demand and
 * registers it with Qt's accessibility registry. Each item interface holds only a guarded pointer
 * to the bar and a 1-based item number, and it asks the bar for everything on every call.
 * AttachNavBarAccessibility also turns the bar's itemSelected and keyboardItemChanged signals into
 * selection and focus events, with the 1-based item converted to a 0-based child index.
 */
#include "app/look/NavBarAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QList>
#include <QPointer>

#include "app/look/NavBar.h"

namespace app {
namespace {

// One item of the bar; it reads everything from the bar when asked, so it never goes stale.
class NavItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  NavItemAccessible(NavBar* bar, int item) : bar_(bar), item_(item) {}

  // The item number starts at 1, so the upper bound is the only check needed. After AttachToWindow
  // forgets the items, an old interface turns invalid rather than describing a different button.
  bool isValid() const override { return bar_ != nullptr && item_ <= bar_->ItemCount(); }
  // An item has no QObject of its own; it is tied to the bar through parent() instead.
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(bar_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (!isValid() || t != QAccessible::Name) return {};
    return bar_->Caption(item_);
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    // ItemRect is in bar coordinates, and an unknown item gives an empty rectangle. Assistive
    // technology expects global screen coordinates, hence the mapping.
    const QRect local = bar_->ItemRect(item_).toAlignedRect();
    return QRect(bar_->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::PageTab; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    state.focusable = true;
    state.selectable = true;
    state.checkable = true;
    state.selected = bar_->IsItemSelected(item_);
    state.checked = state.selected;
    // The keyboard item counts as focused only while the bar itself holds the focus.
    state.focused = bar_->hasFocus() && bar_->FocusIndex() == item_;
    state.invisible = !bar_->isVisible();
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    // Pressing goes through Activate, so it changes the selection, redraws and emits itemClicked
    // exactly as a click does.
    if (name == pressAction() && isValid()) bar_->Activate(item_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // The guarded pointer becomes null when the bar is destroyed, which makes isValid false for
  // every item.
  QPointer<NavBar> bar_;
  const int item_;
};

class NavBarAccessible : public QAccessibleWidget {
 public:
  explicit NavBarAccessible(NavBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
  // Item interfaces are registered by id, and only their ids are kept here, so they are deleted
  // through the registry.
  ~NavBarAccessible() override {
    for (QAccessible::Id id : children_) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return Bar()->ItemCount(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // Children are created up to the requested index. For example, child(2) with none built yet
    // creates items 1, 2 and 3 under positions 0..2. They are kept even if the item count later
    // shrinks.
    while (children_.size() <= index) {
      auto* item = new NavItemAccessible(Bar(), static_cast<int>(children_.size()) + 1);
      children_.append(QAccessible::registerAccessibleInterface(item));
    }
    return QAccessible::accessibleInterface(children_[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // The loop is bounded by the current item count, so interfaces for items that no longer exist
    // are not found.
    for (int i = 0; i < children_.size() && i < childCount(); ++i) {
      if (QAccessible::accessibleInterface(children_[i]) == child) return i;
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = Bar()->mapFromGlobal(QPoint(x, y));
    const int item = Bar()->HitTest(local.x());
    // HitTest looks only at x, so the vertical bounds are checked here.
    return item > 0 && local.y() >= 0 && local.y() < Bar()->height() ? child(item - 1) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    // FocusIndex is 1-based with 0 meaning none, while child positions are 0-based.
    return Bar()->hasFocus() && Bar()->FocusIndex() > 0 ? child(Bar()->FocusIndex() - 1) : nullptr;
  }
  QString text(QAccessible::Text t) const override {
    const QString own = QAccessibleWidget::text(t);
    // The widget's own accessible name wins; the fixed name is used only when none is set.
    if (t == QAccessible::Name && own.isEmpty()) return QStringLiteral("NavBar");
    return own;
  }

 private:
  NavBar* Bar() const { return static_cast<NavBar*>(widget()); }

  mutable QList<QAccessible::Id> children_;
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  // The name is the meta-object class name including the namespace. Any other object gets nullptr,
  // so Qt tries other factories or its defaults.
  if (className == QLatin1String("app::NavBar") && object != nullptr && object->isWidgetType()) {
    return new NavBarAccessible(static_cast<NavBar*>(object));
  }
  return nullptr;
}

void Notify(NavBar* bar, int item, QAccessible::Event event) {
  // Nothing is sent when no assistive client is active, or for item 0 (none).
  if (!QAccessible::isActive() || bar == nullptr || item < 1) return;
  QAccessibleEvent notice(bar, event);
  notice.setChild(item - 1);
  QAccessible::updateAccessibility(&notice);
}

}  // namespace

void AttachNavBarAccessibility(NavBar* bar) {
  // A function-local static installs the factory once, however many bars are attached.
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
  // The bar is the connection context, so both connections end when the bar is destroyed.
  QObject::connect(bar, &NavBar::itemSelected, bar,
                   [bar](int item) { Notify(bar, item, QAccessible::Selection); });
  QObject::connect(bar, &NavBar::keyboardItemChanged, bar,
                   [bar](int item) { Notify(bar, item, QAccessible::Focus); });
}

}  // namespace app
