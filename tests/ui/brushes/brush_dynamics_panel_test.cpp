// The Brush Dynamics and Effects panel: loading without signals, the value
// mapping of every kind of row, the rules that enable dependent rows, the
// section markers and resets, and the remembered section.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "ui/brushes/brush_dynamics_panel.h"
#include "ui/brushes/brush_stroke_preview.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

using Section = BrushDynamicsPanel::Section;

// A settings folder of the test's own.
struct PanelSettings {
    // The member folder is built before this body runs and destroyed after the destructor body, so
    // the settings root is switched while the directory exists. Tests declare this object before
    // their panel, which makes the panel go first and keeps a remembered section from reaching the
    // next test.
    PanelSettings() { set_app_settings_root(folder.path()); }
    ~PanelSettings() { set_app_settings_root(QString()); }
    QTemporaryDir folder;
};

// Searches all descendants by object name and type. A missing name is recorded as a failure but
// null is still returned, because the fatal ASSERT macros work only in functions returning void.
template <typename T>
T* child(const QWidget& panel, const char* name) {
    T* found = panel.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Loading twice, first with changed values and then with defaults, must stay silent in both
// directions. An edit made through a control must be reported once, even though the spin box and
// its slider update each other.
TEST(BrushDynamicsPanel, LoadingEmitsNothingAndOneChangeEmitsOnce) {
    PanelSettings settings;
    BrushDynamicsPanel panel;
    QSignalSpy edited(&panel, &BrushDynamicsPanel::edited);
    BrushDynamics dynamics;
    dynamics.size_jitter = 0.4;
    dynamics.texture_enabled = true;
    dynamics.count = 5;
    dynamics.purity = 0.3;
    panel.set_values(dynamics, 45.0, 60.0);
    panel.set_values(BrushDynamics{}, 0.0, 100.0);
    EXPECT_EQ(edited.count(), 0);
    child<QSpinBox>(panel, "dynamicsScatterSpin")->setValue(120);
    EXPECT_EQ(edited.count(), 1);
    // Spin boxes show percentages while the dynamics hold fractions, so 120 reads back as 1.2.
    EXPECT_DOUBLE_EQ(panel.dynamics().scatter, 1.2);
    EXPECT_EQ(child<QSlider>(panel, "dynamicsScatterSpinSlider")->value(), 120);
    // The slider drives its spin box: still one edit per change.
    child<QSlider>(panel, "dynamicsScatterSpinSlider")->setValue(300);
    EXPECT_EQ(edited.count(), 2);
    EXPECT_DOUBLE_EQ(panel.dynamics().scatter, 3.0);
}

TEST(BrushDynamicsPanel, ValuesMapOntoTheControls) {
    PanelSettings settings;
    BrushDynamicsPanel panel;
    // Angles wrap by full turns into a range that ends at 180: 190 - 360 gives -170, and 540 - 360
    // gives 180, not -180. Roundness is clamped to 1 through 100. Both are rounded to whole
    // numbers, so 359.6 shows as 0 and 49.5 as 50.
    const struct {
        double angle;
        double roundness;
        int shown_angle;
        int shown_roundness;
    } shapes[] = {{190, 0, -170, 1}, {-190, -5, 170, 1}, {540, 150, 180, 100}, {359.6, 49.5, 0, 50}};
    for (const auto& c : shapes) {
        panel.set_values(BrushDynamics{}, c.angle, c.roundness);
        EXPECT_EQ(child<QSpinBox>(panel, "dynamicsBaseAngleSpin")->value(), c.shown_angle) << c.angle;
        EXPECT_EQ(child<QSpinBox>(panel, "dynamicsBaseRoundnessSpin")->value(), c.shown_roundness) << c.roundness;
        EXPECT_DOUBLE_EQ(panel.base_angle_degrees(), c.shown_angle);
    }
    // A fraction is multiplied by 100, rounded and clamped to the range of its spin box: 0.333
    // shows as 33, and a scatter of 12.0 as 1000.
    const struct {
        double BrushDynamics::*field;
        double value;
        const char* spin;
        int shown;
    } fractions[] = {
        {&BrushDynamics::size_jitter, 0.333, "dynamicsSizeJitterSpin", 33},
        {&BrushDynamics::size_jitter, 2.5, "dynamicsSizeJitterSpin", 100},
        {&BrushDynamics::scatter, 12.0, "dynamicsScatterSpin", 1000},
        {&BrushDynamics::purity, -0.5, "dynamicsColorPuritySpin", -50},
        {&BrushDynamics::texture_scale, 0.0, "dynamicsTextureScaleSpin", 1},
        {&BrushDynamics::dual_brush_size, 0.01, "dynamicsDualBrushSizeSpin", 5},
        {&BrushDynamics::minimum_roundness, 0.25, "dynamicsMinimumRoundnessSpin", 25},
    };
    for (const auto& c : fractions) {
        BrushDynamics dynamics;
        dynamics.*c.field = c.value;
        panel.set_values(dynamics, 0, 100);
        EXPECT_EQ(child<QSpinBox>(panel, c.spin)->value(), c.shown) << c.spin << " " << c.value;
        // The panel answers from its controls and not from the value it was given, so loading
        // 0.333 and reading it back gives 0.33. Precision finer than one percent is lost.
        EXPECT_DOUBLE_EQ(panel.dynamics().*c.field, c.shown / 100.0) << c.spin;
    }
    // A source that a row does not offer reads back as that row's fallback: global for size, off
    // for flow and angle. Sources that it does offer come back unchanged.
    const struct {
        BrushDynamicControl BrushDynamics::*field;
        BrushDynamicControl value;
        BrushDynamicControl read;
    } controls[] = {
        {&BrushDynamics::size_control, BrushDynamicControl::direction, BrushDynamicControl::global},
        {&BrushDynamics::size_control, BrushDynamicControl::pen_tilt, BrushDynamicControl::pen_tilt},
        {&BrushDynamics::flow_control, BrushDynamicControl::global, BrushDynamicControl::off},
        {&BrushDynamics::color_control, BrushDynamicControl::stylus_wheel, BrushDynamicControl::stylus_wheel},
        {&BrushDynamics::angle_control, BrushDynamicControl::initial_direction, BrushDynamicControl::initial_direction},
        {&BrushDynamics::angle_control, BrushDynamicControl::global, BrushDynamicControl::off},
    };
    for (const auto& c : controls) {
        BrushDynamics dynamics;
        dynamics.*c.field = c.value;
        panel.set_values(dynamics, 0, 100);
        EXPECT_EQ(panel.dynamics().*c.field, c.read) << static_cast<int>(c.value);
    }
    BrushDynamics dynamics;
    dynamics.angle_control = BrushDynamicControl::global;
    panel.set_values(dynamics, 0, 100);
    // The angle list has no entry for global, so nothing is selected. The loop above shows that
    // this empty selection is read as off.
    EXPECT_EQ(child<QComboBox>(panel, "dynamicsAngleControlCombo")->currentIndex(), -1);
    // Every persisted field survives a round trip through the controls.
    BrushDynamics full;
    full.shape_dynamics_enabled = false;
    full.texture_enabled = true;
    full.size_fade_steps = 70;
    full.count = 16;
    full.texture_style = brush_texture_speckle;
    full.texture_seed = 99;
    full.flip_y_jitter = true;
    full.color_per_tip = false;
    full.wet_edges = true;
    full.hue_jitter = 0.12;
    panel.set_values(full, 0, 100);
    const BrushDynamics read = panel.dynamics();
    EXPECT_FALSE(read.shape_dynamics_enabled);
    EXPECT_TRUE(read.texture_enabled);
    EXPECT_EQ(read.size_fade_steps, 70);
    EXPECT_EQ(read.count, 16);
    EXPECT_EQ(read.texture_style, brush_texture_speckle);
    EXPECT_EQ(read.texture_seed, 99u);
    EXPECT_TRUE(read.flip_y_jitter);
    EXPECT_FALSE(read.color_per_tip);
    EXPECT_TRUE(read.wet_edges);
    EXPECT_DOUBLE_EQ(read.hue_jitter, 0.12);
}

// Finds the label of a row through the buddy link, so labels need no object names of their own.
// Returns null when no label is tied to the field.
QLabel* label_of(const QWidget& panel, const QWidget* field) {
    for (QLabel* label : panel.findChildren<QLabel*>()) {
        if (label->buddy() == field) {
            return label;
        }
    }
    return nullptr;
}

// The minimum diameter row is usable when the size has a source of its own or some jitter. Global
// with no jitter disables it, Pen Pressure enables it, Off disables it again, and Off with 10
// percent jitter enables it.
TEST(BrushDynamicsPanel, DependentRowsFollowTheirControls) {
    PanelSettings settings;
    BrushDynamicsPanel panel;
    panel.set_values(BrushDynamics{}, 0, 100);
    auto* minimum = child<QSpinBox>(panel, "dynamicsMinimumDiameterSpin");
    auto* minimum_slider = child<QSlider>(panel, "dynamicsMinimumDiameterSpinSlider");
    auto* control = child<QComboBox>(panel, "dynamicsSizeControlCombo");
    auto* fade = child<QSpinBox>(panel, "dynamicsSizeFadeStepsSpin");
    EXPECT_EQ(control->currentText(), "Use Global Pen Setting");
    // The spin box, its slider and its label must change together. The ASSERT leaves only this
    // lambda when the label is missing, which prevents the null from being dereferenced on the
    // next line.
    const auto row_enabled = [&](bool enabled) {
        EXPECT_EQ(minimum->isEnabled(), enabled);
        EXPECT_EQ(minimum_slider->isEnabled(), enabled);
        ASSERT_NE(label_of(panel, minimum), nullptr);
        EXPECT_EQ(label_of(panel, minimum)->isEnabled(), enabled);
    };
    row_enabled(false);
    control->setCurrentIndex(control->findText("Pen Pressure"));
    row_enabled(true);
    // The panel is never shown in this test, so isVisible would be false for its children whatever
    // their state. isHidden reports only whether the row itself was hidden.
    EXPECT_TRUE(fade->isHidden());
    control->setCurrentIndex(control->findText("Fade"));
    EXPECT_FALSE(fade->isHidden());
    control->setCurrentIndex(control->findText("Off"));
    row_enabled(false);
    child<QSpinBox>(panel, "dynamicsSizeJitterSpin")->setValue(10);
    row_enabled(true);
    // Opacity's minimum asks for a controlling source, whatever the jitter.
    child<QSpinBox>(panel, "dynamicsOpacityJitterSpin")->setValue(50);
    EXPECT_FALSE(child<QSpinBox>(panel, "dynamicsMinimumOpacitySpin")->isEnabled());
    auto* angle = child<QComboBox>(panel, "dynamicsAngleControlCombo");
    // The second entry of the angle list has to be the one that reveals the fade steps row, so
    // reordering the list breaks this line.
    angle->setCurrentIndex(1);
    EXPECT_FALSE(child<QSpinBox>(panel, "dynamicsFadeStepsSpin")->isHidden());

    auto* count = child<QSpinBox>(panel, "dynamicsCountSpin");
    // These rows depend on the count alone: they are disabled at 1 and enabled at 2. The fade
    // steps box is enabled here although Fade was not chosen for the count, because enabling and
    // hiding are separate rules.
    const char* counted[] = {"dynamicsCountJitterSpin", "dynamicsCountControlCombo", "dynamicsCountFadeStepsSpin"};
    EXPECT_EQ(count->value(), 1);
    for (const char* name : counted) {
        EXPECT_FALSE(child<QWidget>(panel, name)->isEnabled()) << name;
    }
    count->setValue(2);
    for (const char* name : counted) {
        EXPECT_TRUE(child<QWidget>(panel, name)->isEnabled()) << name;
    }
}

TEST(BrushDynamicsPanel, ASwitchKeepsItsSectionsValues) {
    PanelSettings settings;
    BrushDynamicsPanel panel;
    BrushDynamics dynamics;
    dynamics.texture_enabled = true;
    dynamics.texture_depth = 0.8;
    panel.set_values(dynamics, 0, 100);
    EXPECT_TRUE(panel.section_marked_changed(Section::Texture));
    // The search starts from the texture page so that it finds the body belonging to that page.
    // The switch must lie outside this body, or turning the section off would also disable the way
    // to turn it on again.
    auto* body = child<QWidget>(panel, "dynamicsTexturePage")->findChild<QWidget*>("dynamicsSectionBody");
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->isEnabled());
    child<QCheckBox>(panel, "dynamicsTextureEnabledCheck")->setChecked(false);
    EXPECT_FALSE(body->isEnabled());
    EXPECT_FALSE(panel.dynamics().texture_enabled);
    EXPECT_DOUBLE_EQ(panel.dynamics().texture_depth, 0.8);
    // With the switch back off, the mark has to come from the changed depth, which is kept while
    // the section is disabled.
    EXPECT_TRUE(panel.section_marked_changed(Section::Texture));
}

