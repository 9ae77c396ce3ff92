// The filter settings dialog on the real window, reached from the Filter
// menu's entries of Gaussian Blur, Radial Blur and Tilt-Shift: the live
// preview on the layer, the Preview box, the detail at 100 %, overlay drags
// moving the controls, OK and Cancel, checked on the document afterwards.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include <cmath>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/dialog_child.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/filters/filter_dialog_description.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/filters/zoomable_image_preview.h"
#include "ui/menus/filter_settings_run.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::dialog_child;
using test::WindowHarness;

// Opens the real filter dialog on an 800 x 600 noise layer and drives it as a user would.
// FilterWindow holds the window, the layer's id and a copy of its first pixels. The dialog tests
// first queue a callback with DialogAnswerer, then call trigger(), which returns only after the
// dialog has closed, so the callback runs inside that call. Renders arrive through the event loop,
// so the callbacks wait for them with qWaitFor, while changes that must happen at once are checked
// without a wait. Afterwards the layer, the history label and the status text show what stayed.
const QString kDialog = QStringLiteral("velmorFilterDialog");

// The constructor hands the document over to the window, so the layer is afterwards reached
// through its id and not through a pointer into the local document.
struct FilterWindow {
    FilterWindow() {
        Document document(800, 600, PixelFormat::rgba8());
        layer_id = document.allocate_layer_id();
        // Noise changes visibly under a blur. On a flat colour a blurred layer could equal the
        // original, and the waits on layer_is_original() would run out.
        document.add_layer(test::placed_layer(layer_id, test::noise_rgba8(800, 600, 7)));
        document.set_active_layer(layer_id);
        harness.add_document(std::move(document));
        original = layer().pixels();
    }
    // Looks the layer up anew on each call, in the active document; that document must still
    // contain layer_id, as the result is dereferenced.
    [[nodiscard]] const Layer& layer() { return *std::as_const(harness.window().document()).find_layer(layer_id); }
    [[nodiscard]] bool layer_is_original() { return pixel_buffers_equal(layer().pixels(), original); }
    void trigger(const char* id) {
        // Menu actions are found by object name, made from the filter id with its dots turned into
        // underscores: velmor.filters.radial_blur becomes filterAction_velmor_filters_radial_blur.
        QAction* action = harness.window().findChild<QAction*>(
            QStringLiteral("filterAction_") + QString::fromLatin1(id).replace(QLatin1Char('.'), QLatin1Char('_')));
        ASSERT_NE(action, nullptr) << id;
        action->trigger();
    }
    [[nodiscard]] QString status() { return harness.window().statusBar()->currentMessage(); }

    WindowHarness harness;
    std::uint64_t layer_id = 0;
    PixelBuffer original;
};

// The box must have the button asked for, since QDialogButtonBox::button() gives null for one it
// lacks.
QPushButton& button(QWidget& dialog, QDialogButtonBox::StandardButton which) {
    return *dialog_child<QDialogButtonBox>(dialog, "").button(which);
}

