// The colour picker: the colour text grammar, the fields kept in step with
// one opaque colour, field picks and the background pick, and the picker in
// the real window's foreground colour window.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMimeData>
#include <QStatusBar>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cmath>
#include <vector>

#include "core/color/cmyk_working_space.h"
#include "support/foreground_color_window.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/color_picker.h"
#include "ui/dialogs/color_plane.h"
#include "ui/shell/color_preferences.h"
#include "ui/shell/preferences.h"
#include "ui/tools/color_well.h"
#include "ui/tools/tool_palette_footer.h"

namespace velmor::ui {
namespace {

// A preferences folder of the test's own for the picker's stored page.
struct ScratchSettings {
    // Members are built before the constructor body runs, so the folder exists when its path is
    // read.
    ScratchSettings() { set_app_settings_root(folder.path()); }
    // The body runs before the folder is removed, so the settings root has moved away by the time
    // the files are deleted.
    ~ScratchSettings() { set_app_settings_root(QString()); }
    QTemporaryDir folder;
};

// Finds a descendant by type and object name. A miss is recorded with the name, so the failure
// says which widget was absent.
template <typename T>
T* child(QWidget& parent, const char* name) {
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Selecting the old text makes the typed keys replace it, and Return commits the entry.
void type_into(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Types the number digit by digit, as a user would, so the spin box can pass through shorter
// numbers on the way: 120 goes through 1 and 12.
void type_into(QSpinBox* spin, int value) {
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QString::number(value));
    QTest::keyClick(spin, Qt::Key_Return);
}

TEST(ColorPicker, ParsesNamesHexAndCssOrderedAlpha) {
    struct Case {
        const char* text;
        QColor expected;
    };
    // Alpha comes last, as in CSS: #F008 is red with alpha 0x88. QColor's own eight-digit form
    // puts alpha first, so it would read these texts differently. Blanks around the text and a
    // missing # are accepted.
    for (const Case& c : std::vector<Case>{{"red", QColor(255, 0, 0)},
                                           {"  80ff00 ", QColor(0x80, 0xff, 0x00)},
                                           {"0000ff", QColor(0, 0, 255)},
                                           {"#F008", QColor(255, 0, 0, 0x88)},
                                           {"#FF000080", QColor(255, 0, 0, 128)},
                                           {"12345678", QColor(0x12, 0x34, 0x56, 0x78)},
                                           {"#abc", QColor(0xaa, 0xbb, 0xcc)},
                                           {"#123456", QColor(0x12, 0x34, 0x56)},
                                           {"transparent", QColor(0, 0, 0, 0)},
                                           {"#12", QColor()},
                                           {"#GGGGGGGG", QColor()},
                                           {"not a colour", QColor()},
                                           {"", QColor()}}) {
        const QColor parsed = parse_panel_color(QString::fromLatin1(c.text));
        // Validity is compared separately because an invalid QColor still gives an rgba() value,
        // that of opaque black.
        EXPECT_EQ(parsed.isValid(), c.expected.isValid()) << c.text;
        if (c.expected.isValid()) {
            EXPECT_EQ(parsed.rgba(), c.expected.rgba()) << c.text;
        }
    }
}

struct ShownPicker {
    // Waits until the window is exposed, since the tests go on to send it keys and clicks.
    explicit ShownPicker(const QColor& initial = QColor(255, 128, 0)) : picker(initial) {
        picker.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&picker));
    }
    // Declared before the picker, so the scratch folder is in place when the picker is built and
    // is still there when it is destroyed.
    ScratchSettings settings;
    VelmorColorPicker picker;
};

TEST(ColorPicker, ConstructionShowsTheColourAndEmitsNothing) {
    ScratchSettings settings;
    VelmorColorPicker picker(QColor(255, 128, 0, 10));
    EXPECT_EQ(picker.objectName(), QStringLiteral("velmorAdvancedColorPicker"));
    // The alpha of 10 is dropped: the picker holds opaque colours.
    EXPECT_EQ(picker.currentColor(), QColor(255, 128, 0));
    EXPECT_EQ(child<QLineEdit>(picker, "velmorColorHtmlEdit")->text(), QStringLiteral("#FF8000"));
    // With red at 255 and blue at 0, the hue is 60 * 128 / 255 = 30.1, shown as 30.
    EXPECT_EQ(child<QSpinBox>(picker, "velmorColorHueSpin")->value(), 30);
    EXPECT_EQ(child<QSpinBox>(picker, "velmorColorSaturationSpin")->value(), 100);
    EXPECT_EQ(child<QSpinBox>(picker, "velmorColorValueSpin")->value(), 100);
    EXPECT_EQ(child<QSpinBox>(picker, "velmorColorRedSpin")->value(), 255);
    EXPECT_EQ(child<QSpinBox>(picker, "velmorColorGreenSpin")->value(), 128);
    EXPECT_GE(picker.minimumWidth(), 470);

    // An invalid start colour counts as black, but the hex field stays empty instead of showing a
    // black nobody chose.
    VelmorColorPicker unset{QColor()};
    EXPECT_EQ(unset.currentColor(), QColor(0, 0, 0));
    EXPECT_TRUE(child<QLineEdit>(unset, "velmorColorHtmlEdit")->text().isEmpty());
}

TEST(ColorPicker, TheHexFieldAppliesTextAndRestoresWhatIsNotAColour) {
    ShownPicker p;
    QSignalSpy changed(&p.picker, &VelmorColorPicker::currentColorChanged);
    auto* edit = child<QLineEdit>(p.picker, "velmorColorHtmlEdit");
    struct Case {
        const char* typed;
        QColor expected;
        const char* shown;
    };
    // The cases build on each other, starting from orange. #F008 is red once its alpha is dropped,
    // and #12 is not a colour, so the field goes back to the text of the colour in force.
    for (const Case& c : std::vector<Case>{{"80ff00", QColor(0x80, 0xff, 0x00), "#80FF00"},
                                           {"red", QColor(255, 0, 0), "#FF0000"},
                                           {"#F008", QColor(255, 0, 0), "#FF0000"},
                                           {"#12", QColor(255, 0, 0), "#FF0000"}}) {
        type_into(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(p.picker.currentColor(), c.expected) << c.typed;
        EXPECT_EQ(p.picker.currentColor().alpha(), 255) << c.typed;
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
    // Two of the four entries change the colour; the last two leave it red and must not signal.
    EXPECT_EQ(changed.count(), 2);
}

TEST(ColorPicker, AnHsvEditKeepsTheHueOfAGrey) {
    ShownPicker p(QColor(0, 0, 255));
    auto* hue = child<QSpinBox>(p.picker, "velmorColorHueSpin");
    // Saturation 0 turns blue into white, which has no hue of its own, so the field must keep 240
    // from before.
    type_into(child<QSpinBox>(p.picker, "velmorColorSaturationSpin"), 0);
    EXPECT_EQ(p.picker.currentColor(), QColor(255, 255, 255));
    EXPECT_EQ(hue->value(), 240);
    // Whole values, as the arrows or a paste give them: typed digits would pass through other colours.
    child<QSpinBox>(p.picker, "velmorColorRedSpin")->setValue(128);
    // Red at 128 has made the colour (128, 255, 255) with hue 180. This line gives (128, 128, 255)
    // with hue 240, and the next one a grey, which keeps that 240.
    child<QSpinBox>(p.picker, "velmorColorGreenSpin")->setValue(128);
    child<QSpinBox>(p.picker, "velmorColorBlueSpin")->setValue(128);
    EXPECT_EQ(p.picker.currentColor(), QColor(128, 128, 128));
    EXPECT_EQ(hue->value(), 240);
    // 50 percent of 255 is 127.5, which becomes 128.
    type_into(child<QSpinBox>(p.picker, "velmorColorValueSpin"), 50);
    EXPECT_EQ(p.picker.currentColor(), QColor::fromHsv(240, 0, 128).toRgb());
}

TEST(ColorPicker, TypedInksStayUntilAnRgbEdit) {
    // Set before the picker is built, so its ink fields use the conversion without a profile that
    // the tool tip below names.
    set_working_cmyk_space(nullptr);
    ShownPicker p(QColor(255, 255, 255));
    const std::array<QSpinBox*, 4> inks{child<QSpinBox>(p.picker, "velmorColorCyanSpin"),
                                        child<QSpinBox>(p.picker, "velmorColorMagentaSpin"),
                                        child<QSpinBox>(p.picker, "velmorColorYellowSpin"),
                                        child<QSpinBox>(p.picker, "velmorColorBlackSpin")};
    for (QSpinBox* ink : inks) {
        EXPECT_EQ(ink->value(), 0);
    }
    EXPECT_TRUE(inks[0]->toolTip().contains(QStringLiteral("no profile (approximate)"))) << inks[0]->toolTip().toStdString();
    type_into(inks[0], 100);
    // The expected colour comes from the same working space the picker uses, so the test holds no
    // conversion numbers of its own.
    const RgbColor expected = working_cmyk_space()->rgb_from_cmyk({100, 0, 0, 0});
    EXPECT_EQ(p.picker.currentColor(), QColor(expected.r, expected.g, expected.b));
    // The inks keep what was typed. Working them out again from the rounded RGB colour could move
    // them off 100, 0, 0, 0.
    EXPECT_EQ(inks[0]->value(), 100);
    for (int k = 1; k < 4; ++k) {
        EXPECT_EQ(inks[k]->value(), 0) << k;
    }
    // An edit of an RGB field ends the hold on the typed inks, which are then worked out from the
    // new colour.
    type_into(child<QSpinBox>(p.picker, "velmorColorRedSpin"), 255);
    const CmykPercent recomputed = working_cmyk_space()->cmyk_from_rgb({255, expected.g, expected.b});
    // The ink fields hold whole percents, so the computed share is rounded before the comparison.
    EXPECT_EQ(inks[0]->value(), static_cast<int>(std::lround(recomputed.cyan)));
}

TEST(ColorPicker, AnOutOfGamutColourOffersItsPrintableColour) {
    std::vector<std::uint8_t> profile = bundled_cmyk_profile();
    // Without the bundled profile the rest would test nothing, so the test stops here with the
    // reason.
    ASSERT_FALSE(profile.empty()) << bundled_cmyk_profile_problem().toStdString();
    // The working space is shared by the whole program, so it is put back at the end. The inner
    // block destroys the picker before that.
    set_working_cmyk_space(CmykWorkingSpace::from_icc_profile(std::move(profile),
                                                              RenderingIntent::relative_colorimetric, true));
    {
        ShownPicker p(QColor(0, 0, 255));
        auto* warning = child<QPushButton>(p.picker, "velmorColorGamutWarningButton");
        // isVisible() is true only when the window is shown too, which ShownPicker has seen to.
        ASSERT_TRUE(warning->isVisible());
        EXPECT_FALSE(child<QSpinBox>(p.picker, "velmorColorCyanSpin")->toolTip().contains(QStringLiteral("approximate")));
        // The printable colour is worked out before the click, while blue is still the colour the
        // warning is about.
        const RgbColor printed = cmyk_gamut_check()->printed({0, 0, 255});
        QTest::mouseClick(warning, Qt::LeftButton);
        EXPECT_EQ(p.picker.currentColor(), QColor(printed.r, printed.g, printed.b));
        // A mid grey can be printed, so the warning goes away.
        p.picker.setCurrentColor(QColor(128, 128, 128));
        EXPECT_FALSE(warning->isVisible());
        // The hidden button keeps its place in the layout, so the fields beside it do not jump
        // when the warning comes and goes.
        EXPECT_TRUE(warning->sizePolicy().retainSizeWhenHidden());
    }
    set_working_cmyk_space(nullptr);
}

TEST(ColorPicker, SettingTheSameColourSelectsWithoutAChange) {
    ShownPicker p;
    QSignalSpy changed(&p.picker, &VelmorColorPicker::currentColorChanged);
    QSignalSpy selected(&p.picker, &VelmorColorPicker::colorSelected);
    // Setting the colour in force counts as a selection but not as a change. The invalid colour on
    // the next line counts as neither, which leaves one selection in total.
    p.picker.setCurrentColor(QColor(255, 128, 0));
    p.picker.setCurrentColor(QColor());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(selected.count(), 1);
    p.picker.setCurrentColor(QColor(1, 2, 3, 4));
    EXPECT_EQ(changed.count(), 1);
    // The signal carries the opaque colour, without the alpha of 4 that was passed in.
    EXPECT_EQ(changed.at(0).at(0).value<QColor>(), QColor(1, 2, 3));
}

TEST(ColorPicker, TheStoredPageIsClampedToThePages) {
    // One number lies past the last page and one below the first: 7 opens the last page and -3
    // page 0.
    for (const int stored : {7, -3}) {
        ScratchSettings settings;
        // Written before the picker is built, because the page is chosen during construction.
        app_settings().setValue("colorPanel/lastTab", stored);
        VelmorColorPicker picker(Qt::red);
        auto* tabs = child<QTabWidget>(picker, "velmorColorPickerTabs");
        EXPECT_EQ(tabs->currentIndex(), stored > 0 ? tabs->count() - 1 : 0) << stored;
    }
}

TEST(ColorPicker, DraggingTheSquareBracketsTheDragAndMovesTheColour) {
    ShownPicker p(QColor(255, 0, 0));
    QSignalSpy started(&p.picker, &VelmorColorPicker::color_drag_started);
    QSignalSpy finished(&p.picker, &VelmorColorPicker::color_drag_finished);
    auto* plane = child<ColorPlaneWidget>(p.picker, "velmorColorPlane");
    auto* strip = child<HueSliderWidget>(p.picker, "velmorHueSlider");
    // Across the square saturation grows to the right, from 0 at x 1 to full at x 185; value falls
    // from full at y 1 to 0 at y 185. The middle gives 128 and 127.
    QTest::mousePress(plane, Qt::LeftButton, {}, QPoint(94, 94));
    EXPECT_TRUE(p.picker.color_drag_active());
    EXPECT_EQ(p.picker.currentColor(), QColor::fromHsv(0, 128, 127).toRgb());
    QTest::mouseMove(plane, QPoint(185, 1));
    QTest::mouseRelease(plane, Qt::LeftButton, {}, QPoint(185, 1));
    // The top right corner has full saturation and value, which at hue 0 is pure red again.
    EXPECT_EQ(p.picker.currentColor(), QColor(255, 0, 0));
    // The lower end of the strip stands for hue 359, not 360, which would be the same red as the
    // top.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(8, 187));
    EXPECT_EQ(child<QSpinBox>(p.picker, "velmorColorHueSpin")->value(), 359);
    // Two drags were made: the press and release on the square, and the click on the strip, which
    // starts and finishes one by itself.
    EXPECT_EQ(started.count(), 2);
    EXPECT_EQ(finished.count(), 2);
    EXPECT_FALSE(p.picker.color_drag_active());
}

TEST(ColorPicker, BackgroundPicksGoToTheHandlerAndLeaveThePickerColour) {
    ShownPicker p(QColor(255, 0, 0));
    auto* plane = child<ColorPlaneWidget>(p.picker, "velmorColorPlane");
    auto* strip = child<HueSliderWidget>(p.picker, "velmorHueSlider");
    QSignalSpy started(&p.picker, &VelmorColorPicker::color_drag_started);
    // Without a handler the right button is refused.
    QTest::mouseClick(plane, Qt::RightButton, {}, QPoint(94, 94));
    // No drag may start for a refused press, or a listener would wait for an end that does not
    // come.
    EXPECT_EQ(started.count(), 0);

    std::vector<QColor> picked;
    // From here on the right button, or Alt with the left one, sends colours to this handler. It
    // refers to the local vector, which outlives the clicks below.
    p.picker.set_background_pick_handler([&picked](const QColor& color) { picked.push_back(color); });
    QTest::mousePress(plane, Qt::RightButton, {}, QPoint(1, 185));
    QTest::mouseMove(plane, QPoint(1, 1));
    QTest::mouseRelease(plane, Qt::RightButton, {}, QPoint(1, 1));
    // Hue 0 at the top of the strip, joined with the picker's own full saturation and value, gives
    // red. The white picked just before plays no part in it.
    QTest::mouseClick(strip, Qt::LeftButton, Qt::AltModifier, QPoint(8, 0));
    EXPECT_EQ(p.picker.currentColor(), QColor(255, 0, 0));
    // The press gives black, the move white and the strip click red; the release at the spot
    // already picked adds nothing. ASSERT guards the indexing below.
    ASSERT_EQ(picked.size(), 3U);
    EXPECT_EQ(picked[0], QColor(0, 0, 0));
    EXPECT_EQ(picked[1], QColor(255, 255, 255));
    EXPECT_EQ(picked[2], QColor(255, 0, 0));
    // A plain left press picks the picker's own colour again.
    QTest::mouseClick(plane, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(p.picker.currentColor(), QColor(255, 255, 255));
    // The plain left press went to the picker and not to the handler.
    EXPECT_EQ(picked.size(), 3U);
}

TEST(ColorPicker, TheForegroundWindowPicksThroughTheSquareAndFields) {
    test::WindowHarness harness;
    QDialog* dialog = test::open_foreground_color_window(harness);
    ToolPaletteFooter* footer = harness.window().tool_palette_footer();
    ASSERT_NE(dialog, nullptr);
    auto* picker = child<VelmorColorPicker>(*dialog, "velmorAdvancedColorPicker");
    auto* plane = child<ColorPlaneWidget>(*picker, "velmorColorPlane");
    CanvasWidget& canvas = *harness.window().active_canvas();

    type_into(child<QLineEdit>(*picker, "velmorColorHtmlEdit"), QStringLiteral("0000ff"));
    EXPECT_EQ(picker->currentColor(), QColor(0, 0, 255));
    EXPECT_EQ(canvas.primary_color(), QColor(0, 0, 255));
    QTest::mousePress(plane, Qt::LeftButton, {}, QPoint(94, 1));
    // The window must know of the drag while the button is down, because it puts off saving the
    // colour until the drag ends.
    EXPECT_TRUE(harness.window().color_drag_in_progress());
    QTest::mouseMove(plane, QPoint(1, 1));
    QTest::mouseRelease(plane, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_FALSE(harness.window().color_drag_in_progress());
    EXPECT_EQ(canvas.primary_color(), QColor(255, 255, 255));
    // The colour is white here, so a new hue changes nothing visible, but the field keeps 120.
    // Saturation 100 on the next line then turns it into pure green.
    type_into(child<QSpinBox>(*picker, "velmorColorHueSpin"), 120);
    type_into(child<QSpinBox>(*picker, "velmorColorSaturationSpin"), 100);
    EXPECT_EQ(canvas.primary_color(), QColor(0, 255, 0));
    EXPECT_EQ(footer->foreground_swatch()->color(), QColor(0, 255, 0));

    // A right-button drag on the foreground's square sets the background.
    QTest::mouseClick(plane, Qt::RightButton, {}, QPoint(1, 185));
    // The lower left corner is black. It lands in the background colour, and the foreground stays
    // green.
    EXPECT_EQ(canvas.secondary_color(), QColor(0, 0, 0));
    EXPECT_EQ(canvas.primary_color(), QColor(0, 255, 0));
    dialog->close();
}

TEST(ColorPicker, AColourPutOffByADragIsWrittenWhenTheWindowCloses) {
    test::WindowHarness harness;
    QDialog* dialog = test::open_foreground_color_window(harness);
    ASSERT_NE(dialog, nullptr);
    auto* picker = child<VelmorColorPicker>(*dialog, "velmorAdvancedColorPicker");
    auto* plane = child<ColorPlaneWidget>(*picker, "velmorColorPlane");
    type_into(child<QLineEdit>(*picker, "velmorColorHtmlEdit"), QStringLiteral("0000ff"));
    // An edit without a drag is stored straight away, which gives the file a known colour before
    // the drag begins.
    ASSERT_EQ(harness.setting(QStringLiteral("tools/foregroundColor")).toString(), QStringLiteral("#0000ff"));

    // The drag puts the save off; the window closes before the button comes up.
    QTest::mousePress(plane, Qt::LeftButton, {}, QPoint(94, 1));
    QTest::mouseMove(plane, QPoint(1, 1));
    ASSERT_TRUE(harness.window().color_drag_in_progress());
    // The canvas follows the drag live, while the settings file still lacks the new colour.
    ASSERT_EQ(harness.window().active_canvas()->primary_color(), QColor(255, 255, 255));
    EXPECT_FALSE(harness.settings_bytes().contains("foregroundColor=#ffffff"));
    // Closing has to write the colour that the drag has put off, or it would be lost.
    ASSERT_TRUE(harness.window().close());
    EXPECT_TRUE(harness.settings_bytes().contains("foregroundColor=#ffffff")) << harness.settings_bytes().toStdString();
    // The button comes up after the file was checked, so the stored white comes from the close and
    // not from the end of the drag.
    QTest::mouseRelease(plane, Qt::LeftButton, {}, QPoint(1, 1));
}

TEST(ColorPicker, EditCutCopyAndPasteActOnTheFocusedPickerOfTheColourWindow) {
    // The third list entry puts #336699 into slot 2, counting from 0.
    test::WindowHarness harness([](QSettings& s) { s.setValue("colorPanel/customColors", QStringList{"", "", "#336699"}); });
    QDialog* dialog = test::open_foreground_color_window(harness);
    ASSERT_NE(dialog, nullptr);
    // The sixteen slots share one object name, and their order in this list is used as the slot
    // number.
    const QList<QPushButton*> slot_buttons = dialog->findChildren<QPushButton*>(QStringLiteral("velmorCustomColorSwatch"));
    ASSERT_EQ(slot_buttons.size(), 16);
    CanvasWidget& canvas = *harness.window().active_canvas();
    const auto status = [&harness] { return harness.window().statusBar()->currentMessage(); };

    // Ctrl+X on the selected slot takes its colour and whitens it.
    QTest::mouseClick(slot_buttons[2], Qt::LeftButton);
    EXPECT_EQ(canvas.primary_color(), QColor(0x33, 0x66, 0x99));
    dialog->activateWindow();
    // A shortcut reaches the active window, and activation can take some event loop turns, so the
    // test waits for it.
    QTRY_VERIFY(dialog->isActiveWindow());
    slot_buttons[2]->setFocus();
    QTest::keyClick(slot_buttons[2], Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(status(), QStringLiteral("Cut custom color #336699"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("#336699"));
    // value(2) gives an empty text for a list that is too short, so a missing entry fails the
    // comparison instead of stopping the program.
    EXPECT_EQ(harness.setting(QStringLiteral("colorPanel/customColors")).toStringList().value(2), QStringLiteral("#FFFFFF"));

    // Ctrl+V on another slot fills it and the foreground colour.
    auto* picker = child<VelmorColorPicker>(*dialog, "velmorAdvancedColorPicker");
    // The foreground is still #336699 from the click, so it is set to black first; otherwise the
    // paste would show no change.
    picker->setCurrentColor(QColor(0, 0, 0));
    EXPECT_EQ(canvas.primary_color(), QColor(0, 0, 0));
    slot_buttons[9]->setFocus();
    QTest::keyClick(slot_buttons[9], Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(status(), QStringLiteral("Pasted color #336699"));
    EXPECT_EQ(harness.setting(QStringLiteral("colorPanel/customColors")).toStringList().value(9), QStringLiteral("#336699"));
    EXPECT_EQ(canvas.primary_color(), QColor(0x33, 0x66, 0x99));

    // Copy through the menu's action copies the picker's colour.
    picker->setCurrentColor(QColor(1, 2, 3));
    auto* copy = harness.window().findChild<QAction*>(QStringLiteral("editCopyAction"));
    ASSERT_NE(copy, nullptr);
    // Triggers the main window's own action while the colour window is in front, so the command
    // has to find the focused picker by itself.
    copy->trigger();
    EXPECT_EQ(status(), QStringLiteral("Copied color #010203"));
    // The clipboard holds a real colour next to its text, so other programs and widgets can take
    // it as one.
    EXPECT_EQ(qvariant_cast<QColor>(QApplication::clipboard()->mimeData()->colorData()), QColor(1, 2, 3));

    // A text that is no colour must leave the foreground as it was and say so in the status bar.
    QApplication::clipboard()->setText(QStringLiteral("no colour"));
    QTest::keyClick(slot_buttons[9], Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(status(), QStringLiteral("The clipboard does not contain a color"));
    EXPECT_EQ(canvas.primary_color(), QColor(1, 2, 3));
    dialog->close();

    // Outside a picker the command copies layers; this document has none.
    harness.window().activateWindow();
    // The main window has to be active before the command runs, so that no picker has the focus
    // and Copy goes to the layers again.
    QTRY_VERIFY(harness.window().isActiveWindow());
    copy->trigger();
    EXPECT_EQ(status(), QStringLiteral("Select a layer to copy"));
}

}  // namespace
}  // namespace velmor::ui
