// The shortcut editor's frame, staged overrides, commit, rows and filtering.

#include "ui/window/hotkey_editor_panel.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/themed_style.h"
#include "ui/window/command_search.h"

namespace velmor::ui {
namespace {

// Widest name, in pixels, that stays on one line; a longer one gets word wrap.
constexpr int kWrapWidth = 200;

// The @ names are theme colours, filled in when set_themed_style applies the sheet. The bracketed
// selectors match dynamic properties set with setProperty in this class, so renaming such a
// property in one place alone silently drops its styling.
const QString kStyleSheet = QStringLiteral(
    "#hotkeyEditorPanel #hotkeyEditorHeader, #hotkeyEditorPanel #hotkeyListScroll,"
    " #hotkeyEditorPanel #hotkeyListContent { background: transparent; }\n"
    "#hotkeyEditorPanel QLabel[hotkeyCategoryHeader=\"true\"] { color: @hotkey_hint_text; font-size: 11px;"
    " font-weight: 600; }\n"
    "#hotkeyEditorPanel QLabel[hotkeyCategoryGap=\"true\"] { margin-bottom: 9px; }\n"
    "#hotkeyEditorPanel QWidget[hotkeyRow=\"true\"] { border-bottom: 1px solid @hotkey_header_border; }\n"
    "#hotkeyEditorPanel QLabel[hotkeyDim=\"true\"] { color: @hotkey_muted_text; font-size: 11px; }\n"
    "#hotkeyEditorPanel QLabel[hotkeyNote=\"true\"] { color: @hotkey_conflict_text; font-size: 11px; }\n"
    "#hotkeyEditorPanel QLabel[hotkeyFixedChip=\"true\"] { background: @hotkey_search_bg;"
    " border: 1px solid @hotkey_search_border; border-radius: 3px; color: @hotkey_search_text; font-size: 12px;"
    " padding: 2px 9px; }\n"
    "#hotkeyEditorPanel QPushButton[hotkeyChip=\"true\"] { background: @button_bg;"
    " border: 1px solid @field_inset_border; border-top-color: @field_bevel_top; border-radius: 3px;"
    " color: @text_bright; font-size: 12px; min-height: 18px; padding: 2px 10px; }\n"
    "#hotkeyEditorPanel QPushButton[hotkeyChip=\"true\"]:hover { background: @color_button_hover_bg;"
    " border-color: @color_button_hover_border; }\n"
    "#hotkeyEditorPanel QPushButton[hotkeyChipUnbound=\"true\"] { background: transparent;"
    " border: 1px dashed @field_border; color: @hotkey_muted_text; }\n"
    "#hotkeyEditorPanel QToolButton[hotkeyReset=\"true\"] { background: transparent; border: none;"
    " color: @hotkey_shortcut_text; font-size: 14px; }\n"
    "#hotkeyEditorPanel QToolButton[hotkeyReset=\"true\"]:hover { color: @hotkey_shortcut_active_text; }\n"
    "QLineEdit#hotkeyCaptureEdit { background: @hotkey_recording_bg; border: 1px solid @accent_pressed_bg;"
    " border-radius: 3px; color: @hotkey_recording_text; font-size: 12px; padding: 1px 8px; }\n"
    "QFrame#hotkeyConflictBanner { background: @hotkey_warning_bg; border: 1px solid @hotkey_warning_border;"
    " border-radius: 3px; }\n"
    "QFrame#hotkeyConflictBanner QLabel { background: transparent; border: none; color: @hotkey_warning_text;"
    " font-size: 11px; }\n"
    "QFrame#hotkeyConflictBanner QPushButton { background: @button_bg; border: 1px solid @color_button_border;"
    " border-radius: 3px; color: @text_bright; font-size: 11px; padding: 2px 10px; }\n"
    "QFrame#hotkeyConflictBanner QPushButton:hover { background: @color_button_hover_bg;"
    " border-color: @color_button_hover_border; }\n");

// One read-only row of the list. The keys text is also parsed by built_in_key_tokens, so it must
// keep to that notation: " / " between alternatives, "+" between keys pressed together and "0-9"
// for a range.
struct FixedCanvasKey {
    const char* keys;
    const char* description;
};

constexpr FixedCanvasKey kBuiltInKeys[] = {
    {"Space", QT_TRANSLATE_NOOP("velmor::ui::HotkeyEditorPanel",
                                "Pan canvas (hold); while dragging, moves the selection or shape")},
    {"0-9", QT_TRANSLATE_NOOP("velmor::ui::HotkeyEditorPanel",
                              "Set tool or layer opacity, 0% to 100% (1 = 10%, 0 = 100%, 00 = 0%; type two digits "
                              "quickly for an exact value)")},
    {"Arrows / Shift+Arrows", QT_TRANSLATE_NOOP("velmor::ui::HotkeyEditorPanel", "Nudge layer by 1 px / 10 px")},
    {"Left / Right / Shift+Left / Shift+Right",
     QT_TRANSLATE_NOOP("velmor::ui::HotkeyEditorPanel", "Brush tools: turn the brush tip by 1 degree / 15 degrees")},
    {"Enter / Esc", QT_TRANSLATE_NOOP("velmor::ui::HotkeyEditorPanel", "Commit / cancel a transform or text edit")},
    {"Delete / Backspace", QT_TRANSLATE_NOOP("velmor::ui::HotkeyEditorPanel", "Delete selected guides")},
    {"O / Shift+O / H", QT_TRANSLATE_NOOP("velmor::ui::HotkeyEditorPanel",
                                          "Crop tool, once the crop box has been changed: next overlay / turn "
                                          "overlay / show or hide the cropped area")},
    {"P", QT_TRANSLATE_NOOP("velmor::ui::HotkeyEditorPanel",
                            "Crop tool, once the crop box has been changed: move the image under the crop box, or "
                            "the box over the image")},
};

// Hidden and detached at once, deleted after the current event.
void discard_widget(QWidget* widget) {
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

// Skips empty and repeated tokens, for names that two modifiers share and for keys whose native
// and portable texts are the same.
void append_token(QStringList& tokens, const QString& token) {
    if (!token.isEmpty() && !tokens.contains(token)) {
        tokens.append(token);
    }
}

// Lists the lower-case words and symbols by which one key press can be found. Qt reports the
// Command key as the control modifier on macOS and the Control key as the meta modifier, which is
// why the names look swapped. Ctrl+Shift+K gives cmd, command, ctrl, control, shift and k, plus
// the two symbols; on macOS ctrl and control are left out.
QStringList key_press_tokens(QKeyCombination combination) {
    QStringList tokens;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ControlModifier) {
        tokens << QStringLiteral("cmd") << QStringLiteral("command") << QString(QChar(0x2318));
#ifndef Q_OS_MACOS
        // The control modifier is the Ctrl key here, so its own name finds it too.
        tokens << QStringLiteral("ctrl") << QStringLiteral("control");
#endif
    }
    if (modifiers & Qt::MetaModifier) {
        // Outside macOS a press with both modifiers already has these two names from the branch
        // above.
        append_token(tokens, QStringLiteral("ctrl"));
        append_token(tokens, QStringLiteral("control"));
        append_token(tokens, QString(QChar(0x2303)));
    }
    if (modifiers & Qt::AltModifier) {
        tokens << QStringLiteral("option") << QStringLiteral("opt") << QStringLiteral("alt") << QString(QChar(0x2325));
    }
    if (modifiers & Qt::ShiftModifier) {
        tokens << QStringLiteral("shift") << QString(QChar(0x21E7));
    }
    // The key alone, without modifiers, in the platform's spelling and in the portable one, so
    // either finds it.
    const QKeySequence key(combination.key());
    append_token(tokens, key.toString(QKeySequence::NativeText).toLower());
    append_token(tokens, key.toString(QKeySequence::PortableText).toLower());
    return tokens;
}

// Digits and ASCII punctuation do not count as letters, which keeps token_matches from treating
// "f1" as the start of "f12".
bool is_query_letter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u > 0x7F && c.isLetter());
}