TEST(FilterSettingsWindow, GaussianBlurPreviewsOnTheLayerZoomsToTheDetailAndApplies) {
    FilterWindow fixture;
    MainWindow& window = fixture.harness.window();
    // The label names the current history state, so an unchanged label shows that no step was
    // added.
    const QString label_before = window.session().history.current_label;
    DialogAnswerer answers;
    answers.expect(kDialog, [&](QWidget& dialog) {
        EXPECT_TRUE(window.preview_dialog_edit_locked());
        // The first preview lands on the layer itself, with no undo step.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !fixture.layer_is_original(); }, 10000));
        EXPECT_EQ(window.session().history.current_label, label_before);

        auto& preview = dialog_child<ZoomableImagePreview>(dialog, "filterDialogPreview");
        // The pane shows the 640-pixel proxy of the 800 x 600 layer; once the blur is rendered
        // (which may come before this looks), with the blur's spread on every side.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !preview.image().isNull(); }, 5000));
        // Scaling 800 x 600 to 640 wide gives 640 x 480. Before the blur is rendered the spread is
        // 0; an image of 652 x 492 would give 12, which is 6 pixels on each side.
        const int spread = preview.image().width() - 640;
        EXPECT_EQ(preview.image().height() - 480, spread);
        EXPECT_GE(spread, 0);
        EXPECT_LE(spread, 16) << preview.image().width() << " x " << preview.image().height();
        QTest::mouseClick(&dialog_child<QPushButton>(dialog, "filterDialogZoom100"), Qt::LeftButton);
        EXPECT_EQ(preview.property("previewZoomPercent").toInt(), 100);
        // The zoom takes effect at once, but the full-size detail is rendered later and announces
        // itself through this property.
        EXPECT_TRUE(QTest::qWaitFor([&] { return preview.property("filterDialogDetailReady").toBool(); }, 10000));
        const QRect detail = preview.property("filterDialogDetailRect").toRect();
        EXPECT_FALSE(detail.isNull());
        EXPECT_TRUE(QRect(0, 0, 800, 600).contains(detail));
        // QImage's cacheKey() stays the same while the image is untouched and differs for a new
        // one, so it tells old from new detail without comparing pixels.
        const qint64 shown = preview.detail_image().cacheKey();

        // A slider change: not ready at once, the old detail kept until the new one.
        dialog_child<QDoubleSpinBox>(dialog, "filterRadiusSpin").setValue(4.0);
        // No events are processed between the change and this check, so the flag must drop inside
        // the value change itself.
        EXPECT_FALSE(preview.property("filterDialogDetailReady").toBool());
        EXPECT_EQ(preview.detail_image().cacheKey(), shown);
        EXPECT_TRUE(QTest::qWaitFor([&] { return preview.property("filterDialogDetailReady").toBool(); }, 10000));
        EXPECT_NE(preview.detail_image().cacheKey(), shown);

        // Preview off puts the layer back; on again shows the filter.
        dialog_child<QCheckBox>(dialog, "filterPreviewCheck").click();
        EXPECT_TRUE(fixture.layer_is_original());
        dialog_child<QCheckBox>(dialog, "filterPreviewCheck").click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !fixture.layer_is_original(); }, 10000));
        button(dialog, QDialogButtonBox::Ok).click();
    });
    fixture.trigger("velmor.filters.gaussian_blur");
    // If the dialog never came, none of the checks in the callback ran, so the test ends here.
    ASSERT_TRUE(answers.all_answered());
    EXPECT_FALSE(window.preview_dialog_edit_locked());
    EXPECT_EQ(fixture.status(), QStringLiteral("Applied Gaussian Blur"));
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Filter: Gaussian Blur"));

    // The expected result is computed from the original pixels. Had OK filtered the previewed
    // layer instead, the blur would be applied twice and the comparison would fail.
    FilterPreviewSettings settings;
    settings.invocation = window.filter_registry().default_invocation("velmor.filters.gaussian_blur", {}, {});
    settings.invocation.parameters["radius"] = 4.0;
    Rect bounds;
    const PixelBuffer expected = build_filter_preview_pixels(fixture.original, FilterSelection{}, {0, 0, 800, 600},
                                                             window.filter_registry(), settings, nullptr, &bounds);
    EXPECT_TRUE(pixel_buffers_equal(fixture.layer().pixels(), expected));
    // A blur can spread past the layer's edges, so the layer takes over the rectangle of the
    // result as well as its pixels.
    EXPECT_EQ(fixture.layer().bounds(), bounds);

    // The next run starts from the values accepted last.
    answers.expect(kDialog, [&](QWidget& dialog) {
        EXPECT_DOUBLE_EQ(dialog_child<QDoubleSpinBox>(dialog, "filterRadiusSpin").value(), 4.0);
        button(dialog, QDialogButtonBox::Cancel).click();
    });
    // Cancel must return to the already blurred layer, not to the first pixels, so the comparison
    // needs its own copy.
    const PixelBuffer blurred = fixture.layer().pixels();
    fixture.trigger("velmor.filters.gaussian_blur");
    EXPECT_EQ(fixture.status(), QStringLiteral("Cancelled Gaussian Blur"));
    EXPECT_TRUE(pixel_buffers_equal(fixture.layer().pixels(), blurred));
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Filter: Gaussian Blur"));
}

