// The layer list's construction, event routing, wheel and key handling, and
// the upkeep of row widths, row masks and scroll bars.

#include "ui/panels/layer_list_widget.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QIcon>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "ui/panels/layer_list_roles.h"

namespace velmor::ui {

namespace {

// Marks widgets that already have this list as their event filter. Installing it again would move
// it to the front of the widget's filter order.
constexpr const char* kScrollBarFilterProperty = "velmor.layerScrollBarContainerFilter";

bool type_is_enter(QEvent::Type type) { return type == QEvent::DragEnter; }

bool is_mouse_event(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

// Pixel delta when there is one, else the angle delta; y before x.
std::pair<int, bool> wheel_delta(const QWheelEvent* event) {
    const bool pixel = !event->pixelDelta().isNull();
    const QPoint point = pixel ? event->pixelDelta() : event->angleDelta();
    return {point.y() != 0 ? point.y() : point.x(), pixel};
}

// Pixels the handle can move along the groove: a groove of 200 with a handle of 50 gives 150. At
// least 1, since the drag divides by it and takes 0 to mean that no drag runs.
int scroll_bar_drag_travel(const QScrollBar& bar, const QStyleOptionSlider& option) {
    QRect groove = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, &bar);
    const QRect handle =
        bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
    if (!groove.isValid()) {
        groove = bar.rect();
    }
    const int travel = bar.orientation() == Qt::Vertical ? groove.height() - handle.height()
                                                         : groove.width() - handle.width();
    return std::max(1, travel);
}

// Filled by hand because QScrollBar::initStyleOption() is protected. The style needs these values
// to place the handle and to tell which part a point hits.
QStyleOptionSlider slider_option(const QScrollBar& bar) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.upsideDown = bar.invertedAppearance();
    if (bar.orientation() == Qt::Horizontal) {
        option.state |= QStyle::State_Horizontal;
    }
    return option;
}

// The row widget shows the name; the item itself paints only its selection
// and hover background, or its text and check state would show through.
class RowBackgroundDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base call comes first: it fills in the text, icon and check state that the lines
        // below remove.
        QStyledItemDelegate::initStyleOption(option, index);
        option->text.clear();
        option->icon = QIcon();
        option->features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasCheckIndicator |
                              QStyleOptionViewItem::HasDecoration);
    }
};

}  // namespace

LayerListWidget::LayerListWidget(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new RowBackgroundDelegate(this));
    // A bar that appears, vanishes or changes its range alters which parts of the rows are
    // covered, and scrolling moves the rows beneath it.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        connect(bar, &QScrollBar::rangeChanged, this, [this] { schedule_row_viewport_mask_update(); });
        connect(bar, &QScrollBar::valueChanged, this, [this] { schedule_row_viewport_mask_update(); });
    }
    // The signal covers the whole application, so only focus entering this window or leaving all
    // widgets asks for new masks.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* /*old*/, QWidget* now) {
        if (now == nullptr || now->window() == window()) {
            schedule_row_viewport_mask_update();
        }
    });
    install_scroll_bar_container_event_filters();
    setAcceptDrops(true);
    // The viewport gets the drags over the rows, the list itself those over its frame, which
    // event() handles.
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
}

LayerListWidget::~LayerListWidget() {
    // Nothing is called while the list goes: its own teardown moves the
    // focus, which the application reports to the handler above.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    inline_rename_ = {};
    rows_shown_ = {};
    auto_scroll_timer_.stop();
}

// Mouse tracking is needed for moves with no button held, from which the clip cursor is updated.
void LayerListWidget::set_clip_boundary_callbacks(std::function<bool(std::uint64_t, std::uint64_t)> test,
                                                  std::function<void(std::uint64_t)> action) {
    clip_test_ = std::move(test);
    clip_action_ = std::move(action);
    if (viewport() != nullptr) {
        viewport()->setMouseTracking(true);
    }
}

