#pragma once

// The square colour well and the tiny swap / default-colours glyph button,
// shared by the tool palette footer and the Color panel. GUI thread only.

#include <QColor>
#include <QPushButton>
#include <QToolButton>

namespace velmor::ui {

// A flat, focus-less, pointing-hand well of side × side pixels; its button
// text ("FG", "BG") is never painted.
class ColorWellSwatch : public QPushButton {
    Q_OBJECT

public:
    explicit ColorWellSwatch(QWidget* parent = nullptr);

    [[nodiscard]] QColor color() const { return color_; }
    // Repaints only when the colour differs.
    void set_color(const QColor& color);
    [[nodiscard]] int side() const noexcept { return side_; }
    void set_side(int side);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_{Qt::black};
    int side_ = 22;
};

// Its owner sets the default action (swap or default colours); a click
// triggers it.
class ColorWellGlyphButton : public QToolButton {
    Q_OBJECT

public:
    enum class Glyph : int { Swap = 0, Default = 1 };

    explicit ColorWellGlyphButton(Glyph glyph, QWidget* parent = nullptr);

    [[nodiscard]] Glyph glyph() const noexcept { return glyph_; }
    [[nodiscard]] int side() const noexcept { return side_; }
    void set_side(int side);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph glyph_;
    int side_ = 14;
};

}  // namespace velmor::ui
