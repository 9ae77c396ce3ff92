// The foreground and background colours in the real window: the footer's
// wells, the colour window, Swap and Default Colors, and the stored colours.

#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QStatusBar>
#include <QTest>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/presets/gradient_library.h"
#include "ui/tools/color_well.h"
#include "ui/tools/tool_palette_footer.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// The seed goes to the harness when it is constructed, so the settings are in place for the window
// it creates. footer is a plain pointer to the window's own footer; nothing here deletes it, and
// it is valid only as long as harness lives.
struct FooterWindow {
    explicit FooterWindow(const WindowHarness::SettingsSeed& seed = {}) : harness(seed) {
        footer = harness.window().tool_palette_footer();
        footer->resize(43, footer->height());
        footer->show();
    }
    [[nodiscard]] CanvasWidget& canvas() { return *harness.window().active_canvas(); }
    [[nodiscard]] QString status() { return harness.window().statusBar()->currentMessage(); }
    // Finds the colour window by object name among visible widgets, so one that is closed but not
    // yet deleted is not returned. The result is null when none is open.
    [[nodiscard]] static QDialog* color_window() {
        return qobject_cast<QDialog*>(test::DialogAnswerer::find_visible(QStringLiteral("velmorColorDialog")));
    }

    WindowHarness harness;
    ToolPaletteFooter* footer = nullptr;
};

// Loads a colour, shows it in the wells and writes it back. The tooltip spells the value in
// capitals while the settings hold it in lower case, so the two texts differ for the same colour.
TEST(ToolColors, StoredColoursLoadOpaqueAndSaveInLowerCase) {
    // Eight digits put alpha first: 80 is the alpha and ff0000 is red. Loading drops the alpha, so
    // an opaque red is expected. No background is stored, which leaves that one white.
    FooterWindow w([](QSettings& settings) { settings.setValue("tools/foregroundColor", "#80ff0000"); });
    EXPECT_EQ(w.harness.window().active_foreground(), QColor(255, 0, 0));
    EXPECT_EQ(w.harness.window().active_background(), QColor(Qt::white));
    // Without a document the wells show the active colours.
    EXPECT_EQ(w.footer->foreground_swatch()->color(), QColor(255, 0, 0));
    EXPECT_EQ(w.footer->foreground_swatch()->toolTip(), QStringLiteral("Foreground color #FF0000"));
    EXPECT_EQ(w.footer->background_swatch()->toolTip(), QStringLiteral("Background color #FFFFFF"));

    w.harness.add_blank_document();
    EXPECT_EQ(w.canvas().primary_color(), QColor(255, 0, 0));
    // The settings are read back only after this call, so the new text without alpha comes from
    // saving and not from the seed.
    w.harness.window().save_color_settings();
    EXPECT_EQ(w.harness.setting("tools/foregroundColor").toString(), QStringLiteral("#ff0000"));
    EXPECT_EQ(w.harness.setting("tools/backgroundColor").toString(), QStringLiteral("#ffffff"));
}

// "no colour" cannot be parsed, so the foreground becomes black. "navy" is a colour name that Qt
// knows, so the background loads as 0, 0, 128 and does not fall back.
TEST(ToolColors, UnreadableNamesFallBackToBlackAndWhite) {
    FooterWindow w([](QSettings& settings) {
        settings.setValue("tools/foregroundColor", "no colour");
        settings.setValue("tools/backgroundColor", "navy");
    });
    EXPECT_EQ(w.harness.window().active_foreground(), QColor(Qt::black));
    EXPECT_EQ(w.harness.window().active_background(), QColor(0, 0, 128));
}

// Goes through the whole life of the colour window: open from one well, pick, replace it from the
// other well, then click that same well again.
TEST(ToolColors, ClickingAWellOpensItsColourWindowAndPicksChangeTheCanvas) {
    FooterWindow w;
    w.harness.add_blank_document();
    QTest::mouseClick(w.footer->background_swatch(), Qt::LeftButton);
    QDialog* background = FooterWindow::color_window();
    ASSERT_NE(background, nullptr);
    // Both wells open a window with the same object name; this property tells which colour it
    // edits.
    EXPECT_EQ(background->property("velmor.colorTarget").toString(), QStringLiteral("background"));
    auto* picker = background->findChild<VelmorColorPicker*>(QStringLiteral("velmorAdvancedColorPicker"));
    ASSERT_NE(picker, nullptr);
    // The pick takes effect at once, with no accept step: canvas, well, status message and stored
    // setting are all expected to follow. The alpha of 0x40 is dropped on the way, so the colours
    // compared below are opaque.
    picker->setCurrentColor(QColor(0x80, 0x10, 0x20, 0x40));
    EXPECT_EQ(w.canvas().secondary_color(), QColor(0x80, 0x10, 0x20));
    EXPECT_EQ(w.footer->background_swatch()->color(), QColor(0x80, 0x10, 0x20));
    EXPECT_EQ(w.status(), QStringLiteral("Background color changed"));
    EXPECT_EQ(w.harness.setting("tools/backgroundColor").toString(), QStringLiteral("#801020"));

    // The other well replaces the window; the same well only raises it.
    QPointer<QDialog> replaced(background);
    QTest::mouseClick(w.footer->foreground_swatch(), Qt::LeftButton);
    QDialog* foreground = FooterWindow::color_window();
    ASSERT_NE(foreground, nullptr);
    EXPECT_EQ(foreground->property("velmor.colorTarget").toString(), QStringLiteral("foreground"));
    // The old window may be deleted later from the event loop, so this keeps processing events
    // until the pointer is null or the wait times out.
    QTRY_VERIFY(replaced.isNull());
    QTest::mouseClick(w.footer->foreground_swatch(), Qt::LeftButton);
    // The same address as before shows that the second click kept the window instead of opening
    // another.
    EXPECT_EQ(FooterWindow::color_window(), foreground);
    foreground->findChild<VelmorColorPicker*>()->setCurrentColor(QColor(0, 0, 255));
    EXPECT_EQ(w.canvas().primary_color(), QColor(0, 0, 255));
    EXPECT_EQ(w.status(), QStringLiteral("Foreground color changed"));
    EXPECT_EQ(w.footer->foreground_swatch()->toolTip(), QStringLiteral("Foreground color #0000FF"));
    foreground->close();
}

