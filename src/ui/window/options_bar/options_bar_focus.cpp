// Keyboard work in the options bar: Tab and Shift+Tab walk the controls in
// reading order with each exclusive button group as one stop, arrows move
// inside a group, and Escape or Return in a field hands the keys back to the
// canvas once the control has had them. One hook of the window's
// application-wide event filter. GUI thread only.

#include "ui/window/options_bar/options_bar_focus.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {

namespace {

// A spin box's or combo box's own line edit stands for its owner.
[[nodiscard]] QWidget* focus_target(QWidget* widget) {
    // A line edit whose parent is neither a spin box nor a combo box is a control in its own right
    // and stays the target.
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        QWidget* parent = edit->parentWidget();
        if (qobject_cast<QAbstractSpinBox*>(parent) != nullptr || qobject_cast<QComboBox*>(parent) != nullptr) {
            return parent;
        }
    }
    return widget;
}

// The parent test of focus_target as a yes or no. The Tab walk uses it to leave out the edit
// inside a spin box or combo box, which would otherwise be listed beside its owner as a second
// stop for one control.
[[nodiscard]] bool inner_line_edit(const QWidget* widget) {
    if (qobject_cast<const QLineEdit*>(widget) == nullptr) {
        return false;
    }
    const QWidget* parent = widget->parentWidget();
    return qobject_cast<const QAbstractSpinBox*>(parent) != nullptr || qobject_cast<const QComboBox*>(parent) != nullptr;
}

// The inline editor is found by object name among the canvas's descendants. One that carries the
// finished property, or is hidden, does not count even though it still exists as a child, so a
// session that has ended no longer holds the keyboard. A null canvas gives null.
[[nodiscard]] QTextEdit* live_text_editor(CanvasWidget* canvas) {
    if (canvas == nullptr) {
        return nullptr;
    }
    for (QTextEdit* editor : canvas->findChildren<QTextEdit*>(QStringLiteral("inlineTextEditor"))) {
        if (!editor->property("velmor.textEditorFinished").toBool() && editor->isVisible()) {
            return editor;
        }
    }
    return nullptr;
}

[[nodiscard]] bool popup_open() { return QApplication::activePopupWidget() != nullptr; }

// Focus changes for these reasons come from switching windows or opening a popup, not from moving
// between controls, so the caller leaves the focus mark and the remembered combo text as they are.
[[nodiscard]] bool window_switch_or_popup(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

}  // namespace

bool text_session_is_live(CanvasWidget* canvas) { return live_text_editor(canvas) != nullptr; }

void set_options_bar_keyboard_focus(QWidget* widget, bool on) {
    // An unset property reads as false, so clearing a control that was never marked ends here and
    // costs no restyling.
    if (widget == nullptr || widget->property(kOptionsBarKeyboardFocusProperty).toBool() == on) {
        return;
    }
    widget->setProperty(kOptionsBarKeyboardFocusProperty, on);
    // A changed dynamic property does not by itself make Qt evaluate style sheet selectors again;
    // taking the style off and putting it back does.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// A combo box that is not editable does not count, so Return on it does not hand the keyboard back
// to the canvas.
bool is_options_bar_text_field(const QWidget* widget) {
    if (qobject_cast<const QAbstractSpinBox*>(widget) != nullptr || qobject_cast<const QLineEdit*>(widget) != nullptr) {
        return true;
    }
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo != nullptr && combo->isEditable();
}

QObject* options_bar_exclusive_group(const QWidget* widget) {
    // For a tool button with a default action, the action's group decides alone: without an
    // exclusive one the answer is null, and a QButtonGroup the button may also be in is not
    // consulted. Exclusive-optional action groups count as exclusive.
    if (const auto* tool = qobject_cast<const QToolButton*>(widget); tool != nullptr && tool->defaultAction() != nullptr) {
        QActionGroup* group = tool->defaultAction()->actionGroup();
        if (group != nullptr && group->exclusionPolicy() != QActionGroup::ExclusionPolicy::None) {
            return group;
        }
        return nullptr;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        QButtonGroup* group = button->group();
        return group != nullptr && group->exclusive() ? group : nullptr;
    }
    return nullptr;
}

bool options_bar_takes_tab_focus(const QWidget* widget) {
    if (widget == nullptr) {
        return false;
    }
    if ((widget->focusPolicy() & Qt::TabFocus) != 0) {
        return true;
    }
    // In an exclusive QButtonGroup it is enough that one member accepts Tab, because the group is
    // walked as one stop and its checked member may lack the policy itself. Groups made of actions
    // get no such allowance: there the button's own policy decides.
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        if (QButtonGroup* group = button->group(); group != nullptr && group->exclusive()) {
            const QList<QAbstractButton*> members = group->buttons();
            return std::any_of(members.begin(), members.end(),
                               [](const QAbstractButton* member) { return (member->focusPolicy() & Qt::TabFocus) != 0; });
        }
    }
    return false;
}

