// The preview's spatial overlays in a dialog of the real window: values
// limited and published, hit tests, handle drags with QTest and Escape, the
// tilt-shift band's handles, and the conversions between control values and
// overlay values.

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>

#include <cmath>
#include <utility>
#include <vector>

#include "support/window_harness.h"
#include "ui/filters/preview_spatial_overlays.h"
#include "ui/filters/zoomable_image_preview.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Checks how the image preview limits, shows and hit-tests its centre-radius and tilt-shift
// overlays and how it reports drags on their handles. The tests with a window make a harness, then
// an OverlayDialog on it, set an overlay in fractions of the picture and read results from dynamic
// properties, overlay_handle_at or a callback that fills a vector. The preview reports a drag but
// keeps the overlay it was given, so a test passes a new value in itself when handles should move.
// The last two tests need no window and call the conversion functions directly.
QImage solid_image(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(90, 120, 160));
    return image;
}

// An 800 x 600 preview showing a 400 x 400 image at 100 %: the picture
// spans (200, 100) to (600, 500).
struct OverlayDialog {
    explicit OverlayDialog(QWidget* parent, QSize image_size = QSize(400, 400)) : dialog(parent) {
        dialog.setObjectName(QStringLiteral("overlayProbeDialog"));
        // The dialog is the parent and deletes the preview, so a plain pointer is enough and the
        // struct needs no destructor.
        preview = new ZoomableImagePreview(&dialog);
        preview->setGeometry(0, 0, 800, 600);
        dialog.resize(800, 600);
        preview->set_image(solid_image(image_size.width(), image_size.height()));
        // At zoom 1.0 one image pixel takes one widget pixel and the picture is centred, so its
        // corner is ((800 - width) / 2, (600 - height) / 2): (200, 100) for 400 x 400 and (200,
        // 200) for 400 x 200. The pixel positions in the tests all rest on this.
        preview->zoom_to(1.0);
        dialog.show();
        (void)QTest::qWaitForWindowExposed(&dialog);
    }
    // Held by value although it has a parent, so it must be destroyed before the window; otherwise
    // the window would delete it as a child. The tests ensure this by declaring the harness before
    // the probe.
    QDialog dialog;
    ZoomableImagePreview* preview = nullptr;
};

// One call of the centre-radius callback. The value is copied because the callback receives a
// reference, while the checks run after the mouse events.
struct CenterReport {
    NormalizedCenterRadiusOverlay value;
    bool final = false;
};

QPoint at(QPointF p) { return p.toPoint(); }

