// The tool settings under "tools/" in the real window: what the first
// document reads, what is written back and when.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Longer than the 250 ms debounce.
constexpr int kPastDebounceMs = 400;

// Gives the value now in the settings file. A key that was not written comes back as an invalid
// QVariant, which is how a test tells "not saved yet" from a saved zero or false.
[[nodiscard]] QVariant stored(const WindowHarness& harness, const char* key) {
    return harness.setting(QString::fromLatin1(key));
}

// Follows one window from no document to the first save after the load: first only the tool key,
// then the startup values on the canvas, then all of them in the file.
TEST(ToolSettingsStore, AnEmptyFileGivesTheStartupBrushAndWritesItBack) {
    WindowHarness harness;
    // Before any document only the active tool is written.
    harness.window().activate_tool(CanvasTool::Brush);
    harness.window().save_tool_settings();
    {
        QSettings settings = app_settings();
        QStringList tool_keys;
        // allKeys() gives full paths across groups, so the prefix picks out the tool settings.
        // Comparing the whole list makes an extra key fail as well as a missing one.
        for (const QString& key : settings.allKeys()) {
            if (key.startsWith(u"tools/")) {
                tool_keys.append(key);
            }
        }
        EXPECT_EQ(tool_keys, QStringList{QStringLiteral("tools/activeTool")});
    }

    harness.add_blank_document();
    const CanvasWidget& canvas = *harness.window().active_canvas();
    EXPECT_EQ(canvas.brush_size(), 25);
    EXPECT_EQ(canvas.brush_softness(), 0);
    EXPECT_FALSE(canvas.brush_build_up());
    // The load's own save writes nothing at once, then everything once.
    EXPECT_FALSE(stored(harness, "tools/brushSize").isValid());
    // qWait keeps the event loop running, so the debounce timer can fire; a plain sleep would
    // leave the save pending.
    QTest::qWait(kPastDebounceMs);
    struct Case {
        const char* key;
        QVariant value;
    };
    const Case cases[] = {
        {"tools/activeTool", QStringLiteral("tools.brush")},
        {"tools/brushSize", 25},
        {"tools/brushOpacity", 100},
        {"tools/brushFlow", 100},
        {"tools/brushSoftness", 0},
        {"tools/brushAirbrush", false},
        {"tools/eraserSize", 25},
        {"tools/eraserOpacity", 100},
        {"tools/eraserSoftness", 0},
    };
    for (const Case& c : cases) {
        // Compared as text, since a settings file may hand back "25" or "false" as strings. A
        // missing key turns into an empty string and fails, as no expected value is empty.
        EXPECT_EQ(stored(harness, c.key).toString(), c.value.toString()) << c.key;
    }
}

// Each case puts one raw text into the file and expects the startup value for the other settings.
// Numbers out of range go to the nearest bound (5000 to 1024, -4 to 0), while text that is no
// number gives the default 25. The flag ignores case and outer spaces, and "yes" does not count as
// true.
TEST(ToolSettingsStore, StoredValuesFollowTheReadingRules) {
    struct Case {
        const char* key;
        const char* text;
        int size, opacity, softness;
        bool build_up;
        const char* written_size;
    };
    const Case cases[] = {
        {"tools/brushSize", "5000", 1024, 100, 0, false, "1024"},
        {"tools/brushSize", "0", 1, 100, 0, false, "1"},
        {"tools/brushSize", "abc", 25, 100, 0, false, "25"},
        {"tools/brushOpacity", "-4", 25, 0, 0, false, "25"},
        {"tools/brushSoftness", "250", 25, 100, 100, false, "25"},
        {"tools/brushAirbrush", "  TRUE ", 25, 100, 0, true, "25"},
        {"tools/brushAirbrush", "yes", 25, 100, 0, false, "25"},
    };
    for (const Case& c : cases) {
        // A new harness for each case, with the text stored before the first document, because
        // that document's load is what reads it.
        WindowHarness harness(
            [&](QSettings& settings) { settings.setValue(QString::fromLatin1(c.key), QString::fromLatin1(c.text)); });
        harness.add_blank_document();
        const CanvasWidget& canvas = *harness.window().active_canvas();
        EXPECT_EQ(canvas.brush_size(), c.size) << c.key << "=" << c.text;
        EXPECT_EQ(canvas.brush_opacity(), c.opacity) << c.key << "=" << c.text;
        EXPECT_EQ(canvas.brush_softness(), c.softness) << c.key << "=" << c.text;
        EXPECT_EQ(canvas.brush_build_up(), c.build_up) << c.key << "=" << c.text;
        QTest::qWait(kPastDebounceMs);
        // The load writes back what it understood: "5000" in the file becomes "1024". The cases
        // for other keys find "25", as the size is written even though the file never had it.
        EXPECT_EQ(stored(harness, "tools/brushSize").toString(), QString::fromLatin1(c.written_size))
            << c.key << "=" << c.text;
    }
}

