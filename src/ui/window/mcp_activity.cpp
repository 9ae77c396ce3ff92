/*
 * Shows the state of an automated operation in the status bar and, while one runs, decides for
 * each input event in the application whether it may reach its target. set_connected,
 * set_operation, finish_operation and set_disconnected change the flags, and refresh derives the
 * texts and button states from them and from the window's ScriptRunControl. eventFilter discards
 * what needs no decision and hands the rest to filter_during_operation, whose rules run in order,
 * with refusal as the fallback for input. The same flags gate both halves, so an operation left
 * unfinished keeps the window refusing edits until finish_operation runs.
 */
#include "ui/window/mcp_activity.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>

#include <stdexcept>
#include <utility>

#include "core/process/environment.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/processing_input_gate.h"
#include "ui/window/main_window.h"
#include "ui/window/open/unseen_window_work.h"
#include "ui/window/script_run_control.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {

namespace {

// Refreshed at every operation: a tooltip set again unchanged would still
// send its change event through every filter of the application.
void set_tool_tip(QWidget& widget, const QString& text) {
    if (widget.toolTip() != text) {
        widget.setToolTip(text);
    }
}

constexpr int kRefusalMessageMs = 6000;

// The canvas's pan operations arrive with view navigation; without them a
// pan is never begun.
template <typename Canvas>
[[nodiscard]] bool begin_canvas_pan(Canvas& canvas, QPoint global_position) {
    // The requires test has to sit in a template: only with a dependent Canvas type does a missing
    // member choose the other branch instead of failing to compile. Returning false tells the
    // caller not to record a pan.
    if constexpr (requires { bool(canvas.begin_pan_at_global_position(global_position)); }) {
        return canvas.begin_pan_at_global_position(global_position);
    } else {
        return false;
    }
}

template <typename Canvas>
void pan_canvas_to(Canvas& canvas, QPoint global_position) {
    if constexpr (requires { canvas.pan_to_global_position(global_position); }) {
        canvas.pan_to_global_position(global_position);
    }
}

template <typename Canvas>
void end_canvas_pan(Canvas& canvas) {
    if constexpr (requires { canvas.end_pan(); }) {
        canvas.end_pan();
    }
}

// Only the presence of the variable is tested here. In refresh it hides Pause and Slow, while Stop
// stays shown.
[[nodiscard]] bool headless() {
    return environment_variable_is_set("VELMOR_HEADLESS");
}

// QWidget::isAncestorOf stops at window boundaries; menus and dialogs are
// windows of their own, so the parent chain is walked instead.
[[nodiscard]] bool is_self_or_descendant(const QWidget* widget, const QWidget* ancestor) {
    // The walk starts at the widget itself, so a widget counts as its own descendant. A null
    // widget gives false.
    for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
        if (current == ancestor) {
            return true;
        }
    }
    return false;
}

// Same walk over QObject parents, needed because a QAction is not a QWidget and has no
// parentWidget.
[[nodiscard]] bool is_object_descendant(const QObject* object, const QObject* ancestor) {
    for (const QObject* current = object; current != nullptr; current = current->parent()) {
        if (current == ancestor) {
            return true;
        }
    }
    return false;
}

// The character after a single '&' of the text; "&&" is a literal ampersand.
[[nodiscard]] QString mnemonic_of(const QString& text) {
    // Stopping one short of the end means a trailing '&' has no mnemonic. For "Fit && &Zoom" the
    // pair at 4 and 5 is skipped as a literal, the scan goes on at 6, and the '&' at 7 yields "Z".
    for (qsizetype index = 0; index + 1 < text.size(); ++index) {
        if (text[index] != QLatin1Char('&')) {
            continue;
        }
        if (text[index + 1] == QLatin1Char('&')) {
            ++index;
            continue;
        }
        return QString(text[index + 1]);
    }
    return QString();
}

