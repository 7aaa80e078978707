// The program's skin: one palette and one style sheet for every window of the program, with the
// colours shifted in hue, saturation and brightness. The style sheet is a template held in the
// program's resources; its @name@ tokens are replaced by the shifted colours of the skin palette.
// Controls that paint their own colours (the navigation bar) are excluded: they keep the plain
// palette, and the style sheet names control types only, never plain QWidget, so no rule reaches
// them.
//
// When the style sheet cannot be loaded the skin stays detached: the program keeps the plain look
// and nothing is reported. Every call is made on the GUI thread.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace app {

struct HsvShift {
  int hue = 0;         // degrees, added to the hue (any value; taken modulo 360)
  int saturation = 0;  // -100 .. 100 percent
  int brightness = 0;  // -100 .. 100 percent

  friend bool operator==(const HsvShift&, const HsvShift&) = default;
};

// The colour with its hue turned by `hue` degrees; saturation and brightness (HSV value) moved by
// the given percentage: a positive p moves the component p% of the way to its maximum, a negative
// p scales it by (100 + p)%. Percentages beyond ±100 count as ±100. Grey stays grey (it has no hue
// to saturate); alpha is kept.
QColor ShiftColour(const QColor& colour, const HsvShift& shift);

// Every colour of every group and role of `palette` shifted.
QPalette ShiftPalette(const QPalette& palette, const HsvShift& shift);

class Skin {
 public:
  // The skin's style sheet template in the program's resources.
  static constexpr const char* kDefaultStyleSheet = ":/skin/skin.qss";
  // The shift applied at start-up.
  static constexpr HsvShift kStartupShift{180, -14, 10};

  explicit Skin(QString styleSheetPath = QString::fromLatin1(kDefaultStyleSheet));
  // Gives the program its plain look back.
  ~Skin();
  Skin(const Skin&) = delete;
  Skin& operator=(const Skin&) = delete;

  // Loads the style sheet and applies the skin unshifted to the whole program. False (and the
  // plain look untouched) when the style sheet cannot be read or is empty.
  bool Attach();
  bool IsAttached() const { return attached_; }
  // Restores the palette and style sheet the program had before Attach.
  void Detach();

  // Applies the skin shifted by these values (not added to the previous shift). Without an
  // attached skin only the values are kept.
  void AdjustHsv(const HsvShift& shift);
  void ApplyStartupShift() { AdjustHsv(kStartupShift); }
  HsvShift Shift() const { return shift_; }

  // The palette and the style sheet the skin applies with the current shift (the style sheet is
  // empty while detached).
  QPalette SkinPalette() const;
  QString StyleSheet() const;

 private:
  void Apply();

  QString styleSheetPath_;
  QString template_;
  bool attached_ = false;
  HsvShift shift_;
  QPalette plainPalette_;
  QString plainStyleSheet_;
};

}  // namespace app
