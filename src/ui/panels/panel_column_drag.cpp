// Header mouse handling of the panel column: click to expand, double click to
// collapse, and dragging title rows and tabs to regroup the column.

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyleHints>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "ui/panels/panel_column.h"
#include "ui/panels/panel_column_p.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

// Turns mouse and key events on title rows and tab bars into expanding, collapsing and regrouping.
// Events come in through eventFilter. A press records the section, tab and page it hit, and a move
// past the start distance turns that record into a drag, with the column filtering the whole
// application until it ends. Each further move computes a Drop with drop_at and draws it with
// show_drop. Release, Escape, another press or the loss of the section all end in
// end_section_drag, which clears the shared drag state before apply_drop changes any sections.
PanelDragGhost::PanelDragGhost(QWidget* parent) : QWidget(parent) {}

void PanelDragGhost::set_picture(const QPixmap& picture) { picture_ = picture; }

void PanelDragGhost::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setOpacity(0.5);
    painter.drawPixmap(0, 0, picture_);
}

namespace {

// Positions are compared in global coordinates because during a drag the event may be addressed to
// any object in the application, so its local position has no fixed origin.
[[nodiscard]] QPoint global_point(const QMouseEvent& event) { return event.globalPosition().toPoint(); }

// Builds a hidden overlay that lets mouse events through. The object name is set because the style
// sheets passed in select by it, and WA_StyledBackground makes a bare QWidget paint the sheet's
// background and border.
[[nodiscard]] QWidget* indicator(QWidget* parent, const char* name, const char* style) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    widget->setAttribute(Qt::WA_StyledBackground, true);
    set_themed_style(*widget, QString::fromLatin1(style));
    widget->hide();
    return widget;
}

}  // namespace

PanelColumn::~PanelColumn() {
    // A drag that outlives its column must not leave the cursor or the filter behind.
    if (dragging_) {
        if (override_cursor_set_) {
            QGuiApplication::restoreOverrideCursor();
        }
        stop_application_filter();
    }
    // The ghost is a child of the window, not of the column, so it would outlive the column. If
    // the window has already destroyed it, the QPointer is null and the delete does nothing.
    delete drag_ghost_.data();
}

// May be called when no filter is installed: the QPointer is null then, and also when the
// application object has gone first.
void PanelColumn::stop_application_filter() {
    if (filtered_application_) {
        filtered_application_->removeEventFilter(this);
    }
    filtered_application_ = nullptr;
}

// Checks a remembered pointer by looking it up among the current sections. Call it before using a
// Section pointer kept from an earlier event, since regrouping can remove sections in between.
bool PanelColumn::section_alive(const Section* section) const {
    return section != nullptr && section_index(section) >= 0;
}

// Finds the section whose tab bar or title row is the given object, so both work as drag handles.
// Any other object gives null, which makes a press there start nothing.
PanelColumn::Section* PanelColumn::section_for_drag_handle(const QObject* object) const {
    for (const auto& section : sections_) {
        if (section->tab_bar != nullptr && section->tab_bar == object) {
            return section.get();
        }
        for (const auto& each : section->pages) {
            if (each->title_row == object) {
                return section.get();
            }
        }
    }
    return nullptr;
}

// Matches title rows only. A tab bar gives null, so clicks and double clicks on it neither expand
// nor collapse.
PanelColumn::Page* PanelColumn::page_for_header(const QObject* object) const {
    for (const auto& section : sections_) {
        for (const auto& each : section->pages) {
            if (each->title_row == object) {
                return each.get();
            }
        }
    }
    return nullptr;
}