QListWidgetItem* LayerListWidget::item_for_layer_id(std::uint64_t id) const { return layer_row_item(this, id); }

// Walks the rows, so the order is that of the list and not the order in which layers were
// selected.
std::vector<std::uint64_t> LayerListWidget::selected_layer_ids_top_to_bottom() const {
    std::vector<std::uint64_t> ids;
    for (int row = 0; row < count(); ++row) {
        const QListWidgetItem* entry = item(row);
        if (entry != nullptr && entry->isSelected()) {
            ids.push_back(layer_id_of(entry));
        }
    }
    return ids;
}

// setCurrentItem() may scroll the item into view, so both bar positions are saved before and
// restored after, clamped in case the ranges changed. A null entry leaves the current item alone.
void LayerListWidget::set_current_item_preserving_scroll(QListWidgetItem* entry,
                                                         QItemSelectionModel::SelectionFlags flags) {
    if (entry == nullptr) {
        return;
    }
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    setCurrentItem(entry, flags);
    verticalScrollBar()->setValue(std::clamp(vertical, verticalScrollBar()->minimum(), verticalScrollBar()->maximum()));
    horizontalScrollBar()->setValue(
        std::clamp(horizontal, horizontalScrollBar()->minimum(), horizontalScrollBar()->maximum()));
}

// May be called repeatedly; each widget is filtered once. refresh_row_widths() calls it again to
// catch bars or containers that were replaced since construction.
void LayerListWidget::install_scroll_bar_container_event_filters() {
    const auto filter_once = [this](QWidget* widget) {
        if (widget == nullptr || widget->property(kScrollBarFilterProperty).toBool()) {
            return;
        }
        widget->setProperty(kScrollBarFilterProperty, true);
        widget->installEventFilter(this);
    };
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        if (bar == nullptr) {
            continue;
        }
        filter_once(bar);
        QWidget* container = bar->parentWidget();
        // The list and its viewport are left out because their events already arrive through
        // event() and viewportEvent().
        if (container != nullptr && container != this && container != viewport()) {
            filter_once(container);
        }
    }
}

// First and last row in view, inclusive, widened by `reach` rows on both sides and cut to the
// list. An empty list gives {0, -1}, over which a loop runs zero times. With 100 rows of 44
// pixels, scrolled by 440 in a viewport 200 high, rows 10 to 14 are in view; a reach of 2 gives 8
// to 16.
std::pair<int, int> LayerListWidget::rows_near_view(int reach) const {
    const int rows = count();
    if (rows == 0) {
        return {0, -1};
    }
    const int height = viewport() != nullptr ? viewport()->height() : this->height();
    // Rows lie top to bottom: the shown ones run from the first reaching below
    // the viewport's top to the last starting above its bottom.
    const auto first_row_where = [this](int from, int to, const auto& test) {
        // Binary search for the first row in [from, to) that passes. The test must fail up to some
        // row and pass from there on; `to` comes back when no row passes.
        while (from < to) {
            const int middle = from + (to - from) / 2;
            if (test(visualItemRect(item(middle)))) {
                to = middle;
            } else {
                from = middle + 1;
            }
        }
        return from;
    };
    // When every row lies above the viewport the search returns `rows`, which is cut to the last
    // row so that it stays a valid index.
    const int first = std::min(first_row_where(0, rows, [](const QRect& rect) { return rect.bottom() >= 0; }),
                               rows - 1);
    const int past = first_row_where(first, rows, [height](const QRect& rect) { return rect.top() >= height; });
    const int last = std::max(first, past - 1);
    // The sum is made in 64 bits so that a very large reach cannot overflow.
    return {std::max(0, first - reach), static_cast<int>(std::min<long long>(rows - 1, 0LL + last + reach))};
}

void LayerListWidget::refresh_row_widths() { refresh_row_widths(0, count() - 1); }