// An exact match always counts. A prefix counts if it has at least two characters, all letters:
// "sh" finds "shift", while "s" finds just the S key and not every shortcut with Shift.
bool token_matches(const QString& query_token, const QString& row_token) {
    if (query_token == row_token) {
        return true;
    }
    if (query_token.size() < 2 || !std::all_of(query_token.begin(), query_token.end(), is_query_letter)) {
        return false;
    }
    return row_token.startsWith(query_token);
}

}  // namespace

// Splits a typed query into key names at spaces and plus signs. The difficulty is telling a plus
// that joins keys from one that is a key itself. "ctrl+k" and "ctrl + k" both give ctrl and k,
// "ctrl++" gives ctrl and +, and "+" alone gives +.
QStringList hotkey_query_tokens(const QString& query) {
    QStringList tokens;
    QString current;
    // True where a plus would be a key: at the start and right after a joining plus. After a word
    // that a space has ended it is false, so the plus in "ctrl + k" joins.
    bool plus_is_key = true;
    for (const QChar c : query) {
        if (c.isSpace()) {
            if (!current.isEmpty()) {
                tokens.append(current);
                current.clear();
                plus_is_key = false;
            }
        } else if (c == u'+') {
            if (current.isEmpty() && plus_is_key) {
                tokens.append(QStringLiteral("+"));
                plus_is_key = false;
            } else {
                // This plus joins, so another one directly after it is the key: in "ctrl++" the
                // first ends "ctrl" and the second becomes a token.
                plus_is_key = true;
                if (!current.isEmpty()) {
                    tokens.append(current);
                    current.clear();
                }
            }
        } else {
            current += c;
        }
    }
    if (!current.isEmpty()) {
        tokens.append(current);
    }
    return tokens;
}

