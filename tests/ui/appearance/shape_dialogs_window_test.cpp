// The Create Shape and Mask Properties dialogs opened over the real main
// window and answered by the dialog answerer.

#include "ui/appearance/shape_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "support/dialog_child.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/presets/custom_shape_library.h"

namespace velmor::ui {
namespace {

// Returns null when the dialog has no descendant with that name and type, which is how the tests
// prove that a row was not built.
template <typename T>
T* find(QWidget& dialog, const char* name) {
    return dialog.findChild<T*>(QLatin1String(name));
}

// The answer is queued before the request, because the request returns only once the dialog has
// been closed and its outcome is known. The answer therefore has to accept or reject the dialog
// itself. The cast is unchecked and relies on the widget with this object name being a QDialog.
std::optional<ShapeCreateSettings> run_create(test::WindowHarness& harness, const ShapeCreateRequest& request,
                                              const std::function<void(QDialog&)>& answer) {
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("shapeCreateDialog"),
                   [&](QWidget& dialog) { answer(static_cast<QDialog&>(dialog)); });
    auto result = request_shape_create_settings(&harness.window(), request);
    // Fails the test if the dialog never came up. An ASSERT could not be used here, since
    // googletest allows it only in functions that return void.
    EXPECT_TRUE(answers.all_answered());
    return result;
}

// A tool without a dialog form of its own is treated as a plain rectangle. The width of 0.2 is
// raised to 1.0 already in the field, and the accepted result carries the raised value.
TEST(CreateShapeDialog, OtherToolsGetARectangleWithoutExtraRows) {
    test::WindowHarness harness;
    ShapeCreateRequest request;
    request.tool = CanvasTool::Line;
    request.width = 0.2;
    request.height = 40.0;
    request.radii = {3, 3, 3, 3};
    request.sides = 9;
    const auto result = run_create(harness, request, [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Create Rectangle"));
        EXPECT_EQ(find<QSpinBox>(dialog, "shapeCreateSidesSpin"), nullptr);
        // Asks for a plain QWidget, so a radius field of any widget class would be found and fail
        // the check.
        EXPECT_EQ(find<QWidget>(dialog, "shapeCreateRadiusSpin"), nullptr);
        EXPECT_EQ(find<UnitSpinBox>(dialog, "shapeCreateWidthSpin")->value(), 1.0);
        dialog.accept();
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->width, 1.0);
    EXPECT_EQ(result->height, 40.0);
    // The two fields without a row behave differently: the radii of 3 are dropped to zero, while
    // the 9 sides pass through unchanged.
    EXPECT_EQ(result->radii, (std::array<double, 4>{0, 0, 0, 0}));
    EXPECT_EQ(result->sides, 9);
}

// Sides are kept within 3 to 100: 2 opens as 3, 250 opens as 100 and 7 stays. The dialog is
// accepted untouched, so the result shows that the clamped number is returned and not the one
// requested.
TEST(CreateShapeDialog, PolygonSidesAreClamped) {
    test::WindowHarness harness;
    for (const auto& [given, shown] : {std::pair{2, 3}, std::pair{250, 100}, std::pair{7, 7}}) {
        ShapeCreateRequest request;
        request.tool = CanvasTool::Polygon;
        request.sides = given;
        const auto result = run_create(harness, request, [&](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Create Polygon"));
            EXPECT_EQ(find<QSpinBox>(dialog, "shapeCreateSidesSpin")->value(), shown);
            dialog.accept();
        });
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->sides, shown);
    }
}

// The radii array runs top left, top right, bottom right, bottom left. Only the last value differs
// here, which is enough to open the dialog with the link off and the separate corner fields
// showing.
TEST(CreateShapeDialog, UnequalRadiiOpenUnlinkedAndTheLinkCarriesValues) {
    test::WindowHarness harness;
    ShapeCreateRequest request;
    request.tool = CanvasTool::Rect;
    request.radii = {4, 4, 4, 5};
    const auto result = run_create(harness, request, [](QDialog& dialog) {
        auto* link = find<QToolButton>(dialog, "shapeCreateRadiusLinkButton");
        auto* radius = find<UnitSpinBox>(dialog, "shapeCreateRadiusSpin");
        auto* bottom_left = find<UnitSpinBox>(dialog, "shapeCreateRadiusBottomLeftSpin");
        EXPECT_FALSE(link->isChecked());
        // A widget reports itself visible only while its parents are shown too, so these checks
        // have to run while the dialog is open.
        EXPECT_FALSE(radius->isVisible());
        EXPECT_TRUE(bottom_left->isVisible());
        EXPECT_EQ(bottom_left->value(), 5.0);
        link->click();  // linking takes the top-left value
        EXPECT_TRUE(radius->isVisible());
        EXPECT_EQ(radius->value(), 4.0);
        EXPECT_EQ(bottom_left->value(), 4.0);
        radius->setValue(12.0);
        link->click();  // unlinking spreads the radius
        EXPECT_EQ(find<UnitSpinBox>(dialog, "shapeCreateRadiusTopRightSpin")->value(), 12.0);
        // Edited after unlinking, so it changes this corner alone: 12, 12, 12, 12 becomes 12, 12,
        // 0, 12 in the result.
        find<UnitSpinBox>(dialog, "shapeCreateRadiusBottomRightSpin")->setValue(0.0);
        find<QCheckBox>(dialog, "shapeCreateFromCenterCheck")->setChecked(true);
        dialog.accept();
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->radii, (std::array<double, 4>{12, 12, 0, 12}));
    EXPECT_TRUE(result->from_center);
    // Four equal radii give the opposite opening state, with the link on and the corner fields
    // hidden.
    request.radii = {4, 4, 4, 4};
    (void)run_create(harness, request, [](QDialog& dialog) {
        EXPECT_TRUE(find<QToolButton>(dialog, "shapeCreateRadiusLinkButton")->isChecked());
        EXPECT_FALSE(find<UnitSpinBox>(dialog, "shapeCreateRadiusTopLeftSpin")->isVisible());
        dialog.reject();
    });
}

// Shape ids are compared with case, so "shape.B" does not match "shape.b". The combo then stays on
// its first entry, and accepting returns that entry's id, not the unknown one that was asked for.
TEST(CreateShapeDialog, ACustomShapeIdOutsideTheLibraryLeavesTheFirstAndCancelGivesNothing) {
    test::WindowHarness harness;
    CustomShapeLibrary library;
    // Both shapes share one outline, as the test tells them apart only by name and id.
    VectorPath outline;
    outline.subpaths.push_back(PathSubpath{{PathAnchor{0, 0, 0, 0, 0, 0}, PathAnchor{1, 1, 1, 1, 1, 1}}});
    // The library hands back the fourth argument, whereas the dialog matches on and returns the
    // fifth. The two must not be mixed up when setting the request's shape id.
    ASSERT_EQ(library.add_shape(QStringLiteral("Arrow"), outline, {}, QStringLiteral("a"), QStringLiteral("shape.a")),
              QStringLiteral("a"));
    ASSERT_EQ(library.add_shape(QStringLiteral("Heart"), outline, {}, QStringLiteral("b"), QStringLiteral("shape.b")),
              QStringLiteral("b"));
    ShapeCreateRequest request;
    request.tool = CanvasTool::CustomShape;
    // The request holds only a pointer, so the library has to outlive both dialogs.
    request.custom_shapes = &library;
    request.custom_shape_id = QStringLiteral("shape.B");
    const auto result = run_create(harness, request, [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Create Custom Shape"));
        EXPECT_EQ(find<QComboBox>(dialog, "shapeCreateCustomShapeCombo")->currentText(), QStringLiteral("Arrow"));
        dialog.accept();
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->custom_shape_id, QStringLiteral("shape.a"));
    // An exact id selects the second entry, which shows that the first was a fallback. Rejecting
    // still gives an empty result, although a valid shape is selected.
    request.custom_shape_id = QStringLiteral("shape.b");
    EXPECT_FALSE(run_create(harness, request, [](QDialog& dialog) {
                     EXPECT_EQ(find<QComboBox>(dialog, "shapeCreateCustomShapeCombo")->currentText(),
                               QStringLiteral("Heart"));
                     dialog.reject();
                 }).has_value());
}

// Density is capped at 100 and feather at 1000, so the 140 and 1500 passed in open as 100 and
// 1000. Moving the slider to 40 must give exactly one preview, carrying both values, and the same
// pair is returned on accept.
TEST(MaskPropertiesDialog, ValuesAreClampedPreviewedAndReturnedOnOk) {
    test::WindowHarness harness;
    std::vector<std::pair<int, int>> previews;
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("maskPropertiesDialog"), [&](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vector Mask Properties"));
        EXPECT_EQ(find<QLabel>(dialog, "maskPropertiesLayerName")->text(), QStringLiteral("<b>Layer</b>"));
        // The text check alone would pass in either format, since a label returns its source
        // string. Plain text is what keeps a layer name containing tags from being drawn as bold.
        EXPECT_EQ(find<QLabel>(dialog, "maskPropertiesLayerName")->textFormat(), Qt::PlainText);
        EXPECT_EQ(find<QSpinBox>(dialog, "maskPropertiesDensitySpin")->value(), 100);
        EXPECT_EQ(find<QSpinBox>(dialog, "maskPropertiesFeatherSpin")->value(), 1000);
        // Clamping the values while the dialog opens must not count as a change by the user.
        EXPECT_TRUE(previews.empty());
        find<QSlider>(dialog, "maskPropertiesDensitySlider")->setValue(40);
        static_cast<QDialog&>(dialog).accept();
    });
    const auto result =
        request_mask_properties(&harness.window(), true, QStringLiteral("<b>Layer</b>"), {140, 1500},
                                [&](const MaskPropertiesValues& v) { previews.emplace_back(v.density, v.feather); });
    ASSERT_TRUE(answers.all_answered());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->density, 40);
    EXPECT_EQ(result->feather, 1000);
    EXPECT_EQ(previews, (std::vector<std::pair<int, int>>{{40, 1000}}));
}

// A density of -5 opens as 0. The preview callback is left empty in both requests, so a changed
// field has nothing to call and must still work.
TEST(MaskPropertiesDialog, CancelAndAnEmptyPreviewWork) {
    test::WindowHarness harness;
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("maskPropertiesDialog"), [](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Layer Mask Properties"));
        EXPECT_EQ(find<QSpinBox>(dialog, "maskPropertiesDensitySpin")->value(), 0);
        // This edit is what exercises the empty callback; the rejected dialog then discards the 3.
        find<QSpinBox>(dialog, "maskPropertiesFeatherSpin")->setValue(3);
        static_cast<QDialog&>(dialog).reject();
    });
    EXPECT_FALSE(request_mask_properties(&harness.window(), false, QString(), {-5, 0}, {}).has_value());
    // The answerer can be given a further expectation once the earlier one is used up. Values
    // already in range, 50 and 7, come back as they were.
    answers.expect(QStringLiteral("maskPropertiesDialog"),
                   [](QWidget& dialog) { static_cast<QDialog&>(dialog).accept(); });
    const auto accepted = request_mask_properties(&harness.window(), false, QString(), {50, 7}, {});
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->density, 50);
    EXPECT_EQ(accepted->feather, 7);
}

// No answerer is set up here, so both requests have to return by themselves, with an empty result,
// when the run is both active and unattended.
TEST(ShapeDialogs, AnUnattendedWindowReturnsNothing) {
    test::WindowHarness harness(true, true);
    harness.run_control()->active = true;
    harness.run_control()->unattended = true;
    EXPECT_FALSE(request_shape_create_settings(&harness.window(), ShapeCreateRequest{}).has_value());
    EXPECT_FALSE(request_mask_properties(&harness.window(), false, QString(), {}, {}).has_value());
}

}  // namespace
}  // namespace velmor::ui