bool PanelColumn::eventFilter(QObject* watched, QEvent* event) {
    if (filter_header_event(watched, event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool PanelColumn::filter_header_event(QObject* watched, QEvent* event) {
    if (drag_section_ != nullptr && !section_alive(drag_section_)) {
        // A regrouping between press and move removed the pressed section.
        end_section_drag(false);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Any button cancels a running drag, so this test comes before the one for the left
        // button. The press is swallowed and does not also act on what lies under the pointer.
        if (dragging_) {
            end_section_drag(false);
            return true;
        }
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        drag_section_ = section_for_drag_handle(watched);
        drag_handle_ = drag_section_ != nullptr && watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
        press_position_ = global_point(*mouse);
        pressed_tab_ = -1;
        if (drag_section_ != nullptr && watched == drag_section_->tab_bar) {
            // tabAt gives -1 on the empty part of the bar, and a negative tab later means that the
            // whole section is dragged.
            pressed_tab_ = drag_section_->tab_bar->tabAt(mouse->position().toPoint());
        }
        pressed_page_ = page_for_header(watched);
        // The toolkit delivers the second press of a double click before the
        // double click itself: that press keeps what the first click expanded.
        const bool second_press = click_expanded_section_ != nullptr &&
                                  section_for_drag_handle(watched) == click_expanded_section_ &&
                                  mouse->timestamp() - click_expanded_time_ <=
                                      static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        // A quick second press on the section just expanded keeps the memory, and the double click
        // then leaves the section open. With an interval of 400 ms, a click at 1000 and a press at
        // 1250 count as one pair; a press at 1500 clears it.
        if (!second_press) {
            click_expanded_section_ = nullptr;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        if (dragging_) {
            // Cleared so that the release ending a drag cannot also count as a click on the title
            // row where it began.
            pressed_page_ = nullptr;
            // Read before end_section_drag resets dragged_tab_. The release of a tab drag is
            // passed on, because the tab bar also received the press; that of a section drag is
            // swallowed.
            const bool whole_section = dragged_tab_ < 0;
            end_section_drag(true);
            return whole_section;
        }
        drag_section_ = nullptr;
        pressed_tab_ = -1;
        Page* pressed = std::exchange(pressed_page_, nullptr);
        if (pressed != nullptr && watched == pressed->title_row && page(pressed->definition.id) == pressed) {
            const QPoint local = pressed->title_row->mapFromGlobal(global_point(*mouse));
            Section* section = section_of(pressed->definition.id);
            // The click counts only if the pointer is still over the pressed title row. An
            // expanded section is left alone here, as collapsing takes a double click.
            if (pressed->title_row->rect().contains(local) && section != nullptr && !section->expanded) {
                click_expanded_section_ = section;
                click_expanded_time_ = mouse->timestamp();
                // Checked stands for expanded. The section is remembered first, so the second
                // press of a double click can recognise it.
                pressed->collapse_button->setChecked(true);
            }
        }
        return false;
    }
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        Page* header = page_for_header(watched);
        if (header == nullptr || mouse->button() != Qt::LeftButton) {
            return false;
        }
        Section* section = section_of(header->definition.id);
        Section* remembered = click_expanded_section_;
        // The second press has just set these again. Clearing them keeps a held button from
        // starting a drag, and keeps the coming release from expanding the section that is
        // collapsed here.
        drag_section_ = nullptr;
        pressed_page_ = nullptr;
        click_expanded_section_ = nullptr;
        // When the first click of this pair did the expanding, remembered equals section and the
        // section stays open.
        if (remembered != section && section->expanded) {
            header->collapse_button->setChecked(false);
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (drag_section_ == nullptr || !(mouse->buttons() & Qt::LeftButton)) {
            return false;
        }
        const QPoint global = global_point(*mouse);
        if (!dragging_) {
            // Before the drag starts, only moves on the pressed section's own handles count. Once
            // it runs, this test is skipped and moves over any object steer it.
            if (section_for_drag_handle(watched) != drag_section_) {
                return false;
            }
            const QPoint moved = global - press_position_;
            // The distance is the sum of both axes: with a start distance of 10, a move of 6
            // across and 4 down starts the drag.
            if (moved.manhattanLength() < QApplication::startDragDistance()) {
                return false;
            }
            dragged_tab_ = pressed_tab_;
            dragging_ = true;
            QGuiApplication::setOverrideCursor(QCursor(Qt::ClosedHandCursor));
            override_cursor_set_ = true;
            if (QCoreApplication* application = QCoreApplication::instance()) {
                // From here on the release, the moves and Escape are seen whichever object they
                // are sent to. stop_application_filter must undo this on every way out of the
                // drag.
                application->installEventFilter(this);
                filtered_application_ = application;
            }
            start_drag_ghost();
        }
        move_drag_ghost(global);
        current_drop_ = drop_at(mapFromGlobal(global));
        show_drop(current_drop_);
        return true;
    }
    case QEvent::KeyPress:
        if (dragging_ && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            end_section_drag(false);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Pictures the dragged tab, or the whole handle when dragged_tab_ is negative. It reads
// drag_section_, dragged_tab_, drag_handle_ and press_position_, so these must be set before the
// call.
void PanelColumn::start_drag_ghost() {
    Section& section = *drag_section_;
    QWidget* grabbed = nullptr;
    QRect area;
    if (dragged_tab_ < 0) {
        grabbed = drag_handle_ ? drag_handle_.data() : current_page(section).title_row;
        area = grabbed->rect();
        if (section.tab_bar != nullptr && grabbed == section.tab_bar) {
            // A section dragged by its tab bar shows just the visible tabs, without the empty rest
            // of the bar. With no visible tab the full bar is used.
            QRect tabs;
            for (int i = 0; i < section.tab_bar->count(); ++i) {
                if (section.tab_bar->isTabVisible(i)) {
                    tabs = tabs.united(section.tab_bar->tabRect(i));
                }
            }
            if (!tabs.isEmpty()) {
                area = tabs;
            }
        }
    } else {
        grabbed = section.tab_bar;
        area = section.tab_bar->tabRect(dragged_tab_);
    }
    const QPixmap picture = grabbed->grab(area);
    hot_spot_ = grabbed->mapFromGlobal(press_position_) - area.topLeft();

    QWidget* top = window();
    // The ghost belongs to the window so that it can leave the column's area. It is reused between
    // drags and rebuilt if the column now sits in another window.
    if (!drag_ghost_ || drag_ghost_->parentWidget() != top) {
        delete drag_ghost_.data();
        drag_ghost_ = new PanelDragGhost(top);
        drag_ghost_->setObjectName(QStringLiteral("panelDragGhost"));
        drag_ghost_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        drag_ghost_->setAttribute(Qt::WA_NoSystemBackground, true);
        set_themed_style(*drag_ghost_,
                         QStringLiteral("QWidget#panelDragGhost { background: transparent; border: none; }"));
    }
    drag_ghost_->set_picture(picture);
    // On a scaled screen the pixmap holds more pixels than the widget needs: 240 by 48 at ratio 2
    // gives a ghost of 120 by 24.
    const QSizeF size = picture.deviceIndependentSize();
    drag_ghost_->resize(static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height())));
    drag_ghost_->update();
    // The press may lie outside the pictured area, for example on the empty part of a tab bar.
    // With a ghost 120 wide, an offset of 200 becomes 119. The width test keeps std::clamp from
    // getting an upper bound below its lower one.
    hot_spot_.setX(drag_ghost_->width() < 2 ? 0 : std::clamp(hot_spot_.x(), 0, drag_ghost_->width() - 1));
    hot_spot_.setY(drag_ghost_->height() < 2 ? 0 : std::clamp(hot_spot_.y(), 0, drag_ghost_->height() - 1));
    drag_ghost_->show();
}

void PanelColumn::move_drag_ghost(const QPoint& global) {
    if (drag_ghost_) {
        QWidget* parent = drag_ghost_->parentWidget();
        const QPoint local = parent != nullptr ? parent->mapFromGlobal(global) : global;
        drag_ghost_->move(local - hot_spot_);
        drag_ghost_->raise();
    }
}

// Takes a point in the bar's own coordinates and answers the gap nearest to it, from 0 to count,
// or -1 without a bar. For tabs spanning 0 to 79 and 80 to 159 the middles are 39 and 119, so x 30
// gives 0, x 100 gives 1 and x 130 gives 2. Hidden tabs are skipped, and right-to-left bars mirror
// the comparison.
int PanelColumn::tab_drop_slot_at(const Section& section, const QPoint& point) const {
    const QTabBar* bar = section.tab_bar;
    if (bar == nullptr) {
        return -1;
    }
    const bool right_to_left = bar->layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i)) {
            continue;
        }
        const QRect tab = bar->tabRect(i);
        const int middle = (tab.left() + tab.right()) / 2;
        if (right_to_left ? point.x() > middle : point.x() < middle) {
            return i;
        }
    }
    return bar->count();
}

// Takes a point in column coordinates. A tab's own bar is tried first, then the sections from top
// to bottom; leaving the column sideways gives no drop, while points above or below the sections
// still give a slot.
PanelColumn::Drop PanelColumn::drop_at(const QPoint& point) const {
    Drop none;
    if (drag_section_ == nullptr || point.x() < 0 || point.x() >= width()) {
        return none;
    }
    const Section& dragged = *drag_section_;
    if (dragged_tab_ >= 0 && dragged.tab_bar != nullptr) {
        const QTabBar* bar = dragged.tab_bar;
        // Six extra pixels above and below let the pointer slip a little without the reordering
        // turning into a separation.
        const QRect grown = QRect(bar->mapTo(this, QPoint(0, 0)), bar->size()).adjusted(0, -6, 0, 6);
        if (grown.contains(point)) {
            const int h = tab_drop_slot_at(dragged, bar->mapFrom(this, point));
            // The range holds the tabs that would be jumped over. Dragging tab 1 to gap 1 or 2
            // gives an empty range and no drop; gap 3 gives tab 2, gap 0 gives tab 0. If only
            // hidden tabs lie between, nothing would visibly change, so that is no drop either.
            const int lo = std::min(h, dragged_tab_ + 1);
            const int hi = std::max(dragged_tab_, h);
            if (lo >= hi) {
                return none;
            }
            for (int i = lo; i < hi; ++i) {
                if (bar->isTabVisible(i)) {
                    return Drop{3, h, nullptr, -1};
                }
            }
            return none;
        }
    }
    // Stays at the end when the point lies below every visible section.
    int slot = static_cast<int>(sections_.size());
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const Section& section = *sections_[i];
        if (section.widget->isHidden()) {
            continue;
        }
        const int index = static_cast<int>(i);
        const int y0 = section.widget->mapTo(this, QPoint(0, 0)).y();
        const int y1 = y0 + section.widget->height() - 1;
        const int y = point.y();
        if (y < y0) {
            slot = index;
            break;
        }
        if (y > y1) {
            continue;
        }
        const int hh = header_height(section);
        // The header's top and bottom bands mean a slot and its middle a merge. A header of 24 has
        // bands of 6, one of 40 is capped at 8, and one below 12 gets 3.
        const int margin = hh < 12 ? 3 : std::min(hh / 4, 8);
        if (y < y0 + margin) {
            slot = index;
            break;
        }
        if (y >= y0 + hh - margin) {
            // Below the merge zone an expanded section is split at its middle. For section 2
            // spanning 100 to 299 with a header of 24, y 118 to 198 gives slot 2 and y from 199
            // gives slot 3; collapsed, all of it gives slot 3.
            slot = !section.expanded ? index + 1 : index + (y >= (y0 + y1) / 2 ? 1 : 0);
            break;
        }
        // Stays -1, meaning append, unless the point is on the target's tab bar.
        int tab_position = -1;
        if (section.tab_bar != nullptr) {
            const QTabBar* bar = section.tab_bar;
            const QPoint local = bar->mapFrom(this, point);
            if (bar->rect().contains(local)) {
                tab_position = tab_drop_slot_at(section, local);
            }
        }
        // Tested after the slot bands, so a tab can still be separated to just above or below its
        // own group.
        if (&section == &dragged) {
            return none;
        }
        return Drop{2, -1, const_cast<Section*>(&section), tab_position};
    }
    const int k = section_index(&dragged);
    // Section 1 stays where it is at slots 1 and 2 alike. A single tab is exempt, because there
    // both slots separate it from its group.
    if (dragged_tab_ < 0 && (slot == k || slot == k + 1)) {
        return none;
    }
    return Drop{1, slot, nullptr, -1};
}

