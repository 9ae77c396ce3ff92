// The shadow and glow option pages built into a dialog of the real main
// window from edge-value records and read back through their controls.

#include "ui/appearance/layer_style_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/appearance/gradient_stops_editor.h"
#include "ui/appearance/layer_style_settings.h"

namespace velmor::ui::layer_style_detail {
namespace {

// Both helpers turn a stored float into the whole number a spin box shows. The value 0.125 becomes
// 12.5 percent and must show 13, which neither truncation nor rounding halves to the even number
// would give.
TEST(LayerStylePageValues, FractionsAndWholeFieldsRoundHalfAwayFromZero) {
    const std::pair<float, int> fractions[] = {{0.756f, 76}, {0.75f, 75}, {0.125f, 13}, {0.0f, 0}, {1.0f, 100}};
    for (const auto& [fraction, shown] : fractions) {
        EXPECT_EQ(fraction_percent(fraction), shown) << fraction;
    }
    // Negative halves move away from zero as well, so -2.5 gives -3 and not -2. The value 5000
    // passes unchanged because this step only rounds; limits come from the spin boxes. The page
    // tests below depend on the same rounding, for example a spread of 12.5 that shows as 13.
    const std::pair<float, int> wholes[] = {{12.5f, 13}, {12.4f, 12}, {-2.5f, -3}, {5000.0f, 5000}};
    for (const auto& [value, shown] : wholes) {
        EXPECT_EQ(whole_value(value), shown) << value;
    }
    // A gradient made from a single colour fades that colour out: the opacity runs from 1 at the
    // first alpha stop to 0 at the second. The stop count is asserted first because the next line
    // indexes the second colour stop.
    const LayerStyleGradient glow = glow_gradient_from_color({1, 2, 3});
    ASSERT_EQ(glow.definition.color_stops.size(), 2U);
    EXPECT_EQ(glow.definition.color_stops[1].color, (RgbColor{1, 2, 3}));
    EXPECT_EQ(glow.definition.alpha_stops[0].opacity, 1.0f);
    EXPECT_EQ(glow.definition.alpha_stops[1].opacity, 0.0f);
    EXPECT_EQ(glow.definition.name, "Custom");
}

// Hosts pages in a plain dialog with the same context fields the builders read: the page parent,
// the banner, the gradient context and two picker factories. A test fills a record, calls a
// builder with context_ and page_, calls show() when it needs visibility, and then reads the
// returned controls. The factories are replaced by small combo boxes, so the tests see what a page
// passes to them without the real pickers.
class LayerStylePages : public ::testing::Test {
protected:
    LayerStylePages() {
        dialog_ = new QDialog(&harness_.window());
        dialog_->setObjectName(QStringLiteral("layerStylePagesHost"));
        auto* outer = new QVBoxLayout(dialog_);
        banner_ = new QLabel(QStringLiteral("Only Velmor keeps this"), dialog_);
        // A child hidden explicitly stays hidden when its dialog is shown, so the banner becomes
        // visible only if a page's own code shows it.
        banner_->hide();
        outer->addWidget(banner_);
        slot_ = new QWidget(dialog_);
        page_ = new QVBoxLayout(slot_);
        outer->addWidget(slot_, 1);
        gradient_context_.dialog = dialog_;
        gradient_context_.edits = std::make_shared<AppearanceEdits<LayerStyleSettings>>();
        context_.dialog = dialog_;
        context_.page_parent = slot_;
        // The context keeps a plain pointer to the fixture's gradient context. Both are members of
        // the fixture, so the pointer stays valid for as long as a test can use the page.
        context_.gradient_context = &gradient_context_;
        context_.program_only_banner = banner_;
        context_.program_only_note = QStringLiteral("Only Velmor keeps this");
        // The single row carries the pattern name as its text and the id as its data, which is how
        // the pattern overlay test reads the id back through currentData().
        context_.make_pattern_picker = [this](QWidget* parent, const QString& name, const std::string& id,
                                              const std::string& pattern_name) {
            auto* combo = new QComboBox(parent);
            combo->setObjectName(name);
            combo->addItem(QString::fromStdString(pattern_name), QString::fromStdString(id));
            return combo;
        };
        // The combo shows only the current contour. The name of the custom contour is recorded
        // instead, so a test can check which one each page handed over and in what order.
        context_.make_contour_picker = [this](QWidget* parent, const QString& name, const StyleContour& current,
                                              const StyleContour& custom) {
            auto* combo = new QComboBox(parent);
            combo->setObjectName(name);
            combo->addItem(QString::fromStdString(current.name));
            custom_names_.push_back(custom.name);
            return combo;
        };
    }
    // The destructor body runs before the members are destroyed, so the dialog goes while its
    // parent window in harness_ still exists. Deleting a QObject also takes it out of its parent's
    // children, so the window does not delete it again.
    ~LayerStylePages() override { delete dialog_; }
    // isVisible() is true only when every ancestor is shown too, so tests call this before they
    // check visibility. A failed ASSERT here returns from this helper only, and the calling test
    // goes on.
    void show() {
        dialog_->resize(620, 900);
        dialog_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_));
    }
    template <typename T>
    T* child(const QString& name) {
        return dialog_->findChild<T*>(name);
    }
    // The slider is found through a name derived from that of its spin box, so the result is null
    // if a page names the two differently.
    QSlider* slider_of(QSpinBox* spin) { return child<QSlider>(slider_object_name(spin->objectName())); }

