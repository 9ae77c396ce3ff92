/*
 * Fills the tool bar with the palette's tool buttons in one or two columns and scrolls them when
 * they do not fit. Slots are registered with add_slot, and apply then rebuilds items_ from them
 * and the customization, while buttons not in use wait in the stash. Scrolling hides leading items
 * through their actions. Changes in geometry are gathered by schedule_scroll_update into one pass
 * of update_scroll_state, which brings items back when there is room, updates the bottom reserve,
 * places the arrows and finally corrects the hover state.
 */
#include "ui/tools/tool_palette_layout.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidgetAction>
#include <QWindow>

#include <algorithm>
#include <limits>

#include "ui/shell/theme_icons.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Carries one slot or member button into the tool bar; removing the action
// parks the button in the stash again.
class ToolPaletteSlotAction : public QWidgetAction {
public:
    ToolPaletteSlotAction(QToolBar* toolbar, QToolButton* button, QWidget* stash)
        : QWidgetAction(toolbar), button_(button), stash_(stash) {}

protected:
    // Hands out the same button each time instead of a new widget, so the action can serve one
    // container at a time.
    QWidget* createWidget(QWidget* parent) override {
        if (button_ == nullptr) {
            return nullptr;
        }
        button_->setParent(parent);
        return button_;
    }

    // The base class would delete the widget. Keeping it in the stash lets the next build use the
    // same button, with its menu and connections. Without a stash the button has no owner to go to
    // and is deleted.
    void deleteWidget(QWidget* widget) override {
        if (widget == nullptr) {
            return;
        }
        widget->hide();
        if (stash_ != nullptr) {
            widget->setParent(stash_);
        } else {
            widget->deleteLater();
        }
    }

private:
    QPointer<QToolButton> button_;
    QPointer<QWidget> stash_;
};

[[nodiscard]] QString tool_id_of(const QAction* action) {
    return action == nullptr ? QString() : action->property("toolPaletteToolId").toString();
}

[[nodiscard]] bool any_mouse_button_down() { return QApplication::mouseButtons() != Qt::NoButton; }

}  // namespace

// ---- ToolPaletteScrollArrow.

ToolPaletteScrollArrow::ToolPaletteScrollArrow(Direction which, QWidget* parent) : QWidget(parent), direction(which) {
    // Indexed by the value of the direction, so the order of the names must match the enumerators.
    static constexpr const char* kNames[] = {"toolPaletteScrollUpArrow", "toolPaletteScrollDownArrow",
                                             "toolPaletteExpandArrow"};
    setObjectName(QLatin1String(kNames[static_cast<int>(which)]));
    // Makes Qt repaint the arrow when the pointer enters or leaves, which the underMouse test in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover, true);
    if (which == Direction::Up) {
        setFixedHeight(12);
    }
}

// The up arrow's 12 pixels are counted as regained room in update_scroll_state. The 14 of the
// other two equals the height that update_bottom_reserve sets aside for the expand band.
QSize ToolPaletteScrollArrow::sizeHint() const { return {24, direction == Direction::Up ? 12 : 14}; }

