// The saturation-value plane and the hue strip: position mapping, the pick
// protocol with their owner, and the plane's cached pixels.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <vector>

#include "ui/dialogs/color_plane.h"

namespace velmor::ui {
namespace {

// An owner that applies the plane's and the slider's rule and records the calls.
struct RecordingSource : HsvFieldSource {
    // The widgets read the colour through these getters, so a test can write h, s or v directly
    // and the next paint works from the new value.
    [[nodiscard]] int hue() const override { return h; }
    [[nodiscard]] int saturation() const override { return s; }
    [[nodiscard]] int value() const override { return v; }
    bool begin_field_pick(Qt::KeyboardModifiers, Qt::MouseButton button) override {
        // Recorded before the answer is given, so a refused pick still leaves one "begin" in the
        // list.
        calls.push_back("begin");
        return button != refused;
    }
    void end_field_pick() override { calls.push_back("end"); }
    // During a drag the point may lie outside the field; both mapping functions clamp it, so s and
    // v stay within 0 to 255.
    void set_saturation_value_from_point(const QPoint& point, const QSize& size) override {
        calls.push_back("plane");
        s = plane_saturation_at(point.x(), size.width());
        v = plane_value_at(point.y(), size.height());
    }
    void set_hue_from_point(const QPoint& point, const QSize& size) override {
        calls.push_back("hue");
        h = slider_hue_at(point.y(), size.height());
    }