    test::WindowHarness harness_;
    QDialog* dialog_ = nullptr;
    QLabel* banner_ = nullptr;
    QWidget* slot_ = nullptr;
    QVBoxLayout* page_ = nullptr;
    LayerStyleGradientContext gradient_context_;
    LayerStylePageContext context_;
    std::vector<std::string> custom_names_;
};

// The record mixes values that need rounding (0.756 shows 76, 12.5 shows 13), a value over its
// limit (noise 150 shows 100) and an enum value cast from 999. The second half covers the long
// shadow: the fade field and the banner follow the continuous switch.
TEST_F(LayerStylePages, TheDropShadowShowsEdgeValuesAndItsLongShadowSwitch) {
    LayerDropShadow shadow;
    shadow.opacity = 0.756f;
    shadow.spread = 12.5f;
    shadow.distance = 5000.0f;
    shadow.noise = 150.0f;
    // The combo must fall back to its first row for this value, not to index -1, which would leave
    // nothing selected.
    shadow.blend_mode = static_cast<BlendMode>(999);
    shadow.continuous = false;
    shadow.contour = {"Cone", {}};
    const DropShadowPageControls c = build_shadow_page(context_, page_, shadow, StyleContour{"Hand edited", {}});
    show();
    EXPECT_EQ(c.opacity_spin->value(), 76);
    EXPECT_EQ(c.spread_spin->value(), 13);
    EXPECT_EQ(c.distance_spin->value(), 5000);
    EXPECT_EQ(c.noise_spin->value(), 100);
    EXPECT_EQ(c.blend_combo->currentIndex(), 0);
    EXPECT_EQ(custom_names_, (std::vector<std::string>{"Hand edited"}));
    EXPECT_EQ(c.contour_combo->objectName(), QStringLiteral("layerStyleDropShadowContourCombo"));
    // The curved slider of the row ends at 2000 while the spin box holds 5000.
    const QSlider* distance_slider = slider_of(c.distance_spin);
    ASSERT_NE(distance_slider, nullptr);
    // The slider rests at its end, yet the spin box was still read as 5000 above. A slider that
    // wrote its limited position back would have cut the distance to 2000 as soon as the page was
    // built.
    EXPECT_EQ(distance_slider->value(), distance_slider->maximum());
    EXPECT_FALSE(c.fade_spin->isEnabled());
    EXPECT_FALSE(banner_->isVisible());
    EXPECT_TRUE(c.conceals_check->toolTip().endsWith(QStringLiteral("as PSD files expect")));
    EXPECT_TRUE(c.continuous_check->toolTip().endsWith(QStringLiteral("\n\nOnly Velmor keeps this")));
    // The click turns continuous from false to true. The page returns its sync step as a callable,
    // and the test runs it by hand before reading the enabled and visible states.
    QTest::mouseClick(c.continuous_check, Qt::LeftButton);
    c.sync_long_shadow();
    EXPECT_TRUE(c.fade_spin->isEnabled());
    EXPECT_TRUE(banner_->isVisible());
    EXPECT_EQ(page_->count(), 2);  // the box and a stretch
}