TEST(BrushDynamicsPanel, ResetsRestoreDefaultsSectionBySection) {
    PanelSettings settings;
    BrushDynamicsPanel panel;
    QSignalSpy edited(&panel, &BrushDynamicsPanel::edited);
    BrushDynamics dynamics;
    dynamics.scattering_enabled = false;
    dynamics.scatter = 2.0;
    dynamics.scatter_both_axes = true;
    dynamics.count = 4;
    dynamics.count_jitter = 0.5;
    dynamics.size_jitter = 0.3;
    dynamics.texture_enabled = true;
    dynamics.wet_edges = true;
    panel.set_values(dynamics, 30, 70);
    // One changed value is enough to mark a section: the angle and roundness mark the tip shape,
    // size jitter the shape dynamics, and wet edges the effects. Transfer was left alone and stays
    // unmarked.
    for (Section s : {Section::TipShape, Section::ShapeDynamics, Section::Scattering, Section::BrushEffects}) {
        EXPECT_TRUE(panel.section_marked_changed(s)) << static_cast<int>(s);
    }
    EXPECT_FALSE(panel.section_marked_changed(Section::Transfer));
    // A number outside the enum is answered with false.
    EXPECT_FALSE(panel.section_marked_changed(static_cast<Section>(9)));

    // The reset changes both the angle and the roundness but must emit a single edit. The size
    // jitter belongs to another section and has to survive.
    panel.reset_section(Section::TipShape);
    EXPECT_EQ(edited.count(), 1);
    EXPECT_DOUBLE_EQ(panel.base_angle_degrees(), 0);
    EXPECT_DOUBLE_EQ(panel.base_roundness(), 100);
    EXPECT_DOUBLE_EQ(panel.dynamics().size_jitter, 0.3);

    panel.select_section(Section::Scattering);
    // Pages use the same object name for their reset button, so the lookup has to start from the
    // page in question.
    auto* page = child<QWidget>(panel, "dynamicsScatteringPage");
    auto* reset = page->findChild<QPushButton*>("dynamicsResetSectionButton");
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(reset->isEnabled());
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_EQ(edited.count(), 2);
    const BrushDynamics scattered = panel.dynamics();
    EXPECT_DOUBLE_EQ(scattered.scatter, 0.0);
    EXPECT_FALSE(scattered.scatter_both_axes);
    EXPECT_EQ(scattered.count, 1);
    EXPECT_DOUBLE_EQ(scattered.count_jitter, 0.0);
    // A section reset leaves the section's own switch as it was, here off.
    EXPECT_FALSE(scattered.scattering_enabled);
    EXPECT_DOUBLE_EQ(scattered.size_jitter, 0.3);
    // The button turns off although the switch still differs from its default of on, so the switch
    // does not count as a change to this section.
    EXPECT_FALSE(reset->isEnabled());

    // Resetting the whole panel is also one edit, but unlike a section reset it restores the
    // switches: shape dynamics, scattering and transfer go on, and texture goes off.
    QTest::mouseClick(child<QPushButton>(panel, "dynamicsResetButton"), Qt::LeftButton);
    EXPECT_EQ(edited.count(), 3);
    for (int s = 0; s < BrushDynamicsPanel::kSectionCount; ++s) {
        EXPECT_FALSE(panel.section_marked_changed(static_cast<Section>(s))) << s;
    }
    for (QPushButton* button : panel.findChildren<QPushButton*>("dynamicsResetSectionButton")) {
        EXPECT_FALSE(button->isEnabled());
    }
    for (const char* name :
         {"dynamicsShapeDynamicsEnabledCheck", "dynamicsScatteringEnabledCheck", "dynamicsTransferEnabledCheck"}) {
        EXPECT_TRUE(child<QCheckBox>(panel, name)->isChecked()) << name;
    }
    EXPECT_FALSE(child<QCheckBox>(panel, "dynamicsTextureEnabledCheck")->isChecked());
    // The seed after a full reset is the fixed default, not a newly drawn number, so a reset panel
    // compares equal from one time to the next.
    EXPECT_EQ(panel.dynamics().texture_seed, 1511508451u);
}

