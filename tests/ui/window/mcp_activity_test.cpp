/*
 * Tests the activity strip, which shows in the status bar what an automation client is doing and,
 * while an operation runs, filters input so that the user can browse but not edit. A test names a
 * client, starts an operation as reading or changing, and then checks the strip's texts and
 * buttons or passes hand-made events to its filter. Pause, slow mode and keep-alive go through a
 * fake run control, which the window creates from a factory that must be registered before the
 * window is built. Refusals are read back from the status bar message, so tests clear it before
 * checking that something was refused silently.
 */
#include "ui/window/mcp_activity.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcutEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <stdexcept>

#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_test_access.h"
#include "ui/window/script_run_control.h"

namespace velmor::ui {
namespace {

const QString kGeneralRefusal =
    "Pause automation to change the document or its editing controls. Browsing and scrolling are available "
    "while it works.";
const QString kPreferencesRefusal = "Close Preferences and pause automation before applying settings.";

// The given button is passed both as the one that caused the event and as the one held down, so
// even a MouseMove made here reports the left button as pressed.
QMouseEvent mouse(QEvent::Type type, Qt::MouseButton button = Qt::LeftButton) {
    return QMouseEvent(type, QPointF(2, 2), QPointF(2, 2), button, button, Qt::NoModifier);
}

// The angle delta of 120 is one notch of an ordinary wheel, in eighths of a degree; the pixel
// delta is left empty, as it is for such a wheel.
QWheelEvent wheel() {
    return QWheelEvent(QPointF(2, 2), QPointF(2, 2), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

QKeyEvent key(QEvent::Type type, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              const QString& text = QString()) {
    return QKeyEvent(type, code, modifiers, text);
}

// The run controls of a script host, set by the test; the window makes it
// through the factory as it makes the real host.
class FakeRunControl : public ScriptRunControl {
public:
    using ScriptRunControl::ScriptRunControl;

    [[nodiscard]] bool run_active() const noexcept override { return active; }
    [[nodiscard]] bool unattended_run() const override { return unattended; }
    [[nodiscard]] bool paused() const noexcept override { return pause; }
    // Signals on every call, even if the value stays the same. Writing the `pause` field directly
    // signals nothing, which lets a test set up a state without the strip noticing yet.
    void set_paused(bool paused) override {
        pause = paused;
        emit paused_changed(paused);
    }
    // The manual flag counts only together with a pause, so a pause that was asked for but not yet
    // reached is `pause` true and `manual` false.
    [[nodiscard]] bool manual_edit_pause() const noexcept override { return pause && manual; }
    [[nodiscard]] bool slow_mode() const override { return slow; }
    void set_slow_mode(bool enabled) override {
        // Signalling only a real change stops a loop when a listener writes the same value back to
        // the host.
        if (enabled != slow) {
            slow = enabled;
            emit slow_mode_changed(enabled);
        }
    }
    // Counts the calls, so a test can see whether the strip still keeps the run alive.
    void keep_alive_for_ui() override { ++keep_alives; }
    bool run_file(const QString& /*path*/, const QStringList& /*arguments*/, bool /*unattended*/) override {
        return false;
    }
    [[nodiscard]] QString active_run_name() const override { return {}; }

    bool active = false;
    bool unattended = false;
    bool pause = false;
    bool manual = false;
    bool slow = false;
    int keep_alives = 0;
};

// Registers the fake's factory for the scope's lifetime.
struct FakeHostFactory {
    FakeHostFactory() {
        MainWindow::set_script_host_factory([](MainWindow& window) { return new FakeRunControl(&window); });
    }
    // The factory is static and outlives any window, so it is emptied here; otherwise windows of
    // later tests would also get the fake.
    ~FakeHostFactory() { MainWindow::set_script_host_factory({}); }
};

// A close event as the window system sends it (marked by Qt's test library).
struct SpontaneousClose : QCloseEvent {
    // A QCloseEvent made in code is not spontaneous, and the flag has no public setter.
    // QSpontaneKeyEvent from QTest can set it on any event.
    SpontaneousClose() { QSpontaneKeyEvent::setSpontaneous(this); }
};

// Builds a window with the fake run control and puts a strip of the non-script mode on it. The
// strip is created in the constructor body's place, after the members declared above it exist. It
// is a child of the window's status bar, so the window deletes it and the fixture holds a plain
// pointer.
struct ActivityStrip : testing::Test {
    ActivityStrip() : strip(new McpActivity(window, [this] { ++stops; }, false)) {}

    // The cast is unchecked. It holds because the fixture's factory is the one in force when the
    // window asks for its host, and that factory makes only this type.
    [[nodiscard]] FakeRunControl& host() { return *static_cast<FakeRunControl*>(window.existing_script_run_control()); }

    // Consumes `event` sent to `target` through the strip's filter.
    bool filtered(QObject* target, QEvent& event) { return strip->eventFilter(target, &event); }

    [[nodiscard]] QString status() const { return window.statusBar()->currentMessage(); }

    // A registered command with its action parented to the window.
    QAction* command(const QString& id, const QKeySequence& shortcut = QKeySequence()) {
        // An id registers once: the window's own commands are reused.
        if (QAction* existing = window.registered_action(id)) {
            // Also replaces the shortcut of a command the window registered itself. Called without
            // a shortcut this clears it, so a test that needs the key must pass it.
            existing->setShortcut(shortcut);
            return existing;
        }
        auto* action = new QAction(id, &window);
        action->setShortcut(shortcut);
        window.register_hotkey(action, id, shortcut, QStringLiteral("Test"));
        return action;
    }

    // The order of members matters: the factory and the environment have to be in place before the
    // window is built, and the window before the strip. Destruction runs the other way round.
    FakeHostFactory factory;
    ScopedWindowEnvironment environment;
    MainWindow window;
    int stops = 0;
    McpActivity* strip;
};

TEST(ActivityStripConstruction, TheStopCallbackIsRequired) {
    ScopedWindowEnvironment environment;
    MainWindow window;
    // An empty std::function is refused in the constructor, so no strip can exist whose Stop
    // button has nothing to call.
    EXPECT_THROW(McpActivity(window, {}, false), std::invalid_argument);
}

TEST(ActivityStripConstruction, ObjectNamesFollowTheMode) {
    ScopedWindowEnvironment environment;
    MainWindow window;
    struct Case {
        bool script_mode;
        const char* strip;
        const char* label;
        const char* stop;
        const char* pause;
        const char* slow;
    };
    for (const Case& names :
         {Case{false, "mcpActivity", "mcpActivityLabel", "mcpStopButton", "mcpPauseButton", "mcpSlowButton"},
          Case{true, "scriptActivity", "scriptActivityLabel", "scriptStopButton", "scriptPauseButton",
               "scriptSlowButton"}}) {
        // Built without the fixture, so this window has no fake host; names, parent and layout do
        // not depend on one.
        auto* strip = new McpActivity(window, [] {}, names.script_mode);
        EXPECT_EQ(strip->objectName(), names.strip);
        EXPECT_EQ(strip->parentWidget(), window.statusBar());
        EXPECT_TRUE(strip->script_mode() == names.script_mode);
        auto* label = strip->findChild<QLabel*>(names.label);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->maximumWidth(), 210);
        for (const char* name : {names.stop, names.pause, names.slow}) {
            auto* button = strip->findChild<QPushButton*>(name);
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
            // Compares pointers, not text. That works because the loop's list copies the very
            // pointers of `names`, so just the stop entry is equal. Pause and Slow are toggles,
            // Stop is a plain button.
            EXPECT_EQ(button->isCheckable(), name != names.stop) << name;
        }
        const auto* layout = qobject_cast<QHBoxLayout*>(strip->layout());
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->contentsMargins(), QMargins(6, 0, 6, 0));
        EXPECT_EQ(layout->spacing(), 6);
        EXPECT_EQ(layout->itemAt(0)->widget(), label);
        // Deleted by hand so that the next mode starts with a status bar that holds no strip of
        // the previous round.
        delete strip;
    }
}

TEST_F(ActivityStrip, TheStripFollowsConnectionAndOperations) {
    auto* label = strip->findChild<QLabel*>("mcpActivityLabel");
    auto* stop = strip->findChild<QPushButton*>("mcpStopButton");
    auto* pause = strip->findChild<QPushButton*>("mcpPauseButton");
    EXPECT_TRUE(strip->isHidden());

    strip->set_connected("Claude");
    EXPECT_FALSE(strip->isHidden());
    EXPECT_EQ(label->text(), "AI connected");
    EXPECT_EQ(strip->toolTip(),
              "Connected to Claude through MCP. Waiting for a Velmor request; the assistant may still be thinking.");
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(stop->toolTip(), "No Velmor edit is running. Use Stop in your assistant to stop it between requests.");
    EXPECT_EQ(pause->text(), "Pause");
    EXPECT_FALSE(pause->isEnabled());

    // The second argument says whether the operation changes the document. False gives the
    // "reading" text and leaves Stop disabled, since there is no edit to stop; true gives
    // "editing" and enables it.
    strip->set_operation("inspect layers", false);
    EXPECT_EQ(label->text(), "AI reading: inspect layers");
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(strip->toolTip(),
              "Claude is using this workspace. You can browse while it works. Pause to edit; Stop keeps completed "
              "changes available for Undo.");

    strip->set_operation("paint", true);
    EXPECT_EQ(label->text(), "AI editing: paint");
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_EQ(stop->toolTip(), "Stop this operation and keep its changes available for Undo.");
    EXPECT_FALSE(pause->isEnabled()) << "no script run in progress and a hidden window";
    EXPECT_FALSE(pause->isChecked());
    // Stop just calls the callback; the operation goes on from the strip's point of view until
    // finish_operation() is called below.
    stop->click();
    EXPECT_EQ(stops, 1);

    strip->finish_operation();
    EXPECT_FALSE(strip->operation_running());
    EXPECT_EQ(label->text(), "AI connected");
    strip->set_disconnected();
    EXPECT_TRUE(strip->isHidden());
}

// The hidden connector's window paints nothing: the strip's texts wait
// (a new label would lay the whole window out at every call) until a
// picture of the window is taken or the window is shown.
TEST_F(ActivityStrip, AWindowNobodySeesGetsItsTextsWhenSeen) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto* label = strip->findChild<QLabel*>("mcpActivityLabel");
    // With this flag set and no manual pause in the host, the window counts as unattended, which
    // is the condition for holding the texts back.
    window.set_unattended_automation(true);
    for (const bool pictured : {true, false}) {
        SCOPED_TRACE(pictured ? "pictured" : "shown");
        if (pictured) {
            window.show();
            // A shown window with updates disabled does not paint, so it still counts as one that
            // nobody sees. The other round gets the same effect by hiding the window.
            window.setUpdatesEnabled(false);
        } else {
            window.hide();
        }
        strip->set_connected("Claude");
        strip->set_operation(pictured ? "paint" : "inspect layers", pictured);
        EXPECT_TRUE(strip->operation_running());
        // The state is already set while the label still has an older text; this proves that the
        // texts were held back and not merely written early.
        EXPECT_NE(label->text(), pictured ? "AI editing: paint" : "AI reading: inspect layers");
        if (pictured) {
            // Taking the picture has to bring the strip up to date first, or the image would show
            // the old text and a disabled Stop button.
            EXPECT_TRUE(window.save_debug_screenshot(folder.filePath("window.png")));
            EXPECT_EQ(label->text(), "AI editing: paint");
            EXPECT_TRUE(strip->findChild<QPushButton*>("mcpStopButton")->isEnabled());
        } else {
            window.show();
            EXPECT_EQ(label->text(), "AI reading: inspect layers");
        }
        strip->finish_operation();
        EXPECT_EQ(label->text(), "AI connected") << "a seen window's strip follows at once";
    }
}

TEST_F(ActivityStrip, ALanguageChangeWritesEveryTextAgain) {
    strip->set_connected("Claude");
    auto* label = strip->findChild<QLabel*>("mcpActivityLabel");
    auto* slow = strip->findChild<QPushButton*>("mcpSlowButton");
    // Written past the strip, so its own state has not changed. Only code that writes the texts
    // again, without first asking whether anything changed, can remove them.
    label->setText("stale");
    slow->setText("stale");
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(strip, &change);
    EXPECT_EQ(label->text(), "AI connected");
    EXPECT_EQ(slow->text(), "Slow");
}

TEST_F(ActivityStrip, NamesAndLabelsAreCutToTheirLimits) {
    // Each input is one character over its limit: 81 characters are cut to 80 for the name, and 49
    // to 48 for the operation.
    strip->set_connected(QString(81, QLatin1Char('n')));
    EXPECT_EQ(strip->agent_name(), QString(80, QLatin1Char('n')));
    strip->set_operation(QString(49, QLatin1Char('o')), false);
    EXPECT_EQ(strip->operation_label(), QString(48, QLatin1Char('o')));
    // The limit applies to the operation's label alone; the prefix "AI reading: " comes on top of
    // the 48 characters.
    EXPECT_EQ(strip->findChild<QLabel*>("mcpActivityLabel")->text(), "AI reading: " + QString(48, QLatin1Char('o')));
}

TEST_F(ActivityStrip, AScriptStripNamesTheRun) {
    // This strip shares the status bar with the fixture's own. The object names differ by mode,
    // and the lookups start from the strip, so the two do not mix.
    auto* script = new McpActivity(window, [] {}, true);
    script->set_connected("Script");
    script->set_operation("Resize All", true);
    EXPECT_EQ(script->findChild<QLabel*>("scriptActivityLabel")->text(), "Running script: Resize All");
    script->finish_operation();
    EXPECT_EQ(script->findChild<QLabel*>("scriptActivityLabel")->text(), "AI connected");
}

TEST_F(ActivityStrip, HeadlessRunsHidePauseAndSlow) {
    // The variable is looked up at each refresh and not once at start, so setting it after
    // construction takes effect. It is unset again below, which also keeps it from reaching later
    // tests in the same process.
    qputenv("VELMOR_HEADLESS", "1");
    strip->refresh();
    EXPECT_TRUE(strip->findChild<QPushButton*>("mcpPauseButton")->isHidden());
    EXPECT_TRUE(strip->findChild<QPushButton*>("mcpSlowButton")->isHidden());
    // Stop stays, because it needs neither a visible window nor a person watching the steps.
    EXPECT_FALSE(strip->findChild<QPushButton*>("mcpStopButton")->isHidden());
    qunsetenv("VELMOR_HEADLESS");
    strip->refresh();
    EXPECT_FALSE(strip->findChild<QPushButton*>("mcpPauseButton")->isHidden());
    EXPECT_FALSE(strip->findChild<QPushButton*>("mcpSlowButton")->isHidden());
}

TEST_F(ActivityStrip, SlowFollowsTheHostBothWaysInAVisibleWindow) {
    window.show();
    // Slow is available only in a visible window, so the strip is refreshed by hand after each
    // change of visibility.
    strip->refresh();
    auto* slow = strip->findChild<QPushButton*>("mcpSlowButton");
    ASSERT_TRUE(slow->isEnabled());
    // First direction: the click reaches the host, which stores the value. The second direction
    // starts at the host, whose signal has to uncheck the button without a refresh from here.
    slow->click();
    EXPECT_TRUE(host().slow_mode());
    EXPECT_TRUE(slow->isChecked());
    host().set_slow_mode(false);
    EXPECT_FALSE(slow->isChecked());
    window.hide();
    strip->refresh();
    EXPECT_FALSE(slow->isEnabled());
}

TEST_F(ActivityStrip, PauseFollowsTheRunAndTheHostsPauseState) {
    window.show();
    strip->set_connected("Claude");
    auto* pause = strip->findChild<QPushButton*>("mcpPauseButton");
    struct Case {
        bool mutates;
        bool active;
        bool paused;
        bool manual;
        const char* label;
        const char* pause_text;
        bool pause_enabled;
    };
    // Rows three and four differ only in `manual`: a requested pause reads "pausing" until the
    // host reports that it is held for manual editing, and then the button offers "Resume". Row
    // five has no active run, so there is nothing to pause and the button is disabled.
    const Case cases[] = {
        {true, true, false, false, "AI editing: paint", "Pause", true},
        {false, true, false, false, "AI reading: paint", "Pause", false},
        {true, true, true, false, "AI pausing: paint", "Pausing...", true},
        {true, true, true, true, "AI paused: paint", "Resume", true},
        {true, false, false, false, "AI editing: paint", "Pause", false},
        // A read does not pause, whatever the host holds.
        {false, true, true, true, "AI reading: paint", "Pause", false},
    };
    for (const Case& c : cases) {
        // These fields are written directly and send no signal, so it is set_operation() that
        // makes the strip read them.
        host().active = c.active;
        host().pause = c.paused;
        host().manual = c.manual;
        strip->set_operation("paint", c.mutates);
        EXPECT_EQ(strip->findChild<QLabel*>("mcpActivityLabel")->text(), c.label) << c.label;
        EXPECT_EQ(pause->text(), c.pause_text) << c.label;
        EXPECT_EQ(pause->isEnabled(), c.pause_enabled) << c.label;
        // In the last row the host is paused but the operation only reads, so the button must not
        // look pressed.
        EXPECT_EQ(pause->isChecked(), c.paused && c.mutates) << c.label;
    }
    // Clicking Pause reaches the host, whose signal refreshes the strip.
    host().pause = false;
    host().manual = false;
    // The last row left the run active, which together with a changing operation keeps Pause
    // enabled; click() does nothing on a disabled button.
    strip->set_operation("paint", true);
    pause->click();
    EXPECT_TRUE(host().paused());
    // "Pausing" and not "paused", because the fake's `manual` stays false: the click asks for a
    // pause, but only the host can say that it has been reached.
    EXPECT_EQ(strip->findChild<QLabel*>("mcpActivityLabel")->text(), "AI pausing: paint");
    EXPECT_EQ(pause->text(), "Pausing...");
    window.hide();
}

TEST_F(ActivityStrip, ARunningOperationKeepsTheRunAlive) {
    strip->set_operation("paint", true);
    QElapsedTimer clock;
    clock.start();
    // Keep-alives come from the event loop and not from set_operation(), so the loop has to run.
    // It ends at the first call; 5000 ms is just the limit after which the test fails.
    while (host().keep_alives == 0 && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_GT(host().keep_alives, 0);
    strip->finish_operation();
    // Taken after the operation has finished, so a single later call would make the counts differ.
    // Events are processed for another 250 ms to give a timer that was left running the time to
    // fire.
    const int counted = host().keep_alives;
    clock.restart();
    while (clock.elapsed() < 250) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(host().keep_alives, counted);
}

TEST_F(ActivityStrip, TheWindowIsUnattendedAsTheHostsRunSays) {
    struct Case {
        bool flag;
        bool unattended_run;
        bool paused;
        bool manual;
        bool expected;
    };
    // The window is unattended if its own flag or the host's run says so, unless the run is paused
    // for manual editing. In row four both say so, yet the manual pause wins; in row five the
    // pause is not manual, so the result stays true.
    const Case cases[] = {
        {false, false, false, false, false}, {false, true, false, false, true}, {true, false, false, false, true},
        // A run held for manual editing lets the person answer prompts.
        {true, true, true, true, false},     {false, true, true, false, true},
    };
    for (const Case& c : cases) {
        window.set_unattended_automation(c.flag);
        host().unattended = c.unattended_run;
        host().pause = c.paused;
        host().manual = c.manual;
        EXPECT_EQ(window.unattended_automation(), c.expected)
            << c.flag << c.unattended_run << c.paused << c.manual;
    }
    window.set_unattended_automation(false);
}

TEST_F(ActivityStrip, PauseStaysOffWithoutARunEvenInAVisibleWindow) {
    window.show();
    strip->set_connected("Claude");
    // The operation changes the document and the window is visible, so the inactive host, the
    // fake's default, is the one condition that is missing.
    strip->set_operation("paint", true);
    auto* pause = strip->findChild<QPushButton*>("mcpPauseButton");
    EXPECT_FALSE(pause->isEnabled());
    EXPECT_EQ(pause->text(), "Pause");
    EXPECT_EQ(pause->toolTip(), "Pause after the current edit so you can draw, move layers, or change the document.");
    window.hide();
}

// Asks the strip about actions directly, with no operation running: the answer depends on the
// action alone, by its kind, menu role, property, registered id or object name.
TEST_F(ActivityStrip, WhichCommandsStayUsable) {
    auto* submenu = new QMenu(&window);
    auto* separator = new QAction(&window);
    separator->setSeparator(true);
    auto* quit_role = new QAction(&window);
    // The role is enough to refuse this action although it has no registered id, while the About
    // role below is enough to allow one.
    quit_role->setMenuRole(QAction::QuitRole);
    auto* about_role = new QAction(&window);
    about_role->setMenuRole(QAction::AboutRole);
    auto* navigation = command("edit.pan_tool");
    // The property decides here and not the id: "edit.copy" has the same prefix and is refused.
    navigation->setProperty(kViewNavigationActionProperty, true);
    auto* screen_size = new QAction(&window);
    // This action and the next are not registered, so they can be recognized by object name only.
    screen_size->setObjectName("windowSetScreenSize1080");
    auto* panel_toggle = new QAction(&window);
    panel_toggle->setObjectName("windowPanelLayers");
    auto* unregistered = new QAction(&window);

    struct Case {
        const QAction* action;
        bool allowed;
    };
    // A prefix does not settle the matter: zooming is allowed but clearing guides is not, and
    // resetting panels is allowed but arranging windows is not. What no rule recognizes, such as
    // the plain unregistered action, is refused.
    const Case cases[] = {
        {nullptr, true},
        {separator, true},
        {submenu->menuAction(), true},
        {quit_role, false},
        {command("file.quit"), false},
        {navigation, true},
        {about_role, true},
        {command("file.preferences"), true},
        {command("help.shortcuts"), true},
        {command("view.zoom_in"), true},
        {command("view.clear_guides"), false},
        {command("view.new_guide_layout"), false},
        {command("window.reset_panels"), true},
        {command("window.show_panel_titles"), true},
        {command("window.force_refresh"), true},
        {command("window.arrange"), false},
        {screen_size, true},
        {panel_toggle, true},
        {command("edit.copy"), false},
        {unregistered, false},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(strip->action_allowed(entry.action), entry.allowed)
            << (entry.action != nullptr ? entry.action->text().toStdString() + "/" +
                                              entry.action->objectName().toStdString()
                                        : std::string("null"));
    }
}

TEST_F(ActivityStrip, ShortcutsFindTheFirstEnabledExactMatch) {
    // Registered first and then disabled, so a search that stopped at the first action with this
    // key would return the wrong one.
    QAction* disabled = command("edit.first", QKeySequence("Ctrl+K"));
    disabled->setEnabled(false);
    QAction* enabled = command("edit.second", QKeySequence("Ctrl+K"));
    // Ctrl+J is only the first half of this sequence, so one key press cannot match it exactly.
    command("edit.chord", QKeySequence("Ctrl+J, Ctrl+L"));
    const QKeyEvent ctrl_k = key(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(strip->shortcut_action(&ctrl_k), enabled);
    const QKeyEvent ctrl_j = key(QEvent::KeyPress, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(strip->shortcut_action(&ctrl_j), nullptr) << "a partial match is no match";
    // The same key without its modifier must not match, or typing a k into a field would be taken
    // for the shortcut.
    const QKeyEvent plain_k = key(QEvent::KeyPress, Qt::Key_K);
    EXPECT_EQ(strip->shortcut_action(&plain_k), nullptr);
}

TEST_F(ActivityStrip, WithoutAnOperationEveryEventPasses) {
    auto* button = new QPushButton(&window);
    QMouseEvent press = mouse(QEvent::MouseButtonPress);
    // The same press is refused in the next test; the missing operation is the only reason it
    // passes here. Even closing the window is left alone.
    EXPECT_FALSE(filtered(button, press));
    QCloseEvent close;
    EXPECT_FALSE(filtered(&window, close));
}

TEST_F(ActivityStrip, ADocumentEditIsRefusedWithTheExplanationWhileBrowsingPasses) {
    strip->set_connected("Claude");
    // The operation only reads, yet the user's edits are refused all the same: the filter depends
    // on whether an operation runs, not on what it does.
    strip->set_operation("inspect", false);
    auto* layer_row = new QPushButton(&window);
    QMouseEvent press = mouse(QEvent::MouseButtonPress);
    EXPECT_TRUE(filtered(layer_row, press));
    // An ignored mouse event would travel on to the parent widget, so a refused one has to be
    // accepted as well as consumed.
    EXPECT_TRUE(press.isAccepted());
    EXPECT_EQ(status(), kGeneralRefusal);

    // The wheel over a list scrolls it; over a spin box it is swallowed without a word.
    window.statusBar()->clearMessage();
    auto* layers = new QListWidget(&window);
    QWheelEvent over_list = wheel();
    // A scroll area gets its wheel events on the viewport, a child of the list, so the filter has
    // to recognize that child as part of a list.
    EXPECT_FALSE(filtered(layers->viewport(), over_list));
    auto* panel = new QWidget(&window);
    auto* spin = new QSpinBox(panel);
    QWheelEvent over_spin = wheel();
    // Unlike a list, a spin box would answer the wheel by changing its value, which may be an
    // edit.
    EXPECT_TRUE(filtered(spin, over_spin));
    QWheelEvent over_plain = wheel();
    EXPECT_TRUE(filtered(panel, over_plain));
    EXPECT_TRUE(status().isEmpty()) << "wheel refusals carry no text";
    // Moves arrive in large numbers, so they are swallowed without a message; the press is what
    // explains the refusal.
    QMouseEvent move = mouse(QEvent::MouseMove);
    EXPECT_TRUE(filtered(layer_row, move));
    EXPECT_TRUE(status().isEmpty());
}

TEST_F(ActivityStrip, NamedBrowsingControlsAndOutsideWidgetsPass) {
    strip->set_operation("inspect", false);
    // Has no parent and so lies outside the main window; the filter sees the events of the whole
    // application and must leave such widgets alone.
    QWidget outside;
    // The strip's own buttons have to pass, or the user could not stop the operation that blocks
    // the input.
    auto* own_stop = strip->findChild<QPushButton*>("mcpStopButton");
    auto* filter_button = new QPushButton(&window);
    filter_button->setObjectName("layerFilterButton");
    auto* title = new QLabel(&window);
    title->setObjectName("layersDockTitleLabel");
    auto* collapse = new QPushButton(&window);
    collapse->setProperty("dockCollapseButton", true);
    auto* panel_tabs = new QTabWidget(&window);
    panel_tabs->setObjectName("panelTabs");
    auto* document_tabs = window.document_tabs();
    ASSERT_NE(document_tabs, nullptr);
    auto* canvas = new CanvasWidget(&window);

    struct Case {
        QObject* target;
        bool consumed;
    };
    QObject plain_object;
    // The two tab bars show the line between browsing and working: switching a panel tab passes,
    // but switching the document under a running operation does not. The window itself and an
    // object that is no widget pass as well.
    const Case cases[] = {
        {&plain_object, false},
        {&outside, false},
        {own_stop, false},
        {filter_button, false},
        {title, false},
        {collapse, false},
        {panel_tabs->tabBar(), false},
        {document_tabs->tabBar(), true},
        {canvas, true},
        {&window, false},
    };
    for (const Case& entry : cases) {
        QMouseEvent press = mouse(QEvent::MouseButtonPress);
        EXPECT_EQ(filtered(entry.target, press), entry.consumed) << entry.target->objectName().toStdString();
    }
    QWheelEvent canvas_wheel = wheel();
    EXPECT_FALSE(filtered(canvas, canvas_wheel)) << "zooming and scrolling the canvas";
}

TEST_F(ActivityStrip, ClosingTheWindowIsRefusedAndOtherWindowsOnlyWhenTheSystemAsks) {
    strip->set_operation("paint", true);
    QCloseEvent close;
    EXPECT_TRUE(filtered(&window, close));
    // Consuming the event is not enough. An event starts out accepted, and QWidget takes an
    // accepted close event as consent, so the filter has to ignore it explicitly.
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(status(), "Stop automation before closing Velmor.");

    // A separate window that belongs to the main window, like a panel that was pulled out of it.
    auto* floating = new QWidget(&window, Qt::Window);
    SpontaneousClose from_system;
    EXPECT_TRUE(filtered(floating, from_system));
    EXPECT_FALSE(from_system.isAccepted());
    // The same window closed by the program itself, which the running operation may need, so the
    // event is let through.
    QCloseEvent from_code;
    EXPECT_FALSE(filtered(floating, from_code));
}

TEST_F(ActivityStrip, KeysPassForAllowedShortcutsAndAltButSpaceIsHeldBack) {
    strip->set_operation("paint", true);
    // The View menu's Zoom In, enabled as it is with a document open.
    command("view.zoom_in", QKeySequence("Ctrl+="))->setEnabled(true);
    command("edit.copy", QKeySequence("Ctrl+C"));
    // The keys are sent to a text field, where they would be typed or edited with if the filter
    // let them pass.
    auto* field = new QLineEdit(&window);

    QKeyEvent zoom = key(QEvent::KeyPress, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_FALSE(filtered(field, zoom));
    QKeyEvent copy = key(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(filtered(field, copy));
    EXPECT_EQ(status(), kGeneralRefusal);
    // Qt asks the focus widget with this event before it looks for a shortcut, so a refused key
    // has to be caught at this stage as well as at the key press.
    QKeyEvent copy_override = key(QEvent::ShortcutOverride, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(filtered(field, copy_override));
    // Alt combinations open menus, and the menu's entries are judged on their own, so neither Alt
    // alone nor Alt with a letter is stopped here.
    QKeyEvent alt_x = key(QEvent::KeyPress, Qt::Key_X, Qt::AltModifier);
    EXPECT_FALSE(filtered(field, alt_x));
    QKeyEvent alt = key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_FALSE(filtered(field, alt));
    QKeyEvent typed = key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_TRUE(filtered(field, typed));

    window.statusBar()->clearMessage();
    QKeyEvent space_down = key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_TRUE(filtered(field, space_down));
    // The release is held back together with the press, so the field does not get one half of the
    // pair.
    QKeyEvent space_up = key(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_TRUE(filtered(field, space_up));
    EXPECT_TRUE(status().isEmpty()) << "Space is held back silently";
}

TEST_F(ActivityStrip, ShortcutEventsOfTheWindowsActionsAreJudged) {
    strip->set_operation("paint", true);
    QAction* copy = command("edit.copy", QKeySequence("Ctrl+C"));
    QAction* zoom = command("view.zoom_in", QKeySequence("Ctrl+="));
    // Neither registered nor a child of the window, so although it carries the same key sequence
    // as the copy command it is not the strip's to judge.
    QAction foreign;
    QShortcutEvent copy_event(QKeySequence("Ctrl+C"), false);
    EXPECT_TRUE(filtered(copy, copy_event));
    EXPECT_EQ(status(), kGeneralRefusal);
    QShortcutEvent zoom_event(QKeySequence("Ctrl+="), false);
    EXPECT_FALSE(filtered(zoom, zoom_event));
    QShortcutEvent foreign_event(QKeySequence("Ctrl+C"), false);
    EXPECT_FALSE(filtered(&foreign, foreign_event));
}

TEST_F(ActivityStrip, MenuMnemonicsAreJudgedByTheirAction) {
    strip->set_operation("paint", true);
    auto* menu = new QMenu(&window);
    QAction* quit = command("file.quit");
    quit->setText("&Quit");
    QAction* zoom = command("view.zoom_in");
    zoom->setText("&Zoom In");
    QAction* saving = command("file.save_close");
    // A doubled ampersand is a literal one, so the mnemonic of this text is C and not S.
    saving->setText("Save && &Close");
    menu->addAction(quit);
    menu->addAction(zoom);
    menu->addAction(saving);

    struct Case {
        int code;
        const char* text;
        bool consumed;
    };
    // The typed letter is matched to a mnemonic regardless of case, as "q" finds "&Quit". Q and C
    // lead to refused commands and are consumed, Z leads to an allowed one. S belongs to no entry
    // and the Down key has no text, so both pass and the menu can still be walked through.
    for (const Case& entry : {Case{Qt::Key_Q, "q", true}, Case{Qt::Key_Z, "Z", false}, Case{Qt::Key_C, "c", true},
                              Case{Qt::Key_S, "s", false}, Case{Qt::Key_Down, "", false}}) {
        QKeyEvent press = key(QEvent::KeyPress, entry.code, Qt::NoModifier, entry.text);
        EXPECT_EQ(filtered(menu, press), entry.consumed) << entry.text;
    }
    QMouseEvent move = mouse(QEvent::MouseMove);
    EXPECT_FALSE(filtered(menu, move)) << "other menu events pass";
}

TEST_F(ActivityStrip, PreferencesRefuseApplyingButLetTypingThrough) {
    strip->set_operation("paint", true);
    auto* preferences = new QDialog(&window);
    preferences->setObjectName("velmorPreferencesDialog");
    auto* field = new QLineEdit(preferences);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel,
                                         preferences);
    // Not part of the button box, so it can be recognized only by its object name.
    auto* stress = new QPushButton(preferences);
    stress->setObjectName("preferencesRunStressTestButton");

    // In a dialog Return can press the default button and so apply the settings, even though the
    // focus is in a text field.
    QKeyEvent enter = key(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_TRUE(filtered(field, enter));
    EXPECT_EQ(status(), kPreferencesRefusal);
    QKeyEvent typed = key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    // Typing changes nothing until it is applied. The same key in a field of the main window is
    // refused.
    EXPECT_FALSE(filtered(field, typed));

    struct Case {
        QWidget* button;
        bool consumed;
    };
    // Ok and Apply would store settings and are consumed; Cancel only leaves the dialog and
    // passes.
    for (const Case& entry : {Case{buttons->button(QDialogButtonBox::Ok), true},
                              Case{buttons->button(QDialogButtonBox::Apply), true},
                              Case{buttons->button(QDialogButtonBox::Cancel), false}, Case{stress, true}}) {
        QMouseEvent press = mouse(QEvent::MouseButtonPress);
        EXPECT_EQ(filtered(entry.button, press), entry.consumed) << entry.button->objectName().toStdString();
    }

    // Belongs to the same window but lacks the preferences dialog's object name, so even Return
    // goes through.
    auto* other = new QDialog(&window);
    auto* other_field = new QLineEdit(other);
    QKeyEvent other_enter = key(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_FALSE(filtered(other_field, other_enter)) << "other dialogs are not judged";
}

TEST_F(ActivityStrip, TheCanvasPanGesturesAreConsumed) {
    strip->set_operation("paint", true);
    auto* canvas = new CanvasWidget(&window);
    QMouseEvent middle = mouse(QEvent::MouseButtonPress, Qt::MiddleButton);
    // The press is consumed although panning is allowed, so the canvas does not see it as the
    // start of a tool action.
    EXPECT_TRUE(filtered(canvas, middle));
    window.statusBar()->clearMessage();
    QKeyEvent space = key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    // The filter remembers that Space is held, which changes how it treats the next left press.
    EXPECT_TRUE(filtered(canvas, space));
    QMouseEvent left = mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    // With Space held a left press is a pan and not an edit, so it is consumed like the others but
    // gives no refusal message.
    EXPECT_TRUE(filtered(canvas, left));
    EXPECT_TRUE(status().isEmpty()) << "a pan press is not an edit";
    // When the window loses the focus, the release of Space may go to another window and not be
    // seen here. The filter therefore forgets the key at this point, but lets the event itself
    // pass.
    QEvent deactivate(QEvent::WindowDeactivate);
    EXPECT_FALSE(filtered(&window, deactivate));
    QMouseEvent left_again = mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    // Consumed as before; the message is what tells the two cases apart, since it shows that the
    // press is now judged as an edit.
    EXPECT_TRUE(filtered(canvas, left_again));
    EXPECT_EQ(status(), kGeneralRefusal) << "deactivation let go of Space";
}

// The other tests call the filter by hand. Here events go through QApplication::sendEvent(), which
// runs the filters installed on the application, so the test fails if the strip was never
// installed there.
TEST_F(ActivityStrip, TheFilterIsInstalledOnTheApplication) {
    strip->set_operation("paint", true);
    auto* button = new QPushButton(&window);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    QMouseEvent press = mouse(QEvent::MouseButtonPress);
    QApplication::sendEvent(button, &press);
    QMouseEvent release = mouse(QEvent::MouseButtonRelease);
    QApplication::sendEvent(button, &release);
    // A click needs both a press and a release on the button, and the filter has taken them.
    EXPECT_EQ(clicks, 0);
    strip->finish_operation();
    // New event objects are used because the refused ones were already marked by the filter. The
    // same two steps now give a click, so finishing the operation is enough to lift the block.
    QMouseEvent press_again = mouse(QEvent::MouseButtonPress);
    QApplication::sendEvent(button, &press_again);
    QMouseEvent release_again = mouse(QEvent::MouseButtonRelease);
    QApplication::sendEvent(button, &release_again);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace velmor::ui