// Each query token must match some token of the row, in whatever order, so "k ctrl" finds Ctrl+K.
// An empty query matches every row.
bool hotkey_tokens_match(const QStringList& row_tokens, const QStringList& query_tokens) {
    return std::all_of(query_tokens.begin(), query_tokens.end(), [&](const QString& query_token) {
        return std::any_of(row_tokens.begin(), row_tokens.end(),
                           [&](const QString& row_token) { return token_matches(query_token, row_token); });
    });
}

// Gives one token list per alternative, so that tokens from different alternatives are not
// combined. "Arrows / Shift+Arrows" becomes two lists, and just the second one answers to "shift
// left".
QList<QStringList> built_in_key_tokens(const QString& keys) {
    QList<QStringList> lists;
    for (const QString& part : keys.split(QStringLiteral(" / "), Qt::SkipEmptyParts)) {
        QStringList tokens;
        for (const QString& piece : part.split(u'+', Qt::SkipEmptyParts)) {
            const QString token = piece.trimmed().toLower();
            tokens.append(token);
            // The collective name stays, and the four keys it stands for are added so that each
            // can be found by itself.
            if (token == QLatin1String("arrows")) {
                tokens << QStringLiteral("left") << QStringLiteral("right") << QStringLiteral("up")
                       << QStringLiteral("down");
            } else if (token.size() == 3 && token.at(1) == u'-') {
                for (char16_t c = token.at(0).unicode(); c <= token.at(2).unicode(); ++c) {
                    tokens.append(QString(QChar(c)));
                }
            }
        }
        lists.append(tokens);
    }
    return lists;
}

// Edits go to staged_overrides_, a copy of the registry's overrides, and stay there until commit.
// The constructor builds the header, then the empty list, then the rows, and refresh_rows at the
// end fills in what depends on the assignments.
HotkeyEditorPanel::HotkeyEditorPanel(HotkeyRegistry& registry, const QMenuBar* menu_bar, QWidget* parent)
    : QWidget(parent), registry_(registry), staged_overrides_(registry.overrides()) {
    setObjectName(QStringLiteral("hotkeyEditorPanel"));
    load_shortcut_sets();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("hotkeyEditorHeader"));
    auto* header_layout = new QVBoxLayout(header_);
    header_layout->setContentsMargins(0, 0, 12, 0);
    header_layout->setSpacing(10);
    layout->addWidget(header_);

    auto* search_row = new QWidget(header_);
    auto* search_layout = new QHBoxLayout(search_row);
    search_layout->setContentsMargins(0, 0, 0, 0);
    search_layout->setSpacing(8);
    search_edit_ = new QLineEdit(search_row);
    search_edit_->setObjectName(QStringLiteral("hotkeySearchEdit"));
    search_edit_->setClearButtonEnabled(true);
    search_layout->addWidget(search_edit_, 1);
    auto* show_label = new QLabel(tr("Show:"), search_row);
    search_layout->addWidget(show_label);
    filter_combo_ = new QComboBox(search_row);
    filter_combo_->setObjectName(QStringLiteral("hotkeyFilterCombo"));
    filter_combo_->setToolTip(tr("List only some kinds of commands"));
    filter_combo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    show_label->setBuddy(filter_combo_);
    search_layout->addWidget(filter_combo_);
    fill_filter_combo();
    update_search_placeholder();
    fit_combo_popup_to_entries(*filter_combo_);
    header_layout->addWidget(search_row);

    header_layout->addWidget(build_set_row(header_));

    transfer_status_ = new QLabel(header_);
    transfer_status_->setObjectName(QStringLiteral("hotkeyTransferStatus"));
    transfer_status_->setProperty("hotkeyDim", true);
    transfer_status_->setWordWrap(true);
    transfer_status_->hide();
    header_layout->addWidget(transfer_status_);

    auto* hint = new QLabel(
        tr("Click a shortcut to change it. Backspace clears it. Esc cancels. Changes apply when you click OK."),
        header_);
    hint->setProperty("hotkeyDim", true);
    hint->setWordWrap(true);
    header_layout->addWidget(hint);

    list_scroll_ = new QScrollArea(this);
    list_scroll_->setObjectName(QStringLiteral("hotkeyListScroll"));
    list_scroll_->setWidgetResizable(true);
    list_scroll_->setFrameShape(QFrame::NoFrame);
    list_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(list_scroll_);
    content->setObjectName(QStringLiteral("hotkeyListContent"));
    list_layout_ = new QVBoxLayout(content);
    list_layout_->setContentsMargins(0, 0, 12, 12);
    list_layout_->setSpacing(10);
    list_scroll_->setWidget(content);
    layout->addWidget(list_scroll_, 1);

    // eventFilter watches the bar to keep the header's right edge in line with the list.
    list_scroll_->verticalScrollBar()->installEventFilter(this);

    // A changed search or filter shows the list from the top, since the old scroll position
    // belongs to another set of rows.
    connect(search_edit_, &QLineEdit::textChanged, this, [this] {
        filter_rows();
        list_scroll_->verticalScrollBar()->setValue(0);
    });
    connect(filter_combo_, &QComboBox::currentIndexChanged, this, [this] {
        update_search_placeholder();
        filter_rows();
        list_scroll_->verticalScrollBar()->setValue(0);
    });
    // The activated signal comes from the person's choice and not from setting the index in code,
    // so rebuilding the combo does not choose a set again. The choice is handled after the signal
    // has returned, when the combo may be refilled.
    connect(set_combo_, &QComboBox::activated, this,
            [this](int index) { QTimer::singleShot(0, this, [this, index] { shortcut_set_chosen(index); }); });

    set_themed_style(*this, kStyleSheet);

    build_rows(menu_bar);
    // The stretch comes after the last panel and takes up spare height, so a filtered list stays
    // at the top instead of spreading out.
    list_layout_->addStretch(1);
    refresh_rows();
}