// ShortcutOverride counts as a key event because Qt sends it ahead of the key press to ask whether
// the focus widget wants the key for itself. Refusing only the press would let the shortcut fire
// first.
[[nodiscard]] bool is_key_event(QEvent::Type type) {
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

[[nodiscard]] bool is_mouse_event(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

// The event types refused during an operation when no earlier rule let them through.
[[nodiscard]] bool is_input_event(QEvent::Type type) {
    // This list is also the gate in eventFilter: a type missing here, other than Close and
    // WindowDeactivate, passes before any rule sees it. A new kind of input that could edit the
    // document has to be added here to be refused.
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::ShortcutOverride:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TabletMove:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Shortcut:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
    }
}

// Browsing controls named by the status bar, the docks and the layers panel.
[[nodiscard]] bool is_browsing_control(const QWidget& widget) {
    // The controls are recognised by class, object name, dynamic property or name suffix, so
    // renaming one of these widgets elsewhere makes it refuse input during an operation.
    if (qobject_cast<const ZoomPercentEdit*>(&widget) != nullptr) {
        return true;
    }
    // Only the direct parent is looked at, so a widget nested two levels below the zoom controls
    // does not qualify through this test.
    if (const QWidget* parent = widget.parentWidget()) {
        if (parent->objectName() == QLatin1String("statusZoomControls") ||
            qobject_cast<const ZoomPercentEdit*>(parent) != nullptr) {
            return true;
        }
    }
    static const QStringList names = {
        QStringLiteral("layerNameFilterEdit"),
        QStringLiteral("layerFilterButton"),
        QStringLiteral("layerFilterClearButton"),
        QStringLiteral("layerFolderDisclosureButton"),
        QStringLiteral("layerEffectsDisclosureButton"),
        QStringLiteral("layerSmartFiltersDisclosureButton"),
        QStringLiteral("rightDockResizeHandle"),
    };
    const QString name = widget.objectName();
    if (names.contains(name)) {
        return true;
    }
    // An unset property reads as an invalid QVariant, whose toBool is false, so ordinary widgets
    // fall through to the name test.
    if (widget.property("dockCollapseButton").toBool()) {
        return true;
    }
    return name.endsWith(QLatin1String("DockTitle")) || name.endsWith(QLatin1String("DockTitleLabel"));
}

// The nearest dialog among the widget and its ancestors below the window.
[[nodiscard]] QDialog* enclosing_dialog(QWidget* widget, const QWidget* window) {
    // The walk stops at the window, so a dialog that might own the main window is not taken for
    // one opened from it. The innermost dialog wins when they are nested.
    for (QWidget* current = widget; current != nullptr && current != window; current = current->parentWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(current)) {
            return dialog;
        }
    }
    return nullptr;
}

// A Preferences button that applies settings.
[[nodiscard]] bool is_preferences_apply_button(QWidget* widget) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (button == nullptr) {
        return false;
    }
    const QString name = button->objectName();
    if (name == QLatin1String("preferencesRunStressTestButton") ||
        name == QLatin1String("preferencesRemoveUserFontsButton")) {
        return true;
    }
    // Inside a button box the role decides, not the label, so this holds in every language.
    // Buttons with other roles, such as Cancel with its reject role, give false and stay usable.
    if (auto* box = qobject_cast<QDialogButtonBox*>(button->parentWidget())) {
        const QDialogButtonBox::ButtonRole role = box->buttonRole(button);
        return role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::ApplyRole;
    }
    return false;
}

}  // namespace

