#pragma once

// The rows under the tool buttons: the overlapping foreground and background
// wells with the swap and default-colours buttons, the quick mask button and
// the adopted screen mode button, all sized from one palette factor. A single
// click on the quick mask button waits for the double-click interval, so that
// a double click can open the quick mask options instead. GUI thread only.

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QAction;
class QToolButton;

namespace velmor::ui {

class ColorWellSwatch;
class ColorWellGlyphButton;

// qRound(base × factor).
[[nodiscard]] int tool_palette_length(int base, double factor);
// qRound(31 × factor) + 12: the one-column palette's width.
[[nodiscard]] int tool_palette_collapsed_width(double factor);
// The collapsed width relative to the 43-pixel design width.
[[nodiscard]] double tool_palette_footer_factor(double factor);

class ToolPaletteFooter : public QWidget {
    Q_OBJECT

public:
    // The actions stay the caller's.
    ToolPaletteFooter(QAction* default_colors, QAction* swap_colors, QAction* quick_mask, QWidget* parent = nullptr);

    void set_scale(double palette_factor);
    // Re-lays the rows only when one of them changes.
    void set_shown_rows(bool colors, bool quick_mask, bool screen_mode);
    // The palette column's centre in footer coordinates; negative: unset.
    void set_center_x(double center_x);
    // Null removes the row; the button is reparented into the footer.
    void set_screen_mode_button(QToolButton* button);

    [[nodiscard]] ColorWellSwatch* foreground_swatch() const noexcept { return foreground_swatch_; }
    [[nodiscard]] ColorWellSwatch* background_swatch() const noexcept { return background_swatch_; }
    [[nodiscard]] ColorWellGlyphButton* swap_button() const noexcept { return swap_button_; }
    [[nodiscard]] ColorWellGlyphButton* default_button() const noexcept { return default_button_; }
    [[nodiscard]] QToolButton* quick_mask_button() const noexcept { return quick_mask_button_; }
    [[nodiscard]] double scale() const noexcept { return scale_; }
    [[nodiscard]] int column_width() const noexcept { return column_width_; }
    [[nodiscard]] int colors_row_height() const noexcept { return colors_row_height_; }
    [[nodiscard]] int footer_height() const noexcept { return footer_height_; }
    [[nodiscard]] int glyph_side() const noexcept { return glyph_side_; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    // A left-button double click on the quick mask button.
    void quick_mask_double_clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply_rows();
    void place_controls();

    QTimer click_timer_;
    ColorWellSwatch* foreground_swatch_ = nullptr;
    ColorWellSwatch* background_swatch_ = nullptr;
    ColorWellGlyphButton* swap_button_ = nullptr;
    ColorWellGlyphButton* default_button_ = nullptr;
    QToolButton* quick_mask_button_ = nullptr;
    QPointer<QToolButton> screen_mode_button_;
    double scale_ = 1.0;
    double center_x_ = -1.0;
    int column_width_ = 43;
    int colors_row_height_ = 45;
    int footer_height_ = 97;
    int glyph_side_ = 0;
    bool show_colors_row_ = true;
    bool show_quick_mask_row_ = true;
    bool show_screen_mode_row_ = true;
};

}  // namespace velmor::ui
