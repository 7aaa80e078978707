#include "app/look/SkinSliders.h"

#include <QEvent>
#include <QMouseEvent>
#include <functional>
#include <utility>

namespace app {
namespace {

// A slider that reports a left-button release after it has handled it (its position is final
// by then).
class ReleaseSlider : public QSlider {
 public:
  ReleaseSlider(std::function<void(QSlider*)> onRelease, QWidget* parent)
      : QSlider(Qt::Horizontal, parent), onRelease_(std::move(onRelease)) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && onRelease_) onRelease_(this);
  }

 private:
  std::function<void(QSlider*)> onRelease_;
};

}  // namespace

SkinSliders::SkinSliders(Skin& skin, QWidget* parent) : QObject(parent), skin_(skin) {
  hue_ = MakeSlider(88, 361, 180, parent);
  saturation_ = MakeSlider(113, 201, 101, parent);
  brightness_ = MakeSlider(137, 201, 101, parent);
  hue_->setAccessibleName(QStringLiteral("HueSlider"));
  saturation_->setAccessibleName(QStringLiteral("SaturationSlider"));
  brightness_->setAccessibleName(QStringLiteral("BrightnessSlider"));
  UpdateFocus();
  if (parent != nullptr) parent->installEventFilter(this);
}

bool SkinSliders::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize || event->type() == QEvent::Show) UpdateFocus();
  return QObject::eventFilter(watched, event);
}

void SkinSliders::UpdateFocus() {
  // At the designed width the sliders lie off the window, where no one can see them: Tab passes
  // them by.
  for (QSlider* slider : {hue_, saturation_, brightness_}) {
    const QWidget* window = slider->parentWidget();
    const bool inside = window != nullptr && window->rect().contains(slider->geometry());
    slider->setFocusPolicy(inside ? Qt::StrongFocus : Qt::NoFocus);
  }
}

SkinSliders::~SkinSliders() {
  // The sliders call back into this object, so they go with it.
  delete hue_;
  delete saturation_;
  delete brightness_;
}

QSlider* SkinSliders::MakeSlider(int y, int maximum, int start, QWidget* parent) {
  auto* slider = new ReleaseSlider([this](QSlider* s) { OnSliderReleased(s); }, parent);
  slider->setGeometry(760, y, 125, 20);
  slider->setRange(0, maximum);
  slider->setValue(start);
  slider->setPageStep(1);
  slider->setSingleStep(1);
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setTickInterval(1);
  return slider;
}

void SkinSliders::OnSliderReleased(QSlider* slider) {
  if (slider == nullptr) return;
  if (slider == hue_)
    stored_.hue = slider->value() - 181;
  else if (slider == saturation_)
    stored_.saturation = slider->value() - 101;
  else if (slider == brightness_)
    stored_.brightness = slider->value() - 101;
  else
    return;
  skin_.AdjustHsv(stored_);
}

}  // namespace app
