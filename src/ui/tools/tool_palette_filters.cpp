/*
 * Keeps a tool bar's footer, its overflow ("extension") button and its expanded width in step with
 * the bar as it is resized, restyled, expanded and collapsed. The work is split among event
 * filters that react to the bar's or the button's events and then adjust margins, geometry or
 * width limits. Much of it is put off with zero-delay timers, so it runs once the current event is
 * done and checks the state again first. Since the adjustments can raise the very events being
 * watched, flags such as `seating_`, `applying_` and `scheduled_` stop the code from answering
 * itself. Two small button filters at the end turn right presses and double clicks into callbacks.
 */
#include "ui/tools/tool_palette_filters_p.h"

#include <QLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

#include "ui/shell/theme_icons.h"
#include "ui/tools/tool_palette_footer.h"
#include "ui/tools/tool_palette_layout.h"

namespace velmor::ui {

namespace {

// Qt's own largest widget size, so setting it as the maximum lifts an earlier limit.
constexpr int kUnlimitedWidth = 16777215;

}  // namespace

int tool_palette_collapsed_width_of(const QToolBar* toolbar) {
    if (toolbar == nullptr) {
        return 43;
    }
    bool ok = false;
    const int width = toolbar->property("toolPaletteCollapsedWidth").toInt(&ok);
    // A property that is unset or does not convert to an int leaves `ok` false and gives 43; a
    // stored 0 is returned as 0.
    return ok ? width : 43;
}

// ---- ToolPaletteFooterPlacer.

ToolPaletteFooterPlacer::ToolPaletteFooterPlacer(QToolBar* toolbar, ToolPaletteFooter* footer,
                                                 QToolButton* extension_button, ToolPaletteLayout* layout)
    : QObject(toolbar), toolbar_(toolbar), footer_(footer), extension_button_(extension_button), layout_(layout) {}

// Reserves room for the footer through the layout's bottom margin, then places the footer by hand
// inside that room. The tools therefore cannot be laid out beneath it.
void ToolPaletteFooterPlacer::apply() {
    if (toolbar_ == nullptr || footer_ == nullptr || toolbar_->layout() == nullptr) {
        return;
    }
    QLayout* bar_layout = toolbar_->layout();
    const QMargins margins = bar_layout->contentsMargins();
    const int footer_height = footer_->footer_height();
    const int reserve = layout_ == nullptr ? 0 : layout_->bottom_reserve();
    // With a top margin of 4, a footer of 60 and a reserve of 20 the bottom margin becomes 84. A
    // changed margin makes Qt post a LayoutRequest, which leads back to apply(); that pass finds
    // the same sum and settles.
    const int wanted = margins.top() + footer_height + reserve;
    if (wanted != margins.bottom()) {
        bar_layout->setContentsMargins(margins.left(), margins.top(), margins.right(), wanted);
    }
    const int top = bar_layout->contentsMargins().top();
    // The footer normally sits one top margin above the bar's end: height 600, margin 4 and footer
    // 60 give y = 536. A bar too short for it gives 0 rather than a negative position.
    int y = std::max(0, toolbar_->height() - top - footer_height);
    // In two columns without overflow the footer follows the last tool row.
    if (layout_ != nullptr) {
        const int tools_bottom = layout_->tools_bottom();
        // A negative `tools_bottom` keeps the footer at the bottom. Otherwise it can only move up:
        // tools ending at 300 put it at 308 instead of 536.
        if (tools_bottom >= 0 && tools_bottom + 8 < y) {
            y = tools_bottom + 8;
        }
    }
    footer_->setGeometry(0, y, std::max(footer_->column_width(), toolbar_->width()), footer_height);
    footer_->set_center_x(layout_ == nullptr ? -1.0 : layout_->footer_center_x());
    footer_->raise();
    seat_extension();
}

void ToolPaletteFooterPlacer::seat_extension() {
    if (extension_button_ == nullptr || footer_ == nullptr || toolbar_ == nullptr || extension_button_->isHidden()) {
        return;
    }
    const int top = toolbar_->layout() == nullptr ? 0 : toolbar_->layout()->contentsMargins().top();
    const int reserve = layout_ == nullptr ? 0 : layout_->bottom_reserve();
    // Measured from the footer's bottom position, not from where apply() may have moved it up.
    // Height 600, margin 4, footer 60, reserve 20 and a button of 12 give 536 - 20 - 12 = 504.
    const int y = std::max(0, std::max(0, toolbar_->height() - top - footer_->footer_height()) - reserve -
                                  extension_button_->height());
    if (extension_button_->y() != y) {
        // move() can deliver a Move event before it returns, and that event would come straight
        // back here through the filter.
        seating_ = true;
        extension_button_->move(extension_button_->x(), y);
        seating_ = false;
    }
}

bool ToolPaletteFooterPlacer::eventFilter(QObject* watched, QEvent* event) {
    // Only the kinds handled below read the guarded widgets: others, such as
    // a child's removal while the palette is destroyed, pass untouched.
    switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::LayoutRequest:
        case QEvent::Polish:
        case QEvent::StyleChange:
        case QEvent::Move:
            break;
        default:
            return QObject::eventFilter(watched, event);
    }
    if (toolbar_ != nullptr && watched == toolbar_) {
        switch (event->type()) {
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::LayoutRequest:
                apply();
                break;
            case QEvent::Polish:
            case QEvent::StyleChange:
                // A filter sees the event before the bar does, so the footer is measured only
                // after the bar has taken on the new style.
                QTimer::singleShot(0, this, [this] { apply(); });
                break;
            default:
                break;
        }
    } else if (extension_button_ != nullptr && watched == extension_button_ && !seating_) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
                // Whatever else moves, resizes or shows the button, it is put back at its own
                // height at once.
                seat_extension();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- ToolPaletteExpansionLock.

ToolPaletteExpansionLock::ToolPaletteExpansionLock(QToolBar* toolbar, QToolButton* extension_button)
    : QObject(toolbar), extension_button_(extension_button) {}

// Qt's tool bar folds its extension when the pointer leaves it. Swallowing Leave while the button
// is checked keeps the bar open until it is unchecked; other events pass.
bool ToolPaletteExpansionLock::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Leave && extension_button_ != nullptr && extension_button_->isChecked()) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// ---- ToolPaletteExpansionReservation.

