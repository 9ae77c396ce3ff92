// The Color panel in the real window: the hexadecimal field, the number boxes,
// the views and their stored token, the plane's background picks and the HDR
// controls of 32-bit documents, each checked on the canvas colours.

#include <gtest/gtest.h>

#include <QAction>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "core/model/bit_depth.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/color_panel/color_dock_panel.h"
#include "ui/color_panel/hdr_color_controls.h"
#include "ui/tools/color_well.h"

namespace velmor::ui {
namespace {

using Channel = ColorDockPanel::Channel;
using View = ColorDockPanel::View;

// Fetches the panel that the window owns, so the tests exercise it with its real connections to
// the canvas.
ColorDockPanel& panel_of(test::WindowHarness& harness) {
    ColorDockPanel* panel = harness.window().color_dock_panel();
    EXPECT_NE(panel, nullptr);
    return *panel;
}

// Reads the canvas and not the panel, so a match proves that a pick has travelled all the way. It
// needs an active document.
QColor foreground(test::WindowHarness& harness) { return harness.window().active_canvas()->primary_color(); }

TEST(ColorDockPanel, TheColumnHoldsTheRealPanelsInPlaceOfEmptyOnes) {
    test::WindowHarness harness;
    harness.add_blank_document();
    ColorDockPanel& panel = panel_of(harness);
    EXPECT_EQ(panel.objectName(), QStringLiteral("colorPanel"));
    EXPECT_NE(harness.window().findChild<QWidget*>(QStringLiteral("palettePanel")), nullptr);
    EXPECT_NE(panel.findChild<QWidget*>(QStringLiteral("colorPanelHexEdit")), nullptr);
    harness.window().active_canvas()->set_primary_color(QColor(10, 20, 30));
    // Setting the canvas colour directly is followed by this refresh, which carries it into the
    // panel. In hexadecimal 10, 20 and 30 are 0A, 14 and 1E.
    harness.window().refresh_color_buttons();
    EXPECT_EQ(panel.hex_edit()->text(), QStringLiteral("0A141E"));
    EXPECT_EQ(panel.foreground_well()->color(), QColor(10, 20, 30));
}

TEST(ColorDockPanel, TheHexFieldAppliesSixDigitsAsTypedAndNamesOnCommit) {
    test::WindowHarness harness;
    harness.add_blank_document();
    ColorDockPanel& panel = panel_of(harness);
    QLineEdit* hex = panel.hex_edit();
    hex->setFocus();
    hex->selectAll();
    // Typed in two parts to stop at four digits, where the foreground must still be the black of a
    // new document. The last two digits complete FF8000, which is 255, 128, 0.
    QTest::keyClicks(hex, QStringLiteral("ff80"));
    EXPECT_EQ(foreground(harness), QColor(Qt::black)) << "four digits apply nothing";
    QTest::keyClicks(hex, QStringLiteral("00"));
    EXPECT_EQ(foreground(harness), QColor(255, 128, 0)) << "the sixth digit applies";

    hex->selectAll();
    // Seven keys are typed but six characters remain: the hash is dropped, and the cursor must
    // still end after the last digit.
    QTest::keyClicks(hex, QStringLiteral("#00FF80"));
    EXPECT_EQ(hex->text(), QStringLiteral("00FF80"));
    EXPECT_EQ(hex->cursorPosition(), 6);
    EXPECT_EQ(foreground(harness), QColor(0, 255, 128));

    struct Commit {
        QString typed;
        QColor expected;
        QString shown;
    };
    // The order matters. The name gives orange; the second text is neither a name nor a colour, so
    // Return must restore the orange left by the first case.
    for (const Commit& commit : {Commit{QStringLiteral("orange"), QColor(255, 165, 0), QStringLiteral("FFA500")},
                                 Commit{QStringLiteral("zz"), QColor(255, 165, 0), QStringLiteral("FFA500")}}) {
        hex->setFocus();
        hex->selectAll();
        QTest::keyClicks(hex, commit.typed);
        QTest::keyClick(hex, Qt::Key_Return);
        EXPECT_EQ(foreground(harness), commit.expected) << commit.typed.toStdString();
        EXPECT_EQ(hex->text(), commit.shown) << commit.typed.toStdString();
    }
}

TEST(ColorDockPanel, NumberBoxesSetChannelsAndKeepTheHueThroughBlack) {
    test::WindowHarness harness;
    harness.add_blank_document();
    ColorDockPanel& panel = panel_of(harness);
    panel.set_view(View::HsbSliders);
    harness.window().active_canvas()->set_primary_color(QColor::fromHsv(200, 255, 255));
    harness.window().refresh_color_buttons();
    ASSERT_EQ(panel.hue(), 200);

    // The box counts in percent while the panel keeps 0 to 255. Half of 255 is 127.5, kept as 127,
    // and 127 must still show as 50 and not drop to 49.
    panel.channel_spin(Channel::Saturation)->setValue(50);
    EXPECT_EQ(panel.saturation(), 127);
    EXPECT_EQ(panel.channel_spin(Channel::Saturation)->value(), 50);
    // The toRgb() is needed because QColor equality also compares the colour model, and the same
    // colour held as HSV would not match.
    EXPECT_EQ(foreground(harness), QColor::fromHsv(200, 127, 255).toRgb());

    QSignalSpy picks(&panel, &ColorDockPanel::color_picked);
    panel.channel_spin(Channel::Red)->setValue(panel.channel_value(Channel::Red));
    EXPECT_EQ(picks.count(), 0) << "the value it already shows emits nothing";

    panel.set_view(View::RgbSliders);
    // Pure blue at 200 has hue 240 and full saturation, two values that black cannot carry by
    // itself.
    harness.window().active_canvas()->set_primary_color(QColor(0, 0, 200));
    harness.window().refresh_color_buttons();
    ASSERT_EQ(panel.hue(), 240);
    // Taking blue to zero leaves 0, 0, 0. The panel must hold on to hue and saturation from
    // before, as they cannot be worked out from black.
    panel.channel_spin(Channel::Blue)->setValue(0);
    EXPECT_EQ(foreground(harness), QColor(0, 0, 0));
    EXPECT_EQ(panel.hue(), 240) << "black keeps the hue";
    EXPECT_EQ(panel.saturation(), 255) << "black keeps the saturation";
    panel.channel_spin(Channel::Blue)->setValue(200);
    EXPECT_EQ(panel.hue(), 240);
    EXPECT_EQ(foreground(harness), QColor(0, 0, 200));
    // A grey keeps the hue, and the echo of the panel's own pick leaves it alone.
    panel.channel_spin(Channel::Red)->setValue(200);
    ASSERT_EQ(panel.hue(), 300);
    panel.channel_spin(Channel::Green)->setValue(200);
    EXPECT_EQ(foreground(harness), QColor(200, 200, 200));
    EXPECT_EQ(panel.hue(), 300);
    // Sends the canvas grey back into the panel, as happens after a pick. Reading the hue anew
    // from that grey would lose the 300.
    harness.window().refresh_color_buttons();
    EXPECT_EQ(panel.hue(), 300);
}

TEST(ColorDockPanel, InkBoxesStayAsTypedAndATrackDragEndsOnePick) {
    test::WindowHarness harness;
    harness.add_blank_document();
    ColorDockPanel& panel = panel_of(harness);
    panel.set_view(View::CmykSliders);
    // Black ink goes to zero first, since the foreground of a new document is black and the cyan
    // should be set without it.
    panel.channel_spin(Channel::Black)->setValue(0);
    panel.channel_spin(Channel::Cyan)->setValue(37);
    // The box must keep the typed 37, not a value worked back from the RGB colour, which could
    // differ by rounding.
    EXPECT_EQ(panel.channel_spin(Channel::Cyan)->value(), 37);
    EXPECT_EQ(panel.channel_value(Channel::Black), 0);

    panel.set_view(View::RgbSliders);
    QWidget* track = panel.channel_track(Channel::Red);
    ASSERT_NE(track, nullptr);
    QSignalSpy finished(&panel, &ColorDockPanel::pick_finished);
    // The left end of the track stands for 0 and the last pixel, at width minus one, for 255.
    QTest::mousePress(track, Qt::LeftButton, {}, QPoint(0, 5));
    EXPECT_EQ(foreground(harness).red(), 0);
    const QPointF end(track->width() - 1, 5);
    // Built by hand so that the left button counts as held during the move: no button caused the
    // event, but the left one is in the pressed set. sendEvent delivers it before the next check
    // runs.
    QMouseEvent move(QEvent::MouseMove, end, track->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(track, &move);
    EXPECT_EQ(foreground(harness).red(), 255);
    QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(track->width() - 1, 5));
    // Press, move and release together make one finished pick, although the colour changed along
    // the way.
    EXPECT_EQ(finished.count(), 1);
}

TEST(ColorDockPanel, ARightPickOnThePlaneSetsTheBackgroundOnly) {
    test::WindowHarness harness;
    harness.add_blank_document();
    ColorDockPanel& panel = panel_of(harness);
    harness.window().active_canvas()->set_primary_color(QColor::fromHsv(120, 200, 200));
    harness.window().refresh_color_buttons();
    // Kept for comparison after the right pick, which must leave the plane's own saturation and
    // value where the foreground put them.
    const int saturation = panel.saturation();
    const int value = panel.value();
    QWidget* plane = panel.plane();
    // Makes sure the plane has been given a real width, as the picks below rely on its corners
    // being apart.
    ASSERT_GT(plane->width(), 10);
    QSignalSpy finished(&panel, &ColorDockPanel::pick_finished);
    // The top left corner has no saturation and full value, so it gives white whatever the hue.
    QTest::mousePress(plane, Qt::RightButton, {}, QPoint(1, 1));
    QTest::mouseRelease(plane, Qt::RightButton, {}, QPoint(1, 1));
    EXPECT_EQ(harness.window().active_canvas()->secondary_color(), QColor(255, 255, 255));
    EXPECT_EQ(foreground(harness), QColor::fromHsv(120, 200, 200).toRgb());
    EXPECT_EQ(panel.saturation(), saturation);
    EXPECT_EQ(panel.value(), value);
    EXPECT_EQ(finished.count(), 1);

    // The opposite top corner has full saturation and value. Hue 120 must have survived the right
    // pick for this to give pure green.
    QTest::mousePress(plane, Qt::LeftButton, {}, QPoint(plane->width() - 1, 0));
    QTest::mouseRelease(plane, Qt::LeftButton, {}, QPoint(plane->width() - 1, 0));
    EXPECT_EQ(foreground(harness), QColor::fromHsv(120, 255, 255).toRgb());
}

TEST(ColorDockPanel, ViewTokensAreExactAndTheChosenViewIsStoredAndRestored) {
    struct Token {
        QString text;
        std::optional<View> view;
    };
    // Matching is by exact case: HUECUBE and the empty text give no view, so a caller can tell
    // them from a real hue cube choice.
    for (const Token& token :
         {Token{QStringLiteral("hueCube"), View::HueCube}, Token{QStringLiteral("rgbSliders"), View::RgbSliders},
          Token{QStringLiteral("hsbSliders"), View::HsbSliders},
          Token{QStringLiteral("cmykSliders"), View::CmykSliders}, Token{QStringLiteral("HUECUBE"), std::nullopt},
          Token{QString(), std::nullopt}}) {
        EXPECT_EQ(ColorDockPanel::view_from_token(token.text), token.view) << token.text.toStdString();
    }
    // A value outside the enumeration falls back to the hue cube token, so what gets stored is
    // still readable.
    EXPECT_EQ(ColorDockPanel::view_token(static_cast<View>(7)), QStringLiteral("hueCube"));

    QString folder;
    {
        test::WindowHarness harness;
        harness.add_blank_document();
        ColorDockPanel& panel = panel_of(harness);
        // The hue cube view reports a fitted height of 0, while the slider views report a positive
        // one.
        EXPECT_EQ(panel.fitted_height(), 0);
        // Triggers the menu action and not set_view(), because the choice made through the action
        // is what must reach the settings.
        panel.view_action(View::CmykSliders)->trigger();
        EXPECT_EQ(harness.setting(QStringLiteral("colorPanel/view")).toString(), QStringLiteral("cmykSliders"));
        EXPECT_GT(panel.fitted_height(), 0);
    }
    // The callback writes the token into the settings the window starts from, so the view has to
    // be restored during construction.
    test::WindowHarness restored([](QSettings& settings) {
        settings.setValue(QStringLiteral("colorPanel/view"), QStringLiteral("hsbSliders"));
    });
    EXPECT_EQ(panel_of(restored).view(), View::HsbSliders);
    EXPECT_TRUE(panel_of(restored).view_action(View::HsbSliders)->isChecked());
    // An unreadable stored token must not stop the panel from opening; it starts in the hue cube
    // view.
    test::WindowHarness unknown(
        [](QSettings& settings) { settings.setValue(QStringLiteral("colorPanel/view"), QStringLiteral("HUECUBE")); });
    EXPECT_EQ(panel_of(unknown).view(), View::HueCube);
}

TEST(ColorDockPanel, ThirtyTwoBitDocumentsShowTheIntensityControlsAndExposure) {
    test::WindowHarness harness;
    harness.add_blank_document();
    ColorDockPanel& panel = panel_of(harness);
    panel.set_view(View::RgbSliders);
    // Measured before the intensity controls appear, so that the later height can be shown to have
    // grown to make room for them.
    const int slim = panel.fitted_height();
    // isHidden() reports the widget's own hidden state, so the check does not depend on whether
    // the surrounding window is on screen.
    EXPECT_TRUE(panel.hdr_controls()->isHidden());
    Document deep(8, 8, PixelFormat::rgba8());
    // Converted before it is handed over, so the document is already 32-bit when the window makes
    // it active and decides on the controls.
    convert_document_depth(deep, BitDepth::f32);
    harness.add_document(std::move(deep), QStringLiteral("Deep"));
    EXPECT_FALSE(panel.hdr_controls()->isHidden());
    EXPECT_GT(panel.fitted_height(), slim);
    auto* exposure = harness.window().findChild<QDoubleSpinBox*>(QStringLiteral("hdrPreviewExposureSpin"));
    ASSERT_NE(exposure, nullptr);
    EXPECT_FALSE(exposure->isHidden());
    EXPECT_EQ(exposure->prefix(), QStringLiteral("Exposure: "));

    // Sets an intensity other than the ordinary 1, so that a pick which resets it would show up in
    // the check after the red box changes.
    panel.hdr_controls()->take_intensity(1.5);
    EXPECT_DOUBLE_EQ(harness.window().active_canvas()->primary_color_intensity(), 1.5);
    panel.channel_spin(Channel::Red)->setValue(200);
    EXPECT_DOUBLE_EQ(harness.window().active_canvas()->primary_color_intensity(), 1.5)
        << "a pick keeps the shown intensity";

    // Another blank document becomes the active one, and both the intensity controls and the
    // exposure box must go away again.
    harness.add_blank_document();
    EXPECT_TRUE(panel.hdr_controls()->isHidden());
    EXPECT_TRUE(exposure->isHidden());
}

}  // namespace
}  // namespace velmor::ui