void ToolPaletteScrollArrow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && on_click) {
        on_click();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ToolPaletteScrollArrow::paintEvent(QPaintEvent* /*event*/) {
    const ThemePalette& palette = theme();
    QPainter painter(this);
    painter.fillRect(rect(), palette.tool_palette_bg);
    if (underMouse()) {
        painter.fillRect(rect(), palette.button_hover_bg);
        painter.setPen(palette.button_hover_border);
        // One pixel less on each axis, because drawRect puts the right and bottom lines just
        // outside the rectangle it is given.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (direction == Direction::Expand) {
        const QRect square((width() - 12) / 2, (height() - 12) / 2, 12, 12);
        themed_svg_icon(QStringLiteral("chevron-right")).paint(&painter, square, Qt::AlignCenter, QIcon::Normal,
                                                               QIcon::Off);
        return;
    }
    const double cx = width() / 2.0;
    const double cy = height() / 2.0;
    // The sign turns the triangle over: for Down the base lies 2.5 pixels above the centre and the
    // tip 2.5 below, for Up the reverse.
    const double d = direction == Direction::Down ? 2.5 : -2.5;
    QPainterPath triangle;
    triangle.moveTo(cx - 4.5, cy - d);
    triangle.lineTo(cx + 4.5, cy - d);
    triangle.lineTo(cx, cy + d);
    triangle.closeSubpath();
    painter.fillPath(triangle, palette.icon_ink);
}

// ---- ToolPaletteLayout.

ToolPaletteLayout::ToolPaletteLayout(QToolBar* toolbar, QWidget* stash)
    : QObject(toolbar), toolbar_(toolbar), stash_(stash) {
    // of() finds this object by its name among the tool bar's direct children, so both the name
    // and the parent matter.
    setObjectName(QStringLiteral("toolPaletteLayout"));
    if (toolbar == nullptr) {
        return;
    }
    // Qt's own extension button, known by its internal object name. If it is not found the pointer
    // stays null, and expanded() is then false and expand() does nothing.
    extension_button_ = toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));

    auto* up = new ToolPaletteScrollArrow(ToolPaletteScrollArrow::Direction::Up, toolbar);
    up->on_click = [this] { scroll_by(-1); };
    up_arrow_ = up;
    // The up arrow is a real tool bar item, added before the tools so that it sits above them and
    // takes up room. It is shown and hidden through its action, because the tool bar's layout
    // controls the widget. The down and expand arrows are plain children that place_arrows lays
    // over the bar.
    up_arrow_action_ = toolbar->addWidget(up);
    up_arrow_action_->setVisible(false);

    auto* down = new ToolPaletteScrollArrow(ToolPaletteScrollArrow::Direction::Down, toolbar);
    down->on_click = [this] { scroll_down_one(); };
    down->hide();
    down_arrow_ = down;

    auto* expand_band = new ToolPaletteScrollArrow(ToolPaletteScrollArrow::Direction::Expand, toolbar);
    expand_band->on_click = [this] { expand(); };
    expand_band->hide();
    expand_arrow_ = expand_band;

    toolbar->installEventFilter(this);
    if (extension_button_ != nullptr) {
        extension_button_->installEventFilter(this);
        connect(extension_button_, &QToolButton::toggled, this, [this] {
            update_extension_band();
            update_bottom_reserve();
            schedule_scroll_update();
        });
    }
}

void ToolPaletteLayout::scroll_down_one() {
    if (!can_scroll_down()) {
        return;
    }
    ++scroll_offset_;
    apply_scroll();
    // The buttons move under a resting pointer without a mouse event, so the hover state has to be
    // corrected once the new layout is in place.
    hover_resync_pending_ = true;
    schedule_scroll_update();
}

// Registers a slot without showing it; the buttons appear with the next apply. Member buttons are
// accepted only with a menu and one button for each member, since shown_buttons pairs them by
// index. With three members and two buttons the slot keeps none and can show just its group
// button.
void ToolPaletteLayout::add_slot(int section, QToolButton* button, QMenu* menu, const QList<QAction*>& members,
                                 QAction* cycle_action, const QList<QToolButton*>& member_buttons) {
    Slot slot;
    slot.section = section;
    slot.button = button;
    slot.menu = menu;
    slot.members = members;
    slot.cycle_action = cycle_action;
    prepare_button(button);
    slot.group_action = new ToolPaletteSlotAction(toolbar_, button, stash_);
    if (menu != nullptr && member_buttons.size() == members.size()) {
        for (QToolButton* member_button : member_buttons) {
            prepare_button(member_button);
            slot.member_buttons.append(member_button);
            slot.member_actions.append(new ToolPaletteSlotAction(toolbar_, member_button, stash_));
        }
    }
    slots_.push_back(std::move(slot));
}

