// Command registry: registration, conflict resolution, stored overrides and
// the tooltips that show the effective keys.

#include "ui/window/hotkey_registry.h"

#include <QAction>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "ui/canvas/canvas_tool.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

constexpr char kTooltipDetailProperty[] = "velmor.tooltipDetail";

QList<QKeySequence> without_empty(QList<QKeySequence> shortcuts) {
    shortcuts.removeIf([](const QKeySequence& sequence) { return sequence.isEmpty(); });
    return shortcuts;
}

// Text that names no key parses to Key_unknown rather than to nothing.
bool has_unknown_key(const QKeySequence& sequence) {
    for (int i = 0; i < sequence.count(); ++i) {
        if (sequence[i].key() == Qt::Key_unknown) {
            return true;
        }
    }
    return false;
}

QStringList portable_texts(const QList<QKeySequence>& shortcuts) {
    QStringList texts;
    for (const QKeySequence& sequence : shortcuts) {
        if (!sequence.isEmpty()) {
            texts << sequence.toString(QKeySequence::PortableText);
        }
    }
    return texts;
}

QStringList sorted_portable_strings(const QList<QKeySequence>& shortcuts) {
    QStringList texts = portable_texts(shortcuts);
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Reserved keys stay with the canvas and dialogs, even when stored or handed in.
QList<QKeySequence> without_reserved(QList<QKeySequence> shortcuts, const std::vector<HotkeyCommand>& commands) {
    shortcuts.removeIf([&commands](const QKeySequence& sequence) {
        if (!is_reserved_binding_sequence(sequence)) {
            return false;
        }
        // Over an empty command list `none_of` is true, so without commands every reserved
        // sequence is removed.
        return std::none_of(commands.begin(), commands.end(), [&sequence](const HotkeyCommand& command) {
            return command.default_shortcuts.contains(sequence);
        });
    });
    return shortcuts;
}

// Grants each wanted sequence to the first command that asks for it and records later requests as
// suppressed, together with the holder's id. Priority therefore comes purely from the order in
// which the resolver makes these calls.
void claim(const QString& id, const QList<QKeySequence>& wanted, QHash<QKeySequence, QString>& claims,
           HotkeyResolution& result) {
    QList<QKeySequence> granted;
    for (const QKeySequence& sequence : wanted) {
        if (sequence.isEmpty()) {
            continue;
        }
        const auto holder = claims.constFind(sequence);
        if (holder != claims.constEnd() && !holder.value().isEmpty()) {
            result.suppressed.push_back(HotkeySuppression{id, sequence, holder.value()});
            continue;
        }
        // Inserting can rehash the table, so `holder` must not be used from here on.
        claims.insert(sequence, id);
        granted.append(sequence);
    }
    // Stored even when nothing was granted, so a command that lost all its keys still has an
    // entry, an empty one.
    result.assignments.insert(id, granted);
}

}  // namespace

// Overrides are loaded before any command is registered, so they are kept by id alone and take
// effect once a command with that id turns up and the assignments are applied.
HotkeyRegistry::HotkeyRegistry() { load_overrides(); }

void HotkeyRegistry::load_overrides() {
    overrides_.clear();
    QSettings settings = app_settings();
    settings.beginGroup(QLatin1String(kHotkeysSettingsGroup));
    const std::vector<HotkeyCommand> none;
    for (const QString& key : settings.childKeys()) {
        // `childKeys` lists only the direct keys of the group, which is why ids are stored with
        // their slashes escaped and decoded again here.
        overrides_.insert(hotkey_id_from_settings_key(key),
                          without_reserved(hotkey_shortcuts_from_storage(settings.value(key).toString()), none));
    }
    settings.endGroup();
}

