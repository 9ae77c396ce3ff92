// The HDR intensity controls: intensity entry from the box, the slider and
// the swatches, linear entry, the strip's geometry, and the controls in the
// foreground colour window of a 32-bit document.

#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/color_panel/hdr_color_controls.h"
#include "ui/tools/tool_palette_footer.h"
#include "ui/tools/color_well.h"

namespace velmor::ui {
namespace {

// Drives the intensity controls alone and then inside the colour window, with box and slider
// values and clicks on the preview strip, and reads back the intensity and the signals. A clicked
// swatch is an offset in stops added to the current intensity; the result is kept in hundredths
// between -10 and 10, and intensity_changed goes out only when it differs. Clicks are aimed with
// swatch_rect, so the widgets are shown first. In the last test the same click has to reach the
// canvas, which holds base colour and intensity apart.
TEST(HdrColorControls, SwatchesBoxAndSliderMoveTheIntensityInHundredths) {
    struct Case {
        double start;
        int clicked;  // a swatch offset, or 0 for none
        double typed;  // entered into the box when no swatch is clicked
        double expected;
        bool emitted;
    };
    // 1.2345 plus one stop is 2.2345, kept as 2.23. -8.5 minus 3 would be -11.5 and stops at -10,
    // while from -10 the same click changes nothing and stays silent. A typed 12 ends at 10, and
    // typing the 0.5 already held sends no signal.
    for (const Case& c : std::vector<Case>{{1.2345, 1, 0, 2.23, true},
                                           {-8.5, -3, 0, -10, true},
                                           {-10, -3, 0, -10, false},
                                           {0, 2, 0, 2, true},
                                           {0.5, 0, 0.5, 0.5, false},
                                           {0, 0, 12, 10, true}}) {
        HdrColorControls controls(HdrColorControls::Form::Dialog);
        controls.resize(600, 200);
        controls.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&controls));
        controls.set_color(QColor(200, 100, 50), c.start);
        // The spy starts after set_color, so the count holds only what the click or the entry
        // sends.
        QSignalSpy changed(&controls, &HdrColorControls::intensity_changed);
        if (c.clicked != 0) {
            HdrStopPreviewStrip* strip = controls.preview_strip();
            QTest::mouseClick(strip, Qt::LeftButton, {}, strip->swatch_rect(c.clicked).center());
        } else {
            controls.findChild<QDoubleSpinBox*>(QStringLiteral("hdrIntensitySpin"))->setValue(c.typed);
        }
        EXPECT_DOUBLE_EQ(controls.intensity(), c.expected) << c.start << " " << c.clicked;
        EXPECT_EQ(changed.count(), c.emitted ? 1 : 0) << c.start << " " << c.clicked;
        if (c.emitted) {
            EXPECT_DOUBLE_EQ(changed.at(0).at(0).toDouble(), c.expected);
        }
    }
    HdrColorControls controls(HdrColorControls::Form::Dialog);
    // The slider counts hundredths of a stop, so 250 is 2.5. The box text is compared through
    // QLocale because the decimal sign depends on the locale.
    controls.findChild<QSlider*>(QStringLiteral("hdrIntensitySlider"))->setValue(250);
    EXPECT_DOUBLE_EQ(controls.intensity(), 2.5);
    EXPECT_EQ(controls.findChild<QDoubleSpinBox*>(QStringLiteral("hdrIntensitySpin"))->text(),
              QLocale().toString(2.5, 'f', 2));
}

// The largest channel sets the stops: 2.0, 1.0 and 0.5 are 2 to the power 1 times 1.0, 0.5 and
// 0.25, so the base colour has red at 255 and the intensity is 1.
TEST(HdrColorControls, LinearValuesBecomeABaseAndStops) {
    HdrColorControls controls(HdrColorControls::Form::Dialog);
    QSignalSpy entered(&controls, &HdrColorControls::linear_color_entered);
    controls.linear_spin(0)->setValue(2.0);
    controls.linear_spin(1)->setValue(1.0);
    controls.linear_spin(2)->setValue(0.5);
    // Three entries give three signals, so refreshing the boxes after an entry must not count as
    // another entry.
    ASSERT_EQ(entered.count(), 3);
    EXPECT_DOUBLE_EQ(entered.back().at(1).toDouble(), 1.0);
    EXPECT_EQ(entered.back().at(0).value<QColor>().red(), 255);
    EXPECT_DOUBLE_EQ(controls.intensity(), 1.0);
    EXPECT_NEAR(controls.linear_spin(0)->value(), 2.0, 1e-3);
    EXPECT_EQ(controls.linear_spin(3), nullptr);
    HdrColorControls compact(HdrColorControls::Form::Compact);
    EXPECT_EQ(compact.linear_spin(0), nullptr);
    EXPECT_NE(compact.findChild<QLabel*>(QStringLiteral("hdrLinearReadout")), nullptr);
}