TEST_F(LayerStylePages, TheInnerShadowSliderStopsAtAThousand) {
    LayerInnerShadow shadow;
    shadow.distance = 5000.0f;
    shadow.choke = 100.0f;
    const InnerShadowPageControls c = build_inner_shadow_page(context_, page_, shadow);
    show();
    // The stored distance must survive unchanged, so the limit of the field (30000) has to lie
    // well above it.
    EXPECT_EQ(c.distance_spin->value(), 5000);
    EXPECT_EQ(c.distance_spin->maximum(), 30000);
    EXPECT_EQ(c.choke_spin->value(), 100);
    EXPECT_EQ(c.add_button->objectName(), QStringLiteral("layerStyleAddInnerShadowButton"));
    EXPECT_EQ(c.remove_button->toolTip(), QStringLiteral("Remove Inner Shadow"));
    // The red channel can be reached through color and through color_rows, and both must agree so
    // that callers may use either.
    EXPECT_EQ(c.color.red, c.color_rows.red);
}

TEST_F(LayerStylePages, AGlowWithoutGradientStartsOnColourAndSwapsRows) {
    LayerOuterGlow glow;
    glow.color = {10, 200, 30};
    // A range of 0 lies below the field's lowest value and is raised to 1.
    glow.range = 0.0f;
    const OuterGlowPageControls c = build_outer_glow_page(context_, page_, glow);
    show();
    EXPECT_EQ(c.range_spin->value(), 1);
    EXPECT_EQ(c.fill_combo->currentIndex(), 0);
    auto* group = child<QGroupBox>(QStringLiteral("layerStyleOuterGlowGradientGroup"));
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(c.color_rows.row->isVisible());
    EXPECT_FALSE(group->isVisible());
    // The gradient controls are filled even while their group is hidden. With no stored gradient
    // they start from the glow colour fading to nothing, so a switch to gradient begins with the
    // colour the user already had.
    const LayerStyleGradient shown = c.gradient_controls->value();
    EXPECT_EQ(shown.definition.color_stops[0].color, (RgbColor{10, 200, 30}));
    EXPECT_EQ(shown.definition.alpha_stops[1].opacity, 0.0f);
    auto* scroll = child<QScrollArea>(QStringLiteral("layerStyleOuterGlowScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_NE(child<QWidget>(QStringLiteral("layerStyleOuterGlowScrollPage")), nullptr);
    // The width is read while the colour row shows and compared after the swap. It must not
    // change, or the page would jump sideways each time the fill type is switched.
    const int width = scroll->minimumWidth();
    c.fill_combo->setCurrentIndex(1);
    c.sync_fill_rows();
    EXPECT_FALSE(c.color_rows.row->isVisible());
    EXPECT_TRUE(group->isVisible());
    EXPECT_EQ(scroll->minimumWidth(), width);
    // The geometry rows of the glow gradient are hidden, the others stay.
    EXPECT_FALSE(c.gradient_controls->style_combo->isVisible());
    EXPECT_FALSE(c.gradient_controls->angle_spin->isVisible());
    EXPECT_FALSE(c.gradient_controls->scale_spin->isVisible());
    EXPECT_FALSE(c.gradient_controls->reverse_check->isVisible());
    EXPECT_FALSE(c.gradient_controls->reset_alignment_button->isVisible());
    EXPECT_TRUE(c.gradient_controls->form_combo->isVisible());
    EXPECT_TRUE(c.gradient_controls->stops_editor->isVisible());
    EXPECT_TRUE(c.gradient_controls->method_combo->isVisible());
}

TEST_F(LayerStylePages, AnInnerGlowWithAGradientStartsOnGradientAndAnyNonCentreSourceIsEdge) {
    LayerInnerGlow glow;
    // Only center selects the first radio button. Any other value, such as this 7, selects the
    // second, so one button is checked whatever the record holds.
    glow.source = static_cast<LayerInnerGlowSource>(7);
    LayerStyleGradient stored = default_layer_style_gradient();
    // The changed first stop tells the stored gradient apart from the untouched default and from
    // one built out of the glow colour.
    stored.definition.color_stops[0].color = {1, 2, 3};
    glow.gradient = stored;
    const InnerGlowPageControls c = build_inner_glow_page(context_, page_, glow);
    show();
    EXPECT_TRUE(c.source_radios.second->isChecked());
    EXPECT_EQ(c.fill_combo->currentIndex(), 1);
    EXPECT_FALSE(c.color_rows.row->isVisible());
    EXPECT_EQ(c.gradient_controls->value().definition.color_stops[0].color, (RgbColor{1, 2, 3}));
    EXPECT_NE(child<QPushButton>(QStringLiteral("layerStyleAddInnerGlowButton")), nullptr);
    LayerInnerGlow centre;
    centre.source = LayerInnerGlowSource::center;
    // The second page gets a slot and layout of its own because page_ already holds the first. It
    // is not shown, which does not matter here: isChecked() does not depend on visibility.
    auto* other_slot = new QWidget(dialog_);
    auto* other_page = new QVBoxLayout(other_slot);
    const InnerGlowPageControls d = build_inner_glow_page(context_, other_page, centre);
    EXPECT_TRUE(d.source_radios.first->isChecked());
}

TEST_F(LayerStylePages, WithoutAContourPickerThePageIsNotBuilt) {
    // Calling an empty std::function throws std::bad_function_call, so a context without this
    // factory stops the builder with an exception.
    context_.make_contour_picker = {};
    EXPECT_THROW((void)build_shadow_page(context_, page_, LayerDropShadow{}, StyleContour{}), std::bad_function_call);
    EXPECT_THROW((void)build_outer_glow_page(context_, page_, LayerOuterGlow{}), std::bad_function_call);
    // The count stays 0 because the exception leaves each builder before it adds anything to the
    // page layout, so a failed build leaves no half-filled page behind.
    EXPECT_EQ(page_->count(), 0);
}

TEST_F(LayerStylePages, BevelPagesClampTheirFieldsIntoRange) {
    LayerBevelEmboss bevel;
    // The depth is a fraction: 0.004 is 0.4 percent, which rounds to 0 and is then raised to the
    // lowest value, 1. Size 0 becomes 1 in the same way, and soften 20 is cut to 16.
    bevel.depth = 0.004f;
    bevel.size = 0.0f;
    bevel.soften = 20.0f;
    bevel.style = static_cast<BevelEmbossStyleKind>(7);
    bevel.direction_up = false;
    bevel.contour.range = 0.5f;
    // Texture depth may be negative, so -2.5 shows as -250 percent. The offsets round first and
    // are then limited: 2500.4 becomes 2500 and ends at 2000, while -0.5 rounds away from zero to
    // -1.
    bevel.texture.depth = -2.5f;
    bevel.texture.scale = 0.5f;
    bevel.texture.phase_x = 2500.4f;
    bevel.texture.phase_y = -0.5f;
    bevel.texture.pattern_name = "<i>Canvas</i>";
    // All three pages share one layout and are built in this order, which fixes the order of the
    // recorded names: "Gloss" from the main page, then "Own" from the contour page. The texture
    // page asks for no contour and adds no name.
    const BevelPageControls main = build_bevel_page(context_, page_, bevel, StyleContour{"Gloss", {}});
    const BevelContourPageControls contour = build_bevel_contour_page(context_, page_, bevel, StyleContour{"Own", {}});
    const BevelTexturePageControls texture = build_bevel_texture_page(context_, page_, bevel);
    show();
    EXPECT_EQ(main.depth_spin->value(), 1);
    EXPECT_EQ(main.size_spin->value(), 1);
    EXPECT_EQ(main.soften_spin->value(), 16);
    EXPECT_EQ(main.style_combo->currentText(), QStringLiteral("Inner Bevel"));
    EXPECT_TRUE(main.direction_radios.second->isChecked());
    EXPECT_EQ(main.highlight_color, (RgbColor{255, 255, 255}));
    EXPECT_EQ(main.shadow_color_button->size(), QSize(34, 24));
    EXPECT_NE(child<QLabel>(QStringLiteral("layerStyleBevelShadingSection")), nullptr);
    EXPECT_EQ(main.altitude_spin->value(), 30);
    EXPECT_EQ(contour.range_spin->value(), 50);
    EXPECT_EQ(contour.contour_combo->objectName(), QStringLiteral("layerStyleBevelContourCombo"));
    EXPECT_EQ(texture.depth_spin->value(), -250);
    EXPECT_EQ(texture.scale_spin->value(), 50);
    EXPECT_EQ(texture.offset_x_spin->value(), 2000);
    EXPECT_EQ(texture.offset_y_spin->value(), -1);
    EXPECT_EQ(texture.manage_button->toolTip(), QStringLiteral("Open Pattern Manager"));
    EXPECT_EQ(texture.save_pattern_button->objectName(), QStringLiteral("layerStyleBevelTextureSavePatternButton"));
    EXPECT_EQ(custom_names_, (std::vector<std::string>{"Gloss", "Own"}));
    // The title shows a literal ampersand.
    auto* box = qobject_cast<QGroupBox*>(main.style_combo->parentWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), QStringLiteral("Bevel && Emboss"));
    EXPECT_TRUE(box->property("velmorTitleIcon").toBool());
    // The sub-pages carry no title icon.
    QWidget* sub_page = contour.range_spin;
    // Climbs from the spin box to the nearest group box around it, because the field may sit
    // inside further row widgets. The loop ends with null if there is none, and the assertion
    // after it catches that.
    while (sub_page != nullptr && qobject_cast<QGroupBox*>(sub_page) == nullptr) {
        sub_page = sub_page->parentWidget();
    }
    ASSERT_NE(sub_page, nullptr);
    EXPECT_EQ(static_cast<QGroupBox*>(sub_page)->title(), QStringLiteral("Contour"));
    // An invalid QVariant means the property was never set, which is stricter than finding it set
    // to false.
    EXPECT_FALSE(sub_page->property("velmorTitleIcon").isValid());
}

TEST_F(LayerStylePages, TheStrokeSwitchesFillRowsAndOffersShapeBurst) {
    LayerStroke stroke;
    // A size of 0.4 rounds to 0 and is raised to 1, so a stroke is never shown with no width. The
    // position cast from 5 falls back to "Outside".
    stroke.size = 0.4f;
    stroke.position = static_cast<LayerStrokePosition>(5);
    stroke.uses_gradient = true;
    const StrokePageControls c = build_stroke_page(context_, page_, stroke);
    LayerGradientFill overlay;
    auto* other_slot = new QWidget(dialog_);
    auto* other_page = new QVBoxLayout(other_slot);
    const GradientPageControls g = build_gradient_page(context_, other_page, overlay);
    show();
    EXPECT_EQ(c.size_spin->value(), 1);
    EXPECT_EQ(c.position_combo->currentText(), QStringLiteral("Outside"));
    EXPECT_EQ(c.fill_combo->currentIndex(), 1);
    EXPECT_FALSE(c.color_rows.row->isVisible());
    auto* group = child<QGroupBox>(QStringLiteral("layerStyleStrokeGradientGroup"));
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isVisible());
    // findData() returns -1 when no row holds the value. The same style combo therefore offers
    // this entry on the stroke page and leaves it out on the gradient overlay page.
    EXPECT_GE(c.gradient_controls->style_combo->findData(5), 0);
    EXPECT_LT(g.gradient_controls->style_combo->findData(5), 0);
    EXPECT_TRUE(c.overprint_check->toolTip().endsWith(QStringLiteral("as PSD files expect")));
    auto* scroll = child<QScrollArea>(QStringLiteral("layerStyleStrokeScroll"));
    ASSERT_NE(scroll, nullptr);
    const int width = scroll->minimumWidth();
    c.fill_combo->setCurrentIndex(0);
    c.sync_fill_rows();
    EXPECT_TRUE(c.color_rows.row->isVisible());
    EXPECT_FALSE(group->isVisible());
    // A refit after the switch must reach the width measured while the gradient rows were visible,
    // so the width cannot depend on which rows are showing.
    c.refit();
    EXPECT_EQ(scroll->minimumWidth(), width);
    EXPECT_EQ(g.gradient_controls->stops_editor->objectName(), QStringLiteral("layerStyleGradientStopsEditor"));
}