void ToolPaletteLayout::prepare_button(QToolButton* button) {
    if (button == nullptr) {
        return;
    }
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    if (toolbar_ != nullptr) {
        button->setIconSize(toolbar_->iconSize());
        connect(toolbar_, &QToolBar::iconSizeChanged, button, &QToolButton::setIconSize);
    }
    // Hidden before it is parked, so that the button never appears in the stash.
    // ToolPaletteSlotAction or a row takes it from there.
    button->hide();
    button->setParent(stash_);
}

bool ToolPaletteLayout::tool_hidden(const QAction* action) const {
    const QString id = tool_id_of(action);
    // An action without an id cannot be hidden by the customization.
    return !id.isEmpty() && customization_.hidden_tools.contains(id, Qt::CaseSensitive);
}

QList<QAction*> ToolPaletteLayout::visible_members(const Slot& slot) const {
    QList<QAction*> visible;
    for (QAction* member : slot.members) {
        if (!tool_hidden(member)) {
            visible.append(member);
        }
    }
    return visible;
}

std::vector<std::pair<QToolButton*, QWidgetAction*>> ToolPaletteLayout::shown_buttons(const Slot& slot) const {
    std::vector<std::pair<QToolButton*, QWidgetAction*>> shown;
    const QList<QAction*> visible = visible_members(slot);
    if (visible.isEmpty()) {
        return shown;
    }
    // Chooses between the group button and single member buttons. With three members that have
    // buttons, hiding one leaves two and shows the group button, while hiding two leaves one and
    // shows that member's own button, as a flyout with one entry would be pointless. With
    // ungroup_tools each visible member gets its own button.
    if (slot.member_buttons.isEmpty() || (visible.size() >= 2 && !customization_.ungroup_tools)) {
        shown.emplace_back(slot.button, slot.group_action);
        return shown;
    }
    for (qsizetype index = 0; index < slot.members.size(); ++index) {
        if (!tool_hidden(slot.members[index])) {
            shown.emplace_back(slot.member_buttons[index], slot.member_actions[index]);
        }
    }
    return shown;
}

const ToolPaletteLayout::Slot* ToolPaletteLayout::slot_of(const QToolButton* button) const {
    const auto found = std::find_if(slots_.begin(), slots_.end(),
                                    [button](const Slot& slot) { return slot.button == button; });
    // The pointer refers into slots_ and is valid until the next add_slot, which may move the
    // elements.
    return found == slots_.end() ? nullptr : &*found;
}

QList<QAction*> ToolPaletteLayout::cycle_members(const QToolButton* button) const {
    const Slot* slot = button == nullptr ? nullptr : slot_of(button);
    if (slot == nullptr) {
        return {};
    }
    QList<QAction*> visible = visible_members(*slot);
    // If every member is hidden, all of them are returned, so a known button still has something
    // to cycle through. An unknown or null button gives an empty list. refresh_flyout falls back
    // in the same way.
    return visible.isEmpty() ? slot->members : visible;
}

void ToolPaletteLayout::refresh_flyout(const Slot& slot) {
    if (slot.menu == nullptr) {
        return;
    }
    QList<QAction*> entries = visible_members(slot);
    if (entries.isEmpty()) {
        entries = slot.members;
    }
    slot.menu->clear();
    slot.menu->addActions(entries);
    if (slot.cycle_action != nullptr) {
        slot.menu->addSeparator();
        slot.menu->addAction(slot.cycle_action);
    }
    // The button may still stand for a tool that has just been hidden. It then takes on the first
    // remaining entry, without triggering it.
    if (slot.button != nullptr && !entries.isEmpty() && !entries.contains(slot.button->defaultAction())) {
        slot.button->setDefaultAction(entries.front());
        // setDefaultAction drops the menu; the flyout stays the button's.
        slot.button->setMenu(slot.menu);
        slot.button->setToolTip(entries.front()->toolTip());
    }
}

