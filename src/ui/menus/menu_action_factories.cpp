/*
 * Builds menu actions of a few fixed kinds and connects each one to its command. A command runs in
 * one of two ways: a function given by the caller is called directly, or the entry's key goes to
 * run_menu_command, which finds the handler. Most kinds also register a hotkey id and end by
 * joining the window's document actions; Layer Style entries do neither and join the window's
 * effect list instead. The remaining functions work on finished menus and texts, and an event
 * filter supplies tooltips for disabled entries.
 */
#include "ui/menus/menu_action_factories.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

#include <utility>

#include "ui/dialogs/translation_binding.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/shell/procedural_icons.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/theme_icons.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Translates for display now; callers also bind the same source for later changes of language.
// Where no translation exists, Qt returns the source text itself.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate(kDefaultTranslationContext, text);
}

// The entry's command goes through the handler table, so an entry whose
// command is not built yet says so instead of doing nothing.
void connect_to_table(MainWindow& window, QAction* action, QString key) {
    // The window is the context object, so the connection ends with it. The lambda owns the key,
    // which may be a command id, a filter id or an object name.
    QObject::connect(action, &QAction::triggered, &window, [&window, action, key = std::move(key)](bool on) {
        run_menu_command(window, key.toStdString(), on, action);
    });
}

}  // namespace

void bind_translated_status_tip(QObject* object, const char* status_tip) {
    if (object == nullptr) {
        return;
    }
    // Only stores the sources. The caller has to run apply_bound_translation afterwards, as
    // add_command_action does, for the tip to appear.
    object->setProperty(kTranslationContextProperty, QString::fromLatin1(kDefaultTranslationContext));
    object->setProperty(kTranslationStatusTipProperty,
                        status_tip == nullptr ? QString() : QString::fromLatin1(status_tip));
}

void exclude_submenus_from_native_menu_roles(QMenu* menu) {
    if (menu == nullptr) {
        return;
    }
    for (QAction* action : menu->actions()) {
        // Only entries that open a submenu are changed. Plain entries keep their role, which is
        // what leaves PreferencesRole and QuitRole working.
        if (auto* submenu = action->menu<QMenu*>()) {
            action->setMenuRole(QAction::NoRole);
            exclude_submenus_from_native_menu_roles(submenu);
        }
    }
}

QString escape_qaction_ampersands(const QString& text) {
    QString escaped = text;
    // "Cut & Fill" becomes "Cut && Fill", which Qt draws with a single ampersand. Escaping the
    // result again would show two, so apply this once.
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    return escaped;
}

QAction* add_command_action(MainWindow& window, QMenu* menu, const char* text, const char* object_name,
                            const char* command_id, const char* status_tip, std::function<void()> handler,
                            bool channel_view_blocked) {
    // The menu must not be null: it is used without a test and becomes the action's parent.
    auto* action = new QAction(menu);
    menu->addAction(action);
    action->setObjectName(QLatin1String(object_name));
    action->setMenuRole(QAction::NoRole);
    action->setProperty(kChannelViewBlockedProperty, channel_view_blocked);
    bind_action_text(action, text);
    bind_translated_status_tip(action, status_tip);
    // The action was made without text, so text and tip both have to be bound before this call.
    apply_bound_translation(action);
    window.register_hotkey(action, QString::fromLatin1(command_id), QKeySequence(), QString());
    // Calling an empty std::function throws, so without a handler nothing is connected and the
    // entry does nothing when chosen.
    if (handler) {
        QObject::connect(action, &QAction::triggered, &window, [handler = std::move(handler)] { handler(); });
    }
    window.register_document_action(action);
    return action;
}

QAction* make_checkable_command_action(MainWindow& window, const char* text, const char* object_name,
                                       std::function<void(bool)> handler) {
    auto* action = new QAction(translated(text), &window);
    action->setObjectName(QLatin1String(object_name));
    bind_action_text(action, text);
    action->setMenuRole(QAction::NoRole);
    action->setCheckable(true);
    if (handler) {
        // Listens to triggered rather than toggled: setChecked from code moves the check mark
        // without running the handler.
        QObject::connect(action, &QAction::triggered, &window,
                         [handler = std::move(handler)](bool on) { handler(on); });
    }
    window.register_document_action(action);
    return action;
}

