// The row kit of the layer effect pages: pure name and gradient helpers in
// case tables, and rows built into a form shown in the real main window.

#include "ui/appearance/layer_style_page_kit.h"

#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/filters/angle_dial.h"

namespace velmor::ui::layer_style_detail {
namespace {

// A group box title takes a single ampersand as a shortcut mark, so each one is doubled, even
// those already in pairs. For slider names only a final "Spin" in exactly this spelling is
// replaced, and only once: "aSpinSpin" gives "aSpinSlider", while "sizespin" merely gets "Slider"
// appended.
TEST(LayerStylePageKit, TitlesAndSliderNames) {
    const std::pair<const char*, const char*> titles[] = {
        {"Bevel & Emboss", "Bevel && Emboss"}, {"Stroke", "Stroke"}, {"A&&B", "A&&&&B"}};
    for (const auto& [given, shown] : titles) {
        EXPECT_EQ(page_title(QString::fromUtf8(given)), QString::fromUtf8(shown));
    }
    const std::pair<const char*, const char*> names[] = {
        {"layerStyleGradientOpacitySpin", "layerStyleGradientOpacitySlider"},
        {"aSpinSpin", "aSpinSlider"},
        {"sizespin", "sizespinSlider"},
        {"depth", "depthSlider"}};
    for (const auto& [given, slider] : names) {
        EXPECT_EQ(slider_object_name(QString::fromUtf8(given)), QString::fromUtf8(slider));
    }
}

// Pins the default values one by one. They are compared exactly, floats included, so any change to
// the defaults has to be made here as well.
TEST(LayerStylePageKit, DefaultGradientIsWhiteToDarkGrey) {
    const LayerStyleGradient g = default_layer_style_gradient();
    ASSERT_EQ(g.definition.color_stops.size(), 2U);
    ASSERT_EQ(g.definition.alpha_stops.size(), 2U);
    EXPECT_EQ(g.definition.color_stops[0].color, (RgbColor{255, 255, 255}));
    EXPECT_EQ(g.definition.color_stops[1].color, (RgbColor{32, 32, 32}));
    EXPECT_EQ(g.definition.color_stops[1].location, 1.0f);
    EXPECT_EQ(g.definition.alpha_stops[1], (GradientAlphaStop{1.0f, 1.0f, 0.5f}));
    EXPECT_EQ(g.definition.smoothness, 4096);
    EXPECT_EQ(g.definition.noise.roughness, 2048);
    EXPECT_TRUE(g.definition.noise.restrict_colors);
    EXPECT_EQ(g.definition.name, "Custom");
    EXPECT_EQ(g.angle_degrees, 90.0f);
    EXPECT_TRUE(g.align_with_layer);
}

// A foreground or background stop takes the colour passed in and drops its stored one, so {1, 2,
// 3} becomes {200, 0, 0}. A plain colour stop keeps its own. The stops given cover all three
// cases.
TEST(LayerStylePageKit, ResolvingFixesForegroundAndBackgroundOnce) {
    GradientDefinition d;
    d.color_stops = {{0.0f, {1, 2, 3}, 0.5f, GradientColorStopKind::foreground, 0.0f},
                     {0.5f, {4, 5, 6}, 0.5f, GradientColorStopKind::color, 0.0f},
                     {1.0f, {7, 8, 9}, 0.5f, GradientColorStopKind::background, 0.0f}};
    const GradientDefinition once = resolved_gradient_definition(d, {200, 0, 0}, {0, 0, 200});
    EXPECT_EQ(once.color_stops[0].color, (RgbColor{200, 0, 0}));
    EXPECT_EQ(once.color_stops[1].color, (RgbColor{4, 5, 6}));
    EXPECT_EQ(once.color_stops[2].color, (RgbColor{0, 0, 200}));
    // All stops are now plain colours, and that is why resolving again with different colours, as
    // below, changes nothing.
    for (const auto& stop : once.color_stops) {
        EXPECT_EQ(stop.kind, GradientColorStopKind::color);
    }
    EXPECT_EQ(resolved_gradient_definition(once, {9, 9, 9}, {8, 8, 8}), once);
}

class PageKitRows : public ::testing::Test {
protected:
    PageKitRows() {
        // The Qt::Window flag makes the page a window of its own, although the main window is its
        // parent and deletes it along with itself.
        page_ = new QWidget(&harness_.window(), Qt::Window);
        form_ = new QFormLayout(page_);
    }
    // Called once the rows are in the form, so that the layout has run before sizes and positions
    // are read. The ASSERT leaves only this function, not the test.
    void show() {
        page_->resize(480, 400);
        page_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page_));
    }
    // Returns null if no descendant has both this type and this exact name, so tests check the
    // result before they use it.
    template <typename T>
    T* child(const char* name) {
        return page_->findChild<T*>(QString::fromLatin1(name));
    }