void ToolPaletteLayout::apply(const ToolPaletteCustomization& customization) {
    customization_ = normalized_tool_palette_customization(customization);
    if (toolbar_ == nullptr) {
        return;
    }
    // Collapse before rebuilding. Going through click() lets everything connected to the button's
    // signals see the change, which a silent reset of the checked state would also require.
    if (expanded()) {
        extension_button_->click();
    }
    for (const Slot& slot : slots_) {
        refresh_flyout(slot);
    }
    clear_items();
    build_items();
    // The old offset counted items that no longer exist, and a leftover wheel fraction belongs to
    // the old position.
    scroll_offset_ = 0;
    wheel_remainder_ = 0;
    apply_scroll();
    update_extension_band();
    update_bottom_reserve();
    schedule_scroll_update();
}

int ToolPaletteLayout::spacing() const {
    QLayout* layout = toolbar_ == nullptr ? nullptr : toolbar_->layout();
    return layout == nullptr ? 0 : layout->spacing();
}

void ToolPaletteLayout::clear_items() {
    for (const Item& item : items_) {
        if (item.row != nullptr) {
            // The row is deleted with its action below and would take its child buttons along, so
            // they are moved to the stash first.
            for (QToolButton* button : item.row->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
                button->hide();
                button->setParent(stash_);
            }
        }
        if (toolbar_ != nullptr) {
            toolbar_->removeAction(item.action);
        }
        // A row's action owns the row; slot actions are reused by the next build.
        if (item.separator || item.row != nullptr) {
            delete item.action;
        }
    }
    items_.clear();
}

void ToolPaletteLayout::build_items() {
    if (toolbar_ == nullptr) {
        return;
    }
    int sections = 0;
    for (const Slot& slot : slots_) {
        sections = std::max(sections, slot.section + 1);
    }
    const int row_spacing = toolbar_->layout() == nullptr ? 1 : toolbar_->layout()->spacing();
    // With separators there is one pass for each section number, otherwise a single pass takes all
    // slots in the order they were added. Sections 0, 1 and 3 give four passes; pass 2 finds
    // nothing and is skipped without leaving a separator.
    const int passes = customization_.show_separators ? sections : (sections >= 1 ? 1 : 0);
    bool first_pass = true;
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<std::pair<QToolButton*, QWidgetAction*>> shown;
        for (const Slot& slot : slots_) {
            if (!customization_.show_separators || slot.section == pass) {
                for (auto& pair : shown_buttons(slot)) {
                    shown.push_back(pair);
                }
            }
        }
        if (shown.empty()) {
            continue;
        }
        if (!first_pass) {
            items_.push_back({toolbar_->addSeparator(), true, nullptr});
        }
        first_pass = false;
        if (!customization_.two_columns) {
            for (const auto& [button, action] : shown) {
                // Slot actions are reused, and apply_scroll may have hidden this one in the
                // previous build.
                action->setVisible(true);
                toolbar_->addAction(action);
                items_.push_back({action, false, nullptr});
            }
            continue;
        }
        // Two buttons share a row, and the row scrolls as one item. Five buttons make rows of two,
        // two and one, and the stretch keeps the single one at the left.
        for (std::size_t index = 0; index < shown.size(); index += 2) {
            auto* row = new QWidget(toolbar_);
            row->setObjectName(QStringLiteral("toolPaletteRow"));
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(row_spacing);
            for (std::size_t column = index; column < std::min(index + 2, shown.size()); ++column) {
                QToolButton* button = shown[column].first;
                button->setParent(row);
                layout->addWidget(button);
                button->show();
            }
            layout->addStretch(1);
            items_.push_back({toolbar_->addWidget(row), false, row});
        }
    }
}

int ToolPaletteLayout::scrollable_count() const {
    return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const Item& item) { return !item.separator; }));
}

