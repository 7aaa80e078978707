#pragma once
// What assistive technology sees of the navigation bar: a tab list whose children are its items,
// each a tab named by its caption that can be pressed; the selected one is marked selected and
// checked, the keyboard's one focused.

namespace app {

class NavBar;

// Gives `bar` its accessible interface (the factory is registered once) and tells assistive
// technology whenever one of its items is selected or gets the keyboard focus.
void AttachNavBarAccessibility(NavBar* bar);

}  // namespace app