// Sets the items' size hints so that each row fills the viewport or, if its widget needs more, its
// minimum width. The range is inclusive and cut to the existing rows. Rows without a widget are
// passed over.
void LayerListWidget::refresh_row_widths(int first_row, int last_row) {
    // Changing a size hint can lead to a new layout and a resize, and resizeEvent() calls this
    // method; the flag stops such a nested run.
    if (row_widths_busy_) {
        return;
    }
    install_scroll_bar_container_event_filters();
    row_widths_busy_ = true;
    const int width = viewport() != nullptr ? viewport()->width() : this->width();
    for (int row = std::max(0, first_row); row <= std::min(last_row, count() - 1); ++row) {
        QListWidgetItem* entry = item(row);
        QWidget* widget = itemWidget(entry);
        if (widget == nullptr) {
            continue;
        }
        const QSize hint = entry->sizeHint();
        // In a viewport 200 wide, a widget with a minimum of 260 gets a row of 260, which the list
        // then scrolls sideways.
        const int row_width = std::max(width, widget->minimumSizeHint().width());
        int height = hint.height();
        // An item without a height takes its widget's hint, and at least 1 pixel, so the row never
        // collapses to nothing.
        if (height <= 0) {
            height = widget->sizeHint().height() >= 2 ? widget->sizeHint().height() : 1;
        }
        // Written only on a change, since setting a size hint makes the view lay out its items
        // again.
        if (row_width != hint.width() || hint.height() <= 0) {
            entry->setSizeHint(QSize(row_width, height));
        }
    }
    row_widths_busy_ = false;
    // Masked now for the geometry as it stands, and again from the event loop when pending layout
    // work may have moved the rows.
    update_row_viewport_masks();
    schedule_row_viewport_mask_update();
}

// Cuts each visible row widget to the viewport and takes out the areas under the scroll bars, so
// rows do not paint over a bar or beyond the viewport.
void LayerListWidget::update_row_viewport_masks() {
    QWidget* port = viewport();
    if (port == nullptr) {
        return;
    }
    std::vector<QRect> bars;
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        if (bar == nullptr || !bar->isVisible() || bar->minimum() >= bar->maximum() || bar->width() < 1 ||
            bar->height() < 1) {
            continue;
        }
        bar->raise();
        // A bar has a different parent than the rows, so its place goes through global coordinates
        // into the viewport's.
        bars.emplace_back(port->mapFromGlobal(bar->mapToGlobal(QPoint(0, 0))), bar->size());
    }
    const QRect port_rect = port->rect();
    // Only rows in view need a mask; a row scrolled away is masked again when it comes back.
    const auto [first, last] = rows_near_view(0);
    for (int row = first; row <= last; ++row) {
        QWidget* widget = itemWidget(item(row));
        if (widget == nullptr || !widget->geometry().intersects(port_rect)) {
            continue;
        }
        const QRect geometry = widget->geometry();
        // A mask is in the widget's own coordinates, hence the shift by its top left. A row
        // starting at y -10 shows from its own y 10 downwards.
        QRegion region = QRegion(widget->rect()).intersected(port_rect.translated(-geometry.topLeft()));
        bool under_bar = false;
        for (const QRect& bar : bars) {
            if (bar.intersects(geometry)) {
                region -= QRegion(bar.translated(-geometry.topLeft()));
                under_bar = true;
            }
        }
        // Only rows that are cut keep a mask; for the others an older mask must be removed, or
        // they would stay clipped after moving fully into view.
        if (under_bar || !port_rect.contains(geometry)) {
            widget->setMask(region);
        } else {
            widget->clearMask();
        }
    }
}

// Joins requests: however many arrive before the event loop runs again, the masks are updated
// once.
void LayerListWidget::schedule_row_viewport_mask_update() {
    if (mask_update_scheduled_) {
        return;
    }
    mask_update_scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update, so that a request made during it schedules another run
        // instead of being lost.
        mask_update_scheduled_ = false;
        update_row_viewport_masks();
    });
}