// The strip must be built after the QApplication exists, or no event filter is installed. The
// child widgets come first, then the connections, because the final refresh writes to the label
// and all three buttons.
McpActivity::McpActivity(MainWindow& window, std::function<void()> stop, bool script_mode)
    : QWidget(window.statusBar()), window_(window), stop_(std::move(stop)), script_mode_(script_mode) {
    // Checked before anything is registered with the window or the application, so a throw leaves
    // no filter or status bar entry behind.
    if (!stop_) {
        throw std::invalid_argument("The activity strip needs a stop callback.");
    }
    setObjectName(script_mode_ ? QStringLiteral("scriptActivity") : QStringLiteral("mcpActivity"));
    // Its Stop ends work that runs behind a processing overlay.
    setProperty(kReachableDuringProcessingProperty, true);
    label_ = new QLabel(this);
    label_->setObjectName(script_mode_ ? QStringLiteral("scriptActivityLabel") : QStringLiteral("mcpActivityLabel"));
    // Operation labels come from outside this class, so markup in one is shown as typed instead of
    // being interpreted as rich text.
    label_->setTextFormat(Qt::PlainText);
    label_->setMaximumWidth(210);

    const auto make_button = [this](const QString& name, bool checkable) {
        auto* button = new QPushButton(this);
        button->setObjectName(name);
        // Without focus, a click on Stop, Pause or Slow leaves the keyboard focus where the person
        // was working.
        button->setFocusPolicy(Qt::NoFocus);
        button->setCheckable(checkable);
        return button;
    };
    stop_button_ = make_button(script_mode_ ? QStringLiteral("scriptStopButton") : QStringLiteral("mcpStopButton"),
                               false);
    pause_button_ =
        make_button(script_mode_ ? QStringLiteral("scriptPauseButton") : QStringLiteral("mcpPauseButton"), true);
    slow_button_ =
        make_button(script_mode_ ? QStringLiteral("scriptSlowButton") : QStringLiteral("mcpSlowButton"), true);

    if (ScriptRunControl* host = window_.script_run_control()) {
        slow_button_->setChecked(host->slow_mode());
        // The two slow mode connections form a loop that ends by itself: setChecked with the state
        // the button already has emits no toggled signal.
        connect(slow_button_, &QPushButton::toggled, host, &ScriptRunControl::set_slow_mode);
        connect(host, &ScriptRunControl::slow_mode_changed, slow_button_, &QPushButton::setChecked);
        // Pause listens to clicked rather than toggled, since refresh calls setChecked on this
        // button. With toggled, a mere display update would send a pause request back to the host.
        connect(pause_button_, &QPushButton::clicked, host, &ScriptRunControl::set_paused);
        connect(host, &ScriptRunControl::paused_changed, this, [this] { refresh(); });
        connect(host, &ScriptRunControl::run_state_changed, this, &McpActivity::refresh);
    }

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(6);
    layout->addWidget(label_);
    layout->addWidget(stop_button_);
    layout->addWidget(pause_button_);
    layout->addWidget(slow_button_);

    connect(stop_button_, &QPushButton::clicked, this, [this] { stop_(); });
    window_.statusBar()->addPermanentWidget(this, 0);
    // Installed on the application object, the filter sees events before their targets do,
    // including those for dialogs and menus that are windows of their own.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
    }
    keep_alive_timer_ = new QTimer(this);
    // The timer runs for the life of the strip, about ten times a second, and keep_alive does
    // nothing between operations.
    keep_alive_timer_->setInterval(100);
    connect(keep_alive_timer_, &QTimer::timeout, this, &McpActivity::keep_alive);
    keep_alive_timer_->start();
    refresh();
}

// The filter is removed first, so that nothing is dispatched to this object while it is being
// taken down.
McpActivity::~McpActivity() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
    // A canvas left in pan mode would keep its closed-hand cursor.
    end_pan();
}

void McpActivity::set_connected(const QString& agent_name) {
    agent_name_ = agent_name.left(kMaxAgentNameLength);
    connected_ = true;
    refresh();
}

void McpActivity::set_operation(const QString& label, bool mutates) {
    operation_label_ = label.left(kMaxOperationLabelLength);
    operation_running_ = true;
    operation_mutates_ = mutates;
    refresh();
    // An unseen window needs no immediate painting; the stored label is shown when catch_up runs.
    if (stale_) {
        return;
    }
    // The GUI thread is busy for the whole operation: the label goes on
    // screen now or not at all.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    repaint();
}

void McpActivity::catch_up() {
    if (stale_) {
        refresh();
    }
}

// The label and the mutates flag keep their last values. They are harmless because the readers
// here test operation_running_ first.
void McpActivity::finish_operation() {
    end_pan();
    pan_button_ = 0;
    space_held_ = false;
    operation_running_ = false;
    refresh();
}

void McpActivity::set_disconnected() {
    // Cleared before finish_operation, so that its one refresh already hides the strip.
    connected_ = false;
    finish_operation();
}

bool McpActivity::pause_requested() const {
    // A reading operation cannot be paused, even if the host is marked as paused. A missing host
    // counts as not paused.
    if (!operation_running_ || !operation_mutates_) {
        return false;
    }
    const ScriptRunControl* host = window_.existing_script_run_control();
    return host != nullptr && host->paused();
}

// A pause has two stages: pause_requested is true from the request on, and this turns true only
// once the host also reports manual_edit_pause. In between, the current edit is still finishing
// and manual edits stay refused.
bool McpActivity::manual_editing_open() const {
    if (!pause_requested()) {
        return false;
    }
    const ScriptRunControl* host = window_.existing_script_run_control();
    return host != nullptr && host->manual_edit_pause();
}