TEST(BrushDynamicsPanel, TheShownSectionIsRemembered) {
    PanelSettings settings;
    {
        BrushDynamicsPanel panel;
        EXPECT_EQ(panel.current_section(), Section::TipShape);
        // Building a panel must not write the setting; it is stored once a section is chosen.
        EXPECT_FALSE(app_settings().contains("brushes/dynamicsSection"));
        panel.show();
        QTest::mouseClick(child<QPushButton>(panel, "dynamicsTabTexture"), Qt::LeftButton);
        EXPECT_EQ(panel.current_section(), Section::Texture);
        EXPECT_EQ(app_settings().value("brushes/dynamicsSection").toString(), "texture");
        // An index outside the enum is ignored and the shown section stays as it is.
        panel.select_section(static_cast<Section>(8));
        EXPECT_EQ(panel.current_section(), Section::Texture);
    }
    {
        // The first panel is gone by now, so the section can only come from the stored setting,
        // which the constructor reads.
        BrushDynamicsPanel panel;
        EXPECT_EQ(panel.current_section(), Section::Texture);
        EXPECT_TRUE(child<QPushButton>(panel, "dynamicsTabTexture")->isChecked());
    }
    // Stored ids are matched by exact case: "texture" was accepted above, while "Texture" is
    // unknown and opens the first section.
    app_settings().setValue("brushes/dynamicsSection", "Texture");
    BrushDynamicsPanel panel;
    EXPECT_EQ(panel.current_section(), Section::TipShape);
    EXPECT_EQ(BrushDynamicsPanel::section_id(Section::ColorDynamics), "colorDynamics");
    EXPECT_EQ(BrushDynamicsPanel::section_id(static_cast<Section>(8)), QString());
}

TEST(BrushDynamicsPanel, ThePreviewShowsOnlyWithATip) {
    PanelSettings settings;
    BrushDynamicsPanel panel;
    BrushDynamics dynamics;
    dynamics.scatter = 1.5;
    // The values are loaded before there is a tip. The checks further down show that the hidden
    // preview still received them, since its roundness is 50 as soon as it appears.
    panel.set_values(dynamics, 20, 50);
    auto* preview = child<BrushStrokePreview>(panel, "dynamicsStrokePreview");
    EXPECT_TRUE(preview->isHidden());
    panel.set_preview_tip(procedural_brush_preview_tip(true), 0.4);
    EXPECT_FALSE(preview->isHidden());
    EXPECT_DOUBLE_EQ(preview->spacing(), 0.4);
    EXPECT_DOUBLE_EQ(preview->base_roundness(), 50);
    // A null tip is the way to take the preview away again.
    panel.set_preview_tip(nullptr, 0.25);
    EXPECT_TRUE(preview->isHidden());
}

}  // namespace
}  // namespace velmor::ui
