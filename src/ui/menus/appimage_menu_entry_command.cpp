/*
 * Adds, removes and offers the AppImage's applications menu entry, and keeps the Help action and
 * an offer bar in step with its state. At start-up a missing entry can lead to a delayed offer,
 * while an installed one is refreshed. Accepting the offer and toggling both end in
 * set_appimage_menu_entry, which then updates the action. The state is not cached here but
 * resolved again when needed, and an open offer is known only by its object name. While the bar is
 * up, the workspace splitter sits inside a holder widget, and closing has to make it the central
 * widget again.
 */
#include "ui/menus/appimage_menu_entry_command.h"

#include "ui/dialogs/translation_binding.h"
#include "ui/shell/appimage_menu_entry.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"
#include "ui/window/hotkey_registry.h"
#include "ui/window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace velmor::ui {

namespace {

// Free functions have no class context for translation, so the file's strings share this fixed
// one.
QString tr(const char* text) {
    return QCoreApplication::translate("AppImageMenuEntry", text);
}

constexpr int kStartupOfferDelayMs = 2000;

// A bar with this name in the window's tree is the sole record that an offer is open. Closing
// clears the name, so the lookup returns null even before the bar is deleted.
QFrame* offer_bar(MainWindow& window) {
    return window.findChild<QFrame*>(QStringLiteral("appImageMenuEntryOfferBar"));
}

// The search is recursive, so the splitter is found both as the central widget and one level down
// inside the offer's holder.
QSplitter* workspace_splitter(MainWindow& window) {
    return window.findChild<QSplitter*>(QStringLiteral("workspaceSplitter"));
}

QPushButton* offer_button(QWidget& bar, const char* text, const char* name) {
    auto* button = new QPushButton(&bar);
    button->setObjectName(QString::fromLatin1(name));
    bind_widget_text(button, text);
    return button;
}

}  // namespace

void refresh_appimage_menu_entry_action(MainWindow& window) {
    auto* action = window.findChild<QAction*>(QStringLiteral("helpAppImageMenuEntryAction"));
    if (action == nullptr) {
        return;
    }
    const AppImageMenuEntryState state = appimage_menu_entry_state(resolve_appimage_menu_entry_paths());
    // Once the entry exists or cannot be added, an open offer has nothing left to offer. Closing
    // is harmless when no bar is up.
    if (state != AppImageMenuEntryState::NotInstalled) {
        close_appimage_menu_entry_offer(window);
    }
    // ProvidedElsewhere, for example, leaves the action visible but disabled, with the "Add" text
    // and a detail that explains why. Unavailable hides it altogether.
    action->setVisible(state != AppImageMenuEntryState::Unavailable);
    action->setEnabled(state == AppImageMenuEntryState::NotInstalled || state == AppImageMenuEntryState::Installed);
    action->setText(state == AppImageMenuEntryState::Installed ? tr("Remove Velmor from Applications Menu")
                                                               : tr("Add Velmor to Applications Menu..."));
    // The empty string in the other states clears a detail left by an earlier refresh. The
    // property has to be set before the tooltip is rebuilt below.
    action->setProperty("velmor.tooltipDetail",
                        state == AppImageMenuEntryState::ProvidedElsewhere
                            ? QStringLiteral("Velmor is already in the applications menu, added by another tool or "
                                             "package.")
                            : QString());
    refresh_action_tooltip(action);
}

void set_appimage_menu_entry(MainWindow& window, bool add) {
    const AppImageMenuEntryPaths paths = resolve_appimage_menu_entry_paths();
    const AppImageMenuEntryResult result = add ? add_appimage_menu_entry(paths) : remove_appimage_menu_entry(paths);
    // A successful call that changed nothing leaves the desktop caches alone.
    if (result.ok && result.changed) {
        refresh_desktop_menu_caches(paths);
    }
    // Someone who removed the entry should not be offered it again at the next start, so a removal
    // also counts as declining.
    if (result.ok && !add) {
        set_stored_appimage_menu_entry_prompt_declined(true);
    }
    refresh_appimage_menu_entry_action(window);
    if (result.ok) {
        window.statusBar()->showMessage(add ? tr("Velmor was added to the applications menu")
                                            : tr("Velmor was removed from the applications menu"));
    } else {
        window.show_status_error((add ? tr("Could not add Velmor to the applications menu: %1")
                                      : tr("Could not remove Velmor from the applications menu: %1"))
                                     .arg(result.error));
    }
}

// Any state but Installed is taken as a request to add. The refresh keeps the action disabled for
// the states where neither adding nor removing applies.
void toggle_appimage_menu_entry(MainWindow& window) {
    const bool installed =
        appimage_menu_entry_state(resolve_appimage_menu_entry_paths()) == AppImageMenuEntryState::Installed;
    set_appimage_menu_entry(window, !installed);
}