QAction* add_layer_style_effect_action(MainWindow& window, QMenu* menu, const char* text, const char* object_name,
                                       std::optional<LayerStyleEffect> effect) {
    auto* action = new QAction(menu);
    menu->addAction(action);
    action->setObjectName(QLatin1String(object_name));
    bind_action_text(action, text);
    action->setMenuRole(QAction::NoRole);
    // Stores -1 when there is no effect, so a reader has to test for it before casting back to
    // LayerStyleEffect.
    action->setProperty(kLayerStylePageEffectProperty, effect.has_value() ? static_cast<int>(*effect) : -1);
    // The object name is the command key here, so renaming the object also changes which command
    // is looked up.
    connect_to_table(window, action, QLatin1String(object_name));
    window.add_layer_style_effect_action(action);
    return action;
}

QAction* add_bit_depth_action(MainWindow& window, QMenu* mode_menu, QActionGroup* group, const char* text,
                              const char* object_name, const char* command_id, BitDepth /*depth*/) {
    QAction* action = mode_menu->addAction(translated(text));
    bind_action_text(action, text);
    action->setObjectName(QLatin1String(object_name));
    action->setCheckable(true);
    // The group makes the entries exclude one another; with a null group each entry is checked on
    // its own.
    if (group != nullptr) {
        group->addAction(action);
    }
    window.register_hotkey(action, QString::fromLatin1(command_id), QKeySequence(), QString());
    // The table entry of the id holds the depth.
    connect_to_table(window, action, QString::fromLatin1(command_id));
    window.register_document_action(action);
    return action;
}

QAction* add_adjustment_filter_action(MainWindow& window, QMenu* menu, const char* text, const char* object_name,
                                      const char* filter_id, const QKeySequence& default_keys) {
    QAction* action = menu->addAction(translated(text));
    bind_action_text(action, text);
    action->setObjectName(QLatin1String(object_name));
    // The letters come from the text as already translated, so the icon follows the language in
    // use when the menu is built.
    action->setIcon(simple_icon(letter_icon_text(action->text())));
    window.register_hotkey(action, QString::fromLatin1(filter_id), default_keys, QString());
    // One id serves as hotkey id, as this property and as command key, so the three have to change
    // together.
    action->setProperty(kFilterIdentifierProperty, QString::fromLatin1(filter_id));
    connect_to_table(window, action, QString::fromLatin1(filter_id));
    window.register_document_action(action);
    return action;
}

QAction* add_adjustment_dialog_action(MainWindow& window, QMenu* menu, const char* text, const char* object_name,
                                      const char* command_id, const char* icon_text,
                                      std::function<void()> command, const QKeySequence& default_keys) {
    QAction* action = menu->addAction(translated(text));
    bind_action_text(action, text);
    action->setObjectName(QLatin1String(object_name));
    // A null or empty icon text leaves the entry without an icon.
    if (icon_text != nullptr && *icon_text != '\0') {
        action->setIcon(simple_icon(QLatin1String(icon_text)));
    }
    window.register_hotkey(action, QString::fromLatin1(command_id), default_keys, QString());
    // A given function replaces the handler table entirely. Without one, command_id has to be a
    // key that run_menu_command knows.
    if (command) {
        QObject::connect(action, &QAction::triggered, &window, [command = std::move(command)] { command(); });
    } else {
        connect_to_table(window, action, QString::fromLatin1(command_id));
    }
    window.register_document_action(action);
    return action;
}

ActionToolTipFilter::ActionToolTipFilter(QMenu* menu, QAction* action)
    : QObject(menu), action_(action), menu_(menu) {
    // With a null menu nothing is installed, so eventFilter isn't called and menu_ isn't used.
    if (menu_ != nullptr) {
        menu_->installEventFilter(this);
    }
}

bool ActionToolTipFilter::eventFilter(QObject* watched, QEvent* event) {
    // The action can be deleted before the menu; its QPointer then turns null and the event passes
    // on.
    if (watched != menu_ || event->type() != QEvent::ToolTip || action_.isNull()) {
        return QObject::eventFilter(watched, event);
    }
    const auto* help = static_cast<QHelpEvent*>(event);
    // The event's position is in the menu's own coordinates, which actionAt expects. An enabled
    // entry falls through to the normal handling.
    if (menu_->actionAt(help->pos()) == action_.data() && !action_->isEnabled()) {
        QToolTip::showText(help->globalPos(), action_->toolTip(), menu_, QRect());
        // Returning true ends the event here, so the menu doesn't handle it a second time.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace velmor::ui