void PanelColumn::show_drop(const Drop& drop) {
    if (drop_indicator_ == nullptr) {
        drop_indicator_ = indicator(this, "panelDropIndicator",
                                    "QWidget#panelDropIndicator { background: @drop_indicator_bg; border: 1px solid "
                                    "@drop_indicator_border; border-radius: 2px; }");
        merge_indicator_ = indicator(this, "panelMergeIndicator",
                                     "QWidget#panelMergeIndicator { background: transparent; border: 2px solid "
                                     "@drop_indicator_bg; border-radius: 3px; }");
    }
    // Both are hidden first so that nothing remains from the previous move. Slot and tab lines
    // share drop_indicator_, while a merge may show its frame and a tab line together.
    drop_indicator_->hide();
    merge_indicator_->hide();
    if (drop.kind == 1) {
        show_slot_line(drop.index);
    } else if (drop.kind == 3) {
        show_tab_line(*drag_section_, drop.index);
    } else if (drop.kind == 2 && drop.target != nullptr) {
        const Section& target = *drop.target;
        const QPoint top = target.widget->mapTo(this, QPoint(0, 0));
        merge_indicator_->setGeometry(top.x(), top.y(), target.widget->width(), header_height(target));
        merge_indicator_->show();
        merge_indicator_->raise();
        if (drop.tab_position >= 0) {
            show_tab_line(target, drop.tab_position);
        }
    }
}

