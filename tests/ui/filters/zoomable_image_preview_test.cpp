// The zoomable preview inside a dialog of the real window: fitting, the zoom
// ladder, panning, scrubbing, keys, wheel, double clicks and the scaled copy
// made on a worker; and the zoom row tied to it.

#include <gtest/gtest.h>

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>

#include "support/window_harness.h"
#include "ui/filters/preview_zoom_controls.h"
#include "ui/filters/zoomable_image_preview.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// One flat colour is enough, because these tests check geometry and state, not pixels.
QImage solid_image(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 40, 40));
    return image;
}

// A dialog at the real window holding one 800 x 600 preview.
struct PreviewDialog {
    // Create it after the harness. The dialog is a plain member whose parent is the real window,
    // and a Qt parent deletes its children, so the dialog has to be destroyed before the window.
    explicit PreviewDialog(QWidget* parent) : dialog(parent) {
        dialog.setObjectName(QStringLiteral("previewProbeDialog"));
        preview = new ZoomableImagePreview(&dialog);
        // The size is set directly, with no layout that could change it, because the expected
        // zooms and offsets below are worked out from exactly 800 x 600.
        preview->setGeometry(0, 0, 800, 600);
        dialog.resize(800, 600);
        dialog.show();
        (void)QTest::qWaitForWindowExposed(&dialog);
    }
    QDialog dialog;
    // Owned by the dialog through Qt parenting, so it is never deleted here.
    ZoomableImagePreview* preview = nullptr;
};

// Reads the published whole percentage, which is rounded: a zoom of 0.125 reads as 13.
int percent(const ZoomableImagePreview& preview) { return preview.property("previewZoomPercent").toInt(); }

bool send_wheel(ZoomableImagePreview& preview, QPoint angle_delta) {
    QWheelEvent event(QPointF(400, 300), preview.mapToGlobal(QPointF(400, 300)), QPoint(), angle_delta,
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The flag is cleared first so that the result tells whether the event was handled, not how it
    // was created. Sending is synchronous, so callers can check the zoom straight away.
    event.setAccepted(false);
    QApplication::sendEvent(&preview, &event);
    return event.isAccepted();
}

TEST(ZoomableImagePreview, NewPreviewIsFittedWithNothingToScale) {
    WindowHarness harness;
    PreviewDialog probe(&harness.window());
    const ZoomableImagePreview& preview = *probe.preview;
    EXPECT_TRUE(preview.fit_mode());
    EXPECT_DOUBLE_EQ(preview.zoom(), 1.0);
    EXPECT_EQ(percent(preview), 100);
    EXPECT_TRUE(preview.property("previewFitMode").toBool());
    EXPECT_EQ(preview.property("previewPanOffset").toPoint(), QPoint(0, 0));
    // Ready means that no scaled copy is awaited, which also holds while there is no image at all.
    EXPECT_TRUE(preview.property("previewScaleReady").toBool());
    // The property does not exist until scrubby zoom is set, so the test is for an invalid value
    // and not for false.
    EXPECT_FALSE(preview.property("previewScrubbyZoom").isValid());
    EXPECT_EQ(preview.displayed_rect(), QRectF(0, 0, 0, 0));
    EXPECT_EQ(preview.toolTip(), QStringLiteral("Drag to pan. The mouse wheel zooms."));
}

TEST(ZoomableImagePreview, FitZoomIsLimitedAndUsesTheImageSizeWhenNoneIsGiven) {
    WindowHarness harness;
    PreviewDialog probe(&harness.window());
    ZoomableImagePreview& preview = *probe.preview;
    struct Case {
        QSize logical;
        double fit;
        double minimum;
    };
    const Case cases[] = {
        {{4000, 3000}, 0.2, 0.0625},
        {{20, 20}, 16.0, 0.0625},
        {{100000, 100}, 0.01, 0.01},
        {{800, 600}, 1.0, 0.0625},
    };
    for (const Case& c : cases) {
        // The image may be null, as fitting uses only the logical size. The fit is the smaller of
        // the two side ratios, kept within 0.01..16: 20 x 20 would give 600 / 20 = 30 and stops at
        // 16, while 100000 x 100 would give 0.008 and is raised to 0.01. The minimum zoom is
        // 0.0625 unless the fit is lower still.
        preview.set_image(QImage(), c.logical);
        EXPECT_NEAR(preview.fit_zoom(), c.fit, 1e-12) << c.logical.width();
        EXPECT_NEAR(preview.minimum_zoom(), c.minimum, 1e-12) << c.logical.width();
    }
    // An empty logical size is replaced by the size of the image itself.
    preview.set_image(solid_image(30, 10), QSize(0, 0));
    EXPECT_EQ(preview.logical_size(), QSize(30, 10));
}

TEST(ZoomableImagePreview, ZoomLadderStepsInAndOut) {
    struct Case {
        double from;
        int direction;
        double minimum;
        double expected;
    };
    // A zoom between two rungs moves to the neighbour in the given direction without snapping
    // first: 0.37 goes up to 0.5 or down to 1/3. Below the last rung a step out lands on the
    // minimum, as 0.03 does at 0.01. At either end the zoom stays put, and direction 0 counts as a
    // step out.
    const Case cases[] = {
        {0.2, +1, 0.0625, 0.25},       {0.2, -1, 0.0625, 0.125},    {1.0, +1, 0.0625, 1.5},
        {1.0, -1, 0.0625, 2.0 / 3.0},  {0.37, +1, 0.0625, 0.5},     {0.37, -1, 0.0625, 1.0 / 3.0},
        {0.0625, -1, 0.0625, 0.0625},  {0.03, -1, 0.01, 0.01},      {16.0, +1, 0.0625, 16.0},
        {1.0, 0, 0.0625, 2.0 / 3.0},   {1.0005, +1, 0.0625, 1.5},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ZoomableImagePreview::next_zoom_step(c.from, c.direction, c.minimum), c.expected, 1e-12)
            << c.from << " " << c.direction;
    }
}