void McpActivity::refresh() {
    // A new text would lay the whole unseen window out again at every call:
    // the strip waits until the window is seen (catch_up).
    stale_ = window_unseen(window_);
    if (stale_) {
        return;
    }
    const bool pausing = pause_requested();
    const bool manual = manual_editing_open();
    // While manual editing is open the filter returns before its pan rules, so it would miss the
    // button release that ends a pan. The pan is therefore closed here.
    if (manual) {
        end_pan();
    }

    QString text;
    // For an editing operation labelled "Blur" in MCP mode the text goes from "AI editing: Blur"
    // to "AI pausing: Blur" on the request, then to "AI paused: Blur" once manual editing opens.
    if (pausing) {
        if (manual) {
            text = script_mode_ ? tr("Script paused: %1") : tr("AI paused: %1");
        } else {
            text = script_mode_ ? tr("Script pausing: %1") : tr("AI pausing: %1");
        }
        text = text.arg(operation_label_);
    } else if (operation_running_) {
        if (script_mode_) {
            text = tr("Running script: %1");
        } else {
            text = operation_mutates_ ? tr("AI editing: %1") : tr("AI reading: %1");
        }
        text = text.arg(operation_label_);
    } else {
        text = tr("AI connected");
    }
    label_->setText(text);

    set_tool_tip(*this, operation_running_
                   ? tr("%1 is using this workspace. You can browse while it works. Pause to edit; Stop keeps "
                        "completed changes available for Undo.")
                         .arg(agent_name_)
                   : tr("Connected to %1 through MCP. Waiting for a Velmor request; the assistant may still be "
                        "thinking.")
                         .arg(agent_name_));

    // Stop and Pause depend on this: both stay disabled when idle and during an operation that
    // only reads.
    const bool mutating = operation_running_ && operation_mutates_;
    stop_button_->setText(tr("Stop"));
    stop_button_->show();
    stop_button_->setEnabled(mutating);
    set_tool_tip(*stop_button_, mutating ? tr("Stop this operation and keep its changes available for Undo.")
                                      : tr("No Velmor edit is running. Use Stop in your assistant to stop it "
                                           "between requests."));

    const bool hide_controls = headless();
    const ScriptRunControl* host = window_.existing_script_run_control();
    const bool run_in_progress = host != nullptr && host->run_active();
    if (manual) {
        pause_button_->setText(tr("Resume"));
    } else if (pausing) {
        pause_button_->setText(tr("Pausing..."));
    } else {
        pause_button_->setText(tr("Pause"));
    }
    // Clicking a checkable button flips it at once. This sets it back to what the host really
    // reports, so the button cannot show a pause that did not take effect.
    pause_button_->setChecked(pausing);
    pause_button_->setHidden(hide_controls);
    pause_button_->setEnabled(mutating && run_in_progress && window_.isVisible());
    set_tool_tip(*pause_button_, manual ? tr("Continue automation using the edited workspace. Missing or "
                                          "incompatible targets stop with an error.")
                                     : tr("Pause after the current edit so you can draw, move layers, or change "
                                          "the document."));

    slow_button_->setText(tr("Slow"));
    slow_button_->setHidden(hide_controls);
    slow_button_->setEnabled(window_.isVisible());
    set_tool_tip(*slow_button_, tr("Show each stroke or edit with a short pause and a separate Undo step. You can "
                                "change this while work is running. History limits still apply."));

    setVisible(connected_);
}

// Can be called at any time, also with no pan active. The QPointer turns null when the canvas is
// deleted, so a canvas closed during the pan is skipped.
void McpActivity::end_pan() {
    if (CanvasWidget* canvas = pan_canvas_.data()) {
        end_canvas_pan(*canvas);
    }
    pan_canvas_.clear();
    pan_button_ = 0;
}

void McpActivity::keep_alive() {
    if (!operation_running_) {
        return;
    }
    if (ScriptRunControl* host = window_.existing_script_run_control()) {
        host->keep_alive_for_ui();
    }
}

