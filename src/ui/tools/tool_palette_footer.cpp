/*
 * Sizes and places the palette's footer controls by hand, without a QLayout. set_scale turns the
 * palette factor into a column width and derives the footer's own scale from it; changes to the
 * scale, the shown rows or the screen mode button end in apply_rows, which sets visibility and
 * height, calls place_controls and tells the parent to lay out again. A new centre or a resize
 * moves the controls but leaves the height alone. The event filter holds back a quick mask click
 * in click_timer_, and a double click cancels that timer.
 */
#include "ui/tools/tool_palette_footer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "ui/tools/color_well.h"

namespace velmor::ui {

int tool_palette_length(int base, double factor) { return qRound(static_cast<double>(base) * factor); }

// The 12 pixels do not scale: factor 1.0 gives 31 + 12 = 43, factor 2.0 gives 62 + 12 = 74.
int tool_palette_collapsed_width(double factor) { return qRound(31.0 * factor) + 12; }

double tool_palette_footer_factor(double factor) {
    return static_cast<double>(tool_palette_collapsed_width(factor)) / 43.0;
}

ToolPaletteFooter::ToolPaletteFooter(QAction* default_colors, QAction* swap_colors, QAction* quick_mask,
                                     QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("toolPaletteFooter"));
    click_timer_.setSingleShot(true);
    click_timer_.setTimerType(Qt::PreciseTimer);

    // The background well first, so the foreground well lies on top where they overlap.
    background_swatch_ = new ColorWellSwatch(this);
    background_swatch_->setObjectName(QStringLiteral("backgroundColorButton"));
    background_swatch_->setText(QStringLiteral("BG"));
    foreground_swatch_ = new ColorWellSwatch(this);
    foreground_swatch_->setObjectName(QStringLiteral("foregroundColorButton"));
    foreground_swatch_->setText(QStringLiteral("FG"));
    foreground_swatch_->raise();

    swap_button_ = new ColorWellGlyphButton(ColorWellGlyphButton::Glyph::Swap, this);
    swap_button_->setObjectName(QStringLiteral("colorSwapButton"));
    if (swap_colors != nullptr) {
        swap_button_->setDefaultAction(swap_colors);
    }
    default_button_ = new ColorWellGlyphButton(ColorWellGlyphButton::Glyph::Default, this);
    default_button_->setObjectName(QStringLiteral("colorDefaultButton"));
    if (default_colors != nullptr) {
        default_button_->setDefaultAction(default_colors);
    }

    quick_mask_button_ = new QToolButton(this);
    quick_mask_button_->setObjectName(QStringLiteral("quickMaskButton"));
    if (quick_mask != nullptr) {
        quick_mask_button_->setDefaultAction(quick_mask);
    }
    quick_mask_button_->setAutoRaise(true);
    quick_mask_button_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    quick_mask_button_->setIconSize(QSize(22, 22));

    setFixedHeight(97);
    setMinimumWidth(43);
    // The filter swallowed the release that would have clicked the button, so the timeout performs
    // the click in its place and the default action triggers as usual.
    connect(&click_timer_, &QTimer::timeout, this, [this] { quick_mask_button_->click(); });
    quick_mask_button_->installEventFilter(this);
    // Must come last, because it sizes and places the children created above. It also replaces the
    // height set before: with no screen mode button yet the footer is 45 + 30 = 75 pixels high,
    // not 97.
    set_scale(1.0);
}

void ToolPaletteFooter::set_scale(double palette_factor) {
    // The sizes below follow the rounded column width and not the raw factor, so they stay in
    // proportion to the column. For factor 2.0 the width is 74, the scale about 1.72, the colours
    // row 77, a glyph 24 and a well 38 pixels.
    column_width_ = tool_palette_collapsed_width(palette_factor);
    scale_ = static_cast<double>(column_width_) / 43.0;
    colors_row_height_ = qRound(45.0 * scale_);
    glyph_side_ = qRound(14.0 * scale_);
    setMinimumWidth(column_width_);
    const int well_side = qRound(22.0 * scale_);
    foreground_swatch_->set_side(well_side);
    background_swatch_->set_side(well_side);
    swap_button_->set_side(glyph_side_);
    default_button_->set_side(glyph_side_);
    const int quick_mask_icon = qRound(22.0 * scale_);
    quick_mask_button_->setIconSize(QSize(quick_mask_icon, quick_mask_icon));
    if (screen_mode_button_ != nullptr) {
        const int icon = qRound(17.0 * scale_);
        screen_mode_button_->setIconSize(QSize(icon, icon));
    }
    apply_rows();
}

void ToolPaletteFooter::set_shown_rows(bool colors, bool quick_mask, bool screen_mode) {
    if (colors == show_colors_row_ && quick_mask == show_quick_mask_row_ && screen_mode == show_screen_mode_row_) {
        return;
    }
    show_colors_row_ = colors;
    show_quick_mask_row_ = quick_mask;
    show_screen_mode_row_ = screen_mode;
    apply_rows();
}

void ToolPaletteFooter::set_center_x(double center_x) {
    // NaN never equals itself, so it always counts as a change.
    if (center_x == center_x_) {
        return;
    }
    center_x_ = center_x;
    place_controls();
}