// ---- Scroll bars under the pointer.

QScrollBar* LayerListWidget::scroll_bar_at_global_position(const QPoint& global) const {
    // Bars with nothing to scroll are passed over, so a click on their area goes on to whatever
    // else handles it.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        if (bar != nullptr && bar->isVisibleTo(this) && bar->minimum() < bar->maximum() &&
            QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()).contains(global)) {
            return bar;
        }
    }
    return nullptr;
}

// Gives mouse events over a scroll bar to that bar, whichever widget received them, and returns
// true when the event is used up. Callers ask this before any row handling, so a press on a bar
// neither selects a layer nor starts a drag.
bool LayerListWidget::redirect_mouse_event_to_scroll_bar(QObject* /*receiver*/, QMouseEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    // While the handle is dragged, its bar gets the events wherever the pointer is.
    QScrollBar* bar =
        bar_drag_travel_ > 0 && dragged_bar_ ? dragged_bar_.data() : scroll_bar_at_global_position(global);
    if (bar == nullptr) {
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        if (event->button() != Qt::LeftButton) {
            return false;
        }
        // A press on a bar must not leave a row drag armed that the next move would start.
        drag_armed_ = false;
        drag_anchor_id_.reset();
        const QStyleOptionSlider option = slider_option(*bar);
        const QStyle::SubControl part =
            bar->style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, bar->mapFromGlobal(global), bar);
        const auto step = [bar](int amount) {
            bar->setValue(std::clamp(bar->value() + amount, bar->minimum(), bar->maximum()));
        };
        switch (part) {
        case QStyle::SC_ScrollBarAddLine: step(bar->singleStep()); break;
        case QStyle::SC_ScrollBarSubLine: step(-bar->singleStep()); break;
        case QStyle::SC_ScrollBarAddPage: step(bar->pageStep()); break;
        case QStyle::SC_ScrollBarSubPage: step(-bar->pageStep()); break;
        // The drag keeps the press point and the value at that moment; moves are worked out from
        // these and not from one another, so rounding does not add up.
        case QStyle::SC_ScrollBarSlider:
            dragged_bar_ = bar;
            bar_press_global_ = global;
            bar_press_value_ = bar->value();
            bar_drag_travel_ = scroll_bar_drag_travel(*bar, option);
            break;
        default: break;
        }
        event->accept();
        return true;
    }
    // Without a running handle drag, moves, releases and double-clicks over a bar go on to normal
    // handling.
    if (bar_drag_travel_ <= 0 || !dragged_bar_) {
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease && event->button() == Qt::LeftButton) {
        bar_drag_travel_ = 0;
        dragged_bar_.clear();
    } else if (event->type() == QEvent::MouseMove && (event->buttons() & Qt::LeftButton)) {
        const int range = bar->maximum() - bar->minimum();
        const int delta = bar->orientation() == Qt::Vertical ? global.y() - bar_press_global_.y()
                                                             : global.x() - bar_press_global_.x();
        // Scales pixels to bar values: with a range of 1000 and a travel of 150, moving 30 pixels
        // adds 200. The product is made in double, so it cannot overflow an int.
        const long long term = std::llround(static_cast<double>(range) * delta / bar_drag_travel_);
        const long long value = bar->invertedAppearance() ? bar_press_value_ - term : bar_press_value_ + term;
        bar->setValue(static_cast<int>(std::clamp<long long>(value, bar->minimum(), bar->maximum())));
    }
    event->accept();
    return true;
}

// ---- Wheel.

int LayerListWidget::wheel_scroll_row_height() const {
    // The first row that is not hidden and has a valid rectangle stands for all rows; 44 serves
    // when there is none.
    for (int row = 0; row < count(); ++row) {
        const QListWidgetItem* entry = item(row);
        if (entry->isHidden()) {
            continue;
        }
        const QRect rect = visualItemRect(entry);
        if (rect.isValid()) {
            return rect.height();
        }
    }
    return 44;
}

