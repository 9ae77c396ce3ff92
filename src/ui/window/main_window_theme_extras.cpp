// The main window's side of theming: the re-styling after a scheme change,
// the effects overlay over the document area and the package backdrop behind
// it, the Theme menu of theme script commands, the trust prompt, the splash,
// the idle event and the canvases' theme cursors.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <cmath>

#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/wheel_classification.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/session/document_session.h"
#include "ui/shell/theme_apply_scope.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_backdrop.h"
#include "ui/shell/theme_effects_overlay.h"
#include "ui/shell/theme_events.h"
#include "ui/shell/theme_manager.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/theme_script_service.h"
#include "ui/shell/themed_style.h"
#include "ui/window/main_window.h"
#include "ui/window/channels/main_window_channels.h"
#include "ui/window/main_window_shape_bar_sync.h"
#include "ui/window/main_window_style_sheet.h"
#include "ui/window/paths/main_window_paths.h"

namespace velmor::ui {

namespace {

// Paints the backdrop under the document stack, where the pasteboard and the
// start screen stand; the widgets above paint over it.
class DocumentAreaBackdrop final : public QObject {
public:
    using QObject::QObject;

    // Returning false lets the stack handle the same paint event afterwards, so the backdrop lands
    // first and the stack's own painting goes over it. The painter lives only inside the inner
    // block and has ended by then, as two painters must not be active on one widget at once.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (auto* widget = qobject_cast<QWidget*>(watched); widget != nullptr && theme_backdrop_active()) {
                QPainter painter(widget);
                // The cast holds because the event type was tested above. Passing the event's
                // rectangle tells the backdrop which part of the widget is being repainted.
                paint_theme_backdrop(painter, static_cast<QPaintEvent*>(event)->rect(), widget,
                                     theme().canvas_backdrop);
            }
        }
        return false;
    }
};

// The interval of the repeating idle timer, 12 seconds. A tick is only a chance for the idle
// event; the timeout handler in install_theme_extras() decides whether it fires.
constexpr int kIdleEventMs = 12000;

// True while the trust prompt is on screen: a second request arriving
// through its nested event loop stacks no second prompt.
bool g_trust_prompt_open = false;

// A theme's splash picture over the window; a click closes it.
class ThemeSplash final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Accepting the press keeps it from travelling on to the parent window. Since
    // show_theme_splash() sets WA_DeleteOnClose, close() also disposes of the label, so nothing
    // may rely on it afterwards.
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        close();
    }
};

}  // namespace

// Null until install_theme_extras() has built the overlay, which it does only when there are
// document tabs, so callers must test the result.
ThemeEffectsOverlay* MainWindow::theme_effects_overlay() const {
    return theme_effects_overlay_.data();
}

// Works from the outside in: this window's sheet and border, the themed sheets below it, the other
// top-level windows, then the cached pictures and panels, and last the repaint requests. The
// repaints are only scheduled here, so they run when the new styles and thumbnails are in place.
void MainWindow::apply_color_scheme() {
    // Each theme_apply_phase() call names the work that has just ended, not the work that follows.
    // A new step therefore belongs above the call that carries its name.
    theme_apply_phase("signal handlers before the window");
    const QString sheet = main_window_style_sheet(toolbar_icon_factor_);
    // Setting a style sheet makes Qt style the whole widget tree again, even for an equal text, so
    // the sheet is set only when its text has changed.
    if (styleSheet() != sheet) {
        setStyleSheet(sheet);
    }
    // The native window exists once the window was shown or its frame was made.
    if (const WId native = internalWinId(); native != 0) {
        // internalWinId() only reads the handle, where winId() would create the native window as a
        // side effect. Without a handle the border colour is left alone in this pass.
        apply_window_border_color(native);
    }
    theme_apply_phase("window stylesheet");
    rebuild_themed_styles_in(*this);
    theme_apply_phase("themed child stylesheets");
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // This window was handled above. Windows with a translucent background, such as the theme
        // splash, are passed over.
        if (top == this || top->testAttribute(Qt::WA_TranslucentBackground)) {
            continue;
        }
        // A dialog is a top-level window and can still have this window among its parents, as the
        // trust prompt does. The walk up the parent chain finds those at any depth and leaves them
        // out, so this pass restyles only windows outside this window's own tree.
        bool below_window = false;
        for (const QWidget* parent = top->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
            if (parent == this) {
                below_window = true;
                break;
            }
        }
        if (below_window) {
            continue;
        }
        rebuild_themed_styles_in(*top);
        // Unpolishing and polishing again makes the style set the widget up afresh under the new
        // scheme. This touches the top widget alone, not its children.
        top->style()->unpolish(top);
        top->style()->polish(top);
        top->update();
    }
    theme_apply_phase("other top-level windows");
    // Thumbnails are drawn over the theme's colours: they are made again.
    layer_thumbnail_cache_.clear();
    // Dropping the cached thumbnails and the rows has to come before refresh_layer_list(), or the
    // refresh could reuse pictures drawn in the old colours.
    invalidate_layer_rows();
    refresh_text_color_button();
    refresh_layer_list();
    refresh_channel_panel(*this);
    refresh_history_panel();
    refresh_path_thumbnails_for_theme(*this);
    // The swatches' frames are drawn in the theme's outline colour.
    update_vector_swatch_icons(*this);
    theme_apply_phase("thumbnails and panels");
    for (CanvasWidget* canvas : open_canvases()) {
        canvas->update();
        // A canvas may sit in a window of its own. The update() after the loop reaches only this
        // window, so such a frame gets its own repaint request.
        if (QWidget* frame = canvas->window(); frame != nullptr && frame != this) {
            frame->update();
        }
    }
    update();
    theme_apply_phase("canvas repaint requests");
}

