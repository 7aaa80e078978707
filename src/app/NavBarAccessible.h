#pragma once
// What assistive technology sees of the navigation bar: a tab list whose children are its items,
// each a tab named by its caption that can be pressed; the selected one is marked selected and
// checked, the keyboard's one focused.

class QWidget;

namespace app {

class NavBar;

// Registers the factory that gives every NavBar its accessible interface; safe to call often.
void InstallNavBarAccessibility();
// Tells assistive technology that item `item` (1-based) was selected, or got the keyboard focus.
void NotifyNavBarSelection(NavBar* bar, int item);
void NotifyNavBarFocus(NavBar* bar, int item);

}  // namespace app