// A null action or an empty id is ignored without an error. Registration order matters, since
// among commands of equal standing the earlier one wins a contested key. The action gets its
// shortcuts only when `apply_to_actions` runs.
void HotkeyRegistry::register_command(QAction* action, QString id, QList<QKeySequence> default_shortcuts,
                                      QString category) {
    if (action == nullptr || id.isEmpty()) {
        return;
    }
    if (find_command(id) != nullptr) {
        throw std::logic_error("Duplicate hotkey command id: " + id.toStdString());
    }
    commands_.push_back(
        HotkeyCommand{std::move(id), std::move(category), QPointer<QAction>(action), without_empty(std::move(default_shortcuts))});
}

// The pointer is good only until commands are registered or unregistered, as both can move the
// elements.
const HotkeyCommand* HotkeyRegistry::find_command(const QString& id) const {
    const auto found =
        std::find_if(commands_.begin(), commands_.end(), [&id](const HotkeyCommand& command) { return command.id == id; });
    return found == commands_.end() ? nullptr : &*found;
}

// The override for this id stays in `overrides_`, so registering the id again picks it up. Other
// commands receive the freed keys only at the next `apply_to_actions`.
void HotkeyRegistry::unregister_command(const QString& id) {
    std::erase_if(commands_, [&id](const HotkeyCommand& command) { return command.id == id; });
}

// Changes the stored defaults only; the actions keep their old keys until `apply_to_actions` is
// called. An unknown id changes nothing.
void HotkeyRegistry::set_default_shortcuts(const QString& id, QList<QKeySequence> shortcuts) {
    for (HotkeyCommand& command : commands_) {
        if (command.id == id) {
            command.default_shortcuts = without_empty(shortcuts);
        }
    }
}

HotkeyResolution HotkeyRegistry::resolution() const { return resolve_hotkey_assignments(commands_, overrides_); }

// Replaces all overrides, saves them and updates the actions. Commands must be registered
// beforehand: an override for an unknown id is dropped here, and saving then rewrites the settings
// without it.
void HotkeyRegistry::apply_overrides(HotkeyOverrides overrides) {
    for (auto entry = overrides.begin(); entry != overrides.end();) {
        const HotkeyCommand* command = find_command(entry.key());
        if (command != nullptr) {
            entry.value() = without_reserved(entry.value(), commands_);
        }
        // Compared after the reserved keys are gone, so a list that matches the defaults only once
        // filtered is dropped too. Without an override the command follows later changes to its
        // defaults. The null test has to come first, because the comparison dereferences
        // `command`.
        if (command == nullptr || hotkey_shortcut_lists_equivalent(entry.value(), command->default_shortcuts)) {
            // `erase` already returns the next entry, so only the other branch advances.
            entry = overrides.erase(entry);
        } else {
            ++entry;
        }
    }
    // Must precede the two calls below, which both read `overrides_`.
    overrides_ = std::move(overrides);
    persist_overrides();
    apply_to_actions();
}

void HotkeyRegistry::persist_overrides() const {
    QSettings settings = app_settings();
    // Clearing the whole group first removes the keys of overrides that no longer exist; otherwise
    // the next load would bring them back.
    settings.remove(QLatin1String(kHotkeysSettingsGroup));
    settings.beginGroup(QLatin1String(kHotkeysSettingsGroup));
    for (auto entry = overrides_.constBegin(); entry != overrides_.constEnd(); ++entry) {
        settings.setValue(hotkey_settings_key(entry.key()), hotkey_shortcuts_to_storage(entry.value()));
    }
    settings.endGroup();
}

void HotkeyRegistry::apply_to_actions() {
    const HotkeyResolution resolved = resolution();
    for (const HotkeyCommand& command : commands_) {
        // The pointer turns null when the action is destroyed, but the command goes on claiming
        // its keys in the resolution until it is unregistered.
        if (command.action.isNull()) {
            continue;
        }
        command.action->setShortcuts(resolved.assignments.value(command.id));
        command.action->setShortcutContext(Qt::ApplicationShortcut);
        // Has to follow `setShortcuts`, because the tooltip text is built from the action's
        // current shortcuts.
        refresh_action_tooltip(command.action.data());
    }
}

