// The Free Transform and Warp controls of the real window's options bar:
// shown while a session runs, the fields typed into as a person would with
// the scale link, the distort mode buttons, the warp switch and style, and
// Apply and Cancel.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>

#include <algorithm>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/layer_fixtures.h"
#include "support/options_bar_window.h"
#include "support/qt_print.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/session/document_session.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {
namespace {

// White background 1, a red 100 × 50 layer 2 at (20, 10) and a blue 40 × 40 layer 3 at (150, 100).
Document transform_document() {
    // The sizes and offsets are the base of the numbers in the tests: percentages count from 100 ×
    // 50, and positions from (20, 10).
    Document document(240, 180, PixelFormat::rgba8());
    document.add_layer(test::placed_layer(1, test::solid_rgba8(240, 180, 255, 255, 255)));
    document.add_layer(test::placed_layer(2, test::solid_rgba8(100, 50, 255, 0, 0), 20, 10));
    document.add_layer(test::placed_layer(3, test::solid_rgba8(40, 40, 0, 0, 255), 150, 100));
    document.set_active_layer(2);
    return document;
}

// Joins the test case with the window helpers. GoogleTest builds a new fixture for each test, so
// each one starts with its own window, the Move tool, layer 2 selected and no transform running.
// The tests begin the session themselves, and call settle() between an action and the checks on
// the bar.
struct TransformOptions : testing::Test, test::OptionsBarWindow {
    // Base classes are built before members, so the harness is ready when the document is added
    // here. The member keeps a reference to the session that call returns and does not own it.
    TransformOptions() : session(harness.add_document(transform_document())) {
        choose(CanvasTool::Move);
        canvas().request_layer_selection({2}, 2);
        // Point 0 is the top left corner, so the X and Y fields read the layer's own offset. The
        // value is set here so that the numbers in the tests have a fixed pivot.
        canvas().set_transform_reference_point(0);
        settle();
    }

    // Asks each widget for its own hidden flag. An empty list passes this check and all_hidden()
    // alike.
    [[nodiscard]] static bool all_shown(const std::vector<QWidget*>& widgets) {
        return std::all_of(widgets.begin(), widgets.end(), [](QWidget* w) { return !w->isHidden(); });
    }
    [[nodiscard]] static bool all_hidden(const std::vector<QWidget*>& widgets) {
        return std::all_of(widgets.begin(), widgets.end(), [](QWidget* w) { return w->isHidden(); });
    }
    // Finds the unit spin boxes too, since findChild also accepts classes derived from the one
    // asked for.
    [[nodiscard]] QDoubleSpinBox* spin(const char* name) { return control<QDoubleSpinBox>(name); }
    [[nodiscard]] QPushButton* button(const char* name) { return control<QPushButton>(name); }
    // Looks the session up through the canvas on each call, so a check after settle() reads the
    // current rectangle.
    [[nodiscard]] const CanvasWidget::FreeTransformSession& s() { return canvas().free_transform_session(); }