TEST(FilterSettingsWindow, CancelLeavesTheLayerAndHistoryAsTheyWere) {
    FilterWindow fixture;
    MainWindow& window = fixture.harness.window();
    const QString label_before = window.session().history.current_label;
    DialogAnswerer answers;
    answers.expect(kDialog, [&](QWidget& dialog) {
        // Waiting for the preview gives Cancel something to take back; the new radius then asks
        // for another render just before the dialog closes.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !fixture.layer_is_original(); }, 10000));
        dialog_child<QDoubleSpinBox>(dialog, "filterRadiusSpin").setValue(9.0);
        static_cast<QDialog&>(dialog).reject();
    });
    fixture.trigger("velmor.filters.gaussian_blur");
    ASSERT_TRUE(answers.all_answered());
    // Late preview results find the dialog closed.
    QTest::qWait(100);
    EXPECT_TRUE(fixture.layer_is_original());
    EXPECT_EQ(fixture.layer().bounds(), (Rect{0, 0, 800, 600}));
    EXPECT_EQ(window.session().history.current_label, label_before);
    EXPECT_EQ(fixture.status(), QStringLiteral("Cancelled Gaussian Blur"));
    EXPECT_FALSE(window.preview_dialog_edit_locked());
}

TEST(FilterSettingsWindow, RadialBlursCentreFollowsADragOfItsOverlay) {
    FilterWindow fixture;
    DialogAnswerer answers;
    answers.expect(kDialog, [&](QWidget& dialog) {
        auto& preview = dialog_child<ZoomableImagePreview>(dialog, "filterDialogPreview");
        EXPECT_TRUE(preview.property("filterSpatialOverlayVisible").toBool());
        EXPECT_FALSE(preview.property("filterSpatialRadiusVisible").toBool());
        EXPECT_EQ(preview.property("filterCenterXPercent").toInt(), 50);
        // Positions are worked out from where the image is drawn, so the drag works at whatever
        // size the dialog opens. With a rect at (10, 10) of 400 x 300 the target is (110, 235).
        const QRectF shown = preview.displayed_rect();
        const QPoint centre = shown.center().toPoint();
        const QPoint target = (shown.topLeft() + QPointF(shown.width() * 0.25, shown.height() * 0.75)).toPoint();
        QTest::mousePress(&preview, Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseMove(&preview, (centre + target) / 2);
        QTest::mouseMove(&preview, target);
        EXPECT_TRUE(preview.property("filterSpatialDragging").toBool());
        QTest::mouseRelease(&preview, Qt::LeftButton, Qt::NoModifier, target);
        // Mouse positions are whole pixels, so the percentages may miss slightly; on a width of
        // 400, one pixel is 0.25 percent.
        EXPECT_NEAR(dialog_child<QDoubleSpinBox>(dialog, "filterCenterXSpin").value(), 25.0, 0.5);
        EXPECT_NEAR(dialog_child<QDoubleSpinBox>(dialog, "filterCenterYSpin").value(), 75.0, 0.5);
        // The overlay follows the controls.
        EXPECT_EQ(preview.property("filterCenterXPercent").toInt(), 25);
        EXPECT_EQ(preview.property("filterCenterYPercent").toInt(), 75);
        button(dialog, QDialogButtonBox::Ok).click();
    });
    fixture.trigger("velmor.filters.radial_blur");
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(fixture.status(), QStringLiteral("Applied Radial Blur"));
    EXPECT_FALSE(fixture.layer_is_original());
}

TEST(FilterSettingsWindow, TiltShiftsAngleFollowsADragOfItsHandle) {
    FilterWindow fixture;
    DialogAnswerer answers;
    answers.expect(kDialog, [&](QWidget& dialog) {
        auto& preview = dialog_child<ZoomableImagePreview>(dialog, "filterDialogPreview");
        EXPECT_TRUE(preview.property("filterTiltShiftOverlayVisible").toBool());
        const QPointF centre = preview.property("filterTiltShiftCenterPoint").toPointF();
        const QPointF handle = preview.property("filterTiltShiftAngleHandlePoint").toPointF();
        QTest::mousePress(&preview, Qt::LeftButton, Qt::NoModifier, handle.toPoint());
        EXPECT_EQ(preview.property("filterTiltShiftDragHandle").toString(), QStringLiteral("tiltAngle"));
        // Widget y grows downwards, so a point 60 pixels above the centre lies at 90 degrees and
        // one 60 pixels to its right at 0.
        const QPoint above = (centre - QPointF(0, 60)).toPoint();
        QTest::mouseMove(&preview, above);
        QTest::mouseRelease(&preview, Qt::LeftButton, Qt::NoModifier, above);
        EXPECT_EQ(dialog_child<QSpinBox>(dialog, "filterAngleSpin").value(), 90);
        EXPECT_DOUBLE_EQ(preview.property("filterTiltShiftAngleDegrees").toDouble(), 90.0);
        // Escape during a drag puts the angle back.
        const QPointF moved = preview.property("filterTiltShiftAngleHandlePoint").toPointF();
        QTest::mousePress(&preview, Qt::LeftButton, Qt::NoModifier, moved.toPoint());
        QTest::mouseMove(&preview, (centre + QPointF(60, 0)).toPoint());
        EXPECT_EQ(dialog_child<QSpinBox>(dialog, "filterAngleSpin").value(), 0);
        // The preview has to take this Escape itself. A QDialog that receives it closes as
        // rejected, and the status below would then say Cancelled.
        QTest::keyClick(&preview, Qt::Key_Escape);
        EXPECT_EQ(dialog_child<QSpinBox>(dialog, "filterAngleSpin").value(), 90);
        QTest::mouseRelease(&preview, Qt::LeftButton, Qt::NoModifier, (centre + QPointF(60, 0)).toPoint());
        button(dialog, QDialogButtonBox::Ok).click();
    });
    fixture.trigger("velmor.filters.tilt_shift_blur");
    ASSERT_TRUE(answers.all_answered());
    EXPECT_FALSE(fixture.layer_is_original());
    EXPECT_EQ(fixture.status(), QStringLiteral("Applied Tilt-Shift Blur"));
}

TEST(FilterSettingsWindow, FiltersOfTheTableApplyWithoutTheDialog) {
    for (const char* id : {"velmor.filters.invert", "velmor.filters.blur", "velmor.filters.auto_color",
                           "velmor.filters.find_edges"}) {
        EXPECT_TRUE(filter_applies_without_settings_dialog(id)) << id;
    }
    // Ids match in full: a longer id that begins with a listed one does not count, and a filter
    // outside the table is refused too.
    for (const char* id : {"velmor.filters.gaussian_blur", "velmor.filters.desaturate", "velmor.filters.invert.x", ""}) {
        EXPECT_FALSE(filter_applies_without_settings_dialog(id)) << id;
    }
    // Invert has an amount, yet applies at once from the window.
    FilterWindow fixture;
    fixture.harness.window().apply_filter(QStringLiteral("velmor.filters.invert"), nullptr);
    EXPECT_EQ(DialogAnswerer::find_visible(kDialog), nullptr);
    EXPECT_EQ(fixture.status(), QStringLiteral("Applied Invert"));
    EXPECT_FALSE(fixture.layer_is_original());
}

}  // namespace
}  // namespace velmor::ui