// Returns false when there is nothing to scroll or the delta is too small to move the bar, which
// leaves the event to others. A positive delta moves towards the top, hence the subtraction below.
bool LayerListWidget::scroll_by_wheel_delta(int delta, bool pixel_delta) {
    QScrollBar* bar = verticalScrollBar();
    if (bar == nullptr || bar->minimum() >= bar->maximum() || delta == 0) {
        return false;
    }
    int amount = 0;
    // Here the bar counts rows while the delta is in pixels, so pixels are collected until they
    // make a full row. With rows of 44, a delta of 50 scrolls one row and keeps 6 for the next
    // event; a smaller delta scrolls nothing yet but still counts as handled.
    if (pixel_delta && verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
        wheel_remainder_ += delta;
        const int row_height = std::max(1, wheel_scroll_row_height());
        amount = wheel_remainder_ / row_height;
        wheel_remainder_ %= row_height;
        if (amount == 0) {
            return true;
        }
    } else {
        // An angle delta of 120 is one step of a common wheel, so it moves the bar by one
        // singleStep; 240 moves it by two.
        amount = pixel_delta ? delta : delta * bar->singleStep() / 120;
        if (amount == 0) {
            return false;
        }
    }
    bar->setValue(std::clamp(bar->value() - amount, bar->minimum(), bar->maximum()));
    return true;
}

bool LayerListWidget::handle_wheel_event(QWheelEvent* event) {
    const auto [delta, pixel] = wheel_delta(event);
    if (!scroll_by_wheel_delta(delta, pixel)) {
        return false;
    }
    event->accept();
    return true;
}

bool LayerListWidget::global_position_targets_list(const QPoint& global) const {
    if (!isVisible() || viewport() == nullptr) {
        return false;
    }
    return rect().contains(mapFromGlobal(global)) || viewport()->rect().contains(viewport()->mapFromGlobal(global));
}

// Either the pointer is over the list or the receiver belongs to it, so a wheel event reaching a
// child widget counts even when its position lies outside.
bool LayerListWidget::wheel_event_targets_list(QObject* receiver, const QWheelEvent* event) const {
    if (global_position_targets_list(event->globalPosition().toPoint())) {
        return true;
    }
    auto* widget = qobject_cast<QWidget*>(receiver);
    return widget != nullptr && (widget == this || widget == viewport() || isAncestorOf(widget));
}

void LayerListWidget::stop_auto_scroll() {
    auto_scroll_step_ = 0;
    auto_scroll_timer_.stop();
}

// ---- Event routing.

void LayerListWidget::keyPressEvent(QKeyEvent* event) {
    // Only a plain first press of Escape runs the callback; repeats from holding the key, and
    // Escape with modifiers, go to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !event->isAutoRepeat() &&
        escape_) {
        escape_();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

bool LayerListWidget::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        if (redirect_mouse_event_to_scroll_bar(this, static_cast<QMouseEvent*>(event))) {
            return true;
        }
        break;
    case QEvent::Show:
        // Runs before the mask update is requested, so the masks take in whatever the callback
        // does to the rows.
        if (rows_shown_) {
            rows_shown_();
        }
        schedule_row_viewport_mask_update();
        break;
    case QEvent::WindowActivate:
    case QEvent::LayoutRequest:
    case QEvent::ActivationChange: schedule_row_viewport_mask_update(); break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Drags over the frame around the viewport.
        auto* drag = static_cast<QDropEvent*>(event);
        // Positions arrive relative to the list here and are mapped to the viewport, which is what
        // the drag handling works in.
        drag_enter_or_move(drag, viewport()->mapFrom(this, drag->position().toPoint()),
                           type_is_enter(event->type()));
        return true;
    }
    case QEvent::Drop:
        // Tells dropEvent() that this drop's position is relative to the list; set back afterwards
        // because drops otherwise arrive through the viewport.
        drop_positions_in_viewport_ = false;
        dropEvent(static_cast<QDropEvent*>(event));
        drop_positions_in_viewport_ = true;
        return true;
    default: break;
    }
    return QListWidget::event(event);
}