// Covers the short time in which a closed window still exists as an object. A click on the well
// then must not raise that dying window; it has to open a fresh one.
TEST(ToolColors, AWellClickedRightAfterItsWindowClosedOpensANewWindow) {
    FooterWindow w;
    w.harness.add_blank_document();
    QTest::mouseClick(w.footer->foreground_swatch(), Qt::LeftButton);
    // Held as a QPointer so the test can tell closed from deleted: still set right after close(),
    // null once the deletion has run.
    QPointer<QDialog> closed(FooterWindow::color_window());
    ASSERT_FALSE(closed.isNull());
    closed->close();
    // Before the closed window's deletion has run.
    ASSERT_FALSE(closed.isNull());
    QTest::mouseClick(w.footer->foreground_swatch(), Qt::LeftButton);
    // Waits for the old window to go before looking for the new one, so the window found below is
    // one that survives that deletion.
    QTRY_VERIFY(closed.isNull());
    QDialog* reopened = FooterWindow::color_window();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->property("velmor.colorTarget").toString(), QStringLiteral("foreground"));
    reopened->close();
}

// Starts with different colours and different intensities on the two sides, so a swap that moved
// just the colours would be noticed.
TEST(ToolColors, SwapAndDefaultColorsActOnTheCanvas) {
    FooterWindow w;
    w.harness.add_blank_document();
    CanvasWidget& canvas = w.canvas();
    canvas.set_primary_color(QColor(10, 20, 30));
    canvas.set_secondary_color(QColor(200, 100, 50));
    canvas.set_primary_color_intensity(1.5);
    canvas.set_secondary_color_intensity(0.0);
    (void)w.harness.window().gradient_library();

    QTest::mouseClick(w.footer->swap_button(), Qt::LeftButton);
    EXPECT_EQ(canvas.primary_color(), QColor(200, 100, 50));
    EXPECT_EQ(canvas.secondary_color(), QColor(10, 20, 30));
    // The intensity travels with its colour: the 1.5 set on the primary side is now on the
    // secondary side, and the 0.0 has come the other way.
    EXPECT_DOUBLE_EQ(canvas.primary_color_intensity(), 0.0);
    EXPECT_DOUBLE_EQ(canvas.secondary_color_intensity(), 1.5);
    EXPECT_EQ(w.status(), QStringLiteral("Swapped foreground/background"));
    EXPECT_EQ(w.footer->foreground_swatch()->color(), QColor(200, 100, 50));
    // The gradient previews paint with the new colours.
    const GradientPreviewColors preview = w.harness.window().gradient_library().preview_colors();
    // After the swap 200, 100, 50 is in front and 10, 20, 30 behind, hence a red of 200 here and a
    // blue of 30 in the next line.
    EXPECT_EQ(preview.foreground.r, 200);
    EXPECT_EQ(preview.background.b, 30);

    // The canvas already holds the default colours when the button is clicked, so the click must
    // still set the status message and leave both intensities at 0 although no colour changes.
    canvas.set_primary_color(Qt::black);
    canvas.set_secondary_color(Qt::white);
    QTest::mouseClick(w.footer->default_button(), Qt::LeftButton);
    EXPECT_EQ(canvas.primary_color(), QColor(Qt::black));
    EXPECT_EQ(canvas.secondary_color(), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(canvas.primary_color_intensity(), 0.0);
    EXPECT_DOUBLE_EQ(canvas.secondary_color_intensity(), 0.0);
    EXPECT_EQ(w.status(), QStringLiteral("Default colors"));

    // The registered commands are the same actions.
    canvas.set_primary_color(QColor(1, 2, 3));
    w.harness.trigger(QStringLiteral("color.swap"));
    EXPECT_EQ(canvas.secondary_color(), QColor(1, 2, 3));
}

// Sets a colour on one canvas and expects it on the next document's canvas, in the settings, and
// in the well after a document is closed.
TEST(ToolColors, ColoursTravelToTheNextDocumentAndOutliveClosing) {
    FooterWindow w;
    w.harness.add_blank_document();
    w.canvas().set_primary_color(QColor(0, 128, 0));
    // The colour was set on the canvas directly, not through a well. This call comes before the
    // second document is added, which must then start with the same green.
    w.harness.window().refresh_color_buttons();
    w.harness.add_blank_document();
    EXPECT_EQ(w.canvas().primary_color(), QColor(0, 128, 0));
    // 128 is 80 in hexadecimal, so 0, 128, 0 is stored as #008000.
    EXPECT_EQ(w.harness.setting("tools/foregroundColor").toString(), QStringLiteral("#008000"));
    // Closing the document keeps the active colours for the next one.
    ASSERT_TRUE(w.harness.window().close_active_document());
    EXPECT_EQ(w.footer->foreground_swatch()->color(), QColor(0, 128, 0));
}

}  // namespace
}  // namespace velmor::ui
