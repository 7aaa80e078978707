// The program's pictures, drawn in code: navigation icons, mode banners, the splash picture and
// the application icon. Every function draws the same picture on every call.
#pragma once

#include <QIcon>
#include <QImage>

namespace app {

// Icon of navigation item 1..7 with alpha: 256x256 for item 1, 128x128 for the others.
// Any other number gives a null image.
QImage NavIcon(int item);

// Background strip under the navigation bar for entries 1..6 (704x38, opaque): a quiet gradient
// with a small motif at the left; from x = 150 on each row is one plain colour, so the text laid
// over it at 160,10 stays readable. Any other number gives a null image.
QImage ModeBanner(int entry);

// The splash window's picture (460x280, opaque): the program's name and its quill.
QImage SplashPicture();

// The window and tray icon in 16, 32, 48 and 256 pixels.
QIcon AppIcon();

}  // namespace app