void PanelColumn::show_slot_line(int slot) {
    const int count = static_cast<int>(sections_.size());
    const int w = width();
    const int h = height();
    int y = 0;
    bool found = false;
    for (int i = std::max(slot, 0); i < count; ++i) {
        const Section& section = *sections_[static_cast<std::size_t>(i)];
        if (!section.widget->isHidden()) {
            // Centres the 4 pixel line in the splitter gap: with a handle of 6 it starts 5 above
            // the section, leaving one pixel free on each side.
            y = section.widget->mapTo(this, QPoint(0, 0)).y() - (splitter_->handleWidth() + 4) / 2;
            found = true;
            break;
        }
    }
    // No visible section follows the slot, so the line goes on the last four pixels of the lowest
    // visible one.
    if (!found) {
        for (int i = count - 1; i >= 0; --i) {
            const Section& section = *sections_[static_cast<std::size_t>(i)];
            if (!section.widget->isHidden()) {
                y = section.widget->mapTo(this, QPoint(0, 0)).y() + section.widget->height() - 4;
                break;
            }
        }
    }
    const int right = w < 5 ? 1 : w - 3;
    // Keeps the line inside the column, as for slot 0, where the gap would lie above the top edge.
    // The height test avoids an inverted clamp range.
    const int top = h < 5 ? 0 : std::clamp(y, 0, h - 4);
    drop_indicator_->setGeometry(QRect(QPoint(2, top), QPoint(right, top + 3)));
    drop_indicator_->show();
    drop_indicator_->raise();
}