bool LayerListWidget::viewportEvent(QEvent* event) {
    const QEvent::Type type = event->type();
    // Scroll bars come first: one can lie over the rows, and the press must not reach the row
    // beneath it.
    if (is_mouse_event(type) && redirect_mouse_event_to_scroll_bar(viewport(), static_cast<QMouseEvent*>(event))) {
        return true;
    }
    switch (type) {
    case QEvent::Wheel:
        if (handle_wheel_event(static_cast<QWheelEvent*>(event))) {
            return true;
        }
        break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && handle_viewport_press(mouse)) {
            mouse->accept();
            return true;
        }
        // A right-click below the rows keeps the selection its context menu is for.
        if (mouse->button() == Qt::RightButton && itemAt(mouse->position().toPoint()) == nullptr) {
            mouse->accept();
            return true;
        }
        break;
    }
    // The base class still gets the release, as it saw those presses that were not handled here.
    case QEvent::MouseButtonRelease: handle_release(); break;
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            handle_item_double_click(itemAt(mouse->position().toPoint()), mouse->position().toPoint())) {
            mouse->accept();
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The order matters: a running sweep takes the move before it could start a drag, and the
        // clip cursor is looked at only when no button is held.
        if (handle_visibility_sweep_move(mouse->position().toPoint(), mouse->buttons())) {
            mouse->accept();
            return true;
        }
        // The press has already settled the selection, so the base class must not see the move and
        // start a drag selection of its own.
        if (click_selection_handled_ && (mouse->buttons() & Qt::LeftButton)) {
            mouse->accept();
            return true;
        }
        if (drag_start_test(mouse->position().toPoint(), mouse->buttons())) {
            mouse->accept();
            return true;
        }
        if (mouse->buttons() == Qt::NoButton) {
            update_clip_boundary_cursor(viewport(), mouse->position().toPoint(), mouse->modifiers());
        }
        break;
    }
    case QEvent::Leave:
        clear_clip_boundary_cursor();
        // With the left button held the pointer may leave and come back during a sweep or before a
        // drag, so the state is kept until the release.
        if (!(QApplication::mouseButtons() & Qt::LeftButton)) {
            clear_press_state();
            end_visibility_sweep();
        }
        break;
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
    case QEvent::UngrabMouse: end_visibility_sweep(); break;
    default: break;
    }
    return QListWidget::viewportEvent(event);
}

