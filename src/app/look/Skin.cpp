/*
 * Builds the skin's palette and style sheet from one table of token colours, both shifted by the
 * same HSV values so they agree. Attach reads the template, saves the application's current
 * palette and style sheet, then Apply sets the shifted palette and the template with its tokens
 * replaced. AdjustHsv stores a new shift and reapplies it while attached; Detach restores the
 * saved pair.
 */
#include "app/look/Skin.h"

#include <QApplication>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <utility>

namespace app {
namespace {

// The skin's own colours before any shift: warm light greys with a copper accent. The start-up
// shift turns them into cool blue-greys.
struct SkinColour {
  // The same token names a palette entry through SkinColourOf and appears as @token@ in the style
  // sheet template.
  const char* token;  // @token@ in the style sheet
  QRgb rgb;
};

constexpr SkinColour kSkinColours[] = {
    {"window", 0xF0E8E0},         {"window-text", 0x202020},   {"base", 0xFFFBF7},
    {"alternate", 0xF7EEE6},      {"button", 0xEADCCF},        {"button-hover", 0xF4E8DC},
    {"button-text", 0x202020},    {"border", 0xB89A80},        {"highlight", 0xC8783C},
    {"highlight-text", 0xFFFFFF}, {"disabled-text", 0x9A9088}, {"tooltip", 0xFFF4E0},
};

QColor SkinColourOf(const char* token) {
  for (const SkinColour& colour : kSkinColours)
    if (qstrcmp(colour.token, token) == 0) return QColor::fromRgb(colour.rgb);
  // An unknown token gives an invalid colour, which ShiftColour passes through untouched.
  return {};
}

QPalette BaseSkinPalette() {
  QPalette palette;
  const auto set = [&palette](QPalette::ColorRole role, const char* token) {
    palette.setColor(role, SkinColourOf(token));
  };
  set(QPalette::Window, "window");
  set(QPalette::WindowText, "window-text");
  set(QPalette::Base, "base");
  set(QPalette::AlternateBase, "alternate");
  set(QPalette::Button, "button");
  set(QPalette::ButtonText, "button-text");
  set(QPalette::Text, "window-text");
  set(QPalette::Highlight, "highlight");
  set(QPalette::HighlightedText, "highlight-text");
  set(QPalette::ToolTipBase, "tooltip");
  set(QPalette::ToolTipText, "window-text");
  set(QPalette::PlaceholderText, "disabled-text");
  // These are set after the all-groups calls above, so disabled text takes the disabled-text
  // colour instead.
  const QColor disabled = SkinColourOf("disabled-text");
  palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
  palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
  return palette;
}

// Moves a component in 0..1 by `percent` (clamped to -100..100).
float MovePercent(float component, int percent) {
  const float p = static_cast<float>(std::clamp(percent, -100, 100)) / 100.0f;
  // Example: a component of 0.5 with +20 becomes 0.5 + 0.5 × 0.2 = 0.6, and with -20 becomes 0.5 ×
  // 0.8 = 0.4. +100 gives 1 and -100 gives 0.
  const float moved = p >= 0 ? component + (1.0f - component) * p : component * (1.0f + p);
  return std::clamp(moved, 0.0f, 1.0f);
}

constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive,
                                            QPalette::Disabled};

}  // namespace

QColor ShiftColour(const QColor& colour, const HsvShift& shift) {
  if (!colour.isValid()) return colour;
  float h = 0, s = 0, v = 0, a = 0;
  colour.toHsv().getHsvF(&h, &s, &v, &a);
  if (h >= 0) {  // grey has no hue (-1) and keeps saturation 0
    const float degrees = std::fmod(h * 360.0f + static_cast<float>(shift.hue), 360.0f);
    // Example: a hue of 36° shifted by -90 gives fmod(-54, 360) = -54, which wraps to 306°.
    h = (degrees < 0 ? degrees + 360.0f : degrees) / 360.0f;
    // A tiny negative remainder plus 360 can round to exactly 360 in float, which would give h =
    // 1.
    if (h >= 1.0f) h = 0;
    s = MovePercent(s, shift.saturation);
  }
  // Brightness moves for grey colours too, so greys lighten or darken without taking on a hue.
  v = MovePercent(v, shift.brightness);
  return QColor::fromHsvF(h, s, v, a).toRgb();
}

QPalette ShiftPalette(const QPalette& palette, const HsvShift& shift) {
  QPalette shifted = palette;
  // Every role of all three groups is shifted, including roles that BaseSkinPalette left at Qt's
  // defaults.
  for (QPalette::ColorGroup group : kGroups)
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
      const auto r = static_cast<QPalette::ColorRole>(role);
      shifted.setColor(group, r, ShiftColour(palette.color(group, r), shift));
    }
  return shifted;
}

Skin::Skin(QString styleSheetPath) : styleSheetPath_(std::move(styleSheetPath)) {}

Skin::~Skin() {
  Detach();
}

bool Skin::Attach() {
  // A repeated Attach returns early, so the plain palette and style sheet saved the first time are
  // not overwritten with the skinned ones.
  if (attached_) return true;
  QFile file(styleSheetPath_);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QString text = QString::fromUtf8(file.readAll());
  if (text.trimmed().isEmpty()) return false;
  template_ = text;
  // The plain look is saved before anything is applied, so Detach can restore it.
  plainPalette_ = QApplication::palette();
  plainStyleSheet_ = qApp->styleSheet();
  // The flag is set before Apply because StyleSheet returns an empty string while detached.
  attached_ = true;
  Apply();
  return true;
}

void Skin::Detach() {
  if (!attached_) return;
  attached_ = false;
  qApp->setStyleSheet(plainStyleSheet_);
  QApplication::setPalette(plainPalette_);
}

void Skin::AdjustHsv(const HsvShift& shift) {
  shift_ = shift;
  if (attached_) Apply();
}

QPalette Skin::SkinPalette() const {
  return ShiftPalette(BaseSkinPalette(), shift_);
}

QString Skin::StyleSheet() const {
  if (!attached_) return {};
  QString sheet = template_;
  for (const SkinColour& colour : kSkinColours)
    sheet.replace(QLatin1Char('@') + QLatin1String(colour.token) + QLatin1Char('@'),
                  ShiftColour(QColor::fromRgb(colour.rgb), shift_).name());
  return sheet;
}

void Skin::Apply() {
  QApplication::setPalette(SkinPalette());
  qApp->setStyleSheet(StyleSheet());
}

}  // namespace app
