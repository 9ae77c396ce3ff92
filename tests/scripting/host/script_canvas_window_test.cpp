// Drawing windows opened by scripts in the real main window: their options
// and limits, drawing into the surface, frames, keys, mouse, wheel, resizing,
// moving and remembered positions, with events sent to the real widgets.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <set>
#include <string>

#include "scripting/script_canvas_window.h"
#include "scripting/script_engine_host.h"
#include "support/qt_print.h"
#include "support/control_kit_files.h"
#include "support/typescript_declarations.h"
#include "support/window_harness.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/window/main_window_test_access.h"

namespace velmor::ui {
namespace {

// Runs scripts in the engine host of a real main window and drives the Qt event loop by hand. A
// test calls start, takes the window from newest, sends events or evaluates more script, and lets
// settle or wait_until deliver the results. An open window keeps the run alive, so a test ends by
// closing its windows or calling stop; otherwise the run would last beyond the checks.
struct CanvasWindows : testing::Test {
    // Has to be declared first: members are initialised in this order, and window and host are
    // references taken from the harness.
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    ScriptEngineHost& host = *window.script_engine_host();

    // Starts a run that stays alive while its windows are open.
    void start(const QString& source) {
        ScriptEngineHost::RunOptions options;
        // The name stays the same for all runs started here, which lets a later run count as the
        // same script when window positions are remembered.
        options.name = QStringLiteral("canvas");
        options.unattended = true;
        // A failed ASSERT in a helper leaves just the helper, not the test, so callers still check
        // newest for null before using it.
        ASSERT_TRUE(host.run_source(source, options)) << host.messages().join('\n').toStdString();
        settle();
    }
    // Keeps processing events for the full time even when none are pending. That suits checks that
    // something does not happen; wait_until is quicker for things that must.
    static void settle(int milliseconds = 30) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // Processes events until the condition holds or the time is up. The condition is called many
    // times, so it must not change anything.
    bool wait_until(const std::function<bool()>& done, int milliseconds = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < milliseconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // Asked once more after the loop, so a condition that came true in the last pass still
        // counts when the time has run out.
        return done();
    }
    // The newest window of the run.
    ScriptCanvasWindow* newest() {
        // Children are listed in the order they were added to the host, so the last one is the
        // window created last.
        const QList<ScriptCanvasWindow*> windows = host.findChildren<ScriptCanvasWindow*>();
        return windows.isEmpty() ? nullptr : windows.back();
    }
    QWidget* surface_of(ScriptCanvasWindow& canvas) {
        // Found by its object name, so renaming the widget makes this null. Input events must go
        // to this widget, not to the dialog around it.
        return canvas.dialog()->findChild<QWidget*>(QStringLiteral("scriptCanvasSurface"));
    }
    // Sees what a script declared with var at top level, since let and const do not become
    // properties of the global object. The engine must exist, so call it while the run is alive.
    QJSValue global(const char* name) { return host.engine()->globalObject().property(QLatin1String(name)); }
    void stop() {
        // The run may already have ended by itself; then there is nothing to stop and the wait
        // returns at once.
        if (host.run() != nullptr) {
            host.stop_active_run();
        }
        wait_until([&] { return host.run() == nullptr; });
    }
};

TEST_F(CanvasWindows, OptionsAreLimitedAndTheWindowIsShown) {
    struct Case {
        const char* options;
        int width;
        int height;
        const char* title;
        bool resizable;
    };
    // Sizes are held between 64 and 4096: 10 and −5 become 64, 10000 becomes 4096. A fraction is
    // cut off, 300.7 to 300, and a value of the wrong type falls back to the default, as 'wide'
    // does to 640 and the title 5 to the standard one. The resizable flag takes truthy values, so
    // 1 counts as true.
    const Case cases[] = {
        {"", 640, 480, "Script Window", false},
        {"{width: 10, height: 10000, title: 'Board', resizable: 1}", 64, 4096, "Board", true},
        {"{width: 'wide', height: 300.7, title: 5}", 640, 300, "Script Window", false},
        {"{width: -5, height: 4096}", 64, 4096, "Script Window", false},
    };
    for (const Case& c : cases) {
        start(QStringLiteral("var w = velmor.ui.createCanvas(%1);"
                             "velmor.setResult({width: w.width, height: w.height, resizable: w.resizable});")
                  .arg(QLatin1String(c.options)));
        ScriptCanvasWindow* canvas = newest();
        ASSERT_NE(canvas, nullptr) << c.options;
        EXPECT_EQ(host.result().toObject().value("width").toInt(), c.width) << c.options;
        EXPECT_EQ(host.result().toObject().value("height").toInt(), c.height) << c.options;
        EXPECT_EQ(host.result().toObject().value("resizable").toBool(), c.resizable) << c.options;
        ASSERT_TRUE(canvas->is_open());
        EXPECT_EQ(canvas->dialog()->objectName(), "scriptCanvasWindowDialog");
        EXPECT_EQ(canvas->dialog()->windowTitle(), c.title);
        EXPECT_EQ(canvas->dialog()->parentWidget(), &window);
        // A new surface starts as opaque black, not transparent.
        EXPECT_EQ(canvas->surface().pixelColor(0, 0), QColor(0, 0, 0, 255));
        EXPECT_NE(host.run(), nullptr);  // the open window keeps the run alive
        canvas->close();
        // Closing the last window has to end the run before the next case starts, or newest could
        // return a window of the previous case.
        ASSERT_TRUE(wait_until([&] { return host.run() == nullptr; })) << c.options;
        EXPECT_FALSE(host.last_run_failed());
    }
}

TEST_F(CanvasWindows, TheBackgroundConnectorGetsNoWindow) {
    // The switch belongs to the host, not to the run, so it is set before the script starts and
    // taken back once the run is over.
    host.set_connector_automation(true);
    ScriptEngineHost::RunOptions options;
    options.name = QStringLiteral("agent");
    host.run_source(QStringLiteral("try { velmor.ui.createCanvas(); velmor.setResult('made'); }"
                                   " catch (e) { velmor.setResult(e.message); }"),
                    options);
    wait_until([&] { return host.run() == nullptr; });
    host.set_connector_automation(false);
    // The refusal reaches the script as an exception it can catch. The result would be 'made' if
    // createCanvas had returned.
    EXPECT_EQ(host.result().toString(),
              "Script windows are unavailable in the background connector. Use a document preview.");
    EXPECT_EQ(newest(), nullptr);
}

TEST_F(CanvasWindows, DrawingPaintsIntoTheSurface) {
    // The shapes are placed apart so that a checked pixel belongs to one of them, over the #102030
    // background. The layer is drawn first and removed afterwards, so the message kept in gone
    // comes from the second attempt.
    start(QStringLiteral(
        "var w = velmor.ui.createCanvas({width: 100, height: 80});"
        "var g = w.graphics;"
        "g.clear('#102030');"
        "g.fillRect(10, 10, 5, 5, 'red');"
        "g.fillRect(20, 10, 5, 5, '#80ffffff');"
        "g.strokeRect(40, 10, 10, 10, 'lime', 2);"
        "g.line(0, 70, 99, 70, '#0000ff', 3);"
        "g.circle(80, 30, 8, 'yellow');"
        "g.circle(60, 50, 8, 'white', false, 1);"
        "g.text(2, 60, 'Hi', 'white', 12);"
        "g.drawImage({width: 2, height: 1, data: new Uint8Array([0, 255, 0, 255, 0, 0, 255, 255]).buffer}, 30, 30);"
        "g.drawImage({width: 3, height: 1, data: new Uint8Array([1, 2, 3]).buffer}, 0, 0);"
        "var d = app.newDocument(4, 3); var layer = d.addLayer('tile'); layer.fill('#ff00ff'); d.addLayer('keep');"
        "g.drawImage(layer, 50, 60);"
        "var gone = '';"
        "layer.remove();"
        "try { g.drawImage(layer, 0, 0); } catch (e) { gone = e.message; }"
        "velmor.setResult(gone);"));
    ScriptCanvasWindow* canvas = newest();
    ASSERT_NE(canvas, nullptr);
    // A reference to the window's own image, so the checks have to come before the window is
    // closed.
    const QImage& surface = canvas->surface();
    EXPECT_EQ(surface.format(), QImage::Format_RGBA8888);
    // Also shows that the 3 × 1 image with three bytes painted nothing here: it would need 12
    // bytes at four per pixel. The script went on after it, as the result below is set on its last
    // line.
    EXPECT_EQ(surface.pixelColor(0, 0), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(surface.pixelColor(12, 12), QColor(255, 0, 0));
    EXPECT_EQ(surface.pixelColor(15, 15), QColor(0x10, 0x20, 0x30));  // the rectangle ends before x 15
    const QColor blended = surface.pixelColor(22, 12);
    // '#80ffffff' is read with alpha first, white at about half strength: (16 + 255) / 2 = 135.
    // Read with alpha last it would be an opaque colour with red 128, outside the tolerance of 2.
    EXPECT_NEAR(blended.red(), (0x10 + 255) / 2, 2);
    EXPECT_EQ(surface.pixelColor(40, 15), QColor(0, 255, 0));
    EXPECT_EQ(surface.pixelColor(50, 70).blue(), 255);
    EXPECT_EQ(surface.pixelColor(80, 30), QColor(255, 255, 0));
    EXPECT_EQ(surface.pixelColor(60, 50), QColor(0x10, 0x20, 0x30));  // an outline leaves the middle
    EXPECT_EQ(surface.pixelColor(30, 30), QColor(0, 255, 0));
    // The raw data is RGBA in row order, so the second group of four bytes, blue, lands one pixel
    // to the right.
    EXPECT_EQ(surface.pixelColor(31, 30), QColor(0, 0, 255));
    // The 4 × 3 layer drawn at (50, 60) ends at (53, 62). This is its last pixel, and the next one
    // to the right is background again.
    EXPECT_EQ(surface.pixelColor(53, 62), QColor(255, 0, 255));
    EXPECT_EQ(surface.pixelColor(54, 62), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(host.result().toString(), "The layer no longer exists.");
    canvas->close();
    wait_until([&] { return host.run() == nullptr; });
}

TEST_F(CanvasWindows, FramesRunUntilOnFrameIsNoFunction) {
    // The callback ends its own frames: on the third call it assigns 5, and a value that is not a
    // function stops them.
    start(QStringLiteral("var frames = [];"
                         "var w = velmor.ui.createCanvas({width: 64, height: 64});"
                         "w.onFrame = function (dt) { frames.push(dt); w.graphics.fillRect(0, 0, 1, 1, 'red');"
                         "  if (frames.length === 3) { w.onFrame = 5; } return true; };"));
    ASSERT_TRUE(wait_until([&] { return global("frames").property("length").toInt() >= 3; }));
    // Long enough for several more frames at about 16 ms each, so a count still at 3 means that
    // they really stopped.
    settle(100);
    EXPECT_EQ(global("frames").property("length").toInt(), 3);
    // The first frame reports a fixed 16, as there is no earlier frame to measure from. Later
    // values are measured and vary with the machine, so the next check just asks for at least 1.
    EXPECT_EQ(global("frames").property(0).toInt(), 16);
    EXPECT_GE(global("frames").property(1).toInt(), 1);
    ScriptCanvasWindow* canvas = newest();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->surface().pixelColor(0, 0), QColor(255, 0, 0));
    // Assigning a function again restarts the frames. This one never stops itself; closing the
    // window does that.
    host.engine()->evaluate(QStringLiteral("w.onFrame = function (dt) { frames.push(dt); };"));
    ASSERT_TRUE(wait_until([&] { return global("frames").property("length").toInt() >= 4; }));
    EXPECT_EQ(global("frames").property(3).toInt(), 16);  // restarted frames begin with 16 again
    canvas->close();
    ASSERT_TRUE(wait_until([&] { return host.run() == nullptr; }));
}

TEST_F(CanvasWindows, KeysMouseAndWheelReachTheirCallbacks) {
    // The callbacks write to a shared log, so one comparison checks the values, the order and that
    // nothing extra was reported.
    start(QStringLiteral(
        "var log = [];"
        "var w = velmor.ui.createCanvas({width: 120, height: 90});"
        "w.onKeyDown = function (k) { log.push('down ' + k + ' ' + w.isKeyDown('a') + w.isKeyDown('A')); };"
        "w.onKeyUp = function (k) { log.push('up ' + k + ' ' + w.isKeyDown('a')); };"
        "w.onMouseDown = function (x, y, b) { log.push('press ' + x + ',' + y + ' ' + b); };"
        "w.onMouseUp = function (x, y, b) { log.push('release ' + x + ',' + y + ' ' + b); };"
        "w.onWheel = function (x, y, dx, dy) { log.push('wheel ' + x + ',' + y + ' ' + dx + ' ' + dy); };"));
    ScriptCanvasWindow* canvas = newest();
    ASSERT_NE(canvas, nullptr);
    QWidget* surface = surface_of(*canvas);
    ASSERT_NE(surface, nullptr);
    // sendEvent delivers at once and does not take ownership, so the events can live on the stack.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // The last argument marks an automatic repeat. It must not reach onKeyDown, so the log has a
    // single 'down A'.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(surface, &press);
    QCoreApplication::sendEvent(surface, &repeat);
    QCoreApplication::sendEvent(surface, &release);
    QTest::mousePress(surface, Qt::RightButton, Qt::NoModifier, QPoint(7, 9));
    QTest::mouseRelease(surface, Qt::RightButton, Qt::NoModifier, QPoint(8, 9));
    // Both notches arrive before the event loop runs again and are reported together: 120 + 120
    // angle units become one call with 2.
    for (int notch = 0; notch < 2; ++notch) {
        QWheelEvent wheel(QPointF(20, 30), surface->mapToGlobal(QPointF(20, 30)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(surface, &wheel);
    }
    // Lets the wheel report go out first; otherwise the touchpad event could be merged into it.
    settle(80);
    // Carries a pixel distance and no angle, as touchpads may. The 100 pixels downwards are
    // expected as −2.
    QWheelEvent touchpad(QPointF(5, 6), surface->mapToGlobal(QPointF(5, 6)), QPoint(0, -100), QPoint(), Qt::NoButton,
                         Qt::NoModifier, Qt::ScrollUpdate, false);
    QCoreApplication::sendEvent(surface, &touchpad);
    settle(80);
    const QStringList log = global("log").toVariant().toStringList();
    SCOPED_TRACE(host.messages().join('\n').toStdString());
    // 'truetrue' shows that isKeyDown ignores case. The 'false' after 'up A' shows that the key is
    // already marked as released when onKeyUp runs. The right button is number 2.
    EXPECT_EQ(log, (QStringList{"down A truetrue", "up A false", "press 7,9 2", "release 8,9 2", "wheel 20,30 0 2",
                                "wheel 5,6 0 -2"}));
    canvas->close();
    ASSERT_TRUE(wait_until([&] { return host.run() == nullptr; }));
}

TEST_F(CanvasWindows, ResizingFollowsTheSurfaceWidgetWithinItsLimits) {
    start(QStringLiteral("var sizes = [];"
                         "var w = velmor.ui.createCanvas({width: 100, height: 80, resizable: true});"
                         "w.graphics.fillRect(0, 0, 10, 10, 'red');"
                         "w.onResize = function (width, height) { sizes.push(width + 'x' + height); };"));
    ScriptCanvasWindow* canvas = newest();
    ASSERT_NE(canvas, nullptr);
    // Called directly so that the sizes are exact and do not depend on the window system or the
    // dialog's layout.
    canvas->follow_surface_widget_size(QSize(150, 90));
    canvas->follow_surface_widget_size(QSize(160, 100));  // two changes within one pass: one report
    settle(80);
    EXPECT_EQ(canvas->surface().size(), QSize(160, 100));
    // The old picture stays at the top left when the surface grows, and the added area is opaque
    // black.
    EXPECT_EQ(canvas->surface().pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(canvas->surface().pixelColor(150, 95), QColor(0, 0, 0, 255));
    // Both sides pass a limit: 30 is raised to 64 and 5000 lowered to 4096. The red corner has to
    // survive the narrower surface too.
    canvas->follow_surface_widget_size(QSize(30, 5000));
    settle(80);
    EXPECT_EQ(canvas->surface().size(), QSize(64, 4096));
    EXPECT_EQ(canvas->surface().pixelColor(5, 5), QColor(255, 0, 0));
    // Two entries for three size changes, because the first two were joined. The list is compared
    // before the widget itself is resized, so that change does not appear in it.
    EXPECT_EQ(global("sizes").toVariant().toStringList(), (QStringList{"160x100", "64x4096"}));
    // A real resize of the surface widget goes the same way.
    surface_of(*canvas)->resize(200, 120);
    settle(80);
    EXPECT_EQ(canvas->surface().size(), QSize(200, 120));
    canvas->close();
    ASSERT_TRUE(wait_until([&] { return host.run() == nullptr; }));
}

TEST_F(CanvasWindows, MovesAreLimitedToTheScreenAndRemembered) {
    start(QStringLiteral("var moves = [];"
                         "var w = velmor.ui.createCanvas({width: 64, height: 64, rememberPosition: true,"
                         "  title: 'Remembered'});"
                         "w.onMove = function (x, y) { moves.push(x + ',' + y); };"));
    ScriptCanvasWindow* canvas = newest();
    ASSERT_NE(canvas, nullptr);
    // The expected place comes from the same limiting function the windows are compared with
    // elsewhere here, because the result depends on the screen and the dialog's size.
    const QPoint far_right = keep_dialog_position_on_screen(*canvas->dialog(), QPoint(1000000, 40));
    // The NaN call has to be ignored as a whole: taking its valid y of 3 would move the window
    // away from the place checked next.
    host.engine()->evaluate(QStringLiteral("w.moveTo(5e6, 40); w.moveTo(NaN, 3);"));
    settle(80);
    EXPECT_EQ(canvas->dialog()->pos(), far_right);
    // Positions are rounded, to 100 and 121, while sizes are cut off.
    host.engine()->evaluate(QStringLiteral("w.moveTo(100.4, 120.6);"));
    settle(80);
    const QPoint placed = keep_dialog_position_on_screen(*canvas->dialog(), QPoint(100, 121));
    EXPECT_EQ(canvas->dialog()->pos(), placed);
    EXPECT_EQ(host.engine()->evaluate(QStringLiteral("w.x + ',' + w.y")).toString(),
              QStringLiteral("%1,%2").arg(placed.x()).arg(placed.y()));
    const QStringList moves = global("moves").toVariant().toStringList();
    ASSERT_FALSE(moves.isEmpty());
    // Compares just the last report, since the earlier jump to the right edge may have been
    // reported as well.
    EXPECT_EQ(moves.back(), QStringLiteral("%1,%2").arg(placed.x()).arg(placed.y()));
    canvas->close();
    ASSERT_TRUE(wait_until([&] { return host.run() == nullptr; }));

    // The next window of the same script and title opens where this one closed.
    start(QStringLiteral("velmor.ui.createCanvas({width: 64, height: 64, rememberPosition: true, title: 'Remembered',"
                         "  x: 5, y: 5});"));
    ScriptCanvasWindow* again = newest();
    ASSERT_NE(again, nullptr);
    // The remembered place wins over the x and y of 5 in the options. It was stored for the script
    // name and title, which both windows share.
    EXPECT_EQ(again->dialog()->pos(), placed);
    again->close();
    ASSERT_TRUE(wait_until([&] { return host.run() == nullptr; }));

    // A window that does not remember opens at the requested position.
    start(QStringLiteral("velmor.ui.createCanvas({width: 64, height: 64, title: 'Remembered', x: 30, y: 1e9});"));
    ScriptCanvasWindow* requested = newest();
    // Same title, but without rememberPosition the stored place is not used. The huge y is
    // expected to end where 1000000 does, at the limit of the screen.
    EXPECT_EQ(requested->dialog()->pos(), keep_dialog_position_on_screen(*requested->dialog(), QPoint(30, 1000000)));
    requested->close();
    ASSERT_TRUE(wait_until([&] { return host.run() == nullptr; }));
}

TEST_F(CanvasWindows, TheNewestOpenWindowGivesTheRunsPicture) {
    EXPECT_TRUE(host.active_canvas_window_image().isNull());
    // Different sizes and colours tell which window the picture came from.
    start(QStringLiteral("var a = velmor.ui.createCanvas({width: 64, height: 64}); a.graphics.clear('red');"
                         "var b = velmor.ui.createCanvas({width: 80, height: 70}); b.graphics.clear('blue');"));
    const QList<ScriptCanvasWindow*> windows = host.findChildren<ScriptCanvasWindow*>();
    // Guards the indexes below: windows[0] is the first created, a, and windows[1] is b.
    ASSERT_EQ(windows.size(), 2);
    QImage picture = host.active_canvas_window_image();
    EXPECT_EQ(picture.size(), QSize(80, 70));
    EXPECT_EQ(picture.pixelColor(3, 3), QColor(0, 0, 255));
    // Closing the newer window hands the picture over to the one still open, and the run goes on
    // because of it.
    windows[1]->close();
    settle();
    picture = host.active_canvas_window_image();
    EXPECT_EQ(picture.size(), QSize(64, 64));
    EXPECT_EQ(picture.pixelColor(3, 3), QColor(255, 0, 0));
    windows[0]->close();
    ASSERT_TRUE(wait_until([&] { return host.run() == nullptr; }));
    // Without an open window the image is null again, as it was before the run.
    EXPECT_TRUE(host.active_canvas_window_image().isNull());
}

TEST_F(CanvasWindows, StoppingTheRunReleasesItsWindows) {
    start(QStringLiteral("var calls = 0; var w = velmor.ui.createCanvas();"
                         "w.onFrame = function () { calls++; };"));
    // Stopping may delete the window and its dialog; a QPointer turns null then, where a plain
    // pointer would dangle.
    QPointer<ScriptCanvasWindow> canvas = newest();
    ASSERT_NE(canvas, nullptr);
    QPointer<QDialog> dialog = canvas->dialog();
    // Waits until frames are really running, so the stop hits a window with active callbacks.
    ASSERT_TRUE(wait_until([&] { return global("calls").toInt() > 0; }));
    // The window is released before its dialog closes, so closing calls nothing back.
    bool released_at_close = false;
    // Records the state at the moment the dialog finishes. The flag starts as false, so the check
    // after the stop also fails if the dialog never finishes.
    QObject::connect(dialog.data(), &QDialog::finished, [&] { released_at_close = canvas->released(); });
    stop();
    EXPECT_TRUE(released_at_close);
    // Deletion may come later than the stop, so both outcomes are accepted: the object is gone, or
    // it still exists but is released. The dialog likewise has to be gone or hidden.
    EXPECT_TRUE(canvas == nullptr || canvas->released());
    EXPECT_TRUE(dialog == nullptr || !dialog->isVisible());
}

// The control kit declares exactly the members a script finds on its windows.
TEST_F(CanvasWindows, TheControlKitDeclaresExactlyTheWindowsMembers) {
    const QString declarations = test::control_kit_text(QStringLiteral("references/velmor.d.ts"));
    // An unreadable or missing declaration file stops the test here and is not mistaken for
    // missing members.
    ASSERT_FALSE(declarations.isEmpty());
    const auto interfaces = test::read_typescript_interfaces(declarations.toStdString());
    // for-in lists the members as a script sees them, inherited ones included. The keys of the
    // result are the interface names looked up in the declarations, so both spellings have to
    // agree.
    start(QStringLiteral(
        "function members(o) { var names = []; for (var key in o) {"
        "  names.push(key); } return names; }"
        "var w = velmor.ui.createCanvas({width: 64, height: 64});"
        "velmor.setResult({ScriptCanvasWindow: members(w), ScriptCanvasGraphics: members(w.graphics)});"));
    // Signals and Qt's own property are not part of the scripting interface.
    std::set<std::string> signals_and_qt{"objectName"};
    ScriptCanvasWindow* canvas = newest();
    ASSERT_NE(canvas, nullptr);
    // methodCount includes inherited methods, so the signals of the base classes are collected
    // too. The names come from the window alone and are filtered out of both objects.
    for (int index = 0; index < canvas->metaObject()->methodCount(); ++index) {
        const QMetaMethod method = canvas->metaObject()->method(index);
        if (method.methodType() == QMetaMethod::Signal) {
            signals_and_qt.insert(method.name().toStdString());
        }
    }
    const QJsonObject live = host.result().toObject();
    // Without this check an empty result would skip the loop and the test would pass with nothing
    // compared.
    ASSERT_EQ(live.size(), 2);
    for (auto it = live.begin(); it != live.end(); ++it) {
        std::set<std::string> names;
        for (const QJsonValue& name : it.value().toArray()) {
            if (signals_and_qt.count(name.toString().toStdString()) == 0) {
                names.insert(name.toString().toStdString());
            }
        }
        const std::string name = it.key().toStdString();
        ASSERT_EQ(interfaces.count(name), 1U) << name;
        // Compares in both directions: undeclared names exist on the object but not in the
        // declarations, missing ones are declared but not found. A new scripting member therefore
        // needs its declaration in the control kit as well.
        const auto differences = test::declaration_differences(interfaces, name, names);
        EXPECT_TRUE(differences.undeclared.empty()) << name << " undeclared: " << test::joined_names(differences.undeclared);
        EXPECT_TRUE(differences.missing.empty()) << name << " missing: " << test::joined_names(differences.missing);
    }
    // The window is still open and would keep the run alive, so the run is stopped explicitly.
    stop();
}

}  // namespace
}  // namespace velmor::ui