void apply_extension_chevron(QToolButton* button) {
    if (button == nullptr) {
        return;
    }
    button->setIcon(themed_svg_icon(button->isChecked() ? QStringLiteral("chevron-left")
                                                        : QStringLiteral("chevron-right")));
}

ToolPaletteExpansionReservation::ToolPaletteExpansionReservation(QToolBar* toolbar, QToolButton* extension_button)
    : QObject(toolbar), toolbar_(toolbar), extension_button_(extension_button) {}

void ToolPaletteExpansionReservation::suspend_window_animation() {
    auto* window = toolbar_ == nullptr ? nullptr : qobject_cast<QMainWindow*>(toolbar_->parentWidget());
    // A second call in the same turn finds the animation off and leaves it to the first call's
    // timer, so a window that was not animated is never switched on.
    if (window == nullptr || !window->isAnimated()) {
        return;
    }
    window->setAnimated(false);
    QTimer::singleShot(0, window, [window] { window->setAnimated(true); });
}

// Collapsing frees the width at once and lays the bar out again a turn later; expanding only
// schedules a measuring pass, shared with any resize that arrives before it runs.
void ToolPaletteExpansionReservation::toggled(bool checked) {
    apply_extension_chevron(extension_button_);
    suspend_window_animation();
    if (toolbar_ == nullptr) {
        return;
    }
    if (!checked) {
        toolbar_->setMinimumWidth(tool_palette_collapsed_width_of(toolbar_));
        toolbar_->setMaximumWidth(kUnlimitedWidth);
        QTimer::singleShot(0, this, [this] {
            if (toolbar_ != nullptr && extension_button_ != nullptr && !extension_button_->isChecked() &&
                toolbar_->layout() != nullptr) {
                toolbar_->layout()->invalidate();
                toolbar_->layout()->activate();
            }
        });
        return;
    }
    if (!scheduled_) {
        scheduled_ = true;
        QTimer::singleShot(0, this, [this] { schedule_reservation(); });
    }
}