TEST_F(LayerStylePages, SatinOverlayAndPatternPagesShowTheirRecords) {
    LayerSatin satin;
    satin.invert = true;
    LayerColorOverlay color;
    color.color = {1, 2, 3};
    color.opacity = 0.756f;
    LayerPatternOverlay pattern;
    // The scale is a fraction, so 12.0 means 1200 percent and is cut to 1000. The angle 200 is
    // limited to 180 and not wrapped round to -160, and the offset -2500 stops at -2000.
    pattern.scale = 12.0f;
    pattern.angle_degrees = 200.0f;
    pattern.phase_x = -2500.0f;
    pattern.pattern_id = "p1";
    pattern.pattern_name = "Dots";
    const SatinPageControls s = build_satin_page(context_, page_, satin);
    const ColorOverlayPageControls o = build_color_overlay_page(context_, page_, color);
    const PatternOverlayPageControls p = build_pattern_overlay_page(context_, page_, pattern);
    show();
    EXPECT_TRUE(s.invert_check->isChecked());
    // The test sets only invert on the satin record, so 19 is the default angle of the record as
    // the page shows it.
    EXPECT_EQ(s.angle_spin->value(), 19);
    EXPECT_EQ(o.opacity_spin->value(), 76);
    EXPECT_EQ(o.color_rows.value(), (RgbColor{1, 2, 3}));
    EXPECT_EQ(o.color.blue, o.color_rows.blue);
    EXPECT_EQ(p.scale_spin->value(), 1000);
    EXPECT_EQ(p.angle_spin->value(), 180);
    EXPECT_EQ(p.offset_x_spin->value(), -2000);
    EXPECT_EQ(p.pattern_combo->currentData().toString(), QStringLiteral("p1"));
    EXPECT_EQ(p.pattern_combo->objectName(), QStringLiteral("layerStylePatternOverlayPatternCombo"));
    // The factory is cleared only after the first pattern page has been built with it. A second
    // build must then throw, as the pages with a contour picker do.
    context_.make_pattern_picker = {};
    EXPECT_THROW((void)build_pattern_overlay_page(context_, page_, pattern), std::bad_function_call);
}

}  // namespace
}  // namespace velmor::ui::layer_style_detail