    test::WindowHarness harness_;
    QWidget* page_ = nullptr;
    QFormLayout* form_ = nullptr;
};

TEST_F(PageKitRows, SliderRowsNameTheirSliderAndCapIt) {
    QSpinBox* opacity =
        add_slider_spin_row(form_, page_, QStringLiteral("Opacity:"), QStringLiteral("layerStyleDropShadowOpacitySpin"),
                            0, 100, 75, QStringLiteral("%"), 72, std::numeric_limits<int>::max());
    // The initial value of 5000 lies above the maximum of 1000, and the spin box is expected to
    // cut it down to 1000.
    QSpinBox* size = add_size_slider_spin_row(form_, page_, QStringLiteral("Size:"),
                                              QStringLiteral("layerStyleDropShadowSizeSpin"), 0, 1000, 5000, 250);
    show();
    // The slider's name is derived from the spin's, with "Spin" at its end giving way to "Slider".
    ASSERT_NE(child<QSlider>("layerStyleDropShadowOpacitySlider"), nullptr);
    EXPECT_EQ(opacity->value(), 75);
    EXPECT_EQ(opacity->suffix(), QStringLiteral("%"));
    EXPECT_EQ(size->value(), 1000);
    auto* size_slider = child<QSlider>("layerStyleDropShadowSizeSlider");
    ASSERT_NE(size_slider, nullptr);
    EXPECT_EQ(size_slider->maximum(), 1000);  // curved: positions 0..1000
    // The button's name, unlike the slider's, keeps the whole name of the spin and adds to it.
    ASSERT_NE(child<QPushButton>("layerStyleDropShadowSizeSpinIncreaseButton"), nullptr);
}

TEST_F(PageKitRows, AngleRowsCarryDialsBoundToTheirSpins) {
    QSpinBox* angle = add_angle_spin_row(form_, page_, QStringLiteral("Angle:"),
                                         QStringLiteral("layerStyleSatinAngleSpin"), -180, 180, 19);
    // Angle and altitude share one dial, which is named after the angle spin and runs in the
    // combined mode. The returned pair holds the angle spin first.
    const auto [light, altitude] = add_angle_altitude_rows(form_, page_, QStringLiteral("layerStyleBevelAngleSpin"),
                                                           120, QStringLiteral("layerStyleBevelAltitudeSpin"), 30);
    show();
    auto* dial = child<AngleDial>("layerStyleSatinAngleDial");
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->mode(), AngleDial::Mode::angle);
    EXPECT_EQ(angle->value(), 19);
    auto* bevel_dial = child<AngleDial>("layerStyleBevelAngleDial");
    ASSERT_NE(bevel_dial, nullptr);
    EXPECT_EQ(bevel_dial->mode(), AngleDial::Mode::angle_and_altitude);
    EXPECT_EQ(light->minimum(), -180);
    EXPECT_EQ(altitude->maximum(), 90);
    EXPECT_EQ(altitude->value(), 30);
    EXPECT_FALSE(light->suffix().size() > 0);
}

