/*
 * Turns a blend mode into the text shown for it: the enumeration value indexes a table of English
 * literals, and the entry found is translated on each call. The table follows the enumeration's
 * numbering, so a new mode needs its name at the matching position; two swapped entries would
 * still compile and show wrong names. More entries than kBlendModeCount fail to compile, while a
 * shortfall silently leaves null pointers at the end.
 */
#include "ui/dialogs/blend_mode_names.h"

#include <QCoreApplication>

#include <array>

namespace velmor::ui {

namespace {

// By enumeration value.
constexpr std::array<const char*, kBlendModeCount> kBlendModeNames = {
    QT_TRANSLATE_NOOP("QObject", "Pass Through"),       QT_TRANSLATE_NOOP("QObject", "Normal"),
    QT_TRANSLATE_NOOP("QObject", "Multiply"),           QT_TRANSLATE_NOOP("QObject", "Screen"),
    QT_TRANSLATE_NOOP("QObject", "Overlay"),            QT_TRANSLATE_NOOP("QObject", "Darken"),
    QT_TRANSLATE_NOOP("QObject", "Lighten"),            QT_TRANSLATE_NOOP("QObject", "Color Dodge"),
    QT_TRANSLATE_NOOP("QObject", "Color Burn"),         QT_TRANSLATE_NOOP("QObject", "Hard Light"),
    QT_TRANSLATE_NOOP("QObject", "Soft Light"),         QT_TRANSLATE_NOOP("QObject", "Difference"),
    QT_TRANSLATE_NOOP("QObject", "Linear Burn"),        QT_TRANSLATE_NOOP("QObject", "Pin Light"),
    QT_TRANSLATE_NOOP("QObject", "Saturation"),         QT_TRANSLATE_NOOP("QObject", "Luminosity"),
    QT_TRANSLATE_NOOP("QObject", "Exclusion"),          QT_TRANSLATE_NOOP("QObject", "Hue"),
    QT_TRANSLATE_NOOP("QObject", "Color"),              QT_TRANSLATE_NOOP("QObject", "Linear Dodge (Add)"),
    QT_TRANSLATE_NOOP("QObject", "Subtract"),           QT_TRANSLATE_NOOP("QObject", "Divide"),
    QT_TRANSLATE_NOOP("QObject", "Vivid Light"),        QT_TRANSLATE_NOOP("QObject", "Linear Light"),
    QT_TRANSLATE_NOOP("QObject", "Hard Mix"),           QT_TRANSLATE_NOOP("QObject", "Darker Color"),
    QT_TRANSLATE_NOOP("QObject", "Lighter Color"),      QT_TRANSLATE_NOOP("QObject", "Dissolve"),
    QT_TRANSLATE_NOOP("QObject", "Reflect"),            QT_TRANSLATE_NOOP("QObject", "Glow"),
    QT_TRANSLATE_NOOP("QObject", "Negation"),           QT_TRANSLATE_NOOP("QObject", "Xor"),
    QT_TRANSLATE_NOOP("QObject", "Grain Extract"),      QT_TRANSLATE_NOOP("QObject", "Grain Merge"),
    QT_TRANSLATE_NOOP("QObject", "HSV Hue"),            QT_TRANSLATE_NOOP("QObject", "HSV Saturation"),
    QT_TRANSLATE_NOOP("QObject", "HSL Color"),          QT_TRANSLATE_NOOP("QObject", "HSV Value"),
    QT_TRANSLATE_NOOP("QObject", "LCh Hue"),            QT_TRANSLATE_NOOP("QObject", "LCh Chroma"),
    QT_TRANSLATE_NOOP("QObject", "LCh Color"),          QT_TRANSLATE_NOOP("QObject", "LCh Lightness"),
    QT_TRANSLATE_NOOP("QObject", "Luminance"),          QT_TRANSLATE_NOOP("QObject", "Luma Darken Only"),
    QT_TRANSLATE_NOOP("QObject", "Luma Lighten Only"),  QT_TRANSLATE_NOOP("QObject", "Multiply (Linear)"),
    QT_TRANSLATE_NOOP("QObject", "Addition (Linear)"),  QT_TRANSLATE_NOOP("QObject", "Subtract (Linear)"),
    QT_TRANSLATE_NOOP("QObject", "Divide (Linear)"),    QT_TRANSLATE_NOOP("QObject", "Soft Light (SVG)"),
    QT_TRANSLATE_NOOP("QObject", "Additive-Subtractive"), QT_TRANSLATE_NOOP("QObject", "Arc Tangent"),
    QT_TRANSLATE_NOOP("QObject", "Geometric Mean"),     QT_TRANSLATE_NOOP("QObject", "Allanon"),
    QT_TRANSLATE_NOOP("QObject", "Parallel"),           QT_TRANSLATE_NOOP("QObject", "Hard Overlay"),
    QT_TRANSLATE_NOOP("QObject", "Interpolation"),      QT_TRANSLATE_NOOP("QObject", "Easy Dodge"),
};

}  // namespace

// QT_TRANSLATE_NOOP only marks the table's literals for the translation tools and leaves them in
// English. The lookup happens here and nothing is cached, so a caller that asks again after a
// language change gets the new text.
QString blend_mode_name(BlendMode mode) {
    const auto value = static_cast<int>(mode);
    // The range test runs on the signed int, before the cast to std::size_t, so a negative value
    // cannot become a huge index. Value 2 gives Multiply and 27 Dissolve; -1 or kBlendModeCount
    // falls back to entry 1, Normal.
    const char* name = value >= 0 && value < kBlendModeCount ? kBlendModeNames[static_cast<std::size_t>(value)]
                                                             : kBlendModeNames[1];
    // The context must match the one the table entries are marked with, otherwise the lookup finds
    // nothing and returns the English text.
    return QCoreApplication::translate("QObject", name);
}

}  // namespace velmor::ui