// Builds the bar, then moves the splitter from the central position into a holder below it. It
// returns false with the window untouched unless the splitter is itself the central widget,
// because the swap here and its reversal on closing both rely on that layout.
bool offer_appimage_menu_entry(MainWindow& window) {
    QSplitter* splitter = workspace_splitter(window);
    if (window.unattended_automation() || stored_appimage_menu_entry_prompt_declined() ||
        offer_bar(window) != nullptr || splitter == nullptr || window.centralWidget() != splitter ||
        appimage_menu_entry_state(resolve_appimage_menu_entry_paths()) != AppImageMenuEntryState::NotInstalled) {
        return false;
    }
    // Created without a parent; the holder's layout adopts it further down, so deleting the holder
    // deletes the bar and its buttons too.
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("appImageMenuEntryOfferBar"));
    set_themed_style(*bar, QStringLiteral("QFrame#appImageMenuEntryOfferBar { background: @info_banner_bg; border: none; "
                                          "border-bottom: 1px solid @info_banner_border; }"
                                          "QFrame#appImageMenuEntryOfferBar QLabel { background: transparent; "
                                          "color: @info_banner_text; }"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 6, 8, 6);
    row->setSpacing(8);
    auto* text = new QLabel(bar);
    text->setObjectName(QStringLiteral("appImageMenuEntryOfferText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    bind_widget_text(text,
                     "Add Velmor to your applications menu? It then starts from the menu and shows its own icon in "
                     "the taskbar. This writes a menu entry and icons to your home folder. You can also do it later "
                     "from Help > Add Velmor to Applications Menu.");
    row->addWidget(text, 1);
    QPushButton* add = offer_button(*bar, "Add", "appImageMenuEntryAddButton");
    QPushButton* not_now = offer_button(*bar, "Not Now", "appImageMenuEntryNotNowButton");
    QPushButton* never = offer_button(*bar, "Don't Ask Again", "appImageMenuEntryDontAskButton");
    for (QPushButton* button : {add, not_now, never}) {
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    QPointer<MainWindow> guard(&window);
    // The window is the context object, so the connection ends with it and the guard is still set
    // when the click arrives.
    QObject::connect(add, &QPushButton::clicked, &window, [guard] {
        close_appimage_menu_entry_offer(*guard);
        // The bar may have been open for a long time, so the state is checked again before
        // anything is written.
        if (appimage_menu_entry_state(resolve_appimage_menu_entry_paths()) == AppImageMenuEntryState::NotInstalled) {
            set_appimage_menu_entry(*guard, true);
        }
    });
    // Nothing is stored here, so a later start may offer the entry again, unlike the button below.
    QObject::connect(not_now, &QPushButton::clicked, &window, [guard] { close_appimage_menu_entry_offer(*guard); });
    QObject::connect(never, &QPushButton::clicked, &window, [guard] {
        close_appimage_menu_entry_offer(*guard);
        set_stored_appimage_menu_entry_prompt_declined(true);
    });

    // Reparenting the splitter hides it and drops keyboard focus, so the focused widget is
    // remembered here and the splitter is shown again after the move.
    const QPointer<QWidget> focused(QApplication::focusWidget());
    // Taking the splitter hands over its ownership. Setting the holder while the splitter was
    // still central would make the main window dispose of it.
    window.takeCentralWidget();
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("appImageMenuEntryOfferHolder"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar, 0);
    // All spare height goes to the workspace, and the bar keeps its natural height.
    column->addWidget(splitter, 1);
    window.setCentralWidget(holder);
    splitter->show();
    if (focused) {
        focused->setFocus();
    }
    return true;
}

void close_appimage_menu_entry_offer(MainWindow& window) {
    QFrame* bar = offer_bar(window);
    if (bar == nullptr) {
        return;
    }
    // Found by name until it is gone: no second close undoes the first.
    bar->setObjectName(QString());
    QSplitter* splitter = workspace_splitter(window);
    // Without a splitter, or with it already back in the centre, there is no layout to undo and
    // only the bar has to go.
    if (splitter == nullptr || window.centralWidget() == splitter) {
        bar->deleteLater();
        return;
    }
    const QPointer<QWidget> focused(QApplication::focusWidget());
    QWidget* holder = window.takeCentralWidget();
    // This moves the splitter out of the holder, and it must happen before the holder is deleted
    // or the workspace would go with it.
    window.setCentralWidget(splitter);
    splitter->show();
    // Focus is restored only within the workspace. A button in the closing bar must not get it
    // back.
    if (focused && splitter->isAncestorOf(focused)) {
        focused->setFocus();
    }
    if (holder != nullptr) {
        holder->hide();
        // Deletion is deferred because the call may come from the click handler of a button inside
        // this holder.
        holder->deleteLater();
    }
}

// The offer checks its conditions when the timer fires, so a change made during the delay is
// respected. The timer is dropped if the window is destroyed first.
void schedule_appimage_menu_entry_offer(MainWindow& window, int delay_ms) {
    QPointer<MainWindow> guard(&window);
    QTimer::singleShot(delay_ms, &window, [guard] {
        if (guard) {
            (void)offer_appimage_menu_entry(*guard);
        }
    });
}

void begin_appimage_menu_entry_startup(MainWindow& window) {
    const AppImageMenuEntryPaths paths = resolve_appimage_menu_entry_paths();
    const AppImageMenuEntryState state = appimage_menu_entry_state(paths);
    if (state == AppImageMenuEntryState::NotInstalled) {
        if (!stored_appimage_menu_entry_prompt_declined() && appimage_menu_entry_offer_session_allowed()) {
            schedule_appimage_menu_entry_offer(window, kStartupOfferDelayMs);
        }
    } else if (state == AppImageMenuEntryState::Installed) {
        // Rewrites an entry already in place. A failure is only logged, so it does not interrupt
        // start-up.
        const AppImageMenuEntryResult result = refresh_appimage_menu_entry(paths);
        if (!result.ok) {
            qWarning("Velmor: could not refresh the applications menu entry: %s", result.error.toLocal8Bit().constData());
        } else if (result.changed) {
            refresh_desktop_menu_caches(paths);
        }
    }
    // Comes last so that the action shows the state left by the refresh above.
    refresh_appimage_menu_entry_action(window);
}

}  // namespace velmor::ui