// Two passes let an override beat a default whatever the registration order. If A is registered
// first with Ctrl+K as its default and B has an override of Ctrl+K, B gets the key, A ends up with
// an empty list, and the suppression names A as the loser and B as the holder. Within one pass the
// earlier command wins.
HotkeyResolution resolve_hotkey_assignments(const std::vector<HotkeyCommand>& commands,
                                            const HotkeyOverrides& overrides) {
    HotkeyResolution result;
    QHash<QKeySequence, QString> claims;
    for (const HotkeyCommand& command : commands) {
        const auto entry = overrides.constFind(command.id);
        if (entry != overrides.constEnd()) {
            claim(command.id, entry.value(), claims, result);
        }
    }
    for (const HotkeyCommand& command : commands) {
        // Tests for the presence of an override, not for granted keys: a command with an empty
        // override, or one whose override lost every key, does not fall back to its defaults.
        if (!overrides.contains(command.id)) {
            claim(command.id, command.default_shortcuts, claims, result);
        }
    }
    return result;
}

// A newline separates the sequences because portable text can itself contain commas, as in
// "Ctrl+K, Ctrl+C". An empty list becomes an empty text, which `hotkey_shortcuts_from_storage`
// turns back into an empty list.
QString hotkey_shortcuts_to_storage(const QList<QKeySequence>& shortcuts) {
    return portable_texts(shortcuts).join(kStorageSeparator);
}

QList<QKeySequence> hotkey_shortcuts_from_storage(const QString& text) {
    QList<QKeySequence> shortcuts;
    for (const QString& part : text.split(kStorageSeparator, Qt::SkipEmptyParts)) {
        const QKeySequence sequence = QKeySequence::fromString(part.trimmed(), QKeySequence::PortableText);
        if (!sequence.isEmpty() && !has_unknown_key(sequence) && !shortcuts.contains(sequence)) {
            shortcuts.append(sequence);
        }
    }
    return shortcuts;
}

// Sorting makes order irrelevant but not repetition: Ctrl+A, Ctrl+B equals Ctrl+B, Ctrl+A, while
// Ctrl+A alone differs from Ctrl+A listed twice.
bool hotkey_shortcut_lists_equivalent(const QList<QKeySequence>& a, const QList<QKeySequence>& b) {
    return sorted_portable_strings(a) == sorted_portable_strings(b);
}

QString hotkey_settings_key(const QString& id) {
    QString key;
    key.reserve(id.size());
    for (const QChar c : id) {
        // The percent sign is escaped as well, so that an id which already contains "%2F" is not
        // decoded to a slash: "a%2Fb" is stored as "a%252Fb".
        if (c == u'%') {
            key += QLatin1String("%25");
        } else if (c == u'/') {
            key += QLatin1String("%2F");
        } else if (c == u'\\') {
            key += QLatin1String("%5C");
        } else {
            key += c;
        }
    }
    return key;
}

// Decodes in one pass from left to right and never looks at its own output again. For "%252F" the
// first three characters give "%", then "2F" is copied, which restores "%2F". A percent sign that
// starts none of the three codes is copied as it is.
QString hotkey_id_from_settings_key(const QString& key) {
    QString id;
    id.reserve(key.size());
    for (qsizetype i = 0; i < key.size(); ++i) {
        // Near the end the view is shorter than three characters, matches no code and falls
        // through to the plain copy.
        const QStringView code = QStringView(key).mid(i, 3);
        if (code.compare(QLatin1String("%25"), Qt::CaseInsensitive) == 0) {
            id += u'%';
        } else if (code.compare(QLatin1String("%2F"), Qt::CaseInsensitive) == 0) {
            id += u'/';
        } else if (code.compare(QLatin1String("%5C"), Qt::CaseInsensitive) == 0) {
            id += u'\\';
        } else {
            id += key.at(i);
            continue;
        }
        // Skips two of the three characters; the loop's own increment takes the third.
        i += 2;
    }
    return id;
}