TEST(PreviewSpatialOverlays, ValuesAreLimitedAndPublishedOnlyWhenTheyChange) {
    WindowHarness harness;
    OverlayDialog probe(&harness.window());
    ZoomableImagePreview& preview = *probe.preview;
    // Before an overlay is set the percent property holds -1, which cannot be mistaken for a
    // centre at 0 %.
    EXPECT_FALSE(preview.property("filterSpatialOverlayVisible").toBool());
    EXPECT_EQ(preview.property("filterCenterXPercent").toInt(), -1);
    EXPECT_EQ(preview.property("filterSpatialDragHandle").toString(), QStringLiteral("none"));

    // Each coordinate is limited to 0..1 on its own: x 1.5 becomes 1, y -0.2 becomes 0 and radius
    // 2.0 becomes 1. The getter and the properties both show the limited values.
    preview.set_center_radius_overlay(NormalizedCenterRadiusOverlay{{1.5, -0.2}, 2.0});
    ASSERT_TRUE(preview.center_radius_overlay().has_value());
    EXPECT_EQ(preview.center_radius_overlay()->center, QPointF(1, 0));
    EXPECT_EQ(preview.center_radius_overlay()->radius, 1.0);
    EXPECT_TRUE(preview.property("filterSpatialOverlayVisible").toBool());
    EXPECT_TRUE(preview.property("filterSpatialRadiusVisible").toBool());
    EXPECT_DOUBLE_EQ(preview.property("filterCenterXNormalized").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(preview.property("filterCenterYNormalized").toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(preview.property("filterRadiusNormalized").toDouble(), 1.0);
    EXPECT_EQ(preview.property("filterCenterXPercent").toInt(), 100);
    EXPECT_EQ(preview.property("filterRadiusPercent").toInt(), 100);
    EXPECT_TRUE(preview.toolTip().startsWith(QStringLiteral("Drag the center or radius handle")));

    // The same value again touches nothing, not even the tool tip.
    preview.setToolTip(QStringLiteral("marker"));
    // A deliberately wrong value: publishing again would write 100 over the 7. The same
    // out-of-range input has to count as unchanged although the overlay now reads (1, 0) with
    // radius 1.
    preview.setProperty("filterCenterXPercent", 7);
    preview.set_center_radius_overlay(NormalizedCenterRadiusOverlay{{1.5, -0.2}, 2.0});
    EXPECT_EQ(preview.toolTip(), QStringLiteral("marker"));
    EXPECT_EQ(preview.property("filterCenterXPercent").toInt(), 7);

    // Without a radius only the centre shows.
    preview.set_center_radius_overlay(NormalizedCenterRadiusOverlay{{0.25, 0.5}, std::nullopt});
    EXPECT_FALSE(preview.property("filterSpatialRadiusVisible").toBool());
    // A missing radius is published as -1, since 0 would read as a real radius. The centre is
    // still published, 0.25 as 25 %.
    EXPECT_DOUBLE_EQ(preview.property("filterRadiusNormalized").toDouble(), -1.0);
    EXPECT_EQ(preview.property("filterRadiusPercent").toInt(), -1);
    EXPECT_EQ(preview.property("filterCenterXPercent").toInt(), 25);

    // Clearing the overlay also brings back the panning tool tip, because there is no handle left
    // to drag.
    preview.set_center_radius_overlay(std::nullopt);
    EXPECT_FALSE(preview.property("filterSpatialOverlayVisible").toBool());
    EXPECT_EQ(preview.toolTip(), QStringLiteral("Drag to pan. The mouse wheel zooms."));
    (void)preview.grab();
}

TEST(PreviewSpatialOverlays, HandlesAreHitWithinElevenPixels) {
    WindowHarness harness;
    OverlayDialog probe(&harness.window());
    ZoomableImagePreview& preview = *probe.preview;
    using Handle = ZoomableImagePreview::OverlayHandle;
    // Stops the test here if the picture lies elsewhere, since the points below are fixed widget
    // pixels.
    ASSERT_EQ(preview.displayed_rect(), QRectF(200, 100, 400, 400));
    // Centre (400, 300); radius 0.1 is 20 pixels, its handle at (420, 300).
    preview.set_center_radius_overlay(NormalizedCenterRadiusOverlay{{0.5, 0.5}, 0.1});
    struct Case {
        QPointF point;
        Handle expected;
    };
    const std::vector<Case> cases{
        {{400, 289}, Handle::Center},  // 11 above the centre
        {{400, 288}, Handle::None},    // 12 above
        {{421, 300}, Handle::Radius},  // nearer the radius handle
        {{410, 300}, Handle::Center},  // 10 from both: the centre wins the tie
        {{431, 300}, Handle::Radius},
        {{432, 300}, Handle::None},
    };
    // The reach is inclusive: (431, 300) is 11 pixels from the radius handle and hits, (432, 300)
    // is 12 away and misses. (421, 300) is 21 from the centre, so just the radius handle is in
    // reach there.
    for (const Case& c : cases) {
        EXPECT_EQ(preview.overlay_handle_at(c.point), c.expected) << c.point.x() << "," << c.point.y();
    }
    // A handle on the picture's edge can be grabbed from just outside it; the
    // radius handle flips to the left at the right edge.
    preview.set_center_radius_overlay(NormalizedCenterRadiusOverlay{{1.0, 0.5}, 0.1});
    EXPECT_EQ(preview.overlay_handle_at({611, 300}), Handle::Center);
    EXPECT_EQ(preview.overlay_handle_at({580, 300}), Handle::Radius);
    EXPECT_EQ(preview.overlay_handle_at({620, 300}), Handle::None);

    // The press starts a drag only 11 pixels away or nearer.
    preview.set_center_radius_overlay(NormalizedCenterRadiusOverlay{{0.5, 0.5}, std::nullopt});
    // With no radius set, the centre at (400, 300) is the one handle. The press at y = 312 is 12
    // pixels away and starts no handle drag; the one at y = 311 is 11 away and does.
    QTest::mousePress(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(400, 312));
    EXPECT_FALSE(preview.property("filterSpatialDragging").toBool());
    QTest::mouseRelease(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(400, 312));
    QTest::mousePress(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(400, 311));
    EXPECT_TRUE(preview.property("filterSpatialDragging").toBool());
    EXPECT_EQ(preview.property("filterSpatialDragHandle").toString(), QStringLiteral("center"));
    QTest::mouseRelease(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(400, 311));
    EXPECT_FALSE(preview.property("filterSpatialDragging").toBool());
}

TEST(PreviewSpatialOverlays, ADragReportsItsPositionsAndEscapeTheStartTwice) {
    WindowHarness harness;
    OverlayDialog probe(&harness.window());
    ZoomableImagePreview& preview = *probe.preview;
    // Filled by the callback in call order, so the index of a report tells which event caused it.
    std::vector<CenterReport> reports;
    preview.set_center_radius_changed_callback(
        [&](const NormalizedCenterRadiusOverlay& value, bool final) { reports.push_back({value, final}); });
    preview.set_center_radius_overlay(NormalizedCenterRadiusOverlay{{0.5, 0.5}, 0.1});

    // Press, two moves (one to the same point), release.
    QTest::mousePress(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    // The point (300, 200) is 100 pixels into the 400 pixel picture both ways, hence 0.25 and
    // 0.25. The second move gives the same value and is not reported, but the release is, as the
    // final report, even though the value is unchanged.
    QTest::mouseMove(&preview, QPoint(300, 200));
    QTest::mouseMove(&preview, QPoint(300, 200));
    QTest::mouseRelease(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    ASSERT_EQ(reports.size(), 3U);
    EXPECT_EQ(reports[0].value.center, QPointF(0.5, 0.5));
    EXPECT_FALSE(reports[0].final);
    EXPECT_EQ(reports[1].value.center, QPointF(0.25, 0.25));
    EXPECT_FALSE(reports[1].final);
    EXPECT_EQ(reports[2].value.center, QPointF(0.25, 0.25));
    EXPECT_TRUE(reports[2].final);
    // The widget never moves what it shows by itself.
    EXPECT_EQ(preview.center_radius_overlay()->center, QPointF(0.5, 0.5));

    // Dragging the radius handle; Escape puts back the start value twice.
    reports.clear();
    // The radius handle is still at (420, 300) because the first drag did not change the overlay.
    QTest::mousePress(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(420, 300));
    QTest::mouseMove(&preview, QPoint(480, 300));
    ASSERT_EQ(reports.size(), 2U);
    // The pointer is 80 pixels from the centre at (400, 300), and 80 / 200 = 0.4.
    EXPECT_DOUBLE_EQ(*reports[1].value.radius, 0.4);
    // Escape sends the start radius 0.1 first as a running value, then as the final one. A
    // listener that handles these two kinds differently is thus put back in both.
    QTest::keyClick(&preview, Qt::Key_Escape);
    ASSERT_EQ(reports.size(), 4U);
    EXPECT_DOUBLE_EQ(*reports[2].value.radius, 0.1);
    EXPECT_FALSE(reports[2].final);
    EXPECT_DOUBLE_EQ(*reports[3].value.radius, 0.1);
    EXPECT_TRUE(reports[3].final);
    EXPECT_FALSE(preview.property("filterSpatialDragging").toBool());
    // The button is still down after Escape. Its release must add nothing, or a second final
    // report would follow the cancelled drag.
    QTest::mouseRelease(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(480, 300));
    EXPECT_EQ(reports.size(), 4U);

    // Hiding the overlay during a drag ends it without a final report.
    reports.clear();
    QTest::mousePress(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    preview.set_center_radius_overlay(std::nullopt);
    EXPECT_FALSE(preview.property("filterSpatialDragging").toBool());
    QTest::mouseRelease(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    // The one report comes from the press. Hiding the overlay and the later release add none.
    EXPECT_EQ(reports.size(), 1U);
}

TEST(PreviewSpatialOverlays, TiltShiftHandlesFollowTheBand) {
    WindowHarness harness;
    OverlayDialog probe(&harness.window(), QSize(400, 200));
    ZoomableImagePreview& preview = *probe.preview;
    using Handle = ZoomableImagePreview::OverlayHandle;
    // The shorter picture is centred vertically, so it starts at y = 200 instead of 100.
    ASSERT_EQ(preview.displayed_rect(), QRectF(200, 200, 400, 200));
    NormalizedTiltShiftOverlay band;
    // A default band is enough here: its axis is level and passes through the middle of the
    // picture.
    preview.set_tilt_shift_overlay(band);
    EXPECT_TRUE(preview.property("filterTiltShiftOverlayVisible").toBool());
    // m = 200: the angle handle lies 36 pixels right of the centre (400, 300).
    EXPECT_EQ(preview.property("filterTiltShiftCenterPoint").toPointF(), QPointF(400, 300));
    EXPECT_EQ(preview.property("filterTiltShiftAngleHandlePoint").toPointF(), QPointF(436, 300));
    // Focus handle: 0.1 x 200 = 20 below the axis, 7 along it.
    EXPECT_EQ(preview.property("filterTiltShiftFocusHandlePoint").toPointF(), QPointF(407, 320));
    EXPECT_EQ(preview.property("filterTiltShiftTransitionHandlePoint").toPointF(), QPointF(414, 360));
    EXPECT_EQ(preview.overlay_handle_at({436, 300}), Handle::TiltAngle);
    // This point mirrors (407, 320) through the centre (400, 300), so the focus width can be
    // grabbed on either side of the axis.
    EXPECT_EQ(preview.overlay_handle_at({393, 280}), Handle::TiltFocus);

    std::vector<std::pair<NormalizedTiltShiftOverlay, bool>> reports;
    preview.set_tilt_shift_changed_callback(
        [&](const NormalizedTiltShiftOverlay& value, bool final) { reports.emplace_back(value, final); });
    // The angle is measured from the centre to the pointer, so the distance does not matter: the
    // handle starts 36 pixels out and ends 80 out. Widget y grows downwards while angles grow
    // anticlockwise, so straight below is -90.
    QTest::mousePress(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(436, 300));
    EXPECT_EQ(preview.property("filterTiltShiftDragHandle").toString(), QStringLiteral("tiltAngle"));
    QTest::mouseMove(&preview, QPoint(400, 380));  // straight below the centre
    QTest::mouseRelease(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(400, 380));
    ASSERT_FALSE(reports.empty());
    EXPECT_DOUBLE_EQ(reports.back().first.angle_degrees, -90.0);
    EXPECT_TRUE(reports.back().second);

    // At 90 degrees the angle handle is above the centre; a focus handle
    // dragged across the axis still asks for a positive width.
    band.angle_degrees = 90;
    // The band is set from the test's own copy, as the drag to -90 changed nothing in the widget.
    preview.set_tilt_shift_overlay(band);
    const QPointF handle = preview.property("filterTiltShiftAngleHandlePoint").toPointF();
    // The handle is computed with sine and cosine, and the cosine of 90 degrees is not exactly 0
    // in floating point, so a tolerance is needed. The expected y is 300 - 36 = 264.
    EXPECT_NEAR(handle.x(), 400, 1e-9);
    EXPECT_NEAR(handle.y(), 264, 1e-9);
    // Back to a level axis, so that vertical pixels are the distance from it and the focus handle
    // is again at (407, 320).
    band.angle_degrees = 0;
    preview.set_tilt_shift_overlay(band);
    reports.clear();
    QTest::mousePress(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(407, 320));
    QTest::mouseMove(&preview, QPoint(407, 270));
    QTest::mouseRelease(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(407, 270));
    ASSERT_FALSE(reports.empty());
    // The pointer ends at y = 270, 30 pixels above the axis on the other side. The distance counts
    // without its sign: 30 / 200 = 0.15.
    EXPECT_DOUBLE_EQ(reports.back().first.focus_half_width, 0.15);

    // A centre-radius overlay shown takes the handles.
    preview.set_center_radius_overlay(NormalizedCenterRadiusOverlay{{0.1, 0.1}, std::nullopt});
    EXPECT_EQ(preview.overlay_handle_at({436, 300}), Handle::None);
    (void)preview.grab();
}

TEST(PreviewSpatialOverlays, AnglesWrapAndNotFiniteOnesBecomeZero) {
    // Angles from -180 to 180 are kept, both ends included. Outside that range whole turns are
    // added or taken away: 190 - 360 = -170 and -190 + 360 = 170. A wrapped angle that lands on
    // the upper end takes the lower one, so 540 gives -180 although 180 itself stays 180.
    const struct {
        double in;
        double out;
    } cases[] = {{190, -170}, {-180, -180}, {180, 180}, {540, -180}, {-190, 170}, {std::nan(""), 0}, {INFINITY, 0}};
    for (const auto& c : cases) {
        NormalizedTiltShiftOverlay value;
        value.angle_degrees = c.in;
        EXPECT_DOUBLE_EQ(normalized_overlay(value).angle_degrees, c.out) << c.in;
    }
}

// Sets just the two members these tests look at: the presentation, by which a control is found,
// and the object name, by which value_of tells the radius apart.
FilterControlDescription control(FilterParameterPresentation presentation, const char* name) {
    FilterControlDescription description;
    description.object_name = QString::fromLatin1(name);
    description.presentation = presentation;
    return description;
}

TEST(PreviewSpatialOverlays, ControlValuesMapToOverlaysAndBack) {
    using P = FilterParameterPresentation;
    FilterDialogDescription description;
    // The plain control comes first to show that controls are picked by presentation and not by
    // position.
    description.controls = {control(P::Plain, "a"), control(P::CenterX, "x"), control(P::CenterY, "y"),
                            control(P::Radius, "r")};
    double radius = 20;
    // Captures radius by reference, so a later assignment changes what the next conversion reads.
    // Every other control answers 50, be it percent or degrees.
    const auto value_of = [&](const FilterControlDescription& c) {
        return c.object_name == QStringLiteral("r") ? radius : 50.0;
    };
    // The first rectangle is the whole source, the second the part the preview shows. Here they
    // are equal, so 20 % simply becomes 0.2.
    const FilterOverlayGeometry same{{0, 0, 1000, 500}, {0, 0, 1000, 500}};
    FilterOverlayState state = overlay_state_for(description, value_of, same);
    ASSERT_TRUE(state.center_radius.has_value());
    EXPECT_FALSE(state.tilt_shift.has_value());
    EXPECT_NEAR(state.center_radius->center.x(), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(*state.center_radius->radius, 0.2);
    radius = 0.5;
    // Half a percent would be 0.005, but the overlay radius is raised to 0.01.
    EXPECT_DOUBLE_EQ(*overlay_state_for(description, value_of, same).center_radius->radius, 0.01);
    // The preview shows the middle quarter of the source.
    radius = 10;
    // The shown part has half the source's width and height, so 10 % of the source covers 0.2 of
    // what is shown. The centre stays at 0.5 because the part lies in the middle.
    const FilterOverlayGeometry quarter{{0, 0, 2000, 1000}, {500, 250, 1000, 500}};
    state = overlay_state_for(description, value_of, quarter);
    EXPECT_NEAR(state.center_radius->center.x(), 0.5, 1e-12);
    EXPECT_NEAR(state.center_radius->center.y(), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(*state.center_radius->radius, 0.2);
    // The way back: 0.5 of the shown 1000 plus the offset 500 is 1000, which is 50 % of 2000. The
    // width 0.2 likewise returns to 10 %.
    EXPECT_NEAR(overlay_source_percent(0.5, 0, 2000, 500, 1000), 50.0, 1e-12);
    EXPECT_DOUBLE_EQ(overlay_width_percent_from_normalized(0.2, quarter), 10.0);

    // Angle, focus and transition controls make a tilt-shift band.
    description.controls.push_back(control(P::Angle, "angle"));
    description.controls.push_back(control(P::FocusHalfWidth, "focus"));
    description.controls.push_back(control(P::TransitionWidth, "transition"));
    // The radius control is still in the list, yet the result is a band alone. The angle passes
    // through in degrees, while the focus width goes from 50 % to 0.5.
    state = overlay_state_for(description, value_of, same);
    EXPECT_FALSE(state.center_radius.has_value());
    ASSERT_TRUE(state.tilt_shift.has_value());
    EXPECT_DOUBLE_EQ(state.tilt_shift->angle_degrees, 50.0);
    EXPECT_DOUBLE_EQ(state.tilt_shift->focus_half_width, 0.5);

    // Without both centre controls there is no overlay.
    description.controls.erase(description.controls.begin() + 2);
    state = overlay_state_for(description, value_of, same);
    EXPECT_FALSE(state.center_radius.has_value() || state.tilt_shift.has_value());
    EXPECT_EQ(overlay_find_control(description, P::CenterY), nullptr);
    EXPECT_EQ(overlay_find_control(description, P::CenterX)->object_name, QStringLiteral("x"));

    // Edge cases: a source one unit long gives the middle, 50 %, and a position beyond the shown
    // part is limited to 100 %.
    EXPECT_DOUBLE_EQ(overlay_source_percent(0.3, 0, 1, 0, 100), 50.0);
    EXPECT_DOUBLE_EQ(overlay_source_percent(2.0, 0, 101, 0, 101), 100.0);
    EXPECT_DOUBLE_EQ(overlay_width_percent_from_normalized(0.37, same), 37.0);
}

}  // namespace
}  // namespace velmor::ui