TEST(ZoomableImagePreview, StepsAndViewStateStayInRange) {
    WindowHarness harness;
    PreviewDialog probe(&harness.window());
    ZoomableImagePreview& preview = *probe.preview;
    // The pixels are a small proxy for a much larger logical image. Zoom refers to the logical
    // size, hence 20 percent and not an enlargement of the 40 x 30 pixels.
    preview.set_image(solid_image(40, 30), QSize(4000, 3000));
    EXPECT_EQ(percent(preview), 20);
    preview.zoom_step(+1);
    EXPECT_DOUBLE_EQ(preview.zoom(), 0.25);
    EXPECT_FALSE(preview.fit_mode());
    // Restored states are limited to the same range as steps: 100 becomes 16 and 0 becomes the
    // minimum, 0.0625.
    preview.set_view_state({false, 100.0, {}});
    EXPECT_DOUBLE_EQ(preview.zoom(), 16.0);
    preview.set_view_state({false, 0.0, {}});
    EXPECT_DOUBLE_EQ(preview.zoom(), 0.0625);
    // With the fit flag set the stored zoom of 3 is ignored and the fit is worked out anew.
    preview.set_view_state({true, 3.0, {}});
    EXPECT_NEAR(preview.zoom(), 0.2, 1e-12);
    // A new logical size returns to fit mode; the same size keeps the view.
    preview.zoom_to(2.0);
    preview.set_logical_size(QSize(4000, 3000));
    EXPECT_FALSE(preview.fit_mode());
    preview.set_logical_size(QSize(2000, 3000));
    EXPECT_TRUE(preview.fit_mode());
}