void PanelColumn::show_tab_line(const Section& section, int position) {
    const QTabBar* bar = section.tab_bar;
    if (bar == nullptr) {
        return;
    }
    const bool right_to_left = bar->layoutDirection() == Qt::RightToLeft;
    int x = 0;
    if (position < bar->count()) {
        const QRect tab = bar->tabRect(position);
        x = right_to_left ? tab.right() + 1 : tab.left();
    } else {
        // A position past the tabs is drawn at the trailing edge of the last visible tab, which is
        // its left side in a right-to-left bar.
        for (int i = bar->count() - 1; i >= 0; --i) {
            if (bar->isTabVisible(i)) {
                const QRect tab = bar->tabRect(i);
                x = right_to_left ? tab.left() : tab.right() + 1;
                break;
            }
        }
    }
    const QPoint p = bar->mapTo(this, QPoint(x, 0));
    const int w = width();
    const int left = w < 5 || p.x() < 2 ? 0 : std::clamp(p.x() - 2, 0, w - 4);
    drop_indicator_->setGeometry(left, p.y(), 4, bar->height());
    drop_indicator_->show();
    drop_indicator_->raise();
}

// Copies the drag state and resets it before applying anything, so code reached through the
// regrouping finds no drag running. Without a started drag it only forgets the press and hides the
// overlays.
void PanelColumn::end_section_drag(bool apply) {
    Section* section = drag_section_;
    const int tab = dragged_tab_;
    const Drop drop = current_drop_;
    const bool was_dragging = dragging_;
    drag_section_ = nullptr;
    drag_handle_ = nullptr;
    pressed_tab_ = -1;
    dragged_tab_ = -1;
    current_drop_ = Drop{};
    dragging_ = false;
    for (QWidget* each : {drop_indicator_, merge_indicator_, static_cast<QWidget*>(drag_ghost_.data())}) {
        if (each != nullptr) {
            each->hide();
        }
    }
    if (!was_dragging) {
        return;
    }
    if (override_cursor_set_) {
        QGuiApplication::restoreOverrideCursor();
        override_cursor_set_ = false;
    }
    stop_application_filter();
    // Either section may have been removed since the last move, so both pointers are looked up
    // again before use.
    if (apply && section_alive(section) && (drop.target == nullptr || section_alive(drop.target))) {
        apply_drop(*section, tab, drop);
    }
}

void PanelColumn::apply_drop(Section& section, int tab, const Drop& drop) {
    const int count = static_cast<int>(section.pages.size());
    // The group may have lost pages since the press, leaving the tab index past its end.
    if (drop.kind == 0 || tab >= count) {
        return;
    }
    const QString id = tab < 0 ? current_page(section).definition.id
                               : section.pages[static_cast<std::size_t>(tab)]->definition.id;
    if (drop.kind == 1 && tab < 0) {
        move_section_index(section_index(&section), drop.index);
        return;
    }
    if (drop.kind == 3) {
        if (move_tab_index(section, tab, drop.index)) {
            emit tab_groups_changed();
        }
        return;
    }
    const int kind = drop.kind;
    // The deferred call carries ids instead of pointers, because sections can change before it
    // runs. Any page names its section, so the first one serves.
    const QString target_id =
        kind == 2 && drop.target != nullptr ? drop.target->pages.front()->definition.id : QString();
    const int slot = drop.index;
    const int tab_position = drop.tab_position;
    const bool whole_section = tab < 0;
    // Detaching a page from its group waits until the event that ended the drag is done.
    QTimer::singleShot(0, this, [this, kind, id, target_id, slot, tab_position, whole_section] {
        if (kind == 1) {
            separate_panel(id, slot);
        } else if (whole_section) {
            merge_section(id, target_id, tab_position);
        } else {
            merge_panel(id, target_id, tab_position);
        }
    });
}

}  // namespace velmor::ui