void ToolPaletteLayout::apply_scroll() {
    if (!scroll_mode()) {
        scroll_offset_ = 0;
    }
    const int count = scrollable_count();
    // The offset is the number of leading tools or rows scrolled out, separators not counted. At
    // least one stays visible, and fewer than two cannot scroll.
    scroll_offset_ = count < 2 ? 0 : std::clamp(scroll_offset_, 0, count - 1);
    int seen = 0;
    for (const Item& item : items_) {
        if (item.separator) {
            // A separator shows only while an item before it is visible. For A, B, separator, C
            // the count here is 2: offset 1 keeps the separator under B, offset 2 hides it so that
            // C comes first.
            item.action->setVisible(scroll_offset_ < seen);
            continue;
        }
        item.action->setVisible(seen >= scroll_offset_);
        ++seen;
    }
    if (up_arrow_action_ != nullptr) {
        up_arrow_action_->setVisible(scroll_arrows_shown() && scroll_offset_ > 0);
    }
}

bool ToolPaletteLayout::expanded() const { return extension_button_ != nullptr && extension_button_->isChecked(); }

bool ToolPaletteLayout::can_scroll_up() const { return scroll_mode() && !expanded() && scroll_offset_ > 0; }

bool ToolPaletteLayout::can_scroll_down() const {
    // Scrolling down goes on only while the content is taller than the bar, so it stops once the
    // rest fits.
    return scroll_mode() && !expanded() && toolbar_ != nullptr && scroll_offset_ < scrollable_count() - 1 &&
           toolbar_->height() < toolbar_->sizeHint().height();
}

bool ToolPaletteLayout::scroll_by(int steps) {
    bool moved = false;
    if (steps > 0) {
        // The limit is tested again before each step, because hiding an item changes the size hint
        // that can_scroll_down reads. Positive steps go down, negative ones up.
        for (int step = 0; step < steps && can_scroll_down(); ++step) {
            ++scroll_offset_;
            apply_scroll();
            moved = true;
        }
    } else if (steps < 0) {
        for (int step = 0; step < -steps && can_scroll_up(); ++step) {
            --scroll_offset_;
            apply_scroll();
            moved = true;
        }
    }
    if (!moved) {
        return false;
    }
    hover_resync_pending_ = true;
    schedule_scroll_update();
    return true;
}

bool ToolPaletteLayout::scroll_by_wheel(int delta) {
    if (!scroll_mode()) {
        return false;
    }
    // A wheel notch is 120 units, and finer devices send less at a time, so fractions are
    // collected. Three deltas of 50 add up to 150, which gives one step up and leaves 30 for the
    // next event. A positive delta turns the wheel away from the user and scrolls up, hence the
    // negative step.
    wheel_remainder_ += delta;
    int steps = 0;
    while (wheel_remainder_ >= 120) {
        wheel_remainder_ -= 120;
        --steps;
    }
    while (wheel_remainder_ <= -120) {
        wheel_remainder_ += 120;
        ++steps;
    }
    return steps != 0 && scroll_by(steps);
}

void ToolPaletteLayout::schedule_scroll_update() {
    if (update_scheduled_) {
        return;
    }
    update_scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update, so that a request made during it is queued for another pass
        // and not lost. Having this as the timer's context drops the call if the layout is
        // destroyed first.
        update_scheduled_ = false;
        update_scroll_state();
    });
}

