// The Layer Style dialog's effect pages, effect defaults, Blending Options
// and Blend If, opened through the real window's Layer menu entries and
// driven through their widgets; the layer, the preferences and written PSD
// files are checked after.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStackedWidget>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../formats/psd/psd_external_tools.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/psd/document_reader.h"
#include "layer_style_dialog_driving.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/appearance/blend_if_range_editor.h"
#include "ui/appearance/layer_style_dialog.h"
#include "ui/appearance/layer_style_effect_defaults.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

namespace d = layer_style_detail;

using style_dialog_test::part;
using style_dialog_test::press;
using style_dialog_test::trigger_entry;

// These four lookups fix the widget type and go through part, so a missing name, or a child of
// another type, records a failure and throws. The returned reference is therefore bound to a real
// widget, and a mistyped name ends the test's callback at that point.
QSpinBox& spin(QWidget& dialog, const char* name) { return part<QSpinBox>(dialog, QString::fromLatin1(name)); }
QCheckBox& check(QWidget& dialog, const char* name) { return part<QCheckBox>(dialog, QString::fromLatin1(name)); }
QComboBox& combo(QWidget& dialog, const char* name) { return part<QComboBox>(dialog, QString::fromLatin1(name)); }
QPushButton& button(QWidget& dialog, const char* name) { return part<QPushButton>(dialog, QString::fromLatin1(name)); }

// Types a whole new value into the box, as a person does.
void type_into(QSpinBox& box, int value) {
    box.setFocus();
    // Selecting the whole text makes the typed digits replace the old value. Without it, typing
    // 250 into a box showing 100 would mix both numbers.
    box.selectAll();
    QTest::keyClicks(&box, QString::number(value));
    QTest::keyClick(&box, Qt::Key_Return);
    // The value has to lie inside the box's current range. Callers with linked limits, such as the
    // Blend If thresholds, must widen the range first or this check fails.
    EXPECT_EQ(box.value(), value) << box.objectName().toStdString();
}

// Makes the row of that kind and instance current, as a click on it does.
void select_row(QWidget& dialog, LayerStyleEffectKind kind, int index = 0) {
    // A lookup by name also finds widgets on pages that are not shown, so tests use this helper to
    // bring a page up before they read or type its values. Both the kind and the instance index
    // must match, because a kind may have several rows.
    auto& list = part<QListWidget>(dialog, QStringLiteral("layerStyleCategoryList"));
    for (int row = 0; row < list.count(); ++row) {
        QListWidgetItem* item = list.item(row);
        if (item->data(effect_kind_role).toInt() == static_cast<int>(kind) &&
            item->data(instance_index_role).toInt() == index) {
            // This rectangle is taken before scrolling and lends only its width. The centre is
            // asked for again after scrollToItem, since scrolling moves the row inside the
            // viewport.
            const QRect rect = list.visualItemRect(item);
            list.scrollToItem(item);
            // The click lands right of the centre by a quarter of the width: in a row 200 pixels
            // wide, at pixel 150 from its left edge. The target is the viewport because item
            // rectangles are given in its coordinates.
            QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                              list.visualItemRect(item).center() + QPoint(rect.width() / 4, 0));
            // An ASSERT leaves only this helper, so a caller goes on after a failure here. The
            // same holds for the missing-row failure below, after which the earlier row is still
            // current.
            ASSERT_EQ(list.currentItem(), item);
            return;
        }
    }
    ADD_FAILURE() << "no row of kind " << static_cast<int>(kind);
}

// Drags the slider's handle past its right end and lets go.
void drag_to_right_end(QSlider& slider) {
    // QSlider's own initStyleOption is protected, so the option is filled by hand from the
    // slider's state. The style needs the range and position to work out where the handle is
    // drawn.
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.subControls = QStyle::SC_All;
    const QPoint start =
        slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider).center();
    // The press has to hit the handle itself, because QSlider follows mouse moves only while its
    // handle is held.
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, start);
    // The moves go a little to the right, then to the middle, then 20 pixels beyond the edge,
    // where the slider stops at its maximum. Each event states that the left button is still down,
    // and sendEvent delivers it at once.
    for (const int x : {start.x() + 10, slider.width() / 2, slider.width() + 20}) {
        const QPointF at(x, start.y());
        QMouseEvent move(QEvent::MouseMove, at, slider.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&slider, &move);
    }
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider.width() + 20, start.y()));
}

// Makes the Blending Options row current without a mouse click. That row is recognised by an
// instance index of -1; a row with no such data would read as 0 and is not mistaken for it. The
// final check is that the options stack shows page 0.
void select_blending_row(QWidget& dialog) {
    auto& list = part<QListWidget>(dialog, QStringLiteral("layerStyleCategoryList"));
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->data(instance_index_role).toInt() == -1) {
            list.setCurrentRow(row);
        }
    }
    ASSERT_EQ(part<QStackedWidget>(dialog, QStringLiteral("layerStyleOptionsStack")).currentIndex(), 0);
}

// Builds a 16 by 16 document whose one active layer has id 3, either a small pixel layer or an
// empty group. Both kinds share the id, so the fixture below finds its layer the same way in
// either case. A kind other than group gives the pixel layer.
Document one_layer_document(LayerKind kind = LayerKind::pixel) {
    Document document(16, 16, PixelFormat::rgba8());
    Layer layer = test::placed_layer(3, test::solid_rgba8(8, 8, 200, 10, 10), 4, 4);
    layer.set_name("Layer 1");
    if (kind == LayerKind::group) {
        Layer group(3, "Group 1", LayerKind::group);
        document.layers().push_back(std::move(group));
    } else {
        document.layers().push_back(std::move(layer));
    }
    document.set_active_layer(3);
    return document;
}

// The harness is declared before the window reference, since members are initialised in that order
// and the reference comes from the harness. The default argument gives the class the default
// constructor that TEST_F needs.
struct LayerStylePagesWindow : testing::Test {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    explicit LayerStylePagesWindow(LayerKind kind = LayerKind::pixel) {
        harness.add_document(one_layer_document(kind));
    }
    // The layer is looked up again on each call, so a test reads the document's present state
    // after a dialog has closed. The result is dereferenced directly, so layer 3 must still exist.
    Layer& layer() { return *window.document().find_layer(3); }
    LayerStyle& style() { return layer().layer_style(); }

    // Opens the dialog through a menu entry or command id, hands it to drive and returns once it
    // has closed. The drive callback has to close the dialog itself, with OK or Cancel, or the
    // second wait runs out after five seconds.
    void run(const char* entry, const std::function<void(QDialog&)>& drive) {
        window.select_layers_in_layer_list({3}, 3, false);
        test::DialogAnswerer answers;
        bool driven = false;
        // The callback is registered before the entry is triggered, so it is already in place when
        // the dialog appears, even if opening it blocks the trigger call.
        answers.expect(QStringLiteral("velmorLayerStyleDialog"), [&](QWidget& dialog) {
            drive(static_cast<QDialog&>(dialog));
            // Set only after drive has returned, so the wait below ends when the whole callback
            // has run and not merely when the dialog was found.
            driven = true;
        });
        trigger_entry(window, entry);
        ASSERT_TRUE(QTest::qWaitFor([&] { return driven; }, 5000));
        // Waiting until the dialog is no longer visible keeps a following run from picking up the
        // old one, since both are found by the same object name.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return test::DialogAnswerer::find_visible(QStringLiteral("velmorLayerStyleDialog")) == nullptr; },
            5000));
        QApplication::processEvents();
    }
    QByteArray settings() { return harness.settings_bytes(); }
};