bool McpActivity::action_allowed(const QAction* action) const {
    // Separators and submenu entries only structure a menu. They pass, so that people can open
    // submenus and have the entries inside judged one by one. A null action passes too.
    if (action == nullptr || action->isSeparator() || action->menu() != nullptr) {
        return true;
    }
    // Both quit tests stand before the manual editing test, so quitting is refused even during a
    // pause.
    if (action->menuRole() == QAction::QuitRole) {
        return false;
    }
    QString id;
    // Finds the command id by comparing pointers. An action that is not registered keeps an empty
    // id, which matches none of the id rules below; it can still pass by property, menu role or
    // object name.
    for (const auto& [command_id, command_action] : window_.registered_command_actions()) {
        if (command_action == action) {
            id = command_id;
            break;
        }
    }
    if (id == QLatin1String("file.quit")) {
        return false;
    }
    if (manual_editing_open()) {
        return true;
    }
    if (action->property(kViewNavigationActionProperty).toBool()) {
        return true;
    }
    const QAction::MenuRole role = action->menuRole();
    if (role == QAction::AboutRole || role == QAction::AboutQtRole || role == QAction::PreferencesRole) {
        return true;
    }
    if (id == QLatin1String("file.preferences") || id.startsWith(QLatin1String("help."))) {
        return true;
    }
    // The view commands are allowed by prefix, with those beginning "view.new_guide" and
    // "view.clear_" taken out again. A new "view." command that changes the document needs its own
    // exclusion here.
    if (id.startsWith(QLatin1String("view.")) && !id.startsWith(QLatin1String("view.new_guide")) &&
        !id.startsWith(QLatin1String("view.clear_"))) {
        return true;
    }
    if (id == QLatin1String("window.reset_panels") || id == QLatin1String("window.show_panel_titles") ||
        id == QLatin1String("window.force_refresh")) {
        return true;
    }
    const QString name = action->objectName();
    return name.startsWith(QLatin1String("windowSetScreenSize")) || name.startsWith(QLatin1String("windowPanel"));
}

QAction* McpActivity::shortcut_action(const QKeyEvent* event) const {
    if (event == nullptr) {
        return nullptr;
    }
    // The modifiers are part of the comparison, so Ctrl+Shift+S does not match a shortcut of
    // Ctrl+S. A shortcut made of several key strokes cannot match either, because the sequence
    // built here holds one.
    const QKeySequence sequence(QKeyCombination(event->modifiers(), static_cast<Qt::Key>(event->key())));
    for (const auto& [id, action] : window_.registered_command_actions()) {
        if (!action->isEnabled()) {
            continue;
        }
        for (const QKeySequence& shortcut : action->shortcuts()) {
            if (shortcut == sequence) {
                return action;
            }
        }
    }
    return nullptr;
}

bool McpActivity::explain_conflict(QEvent* event, bool closing) {
    QString text;
    if (closing) {
        text = tr("Stop automation before closing Velmor.");
    } else {
        // Only deliberate gestures get a message. Moves, wheel turns, key releases and
        // ShortcutOverride leave the text empty and are swallowed silently; otherwise one key
        // stroke or a mere hover would raise messages again and again.
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::KeyPress:
            case QEvent::ContextMenu:
            case QEvent::Shortcut: {
                const ScriptRunControl* host = window_.existing_script_run_control();
                text = host != nullptr && host->paused()
                           ? tr("Finishing the current edit. Manual editing is available when Resume appears.")
                           : tr("Pause automation to change the document or its editing controls. Browsing and "
                                "scrolling are available while it works.");
                break;
            }
            default:
                break;
        }
    }
    if (!text.isEmpty()) {
        window_.statusBar()->showMessage(text, kRefusalMessageMs);
        QToolTip::showText(QCursor::pos(), text, &window_);
    }
    // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary KeyPress instead of
    // firing the shortcut. That press then comes back through the filter and is refused with the
    // message.
    event->accept();
    return true;
}

bool McpActivity::refuse_in_preferences(QWidget* anchor, QEvent* event) {
    const QString text = tr("Close Preferences and pause automation before applying settings.");
    window_.statusBar()->showMessage(text, kRefusalMessageMs);
    // The tooltip is anchored to the widget in the dialog, while the status bar message goes to
    // the main window behind it.
    QToolTip::showText(QCursor::pos(), text, anchor);
    event->accept();
    return true;
}

void McpActivity::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The texts are translated at the moment refresh sets them, so a language switch has to run it
    // again.
    if (event->type() == QEvent::LanguageChange) {
        refresh();
    }
}