// The staged edits reach the registry here. It is handed a copy of the map, so the panel keeps its
// own and can go on editing after a commit.
void HotkeyEditorPanel::commit() {
    store_user_hotkey_sets(user_sets_, active_set_id_);
    set_active_tool_modifier_style(staged_tool_modifier_style());
    registry_.apply_overrides(HotkeyOverrides(staged_overrides_));
}

ToolModifierStyle HotkeyEditorPanel::staged_tool_modifier_style() const {
    return set_tool_modifier_style(active_set_id_);
}

// A set of the person's own is looked up first and carries its style with it; any other id is
// taken as a built-in set.
ToolModifierStyle HotkeyEditorPanel::set_tool_modifier_style(const QString& set_id) const {
    if (const UserHotkeySet* set = find_user_set(set_id)) {
        return set->tool_modifier_style;
    }
    return builtin_set_tool_modifier_style(set_id.toStdString());
}

// Keeps an override just where it differs from the command's defaults. If Ctrl+K is the default,
// changing it to Ctrl+J adds an entry, and changing it back removes the entry along with the row's
// dot and reset button. An empty list for a command that has defaults is kept, because it means
// the shortcut was cleared on purpose.
void HotkeyEditorPanel::stage_override(const QString& id, QList<QKeySequence> shortcuts) {
    const HotkeyCommand* command = registry_.find_command(id);
    if (command != nullptr && hotkey_shortcut_lists_equivalent(shortcuts, command->default_shortcuts)) {
        staged_overrides_.remove(id);
        return;
    }
    staged_overrides_.insert(id, std::move(shortcuts));
}

// Records the staged overrides in the active set after each refresh. A set of the person's own is
// updated in place. A built-in set stays as it is: if the staged map still equals it nothing
// happens, otherwise the changes move to the Custom set, after a question if that set holds
// something different.
void HotkeyEditorPanel::note_staged_change() {
    if (UserHotkeySet* set = find_user_set(active_set_id_)) {
        if (set->overrides != staged_overrides_) {
            set->overrides = staged_overrides_;
        }
        return;
    }
    const HotkeyOverrides builtin = builtin_set_overrides(active_set_id_);
    if (hotkey_override_maps_equivalent(staged_overrides_, builtin)) {
        return;
    }
    // Taken before the changes move to the Custom set, so the status text still names the built-in
    // set they started from.
    const QString name = shortcut_set_name(active_set_id_);
    const UserHotkeySet* custom = find_user_set(QStringLiteral("custom"));
    if (custom != nullptr && !hotkey_override_maps_equivalent(custom->overrides, staged_overrides_)) {
        const QMessageBox::StandardButton answer = show_warning_message(
            this, tr("Shortcut Set"),
            tr("%1 is built in and never changes, so your change goes into the Custom set, which already holds "
               "other changes. Replace them? To keep them, click Cancel and rename Custom first.")
                .arg(name),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel,
            QStringLiteral("hotkeyCustomReplaceMessageBox"));
        if (answer != QMessageBox::Ok) {
            // The refusal puts the built-in assignments back before the refresh. refresh_rows
            // calls this method again, and that inner call finds equal maps and returns without
            // asking a second time.
            staged_overrides_ = builtin;
            refresh_rows();
            return;
        }
    }
    put_staged_in_custom_set();
    show_transfer_status(
        tr("%1 is built in, so your changes are in the Custom set. Rename it to keep it as a set of your own.")
            .arg(name));
}