void ToolPaletteFooter::set_screen_mode_button(QToolButton* button) {
    if (screen_mode_button_ != nullptr) {
        screen_mode_button_->removeEventFilter(this);
    }
    screen_mode_button_ = button;
    if (button != nullptr) {
        button->setParent(this);
        const int icon = qRound(17.0 * scale_);
        button->setIconSize(QSize(icon, icon));
        button->installEventFilter(this);
        // Reparenting hides a widget, so it has to be shown again. apply_rows below hides it once
        // more if its row is switched off.
        button->show();
    }
    apply_rows();
}

void ToolPaletteFooter::apply_rows() {
    for (QWidget* widget : std::initializer_list<QWidget*>{foreground_swatch_, background_swatch_, swap_button_,
                                                           default_button_}) {
        widget->setVisible(show_colors_row_);
    }
    quick_mask_button_->setVisible(show_quick_mask_row_);
    if (screen_mode_button_ != nullptr) {
        screen_mode_button_->setVisible(show_screen_mode_row_);
    }
    // Hidden rows take no height, and the screen mode row counts only while a button is adopted.
    // At scale 1 the full footer is 45 + 30 + 22 = 97.
    footer_height_ = (show_colors_row_ ? colors_row_height_ : 0) +
                     (show_quick_mask_row_ ? qRound(30.0 * scale_) : 0) +
                     (screen_mode_button_ != nullptr && show_screen_mode_row_ ? qRound(22.0 * scale_) : 0);
    setFixedHeight(footer_height_);
    place_controls();
    updateGeometry();
    if (QWidget* owner = parentWidget()) {
        // Posted, not sent, so the parent lays out after the current change is complete. The event
        // queue takes ownership of the event.
        QCoreApplication::postEvent(owner, new QEvent(QEvent::LayoutRequest));
    }
}

void ToolPaletteFooter::place_controls() {
    // The quick mask button is created last in the constructor, so once it exists the wells and
    // glyph buttons do too. An earlier resize ends here.
    if (quick_mask_button_ == nullptr || swap_button_ == nullptr) {
        return;
    }
    const int w = width();
    const double s = scale_;
    int x0 = 0;
    int span = std::min(column_width_, w);
    // Without a centre, which includes NaN since it fails this comparison, the column starts at
    // the left edge. With one, the column is centred and kept inside the footer: width 87, column
    // 43 and centre 43.5 give 43.5 - 21 = 22.5, so x0 is 23. The inner max keeps the clamp's upper
    // bound from falling below 0 in a narrow footer.
    if (center_x_ >= 0.0) {
        x0 = std::clamp(qRound(center_x_ - static_cast<double>(column_width_ / 2)), 0, std::max(w - column_width_, 0));
        span = column_width_;
    }
    background_swatch_->move(x0 + qRound(17.0 * s), qRound(19.0 * s));
    foreground_swatch_->move(x0 + qRound(4.0 * s), qRound(7.0 * s));
    default_button_->move(x0 + 1, qRound(30.0 * s));
    swap_button_->move(x0 + span - glyph_side_ - 3, qRound(5.0 * s));

    const int row1_top = show_colors_row_ ? colors_row_height_ : 0;
    const int row1_height = show_quick_mask_row_ ? qRound(30.0 * s) : 0;
    const QSize mask_size = quick_mask_button_->size();
    // A hidden colours row lets this row move up to 0. The max calls pin a button larger than its
    // row to the row's left or top edge instead of giving it a negative offset.
    quick_mask_button_->move(x0 + std::max((span - 1 - mask_size.width()) / 2, 0),
                             row1_top + std::max((row1_height - mask_size.height()) / 2, 0));
    if (screen_mode_button_ != nullptr) {
        const int row2_top = row1_top + row1_height;
        const QSize size = screen_mode_button_->size();
        screen_mode_button_->move(x0 + std::max((span - 1 - size.width()) / 2, 0),
                                  row2_top + std::max((footer_height_ - row2_top - size.height()) / 2, 0));
    }
}

bool ToolPaletteFooter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == quick_mask_button_) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A release outside the button, or one that no press preceded, passes through. The
            // second release of a double click is such a case, since the double-click branch
            // leaves the button up and so no new click is timed.
            if (mouse->button() == Qt::LeftButton && quick_mask_button_->isDown() &&
                quick_mask_button_->rect().contains(mouse->position().toPoint())) {
                // The button never sees this release, so its pressed look has to be cleared here.
                quick_mask_button_->setDown(false);
                click_timer_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                click_timer_.stop();
                quick_mask_button_->setDown(false);
                emit quick_mask_double_clicked();
                return true;
            }
        }
    }
    // The kind first: the guarded button may not be read while it is destroyed.
    if (event->type() == QEvent::Resize &&
        (watched == quick_mask_button_ || (screen_mode_button_ != nullptr && watched == screen_mode_button_))) {
        // A changed icon size or action can resize a button after the rows were placed, so it has
        // to be centred again.
        place_controls();
    }
    return QWidget::eventFilter(watched, event);
}

QSize ToolPaletteFooter::sizeHint() const { return {column_width_, footer_height_}; }

QSize ToolPaletteFooter::minimumSizeHint() const { return {column_width_, footer_height_}; }

void ToolPaletteFooter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_controls();
}

}  // namespace velmor::ui