// Collects the usable controls, sorts them by height, cuts them into lines, sorts each line from
// left to right, and last reduces each exclusive group to one entry. The result is computed afresh
// on every call, so it follows controls that are shown, hidden or disabled.
std::vector<QWidget*> options_bar_tab_stops(const QWidget& container) {
    struct Stop {
        QWidget* widget;
        QPoint centre;
        QObject* group;
    };
    std::vector<Stop> stops;
    for (QWidget* candidate : container.findChildren<QWidget*>()) {
        if (inner_line_edit(candidate) || candidate->focusProxy() != nullptr ||
            !options_bar_takes_tab_focus(candidate) || !candidate->isVisible() || !candidate->isEnabled()) {
            continue;
        }
        // Centres are compared rather than top edges, so a short check box and a tall field on one
        // row land on nearly the same y. They are mapped to the container because the controls may
        // sit in nested widgets.
        const QPoint centre =
            candidate->mapTo(&container, QPoint((candidate->width() - 1) / 2, (candidate->height() - 1) / 2));
        stops.push_back({candidate, centre, options_bar_exclusive_group(candidate)});
    }
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.centre.y() < b.centre.y(); });
    // Lines: stops within 8 pixels below a line's first centre join it.
    for (std::size_t start = 0; start < stops.size();) {
        std::size_t end = start + 1;
        // The distance is measured from the line's first stop, not from the previous one, so a
        // line cannot creep downwards. With centres at 10, 16 and 22, the 16 joins the first line
        // (6 below) and the 22 starts a new one (12 below), though it is just 6 under its
        // neighbour.
        while (end < stops.size() && stops[end].centre.y() - stops[start].centre.y() <= 8) {
            ++end;
        }
        std::stable_sort(stops.begin() + static_cast<std::ptrdiff_t>(start),
                         stops.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const Stop& a, const Stop& b) { return a.centre.x() < b.centre.x(); });
        start = end;
    }
    // The first checked member, else the first member, stands for its group.
    std::vector<std::pair<QObject*, QWidget*>> representatives;
    const auto checked = [](const QWidget* widget) {
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        return button != nullptr && button->isChecked();
    };
    for (const Stop& stop : stops) {
        if (stop.group == nullptr) {
            continue;
        }
        auto found = std::find_if(representatives.begin(), representatives.end(),
                                  [&stop](const auto& entry) { return entry.first == stop.group; });
        if (found == representatives.end()) {
            representatives.emplace_back(stop.group, stop.widget);
        } else if (checked(stop.widget) && !checked(found->second)) {
            // A checked member replaces an unchecked one but not another checked one, so the first
            // checked in reading order stands.
            found->second = stop.widget;
        }
    }
    std::vector<QWidget*> output;
    std::vector<QObject*> output_groups;
    for (const Stop& stop : stops) {
        if (stop.group == nullptr) {
            output.push_back(stop.widget);
            continue;
        }
        // The group takes the place of its first member in reading order, while the widget put
        // there is its representative. Stops A, g1, g2 (checked), B become A, g2, B.
        if (std::find(output_groups.begin(), output_groups.end(), stop.group) != output_groups.end()) {
            continue;
        }
        output_groups.push_back(stop.group);
        for (const auto& entry : representatives) {
            if (entry.first == stop.group) {
                output.push_back(entry.second);
            }
        }
    }
    return output;
}