// Also runs on a language change, so the selected entry is remembered by its filter value and not
// by its text. On the first fill there is no value yet and "All commands" is selected.
void HotkeyEditorPanel::fill_filter_combo() {
    if (filter_combo_ == nullptr) {
        return;
    }
    // Clearing and refilling would otherwise report index changes and filter the rows several
    // times over.
    const QSignalBlocker blocker(filter_combo_);
    const QVariant remembered = filter_combo_->currentData();
    filter_combo_->clear();
    filter_combo_->addItem(tr("All commands"), static_cast<int>(All));
    filter_combo_->addItem(tr("Menu commands"), static_cast<int>(MenuCommands));
    filter_combo_->addItem(tr("Commands with shortcuts"), static_cast<int>(WithShortcuts));
    filter_combo_->addItem(tr("Tools"), static_cast<int>(Tools));
    filter_combo_->addItem(tr("Other commands"), static_cast<int>(OtherCommands));
    const int index = remembered.isValid() ? filter_combo_->findData(remembered) : -1;
    filter_combo_->setCurrentIndex(index >= 0 ? index : 0);
}

void HotkeyEditorPanel::update_search_placeholder() {
    if (search_edit_ == nullptr) {
        return;
    }
    // The same condition makes filter_rows search by key names instead of text, so the placeholder
    // tells what the field really searches.
    const bool by_keys = filter_combo_ != nullptr && filter_combo_->currentIndex() >= 0 &&
                         filter_combo_->currentData().toInt() == WithShortcuts;
    search_edit_->setPlaceholderText(by_keys ? tr("Search shortcuts...") : tr("Search commands or shortcuts..."));
}

void HotkeyEditorPanel::set_search_text(const QString& text) {
    if (search_edit_ != nullptr) {
        search_edit_->setText(text);
    }
}