TEST(ZoomableImagePreview, WheelCountsOnlyTheVerticalDelta) {
    WindowHarness harness;
    PreviewDialog probe(&harness.window());
    ZoomableImagePreview& preview = *probe.preview;
    preview.set_image(solid_image(40, 30), QSize(4000, 3000));
    // A purely horizontal wheel event must be left unaccepted and must not end fit mode.
    EXPECT_FALSE(send_wheel(preview, QPoint(120, 0)));
    EXPECT_EQ(percent(preview), 20);
    EXPECT_TRUE(preview.fit_mode());
    // 15 is an eighth of a usual wheel notch and still makes one full step, from 0.2 to 0.25.
    // Deltas are not accumulated; only their sign matters.
    EXPECT_TRUE(send_wheel(preview, QPoint(0, 15)));
    EXPECT_EQ(percent(preview), 25);
    EXPECT_TRUE(send_wheel(preview, QPoint(0, -960)));
    EXPECT_EQ(percent(preview), 13);  // one step to 1/8 whatever the delta
}

TEST(ZoomableImagePreview, DragPansWithinTheOverflowAndSmallAxesStayCentred) {
    WindowHarness harness;
    PreviewDialog probe(&harness.window());
    ZoomableImagePreview& preview = *probe.preview;
    // At 100 % a 1000 x 500 image overflows 800 x 600 by 200 horizontally only.
    preview.set_image(solid_image(1000, 500));
    preview.zoom_to(1.0);
    QTest::mousePress(&preview, Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_TRUE(preview.panning());
    QTest::mouseMove(&preview, QPoint(340, 250));
    QTest::mouseRelease(&preview, Qt::LeftButton, {}, QPoint(340, 250));
    EXPECT_FALSE(preview.panning());
    // The drag covers (-60, -50), but the image is 500 high in a 600 high view, so the vertical
    // part is discarded.
    EXPECT_EQ(preview.property("previewPanOffset").toPoint(), QPoint(-60, 0));
    // The offset is measured from the centred position, so 200 px of overflow allow 100 px each
    // way. -60 - 500 is therefore cut to -100, which puts the left edge at (800 - 1000) / 2 - 100
    // = -200.
    preview.pan_by(QPointF(-500, 80));
    EXPECT_EQ(preview.property("previewPanOffset").toPoint(), QPoint(-100, 0));
    // The visible part: logical x 200..1000 at the far left pan.
    EXPECT_EQ(preview.visible_logical_rect(), QRectF(200, 0, 800, 500));
}

TEST(ZoomableImagePreview, ViewBoundsStayCentredOrWithinTheMargin) {
    WindowHarness harness;
    PreviewDialog probe(&harness.window());
    ZoomableImagePreview& preview = *probe.preview;
    preview.set_image(solid_image(2000, 2000));
    preview.set_view_bounds(QRectF(500, 500, 200, 1000), 20);
    preview.zoom_to(1.0);
    // Both pans ask for more than is allowed. The bounds, not the whole image, set the limits:
    // their centre at x = 600 has to stay at 400 on screen, and their top at y = 500 may come down
    // only to 20.
    preview.pan_by(QPointF(300, 5000));
    const QRectF shown = preview.displayed_rect();
    // x: 200 wide bounds fit 800 − 40, so they are centred.
    EXPECT_NEAR(shown.x() + 600 * 1.0, 400, 1e-9);
    // y: 1000 tall bounds are wider than 560: the top edge stops 20 px inside.
    EXPECT_NEAR(shown.y() + 500, 20, 1e-9);
    preview.set_view_bounds(QRectF(), -5);
    preview.set_view_bounds(QRectF(0, 0, 10, 10), -5);
    // Fitting follows the bounds as well. The full 2000 px image would give 600 / 2000 = 0.3,
    // whereas the 10 px bounds reach the upper limit.
    preview.zoom_to_fit();
    EXPECT_NEAR(preview.fit_zoom(), 16.0, 1e-12);  // 600 / 10, limited
}

TEST(ZoomableImagePreview, ScrubbyClickDragAndSpace) {
    WindowHarness harness;
    PreviewDialog probe(&harness.window());
    ZoomableImagePreview& preview = *probe.preview;
    preview.set_image(solid_image(1000, 1000));
    preview.set_scrubby_zoom(true);
    EXPECT_TRUE(preview.property("previewScrubbyZoom").toBool());
    EXPECT_TRUE(preview.toolTip().contains(QStringLiteral("Alt-click zooms out")));
    preview.zoom_to(1.0);

    QTest::mousePress(&preview, Qt::LeftButton, {}, QPoint(400, 300));
    // The distance is 3 + 4, the sum of both axes. Below the drag threshold the release counts as
    // a click and takes one ladder step, from 1 to 1.5.
    QTest::mouseMove(&preview, QPoint(403, 304));  // 7 px: still a click
    QTest::mouseRelease(&preview, Qt::LeftButton, {}, QPoint(403, 304));
    EXPECT_DOUBLE_EQ(preview.zoom(), 1.5);
    QTest::mouseClick(&preview, Qt::LeftButton, Qt::AltModifier, QPoint(400, 300));
    EXPECT_DOUBLE_EQ(preview.zoom(), 1.0);

    QTest::mousePress(&preview, Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseMove(&preview, QPoint(310, 300));
    QTest::mouseMove(&preview, QPoint(350, 300));
    QTest::mouseRelease(&preview, Qt::LeftButton, {}, QPoint(350, 300));
    // Each pixel to the right multiplies the zoom by 1.01. The exponent is the full 50 px from the
    // press, so the 10 px that turned the click into a drag are counted too.
    EXPECT_NEAR(preview.zoom(), std::pow(1.01, 50), 1e-9);

    preview.zoom_to(1.0);
    // The clicks and the drag above may have left the view off centre, so the pan is checked as a
    // difference.
    const QPoint before = preview.property("previewPanOffset").toPoint();
    // While Space is held a drag pans instead of zooming. The key has to be released after the
    // mouse so that the whole gesture falls under it.
    QTest::keyPress(&preview, Qt::Key_Space);
    QTest::mousePress(&preview, Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_TRUE(preview.panning());
    QTest::mouseMove(&preview, QPoint(380, 280));
    QTest::mouseRelease(&preview, Qt::LeftButton, {}, QPoint(380, 280));
    QTest::keyRelease(&preview, Qt::Key_Space);
    EXPECT_DOUBLE_EQ(preview.zoom(), 1.0);
    EXPECT_EQ(preview.property("previewPanOffset").toPoint() - before, QPoint(-20, -20));
}

TEST(ZoomableImagePreview, DoubleClickGoesToOneHundredAndBackToFit) {
    WindowHarness harness;
    PreviewDialog probe(&harness.window());
    ZoomableImagePreview& preview = *probe.preview;
    preview.set_image(solid_image(40, 30), QSize(4000, 3000));
    QTest::mouseDClick(&preview, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_DOUBLE_EQ(preview.zoom(), 1.0);
    EXPECT_FALSE(preview.fit_mode());
    // The logical point under the click stays there: (200 − 0) / 0.2 = 1000.
    EXPECT_NEAR(preview.displayed_rect().x() + 1000, 200, 1e-9);
    // Outside fit mode the same double click goes back to fit, so two of them restore the starting
    // view.
    QTest::mouseDClick(&preview, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_TRUE(preview.fit_mode());
    EXPECT_EQ(percent(preview), 20);
}

TEST(ZoomableImagePreview, ReplaceImageKeepsTheViewOnTheOrigin) {
    WindowHarness harness;
    PreviewDialog probe(&harness.window());
    ZoomableImagePreview& preview = *probe.preview;
    preview.set_image(solid_image(2000, 2000));
    preview.zoom_to(1.0);
    preview.pan_by(QPointF(-300, -200));
    // The last argument of replace_image is where the new image's corner lies in the old one. The
    // old corner is at (800 - 2000) / 2 - 300 = -900 across and (600 - 2000) / 2 - 200 = -900
    // down, so the new one must appear at (-890, -880) for the content to stay still.
    const QPointF where = preview.displayed_rect().topLeft() + QPointF(10, 20);
    preview.replace_image(solid_image(1800, 1800), QSize(), QPointF(10, 20));
    EXPECT_FALSE(preview.fit_mode());
    EXPECT_DOUBLE_EQ(preview.zoom(), 1.0);
    EXPECT_EQ(preview.logical_size(), QSize(1800, 1800));
    EXPECT_EQ(preview.displayed_rect().topLeft(), where);
}

TEST(ZoomableImagePreview, ScaledCopyIsMadeOnAWorkerForReducedViewsOnly) {
    WindowHarness harness;
    PreviewDialog probe(&harness.window());
    ZoomableImagePreview& preview = *probe.preview;
    preview.set_image(solid_image(4000, 3000));
    // At a fit of 0.2 the view is reduced, so a copy is started but cannot have arrived yet:
    // set_image returns before the event loop has run again.
    EXPECT_FALSE(preview.property("previewScaleReady").toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview.property("previewScaleReady").toBool(); }, 10000));
    // 0.25 is still a reduction but at another size, so the first copy no longer serves and
    // another has to be awaited. At 1.0 no copy is needed and the state is ready at once.
    preview.zoom_step(+1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview.property("previewScaleReady").toBool(); }, 10000));
    preview.zoom_to(1.0);
    EXPECT_TRUE(preview.property("previewScaleReady").toBool());
    // A proxy narrower than the view needs no copy.
    preview.set_image(solid_image(400, 300), QSize(4000, 3000));
    EXPECT_TRUE(preview.property("previewScaleReady").toBool());
    (void)preview.grab();
}

TEST(ZoomableImagePreview, DestroyedWhileScalingDropsTheResult) {
    WindowHarness harness;
    auto* preview = new ZoomableImagePreview(&harness.window());
    preview->resize(800, 600);
    preview->set_image(solid_image(6000, 4000));
    // Deleted right after the large image is set, so that the scaling may still be running when
    // its receiver disappears.
    delete preview;
    // Waits for the worker to finish first. The events processed afterwards then include whatever
    // it queued, which must do nothing now that the preview is gone.
    EXPECT_TRUE(QTest::qWaitFor([] { return tracked_background_worker_count() == 0; }, 10000));
    QCoreApplication::processEvents();
}

// ---- the zoom row ----

struct ZoomRowDialog {
    explicit ZoomRowDialog(QWidget* parent) : dialog(parent) {
        auto* layout = new QVBoxLayout(&dialog);
        preview = new ZoomableImagePreview(&dialog);
        // A fixed size keeps the view at 800 x 600 although a layout with a second row now manages
        // it.
        preview->setFixedSize(800, 600);
        layout->addWidget(preview);
        auto* row = new QHBoxLayout;
        layout->addLayout(row);
        controls = add_preview_zoom_controls(*row, &dialog, QStringLiteral("filterDialog"));
        dialog.show();
        (void)QTest::qWaitForWindowExposed(&dialog);
    }
    QDialog dialog;
    ZoomableImagePreview* preview = nullptr;
    PreviewZoomControls controls;
};

TEST(PreviewZoomControls, RowFollowsThePreview) {
    WindowHarness harness;
    ZoomRowDialog probe(&harness.window());
    const PreviewZoomControls& c = probe.controls;
    const QWidget* widgets[] = {c.caption, c.zoom_label, c.zoom_out, c.zoom_in, c.zoom_100, c.fit};
    const char* names[] = {"filterDialogZoomCaption", "filterDialogZoomLabel", "filterDialogZoomOut",
                           "filterDialogZoomIn",      "filterDialogZoom100",   "filterDialogZoomFit"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(widgets[i]->objectName(), QString::fromLatin1(names[i]));
    }
    EXPECT_EQ(c.zoom_in->toolTip(), QStringLiteral("Zoom in"));
    // Without a focus policy a click on the row leaves the keyboard focus where it was.
    EXPECT_EQ(c.zoom_in->focusPolicy(), Qt::NoFocus);

    probe.preview->set_image(solid_image(40, 30), QSize(4000, 3000));
    bool own_callback_ran = false;
    probe.preview->set_zoom_changed_callback([&] { own_callback_ran = true; });
    // Reset so that only calls made after the row is connected count. Connecting takes over the
    // preview's single callback, so the test's own one must not run again, as the last check
    // confirms.
    own_callback_ran = false;
    connect_preview_zoom_controls(c, probe.preview);
    // Connecting also fills in the current state; the label does not wait for the first zoom
    // change.
    EXPECT_EQ(c.zoom_label->text(), QStringLiteral("20%"));
    EXPECT_TRUE(c.fit->isChecked());
    QTest::mouseClick(c.zoom_in, Qt::LeftButton);
    EXPECT_EQ(c.zoom_label->text(), QStringLiteral("25%"));
    EXPECT_FALSE(c.fit->isChecked());
    QTest::mouseClick(c.zoom_100, Qt::LeftButton);
    EXPECT_EQ(c.zoom_label->text(), QStringLiteral("100%"));
    QTest::mouseClick(c.zoom_out, Qt::LeftButton);
    EXPECT_EQ(c.zoom_label->text(), QStringLiteral("67%"));
    QTest::mouseClick(c.fit, Qt::LeftButton);
    EXPECT_EQ(c.zoom_label->text(), QStringLiteral("20%"));
    EXPECT_TRUE(c.fit->isChecked());
    // A checkable button would normally switch off on a second click. The preview is already
    // fitted, so the button has to go on showing that.
    QTest::mouseClick(c.fit, Qt::LeftButton);  // already checked: stays checked
    EXPECT_TRUE(c.fit->isChecked());
    // A zoom made in the preview itself reaches the label too, so the row does not depend on its
    // own buttons.
    EXPECT_TRUE(send_wheel(*probe.preview, QPoint(0, 120)));
    EXPECT_EQ(c.zoom_label->text(), QStringLiteral("25%"));
    EXPECT_FALSE(own_callback_ran);
}

TEST(PreviewZoomControls, WidthsAndANullPreview) {
    WindowHarness harness;
    ZoomRowDialog probe(&harness.window());
    const PreviewZoomControls& c = probe.controls;
    // A null preview is accepted and leaves the row unconnected, with an empty label.
    connect_preview_zoom_controls(c, nullptr);
    EXPECT_TRUE(c.zoom_label->text().isEmpty());
    EXPECT_EQ(c.zoom_out->sizeHint().width(), c.zoom_in->sizeHint().width());
    EXPECT_EQ(c.zoom_out->minimumSizeHint().width(), c.zoom_in->minimumSizeHint().width());
    c.zoom_label->setText(QStringLiteral("6%"));
    const int narrow = c.zoom_label->sizeHint().width();
    c.zoom_label->setText(QStringLiteral("1600%"));
    // The width hint does not depend on the text, so the row does not shift while zooming. 1600%
    // is the longest label, as the zoom ends at 16.
    EXPECT_EQ(c.zoom_label->sizeHint().width(), narrow);
    // The two buttons match their widths while both exist. With its partner deleted, the remaining
    // one must fall back to the plain button size, which the qualified call below gets without the
    // override.
    delete c.zoom_in;
    EXPECT_EQ(c.zoom_out->sizeHint().width(), c.zoom_out->QPushButton::sizeHint().width());
}

}  // namespace
}  // namespace velmor::ui