void ToolPaletteExpansionReservation::schedule_reservation() {
    // Cleared before the early return, or a bar collapsed in the meantime would block later
    // passes.
    scheduled_ = false;
    if (toolbar_ == nullptr || extension_button_ == nullptr || !extension_button_->isChecked()) {
        return;
    }
    // The width changes and the forced layout below can resize the bar at once; the flag keeps the
    // filter from scheduling another pass for them.
    applying_ = true;
    const int collapsed = tool_palette_collapsed_width_of(toolbar_);
    // An earlier pass may have fixed the width, so the limits are released and the window laid out
    // again before anything is measured.
    toolbar_->setMinimumWidth(collapsed);
    toolbar_->setMaximumWidth(kUnlimitedWidth);
    if (QLayout* window_layout = toolbar_->window()->layout()) {
        window_layout->invalidate();
        window_layout->activate();
    }
    const int hint_height = toolbar_->sizeHint().height();
    const int width = toolbar_->width();
    const int height = toolbar_->height();
    int right = 0;
    QWidget* footer = toolbar_->findChild<QWidget*>(QStringLiteral("toolPaletteFooter"), Qt::FindDirectChildrenOnly);
    for (QToolButton* button : toolbar_->findChildren<QToolButton*>()) {
        // Only tool buttons count towards the right edge; the extension button and those in the
        // footer would distort it.
        if (button == extension_button_ || !button->isVisibleTo(toolbar_) ||
            (footer != nullptr && footer->isAncestorOf(button))) {
            continue;
        }
        const QPoint origin = button->mapTo(toolbar_.data(), QPoint(0, 0));
        right = std::max(right, origin.x() + button->width());
    }
    if (right <= 0) {
        right = width;
    } else if (toolbar_->layout() != nullptr) {
        right += toolbar_->layout()->contentsMargins().right();
    }
    if (height < hint_height) {
        // The bar is too short for its tools, so it stays expanded, fixed to the columns in use.
        // Buttons ending at 82 plus a margin of 4 give 86, which beats a width of 120; a result no
        // wider than the collapsed width fixes nothing.
        const int bands = std::min(right, width);
        if (bands > collapsed) {
            toolbar_->setMinimumWidth(bands);
            toolbar_->setMaximumWidth(bands);
        }
    }
    applying_ = false;
    // The bar is tall enough for its full size hint, so expansion is no longer needed.
    if (height >= hint_height) {
        apply_reservation();
    }
}

// Folds the bar by clicking its checked extension button. The state is tested again when the timer
// fires, since a click on a button already unchecked would open it.
void ToolPaletteExpansionReservation::apply_reservation() {
    QPointer<QToolButton> button = extension_button_;
    QTimer::singleShot(0, this, [button] {
        if (button != nullptr && button->isChecked()) {
            button->click();
        }
    });
}

bool ToolPaletteExpansionReservation::eventFilter(QObject* watched, QEvent* event) {
    // The event's kind first: while the palette is destroyed, its children's
    // removal still comes here, and the guarded pointers may not be read then.
    if (event->type() == QEvent::StyleChange && extension_button_ != nullptr && watched == extension_button_) {
        QPointer<QToolButton> button = extension_button_;
        QTimer::singleShot(0, this, [button] { apply_extension_chevron(button); });
    } else if (event->type() == QEvent::Resize && toolbar_ != nullptr && watched == toolbar_ &&
               extension_button_ != nullptr && extension_button_->isChecked() && !applying_ && !scheduled_) {
        scheduled_ = true;
        QTimer::singleShot(0, this, [this] { schedule_reservation(); });
    }
    return QObject::eventFilter(watched, event);
}

// ---- Button filters.

bool ToolButtonPressFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::RightButton) {
                break;
            }
            if (on_right_press) {
                on_right_press();
            }
            // A right press is consumed even without a callback, so the button never handles it.
            mouse->accept();
            return true;
        }
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Without a callback the double click goes on to the button, unlike in
            // MouseDoubleClickFilter, which consumes every left double click.
            if (mouse->button() == Qt::LeftButton && on_double_click) {
                on_double_click();
                return true;
            }
            break;
        }
        case QEvent::ContextMenu:
            return true;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

bool MouseDoubleClickFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (on_double_click) {
                on_double_click();
            }
            mouse->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace velmor::ui