// Keeps the header as wide as the list's rows. The list content has a right margin of 12, and a
// visible scroll bar takes its own width as well, so with a bar 14 pixels wide the header's margin
// becomes 26.
bool HotkeyEditorPanel::eventFilter(QObject* watched, QEvent* event) {
    if (list_scroll_ != nullptr && watched == list_scroll_->verticalScrollBar() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        const QScrollBar* bar = list_scroll_->verticalScrollBar();
        // isVisibleTo also answers correctly while the panel itself is still hidden, where
        // isVisible would be false.
        const int margin = bar->isVisibleTo(list_scroll_) ? bar->width() + 12 : 12;
        auto* header_layout = header_->layout();
        QMargins margins = header_layout->contentsMargins();
        // Setting margins triggers a new layout, so equal values are left alone.
        if (margins.right() != margin) {
            margins.setRight(margin);
            header_layout->setContentsMargins(margins);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HotkeyEditorPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    switch (event->type()) {
        case QEvent::LanguageChange:
            fill_filter_combo();
            update_search_placeholder();
            rebuild_set_combo();
            break;
        case QEvent::FontChange:
        case QEvent::StyleChange:
            fit_set_combo_width();
            break;
        default:
            break;
    }
}

// ---- Rows.

void HotkeyEditorPanel::build_rows(const QMenuBar* menu_bar) {
    // A row before its widgets exist. Gathering all of them first gives the final count for the
    // reserve below.
    struct PendingRow {
        const HotkeyCommand* command;
        QString label;
        QString category;
        int kind;
    };
    QHash<const QAction*, const HotkeyCommand*> by_action;
    for (const HotkeyCommand& command : registry_.commands()) {
        if (command.action) {
            by_action.insert(command.action.data(), &command);
        }
    }
    // Ids that already have a row. A command found in several menus is listed at its first place,
    // and the second pass skips whatever the menus covered.
    QSet<QString> shown;
    std::vector<PendingRow> pending;
    for_each_menu_bar_command(menu_bar, false, [&](QAction* action, const QString& top_title, const QStringList& path) {
        const HotkeyCommand* command = by_action.value(action, nullptr);
        // Actions that are not registered commands are skipped. Script commands are left to the
        // second pass, which lists them under their own category instead of a menu title.
        if (command == nullptr || shown.contains(command->id) || command->category == QLatin1String("scripts")) {
            return;
        }
        shown.insert(command->id);
        QStringList parts = path;
        parts.append(strip_menu_ellipsis(clean_action_text(action)));
        pending.push_back({command, parts.join(kPathSeparator), top_title, MenuCommand});
    });
    for (const HotkeyCommand& command : registry_.commands()) {
        // A command whose action is missing or gone gets no row, as its label is read from the
        // action.
        if (shown.contains(command.id) || !command.action) {
            continue;
        }
        shown.insert(command.id);
        pending.push_back({&command, strip_menu_ellipsis(clean_action_text(command.action.data())),
                           category_display_name(command.category),
                           command.category == QLatin1String("tools") ? ToolCommand : OtherCommand});
    }
    QFrame* panel = nullptr;
    // Points into pending, which no longer changes at this stage, so the pointer stays valid.
    const QString* previous_category = nullptr;
    // Room for all rows at once, so adding them does not move the ones already there.
    rows_.reserve(pending.size() + std::size(kBuiltInKeys));
    for (const PendingRow& row : pending) {
        // A new panel starts wherever the category differs from the row just before, so the order
        // of pending decides the grouping: tools, color, tools would give three panels.
        if (previous_category == nullptr || *previous_category != row.category) {
            panel = add_category_panel(row.category, false);
        }
        previous_category = &row.category;
        add_command_row(panel, *row.command, row.label).kind = row.kind;
    }
    QFrame* built_in = add_category_panel(tr("Built-in canvas keys (not editable)"), true);
    for (const FixedCanvasKey& key : kBuiltInKeys) {
        add_built_in_row(built_in, QString::fromLatin1(key.keys), tr(key.description));
    }
}

// Brings the list in line with the staged overrides: resolves the assignments, then rebuilds
// chips, notes, reset buttons and search data for each command row. Every change to
// staged_overrides_ has to be followed by this call, or the rows and the active set keep the
// earlier state.
void HotkeyEditorPanel::refresh_rows() {
    // The capture field sits in a chip layout that is emptied below, so it is let go first and
    // capture_edit_ cannot point to a discarded widget.
    end_capture_widget();
    remove_conflict_banner();
    resolution_ = resolve_hotkey_assignments(registry_.commands(), staged_overrides_);

    QHash<QString, QStringList> notes;
    // One command can lose several shortcuts, so its notes are collected in a list and joined with
    // spaces.
    for (const HotkeySuppression& suppression : resolution_.suppressed) {
        notes[suppression.command_id].append(
            tr("%1 is assigned to %2.")
                .arg(suppression.shortcut.toString(QKeySequence::NativeText), display_label(suppression.holder_id)));
    }

    for (Row& row : rows_) {
        if (row.command == nullptr) {
            continue;
        }
        const QString& id = row.command->id;
        const bool marked = staged_overrides_.contains(id);
        // The name label shows rich text, so a label with "&" or "<" has to be escaped before the
        // dot's markup is added.
        QString text = row.label.toHtmlEscaped();
        if (marked) {
            text.prepend(QStringLiteral("<span style=\"color:@accent_border_bright;\">&#9679;</span> "));
        }
        set_themed_label_text(*row.name_label, text);
        // Measured on the plain label, as the escaped text with its markup would come out far too
        // wide.
        row.name_label->setWordWrap(QFontMetrics(row.name_label->font()).horizontalAdvance(row.label) > kWrapWidth);

        row.reset_button->setVisible(marked);
        const QString defaults = hotkey_shortcuts_to_storage(row.command->default_shortcuts)
                                     .replace(kStorageSeparator, QStringLiteral(", "));
        row.reset_button->setToolTip(defaults.isEmpty() ? tr("Reset to default (no shortcut)")
                                                        : tr("Reset to default (%1)").arg(defaults));

        // takeAt hands over the layout item but leaves the widget with its parent, so the two are
        // disposed of separately.
        while (QLayoutItem* item = row.chip_layout->takeAt(0)) {
            if (QWidget* chip = item->widget()) {
                discard_widget(chip);
            }
            delete item;
        }

        const QList<QKeySequence> effective = resolution_.assignments.value(id);
        row.key_tokens.clear();
        QStringList shortcut_texts;
        for (int i = 0; i < effective.size(); ++i) {
            const QKeySequence& shortcut = effective.at(i);
            const QString native = shortcut.toString(QKeySequence::NativeText);
            shortcut_texts << native << shortcut.toString(QKeySequence::PortableText);
            // A sequence can have up to four presses. Each gets its own token list, so for Ctrl+K,
            // Ctrl+C the query "ctrl c" matches the second press, while "k c" matches neither.
            for (int press = 0; press < shortcut.count(); ++press) {
                row.key_tokens.append(key_press_tokens(shortcut[press]));
            }
            auto* chip = new QPushButton(native, row.chip_area);
            chip->setObjectName(QStringLiteral("hotkeyChip.%1.%2").arg(id).arg(i));
            chip->setProperty("hotkeyChip", true);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setFocusPolicy(Qt::NoFocus);
            chip->setToolTip(tr("Click to change this shortcut"));
            // The index is the slot in the resolved list that the capture handlers read. It stays
            // right because each change to the list rebuilds the chips.
            connect(chip, &QPushButton::clicked, this, [this, id, i] { begin_capture(id, i); });
            row.chip_layout->addWidget(chip);
        }
        if (effective.isEmpty()) {
            auto* chip = new QPushButton(tr("Click to assign"), row.chip_area);
            chip->setObjectName(QStringLiteral("hotkeyAssignChip.") + id);
            chip->setProperty("hotkeyChip", true);
            chip->setProperty("hotkeyChipUnbound", true);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setFocusPolicy(Qt::NoFocus);
            // Slot -1 lies outside any list, so assign_sequence appends the new shortcut.
            connect(chip, &QPushButton::clicked, this, [this, id] { begin_capture(id, -1); });
            row.chip_layout->addWidget(chip);
        }

        const QStringList row_notes = notes.value(id);
        row.note_label->setText(row_notes.join(u' '));
        row.note_label->setVisible(!row_notes.isEmpty());

        // Holds the panel title too, so typing a menu name finds all commands under it. It is
        // lower-case throughout because filter_rows lowers the query.
        row.search_text =
            (row.label + u' ' + panel_titles_.value(row.panel) + u' ' + shortcut_texts.join(u' ')).toLower();
    }

    // Filtering needs the search texts and tokens just rebuilt. note_staged_change may move the
    // changes to another set or refresh again, so the set combo is rebuilt after it.
    filter_rows();
    note_staged_change();
    rebuild_set_combo();
}

QFrame* HotkeyEditorPanel::add_category_panel(const QString& title, bool dim) {
    auto* panel = new QFrame(list_layout_->parentWidget());
    panel->setProperty("preferencesPanel", true);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 8, 12, 6);
    layout->setSpacing(0);
    auto* title_label = new QLabel(title, panel);
    title_label->setProperty("hotkeyCategoryGap", true);
    title_label->setProperty(dim ? "hotkeyDim" : "hotkeyCategoryHeader", true);
    layout->addWidget(title_label);
    list_layout_->addWidget(panel);
    // Kept by panel so that refresh_rows can add the title to the search text of the panel's rows.
    panel_titles_.insert(panel, title);
    return panel;
}

// Builds the fixed part of a row; chips, name text and notes come from refresh_rows. The returned
// reference points into rows_, so it is for immediate use, before another row is added.
HotkeyEditorPanel::Row& HotkeyEditorPanel::add_command_row(QFrame* panel, const HotkeyCommand& command,
                                                           const QString& label) {
    Row row;
    // The row keeps a pointer and no copy, so the registry's command has to stay in place as long
    // as the row exists.
    row.command = &command;
    row.panel = panel;
    row.label = label;
    row.widget = new QWidget(panel);
    row.widget->setObjectName(QStringLiteral("hotkeyRow.") + command.id);
    row.widget->setProperty("hotkeyRow", true);
    // Lets a plain widget paint what the style sheet asks for, here the line below the row.
    row.widget->setAttribute(Qt::WA_StyledBackground);
    auto* grid = new QGridLayout(row.widget);
    grid->setContentsMargins(8, 5, 0, 5);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);
    grid->setColumnStretch(0, 1);

    row.name_label = new QLabel(row.widget);
    row.name_label->setTextFormat(Qt::RichText);
    grid->addWidget(row.name_label, 0, 0);

    row.chip_area = new QWidget(row.widget);
    row.chip_layout = new QHBoxLayout(row.chip_area);
    row.chip_layout->setContentsMargins(0, 0, 0, 0);
    row.chip_layout->setSpacing(6);
    grid->addWidget(row.chip_area, 0, 1, Qt::AlignRight | Qt::AlignVCenter);

    row.reset_button = new QToolButton(row.widget);
    row.reset_button->setObjectName(QStringLiteral("hotkeyRowReset.") + command.id);
    row.reset_button->setProperty("hotkeyReset", true);
    row.reset_button->setText(QString(QChar(0x21BA)));
    row.reset_button->setCursor(Qt::PointingHandCursor);
    grid->addWidget(row.reset_button, 0, 2);
    const QString id = command.id;
    connect(row.reset_button, &QToolButton::clicked, this, [this, id] {
        // Dropping the override brings the default shortcuts back. The refresh waits until the
        // button's click has been delivered.
        QTimer::singleShot(0, this, [this, id] {
            staged_overrides_.remove(id);
            refresh_rows();
        });
    });

    row.note_label = new QLabel(row.widget);
    row.note_label->setObjectName(QStringLiteral("hotkeyRowNote.") + command.id);
    row.note_label->setProperty("hotkeyNote", true);
    row.note_label->setWordWrap(true);
    row.note_label->hide();
    // The note takes grid row 1 across all three columns; row 2 stays free for the conflict
    // banner.
    grid->addWidget(row.note_label, 1, 0, 1, 3);

    panel->layout()->addWidget(row.widget);
    rows_.push_back(std::move(row));
    return rows_.back();
}