// Seeds values that lie between or beyond what the spin boxes can show, then edits single fields.
// It separates two rules: offsets keep their exact stored value until they are changed themselves,
// while ranges, depths, scales and angles are stored as the boxes show them.
TEST_F(LayerStylePagesWindow, PagesShowAndStoreTheirValuesWithTheirConversions) {
    LayerBevelEmboss bevel;
    bevel.enabled = true;
    bevel.depth = 1.0F;
    bevel.contour.enabled = true;
    // 0.4 percent lies below the box's minimum: it is shown as 1 and comes back as 0.01.
    bevel.contour.range = 0.004F;
    bevel.texture.enabled = true;
    bevel.texture.pattern_id = "c4a11e00-0001-4b1d-9c3e-7a7c9e55b001";
    bevel.texture.pattern_name = "Checkerboard";
    bevel.texture.phase_x = 12.4F;
    bevel.texture.phase_y = -3.6F;
    // -12 means -1200 percent, which is beyond the box's limit: it is shown as -1000 and comes
    // back as -10.
    bevel.texture.depth = -12.0F;
    bevel.texture.scale = 0.0F;
    style().bevels = {bevel};
    LayerInnerGlow inner;
    inner.enabled = true;
    inner.range = 0.4F;
    style().inner_glows = {inner};
    LayerOuterGlow outer;
    outer.enabled = true;
    outer.range = 140.0F;
    style().outer_glows = {outer};
    LayerPatternOverlay pattern;
    pattern.enabled = true;
    pattern.angle_degrees = 270.0F;
    // The offset box stops at 2000, yet 5000 must survive because the test does not touch that box
    // in the first run.
    pattern.phase_x = 5000.0F;
    pattern.phase_y = 2.25F;
    pattern.pattern_id = bevel.texture.pattern_id;
    pattern.pattern_name = "Checkerboard";
    style().pattern_overlays = {pattern};
    run("layerMenuStyleBevelEmbossAction", [&](QDialog& dialog) {
        QSpinBox& depth = spin(dialog, "layerStyleBevelDepthSpin");
        EXPECT_EQ(depth.value(), 100);
        // Depth is a factor in the model and a percentage in the box, so 1.0 is shown as 100 and a
        // typed 250 is stored as 2.5.
        type_into(depth, 250);
        select_row(dialog, LayerStyleEffectKind::bevel_contour);
        EXPECT_EQ(spin(dialog, "layerStyleBevelContourRangeSpin").value(), 1);
        select_row(dialog, LayerStyleEffectKind::bevel_texture);
        EXPECT_EQ(spin(dialog, "layerStyleBevelTextureOffsetXSpin").value(), 12);
        // -3.6 is shown as -4, the nearest whole number; cutting off the fraction would show -3.
        EXPECT_EQ(spin(dialog, "layerStyleBevelTextureOffsetYSpin").value(), -4);
        EXPECT_EQ(spin(dialog, "layerStyleBevelTextureDepthSpin").value(), -1000);
        EXPECT_EQ(spin(dialog, "layerStyleBevelTextureScaleSpin").value(), 1);
        // An edit elsewhere on the page keeps the fractional phases.
        QTest::keyClick(&spin(dialog, "layerStyleBevelTextureScaleSpin"), Qt::Key_Up);
        select_row(dialog, LayerStyleEffectKind::inner_glow);
        EXPECT_EQ(spin(dialog, "layerStyleInnerGlowRangeSpin").value(), 1);
        select_row(dialog, LayerStyleEffectKind::outer_glow);
        EXPECT_EQ(spin(dialog, "layerStyleOuterGlowRangeSpin").value(), 100);
        select_row(dialog, LayerStyleEffectKind::pattern_overlay);
        // 270 degrees is limited to 180 and not wrapped round to -90.
        EXPECT_EQ(spin(dialog, "layerStylePatternOverlayAngleSpin").value(), 180);
        EXPECT_EQ(spin(dialog, "layerStylePatternOverlayOffsetXSpin").value(), 2000);
        // One step down takes the opacity from 100 to 99, stored as 0.99. It edits the pattern
        // page while its offset boxes show 2000 and 2, so storing the page from its boxes alone
        // would lose 5000 and 2.25.
        QTest::keyClick(&spin(dialog, "layerStylePatternOverlayOpacitySpin"), Qt::Key_Down);
        press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_EQ(style().bevels.size(), 1u);
    EXPECT_FLOAT_EQ(style().bevels[0].depth, 2.5F);
    EXPECT_FLOAT_EQ(style().bevels[0].contour.range, 0.01F);
    EXPECT_TRUE(style().bevels[0].contour.enabled);
    EXPECT_FLOAT_EQ(style().bevels[0].texture.phase_x, 12.4F);
    EXPECT_FLOAT_EQ(style().bevels[0].texture.phase_y, -3.6F);
    // The scale of 0 was shown as 1, and the one key step up made it 2, which is 0.02 as a factor.
    EXPECT_FLOAT_EQ(style().bevels[0].texture.scale, 0.02F);
    EXPECT_FLOAT_EQ(style().bevels[0].texture.depth, -10.0F);
    // Nothing was typed on either glow page, yet the limited ranges are stored: 0.4 becomes 1 and
    // 140 becomes 100. Unlike the bevel contour's range, these are kept in percent and not as a
    // fraction.
    EXPECT_FLOAT_EQ(style().inner_glows[0].range, 1.0F);
    EXPECT_FLOAT_EQ(style().outer_glows[0].range, 100.0F);
    EXPECT_FLOAT_EQ(style().pattern_overlays[0].angle_degrees, 180.0F);
    EXPECT_FLOAT_EQ(style().pattern_overlays[0].phase_x, 5000.0F);
    EXPECT_FLOAT_EQ(style().pattern_overlays[0].phase_y, 2.25F);
    EXPECT_FLOAT_EQ(style().pattern_overlays[0].opacity, 0.99F);
    EXPECT_EQ(style().pattern_overlays[0].pattern_id, pattern.pattern_id);

    // A changed offset stores the box's value; Snap to Origin stores 0 for both.
    run("layerMenuStyleBevelEmbossAction", [&](QDialog& dialog) {
        select_row(dialog, LayerStyleEffectKind::bevel_texture);
        type_into(spin(dialog, "layerStyleBevelTextureOffsetXSpin"), 13);
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_FLOAT_EQ(style().bevels[0].texture.phase_x, 13.0F);
    // The axes are kept apart: typing 13 for x leaves y at -3.6, although its box shows -4.
    EXPECT_FLOAT_EQ(style().bevels[0].texture.phase_y, -3.6F);
    run("layerMenuStylePatternOverlayAction", [&](QDialog& dialog) {
        // The dialog was opened through the pattern overlay's entry, so the texture row has to be
        // selected before its button is clicked.
        select_row(dialog, LayerStyleEffectKind::bevel_texture);
        QTest::mouseClick(&button(dialog, "layerStyleBevelTextureSnapOriginButton"), Qt::LeftButton);
        EXPECT_EQ(spin(dialog, "layerStyleBevelTextureOffsetYSpin").value(), 0);
        select_row(dialog, LayerStyleEffectKind::pattern_overlay);
        QTest::mouseClick(&button(dialog, "layerStylePatternOverlaySnapOriginButton"), Qt::LeftButton);
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(style().bevels[0].texture.phase_x, 0.0F);
    EXPECT_EQ(style().bevels[0].texture.phase_y, 0.0F);
    // Snapping replaces even the stored 5000 that the box could not show. The comparison is exact
    // because 0 is stored as such and not calculated.
    EXPECT_EQ(style().pattern_overlays[0].phase_x, 0.0F);
    EXPECT_EQ(style().pattern_overlays[0].phase_y, 0.0F);
}

// Two effects follow the shared light and one has an angle of its own. Editing a following angle
// must change the document's light and the other followers, and joining later must take the light
// over without changing it.
TEST_F(LayerStylePagesWindow, EditingOneAngleThatUsesTheGlobalLightMovesEveryEffectThatFollowsIt) {
    window.document().set_global_light({120, 30});
    LayerDropShadow shadow;
    shadow.enabled = true;
    shadow.use_global_light = true;
    LayerBevelEmboss bevel;
    bevel.enabled = true;
    bevel.use_global_light = true;
    LayerInnerShadow inner;
    inner.enabled = true;
    // This shadow starts outside the shared light with its own 90 degrees, so the edit below must
    // not move it.
    inner.use_global_light = false;
    inner.angle_degrees = 90.0F;
    style().drop_shadows = {shadow};
    style().bevels = {bevel};
    style().inner_shadows = {inner};
    run("layerMenuStyleDropShadowAction", [&](QDialog& dialog) {
        EXPECT_TRUE(check(dialog, "layerStyleDropShadowGlobalLightCheck").isChecked());
        QSpinBox& angle = spin(dialog, "layerStyleDropShadowAngleSpin");
        EXPECT_EQ(angle.value(), 120);
        // Typing in a box whose effect follows the shared light moves that light from 120 to 45.
        // The bevel then shows 45 too, while its altitude stays at 30 because only the angle was
        // edited.
        type_into(angle, 45);
        select_row(dialog, LayerStyleEffectKind::bevel_emboss);
        EXPECT_EQ(spin(dialog, "layerStyleBevelAngleSpin").value(), 45);
        EXPECT_EQ(spin(dialog, "layerStyleBevelAltitudeSpin").value(), 30);
        // Checking the box shows the shared light without moving it.
        select_row(dialog, LayerStyleEffectKind::inner_shadow);
        EXPECT_EQ(spin(dialog, "layerStyleInnerShadowAngleSpin").value(), 90);
        check(dialog, "layerStyleInnerShadowGlobalLightCheck").click();
        // The shadow's own 90 gives way to the shared 45. Had checking the box pushed 90 into the
        // light instead, the final check on the document's light would fail.
        EXPECT_EQ(spin(dialog, "layerStyleInnerShadowAngleSpin").value(), 45);
        press(dialog, QDialogButtonBox::Ok);
    });
    // The records hold the resolved light as well as the flag, so each follower's own angle reads
    // 45 after OK, not just the document's light.
    EXPECT_FLOAT_EQ(style().drop_shadows[0].angle_degrees, 45.0F);
    EXPECT_FLOAT_EQ(style().bevels[0].angle_degrees, 45.0F);
    EXPECT_FLOAT_EQ(style().bevels[0].altitude_degrees, 30.0F);
    EXPECT_TRUE(style().inner_shadows[0].use_global_light);
    EXPECT_FLOAT_EQ(style().inner_shadows[0].angle_degrees, 45.0F);
    EXPECT_EQ(window.document().metadata().global_light, (GlobalLight{45, 30}));
}

// Edits a glow's size and choke around a gradient full of uneven values, and expects the gradient
// back unchanged. Only the fill choice in the second run may remove it.
TEST_F(LayerStylePagesWindow, AGlowGradientIsKeptExactlyUntilItsGradientOrFillIsEdited) {
    LayerStyleGradient odd;
    odd.definition.name = "Odd";
    odd.definition.smoothness = 1234;
    // A rounding step anywhere would show up here: 0.3333 kept as whole percent would come back as
    // 0.33 and fail the comparison of the whole gradient.
    odd.definition.color_stops = {{0.0F, {9, 8, 7}, 0.37F, GradientColorStopKind::color, 0.0F},
                                  {0.3333F, {1, 2, 3}, 0.61F, GradientColorStopKind::color, 0.0F},
                                  {1.0F, {250, 0, 90}, 0.5F, GradientColorStopKind::color, 0.0F}};
    odd.definition.alpha_stops = {{0.0F, 0.9F, 0.44F}, {1.0F, 0.1F, 0.5F}};
    odd.type = LayerStyleGradientType::reflected;
    odd.angle_degrees = 33.3F;
    odd.scale = 1.37F;
    odd.offset_x_percent = 12.5F;
    LayerInnerGlow glow;
    glow.enabled = true;
    glow.gradient = odd;
    style().inner_glows = {glow};
    run("layerMenuStyleInnerGlowAction", [&](QDialog& dialog) {
        // Entry 1 of the fill list stands for a gradient and entry 0 for a plain colour, so a glow
        // that holds a gradient must open on 1.
        EXPECT_EQ(combo(dialog, "layerStyleInnerGlowFillCombo").currentIndex(), 1);
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(&spin(dialog, "layerStyleInnerGlowSizeSpin"), Qt::Key_Up);
        }
        // Leaving the page and coming back makes it load the glow again between the two edits, so
        // the gradient has to survive a reload as well as a plain edit.
        select_blending_row(dialog);
        select_row(dialog, LayerStyleEffectKind::inner_glow);
        QTest::keyClick(&spin(dialog, "layerStyleInnerGlowChokeSpin"), Qt::Key_Up);
        press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(style().inner_glows[0].gradient.has_value());
    EXPECT_TRUE(*style().inner_glows[0].gradient == odd);
    // Three steps up from the built-in size 5 give 8. Choke goes from 0 to 1 and is stored in
    // percent, not as 0.01.
    EXPECT_FLOAT_EQ(style().inner_glows[0].size, 8.0F);
    EXPECT_FLOAT_EQ(style().inner_glows[0].choke, 1.0F);
    // Choosing Color removes the gradient.
    run("layerMenuStyleInnerGlowAction", [&](QDialog& dialog) {
        combo(dialog, "layerStyleInnerGlowFillCombo").setCurrentIndex(0);
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_FALSE(style().inner_glows[0].gradient.has_value());
}

// The layer has no effects at first. Values typed on an unchecked page are dropped when another
// row is selected, and become an effect only once the row's box is checked.
TEST_F(LayerStylePagesWindow, AnUncheckedRowWithoutInstanceIsAScratchPadUntilChecked) {
    run("layer.styles", [&](QDialog& dialog) {
        select_row(dialog, LayerStyleEffectKind::color_overlay);
        EXPECT_EQ(spin(dialog, "layerStyleColorOverlayRedSpin").value(), 255);
        EXPECT_EQ(spin(dialog, "layerStyleColorOverlayGreenSpin").value(), 0);
        EXPECT_EQ(spin(dialog, "layerStyleColorOverlayOpacitySpin").value(), 100);
        select_row(dialog, LayerStyleEffectKind::drop_shadow);
        type_into(spin(dialog, "layerStyleDropShadowDistanceSpin"), 21);
        select_row(dialog, LayerStyleEffectKind::stroke);
        select_row(dialog, LayerStyleEffectKind::drop_shadow);
        // The 21 typed before the visit to the stroke row is gone, and the page shows the built-in
        // distance of 5 again.
        EXPECT_EQ(spin(dialog, "layerStyleDropShadowDistanceSpin").value(), 5);
        type_into(spin(dialog, "layerStyleDropShadowDistanceSpin"), 22);
        // Checking the box while the page still shows 22 creates the effect from the page's
        // present values, so 22 and not 5 is stored.
        check(dialog, "layerStyleDropShadowCategoryCheck").click();
        press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_EQ(style().drop_shadows.size(), 1u);
    EXPECT_TRUE(style().drop_shadows[0].enabled);
    EXPECT_FLOAT_EQ(style().drop_shadows[0].distance, 22.0F);
    EXPECT_TRUE(style().drop_shadows[0].use_global_light);
    // Looking at a page creates nothing: the colour overlay and stroke rows were selected but not
    // checked, so their lists stay empty after OK.
    EXPECT_TRUE(style().color_overlays.empty());
    EXPECT_TRUE(style().strokes.empty());
}

// Follows one saved default through four stages: stored despite Cancel, used for a new effect,
// loaded into an existing one, and removed again. A second default, for the stroke, shows that
// removal touches a single effect.
TEST_F(LayerStylePagesWindow, SavedDefaultsAreStoredLoadedAndForgotten) {
    run("layerMenuStyleDropShadowAction", [&](QDialog& dialog) {
        // Restoring is offered only while a default is stored, so the button starts disabled and
        // turns on as soon as one has been made.
        EXPECT_FALSE(button(dialog, "layerStyleDropShadowRestoreBuiltInDefaultButton").isEnabled());
        type_into(spin(dialog, "layerStyleDropShadowDistanceSpin"), 17);
        check(dialog, "layerStyleDropShadowContinuousCheck").click();
        type_into(spin(dialog, "layerStyleDropShadowFadeSpin"), 40);
        // Saved while the effect is off: it still comes back enabled.
        check(dialog, "layerStyleDropShadowCategoryCheck").click();
        QTest::mouseClick(&button(dialog, "layerStyleDropShadowMakeDefaultButton"), Qt::LeftButton);
        EXPECT_TRUE(button(dialog, "layerStyleDropShadowRestoreBuiltInDefaultButton").isEnabled());
        select_row(dialog, LayerStyleEffectKind::stroke);
        type_into(spin(dialog, "layerStyleStrokeSizeSpin"), 9);
        QTest::mouseClick(&button(dialog, "layerStyleStrokeMakeDefaultButton"), Qt::LeftButton);
        // Cancel throws away the layer's changes but not the defaults, which are written when
        // their button is clicked. The layer must therefore still have no drop shadow below.
        press(dialog, QDialogButtonBox::Cancel);
    });
    {
        // The inner scope ends this settings object before the next dialog opens.
        QSettings stored = app_settings();
        EXPECT_TRUE(stored.contains("layerStyle/effectDefaults/dropShadow"));
        EXPECT_TRUE(stored.value("layerStyle/effectDefaults/dropShadowContinuous").toBool());
        EXPECT_DOUBLE_EQ(stored.value("layerStyle/effectDefaults/dropShadowFade").toDouble(), 40.0);
        EXPECT_TRUE(stored.contains("layerStyle/effectDefaults/stroke"));
        stored.beginGroup("layerStyle/effectDefaults");
        // Four keys are expected: the drop shadow's record, its continuous and fade values, which
        // have keys of their own, and the stroke's record.
        EXPECT_EQ(stored.childKeys().size(), 4);
    }
    EXPECT_TRUE(style().drop_shadows.empty());
    // A new drop shadow starts from the saved default; Load Default keeps the row's switch.
    run("layerMenuStyleDropShadowAction", [&](QDialog& dialog) {
        EXPECT_EQ(spin(dialog, "layerStyleDropShadowDistanceSpin").value(), 17);
        EXPECT_TRUE(button(dialog, "layerStyleDropShadowRestoreBuiltInDefaultButton").isEnabled());
        type_into(spin(dialog, "layerStyleDropShadowDistanceSpin"), 30);
        check(dialog, "layerStyleDropShadowCategoryCheck").click();
        // The distance goes from 30 back to the saved 17, but the row was switched off just before
        // and has to stay off, although the saved default is an enabled one.
        QTest::mouseClick(&button(dialog, "layerStyleDropShadowResetToDefaultButton"), Qt::LeftButton);
        EXPECT_EQ(spin(dialog, "layerStyleDropShadowDistanceSpin").value(), 17);
        press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_EQ(style().drop_shadows.size(), 1u);
    EXPECT_FALSE(style().drop_shadows[0].enabled);
    EXPECT_FLOAT_EQ(style().drop_shadows[0].distance, 17.0F);
    EXPECT_TRUE(style().drop_shadows[0].continuous);
    EXPECT_FLOAT_EQ(style().drop_shadows[0].fade, 40.0F);
    // Restore removes the three keys and puts the built-in values into the instance.
    run("layerMenuStyleDropShadowAction", [&](QDialog& dialog) {
        QTest::mouseClick(&button(dialog, "layerStyleDropShadowRestoreBuiltInDefaultButton"), Qt::LeftButton);
        EXPECT_FALSE(button(dialog, "layerStyleDropShadowRestoreBuiltInDefaultButton").isEnabled());
        EXPECT_EQ(spin(dialog, "layerStyleDropShadowDistanceSpin").value(), 5);
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_FLOAT_EQ(style().drop_shadows[0].distance, 5.0F);
    EXPECT_TRUE(style().drop_shadows[0].enabled);
    EXPECT_FALSE(style().drop_shadows[0].continuous);
    // Only the stroke's key may be left, which shows that all three drop shadow keys went and that
    // the other effect's default was not touched.
    QSettings stored = app_settings();
    stored.beginGroup("layerStyle/effectDefaults");
    EXPECT_EQ(stored.childKeys(), QStringList{QStringLiteral("stroke")});
}

// Contour and texture have rows of their own in the dialog, so a default saved from the bevel page
// must leave them out even when the bevel being saved uses both.
TEST_F(LayerStylePagesWindow, ABevelDefaultNeverHoldsContourOrTexture) {
    LayerBevelEmboss bevel;
    bevel.enabled = true;
    bevel.size = 12.0F;
    bevel.contour.enabled = true;
    bevel.contour.range = 0.8F;
    bevel.texture.enabled = true;
    bevel.texture.pattern_id = "c4a11e00-0001-4b1d-9c3e-7a7c9e55b001";
    style().bevels = {bevel};
    run("layerMenuStyleBevelEmbossAction", [&](QDialog& dialog) {
        QTest::mouseClick(&button(dialog, "layerStyleBevelMakeDefaultButton"), Qt::LeftButton);
        press(dialog, QDialogButtonBox::Cancel);
    });
    // The defaults are loaded before they are checked, since the dialog was cancelled and only
    // what was stored should count.
    d::load_effect_defaults();
    const LayerBevelEmboss saved = d::default_bevel_emboss();
    EXPECT_TRUE(saved.enabled);
    // The size of 12 proves that the saved record is in use, so the contour range of 0.5 instead
    // of 0.8 and the empty pattern id come from leaving those parts out.
    EXPECT_FLOAT_EQ(saved.size, 12.0F);
    EXPECT_FALSE(saved.contour.enabled);
    EXPECT_FLOAT_EQ(saved.contour.range, 0.5F);
    EXPECT_EQ(saved.contour.contour.name, "Linear");
    EXPECT_FALSE(saved.texture.enabled);
    EXPECT_TRUE(saved.texture.pattern_id.empty());
    clear_stored_layer_style_effect_defaults();
    // No load is called in between: clearing has to bring back the built-in size of 5 in memory as
    // well as remove the stored key.
    EXPECT_FLOAT_EQ(d::default_bevel_emboss().size, 5.0F);
    EXPECT_FALSE(app_settings().contains("layerStyle/effectDefaults/bevelEmboss"));
}

// Stores bytes that cannot be read as a style, then opens the satin page. The page falls back to
// its built-in values, the restore button treats the entry as if no default were saved, and the
// stored bytes are left as they are.
TEST_F(LayerStylePagesWindow, AStoredDefaultThatIsNotAslLeavesTheBuiltInOneAndStaysStored) {
    app_settings().setValue("layerStyle/effectDefaults/satin", QByteArray("not a style library"));
    run("layerMenuStyleSatinAction", [&](QDialog& dialog) {
        EXPECT_EQ(spin(dialog, "layerStyleSatinDistanceSpin").value(), 11);
        EXPECT_EQ(spin(dialog, "layerStyleSatinSizeSpin").value(), 14);
        EXPECT_FALSE(button(dialog, "layerStyleSatinRestoreBuiltInDefaultButton").isEnabled());
        press(dialog, QDialogButtonBox::Ok);
    });
    // The layer had no satin before, so opening its menu entry and pressing OK is enough to add
    // one with the built-in values.
    EXPECT_FLOAT_EQ(style().satins.at(0).distance, 11.0F);
    EXPECT_EQ(app_settings().value("layerStyle/effectDefaults/satin").toByteArray(), "not a style library");
}

// Checks the layer's own settings in both directions: how stored values are shown, and what each
// control writes. Channel boxes work in reverse, as a checked box means the channel is not
// restricted.
TEST_F(LayerStylePagesWindow, BlendingOptionsShowTheLayerAndWriteChannelsKnockoutAndSwitches) {
    // 0.125 is 12.5 percent, which the box must round up to 13.
    layer().set_opacity(0.125F);
    set_layer_knockout(layer(), 2);
    run("layerMenuStyleBlendingOptionsAction", [&](QDialog& dialog) {
        EXPECT_EQ(spin(dialog, "layerStyleOpacitySpin").value(), 13);
        drag_to_right_end(part<QSlider>(dialog, QStringLiteral("layerStyleOpacitySlider")));
        EXPECT_EQ(spin(dialog, "layerStyleOpacitySpin").value(), 100);
        QComboBox& blend = combo(dialog, "layerStyleBlendModeCombo");
        EXPECT_NE(blend.itemText(0), QStringLiteral("Pass Through"));
        QComboBox& knockout = combo(dialog, "layerStyleKnockoutCombo");
        EXPECT_EQ(knockout.currentText(), QStringLiteral("Deep"));
        EXPECT_TRUE(knockout.isEnabled());
        EXPECT_TRUE(spin(dialog, "layerStyleFillOpacitySpin").isEnabled());
        check(dialog, "layerStyleChannelGreenCheck").click();
        knockout.setCurrentIndex(1);
        // The two switches start in opposite states, so one click each turns hiding by the mask on
        // and blending of clipped layers off.
        check(dialog, "layerStyleMaskHidesEffectsCheck").click();
        check(dialog, "layerStyleBlendClippedCheck").click();
        type_into(spin(dialog, "layerStyleFillOpacitySpin"), 40);
        // The entry is found by the mode's number stored with it, so the test does not depend on
        // the order of the list.
        blend.setCurrentIndex(blend.findData(static_cast<int>(BlendMode::multiply)));
        press(dialog, QDialogButtonBox::Ok);
    });
    // Restricted channels are a bit mask with red as 1, green as 2 and blue as 4. Only green was
    // unchecked, which gives 2.
    EXPECT_EQ(layer().restricted_channels(), 2u);
    EXPECT_FLOAT_EQ(layer().opacity(), 1.0F);
    EXPECT_EQ(layer_knockout_setting(layer()), std::optional<std::uint8_t>(1));
    EXPECT_TRUE(style().layer_mask_hides_effects);
    EXPECT_FALSE(style().blend_clipped_elements);
    EXPECT_FLOAT_EQ(layer().fill_opacity(), 0.4F);
    EXPECT_EQ(layer().blend_mode(), BlendMode::multiply);
    run("layerMenuStyleBlendingOptionsAction", [&](QDialog& dialog) {
        // The dialog opens with green unchecked from the mask of 2. Clicking it on clears that
        // bit, and clicking red and blue off sets 1 and 4, which makes 5.
        check(dialog, "layerStyleChannelGreenCheck").click();
        check(dialog, "layerStyleChannelRedCheck").click();
        check(dialog, "layerStyleChannelBlueCheck").click();
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(layer().restricted_channels(), 5u);
}

TEST_F(LayerStylePagesWindow, ChannelsALayerCannotRestrictAreShownDisabledAndKept) {
    layer().set_restricted_channels(4);
    layer().set_channel_restriction_unsupported();
    // Read back after the layer was marked, so the comparison uses what the layer really holds at
    // that point and not the 4 passed in.
    const std::uint8_t kept = layer().restricted_channels();
    run("layerMenuStyleBlendingOptionsAction", [&](QDialog& dialog) {
        for (const char* name :
             {"layerStyleChannelRedCheck", "layerStyleChannelGreenCheck", "layerStyleChannelBlueCheck"}) {
            EXPECT_FALSE(check(dialog, name).isEnabled()) << name;
            EXPECT_TRUE(check(dialog, name).isChecked()) << name;
        }
        // An unrelated edit gives OK something to write, which shows that storing the opacity does
        // not rewrite the channel mask from the three checked boxes.
        type_into(spin(dialog, "layerStyleOpacitySpin"), 60);
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(layer().restricted_channels(), kept);
    EXPECT_FLOAT_EQ(layer().opacity(), 0.6F);
}

// TEST_F builds its fixture without arguments, so a test on a group needs a class of its own that
// passes the kind on.
struct GroupLayerStylePagesWindow : LayerStylePagesWindow {
    GroupLayerStylePagesWindow() : LayerStylePagesWindow(LayerKind::group) {}
};

TEST_F(GroupLayerStylePagesWindow, AGroupOffersPassThroughFirstAndNoFillOpacity) {
    run("layerMenuStyleBlendingOptionsAction", [&](QDialog& dialog) {
        EXPECT_EQ(combo(dialog, "layerStyleBlendModeCombo").itemText(0), QStringLiteral("Pass Through"));
        EXPECT_FALSE(spin(dialog, "layerStyleFillOpacitySpin").isEnabled());
        press(dialog, QDialogButtonBox::Cancel);
    });
}

// The four thresholds of a range run in order: black low, black high, white low, white high. Edits
// on one channel must leave the others alone, and a box must not let its threshold pass its
// neighbour.
TEST_F(LayerStylePagesWindow, BlendIfRangesAreEditedPerChannelAndResetOnlyTheSelectedOne) {
    LayerBlendIf start;
    // The index here is the same as the entry in the channel list, so entry 0, shown as Gray,
    // starts with black high at 20, and entry 3 has an underlying range of its own.
    start.channels[0].this_layer = {10, 20, 200, 250};
    start.channels[3].underlying_layer = {0, 5, 250, 255};
    ASSERT_TRUE(layer().set_blend_if(start, false));
    run("layerMenuStyleBlendingOptionsAction", [&](QDialog& dialog) {
        QComboBox& channel = combo(dialog, "layerStyleBlendIfChannelCombo");
        EXPECT_EQ(channel.currentText(), QStringLiteral("Gray"));
        EXPECT_EQ(spin(dialog, "layerStyleBlendIfThisBlackHighSpin").value(), 20);
        channel.setCurrentIndex(1);
        // White low at 150: black high stops there.
        type_into(spin(dialog, "layerStyleBlendIfThisWhiteLowSpin"), 150);
        EXPECT_EQ(spin(dialog, "layerStyleBlendIfThisBlackHighSpin").maximum(), 150);
        type_into(spin(dialog, "layerStyleBlendIfThisBlackHighSpin"), 150);
        // Black high already equals white low at 150, so one more step up must have no effect.
        QTest::keyClick(&spin(dialog, "layerStyleBlendIfThisBlackHighSpin"), Qt::Key_Up);
        EXPECT_EQ(spin(dialog, "layerStyleBlendIfThisBlackHighSpin").value(), 150);
        // Raising white low to 220 lifts the limit of black high with it, while the value of 150
        // stays.
        type_into(spin(dialog, "layerStyleBlendIfThisWhiteLowSpin"), 220);
        EXPECT_EQ(spin(dialog, "layerStyleBlendIfThisBlackHighSpin").maximum(), 220);
        // White low is brought down to 200 first, because a white high of 240 below the initial
        // white low of 255 would break the ascending order.
        type_into(spin(dialog, "layerStyleBlendIfUnderlyingWhiteLowSpin"), 200);
        type_into(spin(dialog, "layerStyleBlendIfUnderlyingWhiteHighSpin"), 240);
        // Keys on the editor move its selected handle.
        auto& editor = part<BlendIfRangeEditorWidget>(dialog, QStringLiteral("layerStyleBlendIfUnderlyingEditor"));
        editor.setFocus();
        // Shift with the arrow key moves the handle by ten levels, so black high goes from 0 to
        // 10, and the spin box has to follow the editor.
        QTest::keyClick(&editor, Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_EQ(spin(dialog, "layerStyleBlendIfUnderlyingBlackHighSpin").value(), 10);
        channel.setCurrentIndex(3);
        // The value 5 was seeded on this channel. Seeing it instead of 10 shows that the key press
        // changed only the channel selected at the time.
        EXPECT_EQ(spin(dialog, "layerStyleBlendIfUnderlyingBlackHighSpin").value(), 5);
        channel.setCurrentIndex(0);
        QTest::mouseClick(&button(dialog, "layerStyleBlendIfResetChannelButton"), Qt::LeftButton);
        EXPECT_EQ(spin(dialog, "layerStyleBlendIfThisBlackHighSpin").value(), 0);
        channel.setCurrentIndex(1);
        EXPECT_EQ(spin(dialog, "layerStyleBlendIfThisBlackHighSpin").value(), 150);
        press(dialog, QDialogButtonBox::Ok);
    });
    const LayerBlendIf result = layer().blend_if();
    // Reset clears both ranges of channel 0, while the edits on channel 1 and the seeded range on
    // channel 3 come through OK unchanged.
    EXPECT_EQ(result.channels[0], BlendIfChannelRanges{});
    EXPECT_EQ(result.channels[1].this_layer, (BlendIfThresholds{0, 150, 220, 255}));
    EXPECT_EQ(result.channels[1].underlying_layer, (BlendIfThresholds{0, 10, 200, 240}));
    EXPECT_EQ(result.channels[3].underlying_layer, (BlendIfThresholds{0, 5, 250, 255}));
}

TEST_F(LayerStylePagesWindow, FortyBytesWithAnIdentityFifthChannelEditNormally) {
    LayerBlendIf ranges;
    ranges.channels[2].this_layer = {0, 30, 255, 255};
    const std::vector<std::uint8_t> bytes = encode_layer_blend_if(ranges, {});
    // Five channels with two ranges of four bytes each make 40 bytes, so bytes 32 to 39 belong to
    // the fifth channel. With 0, 0, 255, 255 in both ranges it limits nothing and does not stop
    // the ranges from being edited.
    ASSERT_EQ(bytes.size(), 40u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 32, bytes.end()),
              (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 0, 255, 255}));
    layer().set_blend_if_payload(bytes, true);
    run("layerMenuStyleBlendingOptionsAction", [&](QDialog& dialog) {
        // findChild is called directly because the row is expected to be absent; part would record
        // a failure and throw.
        EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("layerStyleBlendIfUnsupportedWarningRow")), nullptr);
        EXPECT_TRUE(part<QWidget>(dialog, QStringLiteral("layerStyleBlendIfGroup")).isEnabled());
        combo(dialog, "layerStyleBlendIfChannelCombo").setCurrentIndex(2);
        EXPECT_EQ(spin(dialog, "layerStyleBlendIfThisBlackHighSpin").value(), 30);
        type_into(spin(dialog, "layerStyleBlendIfThisBlackHighSpin"), 60);
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(layer().blend_if().channels[2].this_layer, (BlendIfThresholds{0, 60, 255, 255}));
}

// A payload the dialog cannot edit locks the Blend If controls until Replace is clicked. The new
// ranges are the identity on every channel, and the old ones are not carried over.
TEST_F(LayerStylePagesWindow, ReplacingAnUnsupportedPayloadGivesEditableIdentityRanges) {
    LayerBlendIf ranges;
    ranges.channels[1].this_layer = {0, 30, 255, 255};
    std::vector<std::uint8_t> bytes = encode_layer_blend_if(ranges, {});
    ASSERT_EQ(bytes.size(), 40u);
    // Byte 33 is the second byte of the fifth channel's first range, which turns 0, 0, 255, 255
    // into 0, 9, 255, 255.
    bytes[33] = 9;  // a fifth channel that is not the identity
    layer().set_blend_if_payload(bytes, true);
    ASSERT_EQ(layer().blend_if_payload_status(), BlendIfPayloadStatus::unsupported);
    run("layerMenuStyleBlendingOptionsAction", [&](QDialog& dialog) {
        QWidget& group = part<QWidget>(dialog, QStringLiteral("layerStyleBlendIfGroup"));
        EXPECT_FALSE(group.isEnabled());
        EXPECT_FALSE(combo(dialog, "layerStyleBlendIfChannelCombo").isEnabled());
        QPushButton& replace = button(dialog, "layerStyleBlendIfReplaceButton");
        // The button works while the group is disabled, and Qt disables the children of a disabled
        // widget, so the button must stay outside that group. It turns itself off after one click.
        QTest::mouseClick(&replace, Qt::LeftButton);
        EXPECT_FALSE(replace.isEnabled());
        EXPECT_TRUE(group.isEnabled());
        EXPECT_EQ(part<QLabel>(dialog, QStringLiteral("layerStyleBlendIfUnsupportedWarning")).text(),
                  QStringLiteral("The preserved Photoshop Blend If payload will be replaced with editable RGB "
                                 "defaults when you choose OK."));
        // Four channels with two rows of four boxes give 32 checks. Channel 1 must read 0 for
        // black high too, not the 30 that was encoded above.
        for (int c = 0; c < 4; ++c) {
            combo(dialog, "layerStyleBlendIfChannelCombo").setCurrentIndex(c);
            for (const char* row : {"layerStyleBlendIfThis", "layerStyleBlendIfUnderlying"}) {
                const QString p = QString::fromLatin1(row);
                EXPECT_EQ(part<QSpinBox>(dialog, p + "BlackLowSpin").value(), 0);
                EXPECT_EQ(part<QSpinBox>(dialog, p + "BlackHighSpin").value(), 0);
                EXPECT_EQ(part<QSpinBox>(dialog, p + "WhiteLowSpin").value(), 255);
                EXPECT_EQ(part<QSpinBox>(dialog, p + "WhiteHighSpin").value(), 255);
            }
        }
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_NE(layer().blend_if_payload_status(), BlendIfPayloadStatus::unsupported);
    EXPECT_EQ(layer().blend_if(), LayerBlendIf{});
}

// Previews counted on the dialog itself, opened on a layer of the window.
TEST(LayerStyleBlendIfPreviews, ChannelChoiceSendsNothingAndADragCoalescesUntilItsRelease) {
    test::WindowHarness harness;
    harness.add_document(one_layer_document());
    MainWindow& window = harness.window();
    const Layer& layer = *window.document().find_layer(3);
    int previews = 0;
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorLayerStyleDialog"), [&](QWidget& dialog) {
        QApplication::processEvents();
        // The events of opening are handled first and the counter is then set to zero, so previews
        // sent while the dialog starts up do not count.
        previews = 0;
        combo(dialog, "layerStyleBlendIfChannelCombo").setCurrentIndex(2);
        // A delayed preview gets 80 milliseconds to arrive, so a count of 0 means that none was
        // sent and not that it was still waiting.
        QTest::qWait(80);
        EXPECT_EQ(previews, 0);
        auto& editor = part<BlendIfRangeEditorWidget>(dialog, QStringLiteral("layerStyleBlendIfThisEditor"));
        const QRect ramp = editor.ramp_rect();
        // Both white handles start at 255 and share an x position. The height is therefore taken
        // from the white low handle's own shape, so that the press picks that one.
        const QPoint start(
            editor.x_from_value(255),
            editor.handle_path(BlendIfRangeEditorWidget::Handle::white_low).boundingRect().center().toPoint().y());
        QTest::mousePress(&editor, Qt::LeftButton, Qt::NoModifier, start);
        // Five moves of a twentieth of the ramp each go left by a quarter in all: on a ramp of 200
        // pixels, by 10, 20, 30, 40 and 50.
        for (int step = 1; step <= 5; ++step) {
            QMouseEvent move(QEvent::MouseMove, QPointF(start - QPoint(step * ramp.width() / 20, 0)),
                             editor.mapToGlobal(QPointF(start - QPoint(step * ramp.width() / 20, 0))), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&editor, &move);
        }
        // The moves are sent directly and no event loop runs between them, so a timed preview has
        // had no chance to fire. The spin box must have followed the handle all the same.
        EXPECT_EQ(previews, 0);
        EXPECT_LT(spin(dialog, "layerStyleBlendIfThisWhiteLowSpin").value(), 255);
        QTest::mouseRelease(&editor, Qt::LeftButton, Qt::NoModifier, start - QPoint(5 * ramp.width() / 20, 0));
        // The release sends the preview at once, without waiting for a timer. The later limit of 2
        // leaves room for one delayed preview, but not for one per move.
        EXPECT_EQ(previews, 1);
        QTest::qWait(80);
        EXPECT_LE(previews, 2);
        static_cast<QDialog&>(dialog).reject();
    });
    // The call returns only when the dialog has closed, so the callback above had to be registered
    // beforehand. It ends the dialog with reject, which is why no settings come back, and
    // all_answered confirms that the callback was used.
    const auto result = request_layer_style_settings(
        &window, layer, [&](const LayerStyleSettings&) { ++previews; }, nullptr, nullptr, nullptr, {}, nullptr,
        {0, 0, 0}, {255, 255, 255}, nullptr, BitDepth::u8, std::nullopt, 0, false, nullptr, GlobalLight{},
        LayerStyleStartPage::options);
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(answers.all_answered());
}

// Distinctive values typed on every effect page survive a PSD save, as an
// independent reader (psd-tools) and our own reader see them.
TEST_F(LayerStylePagesWindow, EveryEffectEditedInTheDialogSurvivesAPsdSave) {
    window.document().set_global_light({120, 30});
    run("layer.styles", [&](QDialog& dialog) {
        // Selects the row before clicking its box, so that the values typed next go to that
        // effect's page. The layer starts without effects, so one click switches each of them on.
        const auto on = [&](LayerStyleEffectKind kind, const char* check_name) {
            select_row(dialog, kind);
            check(dialog, check_name).click();
        };
        on(LayerStyleEffectKind::drop_shadow, "layerStyleDropShadowCategoryCheck");
        // The shared light is switched off before the angle is typed; otherwise 33 would become
        // the document's light and move the other effects that follow it.
        check(dialog, "layerStyleDropShadowGlobalLightCheck").click();
        type_into(spin(dialog, "layerStyleDropShadowAngleSpin"), 33);
        type_into(spin(dialog, "layerStyleDropShadowDistanceSpin"), 17);
        type_into(spin(dialog, "layerStyleDropShadowSizeSpin"), 6);
        type_into(spin(dialog, "layerStyleDropShadowOpacitySpin"), 42);
        on(LayerStyleEffectKind::inner_shadow, "layerStyleInnerShadowCategoryCheck");
        type_into(spin(dialog, "layerStyleInnerShadowDistanceSpin"), 9);
        type_into(spin(dialog, "layerStyleInnerShadowSizeSpin"), 4);
        on(LayerStyleEffectKind::outer_glow, "layerStyleOuterGlowCategoryCheck");
        type_into(spin(dialog, "layerStyleOuterGlowSizeSpin"), 11);
        type_into(spin(dialog, "layerStyleOuterGlowSpreadSpin"), 23);
        on(LayerStyleEffectKind::inner_glow, "layerStyleInnerGlowCategoryCheck");
        type_into(spin(dialog, "layerStyleInnerGlowSizeSpin"), 7);
        type_into(spin(dialog, "layerStyleInnerGlowChokeSpin"), 12);
        on(LayerStyleEffectKind::satin, "layerStyleSatinCategoryCheck");
        type_into(spin(dialog, "layerStyleSatinDistanceSpin"), 19);
        on(LayerStyleEffectKind::color_overlay, "layerStyleColorOverlayCategoryCheck");
        type_into(spin(dialog, "layerStyleColorOverlayRedSpin"), 10);
        type_into(spin(dialog, "layerStyleColorOverlayGreenSpin"), 20);
        type_into(spin(dialog, "layerStyleColorOverlayBlueSpin"), 30);
        QComboBox& mode = combo(dialog, "layerStyleColorOverlayBlendModeCombo");
        mode.setCurrentIndex(mode.findData(static_cast<int>(BlendMode::screen)));
        on(LayerStyleEffectKind::gradient_overlay, "layerStyleGradientOverlayCategoryCheck");
        type_into(spin(dialog, "layerStyleGradientOpacitySpin"), 61);
        on(LayerStyleEffectKind::pattern_overlay, "layerStylePatternOverlayCategoryCheck");
        type_into(spin(dialog, "layerStylePatternOverlayScaleSpin"), 150);
        on(LayerStyleEffectKind::stroke, "layerStyleStrokeCategoryCheck");
        type_into(spin(dialog, "layerStyleStrokeSizeSpin"), 6);
        on(LayerStyleEffectKind::bevel_emboss, "layerStyleBevelEmbossCategoryCheck");
        type_into(spin(dialog, "layerStyleBevelDepthSpin"), 250);
        type_into(spin(dialog, "layerStyleBevelSizeSpin"), 8);
        select_blending_row(dialog);
        type_into(spin(dialog, "layerStyleOpacitySpin"), 70);
        // With black low at 0 the saved pair of bytes is 0 and 20, which the script reads as the
        // single number 20. The white pair of 255 and 255 reads as 65535.
        type_into(spin(dialog, "layerStyleBlendIfUnderlyingBlackHighSpin"), 20);
        press(dialog, QDialogButtonBox::Ok);
    });
    // One effect of each of the ten kinds is expected, so a click that missed its box or created a
    // second instance is caught before anything is written.
    ASSERT_EQ(style().effect_count(), 10u);
    const std::vector<std::uint8_t> bytes = psd::DocumentIo::write_layered_rgb8(window.document(), psd::WriteOptions{});
    // The script prints one line for each effect record that has an enabled key, and flattens the
    // lists whose key ends in Multi. Keys come out in the order of its field list, then the blend
    // mode and the colour; the expected pieces below depend on that order. Numbers are rounded and
    // printed without trailing zeros.
    const auto output =
        psd::testing::run_python("layer_style_pages.py", R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
psd = PSDImage.open(sys.argv[1])
layer = list(psd)[0]
print('opacity=%d' % layer.opacity)
r = layer._record.blending_ranges
print('under=%s' % list(r.composite_ranges[1]))
fx = layer._record.tagged_blocks.get_data(Tag.OBJECT_BASED_EFFECTS_LAYER_INFO)
if fx is None:
    fx = layer._record.tagged_blocks.get_data(Tag.OBJECT_BASED_EFFECTS_LAYER_INFO_V0)
fields = [b'lagl', b'Dstn', b'blur', b'Opct', b'Ckmt', b'Sz  ', b'srgR', b'Scl ', b'uglg']
for key, value in fx.items():
    k = key.decode() if isinstance(key, bytes) else str(key)
    entries = value if k.endswith('Multi') else [value]
    for v in entries:
        if not hasattr(v, 'get') or v.get(b'enab') is None:
            continue
        parts = []
        for f in fields:
            if v.get(f) is not None:
                x = v[f].value if hasattr(v[f], 'value') else v[f]
                parts.append('%s=%g' % (f.decode().strip(), round(float(x), 2)))
        m = v.get(b'Md  ')
        if m is not None:
            parts.append('md=%s' % m.enum.decode())
        c = v.get(b'Clr ')
        if c is not None:
            parts.append('clr=%d,%d,%d' % (round(c[b'Rd  '].value), round(c[b'Grn '].value), round(c[b'Bl  '].value)))
        print(k.replace('Multi', ''), ' '.join(parts))
)",
                                 psd::testing::shell_quoted(psd::testing::written(bytes, "layer_style_pages.psd")));
    ASSERT_EQ(output.status, 0) << output.text;
    const std::string& text = output.text;
    // A piece may match anywhere in the output, so the values typed for the same key have to
    // differ between effects: the blur values are 6, 4, 11, 7 and 8. On a failure the whole output
    // is printed.
    const auto has = [&](const std::string& piece) {
        EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
    };
    has("opacity=179");  // 70 % of 255, rounded
    // Black 0 to 20 and white 255 to 255, two bytes each.
    has("under=[20, 65535]");
    has("lagl=33 Dstn=17 blur=6 Opct=42");
    has("Dstn=9 blur=4");
    has("blur=11");
    has("Ckmt=23");
    has("blur=7");
    has("Ckmt=12");
    has("Dstn=19");
    has("md=screen clr=10,20,30");
    has("Opct=61");
    has("Scl=150");
    has("Sz=6");
    // The file holds the bevel depth in percent, while our own reader must turn it back into the
    // factor 2.5 checked below.
    has("srgR=250");
    has("blur=8");
    // Our own reader gives back the edited records.
    const Document read = psd::DocumentIo::read(bytes, psd::ReadOptions{});
    const LayerStyle& back = read.layers().front().layer_style();
    ASSERT_EQ(back.drop_shadows.size(), 1u);
    EXPECT_FALSE(back.drop_shadows[0].use_global_light);
    EXPECT_FLOAT_EQ(back.drop_shadows[0].angle_degrees, 33.0F);
    EXPECT_FLOAT_EQ(back.drop_shadows[0].distance, 17.0F);
    // The margin is half a percent, which leaves room for an opacity rounded to a byte: 107 of 255
    // is about 0.4196.
    EXPECT_NEAR(back.drop_shadows[0].opacity, 0.42F, 0.005F);
    ASSERT_EQ(back.color_overlays.size(), 1u);
    EXPECT_EQ(back.color_overlays[0].color, (RgbColor{10, 20, 30}));
    EXPECT_EQ(back.color_overlays[0].blend_mode, BlendMode::screen);
    ASSERT_EQ(back.bevels.size(), 1u);
    EXPECT_FLOAT_EQ(back.bevels[0].depth, 2.5F);
    EXPECT_FLOAT_EQ(back.pattern_overlays.at(0).scale, 1.5F);
    EXPECT_FLOAT_EQ(back.strokes.at(0).size, 6.0F);
    EXPECT_EQ(read.layers().front().blend_if().channels[0].underlying_layer, (BlendIfThresholds{0, 20, 255, 255}));
}

// A drop shadow of the independent fixture edited in the dialog keeps the rest of its values.
TEST(LayerStylePagesEffectsFile, ADropShadowOfTheFixtureEditedInTheDialogSurvivesAPsdSave) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const std::filesystem::path path = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "effects.psd";
    window.open_document_path(QString::fromStdString(path.string()), MainWindow::OpenExisting::Activate,
                              MainWindow::PdfOpen::AllowViewer, MainWindow::TemplateOpen::AsUntitled);
    ASSERT_TRUE(window.has_active_document());
    // Ids are given out when the file is opened, so the layer is found by name among the top-level
    // layers. An id of 0 stands for not found and stops the test below.
    std::uint64_t id = 0;
    for (const Layer& layer : window.document().layers()) {
        if (layer.name() == "Drop Shadow") {
            id = layer.id();
        }
    }
    ASSERT_NE(id, 0u);
    // A copy, not a reference: the edit changes the layer's own record, and the size and opacity
    // from before it are needed for the comparison at the end.
    const LayerDropShadow before = window.document().find_layer(id)->layer_style().drop_shadows.at(0);
    window.select_layers_in_layer_list({id}, id, false);
    test::DialogAnswerer answers;
    // -1 cannot be a size, so the later check also fails if the callback did not get as far as
    // reading the box.
    int shown_size = -1;
    answers.expect(QStringLiteral("velmorLayerStyleDialog"), [&](QWidget& dialog) {
        shown_size = spin(dialog, "layerStyleDropShadowSizeSpin").value();
        type_into(spin(dialog, "layerStyleDropShadowDistanceSpin"), 23);
        press(dialog, QDialogButtonBox::Ok);
    });
    trigger_entry(window, "layerMenuStyleDropShadowAction");
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.all_answered(); }, 5000));
    // That the callback has been used does not yet mean the layer has changed, so the test also
    // waits for the new distance to reach the document. 23 is exact as a float and can be compared
    // directly.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.document().find_layer(id)->layer_style().drop_shadows.at(0).distance == 23.0F; }, 5000));
    // The box shows whole pixels, so the stored size is rounded in the same way before the two are
    // compared.
    EXPECT_EQ(shown_size, static_cast<int>(std::lround(before.size)));
    const std::vector<std::uint8_t> bytes = psd::DocumentIo::write_layered_rgb8(window.document(), psd::WriteOptions{});
    // The effect is read from its single record if there is one, and otherwise from the first
    // entry of the list form, so the test accepts either way of saving it.
    const auto output = psd::testing::run_python(
        "layer_style_pages_fixture.py", R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
psd = PSDImage.open(sys.argv[1])
for layer in psd:
    if layer.name != 'Drop Shadow':
        continue
    fx = layer._record.tagged_blocks.get_data(Tag.OBJECT_BASED_EFFECTS_LAYER_INFO)
    if fx is None:
        fx = layer._record.tagged_blocks.get_data(Tag.OBJECT_BASED_EFFECTS_LAYER_INFO_V0)
    ds = fx.get(b'DrSh')
    if ds is None:
        ds = fx[b'dropShadowMulti'][0]
    print('Dstn=%g blur=%g Opct=%g' % (ds[b'Dstn'].value, ds[b'blur'].value, ds[b'Opct'].value))
)",
        psd::testing::shell_quoted(psd::testing::written(bytes, "layer_style_pages_fixture.psd")));
    ASSERT_EQ(output.status, 0) << output.text;
    char expected[96];
    // Only the distance is new; size and opacity come from the copy taken before the edit. An
    // opacity of 0.75, for example, is expected as Opct=75, and %g prints whole numbers without
    // decimals on both sides.
    std::snprintf(expected, sizeof expected, "Dstn=23 blur=%g Opct=%g", static_cast<double>(std::lround(before.size)),
                  static_cast<double>(std::lround(before.opacity * 100.0F)));
    EXPECT_NE(output.text.find(expected), std::string::npos) << expected << "\n" << output.text;
}

}  // namespace
}  // namespace velmor::ui