void ToolPaletteLayout::update_scroll_state() {
    if (toolbar_ == nullptr) {
        return;
    }
    const int gap = spacing();
    // Undoes scrolling that is no longer needed, for example after the window has grown, one item
    // at a time until the next would not fit.
    while (scroll_mode() && scroll_offset_ > 0) {
        // The last scrolled-out item and the separators right after it come back together.
        int needed = 0;
        int seen = 0;
        bool counting = false;
        for (const Item& item : items_) {
            if (!item.separator) {
                if (counting) {
                    break;
                }
                // With offset 2 and the items A, B, separator, C, counting starts at B, includes
                // the separator and stops at C.
                if (seen == scroll_offset_ - 1) {
                    counting = true;
                }
                ++seen;
            }
            if (!counting) {
                continue;
            }
            if (QWidget* widget = toolbar_->widgetForAction(item.action)) {
                needed += gap + widget->sizeHint().height();
            }
        }
        int available = toolbar_->height() - toolbar_->sizeHint().height();
        // Bringing back the first item also removes the up arrow and can free the expand band, so
        // their heights count as room. With a gap of 1, an item of 30 needs 31. A bar of 400 with
        // a hint of 385 has 15, the arrow adds 13 and the reserve 14, so 42 are available and the
        // item returns.
        if (scroll_offset_ == 1) {
            if (up_arrow_action_ != nullptr && up_arrow_action_->isVisible() && up_arrow_ != nullptr) {
                available += gap + up_arrow_->sizeHint().height();
            }
            available += bottom_reserve_;
        }
        if (needed > available) {
            break;
        }
        --scroll_offset_;
        apply_scroll();
        hover_resync_pending_ = true;
    }
    // The reserve depends on the final offset and the arrows on the reserve, so this order
    // matters. Hover comes last, when the widgets have their places.
    update_bottom_reserve();
    place_arrows();
    if (on_geometry_changed) {
        on_geometry_changed();
    }
    if (hover_resync_pending_) {
        hover_resync_pending_ = false;
        sync_hover_to_pointer();
    }
}

void ToolPaletteLayout::update_bottom_reserve() {
    int reserve = 0;
    if (toolbar_ != nullptr && expand_row_shown() && !expanded() &&
        (scroll_offset_ > 0 || toolbar_->sizeHint().height() - bottom_reserve_ > toolbar_->height())) {
        reserve = 14;
    }
    if (reserve == bottom_reserve_) {
        return;
    }
    bottom_reserve_ = reserve;
    if (on_geometry_changed) {
        on_geometry_changed();
    }
    // A changed reserve alters the room for tools, so the scroll state is worked out again. An
    // unchanged one returns above, which ends the cycle.
    schedule_scroll_update();
}

void ToolPaletteLayout::update_extension_band() {
    if (toolbar_ == nullptr || extension_button_ == nullptr) {
        return;
    }
    const bool wanted = scroll_mode() && !customization_.show_scroll_arrows && !expanded();
    const QVariant present = toolbar_->property("toolBarExtensionHidden");
    // An unset property is written even when the wanted value is false, so that the first call
    // always sets it.
    if (present.isValid() && present.toBool() == wanted) {
        return;
    }
    toolbar_->setProperty("toolBarExtensionHidden", wanted);
    QStyle* style = extension_button_->style();
    // A style sheet does not follow changes of a dynamic property by itself. Polishing the button
    // again makes rules that depend on the property take effect, and the layout is then
    // invalidated because the button's size may differ.
    style->unpolish(extension_button_);
    style->polish(extension_button_);
    extension_button_->updateGeometry();
    if (QLayout* layout = toolbar_->layout()) {
        layout->invalidate();
    }
    toolbar_->updateGeometry();
}

void ToolPaletteLayout::place_arrows() {
    if (toolbar_ == nullptr || down_arrow_ == nullptr || expand_arrow_ == nullptr) {
        return;
    }
    const int arrow_width = std::max(1, toolbar_->width() - 1);
    if (scroll_arrows_shown() && extension_button_ != nullptr && !extension_button_->isChecked() &&
        !extension_button_->isHidden()) {
        const QRect button = extension_button_->geometry();
        // The down arrow lies exactly over the extension button and above it, so a click there
        // scrolls by one item instead of expanding the palette.
        down_arrow_->setGeometry(0, button.top(), arrow_width, button.height());
        down_arrow_->show();
        down_arrow_->raise();
    } else {
        down_arrow_->hide();
    }
    QLayout* layout = toolbar_->layout();
    if (bottom_reserve_ > 0 && layout != nullptr) {
        // The band takes the top of the layout's bottom margin, directly under the tools. With a
        // height of 400, a margin of 111 and a reserve of 14 it covers y 289 to 302.
        expand_arrow_->setGeometry(0, toolbar_->height() - layout->contentsMargins().bottom(), arrow_width,
                                   bottom_reserve_);
        expand_arrow_->show();
        expand_arrow_->raise();
    } else {
        expand_arrow_->hide();
    }
}