// A missing session store counts as an empty one, so the overlay's predicate and the idle timer
// can ask at any time.
bool MainWindow::start_screen_showing() const {
    // The document area is the start screen exactly while no document is open.
    return session_store_ == nullptr || session_store_->empty();
}

// Meant to run once per window: a second call would add another menu, overlay and timer. The
// script signals are connected before the first menu build, so a change of commands after that
// build brings a new one.
void MainWindow::install_theme_extras() {
    if (document_tabs_ != nullptr) {
        // QTabWidget keeps its pages in an internal QStackedWidget, which is its direct child.
        // Limiting the search to direct children keeps it from picking up a stack inside one of
        // the pages; the empty name matches any object name.
        if (auto* stack = document_tabs_->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // The filter is a child of the stack it watches, so both go together and nothing else
            // has to keep or remove it.
            stack->installEventFilter(new DocumentAreaBackdrop(stack));
        }
        auto* overlay = new ThemeEffectsOverlay(document_tabs_);
        overlay->set_start_screen_predicate([this] { return start_screen_showing(); });
        theme_effects_overlay_ = overlay;
        register_theme_effects_overlay(overlay);
        // The stack is looked up again at each scheme change, so the lambda holds no pointer to
        // it.
        connect(&ThemeManager::instance(), &ThemeManager::color_scheme_changed, this, [this] {
            document_tabs_->update();
            if (auto* stack = document_tabs_->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                stack->update();
            }
        });
    }

    theme_menu_ = menuBar()->addMenu(QString());
    theme_menu_->setObjectName(QStringLiteral("themeMenu"));
    QAction* menu_action = theme_menu_->menuAction();
    // With the default role, Qt on macOS may move an action into the application menu because of
    // its text. NoRole keeps it where it was added; the command actions get the same setting.
    menu_action->setMenuRole(QAction::NoRole);
    menu_action->setObjectName(QStringLiteral("themeMenuAction"));
    // Hidden until rebuild_theme_menu() finds commands to put in it.
    menu_action->setVisible(false);
    bind_action_text(menu_action, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Theme"));

    connect_theme_script_host();

    theme_idle_timer_ = new QTimer(this);
    theme_idle_timer_->setObjectName(QStringLiteral("themeIdleTimer"));
    theme_idle_timer_->setInterval(kIdleEventMs);
    // A tick that fails a condition is dropped, not saved up, and the timer keeps running. With
    // ticks at 12 and 24 seconds, closing the last document at 20 seconds lets the tick at 24
    // fire, only 4 seconds later.
    connect(theme_idle_timer_, &QTimer::timeout, this, [this] {
        if (active_theme_assets() != nullptr && isVisible() && start_screen_showing()) {
            fire_theme_event(ThemeSoundEvent::Idle, {});
        }
    });
    theme_idle_timer_->start();
    rebuild_theme_menu();
}

// Without a script service there is nothing to connect, and the window works on with an empty,
// hidden Theme menu.
void MainWindow::connect_theme_script_host() {
    ThemeScriptService* host = ThemeScriptService::instance();
    if (host == nullptr) {
        return;
    }
    // Queued: a handler that stopped the scripts while one of their calls
    // runs would delete the engine under it.
    connect(host, &ThemeScriptService::commands_changed, this, [this] { rebuild_theme_menu(); }, Qt::QueuedConnection);
    connect(host, &ThemeScriptService::cursors_changed, this, [this] { refresh_theme_cursors(); },
            Qt::QueuedConnection);
    // Unlike apply_color_scheme(), this does not compare the texts first, so the styles are
    // applied again even when the sheet reads the same.
    connect(
        host, &ThemeScriptService::panel_backgrounds_changed, this,
        [this] { setStyleSheet(main_window_style_sheet(toolbar_icon_factor_)); }, Qt::QueuedConnection);
    // A queued connection stores copies of the arguments in the event, so the text here and the
    // image below remain valid after the emitting call has returned.
    connect(
        host, &ThemeScriptService::status_requested, this,
        [this](const QString& text, int milliseconds) { statusBar()->showMessage(text, milliseconds); },
        Qt::QueuedConnection);
    connect(
        host, &ThemeScriptService::splash_requested, this,
        [this](const QImage& image, int milliseconds) { show_theme_splash(image, milliseconds); },
        Qt::QueuedConnection);
    // The extra zero timer opens the prompt from an event of its own, so its nested loop does not
    // run inside the delivery of this signal.
    connect(
        host, &ThemeScriptService::trust_needed, this,
        [this] { QTimer::singleShot(0, this, [this] { ask_theme_script_trust(); }); }, Qt::QueuedConnection);
    // The request may have been raised before the connection above existed, and that signal would
    // be lost, so the pending state is checked as well. The timer waits for the event loop; if the
    // window is still hidden then, no prompt appears.
    if (host->trust_pending()) {
        QTimer::singleShot(0, this, [this] { ask_theme_script_trust(); });
    }
}

// Tears the whole menu down and builds it again from the service's present commands, so it can run
// at any time and any number of times. With no service it leaves an empty, hidden menu.
void MainWindow::rebuild_theme_menu() {
    if (theme_menu_ == nullptr) {
        return;
    }
    // The actions are children of the window, so clearing the menu would not delete them. Each is
    // unregistered first, so that the hotkey registry keeps no entry for a dying action, and
    // deleteLater() lets an action outlast a signal it may still be sending.
    for (auto it = theme_command_actions_.cbegin(); it != theme_command_actions_.cend(); ++it) {
        hotkeys_.unregister_command(it.key());
        it.value()->deleteLater();
    }
    theme_command_actions_.clear();
    theme_menu_->clear();
    ThemeScriptService* host = ThemeScriptService::existing();
    if (host != nullptr) {
        // Percent encoding turns the theme's id into plain ASCII, which is why fromLatin1() is
        // enough. An id "dark sea" with a command "wave" gives the hotkey id
        // "theme.dark%20sea.wave"; the theme part keeps equal command ids of two themes apart.
        const QString theme_part = QString::fromLatin1(QUrl::toPercentEncoding(host->theme_id()));
        for (const ThemeCommand& command : host->commands()) {
            const QString hotkey_id = QStringLiteral("theme.") + theme_part + QLatin1Char('.') + command.id;
            auto* action = new QAction(command.title, this);
            action->setMenuRole(QAction::NoRole);
            action->setObjectName(QStringLiteral("themeCommand.") + command.id);
            // The id is copied because the command belongs to the service's list, which may have
            // changed by the time of the click. The service is looked up then too, as it may be
            // gone.
            connect(action, &QAction::triggered, this, [id = command.id] {
                if (ThemeScriptService* current = ThemeScriptService::instance()) {
                    current->run_command(id);
                }
            });
            // A command without a hotkey is registered all the same, with an empty list of
            // shortcuts.
            QList<QKeySequence> shortcuts;
            if (!command.hotkey.isEmpty()) {
                shortcuts.append(QKeySequence::fromString(command.hotkey, QKeySequence::PortableText));
            }
            register_hotkey(action, hotkey_id, shortcuts, QStringLiteral("theme"));
            theme_menu_->addAction(action);
            theme_command_actions_.insert(hotkey_id, action);
        }
    }
    // Runs once after all registrations, and also when there are no commands, so the removals
    // above are followed up too.
    hotkeys_.apply_to_actions();
    QAction* menu_action = theme_menu_->menuAction();
    const QString title = host != nullptr ? host->menu_title() : QString();
    if (!title.isEmpty()) {
        // The theme's own title: no translation binding to replace it on a language change.
        menu_action->setProperty(kTranslationTextProperty, QVariant());
        theme_menu_->setTitle(title);
    } else {
        // Restores the translated title and its binding, which an earlier theme with its own title
        // may have cleared.
        bind_action_text(menu_action, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Theme"));
    }
    // A theme that sets a title but offers no commands shows no menu.
    menu_action->setVisible(host != nullptr && !host->commands().empty());
}

// Returns true only for a click on Allow. Escape or closing the box counts as a refusal.
bool MainWindow::confirm_theme_scripts(QWidget* parent, const QString& theme_name) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::NoButton);
    box.setObjectName(QStringLiteral("themeScriptTrustPrompt"));
    // The theme's name goes into the message, and plain text shows any markup in it literally.
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(tr("Theme Scripts"));
    box.setText(tr("The theme \"%1\" includes scripts. Allow them to run?").arg(theme_name));
    box.setInformativeText(tr("Theme scripts run in a sandbox: they can play sounds and effects, show pictures and "
                              "add menu commands, but they cannot open or change your files or documents, and they "
                              "cannot use the internet.") +
                           QStringLiteral("\n\n") + tr("Even so, only allow scripts in themes from people you trust."));
    QPushButton* allow = box.addButton(tr("Allow"), QMessageBox::AcceptRole);
    allow->setObjectName(QStringLiteral("themeScriptTrustAllowButton"));
    QPushButton* deny = box.addButton(tr("Don't Allow"), QMessageBox::RejectRole);
    deny->setObjectName(QStringLiteral("themeScriptTrustDenyButton"));
    // Pressing Enter without choosing refuses, so allowing takes a deliberate step.
    box.setDefaultButton(deny);
    exec_dialog(box);
    return box.clickedButton() == allow;
}

