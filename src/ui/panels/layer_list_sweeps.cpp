// The layer list's eye sweeps (press an eye and drag over further eyes) and
// Alt-clicks on the boundary between two rows, which toggle clipping.

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/shell/simple_icons.h"

namespace velmor::ui {

namespace {

// Pixels added on both sides of the pressed eye: an eye at x 10, 20 wide, gives a sweep column
// from 2 to 38.
constexpr int kSweepColumnMargin = 8;
// Height of the strips at the viewport's top and bottom in which a sweep scrolls; in a viewport
// 300 high they are y below 4 and y from 296.
constexpr int kSweepScrollBand = 4;
// Reach of a row boundary into the rows beside it: for a row from y 40 to 79, y up to 45 means its
// upper boundary and y from 74 its lower one.
constexpr int kClipBoundaryBand = 5;

// Null at any step gives null, so callers may pass the result of itemWidget() unchecked. The main
// row must be a direct child; the eye may sit deeper inside it.
QToolButton* eye_of(QWidget* row) {
    QWidget* main =
        row == nullptr ? nullptr : row->findChild<QWidget*>(QStringLiteral("layerMainRow"), Qt::FindDirectChildrenOnly);
    return main == nullptr ? nullptr : main->findChild<QToolButton*>(QStringLiteral("layerVisibilityCheck"));
}

// Made once per process.
const QCursor& clip_cursor() {
    // Built at the first call and not at program start, since a pixmap needs the running
    // application. The hot spot is the pixmap's centre.
    static const QCursor cursor = [] {
        const QPixmap pixmap = simple_icon(QStringLiteral("clip"), QColor(235, 240, 248)).pixmap(20, 20);
        return QCursor(pixmap, pixmap.width() / 2, pixmap.height() / 2);
    }();
    return cursor;
}

}  // namespace

// Finds the eye meant by a press on `widget` at `point`, in viewport coordinates. The strip from
// the main row's left edge to just past the eye counts as the eye, so a near miss still hits.
// `out` is written only on a hit.
QToolButton* LayerListWidget::layer_eye_column_hit(QWidget* widget, const QPoint& point, QRect* out) const {
    QWidget* port = viewport();
    if (widget == nullptr || port == nullptr || (widget != port && !port->isAncestorOf(widget))) {
        return nullptr;
    }
    QListWidgetItem* entry = itemAt(point);
    QWidget* row = entry != nullptr ? itemWidget(entry) : nullptr;
    // The widget must be the viewport, the row under the point or something inside that row;
    // otherwise widget and point belong to different rows.
    if (row == nullptr || (widget != row && widget != port && !row->isAncestorOf(widget))) {
        return nullptr;
    }
    QWidget* main = row->findChild<QWidget*>(QStringLiteral("layerMainRow"), Qt::FindDirectChildrenOnly);
    QToolButton* eye = eye_of(row);
    const bool is_eye = widget == eye;
    // Another button lying in the strip keeps its own clicks; the eye is exempt because it is the
    // target itself.
    if (!is_eye && layer_row_button_owns_clicks(widget->objectName())) {
        return nullptr;
    }
    if (main == nullptr || eye == nullptr || eye->isHidden()) {
        return nullptr;
    }
    const QPoint main_left = main->mapTo(port, QPoint(0, 0));
    const QPoint eye_left = eye->mapTo(port, QPoint(0, 0));
    // Both corners are inclusive, hence the -1; the +2 widens the strip past the eye. An eye at x
    // 20, 16 wide, ends it at x 37.
    const QRect column(QPoint(main_left.x(), main_left.y()),
                       QPoint(eye_left.x() + eye->width() - 1 + 2, main_left.y() + main->height() - 1));
    if (!is_eye && !column.contains(point)) {
        return nullptr;
    }
    if (out != nullptr) {
        *out = column;
    }
    return eye;
}

// Returns true when the press is used up. Alt isolates the layer and starts no sweep; otherwise
// the pressed layer is toggled and a sweep begins. Without a layer under the point or the needed
// callback, nothing changes.
bool LayerListWidget::handle_visibility_eye_press(QToolButton* eye, const QPoint& point,
                                                  Qt::KeyboardModifiers modifiers) {
    const std::uint64_t id = layer_id_of(itemAt(point));
    if (id == 0) {
        return false;
    }
    if (modifiers & Qt::AltModifier) {
        if (!visibility_isolate_) {
            return false;
        }
        // The callback runs from the event loop after the press has been handled, not inside it.
        // It is captured by copy, and with `this` as context the call is dropped if the list is
        // destroyed first.
        QTimer::singleShot(0, this, [callback = visibility_isolate_, id] { callback(id); });
        return true;
    }
    if (eye == nullptr || !visibility_sweep_) {
        return false;
    }
    begin_sweep(*eye, point);
    // Must follow begin_sweep(), which clears this list. Holding the pressed layer from the start
    // keeps the sweep from toggling it a second time.
    swept_layer_ids_ = {id};
    QTimer::singleShot(0, this,
                       [callback = visibility_sweep_, id, visible = sweep_visible_] { callback(id, visible); });
    return true;
}

// Shared start of layer and effect sweeps. Ends a running sweep first, so callers set their swept
// entries and effect_sweep_ only after this returns.
void LayerListWidget::begin_sweep(const QToolButton& eye, const QPoint& point) {
    end_visibility_sweep();
    sweep_active_ = true;
    // The pressed eye fixes the state for the whole sweep: starting on a checked eye hides
    // whatever is swept, starting on an unchecked one shows it.
    sweep_visible_ = !eye.isChecked();
    const int left = eye.mapTo(viewport(), QPoint(0, 0)).x();
    sweep_column_left_ = left - kSweepColumnMargin;
    sweep_column_right_ = left + eye.width() + kSweepColumnMargin;
    sweep_last_point_ = point;
    sweep_pointer_ = point;
    // Keeps moves and the release coming to the viewport while the pointer is outside it;
    // end_visibility_sweep() gives the grab back.
    viewport()->grabMouse();
}

bool LayerListWidget::handle_visibility_sweep_move(const QPoint& point, Qt::MouseButtons buttons) {
    if (!sweep_active_) {
        return false;
    }
    if (!(buttons & Qt::LeftButton)) {
        end_visibility_sweep();  // the release was lost
        return false;
    }
    // Kept unclamped, unlike sweep_last_point_, because the scroll test must see a pointer that
    // lies beyond the viewport's edges.
    sweep_pointer_ = point;
    update_visibility_sweep_auto_scroll();
    sweep_visibility_to(point);
    return true;
}

// Sweeps every row between the last point and this one, not just the row under the pointer, so a
// fast drag skips none. A move from y 50 to y 200 covers all rows touching 50 to 200.
void LayerListWidget::sweep_visibility_to(const QPoint& point) {
    const int height = viewport()->height();
    // In a viewport 300 high, y 350 becomes 299. The inner max keeps the clamp's bounds in order
    // when the height is 0.
    const int y = std::clamp(point.y(), 0, std::max(0, height - 1));
    const int top = std::min(sweep_last_point_.y(), y);
    const int bottom = std::max(sweep_last_point_.y(), y);
    // Updated before the column test, so moves outside the column still advance it and rows passed
    // out there are not swept when the pointer returns.
    sweep_last_point_ = QPoint(point.x(), y);
    const bool in_column = point.x() >= sweep_column_left_ && point.x() <= sweep_column_right_;
    // A pointer above or below the viewport goes on sweeping the edge row at any x within the
    // viewport's width, even outside the column.
    const bool clamped_inside = y != point.y() && point.x() >= 0 && point.x() < viewport()->width();
    if (!in_column && !clamped_inside) {
        return;
    }
    if (effect_sweep_) {
        sweep_effect_eyes(top, bottom);
        return;
    }
    for (int r = 0; r < count(); ++r) {
        QListWidgetItem* entry = item(r);
        const QRect rect = visualItemRect(entry);
        if (rect.bottom() < top || rect.top() > bottom) {
            continue;
        }
        const std::uint64_t id = layer_id_of(entry);
        // A layer is swept once per sweep, so dragging back over its row does not call for it
        // again.
        if (id == 0 || std::find(swept_layer_ids_.begin(), swept_layer_ids_.end(), id) != swept_layer_ids_.end()) {
            continue;
        }
        QToolButton* eye = eye_of(itemWidget(entry));
        // Skipped without being recorded: if the eye becomes enabled during the sweep, a later
        // pass can still take it.
        if (eye == nullptr || !eye->isEnabled()) {
            continue;
        }
        swept_layer_ids_.push_back(id);
        QTimer::singleShot(0, this,
                           [callback = visibility_sweep_, id, visible = sweep_visible_] { callback(id, visible); });
    }
}

// Picks -1 (up), 1 (down) or 0 from the raw pointer. At the end of the range, or with the pointer
// left or right of the viewport, the direction is 0, which stops the scrolling request.
void LayerListWidget::update_visibility_sweep_auto_scroll() {
    QScrollBar* bar = verticalScrollBar();
    int direction = 0;
    if (bar != nullptr && bar->minimum() < bar->maximum() && sweep_pointer_.x() >= 0 &&
        sweep_pointer_.x() < viewport()->width()) {
        if (sweep_pointer_.y() < kSweepScrollBand && bar->value() > bar->minimum()) {
            direction = -1;
        } else if (sweep_pointer_.y() >= viewport()->height() - kSweepScrollBand && bar->value() < bar->maximum()) {
            direction = 1;
        }
    }
    set_auto_scroll_direction(direction);
}

// May be called with no sweep running: the fields are reset, but auto scroll and the mouse grab
// are touched only if a sweep was active.
void LayerListWidget::end_visibility_sweep() {
    const bool was_active = sweep_active_;
    // Cleared before the mouse is released, so a nested call, such as one from an UngrabMouse
    // event in viewportEvent(), finds no active sweep.
    sweep_active_ = false;
    sweep_visible_ = false;
    sweep_column_left_ = 0;
    sweep_column_right_ = 0;
    sweep_last_point_ = QPoint();
    sweep_pointer_ = QPoint();
    swept_layer_ids_.clear();
    effect_sweep_ = false;
    swept_effects_.clear();
    if (was_active) {
        stop_auto_scroll();
        if (QWidget::mouseGrabber() == viewport()) {
            viewport()->releaseMouse();
        }
    }
}

// Returns the layer ids above and below the boundary near `point`, upper first. Nothing is
// returned in a row's middle, below the rows, or at the list's outer edges, where item() gives
// null for the missing neighbour.
std::optional<std::pair<std::uint64_t, std::uint64_t>> LayerListWidget::clip_boundary_hit(const QPoint& point) const {
    QListWidgetItem* entry = itemAt(point);
    if (entry == nullptr) {
        return std::nullopt;
    }
    const QRect rect = visualItemRect(entry);
    const int r = row(entry);
    QListWidgetItem* upper = nullptr;
    QListWidgetItem* lower = nullptr;
    // Tested first, so in a row too low to hold both bands the upper boundary wins.
    if (point.y() <= rect.top() + kClipBoundaryBand) {
        upper = item(r - 1);
        lower = entry;
    } else if (point.y() >= rect.bottom() - kClipBoundaryBand) {
        upper = entry;
        lower = item(r + 1);
    }
    if (upper == nullptr || lower == nullptr) {
        return std::nullopt;
    }
    return std::make_pair(layer_id_of(upper), layer_id_of(lower));
}

// Returns true when an Alt press falls on a boundary that clip_test_ accepts; the queued action
// then gets the id of the upper layer only.
bool LayerListWidget::handle_clip_boundary_press(const QPoint& point, Qt::KeyboardModifiers modifiers) {
    if (!(modifiers & Qt::AltModifier) || !clip_test_ || !clip_action_ || drop_in_progress_) {
        return false;
    }
    const auto boundary = clip_boundary_hit(point);
    if (!boundary || !clip_test_(boundary->first, boundary->second)) {
        return false;
    }
    clear_clip_boundary_cursor();
    QTimer::singleShot(0, this, [callback = clip_action_, id = boundary->first] { callback(id); });
    return true;
}

// The press counts only for an enabled effect eye directly inside an effect entry row, both told
// by object name. The entry's kind and index come from the row's properties, its layer from the
// list item beneath.
bool LayerListWidget::handle_effect_eye_press(QWidget* widget, QMouseEvent* event) {
    auto* eye = qobject_cast<QToolButton*>(widget);
    QWidget* entry_row = eye != nullptr ? eye->parentWidget() : nullptr;
    if (eye == nullptr || eye->objectName() != QLatin1String("layerEffectVisibilityButton") || !eye->isEnabled() ||
        entry_row == nullptr || entry_row->objectName() != QLatin1String("layerEffectEntryRow") ||
        !effect_visibility_sweep_) {
        return false;
    }
    // The event position is relative to the eye, while itemAt() and the sweep work in viewport
    // coordinates.
    const QPoint point = eye->mapTo(viewport(), event->position().toPoint());
    const std::uint64_t id = layer_id_of(itemAt(point));
    if (id == 0) {
        return false;
    }
    const int kind = entry_row->property("layerEffectKind").toInt();
    const auto index = static_cast<std::size_t>(entry_row->property("layerEffectIndex").toULongLong());
    begin_sweep(*eye, point);
    // Set after begin_sweep(), which resets both fields; from here sweep_visibility_to() goes to
    // effect eyes instead of layer eyes.
    effect_sweep_ = true;
    swept_effects_ = {SweptEffect{id, kind, index}};
    // Every callback of one sweep carries the same serial and the next sweep a new one, so the
    // receiver can tell which calls belong together.
    ++effect_sweep_serial_;
    QTimer::singleShot(0, this,
                       [callback = effect_visibility_sweep_, id, kind, index, visible = sweep_visible_,
                        serial = effect_sweep_serial_] { callback(id, kind, index, visible, serial); });
    return true;
}

// Takes the effect eyes whose entry rows touch the span from `top` to `bottom`, both in viewport
// coordinates and inclusive.
void LayerListWidget::sweep_effect_eyes(int top, int bottom) {
    for (int r = 0; r < count(); ++r) {
        QListWidgetItem* entry = item(r);
        const QRect rect = visualItemRect(entry);
        const std::uint64_t id = layer_id_of(entry);
        QWidget* row = itemWidget(entry);
        if (rect.bottom() < top || rect.top() > bottom || id == 0 || row == nullptr) {
            continue;
        }
        for (QWidget* effect_row : row->findChildren<QWidget*>(QStringLiteral("layerEffectEntryRow"))) {
            const int row_top = effect_row->mapTo(viewport(), QPoint(0, 0)).y();
            if (row_top + effect_row->height() - 1 < top || row_top > bottom) {
                continue;
            }
            auto* eye = effect_row->findChild<QToolButton*>(QStringLiteral("layerEffectVisibilityButton"));
            if (eye == nullptr || !eye->isEnabled()) {
                continue;
            }
            const int left = eye->mapTo(viewport(), QPoint(0, 0)).x();
            // The eye has only to overlap the sweep column: with a column from 2 to 38, an eye
            // from 30 to 46 is taken.
            if (left + eye->width() < sweep_column_left_ || left > sweep_column_right_) {
                continue;
            }
            const SweptEffect swept{id, effect_row->property("layerEffectKind").toInt(),
                                    static_cast<std::size_t>(effect_row->property("layerEffectIndex").toULongLong())};
            if (std::find(swept_effects_.begin(), swept_effects_.end(), swept) != swept_effects_.end()) {
                continue;
            }
            // Recorded even when the eye already has the wanted state, so it is settled for this
            // sweep; the callback is queued only for a real change.
            swept_effects_.push_back(swept);
            if (eye->isChecked() != sweep_visible_) {
                QTimer::singleShot(0, this,
                                   [callback = effect_visibility_sweep_, swept, visible = sweep_visible_,
                                    serial = effect_sweep_serial_] {
                                       callback(swept.layer_id, swept.kind, swept.index, visible, serial);
                                   });
            }
        }
    }
}

// A change of mode drops a running sweep and an armed row drag, so neither carries over into the
// other mode.
void LayerListWidget::set_visibility_only(bool on) {
    if (on == visibility_only_) {
        return;
    }
    visibility_only_ = on;
    end_visibility_sweep();
    drag_armed_ = false;
    drag_anchor_id_.reset();
}

// Handles events of the list's child widgets while only visibility may be changed. True stops the
// event there, so presses select nothing and start no drag. Events of the list and its viewport
// are left to the normal path.
bool LayerListWidget::visibility_only_event(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget == this || !isAncestorOf(widget) || widget == viewport()) {
        return false;
    }
    // Scroll bars and their direct children work as usual.
    if (qobject_cast<QScrollBar*>(widget) != nullptr || qobject_cast<QScrollBar*>(widget->parentWidget()) != nullptr) {
        return false;
    }
    const QEvent::Type type = event->type();
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (redirect_mouse_event_to_scroll_bar(watched, mouse)) {
                return true;
            }
            end_visibility_sweep();
            const Qt::KeyboardModifiers modifiers = mouse->modifiers();
            // With Shift or Control held, or another button, the press is still swallowed below
            // but changes nothing.
            if (mouse->button() == Qt::LeftButton && !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) {
                const QPoint point = viewport()->mapFromGlobal(mouse->globalPosition().toPoint());
                if (QToolButton* eye = layer_eye_column_hit(widget, point)) {
                    (void)handle_visibility_eye_press(eye, point, modifiers);
                }
            }
            mouse->accept();
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (redirect_mouse_event_to_scroll_bar(watched, static_cast<QMouseEvent*>(event))) {
                return true;
            }
            end_visibility_sweep();
            return true;
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (redirect_mouse_event_to_scroll_bar(watched, mouse)) {
                return true;
            }
            (void)handle_visibility_sweep_move(viewport()->mapFromGlobal(mouse->globalPosition().toPoint()),
                                               mouse->buttons());
            return true;
        }
        // Accepted, or the toolkit hands keys and context menus on to the list.
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
            event->accept();
            return true;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            event->ignore();
            return true;
        default:
            return false;
    }
}

