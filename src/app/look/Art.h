// The program's pictures, drawn in code: navigation icons, mode banners, the splash picture and
// the application icon. Every function draws the same picture on every call.
#pragma once

#include <QIcon>
#include <QImage>

namespace app {

// Icon of navigation item 1..7 with alpha: 256x256 for item 1, 128x128 for the others.
// Any other number gives a null image.
QImage NavIcon(int item);

// Background strip under the navigation bar for entries 1..6 (704x38 logical pixels, opaque): a
// quiet gradient with a small motif at the left; from x = 150 on each row is one plain colour, so
// the text laid over it at 160,10 stays readable. Drawn at the device pixel ratio `ratio` (the
// image is 704x38 times it, and says so). Any other number gives a null image.
QImage ModeBanner(int entry, qreal ratio = 1.0);

// The splash window's picture (460x280 logical pixels, opaque): the program's name and its quill,
// drawn at the device pixel ratio `ratio`.
QImage SplashPicture(qreal ratio = 1.0);

// The window and tray icon in 16, 24, 32, 48, 64, 128 and 256 pixels, so every scale finds a
// size drawn for it.
QIcon AppIcon();

}  // namespace app