bool McpActivity::eventFilter(QObject* watched, QEvent* event) {
    // This runs for each event of the application, so the cheap flag test comes first. With no
    // operation running, nothing is filtered.
    if (!operation_running_ || watched == nullptr || event == nullptr) {
        return false;
    }
    // Every other event passes whatever the rules say; this filter sees all
    // of the application's events.
    const QEvent::Type type = event->type();
    if (!is_input_event(type) && type != QEvent::Close && type != QEvent::WindowDeactivate) {
        return false;
    }
    // While the window is being destroyed its MainWindow part is gone.
    if (qobject_cast<MainWindow*>(static_cast<QObject*>(&window_)) == nullptr) {
        return false;
    }
    return filter_during_operation(watched, event);
}

bool McpActivity::filter_during_operation(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();

    // Qt sends a triggered shortcut to the QAction itself, which the widget rules below would let
    // through as a non-widget. Actions that do not belong to this window pass.
    if (type == QEvent::Shortcut) {
        if (auto* action = qobject_cast<QAction*>(watched)) {
            if (is_object_descendant(action, &window_) && !action_allowed(action)) {
                return explain_conflict(event, false);
            }
            return false;
        }
    }

    auto* widget = qobject_cast<QWidget*>(watched);
    // The strip's own widgets are let through first, or Stop and Pause would be refused along with
    // the rest. Widgets outside the window's parent chain are not this filter's business.
    if (widget == nullptr || is_self_or_descendant(widget, this) || !is_self_or_descendant(widget, &window_)) {
        return false;
    }

    if (type == QEvent::Close && widget == &window_) {
        explain_conflict(event, true);
        // Has to follow explain_conflict, which accepts the event. An accepted close event would
        // let the window close.
        event->ignore();
        return true;
    }

    // Menus come before the manual editing test because action_allowed makes that test itself and
    // still refuses to quit during a pause.
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        // A menu entry triggers on release, so presses and moves pass and menus can be opened and
        // looked through.
        if (type == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            QAction* action = menu->actionAt(mouse->position().toPoint());
            return action != nullptr && !action_allowed(action) ? explain_conflict(event, false) : false;
        }
        if (type == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) {
                QAction* action = menu->activeAction();
                return action != nullptr && !action_allowed(action) ? explain_conflict(event, false) : false;
            }
            // A typed letter can trigger an entry directly. With "&Save", typing "s" or "S"
            // matches after case folding. An entry without a mnemonic gives an empty string, which
            // cannot equal the one typed character.
            if (key->text().size() == 1) {
                const QString typed = key->text().toCaseFolded();
                for (QAction* action : menu->actions()) {
                    if (mnemonic_of(action->text()).toCaseFolded() == typed && !action_allowed(action)) {
                        return explain_conflict(event, false);
                    }
                }
            }
        }
        return false;
    }
    if (qobject_cast<QMenuBar*>(widget) != nullptr) {
        return false;
    }
    // From here on the rules concern direct edits, so an open manual pause lets everything else in
    // the window through. Closing and quitting were dealt with above.
    if (manual_editing_open()) {
        return false;
    }

    // Dialogs other than Preferences stay fully usable. In Preferences, only what would apply
    // settings is refused, so it can still be read and cancelled.
    if (QDialog* dialog = enclosing_dialog(widget, &window_)) {
        if (dialog->objectName() != QLatin1String("velmorPreferencesDialog")) {
            return false;
        }
        if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Enter can press a dialog's default button while the focus is on another widget, so
            // testing the focused widget for an apply button would not catch it.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                return refuse_in_preferences(widget, event);
            }
        }
        const bool button_event = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                                  type == QEvent::KeyPress || type == QEvent::KeyRelease ||
                                  type == QEvent::Shortcut;
        if (button_event && is_preferences_apply_button(widget)) {
            return refuse_in_preferences(widget, event);
        }
        return false;
    }

    if (is_browsing_control(*widget)) {
        return false;
    }
    // Tabs in panels only switch pages and pass. The document tabs, and a tab bar that has no
    // QTabWidget as parent, go on to the rules below.
    if (qobject_cast<QTabBar*>(widget) != nullptr) {
        const auto* tabs = qobject_cast<const QTabWidget*>(widget->parentWidget());
        if (tabs != nullptr && tabs->objectName() != QLatin1String("documentTabs")) {
            return false;
        }
    }
    auto* canvas = qobject_cast<CanvasWidget*>(widget);
    if (canvas != nullptr && (type == QEvent::Wheel || type == QEvent::NativeGesture)) {
        return false;
    }
    // Must precede the wheel rule: a QScrollBar is a QAbstractSlider and would be swallowed there
    // as a value control.
    if (qobject_cast<QScrollBar*>(widget) != nullptr) {
        return false;
    }

    if (type == QEvent::Wheel) {
        // The nearest matching ancestor decides. Over a spin box inside a scroll area the spin box
        // is met first and the turn is swallowed; over a label in the same area the scroll area is
        // met first and it scrolls.
        for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
            if (qobject_cast<const QAbstractSpinBox*>(current) != nullptr ||
                qobject_cast<const QComboBox*>(current) != nullptr ||
                qobject_cast<const QAbstractSlider*>(current) != nullptr) {
                // Turning the wheel over a value control would change it; no message for that.
                event->accept();
                return true;
            }
            if (qobject_cast<const QAbstractScrollArea*>(current) != nullptr) {
                return false;
            }
        }
        return explain_conflict(event, false);
    }

    if (is_key_event(type)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (const QAction* action = shortcut_action(key)) {
            if (action_allowed(action)) {
                return false;
            }
            // The release of a refused shortcut goes on to the rules below. Unless Alt is held or
            // the key is a plain Space, it ends at the final refusal, which shows no message for
            // releases.
            if (type != QEvent::KeyRelease) {
                return explain_conflict(event, false);
            }
        }
        // Alt combinations pass so that the menu bar can be opened from the keyboard.
        if (key->key() == Qt::Key_Alt || (key->modifiers() & Qt::AltModifier)) {
            return false;
        }
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            // Auto-repeat can send releases while the key is still down, which would drop the held
            // state. ShortcutOverride is left out because it is not a KeyPress and would set the
            // flag to false. Space is swallowed either way, so it cannot press a focused button.
            if (type != QEvent::ShortcutOverride && !key->isAutoRepeat()) {
                space_held_ = type == QEvent::KeyPress;
            }
            return true;
        }
    }

    // Once another window is active, the release of Space or of the mouse button may never arrive
    // here, so the pan and the held key are dropped now.
    if (type == QEvent::WindowDeactivate) {
        space_held_ = false;
        end_pan();
        return false;
    }

    if (is_mouse_event(type)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        // Zero means no pan, which is also the value of Qt::NoButton. While a pan runs, moves over
        // any widget that reaches this point drive it, not just those over the canvas; only the
        // button that began it ends it.
        if (pan_button_ != 0) {
            if (CanvasWidget* panned = pan_canvas_.data()) {
                if (type == QEvent::MouseButtonRelease && static_cast<int>(mouse->button()) == pan_button_) {
                    end_pan();
                    return true;
                }
                if (type == QEvent::MouseMove) {
                    pan_canvas_to(*panned, global);
                    return true;
                }
            } else {
                // The canvas died during the pan.
                pan_button_ = 0;
            }
        }
        // The middle button, or the left one with Space held, starts a pan. The press is consumed
        // even when the canvas declines, so it cannot arrive there as an editing click.
        if (canvas != nullptr && type == QEvent::MouseButtonPress &&
            (mouse->button() == Qt::MiddleButton || (mouse->button() == Qt::LeftButton && space_held_))) {
            if (begin_canvas_pan(*canvas, global)) {
                pan_canvas_ = canvas;
                pan_button_ = static_cast<int>(mouse->button());
            }
            return true;
        }
        const QString name = widget->objectName();
        // Events aimed at the window itself, not at a child, pass, as do minimizing and
        // maximizing.
        if (widget == &window_ || name == QLatin1String("windowMinimizeButton") ||
            name == QLatin1String("windowMaximizeButton")) {
            return false;
        }
    }

    // The default is refusal: a new editing widget is covered without being listed, while a new
    // browsing control must be let through by a rule above.
    if (is_input_event(type)) {
        return explain_conflict(event, false);
    }
    // Dialogs and menus have returned by now, so this concerns other separate windows belonging to
    // the main one. A close from the window system is ignored; one made by the program's own
    // close() is not spontaneous and goes through.
    if (type == QEvent::Close && widget->isWindow() && event->spontaneous()) {
        event->ignore();
        return true;
    }
    return false;
}

}  // namespace velmor::ui