void ToolPaletteLayout::expand() {
    if (toolbar_ == nullptr || extension_button_ == nullptr || expanded()) {
        return;
    }
    if (scroll_offset_ != 0) {
        hover_resync_pending_ = true;
    }
    scroll_offset_ = 0;
    wheel_remainder_ = 0;
    apply_scroll();
    if (QLayout* layout = toolbar_->layout()) {
        layout->invalidate();
        // Lays out at once, so that the extension button's visibility below reflects the
        // unscrolled items. If it is hidden by then, everything fits and there is nothing to
        // expand.
        layout->activate();
    }
    if (!extension_button_->isHidden()) {
        extension_button_->click();
    }
    schedule_scroll_update();
}

QList<QWidget*> ToolPaletteLayout::stale_hover_widgets(const QToolBar* toolbar, const QPoint& global_pos) {
    QList<QWidget*> stale;
    if (toolbar == nullptr) {
        return stale;
    }
    for (QWidget* widget : toolbar->findChildren<QWidget*>()) {
        if (!widget->testAttribute(Qt::WA_UnderMouse)) {
            continue;
        }
        const QRect global(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        // Qt sets this attribute on enter and clears it on leave. A widget that was hidden or
        // moved away without a mouse event keeps it and goes on painting as hovered.
        if (!widget->isVisible() || !global.contains(global_pos)) {
            stale.append(widget);
        }
    }
    return stale;
}

void ToolPaletteLayout::sync_hover_to_pointer() {
    // Hover is left alone while a popup is open, a button is held or a widget grabs the mouse,
    // since mouse events then belong to that interaction.
    if (toolbar_ == nullptr || toolbar_->isHidden() || QApplication::activePopupWidget() != nullptr ||
        any_mouse_button_down() || QWidget::mouseGrabber() != nullptr) {
        return;
    }
    if (QLayout* layout = toolbar_->layout()) {
        // Pending geometry is applied first, because the hit tests below need the final positions.
        layout->activate();
    }
    const QPoint pos = QCursor::pos();
    QWidget* window = toolbar_->window();
    QPointer<QWidget> target;
    const QRect bar(toolbar_->mapToGlobal(QPoint(0, 0)), toolbar_->size());
    if (bar.contains(pos) && (QApplication::topLevelAt(pos) == window || window->testAttribute(Qt::WA_UnderMouse))) {
        QWidget* child = window->childAt(window->mapFromGlobal(pos));
        if (child != nullptr && (child == toolbar_ || toolbar_->isAncestorOf(child))) {
            target = child;
        }
    }
    // Guarded pointers, because the handlers of the events sent below may delete widgets.
    QList<QPointer<QWidget>> stale;
    for (QWidget* widget : stale_hover_widgets(toolbar_, pos)) {
        stale.append(widget);
    }
    if ((stale.isEmpty() && target == nullptr) || (target != nullptr && target->testAttribute(Qt::WA_UnderMouse))) {
        return;
    }
    if (target != nullptr && window->windowHandle() != nullptr) {
        QWindow* handle = window->windowHandle();
        // A made-up move at the current position lets Qt send its own enter and leave events
        // first. The code after it handles just what that did not settle.
        QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(QPointF(pos)), QPointF(pos), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier, QPointingDevice::primaryPointingDevice());
        QApplication::sendEvent(handle, &move);
    }
    bool left_any = false;
    for (const QPointer<QWidget>& widget : stale) {
        if (widget == nullptr || !widget->testAttribute(Qt::WA_UnderMouse)) {
            continue;
        }
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
        left_any = true;
        if (widget != nullptr) {
            widget->repaint();
        }
    }
    if (target == nullptr) {
        return;
    }
    if (!target->testAttribute(Qt::WA_UnderMouse)) {
        const QPointF local = target->mapFromGlobal(QPointF(pos));
        QEnterEvent enter(local, window->mapFromGlobal(QPointF(pos)), QPointF(pos),
                          QPointingDevice::primaryPointingDevice());
        // The move did not reach the target as a hover, so it is entered directly.
        QApplication::sendEvent(target, &enter);
    } else if (left_any && !target->statusTip().isEmpty()) {
        // A widget with a status tip clears the shown tip when it is left. The leave events above
        // came after the target was entered, so its tip has to be sent again.
        QStatusTipEvent tip(target->statusTip());
        QApplication::sendEvent(target, &tip);
    }
    if (target != nullptr) {
        target->repaint();
    }
}