// Adds a row without a command, so refresh_rows and find_row pass over it. Its search text and key
// tokens are therefore set here once, and it has no chips, reset button or note.
void HotkeyEditorPanel::add_built_in_row(QFrame* panel, const QString& keys, const QString& description) {
    Row row;
    row.panel = panel;
    row.label = description;
    row.widget = new QWidget(panel);
    row.widget->setProperty("hotkeyRow", true);
    row.widget->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(row.widget);
    layout->setContentsMargins(8, 5, 0, 5);
    layout->setSpacing(8);
    row.name_label = new QLabel(description, row.widget);
    row.name_label->setProperty("hotkeyDim", true);
    row.name_label->setWordWrap(QFontMetrics(row.name_label->font()).horizontalAdvance(description) > kWrapWidth);
    layout->addWidget(row.name_label, 1);
    auto* keys_label = new QLabel(keys, row.widget);
    keys_label->setProperty("hotkeyFixedChip", true);
    layout->addWidget(keys_label, 0, Qt::AlignRight);
    row.search_text = (description + u' ' + keys).toLower();
    row.kind = BuiltInKey;
    row.key_tokens = built_in_key_tokens(keys);
    panel->layout()->addWidget(row.widget);
    rows_.push_back(std::move(row));
}

// Names the panels of commands that no menu row covers. An unknown category falls under "Other".
QString HotkeyEditorPanel::category_display_name(const QString& category) {
    if (category == QLatin1String("channels")) {
        return tr("Channels");
    }
    if (category == QLatin1String("scripts")) {
        return tr("Scripts");
    }
    if (category == QLatin1String("tools")) {
        return tr("Tools");
    }
    if (category == QLatin1String("color")) {
        return tr("Color");
    }
    if (category == QLatin1String("brush")) {
        return tr("Brush");
    }
    return tr("Other");
}