// Visible and enabled members of one group, ordered by their left edges, which is the order the
// arrow keys step through. Tab focus is not asked for, so arrows reach members the Tab walk would
// not list. The group must not be null, or ungrouped buttons would match.
std::vector<QAbstractButton*> options_bar_group_members(const QWidget& container, const QObject* group) {
    std::vector<QAbstractButton*> members;
    for (QAbstractButton* button : container.findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->isEnabled() && options_bar_exclusive_group(button) == group) {
            members.push_back(button);
        }
    }
    std::stable_sort(members.begin(), members.end(), [&container](QAbstractButton* a, QAbstractButton* b) {
        return a->mapTo(&container, QPoint(0, 0)).x() < b->mapTo(&container, QPoint(0, 0)).x();
    });
    return members;
}

void MainWindow::return_keyboard_from_options_bar() {
    CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr) {
        const OptionsBar* bar = options_bar_of(*this);
        QWidget* focused = QApplication::focusWidget();
        // Without a canvas there is nowhere to send the keys, so focus is just dropped, and only
        // if it lies in the bar; focus elsewhere is left alone.
        if (bar != nullptr && focused != nullptr && bar->content() != nullptr &&
            (focused == bar->content() || bar->content()->isAncestorOf(focused))) {
            focused->clearFocus();
        }
        return;
    }
    // During a text session the keys go to the editor, not to the canvas around it, so typing can
    // continue.
    if (live_text_editor(canvas) != nullptr) {
        return_keyboard_to_text_editor();
        return;
    }
    // Focus set in an inactive window takes effect only once that window is activated, so the
    // canvas's window is activated first.
    if (!canvas->window()->isActiveWindow()) {
        canvas->window()->activateWindow();
    }
    canvas->setFocus(Qt::OtherFocusReason);
}

