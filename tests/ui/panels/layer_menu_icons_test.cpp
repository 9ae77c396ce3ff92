// Painted layer menu icons: their ids, their geometry at 16, 32 and 64
// pixels, theme switches after the icon was made, and the icon mark widget.

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <array>
#include <cstdlib>
#include <string>

#include "core/adjust/adjustment_settings.h"
#include "support/qt_print.h"
#include "ui/panels/layer_menu_icons.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {
namespace {

// The active colour scheme is shared by the whole process. Setting Dark before each test gives a
// known start, and setting it again afterwards keeps a test that switches to Light from affecting
// those that follow, even when it stops early on a failed assertion.
class LayerMenuIcons : public ::testing::Test {
protected:
    void SetUp() override { set_active_color_scheme(ColorScheme::Dark); }
    void TearDown() override { set_active_color_scheme(ColorScheme::Dark); }
};

// Converting to one fixed format lets whole images be compared with ==, which also takes the
// format into account, and gives pixel checks plain colour and alpha values.
QImage rendered(const QIcon& icon, int size) {
    return icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST_F(LayerMenuIcons, EveryIconCarriesItsIdAndOutOfRangeValuesFallBack) {
    // Fill values outside the enum, on either side, take the pattern icon's id, and effect values
    // past the end take the drop shadow's. Adjustment ids are built from the number instead, so
    // the unknown kind 16 keeps its own id, "adjustment-layer-16", and does not borrow a
    // neighbour's.
    const struct {
        QIcon icon;
        QString id;
    } cases[] = {
        {fill_layer_menu_icon(FillLayerMenuIcon::solid_color), QStringLiteral("fill-layer-solid-color")},
        {fill_layer_menu_icon(FillLayerMenuIcon::gradient), QStringLiteral("fill-layer-gradient")},
        {fill_layer_menu_icon(FillLayerMenuIcon::pattern), QStringLiteral("fill-layer-pattern")},
        {fill_layer_menu_icon(static_cast<FillLayerMenuIcon>(7)), QStringLiteral("fill-layer-pattern")},
        {fill_layer_menu_icon(static_cast<FillLayerMenuIcon>(-1)), QStringLiteral("fill-layer-pattern")},
        {layer_style_effect_menu_icon(LayerStyleEffect::bevel_emboss), QStringLiteral("layer-style-bevel-emboss")},
        {layer_style_effect_menu_icon(LayerStyleEffect::stroke), QStringLiteral("layer-style-stroke")},
        {layer_style_effect_menu_icon(LayerStyleEffect::inner_shadow), QStringLiteral("layer-style-inner-shadow")},
        {layer_style_effect_menu_icon(LayerStyleEffect::inner_glow), QStringLiteral("layer-style-inner-glow")},
        {layer_style_effect_menu_icon(LayerStyleEffect::satin), QStringLiteral("layer-style-satin")},
        {layer_style_effect_menu_icon(LayerStyleEffect::color_overlay), QStringLiteral("layer-style-color-overlay")},
        {layer_style_effect_menu_icon(LayerStyleEffect::gradient_overlay),
         QStringLiteral("layer-style-gradient-overlay")},
        {layer_style_effect_menu_icon(LayerStyleEffect::pattern_overlay),
         QStringLiteral("layer-style-pattern-overlay")},
        {layer_style_effect_menu_icon(LayerStyleEffect::outer_glow), QStringLiteral("layer-style-outer-glow")},
        {layer_style_effect_menu_icon(LayerStyleEffect::drop_shadow), QStringLiteral("layer-style-drop-shadow")},
        {layer_style_effect_menu_icon(static_cast<LayerStyleEffect>(10)), QStringLiteral("layer-style-drop-shadow")},
        {layer_style_effect_menu_icon(static_cast<LayerStyleEffect>(400)), QStringLiteral("layer-style-drop-shadow")},
        {layer_style_presets_menu_icon(), QStringLiteral("layer-style-presets")},
        {adjustment_kind_menu_icon(AdjustmentKind::levels), QStringLiteral("adjustment-layer-0")},
        {adjustment_kind_menu_icon(AdjustmentKind::vibrance), QStringLiteral("adjustment-layer-15")},
        {adjustment_kind_menu_icon(static_cast<AdjustmentKind>(16)), QStringLiteral("adjustment-layer-16")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.icon.name(), c.id);
    }
    // The fallbacks draw what they are named after.
    EXPECT_EQ(rendered(layer_style_effect_menu_icon(static_cast<LayerStyleEffect>(12)), 32),
              rendered(layer_style_effect_menu_icon(LayerStyleEffect::drop_shadow), 32));
    // The value 5 differs from the 7 and -1 tried in the table, so the picture is checked for one
    // more out-of-range number.
    EXPECT_EQ(rendered(fill_layer_menu_icon(static_cast<FillLayerMenuIcon>(5)), 32),
              rendered(fill_layer_menu_icon(FillLayerMenuIcon::pattern), 32));
}

TEST_F(LayerMenuIcons, GeometryScalesWithTheSizeAndOneUnitLinesGrow) {
    // The colour overlay chip: a 1-unit ink outline on x = 2.5, accent inside.
    const QIcon icon = layer_style_effect_menu_icon(LayerStyleEffect::color_overlay);
    const QColor ink = theme().icon_ink;
    const QColor accent = theme().icon_accent;
    for (const int size : {16, 32, 64}) {
        // The trace adds the current size to failure messages, since the same expectations run
        // three times.
        SCOPED_TRACE(size);
        const QImage image = rendered(icon, size);
        // The coordinates below hold only for an image of exactly the requested size, so another
        // size ends the test here.
        ASSERT_EQ(image.size(), QSize(size, size));
        // The drawing is laid out on a 16-unit grid. At 32 pixels a unit is 2 pixels: column 3 is
        // empty, 4 and 5 are ink, and 6 is accent. At 64 the line covers columns 8 to 11. Exact
        // colours are expected because a 1-unit line centred on 2.5 runs from 2 to 3 and so ends
        // on whole pixels at each of these sizes.
        const int unit = size / 16;
        const int middle = size / 2;
        EXPECT_EQ(image.pixelColor(2 * unit - 1, middle).alpha(), 0);  // outside the chip
        for (int x = 2 * unit; x < 3 * unit; ++x) {
            EXPECT_EQ(image.pixelColor(x, middle).rgb(), ink.rgb()) << x;  // the line, `unit` pixels wide
        }
        EXPECT_EQ(image.pixelColor(3 * unit, middle).rgb(), accent.rgb());
        EXPECT_EQ(image.pixelColor(middle, middle).rgb(), accent.rgb());
    }
}

TEST_F(LayerMenuIcons, IconsMadeBeforeAThemeSwitchPaintInTheNewTheme) {
    const QIcon solid = fill_layer_menu_icon(FillLayerMenuIcon::solid_color);
    const QIcon presets = layer_style_presets_menu_icon();
    const QIcon adjustment = adjustment_kind_menu_icon(AdjustmentKind::curves);
    // Taken under the dark scheme, as the reference for the last check, which renders the same
    // icon after the switch.
    const QImage dark_adjustment = rendered(adjustment, 44);
    // If the two palettes shared these colours, the checks after the switch would pass without
    // showing anything, so the test stops in that case.
    ASSERT_NE(dark_palette().icon_accent, light_palette().icon_accent);
    ASSERT_NE(dark_palette().icon_ink, light_palette().icon_ink);
    EXPECT_EQ(rendered(solid, 32).pixelColor(16, 16).rgb(), dark_palette().icon_accent.rgb());

    // The icons are not made again after this line. The solid icon was already rendered at 32
    // pixels, so a picture kept from the dark scheme would show up in the next check.
    set_active_color_scheme(ColorScheme::Light);
    const QImage light_solid = rendered(solid, 32);
    EXPECT_EQ(light_solid.pixelColor(16, 16).rgb(), light_palette().icon_accent.rgb());
    EXPECT_EQ(light_solid.pixelColor(16, 1).rgb(), light_palette().layer_thumbnail_border.rgb());  // the tile frame
    const QImage light_presets = rendered(presets, 32);
    // The presets icon has ink in its upper left part and accent in its lower right, so one
    // picture covers both theme colours.
    EXPECT_EQ(light_presets.pixelColor(8, 8).rgb(), light_palette().icon_ink.rgb());
    EXPECT_EQ(light_presets.pixelColor(24, 24).rgb(), light_palette().icon_accent.rgb());
    EXPECT_EQ(rendered(adjustment, 44), dark_adjustment);  // kind colours, not theme colours
}

TEST_F(LayerMenuIcons, AdjustmentIconsShowTheirSymbolInTheKindsHue) {
    // Each symbol is drawn in its kind's colour or a lighter shade of it: the same hue.
    const std::array<QRgb, 2> expected{0x73b4ff, 0xff7396};
    // Paired by index with the expected colours above, so both arrays must keep the same order.
    const std::array<AdjustmentKind, 2> kinds{AdjustmentKind::levels, AdjustmentKind::vibrance};
    // Unknown kinds share one picture, here for 40 and 16. It also serves below as the picture
    // that a known kind must differ from.
    const QImage unknown = rendered(adjustment_kind_menu_icon(static_cast<AdjustmentKind>(40)), 88);
    EXPECT_EQ(unknown, rendered(adjustment_kind_menu_icon(static_cast<AdjustmentKind>(16)), 88));
    EXPECT_EQ(unknown.pixelColor(0, 0).alpha(), 0);  // the rounded corner is clipped
    EXPECT_EQ(unknown.pixelColor(44, 44).alpha(), 255);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const QImage image = rendered(adjustment_kind_menu_icon(kinds[i]), 88);
        EXPECT_NE(image, unknown) << i;
        // Levels gives a hue of about 212 and vibrance 345. Both stay clear of the point where hue
        // wraps at 360, so a plain difference is enough in the comparison below.
        const int hue = QColor(expected[i]).hsvHue();
        int matching = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                // Partly transparent edge pixels are left out, and so are greyish ones, whose hue
                // is unreliable or, for pure grey, -1. Lighter shades keep their hue up to
                // rounding, which the tolerance of 3 degrees allows for. Each match adds 1.
                matching += colour.alpha() == 255 && colour.hsvSaturation() > 40 &&
                            std::abs(colour.hsvHue() - hue) <= 3;
            }
        }
        // The symbol has to cover more than a few stray pixels: over 20 of the 7744 in the image.
        EXPECT_GT(matching, 20) << i;
    }
}

