// The Artboard tool's size preset chooser in the options bar.

#include "ui/tools/artboard_preset_picker.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QWidgetAction>

#include <algorithm>

#include "ui/shell/theme_icons.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"
#include "ui/shell/ui_text_size.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QString translated(const char* text) { return QCoreApplication::translate("QObject", text); }

[[nodiscard]] QString preset_label(const ArtboardSizePreset& preset) {
    return translated("%1 (%2 x %3)").arg(preset.name).arg(preset.size.width()).arg(preset.size.height());
}

// Menus would take a single ampersand for a mnemonic.
[[nodiscard]] QString literal(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

}  // namespace

ArtboardPresetPicker::ArtboardPresetPicker(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("artboardPresetButton"));
    // A plain click opens the menu; the button has no action of its own.
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Clicking the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    set_themed_style(*this,
                     QStringLiteral("QToolButton#artboardPresetButton { background: @field_bg; "
                                    "border: 1px solid @field_inset_border; border-top-color: @field_bevel_top; "
                                    "border-radius: 0; padding: 0; min-height: 24px; max-height: 24px; }"
                                    "QToolButton#artboardPresetButton:hover { border-color: @button_hover_border; }"
                                    "QToolButton#artboardPresetButton:disabled { background: @field_bg_disabled; "
                                    "border-color: @field_border_disabled; }"
                                    "QToolButton#artboardPresetButton::menu-indicator { width: 0; }"));
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("artboardPresetMenu"));
    setMenu(menu_);
    // Each opening starts with an empty search. clear() emits textChanged only when there was text
    // to remove, so apply_search is called directly as well, which also drops a leftover
    // highlight. Focusing the field lets the user type at once.
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        if (search_edit_ != nullptr) {
            search_edit_->clear();
            apply_search(QString());
            search_edit_->setFocus();
        }
    });
    rebuild();
}