QString HotkeyEditorPanel::display_label(const QString& id) const {
    for (const Row& row : rows_) {
        if (row.command != nullptr && row.command->id == id) {
            return row.label;
        }
    }
    // A command without a row is shown by its id, so a note or banner still names the holder.
    return id;
}

// ---- Filtering.

HotkeyEditorPanel::ListFilter HotkeyEditorPanel::list_filter() const {
    if (filter_combo_ == nullptr || filter_combo_->currentIndex() < 0) {
        return All;
    }
    return static_cast<ListFilter>(filter_combo_->currentData().toInt());
}

// Decides by kind of row alone; the search text is checked separately. Built-in key rows pass
// under "All commands" and "Commands with shortcuts" and nowhere else.
bool HotkeyEditorPanel::row_matches_filter(const Row& row, ListFilter filter) const {
    switch (filter) {
        case MenuCommands:
            return row.kind == MenuCommand;
        case WithShortcuts:
            // Built-in rows have fixed keys and always pass. Commands are judged by their resolved
            // shortcuts, the same ones the chips show.
            return row.command == nullptr || !resolution_.assignments.value(row.command->id).isEmpty();
        case Tools:
            // Goes by category and not by row kind, so a tool that also stands in a menu is listed
            // under both filters.
            return row.command != nullptr && row.command->category == QLatin1String("tools");
        case OtherCommands:
            return row.kind == OtherCommand;
        default:
            return true;
    }
}

// Shows the rows that pass both the search and the filter, and hides a panel when none of its rows
// is left. Under "Commands with shortcuts" the query is read as key names; otherwise it is looked
// for as one piece of text, so "new layer" needs those words side by side.
void HotkeyEditorPanel::filter_rows() {
    const QString query = search_edit_ != nullptr ? search_edit_->text().trimmed().toLower() : QString();
    const ListFilter filter = list_filter();
    const bool by_keys = filter == WithShortcuts;
    const QStringList query_tokens = by_keys ? hotkey_query_tokens(query) : QStringList();
    QHash<QFrame*, bool> panel_visible;
    for (const Row& row : rows_) {
        bool text_passes = query.isEmpty();
        if (!text_passes) {
            if (by_keys) {
                // All query tokens have to match within one key press, or within one alternative
                // of a built-in row.
                text_passes = std::any_of(row.key_tokens.begin(), row.key_tokens.end(), [&](const QStringList& tokens) {
                    return hotkey_tokens_match(tokens, query_tokens);
                });
            } else {
                text_passes = row.search_text.contains(query);
            }
        }
        const bool visible = text_passes && row_matches_filter(row, filter);
        row.widget->setVisible(visible);
        // The entry is created as false, so a panel whose rows all fail is still in the map and
        // gets hidden below.
        bool& flag = panel_visible[row.panel];
        flag = flag || visible;
    }
    for (auto it = panel_visible.cbegin(); it != panel_visible.cend(); ++it) {
        it.key()->setVisible(it.value());
    }
}

}  // namespace velmor::ui