TEST_F(LayerMenuIcons, AnIconMarkIsAFixedPictureThatDimsWhenDisabled) {
    QWidget parent;
    // The parent owns the mark and deletes it when the test ends, so there is no delete here.
    auto* mark = new IconMark(layer_style_effect_menu_icon(LayerStyleEffect::drop_shadow), QSize(16, 16), &parent);
    // Equal minimum and maximum sizes keep a layout from stretching or shrinking the mark.
    EXPECT_EQ(mark->minimumSize(), QSize(16, 16));
    EXPECT_EQ(mark->maximumSize(), QSize(16, 16));
    // Clicks pass through to whatever lies beneath, and the mark cannot take keyboard focus, so it
    // stays a picture and not a control.
    EXPECT_TRUE(mark->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(mark->focusPolicy(), Qt::NoFocus);
    // grab() paints the widget into a pixmap without the window having to be shown.
    const QImage enabled = mark->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(enabled.pixelColor(3, 3).rgb(), theme().icon_ink.rgb());
    mark->setEnabled(false);
    const QImage disabled = mark->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The same widget is grabbed twice with only its enabled state changed, so the difference must
    // come from painting that state.
    EXPECT_NE(enabled, disabled);
    EXPECT_GT(disabled.pixelColor(3, 3).alpha(), 0);
}

}  // namespace
}  // namespace velmor::ui
