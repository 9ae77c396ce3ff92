#pragma once

// Icons painted on demand: a glyph routine (or a built-in named glyph, or two
// letters of the name) drawn at the exact device size each paint asks for, in
// the theme colour of that moment, so a scheme change shows on the next
// repaint without the icon being made again. GUI thread only.

#include <QColor>
#include <QIcon>
#include <QIconEngine>
#include <QString>

#include <functional>

#include "ui/shell/theme_palette.h"

class QPainter;
class QPixmap;

namespace velmor::ui {

using ThemeRole = QColor ThemePalette::*;
using GlyphPainter = std::function<void(QPainter&, const QColor&)>;
// Paints in device pixels: painter, colour, device size, device pixel ratio.
using GlyphPixelPainter = std::function<void(QPainter&, const QColor&, const QSize&, double)>;

class ProceduralIconEngine final : public QIconEngine {
public:
    ProceduralIconEngine() = default;

    QString name;
    QColor color;  // invalid unless the icon was made with a fixed colour
    ThemeRole role = nullptr;
    double design_size = 32.0;
    GlyphPainter painter;             // in design units
    GlyphPixelPainter pixel_painter;  // in device pixels

    void paint(QPainter* target, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine* clone() const override;
    QString iconName() override;
    bool isNull() override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;

    // The role's colour, else the fixed colour, else the theme's icon ink.
    [[nodiscard]] QColor resolved_color() const;
};

// The pixmap as the application style shows it in that mode; Normal and a
// missing style leave it as it is.
[[nodiscard]] QPixmap styled_for_mode(const QPixmap& pixmap, QIcon::Mode mode);
// The device size of a logical size at a ratio, each axis rounded to nearest.
[[nodiscard]] QSize icon_device_size(const QSize& logical, double ratio);

// A built-in named glyph ("RN", "new", "eye", "lock", ...) or, for any other
// name, its first two letters, in the colour or the role's colour.
[[nodiscard]] QIcon named_glyph_icon(const QString& name, const QColor& color);
[[nodiscard]] QIcon named_glyph_icon(const QString& name, ThemeRole role);

// The short text of a letter icon: up to three letters in upper case, without
// direction marks and surrounding space; an Arabic "al-" article is dropped
// unless only three letters remain.
[[nodiscard]] QString letter_icon_text(const QString& text);

}  // namespace velmor::ui