// The names of the button and the spins are built from the prefix passed in: "layerStyleStroke"
// gives "layerStyleStrokeColorPreview" and "layerStyleStrokeRedSpin".
TEST_F(PageKitRows, ColourRowsReportEachChangedChannel) {
    const RgbColorRowWidgets rows = make_color_rows(form_, page_, QStringLiteral("layerStyleStroke"), {10, 20, 30});
    show();
    EXPECT_EQ(rows.button, child<QPushButton>("layerStyleStrokeColorPreview"));
    EXPECT_EQ(rows.button->size(), QSize(34, 24));
    EXPECT_TRUE(rows.button->styleSheet().contains(QStringLiteral("rgb(10, 20, 30)")));
    EXPECT_TRUE(rows.button->styleSheet().startsWith(QStringLiteral("QPushButton {")));
    QSignalSpy red(rows.red, &QSpinBox::valueChanged);
    QSignalSpy green(rows.green, &QSpinBox::valueChanged);
    QSignalSpy blue(rows.blue, &QSpinBox::valueChanged);
    // Red stays at 10, and a spin box signals only a real change, so its count stays 0. Green and
    // blue change and report once each.
    rows.set_value({10, 99, 98});
    EXPECT_EQ(red.count(), 0);
    EXPECT_EQ(green.count(), 1);
    EXPECT_EQ(blue.count(), 1);
    EXPECT_EQ(rows.value(), (RgbColor{10, 99, 98}));
    EXPECT_EQ(rows.red->objectName(), QStringLiteral("layerStyleStrokeRedSpin"));
}

TEST_F(PageKitRows, TwoChoicesAndSections) {
    // The final false selects the second choice at the start.
    const TwoChoiceRadios radios =
        make_two_choice_radios(page_, QStringLiteral("Color"), QStringLiteral("colorRadio"), QStringLiteral("Gradient"),
                               QStringLiteral("gradientRadio"), false);
    form_->addRow(radios.row);
    // Without a title no label is made and null comes back, but the separator is still added, as
    // the check for it further down shows.
    EXPECT_EQ(add_form_section(form_, page_, QString(), QStringLiteral("layerStyleQuality")), nullptr);
    QLabel* title = add_form_section(form_, page_, QStringLiteral("Shading"), QStringLiteral("layerStyleShading"));
    show();
    EXPECT_TRUE(radios.second->isChecked());
    // Setting the first choice also has to clear the second, since only one of the two may be
    // checked.
    radios.set_first(true);
    EXPECT_TRUE(radios.first->isChecked());
    EXPECT_FALSE(radios.second->isChecked());
    EXPECT_NE(child<QFrame>("layerStyleQualitySeparator"), nullptr);
    EXPECT_NE(child<QFrame>("layerStyleShadingSeparator"), nullptr);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->font().weight(), QFont::Bold);
}

TEST_F(PageKitRows, TitleIconsSitBesideTheTitleOnlyForARealIcon) {
    auto* plain = new QGroupBox(page_title(QStringLiteral("Drop Shadow")), page_);
    auto* marked = new QGroupBox(page_title(QStringLiteral("Bevel & Emboss")), page_);
    form_->addRow(plain);
    form_->addRow(marked);
    QPixmap square(16, 16);
    square.fill(Qt::red);
    const QIcon icon(square);
    // Neither an empty icon nor a null box may have any effect. The null box comes with a real
    // icon, so it is the box alone that is being tested.
    set_page_title_icon(plain, QIcon());
    set_page_title_icon(nullptr, icon);
    set_page_title_icon(marked, icon);
    show();
    // The property has to be absent, not just false, which shows that the call with the empty icon
    // left the box untouched.
    EXPECT_FALSE(plain->property("velmorTitleIcon").isValid());
    EXPECT_TRUE(plain->findChildren<QWidget*>(QStringLiteral("layerStylePageIcon")).isEmpty());
    EXPECT_TRUE(marked->property("velmorTitleIcon").toBool());
    // The padding moves the title aside by 23 pixels, enough for the 16 pixel icon and a gap of 7.
    EXPECT_TRUE(marked->styleSheet().contains(QStringLiteral("padding-left: 23px")));
    auto* mark = marked->findChild<QWidget*>(QStringLiteral("layerStylePageIcon"));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->size(), QSize(16, 16));
    // A negative position would put the icon partly outside the box and cut it off.
    EXPECT_GE(mark->x(), 0);
    EXPECT_GE(mark->y(), 0);
}

}  // namespace
}  // namespace velmor::ui::layer_style_detail