QString clean_action_text(const QAction* action) {
    if (action == nullptr) {
        return {};
    }
    QString text = action->text();
    if (!text.isEmpty() && text.contains(QChar(0x2067))) {
        static const QRegularExpression bracketed_accelerator(QStringLiteral("\\s*\\(&[A-Za-z0-9]\\)"));
        text.remove(bracketed_accelerator);
    }
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A single "&" marks the mnemonic and is dropped, a doubled one stands for a literal
        // ampersand: "Save && E&xit" becomes "Save & Exit".
        if (text.at(i) == u'&') {
            if (i + 1 < text.size() && text.at(i + 1) == u'&') {
                clean += u'&';
                ++i;
            }
            continue;
        }
        clean += text.at(i);
    }
    return clean.trimmed();
}

QString action_shortcut_text(const QAction* action) {
    if (action == nullptr) {
        return {};
    }
    QStringList texts;
    for (const QKeySequence& sequence : action->shortcuts()) {
        if (!sequence.isEmpty()) {
            // Native text is for display only; storage uses the portable form, which does not vary
            // with platform or language.
            texts << sequence.toString(QKeySequence::NativeText);
        }
    }
    return texts.join(QLatin1String(", "));
}

void refresh_action_tooltip(QAction* action) {
    if (action == nullptr || action->isSeparator()) {
        return;
    }
    const QString text = clean_action_text(action);
    // An icon-only action keeps the tooltip its owner wrote.
    if (text.isEmpty()) {
        return;
    }
    const QString keys = action_shortcut_text(action);
    // Passing both arguments in one `arg` call keeps a "%2" inside the action's text from being
    // replaced by the keys.
    QString tooltip = keys.isEmpty() ? text : QCoreApplication::translate("QObject", "%1 (%2)").arg(text, keys);
    // The property holds the untranslated source text, which serves as the lookup key for the
    // translation. The tooltip is rebuilt from it on each call, so repeated refreshes do not pile
    // up.
    const QByteArray detail = action->property(kTooltipDetailProperty).toString().toUtf8();
    if (!detail.isEmpty()) {
        tooltip += u'\n';
        const QString translated = QCoreApplication::translate("velmor::ui::MainWindow", detail.constData());
        // A tool's own placeholders ("%SUBTRACT_KEY%" …) follow its modifier style.
        const QVariant tool_id = action->property("toolPaletteToolId");
        // The property only marks the action as a tool; the tool itself comes from `data()`, which
        // must therefore hold the `CanvasTool` value as an int.
        tooltip += tool_id.isValid() ? resolve_tool_modifier_names(translated, static_cast<CanvasTool>(action->data().toInt()))
                                     : resolve_modifier_names(translated);
    }
    action->setToolTip(tooltip);
}

bool is_reserved_binding_key(int key, Qt::KeyboardModifiers modifiers) {
    // With Ctrl, Alt or Meta held only Escape stays reserved, so Ctrl+Left can be bound. Shift is
    // not part of this test, so Shift+Left goes on to the list below and is reserved.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return key == Qt::Key_Escape;
    }
    switch (key) {
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Backspace:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_Space: return true;
        default: break;
    }
    // Digits are reserved only without Shift: 5 is, Shift+5 is not.
    return key >= Qt::Key_0 && key <= Qt::Key_9 && !(modifiers & Qt::ShiftModifier);
}

bool is_reserved_binding_sequence(const QKeySequence& sequence) {
    // Empty sequences and those of several chords count as not reserved, even if one of the chords
    // would be reserved alone.
    if (sequence.count() != 1) {
        return false;
    }
    const QKeyCombination combination = sequence[0];
    return is_reserved_binding_key(static_cast<int>(combination.key()),
                                   combination.keyboardModifiers() & ~Qt::KeypadModifier);
}

}  // namespace velmor::ui