void MainWindow::ask_theme_script_trust() {
    ThemeScriptService* host = ThemeScriptService::existing();
    // Returning here gives no answer: set_trust() is not called, neither to allow nor to deny.
    if (host == nullptr || !host->trust_pending() || g_trust_prompt_open || unattended_automation() || !isVisible()) {
        return;
    }
    // Copied before the prompt opens, so the answer stays tied to the theme that was asked about
    // even if another one becomes active meanwhile.
    const QString theme_id = host->theme_id();
    g_trust_prompt_open = true;
    const bool allowed = confirm_theme_scripts(this, host->theme_name());
    g_trust_prompt_open = false;
    // The prompt's loop may have seen the host go; the host checks the id itself.
    if (ThemeScriptService* current = ThemeScriptService::existing()) {
        current->set_trust(theme_id, allowed);
    }
}

void MainWindow::show_theme_splash(const QImage& image, int milliseconds) {
    if (image.isNull() || !isVisible()) {
        return;
    }
    // An earlier splash is closed before the next is made, so they do not pile up.
    if (theme_splash_ != nullptr) {
        theme_splash_->close();
    }
    auto* splash = new ThemeSplash(this);
    // The Tool flag makes the label a window of its own although it has a parent. Together with
    // WA_ShowWithoutActivating, the focus flag keeps the keyboard with the window the user is
    // working in.
    splash->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    splash->setObjectName(QStringLiteral("themeSplash"));
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->setAttribute(Qt::WA_ShowWithoutActivating);
    splash->setAttribute(Qt::WA_TranslucentBackground);
    // The picture may take up to 70 percent of the window each way. In a window of 1000 x 800 the
    // limit is 700 x 560, so a picture of 1400 x 700 shrinks to 700 x 350; a smaller one keeps its
    // size.
    const QSize largest(static_cast<int>(std::lround(width() * 0.7)), static_cast<int>(std::lround(height() * 0.7)));
    QPixmap picture = QPixmap::fromImage(image);
    if (picture.width() > largest.width() || picture.height() > largest.height()) {
        picture = picture.scaled(largest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    splash->setPixmap(picture);
    splash->resize(picture.size());
    // A top-level window is placed in screen coordinates, hence mapToGlobal(). In the example
    // above the offset within the window is 150, 225.
    splash->move(mapToGlobal(QPoint((width() - picture.width()) / 2, (height() - picture.height()) / 2)));
    splash->show();
    theme_splash_ = splash;
    // The splash is the timer's context object, so if a click has already closed and deleted it,
    // the timer never calls the lambda.
    QTimer::singleShot(milliseconds, splash, [splash] { splash->close(); });
}

// Reached through the queued cursors_changed signal; each open canvas works out its own cursor
// again.
void MainWindow::refresh_theme_cursors() {
    for (CanvasWidget* canvas : open_canvases()) {
        canvas->refresh_tool_cursor();
    }
}

}  // namespace velmor::ui