// Compares the file's bytes around twenty changes, then mixes an immediate save with a scheduled
// one.
TEST(ToolSettingsStore, ABurstOfChangesIsWrittenOnce) {
    WindowHarness harness;
    harness.add_blank_document();
    // Lets the save caused by the load finish first; otherwise it could still be pending when the
    // baseline bytes are taken.
    QTest::qWait(kPastDebounceMs);
    CanvasWidget& canvas = *harness.window().active_canvas();
    const QByteArray before = harness.settings_bytes();
    for (int i = 1; i <= 20; ++i) {
        canvas.set_brush_size(100 + i);
        harness.window().schedule_save_tool_settings();
    }
    // Nothing is written while the burst goes on.
    EXPECT_EQ(harness.settings_bytes(), before);
    QTest::qWait(kPastDebounceMs);
    // The last change wins: 100 + 20 = 120.
    EXPECT_EQ(stored(harness, "tools/brushSize").toInt(), 120);

    // An immediate save absorbs a scheduled one.
    canvas.set_brush_size(7);
    harness.window().schedule_save_tool_settings();
    harness.window().save_tool_settings();
    EXPECT_EQ(stored(harness, "tools/brushSize").toInt(), 7);
    // Size 8 is set without scheduling a save. If the earlier scheduled save were still alive, it
    // would fire during the wait and write 8 over the 7.
    canvas.set_brush_size(8);
    QTest::qWait(kPastDebounceMs);
    EXPECT_EQ(stored(harness, "tools/brushSize").toInt(), 7);
}

// The change is scheduled but its delay is not waited out, so 77 can reach the file only if
// closing saves it while the canvas still exists.
TEST(ToolSettingsStore, ClosingTheLastDocumentKeepsAChangeStillWaiting) {
    WindowHarness harness;
    harness.add_blank_document();
    QTest::qWait(kPastDebounceMs);
    harness.window().active_canvas()->set_brush_size(77);
    harness.window().schedule_save_tool_settings();
    ASSERT_TRUE(harness.window().close_active_document());
    EXPECT_EQ(harness.window().active_canvas(), nullptr);
    EXPECT_EQ(stored(harness, "tools/brushSize").toInt(), 77);
}

// Changes are made on the canvas and no save is asked for by name; the second window shows what
// reached the file by the time the document was closed.
TEST(ToolSettingsStore, SettingsAndColoursSurviveARestart) {
    WindowHarness harness;
    harness.add_blank_document();
    CanvasWidget& canvas = *harness.window().active_canvas();
    canvas.set_brush_size(61);
    canvas.set_primary_color(QColor(0, 0, 200));
    harness.window().activate_tool(CanvasTool::Crop);
    harness.window().refresh_color_buttons();
    ASSERT_TRUE(harness.window().close_active_document());

    // A new window on the same preferences file.
    MainWindow second;
    // The tool and the foreground colour are checked before any document is added, so the window
    // itself must restore them. The brush size lives on a canvas and can be checked only after the
    // session below is added.
    EXPECT_EQ(second.current_tool(), CanvasTool::Crop);
    EXPECT_EQ(second.active_foreground(), QColor(0, 0, 200));
    second.add_document_session(Document(8, 8, PixelFormat::rgba8()), QStringLiteral("Again"), QString(), QString(),
                                MainWindow::SessionActivation::activate, {});
    ASSERT_NE(second.active_canvas(), nullptr);
    EXPECT_EQ(second.active_canvas()->brush_size(), 61);
    EXPECT_EQ(second.active_canvas()->primary_color(), QColor(0, 0, 200));
    EXPECT_EQ(second.active_canvas()->tool(), CanvasTool::Crop);
}