TEST(HdrColorControls, TheCompactStripLaysItsSwatchesOutAtScaleOne) {
    HdrStopPreviewStrip strip(true);
    strip.resize(140, 16);
    // Each side steps by 18 and the centre takes 30, from 55 to 85. Three steps, the centre and
    // three more steps make 138, leaving one pixel at each end of the 140.
    const std::vector<std::pair<int, int>> expected{{-3, 1}, {-2, 19}, {-1, 37}, {0, 55}, {1, 85}, {2, 103}, {3, 121}};
    for (const auto& [offset, left] : expected) {
        EXPECT_EQ(strip.swatch_rect(offset).left(), left) << offset;
    }
    EXPECT_EQ(strip.swatch_rect(0).width(), 30);
    EXPECT_FALSE(strip.swatch_rect(4).isValid());
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    QSignalSpy clicked(&strip, &HdrStopPreviewStrip::offset_clicked);
    // Both clicks are in the columns of the centre swatch, 55 to 84, which stands for no change,
    // so neither sends an offset. The second is on the bottom row, y 15 of 16.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.swatch_rect(0).center());
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(60, 15));
    EXPECT_EQ(clicked.count(), 0);
}

TEST(HdrColorControls, AddedControlsSitAboveTheButtonsOrAtTheEnd) {
    QDialog with_box;
    auto* layout = new QVBoxLayout(&with_box);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Close, &with_box);
    layout->addWidget(box);
    HdrColorControls* controls = add_hdr_color_controls(with_box);
    // Index 0 puts the controls before the button box, which moves to 1. They start hidden; the
    // colour window of a 32-bit document shows them.
    EXPECT_EQ(layout->indexOf(controls), 0);
    EXPECT_TRUE(controls->isHidden());
    QDialog plain;
    auto* plain_layout = new QVBoxLayout(&plain);
    EXPECT_EQ(plain_layout->indexOf(add_hdr_color_controls(plain)), 0);
    QDialog bare;
    EXPECT_EQ(add_hdr_color_controls(bare)->parent(), &bare);
}

TEST(HdrColorControls, AThirtyTwoBitDocumentsColourWindowShowsAndSetsTheIntensity) {
    test::WindowHarness harness;
    harness.add_document(Document(16, 16, PixelFormat{ColorMode::rgb, BitDepth::f32, 4}));
    CanvasWidget& canvas = *harness.window().active_canvas();
    canvas.set_primary_color(QColor(200, 100, 50));
    canvas.set_primary_color_intensity(1.5);
    ToolPaletteFooter* footer = harness.window().tool_palette_footer();
    footer->show();
    QTest::mouseClick(footer->foreground_swatch(), Qt::LeftButton);
    auto* dialog = qobject_cast<QDialog*>(test::DialogAnswerer::find_visible(QStringLiteral("velmorColorDialog")));
    ASSERT_NE(dialog, nullptr);
    auto* controls = dialog->findChild<HdrColorControls*>(QStringLiteral("hdrColorControls"));
    ASSERT_NE(controls, nullptr);
    EXPECT_TRUE(controls->isVisible());
    EXPECT_DOUBLE_EQ(controls->intensity(), 1.5);
    HdrStopPreviewStrip* strip = controls->preview_strip();
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->swatch_rect(1).center());
    EXPECT_DOUBLE_EQ(canvas.primary_color_intensity(), 2.5);
    EXPECT_EQ(canvas.primary_color(), QColor(200, 100, 50));
    // The pointer clears when the dialog is destroyed. Waiting for that keeps the later lookup by
    // the same name from finding the old window.
    QPointer<QDialog> closed(dialog);
    dialog->close();
    QTRY_VERIFY(closed.isNull());

    // An 8-bit document's window has none.
    harness.add_blank_document();
    QTest::mouseClick(footer->foreground_swatch(), Qt::LeftButton);
    dialog = qobject_cast<QDialog*>(test::DialogAnswerer::find_visible(QStringLiteral("velmorColorDialog")));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<HdrColorControls*>(), nullptr);
    dialog->close();
}

}  // namespace
}  // namespace velmor::ui