    int h = 0;
    int s = 0;
    int v = 0;
    // Compared with the pressed button in begin_field_pick. Setting it to Qt::NoButton makes the
    // source accept every real button.
    Qt::MouseButton refused = Qt::RightButton;
    // Holds pointers to string literals, so entries are compared with EXPECT_STREQ; a plain ==
    // would compare addresses.
    std::vector<const char*> calls;
};

TEST(ColorPlane, RoundedScaledChannelRoundsHalvesAwayAndClamps) {
    struct Case {
        int position, span, maximum, expected;
    };
    // A span of zero or less gives 0, and positions outside 0 to span take the nearer end. Halves
    // go up: 1 * 255 / 2 = 127.5 becomes 128, and 1 * 359 / 2 = 179.5 becomes 180.
    for (const Case c : {Case{5, 0, 255, 0}, Case{5, -3, 255, 0}, Case{-4, 10, 255, 0}, Case{11, 10, 255, 255},
                         Case{94, 187, 255, 128}, Case{1, 2, 255, 128}, Case{1, 2, 359, 180}, Case{187, 187, 359, 359},
                         Case{10, 10, 255, 255}}) {
        EXPECT_EQ(rounded_scaled_channel(c.position, c.span, c.maximum), c.expected)
            << c.position << " over " << c.span << " of " << c.maximum;
    }
}

TEST(ColorPlane, PositionsMapToSaturationValueAndHue) {
    struct Case {
        int x, y, width, height, saturation, value;
    };
    // The scale runs over the last pixel index: x 94 of 188 is 94 * 255 / 187 = 128.2, so
    // saturation 128, while value counts down from 255 and gives 127. The three pixels at either
    // edge snap to the end: 185 would scale to 252 but gives 255, and 184 still scales to 251.
    for (const Case c : {Case{1, 1, 188, 188, 0, 255}, Case{185, 185, 188, 188, 255, 0},
                         Case{94, 94, 188, 188, 128, 127}, Case{-40, -40, 188, 188, 0, 255},
                         Case{400, 400, 188, 188, 255, 0}, Case{3, 3, 188, 188, 4, 251},
                         Case{184, 184, 188, 188, 251, 4},
                         // Narrower than six pixels the left and top snaps win.
                         Case{2, 2, 5, 5, 0, 255}, Case{3, 3, 5, 5, 255, 0}, Case{0, 0, 0, 0, 0, 255}}) {
        EXPECT_EQ(plane_saturation_at(c.x, c.width), c.saturation) << c.x << " of " << c.width;
        EXPECT_EQ(plane_value_at(c.y, c.height), c.value) << c.y << " of " << c.height;
    }
    struct HueCase {
        int y, height, hue;
    };
    // Hue ends at 359, so y 94 of 188 gives 94 * 359 / 187 = 180.46, rounded to 180. A height of 1
    // is scaled over a span of 1, not 0; otherwise y 1 would give 0 instead of 359.
    for (const HueCase c : {HueCase{0, 188, 0}, HueCase{187, 188, 359}, HueCase{-20, 188, 0}, HueCase{500, 188, 359},
                            HueCase{94, 188, 180}, HueCase{0, 1, 0}, HueCase{1, 1, 359}}) {
        EXPECT_EQ(slider_hue_at(c.y, c.height), c.hue) << c.y << " of " << c.height;
    }
}

TEST(ColorPlane, ImageRunsFromWhiteToThePureHueOverBlack) {
    EXPECT_TRUE(render_saturation_value_image(30, QSize(0, 10)).isNull());
    EXPECT_TRUE(render_saturation_value_image(30, QSize(10, -1)).isNull());
    // In a single pixel the first and last column and row coincide. The top-left corner wins, so
    // the pixel is white, neither the hue nor black.
    const QImage one = render_saturation_value_image(200, QSize(1, 1));
    ASSERT_EQ(one.size(), QSize(1, 1));
    EXPECT_EQ(one.pixel(0, 0), 0xffffffffU);

    const QImage image = render_saturation_value_image(30, QSize(188, 100));
    ASSERT_EQ(image.size(), QSize(188, 100));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.pixel(0, 0), 0xffffffffU);
    EXPECT_EQ(image.pixel(187, 0), QColor::fromHsv(30, 255, 255).rgb());
    // States the expected colour without fromHsv: hue 30 is halfway from red to yellow, so green
    // is 127.5, rounded to 128.
    EXPECT_EQ(image.pixel(187, 0), QColor(255, 128, 0).rgb());
    // Value is 0 along the bottom row, so saturation makes no difference there.
    for (const int x : {0, 93, 187}) {
        EXPECT_EQ(image.pixel(x, 99), 0xff000000U) << x;
    }
    // Column 94 gives saturation 128, and row 50 gives 255 - 50 * 255 / 99 = 255 - 129 = 126. Away
    // from the edges the picture thus agrees with the colour a click picks.
    EXPECT_EQ(image.pixel(94, 50), QColor::fromHsv(30, 128, 126).rgb());
}

// Member order matters. The source outlives the widgets constructed with it, and both widgets are
// destroyed before the parent; the other way round, ~QWidget would delete children that are not
// heap objects.
struct ShownWidgets {
    ShownWidgets() : plane(source, &parent), slider(source, &parent) {
        // The plane covers x 0 to 187 and the slider 200 to 215, so they do not overlap and both
        // fit the 220 by 200 parent.
        slider.move(200, 0);
        parent.resize(220, 200);
        parent.show();
        // The ASSERT macros contain a return that a constructor does not accept, so a failed wait
        // is reported and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    RecordingSource source;
    QWidget parent;
    ColorPlaneWidget plane;
    HueSliderWidget slider;
};

TEST(ColorPlane, WidgetsAreSetUpAsFixedSizeFields) {
    ShownWidgets w;
    EXPECT_EQ(w.plane.objectName(), QStringLiteral("velmorColorPlane"));
    EXPECT_EQ(w.slider.objectName(), QStringLiteral("velmorHueSlider"));
    EXPECT_EQ(w.plane.size(), QSize(188, 188));
    EXPECT_EQ(w.slider.sizeHint(), QSize(16, 188));
    EXPECT_EQ(w.slider.minimumSize(), QSize(16, 188));
    EXPECT_EQ(w.plane.cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(w.slider.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(w.plane.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(w.plane.focusPolicy(), Qt::ClickFocus);
}

TEST(ColorPlane, DraggingThePlaneReportsEveryPointAndClampsOutside) {
    ShownWidgets w;
    QTest::mousePress(&w.plane, Qt::LeftButton, {}, QPoint(94, 94));
    EXPECT_EQ(w.source.s, 128);
    EXPECT_EQ(w.source.v, 127);
    QTest::mouseMove(&w.plane, QPoint(185, 185));
    EXPECT_EQ(w.source.s, 255);
    EXPECT_EQ(w.source.v, 0);
    QTest::mouseMove(&w.plane, QPoint(-30, -30));
    EXPECT_EQ(w.source.s, 0);
    EXPECT_EQ(w.source.v, 255);
    QTest::mouseRelease(&w.plane, Qt::LeftButton, {}, QPoint(-30, -30));
    // The press applies its own point right after "begin", and the two moves add one each. The
    // release adds "end" without applying its point again.
    const std::vector<const char*> expected{"begin", "plane", "plane", "plane", "end"};
    // Stops on a length mismatch, so the loop below cannot index past the recorded calls.
    ASSERT_EQ(w.source.calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_STREQ(w.source.calls[i], expected[i]) << i;
    }
}

TEST(ColorPlane, TheHueSliderClampsToItsEnds) {
    ShownWidgets w;
    // The x coordinate plays no part in the hue; y 94 of 188 is what gives 180.
    QTest::mousePress(&w.slider, Qt::LeftButton, {}, QPoint(8, 94));
    EXPECT_EQ(w.source.h, 180);
    QTest::mouseMove(&w.slider, QPoint(8, -50));
    EXPECT_EQ(w.source.h, 0);
    QTest::mouseMove(&w.slider, QPoint(8, 400));
    EXPECT_EQ(w.source.h, 359);
    QTest::mouseRelease(&w.slider, Qt::LeftButton, {}, QPoint(8, 400));
    EXPECT_STREQ(w.source.calls.back(), "end");
}

TEST(ColorPlane, ARefusedPressReachesTheParentAndItsDragIsIgnored) {
    ShownWidgets w;
    struct PressWatcher : QObject {
        // Installed on the parent, so it sees a press on the plane when the plane leaves the event
        // unaccepted and Qt passes it up. Returning false lets the parent handle the event as
        // usual.
        bool eventFilter(QObject*, QEvent* event) override {
            presses += event->type() == QEvent::MouseButtonPress ? 1 : 0;
            return false;
        }
        int presses = 0;
    } watcher;
    w.parent.installEventFilter(&watcher);
    QTest::mousePress(&w.plane, Qt::RightButton, {}, QPoint(50, 50));
    QTest::mouseMove(&w.plane, QPoint(60, 60));
    QTest::mouseRelease(&w.plane, Qt::RightButton, {}, QPoint(60, 60));
    EXPECT_EQ(watcher.presses, 1);
    // The one call comes from the refused press; a move or release that reached the source would
    // add to the list.
    ASSERT_EQ(w.source.calls.size(), 1U);
    EXPECT_STREQ(w.source.calls[0], "begin");
}

TEST(ColorPlane, ReleasingAnotherButtonDoesNotEndThePick) {
    ShownWidgets w;
    // With no button refused, the missing "end" after the middle release cannot be put down to the
    // owner turning that button away.
    w.source.refused = Qt::NoButton;
    QTest::mousePress(&w.plane, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseRelease(&w.plane, Qt::MiddleButton, {}, QPoint(50, 50));
    EXPECT_STRNE(w.source.calls.back(), "end");
    QTest::mouseRelease(&w.plane, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_STREQ(w.source.calls.back(), "end");
}

TEST(ColorPlane, OnlyAHueOrSizeChangeRendersThePlaneAgain) {
    ShownWidgets w;
    // repaint() paints before it returns, so the counter can be read straight after it; update()
    // would merely queue the paint.
    w.plane.repaint();
    const int first = w.plane.image_render_count();
    EXPECT_GE(first, 1);
    // The cached picture depends on hue and size alone, so a new saturation or value has to reuse
    // it.
    w.source.s = 200;
    w.source.v = 30;
    w.plane.repaint();
    EXPECT_EQ(w.plane.image_render_count(), first);
    w.source.h = 120;
    w.plane.repaint();
    EXPECT_EQ(w.plane.image_render_count(), first + 1);
    // resize() is bounded by the minimum size, so that is lowered first to let 120 by 100 take
    // effect.
    w.plane.setMinimumSize(100, 100);
    w.plane.resize(120, 100);
    w.plane.repaint();
    EXPECT_EQ(w.plane.image_render_count(), first + 2);

    // The crosshair sits over the cached pixels; far from it the plane shows them unscaled.
    const QImage shown = w.plane.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Something is painted over the corner: the cached picture itself is white at (0, 0).
    EXPECT_EQ(shown.pixel(0, 0), QColor(26, 26, 26).rgb());
    // Saturation 200 and value 30 put the crosshair near x 200 * 119 / 255 = 93 and y 225 * 99 /
    // 255 = 87, well away from (10, 80).
    EXPECT_EQ(shown.pixel(10, 80), render_saturation_value_image(120, QSize(120, 100)).pixel(10, 80));
}

}  // namespace
}  // namespace velmor::ui