// Takes events of the child widgets this list watches, before they do. The order is the own drag,
// the rename editor, the visibility-only mode, the scroll bars and then the rows; true means the
// widget does not get the event.
bool LayerListWidget::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (own_drag_running()) {
        // Filtering the whole application while the own drag runs: only the wheel over the list counts.
        if (type == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            const QPoint delta = wheel->angleDelta();
            if (handle_drag_wheel_at_global_position(wheel->globalPosition().toPoint(),
                                                     delta.y() != 0 ? delta.y() : delta.x())) {
                return true;
            }
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        // During the own drag events from other parts of the application pass through here as
        // well; they must go on untouched, since all that follows is meant for the list's widgets.
        if (widget == nullptr || (widget != this && !isAncestorOf(widget))) {
            return false;
        }
    }
    if (!isEnabled() && (is_mouse_event(type) || type == QEvent::Wheel)) {
        return QListWidget::eventFilter(watched, event);
    }
    // Asked before the visibility-only handling, which swallows key presses of child widgets.
    if (watched == rename_editor_.data() && rename_editor_event(event)) {
        return true;
    }
    if (visibility_only_ && visibility_only_event(watched, event)) {
        return true;
    }
    if (is_mouse_event(type) && redirect_mouse_event_to_scroll_bar(watched, static_cast<QMouseEvent*>(event))) {
        return true;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // The widget carrying the clip cursor is being left, so the cursor is taken back before
    // another widget gets it.
    if (type == QEvent::Leave && widget != nullptr && widget == clip_cursor_widget_) {
        clear_clip_boundary_cursor();
    }
    switch (type) {
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel_event_targets_list(watched, wheel) && handle_wheel_event(wheel)) {
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (widget != nullptr && mouse->button() == Qt::LeftButton && handle_row_press(widget, mouse)) {
            mouse->accept();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: handle_release(); break;
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Double-clicks on a button that owns its clicks, or on a widget with the background badge
        // property, are not double-clicks on the layer.
        if (widget != nullptr && mouse->button() == Qt::LeftButton &&
            !layer_row_button_owns_clicks(widget->objectName()) &&
            !widget->property("layerBackgroundBadge").toBool() && viewport() != nullptr) {
            // The event's own position is relative to the child widget, so the global one is
            // mapped into the viewport for itemAt().
            const QPoint point = viewport()->mapFromGlobal(mouse->globalPosition().toPoint());
            if (handle_item_double_click(itemAt(point), point)) {
                mouse->accept();
                return true;
            }
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (widget != nullptr && viewport() != nullptr &&
            handle_visibility_sweep_move(viewport()->mapFromGlobal(mouse->globalPosition().toPoint()),
                                         mouse->buttons())) {
            mouse->accept();
            return true;
        }
        if (widget != nullptr && viewport() != nullptr &&
            drag_start_test(viewport()->mapFromGlobal(mouse->globalPosition().toPoint()), mouse->buttons())) {
            mouse->accept();
            return true;
        }
        if (widget != nullptr && viewport() != nullptr && mouse->buttons() == Qt::NoButton &&
            (widget == viewport() || viewport()->isAncestorOf(widget))) {
            update_clip_boundary_cursor(widget, viewport()->mapFromGlobal(mouse->globalPosition().toPoint()),
                                        mouse->modifiers());
        }
        break;
    }
    default: break;
    }
    return QListWidget::eventFilter(watched, event);
}

// Starts the row drag once the pointer is far enough from the press point, measured as horizontal
// plus vertical distance: 6 across and 4 down count as 10.
bool LayerListWidget::drag_start_test(const QPoint& viewport_point, Qt::MouseButtons buttons) {
    if (drag_armed_ && (buttons & Qt::LeftButton) &&
        (viewport_point - press_point_).manhattanLength() >= QApplication::startDragDistance()) {
        // Disarmed first, so that moves delivered while startDrag() runs cannot start a second
        // drag.
        drag_armed_ = false;
        startDrag(Qt::MoveAction);
        return true;
    }
    return false;
}

void LayerListWidget::timerEvent(QTimerEvent* event) {
    // The list's base classes use timers of their own, so other ids must be passed on.
    if (event->timerId() == auto_scroll_timer_.timerId()) {
        apply_auto_scroll_step();
        return;
    }
    QListWidget::timerEvent(event);
}

void LayerListWidget::resizeEvent(QResizeEvent* event) {
    // The base class goes first; the row widths below are taken from the viewport's width after
    // the resize.
    QListWidget::resizeEvent(event);
    if (rows_shown_) {
        rows_shown_();
    }
    refresh_row_widths();
    schedule_row_viewport_mask_update();
}

void LayerListWidget::scrollContentsBy(int dx, int dy) {
    QListWidget::scrollContentsBy(dx, dy);
    if (rows_shown_) {
        rows_shown_();
    }
    // Updated at once, since the rows have moved and their old masks would cut the wrong parts;
    // the queued update covers geometry that settles later.
    update_row_viewport_masks();
    schedule_row_viewport_mask_update();
}

}  // namespace velmor::ui
