// The Crop tool's group in the options bar of the real window: which fields
// each crop style shows, the enabling with and without a document, under the
// edit lock and during a crop, the ratio, size, overlay and shield rules, and
// the stored keys read back and written.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include "core/model/document.h"
#include "support/options_bar_window.h"
#include "support/qt_print.h"
#include "support/wait_until.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/session/document_session.h"
#include "ui/window/crop_option_keys.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_crop.h"

namespace velmor::ui {
namespace {

// Drives the crop controls of a real main window through their widgets and checks that three
// places agree: the control, the settings held by the crop options and the state of the active
// canvas. CropWindow extends the shared options bar fixture, and tests build their own windows, so
// seeds and edits do not carry over in the fixture. A document is normally opened before the tool
// is chosen, and settle() runs before results that may arrive later. Changes also go to the stored
// settings; this delay is what some tests wait out before they look at the bytes.
constexpr int kPastDebounceMs = 400;

// The inherited constructors also accept a callback that fills the settings, which the tests of
// stored keys use.
struct CropWindow : test::OptionsBarWindow {
    using OptionsBarWindow::OptionsBarWindow;

    // Dereferences the pointer without a check, so the bar must already have its crop options.
    [[nodiscard]] CropToolOptions& crop() { return *crop_tool_options_of(bar()); }
    // The document is added before the tool is chosen, so Crop finds a canvas to start its session
    // on. The first box covers that canvas: 400 x 300 gives a box of 400 x 300.
    void open(int width, int height) {
        harness.add_blank_document(width, height);
        choose(CanvasTool::Crop);
    }
    // Returns the names in the order of registration, so a comparison with the result checks the
    // order of the controls as well as their visibility.
    [[nodiscard]] QStringList shown_crop_controls() {
        QStringList names;
        for (const OptionsBar::Registration& entry : bar().registrations()) {
            const QString name = entry.widget->objectName();
            // isHidden() looks at the widget's own state, so a control inside a parent that is not
            // on screen still counts as shown. The prefix test leaves out the perspectiveCrop
            // controls.
            if (!entry.widget->isHidden() && name.startsWith(u"crop")) {
                names.append(name);
            }
        }
        return names;
    }
    // A missing entry fails the ASSERT, but that returns from this helper alone and the calling
    // test goes on.
    void choose_preset(const QString& text) {
        auto* combo = control<QComboBox>("cropPresetCombo");
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
        // Qt emits activated for a choice made by the user and not for setCurrentIndex(), so the
        // signal is emitted by hand to make this count as one.
        emit combo->activated(index);
        settle();
    }
};

// The preset and the tail stay in place while the style swaps the four fields between them, ratio
// fields for size fields.
TEST(CropOptions, EachStyleShowsItsFields) {
    CropWindow w;
    w.open(400, 300);
    const QStringList common_head = {"cropPresetCombo"};
    const QStringList ratio = {"cropRatioWidthSpin", "cropRatioSwapButton", "cropRatioHeightSpin",
                               "cropRatioClearButton"};
    const QStringList size = {"cropWidthSpin", "cropSizeSwapButton", "cropHeightSpin", "cropLinkSizeButton"};
    const QStringList tail = {"cropStraightenButton",  "cropOverlayCombo",  "cropDeletePixelsCheck",
                              "cropDeleteLayersCheck", "cropOptionsButton", "cropApplyButton",
                              "cropCancelButton"};
    EXPECT_EQ(w.shown_crop_controls(), common_head + ratio + tail);
    EXPECT_EQ(w.control<QComboBox>("cropPresetCombo")->currentText(), u"Ratio");
    w.choose_preset(QStringLiteral("Size"));
    EXPECT_EQ(w.shown_crop_controls(), common_head + size + tail);
    // The size fields start from the current box, which is still the whole canvas.
    EXPECT_EQ(w.control<QSpinBox>("cropWidthSpin")->value(), 400);
    EXPECT_EQ(w.control<QSpinBox>("cropHeightSpin")->value(), 300);
    // Leaving the tool must hide the whole group, shared controls included.
    w.window().activate_tool(CanvasTool::Brush);
    CropWindow::settle();
    EXPECT_TRUE(w.shown_crop_controls().isEmpty());
}

TEST(CropOptions, EnablingFollowsTheDocumentTheLockAndTheBox) {
    CropWindow w;
    w.window().activate_tool(CanvasTool::Crop);
    CropWindow::settle();
    // The Crop tool is active here but no document is open, so even the fields that need no
    // changed box are disabled.
    for (const char* name : {"cropRatioWidthSpin", "cropApplyButton", "cropCancelButton", "cropDeletePixelsCheck",
                             "cropStraightenButton"}) {
        EXPECT_FALSE(w.control<QWidget>(name)->isEnabled()) << name;
    }
    w.open(400, 300);
    auto* apply = w.control<QPushButton>("cropApplyButton");
    auto* cancel = w.control<QPushButton>("cropCancelButton");
    EXPECT_TRUE(w.control<QWidget>("cropRatioWidthSpin")->isEnabled());
    // The box is the canvas: nothing to apply or reset yet.
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
    // A session runs: its box can be straightened.
    EXPECT_TRUE(w.control<QWidget>("cropStraightenButton")->isEnabled());
    w.choose_preset(QStringLiteral("Size"));
    // Changing the width from 400 to 200 makes the box differ from the canvas, which gives Apply
    // something to do and Cancel something to undo.
    CropWindow::type_into(w.control<QSpinBox>("cropWidthSpin"), QStringLiteral("200"));
    CropWindow::settle();
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());
    {
        // The lock object holds the lock until the end of this block. The bar is refreshed by hand
        // once while it is held and once after its release, so that the enabled states are worked
        // out again.
        const MainWindow::PreviewDialogEditLock lock = w.window().lock_preview_dialog_edits();
        refresh_options_bar(w.window());
        for (const char* name :
             {"cropApplyButton", "cropCancelButton", "cropWidthSpin", "cropOverlayCombo", "cropStraightenButton"}) {
            EXPECT_FALSE(w.control<QWidget>(name)->isEnabled()) << name;
        }
    }
    refresh_options_bar(w.window());
    // The click has an effect only if the refresh has enabled Cancel again, since a disabled
    // button ignores the mouse.
    QTest::mouseClick(cancel, Qt::LeftButton);
    CropWindow::settle();
    // Cancel puts the box back to the full canvas and keeps the session running; without a session
    // there would be no rectangle to compare.
    EXPECT_EQ(w.canvas().crop_session_rect(), QRect(0, 0, 400, 300));
    EXPECT_FALSE(apply->isEnabled());
}

TEST(CropOptions, RatioFieldsReachTheCanvasAsTheyAreTyped) {
    CropWindow w;
    w.open(400, 300);
    auto* width = w.control<QDoubleSpinBox>("cropRatioWidthSpin");
    auto* height = w.control<QDoubleSpinBox>("cropRatioHeightSpin");
    auto* swap = w.control<QToolButton>("cropRatioSwapButton");
    // Swap starts disabled and becomes enabled as soon as one side is typed, before the height
    // gets its value.
    EXPECT_FALSE(swap->isEnabled());
    CropWindow::type_into(width, QStringLiteral("16"), false);
    // The canvas is read straight after typing, with no settle() call in between, because the
    // ratio has to follow the field directly.
    EXPECT_EQ(w.canvas().crop_ratio_width(), 16.0);
    EXPECT_TRUE(swap->isEnabled());
    CropWindow::type_into(height, QStringLiteral("9"), false);
    EXPECT_EQ(w.canvas().crop_ratio_height(), 9.0);
    // The preset combo follows the typed numbers: 16 and 9 match the entry of that name, although
    // nobody picked it.
    EXPECT_EQ(w.control<QComboBox>("cropPresetCombo")->currentText(), u"16 : 9");
    // Both the fields and the canvas must exchange their sides, 16 : 9 becoming 9 : 16.
    swap->click();
    EXPECT_EQ(width->value(), 9.0);
    EXPECT_EQ(height->value(), 16.0);
    EXPECT_EQ(w.canvas().crop_ratio_width(), 9.0);
    EXPECT_EQ(w.canvas().crop_ratio_height(), 16.0);
    w.choose_preset(QStringLiteral("1 : 1 (Square)"));
    EXPECT_EQ(w.canvas().crop_ratio_width(), 1.0);
    // Equal sides are the edge case of a swap: 1 : 1 stays 1 : 1.
    swap->click();
    EXPECT_EQ(width->value(), 1.0);
    EXPECT_EQ(w.canvas().crop_ratio_height(), 1.0);
    // 400 and 300 share the divisor 100, so the stored ratio becomes 4 : 3.
    w.choose_preset(QStringLiteral("Original Ratio"));
    // The document's proportions, reduced.
    EXPECT_EQ(w.crop().settings().ratio_width, 4.0);
    EXPECT_EQ(w.crop().settings().ratio_height, 3.0);
    // Clearing writes 0 to both sides, and 0 is the value that leaves the box free on the canvas.
    w.control<QPushButton>("cropRatioClearButton")->click();
    EXPECT_EQ(w.canvas().crop_ratio_width(), 0.0);
    EXPECT_EQ(w.canvas().crop_ratio_height(), 0.0);
    // Size style frees the box but keeps the stored ratio.
    CropWindow::type_into(width, QStringLiteral("3"));
    CropWindow::type_into(height, QStringLiteral("2"));
    // From here the canvas and the settings differ on purpose: the canvas gets 0 while the
    // settings hold on to 3 : 2.
    w.choose_preset(QStringLiteral("Size"));
    EXPECT_EQ(w.canvas().crop_ratio_width(), 0.0);
    EXPECT_EQ(w.crop().settings().ratio_width, 3.0);
    // The plain Ratio entry is itself the free ratio, so going back through it sets the stored 3 :
    // 2 to 0 : 0 and does not bring it back.
    w.choose_preset(QStringLiteral("Ratio"));
    EXPECT_EQ(w.crop().settings().ratio_width, 0.0);
    EXPECT_EQ(w.crop().settings().ratio_height, 0.0);
}

TEST(CropOptions, TheLinkKeepsTheBoxInProportion) {
    CropWindow w;
    w.open(400, 300);
    w.choose_preset(QStringLiteral("Size"));
    auto* width = w.control<QSpinBox>("cropWidthSpin");
    auto* height = w.control<QSpinBox>("cropHeightSpin");
    auto* link = w.control<QPushButton>("cropLinkSizeButton");
    // The link takes its proportions from the present box, 400 : 300. A width of 200 then gives a
    // height of 200 * 300 / 400 = 150, on the canvas and in the other field.
    link->click();
    EXPECT_TRUE(w.canvas().crop_keep_proportions());
    CropWindow::type_into(width, QStringLiteral("200"));
    CropWindow::settle();
    EXPECT_EQ(w.canvas().crop_session_rect()->size(), QSize(200, 150));
    EXPECT_EQ(height->value(), 150);
    // In proportion the height would be 0.75 pixels; the box must still come out one pixel high
    // and not empty.
    CropWindow::type_into(width, QStringLiteral("1"));
    CropWindow::settle();
    EXPECT_EQ(w.canvas().crop_session_rect()->size(), QSize(1, 1));
    // With the link off the two fields are independent, so the height of 80 has to survive the
    // width typed after it.
    link->click();
    CropWindow::type_into(height, QStringLiteral("80"));
    CropWindow::type_into(width, QStringLiteral("120"));
    CropWindow::settle();
    EXPECT_EQ(w.canvas().crop_session_rect()->size(), QSize(120, 80));
    // Swap exchanges the sides of the box itself, 120 x 80 becoming 80 x 120, and Apply below
    // works on that result.
    w.control<QToolButton>("cropSizeSwapButton")->click();
    CropWindow::settle();
    EXPECT_EQ(w.canvas().crop_session_rect()->size(), QSize(80, 120));

    // Apply crops the document to the box.
    QTest::mouseClick(w.control<QPushButton>("cropApplyButton"), Qt::LeftButton);
    CropWindow::settle();
    // The document is fetched from the window again after the crop, so the test does not depend on
    // a reference taken before it.
    EXPECT_EQ(w.window().document().width(), 80);
    EXPECT_EQ(w.window().document().height(), 120);
}

TEST(CropOptions, OverlayEntriesAndShieldOptions) {
    CropWindow w;
    w.open(400, 300);
    auto* overlay = w.control<QComboBox>("cropOverlayCombo");
    // This is an ASSERT because the steps below use indexes up to 6.
    ASSERT_EQ(overlay->count(), 7);
    EXPECT_EQ(overlay->currentText(), u"Rule of Thirds");
    EXPECT_EQ(overlay->toolTip(), QStringLiteral("Composition guides drawn inside the crop box\n"
                                                 "O picks the next overlay once the crop box has been changed"));
    // The menu actions are found by object name and triggered directly, so the menu need not be
    // opened.
    QAction* next = w.control<QAction>("cropOverlayNextAction");
    QAction* turn = w.control<QAction>("cropOverlayTurnAction");
    // Each row gives the entry to start from, the one Next must reach and whether that one can be
    // turned. Stepping from the last entry, 6, goes to 1 and not to 0, so entry 0 is left out of
    // the cycle. Entries 4 and 6 can be turned, entry 1 cannot.
    const struct {
        int from, to;
        bool turn_enabled;
    } steps[] = {{0, 1, false}, {3, 4, true}, {5, 6, true}, {6, 1, false}};
    for (const auto& step : steps) {
        // Setting the start index for each row keeps the rows independent of one another.
        overlay->setCurrentIndex(step.from);
        next->trigger();
        EXPECT_EQ(overlay->currentIndex(), step.to) << step.from;
        // The combo index must equal the number of the canvas's overlay value, so entries cannot
        // be reordered on one side alone.
        EXPECT_EQ(static_cast<int>(w.canvas().crop_overlay()), step.to);
        EXPECT_EQ(turn->isEnabled(), step.turn_enabled) << step.from;
    }
    overlay->setCurrentIndex(0);
    // With entry 0 chosen, the action that shows the overlay all the time is disabled.
    EXPECT_FALSE(w.control<QAction>("cropOverlayShowAlwaysAction")->isEnabled());
    // Entry 4 can be turned, as the table shows, and it is also the one expected in the stored
    // settings below.
    overlay->setCurrentIndex(4);
    turn->trigger();
    EXPECT_EQ(w.canvas().crop_overlay_turns(), 1);
    w.control<QAction>("cropOverlayShowWhileDraggingAction")->trigger();
    EXPECT_TRUE(w.canvas().crop_overlay_only_while_dragging());

    auto* color = w.control<QPushButton>("cropShieldColorButton");
    auto* opacity = w.control<QSpinBox>("cropShieldOpacitySpin");
    EXPECT_EQ(opacity->value(), 47);
    EXPECT_TRUE(color->isEnabled());
    // The shield is on at the start, so one trigger switches it off and disables its colour and
    // opacity controls with it.
    w.control<QAction>("cropShieldAction")->trigger();
    EXPECT_FALSE(w.canvas().crop_overlay_options().shield_enabled);
    EXPECT_FALSE(color->isEnabled());
    EXPECT_FALSE(opacity->isEnabled());
    // A disabled spin box still takes a value from code, and the opacity must reach the canvas and
    // the settings even while the shield is off.
    opacity->setValue(60);
    EXPECT_EQ(w.canvas().crop_overlay_options().shield_opacity, 60);
    // The command is a separate action from the checkable one. Triggering it must check the other,
    // change the canvas and report in the status bar.
    w.control<QAction>("cropMoveImageCommand")->trigger();
    EXPECT_TRUE(w.control<QAction>("cropMoveImageAction")->isChecked());
    EXPECT_TRUE(w.canvas().crop_overlay_options().move_image_under_box);
    EXPECT_EQ(w.window().statusBar()->currentMessage(), u"Crop: the image moves under the crop box");
    w.control<QCheckBox>("cropDeleteLayersCheck")->click();

    // Running the event loop past the delay lets the changes above be written before the bytes are
    // read.
    QTest::qWait(kPastDebounceMs);
    const QByteArray bytes = w.harness.settings_bytes();
    // Each line includes its line end, so that 60 does not match 600. The overlay is stored as a
    // word and its single turn as a number. The shield colour was not touched here, yet its
    // default is written too.
    for (const char* line : {"cropOverlay=triangle\n", "cropOverlayOrientation=1\n", "cropOverlayShow=dragging\n",
                             "cropShieldEnabled=false\n", "cropShieldOpacity=60\n", "cropMoveImageUnderBox=true\n",
                             "cropDeleteLayers=true\n", "cropShieldColor=#000000\n"}) {
        EXPECT_TRUE(bytes.contains(line)) << line << "\n" << bytes.toStdString();
    }
}

TEST(CropOptions, StoredKeysAreReadByTheirRules) {
    // The first five values are seeded as they stand, and the fields ending in _read are what the
    // settings must hold afterwards. Ratios are limited to 0 to 10000, so -3 reads 0 and 20000
    // reads 10000. Opacity is limited to 0 to 100, so 150 reads 100 and -5 reads 0, while text
    // gives the default 47. A style that is no number reads 0.
    const struct {
        QVariant style, ratio_width, ratio_height, overlay, shield_opacity;
        int style_read;
        double ratio_width_read, ratio_height_read;
        int overlay_read, shield_opacity_read;
    } cases[] = {
        {1, 16, 9, "grid", "x", 1, 16.0, 9.0, 2, 47},
        {0, -3, 20000, "spiral", 150, 0, 0.0, 10000.0, 1, 100},
        {"abc", 4, 5, "goldenSpiral", -5, 0, 4.0, 5.0, 6, 0},
    };
    for (const auto& c : cases) {
        // Each row gets its own window, because the seed is handed over when the window is built.
        CropWindow w([&c](QSettings& settings) {
            settings.setValue("tools/cropStyle", c.style);
            settings.setValue("tools/cropRatioWidth", c.ratio_width);
            settings.setValue("tools/cropRatioHeight", c.ratio_height);
            settings.setValue("tools/cropOverlay", c.overlay);
            settings.setValue("tools/cropShieldOpacity", c.shield_opacity);
        });
        w.open(400, 300);
        const CropToolSettings& s = w.crop().settings();
        EXPECT_EQ(s.style, c.style_read) << c.style.toString().toStdString();
        // Even the row in size style keeps its 16 : 9 here; the difference shows in the canvas
        // check below.
        EXPECT_EQ(s.ratio_width, c.ratio_width_read);
        EXPECT_EQ(s.ratio_height, c.ratio_height_read);
        EXPECT_EQ(s.overlay_kind, c.overlay_read) << c.overlay.toString().toStdString();
        EXPECT_EQ(s.overlay_options.shield_opacity, c.shield_opacity_read);
        // Size style hands the canvas a free ratio.
        const bool size_style = c.style_read == 1;
        EXPECT_EQ(w.canvas().crop_ratio_width(), size_style ? 0.0 : std::min(c.ratio_width_read, 10000.0));
        EXPECT_EQ(w.control<QComboBox>("cropOverlayCombo")->currentIndex(), c.overlay_read);
        EXPECT_EQ(w.control<QSpinBox>("cropShieldOpacitySpin")->value(), c.shield_opacity_read);
        // An explicit save writes straight away, so this test needs no wait for the delay.
        w.window().save_tool_settings();
        const QByteArray bytes = w.harness.settings_bytes();
        // The 'g' format drops trailing zeros, so 16.0 is expected as cropRatioWidth=16. The bytes
        // must hold the limited value: a seeded -3 is written back as 0.
        const QString ratio_line =
            QStringLiteral("cropRatioWidth=%1\n").arg(QString::number(c.ratio_width_read, 'g', 17));
        EXPECT_TRUE(bytes.contains(ratio_line.toUtf8())) << ratio_line.toStdString() << bytes.toStdString();
    }
}

TEST(PerspectiveCropOptions, FieldsFillSwapAndClear) {
    CropWindow w;
    Document document(300, 200, PixelFormat::rgba8());
    // The resolution is set to 0 before the document is moved into the window, to test below what
    // Front Image does with it.
    document.print_settings().horizontal_resolution = 0.0;
    w.harness.add_document(std::move(document));
    w.window().activate_tool(CanvasTool::PerspectiveCrop);
    CropWindow::settle();
    QStringList shown;
    // Same collection as shown_crop_controls(), in registration order, but with the prefix of the
    // perspective tool.
    for (const OptionsBar::Registration& entry : w.bar().registrations()) {
        if (!entry.widget->isHidden() && entry.widget->objectName().startsWith(u"perspectiveCrop")) {
            shown.append(entry.widget->objectName());
        }
    }
    EXPECT_EQ(shown,
              (QStringList{"perspectiveCropWidthSpin", "perspectiveCropSwapButton", "perspectiveCropHeightSpin",
                           "perspectiveCropResolutionSpin", "perspectiveCropFrontImageButton",
                           "perspectiveCropClearButton", "perspectiveCropTurnButton", "perspectiveCropShowGridCheck",
                           "perspectiveCropApplyButton", "perspectiveCropCancelButton"}));
    auto* width = w.control<QSpinBox>("perspectiveCropWidthSpin");
    auto* height = w.control<QSpinBox>("perspectiveCropHeightSpin");
    auto* resolution = w.control<QDoubleSpinBox>("perspectiveCropResolutionSpin");
    // An unset field reads as a single space and not as 0.
    EXPECT_EQ(width->text(), u" ");
    // No corners are placed: the session buttons are disabled.
    for (const char* name :
         {"perspectiveCropTurnButton", "perspectiveCropApplyButton", "perspectiveCropCancelButton"}) {
        EXPECT_FALSE(w.control<QWidget>(name)->isEnabled()) << name;
    }
    // Front Image needs a document but no corners, so it is enabled while the three session
    // buttons are not.
    EXPECT_TRUE(w.control<QWidget>("perspectiveCropFrontImageButton")->isEnabled());

    w.control<QPushButton>("perspectiveCropFrontImageButton")->click();
    EXPECT_EQ(width->value(), 300);
    EXPECT_EQ(height->value(), 200);
    // A resolution of 0 stays blank.
    EXPECT_EQ(resolution->value(), 0.0);
    EXPECT_EQ(resolution->text(), u" ");
    w.control<QPushButton>("perspectiveCropClearButton")->click();
    EXPECT_EQ(width->value(), 0);
    EXPECT_EQ(height->value(), 0);
    CropWindow::type_into(width, QStringLiteral("640"));
    // Swap must also work with one side unset: 640 and blank become blank and 640.
    w.control<QToolButton>("perspectiveCropSwapButton")->click();
    EXPECT_EQ(width->value(), 0);
    EXPECT_EQ(height->value(), 640);
    // The stored setting has to follow the swap, not just the visible field.
    EXPECT_EQ(w.crop().perspective_height(), 640);
}

TEST(PerspectiveCropOptions, TheGridSwitchReachesEveryCanvasAndIsStored) {
    // The value is seeded as the text "false", which must read as off.
    CropWindow w([](QSettings& settings) { settings.setValue("tools/perspectiveCropShowGrid", "false"); });
    w.harness.add_blank_document(40, 30, QStringLiteral("First"));
    // The pointer is taken before the second document becomes the active one; after that
    // active_canvas() gives the other canvas.
    CanvasWidget* first = w.window().active_canvas();
    w.harness.add_blank_document(40, 30, QStringLiteral("Second"));
    w.window().activate_tool(CanvasTool::PerspectiveCrop);
    CropWindow::settle();
    auto* grid = w.control<QCheckBox>("perspectiveCropShowGridCheck");
    EXPECT_FALSE(grid->isChecked());
    EXPECT_FALSE(w.canvas().perspective_crop_show_grid());
    // One click has to change the canvas in the background as well as the active one.
    grid->click();
    EXPECT_TRUE(first->perspective_crop_show_grid());
    EXPECT_TRUE(w.canvas().perspective_crop_show_grid());
    // There is no wait here: the switch must be stored by the time click() returns.
    EXPECT_TRUE(w.harness.settings_bytes().contains("perspectiveCropShowGrid=true\n"));
}

TEST(CropOptions, OptionKeysWorkOnceTheBoxChangedAndGiveWayToAssignedShortcuts) {
    CropWindow w;
    w.open(400, 300);
    auto* overlay = w.control<QComboBox>("cropOverlayCombo");
    QAction* cropped = w.control<QAction>("cropShowCroppedAreaAction");
    w.canvas().setFocus();
    // Follows the order in which Qt delivers a key, ShortcutOverride first and then KeyPress.
    // sendEvent() handles both before it returns, so results can be checked at once. The repeat
    // flag marks the press as coming from a held key.
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
        QKeyEvent override_event(QEvent::ShortcutOverride, key, modifiers, QString(), repeat);
        QApplication::sendEvent(&w.canvas(), &override_event);
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
        QApplication::sendEvent(&w.canvas(), &event);
    };
    // Starting from 1, a step taken by mistake would show as 2.
    overlay->setCurrentIndex(1);
    press(Qt::Key_O);
    EXPECT_EQ(overlay->currentIndex(), 1) << "the untouched default box takes no option key";
    // The key went on to its other uses (O picks a tool by default).
    w.choose(CanvasTool::Crop);
    w.canvas().setFocus();
    ASSERT_TRUE(w.canvas().crop_session_active());
    // 200 x 100 differs from the 400 x 300 canvas, so the session can be reset, and that is the
    // state in which the option keys work.
    w.canvas().set_crop_session_size(QSize(200, 100));
    ASSERT_TRUE(w.canvas().crop_session_can_reset());
    press(Qt::Key_O);
    EXPECT_EQ(overlay->currentIndex(), 2);
    press(Qt::Key_O, Qt::NoModifier, true);
    EXPECT_EQ(overlay->currentIndex(), 2) << "a held key steps once";
    // Entry 4 can be turned, so Shift+O shows up in the number of turns.
    overlay->setCurrentIndex(4);
    press(Qt::Key_O, Qt::ShiftModifier);
    EXPECT_EQ(w.canvas().crop_overlay_turns(), 1);
    press(Qt::Key_O, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(w.canvas().crop_overlay_turns(), 1) << "Shift+Alt+O is no option key";
    // The present state is read and not assumed, so the check is simply that H flips it.
    const bool shown = cropped->isChecked();
    press(Qt::Key_H);
    EXPECT_NE(cropped->isChecked(), shown);
    press(Qt::Key_P);
    EXPECT_TRUE(w.control<QAction>("cropMoveImageAction")->isChecked());

    // The menu shows the keys; a key the user gives another command goes to it.
    refresh_crop_key_hints(w.window(), true);
    QAction* next = w.control<QAction>("cropOverlayNextAction");
    // Qt menus show the text after a tab in the shortcut column without registering a shortcut, so
    // the hint does not itself claim the key.
    EXPECT_EQ(next->text(), u"Next Overlay\tO");
    QAction* other = w.window().registered_action(QStringLiteral("select.all"));
    ASSERT_NE(other, nullptr);
    // Kept so that the command gets its own shortcuts back at the end of the test.
    const QList<QKeySequence> before = other->shortcuts();
    other->setShortcuts({QKeySequence(Qt::Key_O)});
    // The key counts as taken as soon as the other command has it, whereas the visible hints are
    // brought up to date by the refresh that follows.
    EXPECT_FALSE(crop_option_key_available(w.window(), QKeySequence(Qt::Key_O)));
    refresh_crop_key_hints(w.window(), true);
    EXPECT_EQ(next->text(), u"Next Overlay");
    EXPECT_EQ(overlay->toolTip(), u"Composition guides drawn inside the crop box");
    const int index = overlay->currentIndex();
    press(Qt::Key_O);
    EXPECT_EQ(overlay->currentIndex(), index);
    other->setShortcuts(before);
}

TEST(CropOptions, TheShieldColourDialogPreviewsLiveAndCancelKeepsTheOldColour) {
    CropWindow w;
    w.open(400, 300);
    auto* button = w.control<QPushButton>("cropShieldColorButton");
    // Cancel comes first because it must leave the default black in place. After an accepted red,
    // the old colour would be red too and the check would prove nothing.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        // The answer is registered before the click, since it has to act while the dialog is open.
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("velmorColorDialog"), [&w, accept](QWidget& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Crop Shield Color"));
            EXPECT_TRUE(apply_color_to_open_color_picker(QColor(200, 0, 0)));
            // The canvas shows the new colour before either button is pressed, which is the live
            // preview.
            EXPECT_EQ(w.canvas().crop_overlay_options().shield_color, QColor(200, 0, 0));
            dialog.findChild<QDialogButtonBox*>()
                ->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
                ->click();
        });
        // The dialog opens once the options menu has closed.
        button->click();
        // Waits for the answer to be given and also for the dialog to be gone, so the next round
        // does not meet the old one.
        EXPECT_TRUE(test::wait_until([&answers] {
            return answers.all_answered() &&
                   test::DialogAnswerer::find_visible(QStringLiteral("velmorColorDialog")) == nullptr;
        }));
        EXPECT_EQ(w.canvas().crop_overlay_options().shield_color, accept ? QColor(200, 0, 0) : QColor(0, 0, 0));
    }
    QTest::qWait(kPastDebounceMs);
    // 200 is c8 in hexadecimal, hence #c80000.
    EXPECT_TRUE(w.harness.settings_bytes().contains("cropShieldColor=#c80000\n"));
}

}  // namespace
}  // namespace velmor::ui
