// The three colour sliders of the main window (hue, saturation, brightness). They lie at x = 760,
// beyond the window's designed width of 703 pixels, so they are seen only when the window is
// widened. Releasing the left mouse button on a slider stores that slider's value and applies the
// three stored values to the skin. The stored values start at 0 and are not taken from the
// start-up shift: the first release after start-up passes 0 for the two sliders not yet moved.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSlider>

#include "app/look/Skin.h"

namespace app {

class SkinSliders : public QObject {
  Q_OBJECT

 public:
  // Creates the sliders on `parent` (which also owns this object): hue at 760,88 with range
  // 0..361 starting at 180, saturation at 760,113 and brightness at 760,137 with range 0..201
  // starting at 101; each 125x20 with page and line steps of 1 and a tick at every position.
  SkinSliders(Skin& skin, QWidget* parent);
  ~SkinSliders() override;

  QSlider* Hue() const { return hue_; }
  QSlider* Saturation() const { return saturation_; }
  QSlider* Brightness() const { return brightness_; }

  // The values last passed to the skin (all 0 until the first release).
  HsvShift Stored() const { return stored_; }

  // The release handler: stores the slider's value (position - 181 for hue, position - 101 for
  // the others) and applies the stored three to the skin. Any other slider is ignored.
  void OnSliderReleased(QSlider* slider);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QSlider* MakeSlider(int y, int maximum, int start, QWidget* parent);
  // A slider takes focus only while it lies inside its window.
  void UpdateFocus();

  Skin& skin_;
  HsvShift stored_;
  QPointer<QSlider> hue_;
  QPointer<QSlider> saturation_;
  QPointer<QSlider> brightness_;
};

}  // namespace app