void LayerListWidget::update_clip_boundary_cursor(QWidget* widget, const QPoint& point,
                                                  Qt::KeyboardModifiers modifiers) {
    if ((modifiers & Qt::AltModifier) && clip_test_ && !drop_in_progress_) {
        const auto boundary = clip_boundary_hit(point);
        if (boundary && clip_test_(boundary->first, boundary->second)) {
            QWidget* target = widget != nullptr ? widget : viewport();
            // Already shown there; returning early avoids resetting the cursor on each mouse move.
            if (clip_cursor_widget_ == target) {
                return;
            }
            // The old widget gives up the cursor before the new one takes it, so one widget at
            // most carries it.
            clear_clip_boundary_cursor();
            target->setCursor(clip_cursor());
            clip_cursor_widget_ = target;
            return;
        }
    }
    clear_clip_boundary_cursor();
}

void LayerListWidget::clear_clip_boundary_cursor() {
    if (clip_cursor_widget_ != nullptr) {
        clip_cursor_widget_->unsetCursor();
    }
    clip_cursor_widget_ = nullptr;
}

// The widget that ctrl_click_hit() reports under a global position, or null. Null also while the
// clip cursor is shown, a drop is in progress or only visibility may change, so those states take
// precedence.
QWidget* LayerListWidget::selection_load_cursor_hit(const QPoint& global) const {
    QWidget* port = viewport();
    if (clip_cursor_widget_ != nullptr || drop_in_progress_ || visibility_only_ || !isEnabled() || port == nullptr ||
        !port->isVisible()) {
        return nullptr;
    }
    const QPoint point = port->mapFromGlobal(global);
    if (!port->rect().contains(point)) {
        return nullptr;
    }
    QListWidgetItem* entry = itemAt(point);
    const auto hit = entry != nullptr ? ctrl_click_hit(entry, point) : std::nullopt;
    return hit ? hit->second : nullptr;
}

}  // namespace velmor::ui