// True means the event is consumed. Mouse presses and focus changes are acted on but passed along,
// so the control still gets them; true is returned just for claimed shortcut overrides, Tab steps
// and group keys.
bool MainWindow::handle_options_bar_focus_event(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::KeyPress && type != QEvent::FocusIn &&
        type != QEvent::FocusOut && type != QEvent::ShortcutOverride) {
        return false;
    }
    const OptionsBar* bar = options_bar_of(*this);
    QWidget* container = bar != nullptr ? bar->content() : nullptr;
    if (container == nullptr || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != container && !container->isAncestorOf(widget)) {
        return false;
    }
    QWidget* target = focus_target(widget);

    if (type == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        // Gives focus on a left click to controls that Tab can reach but that do not take focus
        // from a click themselves. A live text session blocks this, since moving the focus would
        // take the keyboard from its editor.
        if (press->button() != Qt::LeftButton || !target->isEnabled() || !options_bar_takes_tab_focus(target) ||
            (target->focusPolicy() & Qt::ClickFocus) != 0 || target->hasFocus() || text_session_is_live(active_canvas_)) {
            return false;
        }
        target->setFocus(Qt::MouseFocusReason);
        return false;
    }
    if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (window_switch_or_popup(reason)) {
            return false;
        }
        if (type == QEvent::FocusIn) {
            if (auto* combo = qobject_cast<QComboBox*>(target); combo != nullptr && combo->isEditable()) {
                // Remembers the text as it was on entry, which Escape puts back further down.
                combo->setProperty(kOptionsBarFocusTextProperty, combo->currentText());
            }
            // Just Tab and Shift+Tab turn the mark on; focus arriving by mouse clears it.
            set_options_bar_keyboard_focus(target, reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason);
        } else {
            set_options_bar_keyboard_focus(target, false);
        }
        return false;
    }

    // Qt offers an ignored key to the parent widgets in turn, and each pass comes through this
    // filter. Acting just on the focus widget keeps one key press from being handled again for a
    // parent.
    if (watched != QApplication::focusWidget()) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    // The keypad flag is masked out because it can accompany arrows and Enter without the user
    // holding a modifier. Escape is tested against the full set instead.
    const Qt::KeyboardModifiers beyond_keypad = modifiers & ~Qt::KeypadModifier;
    const bool plain_escape = key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool enter_in_field = enter && is_options_bar_text_field(target);
    const bool tab_key = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    // Shift is the one modifier allowed, so Ctrl+Tab and the like pass through, and an open popup
    // keeps Tab for itself.
    const bool tab_step = tab_key && (beyond_keypad & ~Qt::ShiftModifier) == Qt::NoModifier && !popup_open();
    const bool backward = key->key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier) != 0;
    QObject* group = options_bar_exclusive_group(target);
    const bool plain_for_group = group != nullptr && beyond_keypad == Qt::NoModifier;
    const bool arrow = key->key() == Qt::Key_Left || key->key() == Qt::Key_Up || key->key() == Qt::Key_Right ||
                       key->key() == Qt::Key_Down;
    const bool group_arrow = plain_for_group && arrow;
    const bool group_pick = plain_for_group && enter;

    // Accepting the override makes Qt deliver the key as an ordinary press instead of firing a
    // shortcut bound to it; the press then comes back through this function and is handled below.
    // Return in a text field is not claimed here.
    if (type == QEvent::ShortcutOverride) {
        if (group_arrow || group_pick || plain_escape || tab_step) {
            event->accept();
            return true;
        }
        return false;
    }

    if (tab_step) {
        const std::vector<QWidget*> stops = options_bar_tab_stops(*container);
        if (stops.empty()) {
            return false;
        }
        const auto n = static_cast<std::ptrdiff_t>(stops.size());
        auto found = std::find(stops.begin(), stops.end(), target);
        // The focused button may not be its group's representative, for instance when another
        // member is checked. The step then starts from the group's own stop, so Tab leaves the
        // group rather than starting over.
        if (found == stops.end() && group != nullptr) {
            found = std::find_if(stops.begin(), stops.end(),
                                 [group](QWidget* stop) { return options_bar_exclusive_group(stop) == group; });
        }
        // Used when the focus matches no stop: forward enters at the first, backward at the last.
        std::ptrdiff_t next = backward ? n - 1 : 0;
        if (found != stops.end()) {
            const std::ptrdiff_t index = found - stops.begin();
            // Adding n - 1 keeps the backward step from going negative. With five stops, back from
            // index 0 gives 4 % 5 = 4, and forward from 4 gives 5 % 5 = 0.
            next = backward ? (index + n - 1) % n : (index + 1) % n;
        }
        stops[static_cast<std::size_t>(next)]->setFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        event->accept();
        return true;
    }
    if (group_arrow || group_pick) {
        auto* button = qobject_cast<QAbstractButton*>(target);
        if (button == nullptr) {
            return false;
        }
        // An arrow moves to the neighbour first and then picks it; Return or Enter picks the
        // focused button itself.
        if (group_arrow) {
            const std::vector<QAbstractButton*> members = options_bar_group_members(*container, group);
            const auto found = std::find(members.begin(), members.end(), button);
            if (found == members.end()) {
                return false;
            }
            const auto n = static_cast<std::ptrdiff_t>(members.size());
            const std::ptrdiff_t index = found - members.begin();
            const bool back = key->key() == Qt::Key_Left || key->key() == Qt::Key_Up;
            button = members[static_cast<std::size_t>(back ? (index + n - 1) % n : (index + 1) % n)];
        }
        // The click runs whatever is connected to the button, which may hide, disable or delete
        // it, so it is looked at again through the guard before it gets the focus.
        const QPointer<QAbstractButton> guard(button);
        // A checked button is not clicked again, which in an exclusive-optional group would switch
        // it off.
        if (!button->isChecked()) {
            button->click();
        }
        if (guard != nullptr && guard->isVisible() && guard->isEnabled() && !guard->hasFocus()) {
            // The Tab reason makes the focus-in branch above show the keyboard mark for arrow
            // moves as well.
            guard->setFocus(Qt::TabFocusReason);
        }
        event->accept();
        return true;
    }
    if (plain_escape || enter_in_field) {
        if (plain_escape) {
            if (auto* combo = qobject_cast<QComboBox*>(target); combo != nullptr && combo->isEditable()) {
                // The property is invalid if no entry text was stored, and then the edit is left
                // alone. This runs before the combo box itself sees the Escape.
                const QVariant text = combo->property(kOptionsBarFocusTextProperty);
                if (text.isValid() && text.toString() != combo->currentText()) {
                    combo->setEditText(text.toString());
                }
            }
        }
        // After the control had the key: a spin box commits a typed value first.
        QTimer::singleShot(0, this, [this, guard = QPointer<QWidget>(target)] {
            // By the time the timer fires the control may be gone, have passed the focus on or
            // have opened a popup; in each case the keyboard stays where it is.
            if (guard != nullptr && guard->hasFocus() && !popup_open()) {
                return_keyboard_from_options_bar();
            }
        });
        // The key is not consumed, so the control handles it now and the queued hand-back runs
        // afterwards.
        return false;
    }
    return false;
}

}  // namespace velmor::ui