    DocumentSession& session;
};

TEST_F(TransformOptions, TheSessionControlsReplaceTheToolsWhileATransformRuns) {
    EXPECT_TRUE(all_hidden(bar().transform_session_widgets()));
    ASSERT_TRUE(canvas().begin_free_transform());
    settle();
    EXPECT_TRUE(all_shown(bar().transform_session_widgets()));
    EXPECT_TRUE(all_shown(bar().transform_field_widgets()));
    EXPECT_TRUE(all_hidden(bar().warp_field_widgets()));
    // The Move tool's own control gives way while the session runs and has to return after Cancel.
    EXPECT_TRUE(control<QWidget>("moveAutoSelectCheck")->isHidden());
    EXPECT_TRUE(spin("freeTransformScaleXSpin")->isEnabled());
    // With the pivot at the top left, the fields start at the layer's position (20, 10) and at
    // full scale.
    EXPECT_EQ(spin("freeTransformXSpin")->value(), 20.0);
    EXPECT_EQ(spin("freeTransformYSpin")->value(), 10.0);
    EXPECT_EQ(spin("freeTransformScaleXSpin")->value(), 100.0);
    EXPECT_TRUE(button("transformWarpModeButton")->isEnabled());
    click(button("freeTransformCancelButton"));
    settle();
    EXPECT_FALSE(canvas().free_transform_active());
    EXPECT_TRUE(all_hidden(bar().transform_session_widgets()));
    EXPECT_FALSE(control<QWidget>("moveAutoSelectCheck")->isHidden());
}

TEST_F(TransformOptions, TypedScalesFollowTheLinkAndApplyCommits) {
    ASSERT_TRUE(canvas().begin_free_transform());
    settle();
    // 50 % of the 100 × 50 layer gives 50 × 25. The top left pivot stays in place, so the
    // rectangle still starts at (20, 10).
    type_into(spin("freeTransformScaleXSpin"), QStringLiteral("50"));
    settle();
    EXPECT_EQ(spin("freeTransformScaleYSpin")->value(), 50.0) << "the link carries H along";
    EXPECT_EQ(s().rect, QRectF(20, 10, 50, 25));
    EXPECT_EQ(canvas().transform_session_undo_step_count(), 1) << "one scale, one step";
    // Switches the link off, so the next width leaves the height at 50 %.
    click(button("freeTransformLinkScaleButton"));
    type_into(spin("freeTransformScaleXSpin"), QStringLiteral("200"));
    settle();
    EXPECT_EQ(spin("freeTransformScaleYSpin")->value(), 50.0);
    // Scales count from the original size, not the current one: 200 % of 100 is 200, although the
    // width was 50 just before.
    EXPECT_EQ(s().rect, QRectF(20, 10, 200, 25));
    type_into(spin("freeTransformXSpin"), QStringLiteral("30"));
    settle();
    EXPECT_EQ(s().rect.topLeft(), QPointF(30, 10));
    // Turning the link back on gives H the value of W.
    click(button("freeTransformLinkScaleButton"));
    settle();
    // H jumps from 50 % to 200 %, so the height becomes 200 % of 50, which is 100.
    EXPECT_EQ(s().rect, QRectF(30, 10, 200, 100));
    // A new pivot moves the fields, not the layer.
    auto* pivot = control<QComboBox>("freeTransformReferenceCombo");
    // The item is looked up by its data, not by its place in the list. Value 8 is the bottom right
    // corner.
    pivot->setCurrentIndex(pivot->findData(8));
    settle();
    // The corner lies at 30 + 200 = 230 across and 10 + 100 = 110 down.
    EXPECT_EQ(spin("freeTransformXSpin")->value(), 230.0);
    EXPECT_EQ(spin("freeTransformYSpin")->value(), 110.0);
    EXPECT_EQ(s().rect, QRectF(30, 10, 200, 100));
    click(button("freeTransformApplyButton"));
    settle();
    EXPECT_FALSE(canvas().free_transform_active());
    EXPECT_EQ(session.history.current_label, QStringLiteral("Free Transform"));
    // Read from the document after Apply, which shows that the result reached the layer and did
    // not stay in the session.
    const Rect b = canvas().document()->find_layer(2)->bounds();
    EXPECT_EQ(b.x, 30);
    EXPECT_EQ(b.width, 200);
}

TEST_F(TransformOptions, ScaleFieldsSwitchTheirUnitTogetherAndReadPixelsOfTheLayer) {
    ASSERT_TRUE(canvas().begin_free_transform());
    settle();
    auto* w = control<UnitSpinBox>("freeTransformScaleXSpin");
    auto* h = control<UnitSpinBox>("freeTransformScaleYSpin");
    auto* x = control<UnitSpinBox>("freeTransformXSpin");
    auto* angle = control<UnitSpinBox>("freeTransformRotationSpin");
    ASSERT_TRUE(w != nullptr && h != nullptr && x != nullptr && angle != nullptr);
    // The value unit is what the field stores, the display unit is what it shows. Switching the
    // display leaves the stored value in percent.
    EXPECT_EQ(w->value_unit(), SpinUnit::Percent);
    EXPECT_EQ(angle->value_unit(), SpinUnit::Degrees);
    EXPECT_FALSE(angle->display_unit_switchable());
    EXPECT_TRUE(w->text().endsWith(QStringLiteral("%"))) << w->text().toStdString();
    w->pick_display_unit(SpinUnit::Pixels);
    EXPECT_EQ(h->display_unit(), SpinUnit::Pixels) << "a switch of either switches the other";
    EXPECT_EQ(x->display_unit(), SpinUnit::Pixels) << "X keeps the ruler unit";
    // 100 % of the 100 × 50 layer reads as its pixels.
    EXPECT_TRUE(w->text().startsWith(QStringLiteral("100"))) << w->text().toStdString();
    // H is the telling field: 100 % of 50 reads as 50. The width is exactly 100 pixels, so W shows
    // the same number in either unit.
    EXPECT_TRUE(h->text().startsWith(QStringLiteral("50"))) << h->text().toStdString();
    // Typed in pixels, kept in percent: 40 px of 100 is 40 %, and the link gives H 40 % of 50.
    type_into(w, QStringLiteral("40"));
    settle();
    EXPECT_DOUBLE_EQ(w->value(), 40.0);
    EXPECT_EQ(s().rect, QRectF(20, 10, 40, 20));
    // The link sets H to 40 %, which the field shows as 20 pixels of the original 50.
    EXPECT_TRUE(h->text().startsWith(QStringLiteral("20"))) << h->text().toStdString();
    // The switch back is made from H this time, to show that the two fields follow each other in
    // both directions.
    h->pick_display_unit(SpinUnit::Percent);
    EXPECT_EQ(w->display_unit(), SpinUnit::Percent);
    EXPECT_TRUE(w->text().startsWith(QStringLiteral("40"))) << w->text().toStdString();
}

TEST_F(TransformOptions, ASecondClickOnTheCheckedModeReturnsToThePlainTransform) {
    ASSERT_TRUE(canvas().begin_free_transform());
    settle();
    QPushButton* skew = button("transformSkewModeButton");
    click(skew);
    settle();
    EXPECT_EQ(static_cast<int>(canvas().free_transform_distort_mode()), static_cast<int>(TransformDistortMode::Skew));
    EXPECT_TRUE(skew->isChecked());
    EXPECT_FALSE(button("transformDistortModeButton")->isChecked());
    // The button is already checked, so this click must switch the mode off and not select Skew
    // again.
    click(skew);
    settle();
    EXPECT_EQ(static_cast<int>(canvas().free_transform_distort_mode()), static_cast<int>(TransformDistortMode::Free));
    EXPECT_FALSE(skew->isChecked());
}

TEST_F(TransformOptions, SeveralLayersDisableTheWarpSwitchOnly) {
    // Replaces the single selection from the fixture. It has to come before the transform begins,
    // which then covers both layers.
    canvas().request_layer_selection({2, 3}, 2);
    ASSERT_TRUE(canvas().begin_free_transform());
    settle();
    ASSERT_TRUE(canvas().free_transform_is_multi_target());
    EXPECT_FALSE(button("transformWarpModeButton")->isEnabled());
    EXPECT_TRUE(button("freeTransformApplyButton")->isEnabled());
    EXPECT_TRUE(button("freeTransformCancelButton")->isEnabled());
}

TEST_F(TransformOptions, TheWarpSwitchShowsTheStyleAndApplyBakesIt) {
    ASSERT_TRUE(canvas().begin_free_transform());
    settle();
    // Moves the running session from the box to the mesh; the two groups of fields swap places in
    // the bar.
    click(button("transformWarpModeButton"));
    settle();
    ASSERT_TRUE(canvas().warp_transform_active());
    EXPECT_TRUE(button("transformWarpModeButton")->isChecked());
    EXPECT_TRUE(all_shown(bar().warp_field_widgets()));
    EXPECT_TRUE(all_hidden(bar().transform_field_widgets()));
    auto* style = control<QComboBox>("warpStyleCombo");
    // An unknown name would give index -1 and clear the combo, and the preset check below would
    // then fail.
    style->setCurrentIndex(style->findData(QStringLiteral("warpArc")));
    settle();
    EXPECT_EQ(canvas().warp_style_preset(), QStringLiteral("warpArc"));
    // A negative bend has to pass through the field and reach the canvas with its sign.
    type_into(spin("warpBendSpin"), QStringLiteral("-30"));
    settle();
    EXPECT_EQ(canvas().warp_style_preset_value(), -30.0);
    // The switch goes back to the box over the bent pixels, and once more to the mesh.
    click(button("transformWarpModeButton"));
    settle();
    EXPECT_FALSE(canvas().warp_transform_active());
    ASSERT_TRUE(canvas().free_transform_active());
    // Leaving the mesh does not end the session or drop the bend: the warp is held as pending
    // while the box is shown.
    EXPECT_TRUE(canvas().pending_warp().active);
    EXPECT_TRUE(all_shown(bar().transform_field_widgets()));
    EXPECT_FALSE(button("transformWarpModeButton")->isChecked());
    click(button("transformWarpModeButton"));
    settle();
    ASSERT_TRUE(canvas().warp_transform_active());
    // The style chosen before the detour through the box is back, so the mesh was resumed and not
    // started afresh.
    EXPECT_EQ(canvas().warp_style_preset(), QStringLiteral("warpArc"));
    click(button("freeTransformApplyButton"));
    settle();
    EXPECT_FALSE(canvas().warp_transform_active());
    // Applied from the mesh, the whole session is recorded under the warp's name, where the scale
    // test gets "Free Transform".
    EXPECT_EQ(session.history.current_label, QStringLiteral("Warp Transform"));
}

}  // namespace
}  // namespace velmor::ui