// Throws away the menu's contents and builds them again from a fresh copy of the presets. The
// actions store indices into presets_, so the two have to be replaced together. current_id_
// survives, and show_current at the end finds its preset in the new list or falls back to Custom.
void ArtboardPresetPicker::rebuild() {
    for (QMenu* group : group_menus_) {
        // QMenu::clear does not delete submenus, whose actions belong to the submenus themselves,
        // so they are released here.
        group->deleteLater();
    }
    group_menus_.clear();
    menu_->clear();
    group_actions_.clear();
    result_actions_.clear();
    const QList<ArtboardSizePreset> presets = artboard_size_presets();
    presets_.assign(presets.begin(), presets.end());

    auto* row = new QWidget(menu_);
    row->setObjectName(QStringLiteral("artboardPresetSearchRow"));
    row->setStyleSheet(QStringLiteral("QWidget#artboardPresetSearchRow { background: transparent; }"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    search_edit_ = new QLineEdit(row);
    search_edit_->setObjectName(QStringLiteral("artboardPresetSearchEdit"));
    search_edit_->setClearButtonEnabled(true);
    search_edit_->setFixedHeight(24);
    search_edit_->setContextMenuPolicy(Qt::NoContextMenu);
    search_edit_->setPlaceholderText(translated("Search presets..."));
    // Routes the field's key presses through eventFilter, so that the arrows and Enter work on the
    // menu while the field keeps the focus.
    search_edit_->installEventFilter(this);
    layout->addWidget(search_edit_);
    auto* search_action = new QWidgetAction(menu_);
    search_action->setObjectName(QStringLiteral("artboardPresetSearchAction"));
    search_action->setDefaultWidget(row);
    menu_->addAction(search_action);
    connect(search_edit_, &QLineEdit::textChanged, this, [this](const QString& text) { apply_search(text); });

    custom_action_ = menu_->addAction(translated("Custom"));
    custom_action_->setObjectName(QStringLiteral("artboardPresetCustomAction"));
    custom_action_->setCheckable(true);
    // No preset has a negative index, so choose takes this one for Custom.
    custom_action_->setData(-1);
    connect(custom_action_, &QAction::triggered, this, [this] { choose(custom_action_); });
    menu_->addSeparator();

    QMenu* group = nullptr;
    QString group_name;
    for (std::size_t i = 0; i < presets_.size(); ++i) {
        const ArtboardSizePreset& preset = presets_[i];
        // Starts a submenu whenever the group name changes, which relies on the presets of a group
        // being adjacent. The null test covers a first preset with an empty group name.
        if (group == nullptr || preset.group != group_name) {
            group_name = preset.group;
            group = new QMenu(literal(group_name), menu_);
            group->setObjectName(QStringLiteral("artboardPresetGroupMenu"));
            group_menus_.append(group);
            group_actions_.append(menu_->addMenu(group));
        }
        QAction* action = group->addAction(literal(preset_label(preset)));
        action->setCheckable(true);
        action->setData(static_cast<int>(i));
        connect(action, &QAction::triggered, this, [this, action] { choose(action); });
    }
    no_match_action_ = menu_->addAction(translated("No matching presets"));
    no_match_action_->setObjectName(QStringLiteral("artboardPresetNoMatchAction"));
    // Being disabled, this entry is left out of navigable_actions, so the arrows skip it while it
    // is shown.
    no_match_action_->setEnabled(false);
    no_match_action_->setVisible(false);
    // A second, flat set of actions for the same presets, hidden until a search matches them.
    // Building them once means that typing just switches visibility. Both sets carry the same
    // index, so choose and show_current treat them alike.
    for (std::size_t i = 0; i < presets_.size(); ++i) {
        const ArtboardSizePreset& preset = presets_[i];
        // QMenu draws the text after a tab in its shortcut column, which puts the group name at
        // the right of the match.
        QAction* action = menu_->addAction(literal(preset_label(preset)) + QLatin1Char('\t') + literal(preset.group));
        action->setObjectName(QStringLiteral("artboardPresetResultAction"));
        action->setCheckable(true);
        action->setVisible(false);
        action->setData(static_cast<int>(i));
        connect(action, &QAction::triggered, this, [this, action] { choose(action); });
        result_actions_.append(action);
    }

    const QFontMetrics metrics(font());
    int widest = metrics.horizontalAdvance(translated("Custom"));
    for (const ArtboardSizePreset& preset : presets_) {
        widest = std::max(widest, metrics.horizontalAdvance(preset.name));
    }
    // Names narrower than 90 give 120, which is also what 90 + 30 makes, so the width does not
    // jump there; 100 gives 130, and long names stop at the scaled limit and are elided when
    // painted. The metrics are those of the font at this moment, so a font change needs another
    // rebuild.
    width_hint_ = widest < 90 ? 120 : std::min(widest + 30, ui_text_length(200));
    updateGeometry();
    show_current();
}

// Brings the button text and the check marks in line with current_id_. An id that no preset has
// any more is cleared, which makes Custom current.
void ArtboardPresetPicker::show_current() {
    int current = -1;
    for (std::size_t i = 0; i < presets_.size(); ++i) {
        if (!current_id_.isEmpty() && presets_[i].id == current_id_) {
            current = static_cast<int>(i);
            break;
        }
    }
    if (current < 0) {
        current_id_.clear();
    }
    setText(current >= 0 ? presets_[static_cast<std::size_t>(current)].name : translated("Custom"));
    custom_action_->setChecked(current < 0);
    for (QMenu* group : group_menus_) {
        for (QAction* action : group->actions()) {
            // Triggering a checkable action flips its mark, so choosing the current preset again
            // would uncheck it; this sets the mark back. setChecked does not emit triggered, so
            // choose is not entered again.
            action->setChecked(action->data().toInt() == current);
        }
    }
    for (QAction* action : result_actions_) {
        action->setChecked(action->data().toInt() == current);
    }
    update();
}

void ArtboardPresetPicker::set_current_size(QSize size) {
    // Several presets may share a size. If the second of two equal ones was chosen, looking for
    // the first match straight away would switch the button to the other name, so the current id
    // is tried before the search.
    for (const ArtboardSizePreset& preset : presets_) {
        if (preset.id == current_id_ && preset.size == size) {
            show_current();
            return;
        }
    }
    current_id_.clear();
    for (const ArtboardSizePreset& preset : presets_) {
        if (preset.size == size) {
            current_id_ = preset.id;
            break;
        }
    }
    show_current();
}

void ArtboardPresetPicker::choose(QAction* action) {
    const int index = action != nullptr ? action->data().toInt() : -1;
    // Covers a null action, the -1 of Custom and an index beyond the list. These emit nothing, so
    // the artboard keeps its size.
    if (action == nullptr || index < 0 || index >= static_cast<int>(presets_.size())) {
        current_id_.clear();
        show_current();
        return;
    }
    const ArtboardSizePreset& preset = presets_[static_cast<std::size_t>(index)];
    current_id_ = preset.id;
    // The picker is brought up to date before the signal goes out, so a slot that calls
    // set_current_size finds the new id in place and keeps it.
    show_current();
    emit preset_chosen(preset.size);
}

// Switches the menu between submenus and flat matches. A query of spaces counts as empty. Custom
// is not touched and stays reachable during a search.
void ArtboardPresetPicker::apply_search(const QString& query) {
    const QString trimmed = query.trimmed();
    for (QAction* action : group_actions_) {
        action->setVisible(trimmed.isEmpty());
    }
    QAction* first = nullptr;
    for (QAction* action : result_actions_) {
        const ArtboardSizePreset& preset = presets_[static_cast<std::size_t>(action->data().toInt())];
        const bool shown = !trimmed.isEmpty() &&
                           size_preset_matches_search(preset.name, preset.group, preset.size, trimmed, QString());
        action->setVisible(shown);
        if (shown && first == nullptr) {
            first = action;
        }
    }
    no_match_action_->setVisible(!trimmed.isEmpty() && first == nullptr);
    // Highlights the first match, so that Enter chooses it without an arrow key; with an empty
    // query or no match the highlight is removed.
    menu_->setActiveAction(first);
}

QList<QAction*> ArtboardPresetPicker::navigable_actions() const {
    QList<QAction*> actions;
    for (QAction* action : menu_->actions()) {
        if (action->isVisible() && action->isEnabled() && !action->isSeparator() &&
            qobject_cast<QWidgetAction*>(action) == nullptr) {
            actions.append(action);
        }
    }
    return actions;
}

// Handles keys pressed in the search field. Returning true keeps a key from the field; returning
// false lets the field edit with it.
bool ArtboardPresetPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched != search_edit_ || event->type() != QEvent::KeyPress) {
        return QToolButton::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const QList<QAction*> actions = navigable_actions();
    QAction* active = menu_->activeAction();
    // -1 when nothing is highlighted or the highlighted action is not one the arrows can reach.
    const int index = actions.indexOf(active);
    switch (key->key()) {
        case Qt::Key_Escape:
            menu_->close();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (index >= 0) {
                if (active->menu() != nullptr) {
                    // The menu opens a submenu itself when it gets this key, so a copy is passed
                    // on to it.
                    QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers());
                    QCoreApplication::sendEvent(menu_, &copy);
                } else {
                    // The menu is closed first, so the slots run without the popup open. The
                    // action was read beforehand and is not lost by closing.
                    menu_->close();
                    active->trigger();
                }
            }
            return true;
        case Qt::Key_Down:
        case Qt::Key_Up: {
            const int n = static_cast<int>(actions.size());
            if (n == 0) {
                return true;
            }
            const bool down = key->key() == Qt::Key_Down;
            // Wraps at both ends. With four actions, Down from 3 gives 0 and Up from 0 gives (0 -
            // 1 + 4) % 4 = 3; adding n avoids a negative remainder. Without a highlight, Down
            // starts at the first and Up at the last.
            const int next = index < 0 ? (down ? 0 : n - 1) : (down ? (index + 1) % n : (index - 1 + n) % n);
            menu_->setActiveAction(actions[next]);
            return true;
        }
        case Qt::Key_Right:
            if (index >= 0 && active->menu() != nullptr) {
                QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers());
                QCoreApplication::sendEvent(menu_, &copy);
                return true;
            }
            // Without a submenu to open, Right moves the text cursor as usual.
            return false;
        default:
            return false;
    }
}

// The width comes from the longest preset name and not from the current text, so choosing a preset
// does not shift the neighbours in the bar.
QSize ArtboardPresetPicker::sizeHint() const { return QSize(width_hint_, QToolButton::sizeHint().height()); }

QSize ArtboardPresetPicker::minimumSizeHint() const { return sizeHint(); }

void ArtboardPresetPicker::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text.clear();
    option.features &= ~QStyleOptionToolButton::HasMenu;
    style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);
    // The 22 pixels kept free on the right hold the 12 pixel chevron, its 6 pixel margin and a gap
    // of 4. At a width of 120 the text spans 6 to 98 and the chevron starts at 102.
    const QRect text_rect(6, 0, std::max(0, width() - 6 - 22), height());
    painter.setPen(isEnabled() ? theme().text_primary : theme().field_text_disabled);
    painter.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, text_rect.width()));
    const QRect chevron(width() - 6 - 12, (height() - 12) / 2, 12, 12);
    themed_svg_icon(QStringLiteral("chevron-down"))
        .paint(&painter, chevron, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

}  // namespace velmor::ui