// One canvas shows one set of brush values at a time, while the window keeps two records and swaps
// them as the tool changes.
TEST(ToolSettingsStore, TheBrushAndTheErasersKeepTheirOwnSettings) {
    WindowHarness harness;
    harness.add_blank_document();
    MainWindow& window = harness.window();
    CanvasWidget& canvas = *window.active_canvas();
    canvas.set_brush_size(40);
    window.activate_tool(CanvasTool::Eraser);
    EXPECT_TRUE(window.eraser_brush_settings_active());
    // The 40 set for the brush is put aside and the eraser's own startup size 25 takes its place.
    EXPECT_EQ(canvas.brush_size(), 25);
    canvas.set_brush_size(90);
    canvas.set_brush_opacity(30);
    window.save_tool_settings();
    // The save writes both records, not just the one on the canvas: 40 for the resting brush, 90
    // and 30 for the eraser in use.
    EXPECT_EQ(stored(harness, "tools/brushSize").toInt(), 40);
    EXPECT_EQ(stored(harness, "tools/eraserSize").toInt(), 90);
    EXPECT_EQ(stored(harness, "tools/eraserOpacity").toInt(), 30);
    EXPECT_EQ(stored(harness, "tools/brushOpacity").toInt(), 100);

    // The Background Eraser shares the eraser record; the other tools the brush one.
    window.activate_tool(CanvasTool::BackgroundEraser);
    EXPECT_EQ(canvas.brush_size(), 90);
    window.activate_tool(CanvasTool::Smudge);
    EXPECT_FALSE(window.eraser_brush_settings_active());
    EXPECT_EQ(canvas.brush_size(), 40);
    EXPECT_EQ(canvas.brush_opacity(), 100);
    // No save or wait comes after the last tool change, so activating a tool stores its name at
    // once.
    EXPECT_EQ(stored(harness, "tools/activeTool").toString(), QStringLiteral("tools.smudge"));
}

// The file and the running window are made to disagree, 9 against 333, to show which one a second
// document takes.
TEST(ToolSettingsStore, ALaterDocumentGetsTheStashNotTheFile) {
    WindowHarness harness;
    harness.add_blank_document();
    harness.window().active_canvas()->set_brush_size(333);
    {
        // The block ends the QSettings object, and its destructor flushes the 9 to the file before
        // the next document opens.
        QSettings settings = app_settings();
        settings.setValue("tools/brushSize", 9);
    }
    harness.add_blank_document();
    EXPECT_EQ(harness.window().active_canvas()->brush_size(), 333);
}

TEST(ToolSettingsStore, APreferencesFileThatCannotBeWrittenIsReportedOnce) {
    WindowHarness harness;
    // A folder where the file should be: nothing can be written there.
    const QString path = app_settings_file_path();
    // The file has to go first, since mkpath cannot make a folder where a file of that name
    // stands.
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path));
    harness.add_blank_document();
    // Saves at once, so the failure is met here and not after the debounce.
    harness.window().save_tool_settings();
    ZoomStatusBar* bar = harness.window().zoom_status_bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->error_message_active());
    EXPECT_TRUE(bar->currentMessage().startsWith(QStringLiteral("The preferences file cannot be written")))
        << bar->currentMessage().toStdString();
    // Empties the bar, so that a second report from the next save would show up as new text.
    bar->clearMessage();
    harness.window().save_tool_settings();
    EXPECT_TRUE(bar->currentMessage().isEmpty());
    // A folder left at this path would keep a later window from creating its preferences file.
    QDir(path).removeRecursively();
}

}  // namespace
}  // namespace velmor::ui