double ToolPaletteLayout::footer_center_x() const {
    if (toolbar_ == nullptr || !customization_.two_columns) {
        return -1.0;
    }
    for (const Item& item : items_) {
        if (item.row == nullptr || !item.action->isVisible()) {
            continue;
        }
        const QList<QToolButton*> buttons = item.row->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
        // A row with a single button would give the centre of that button and not of the two
        // columns, so it is skipped. Buttons 30 wide at x 2 and 33 span 2 to 63 and give 32.5.
        if (buttons.size() < 2) {
            continue;
        }
        int left = std::numeric_limits<int>::max();
        int right = std::numeric_limits<int>::min();
        for (QToolButton* button : buttons) {
            const QPoint origin = button->mapTo(toolbar_.data(), QPoint(0, 0));
            left = std::min(left, origin.x());
            right = std::max(right, origin.x() + button->width());
        }
        return (left + right) * 0.5;
    }
    return -1.0;
}

int ToolPaletteLayout::tools_bottom() const {
    // The position has a meaning only when two columns fit completely, unscrolled and without the
    // extension button or reserve; otherwise the result is -1.
    if (toolbar_ == nullptr || !customization_.two_columns || expanded() || scroll_offset_ != 0 ||
        bottom_reserve_ != 0 || (extension_button_ != nullptr && !extension_button_->isHidden())) {
        return -1;
    }
    int bottom = -1;
    for (const Item& item : items_) {
        if (item.separator || !item.action->isVisible()) {
            continue;
        }
        QWidget* widget = toolbar_->widgetForAction(item.action);
        if (widget != nullptr && widget->isVisible()) {
            // QRect::bottom is the last row inside the widget, so one is added: a widget at y 100
            // with height 30 gives 130, the first free row.
            bottom = std::max(bottom, widget->geometry().bottom() + 1);
        }
    }
    return bottom;
}

ToolPaletteLayout* ToolPaletteLayout::of(const QToolBar* toolbar) {
    if (toolbar == nullptr) {
        return nullptr;
    }
    return qobject_cast<ToolPaletteLayout*>(
        toolbar->findChild<QObject*>(QStringLiteral("toolPaletteLayout"), Qt::FindDirectChildrenOnly));
}

bool ToolPaletteLayout::eventFilter(QObject* watched, QEvent* event) {
    // Only the kinds handled below read the guarded widgets: others, such as
    // a child's removal while the palette is destroyed, pass untouched.
    switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::LayoutRequest:
        case QEvent::Wheel:
            break;
        default:
            return QObject::eventFilter(watched, event);
    }
    if (toolbar_ != nullptr && watched == toolbar_) {
        switch (event->type()) {
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::LayoutRequest:
                // The event arrives before the tool bar has handled it, so the sizes are read
                // later, in the scheduled pass.
                schedule_scroll_update();
                break;
            case QEvent::Wheel:
                if (scroll_mode()) {
                    auto* wheel = static_cast<QWheelEvent*>(event);
                    scroll_by_wheel(wheel->angleDelta().y());
                    wheel->accept();
                    // In scroll mode the wheel is swallowed even when no step results, so a
                    // partial notch or a turn at either end does not scroll something behind the
                    // palette.
                    return true;
                }
                break;
            default:
                break;
        }
    } else if (extension_button_ != nullptr && watched == extension_button_) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                // The down arrow covers this button, so it has to follow when the button moves,
                // changes size, appears or disappears.
                schedule_scroll_update();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace velmor::ui
