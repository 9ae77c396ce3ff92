/*
 * Checks the table of palette roles, the built-in dark and light palettes, and the process-wide
 * state behind theme(). The table pairs a name with a pointer to a ThemePalette member, which lets
 * the tests walk all the colours without naming them. Some light colours are fixed and others are
 * derived from the dark ones, so the former are compared as values and the latter by lightness and
 * hue. The state test compares addresses as well as colours, because callers hold references to
 * the palette in force.
 */
#include "ui/shell/theme_palette.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QString>

#include <string>

namespace velmor::ui {
namespace {

// Each test leaves the process-wide theme as it found it: dark, no custom palette.
class ThemePaletteState : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so the next test does not inherit a light or custom
    // palette.
    void TearDown() override {
        clear_active_custom_palette();
        set_active_color_scheme(ColorScheme::Dark);
    }
};

TEST(ThemePaletteRoles, TableNamesEveryMemberOnceInOrder) {
    const auto roles = theme_palette_roles();
    // Asserted first, because the fixed indexes below would otherwise read past the end of a
    // shorter table.
    ASSERT_EQ(roles.size(), 363u);
    EXPECT_EQ(roles.front().name, "window_bg");
    EXPECT_EQ(roles[5].name, "script_accent");
    EXPECT_EQ(roles[209].name, "canvas_layer_selection_fill");
    EXPECT_EQ(roles[353].name, "icon_ink");
    EXPECT_EQ(roles.back().name, "icon_surface");
    QSet<QString> names;
    // Pointers to members have no ready hash, so the addresses of the fields inside one palette
    // stand for them. Two entries naming the same field would collide and leave fewer than 363.
    QSet<const void*> members;
    const ThemePalette palette;
    for (const ThemePaletteRole& role : roles) {
        const QString name = QString::fromLatin1(role.name.data(), static_cast<qsizetype>(role.name.size()));
        for (const QChar c : name) {
            EXPECT_TRUE(c == u'_' || (c >= u'a' && c <= u'z')) << name.toStdString();
        }
        names.insert(name);
        members.insert(&(palette.*role.member));
        EXPECT_EQ(theme_palette_role_member(name), role.member);
        // A default palette holds invalid colours, which is what lets the next test detect a role
        // that was never set.
        EXPECT_FALSE((palette.*role.member).isValid()) << name.toStdString();
    }
    EXPECT_EQ(names.size(), 363);
    EXPECT_EQ(members.size(), 363);
    EXPECT_EQ(theme_palette_role_member(u"nosuchrole"), nullptr);
}

TEST(ThemePaletteBuiltIn, EveryRoleSetAndOnlyFiveTranslucentInDark) {
    int translucent = 0;
    for (const ThemePaletteRole& role : theme_palette_roles()) {
        ASSERT_TRUE((dark_palette().*role.member).isValid()) << role.name;
        ASSERT_TRUE((light_palette().*role.member).isValid()) << role.name;
        translucent += (dark_palette().*role.member).alpha() < 255 ? 1 : 0;
    }
    EXPECT_EQ(translucent, 5);
}

TEST(ThemePaletteBuiltIn, TellingValues) {
    struct Case {
        QColor ThemePalette::*role;
        const char* dark;
        const char* light;  // null: derived
        int alpha;
    };
    const Case cases[] = {
        {&ThemePalette::window_bg, "#262626", nullptr, 255},
        {&ThemePalette::accent, "#1473e6", "#1473e6", 255},
        {&ThemePalette::menu_item_selected_bg, "#4e6f95", "#2f6fb5", 255},
        {&ThemePalette::text_on_raised, "#ffffff", "#1a1a1a", 255},
        {&ThemePalette::canvas_backdrop, "#242629", "#b0b0b0", 255},
        {&ThemePalette::canvas_layer_selection_fill, "#5faaff", "#246cb0", 30},
        {&ThemePalette::script_keyword, "#569cd6", "#185e9d", 255},
        {&ThemePalette::layer_color_fuchsia, "#e84f8e", "#cc2f6c", 255},
        {&ThemePalette::icon_surface, "#242628", "#f0f0f0", 255},
        {&ThemePalette::curves_graph_diagonal, "#d2d7e0", nullptr, 105},
    };
    for (const Case& c : cases) {
        const QColor dark = dark_palette().*c.role;
        // QColor::name() leaves out the alpha, so opacity is compared on its own.
        EXPECT_EQ(dark.name(), QString::fromLatin1(c.dark));
        EXPECT_EQ(dark.alpha(), c.alpha) << c.dark;
        const QColor light = light_palette().*c.role;
        // A null light value skips just this comparison; the alpha is still checked.
        if (c.light != nullptr) {
            EXPECT_EQ(light.name(), QString::fromLatin1(c.light));
        }
        EXPECT_EQ(light.alpha(), c.alpha) << c.dark;
    }
    // A card takes the derived window colour.
    EXPECT_EQ(light_palette().script_card_bg, light_palette().window_bg);
}

TEST(ThemePaletteBuiltIn, LightRolesFollowTheLightnessRule) {
    struct Case {
        QColor ThemePalette::*role;
        // Expected HSL lightness from 0 to 1. It comes to about 0.935 for window_bg and 0.098 for
        // text_primary, so a dark surface turns light and light text turns dark.
        double light_lightness;
    };
    // window_bg #262626: neutral, v = 0.851 on the ramp's last rise; status_error_wash
    // #4a2020 (l 0.208, coloured) clamps to 0.66; info_banner_text #a8d0ff (l 0.829) to 0.28;
    // text_primary #e6e6e6 (v 0.098) stays on the identity part of the ramp.
    const Case cases[] = {{&ThemePalette::window_bg, 0.935 + 0.065 * (0.851 - 0.85) / 0.15},
                          {&ThemePalette::status_error_wash, 0.66},
                          {&ThemePalette::info_banner_text, 0.28},
                          {&ThemePalette::text_primary, 1.0 - 230.0 / 255.0}};
    for (const Case& c : cases) {
        const QColor dark = dark_palette().*c.role;
        const QColor light = light_palette().*c.role;
        // One step of an 8-bit channel is about 0.004, so the tolerance leaves room for rounding
        // the derived colour.
        EXPECT_NEAR(light.lightnessF(), c.light_lightness, 0.006) << dark.name().toStdString();
        // Greys have no hue to compare, so window_bg and text_primary skip this check.
        if (dark.hslSaturationF() > 0.0F) {
            EXPECT_NEAR(light.hslHueF(), dark.hslHueF(), 0.01);
        }
    }
}

TEST_F(ThemePaletteState, GenerationCountsChangesOfThePaletteInForce) {
    // The counter belongs to the process and earlier tests may have moved it, so just differences
    // are checked.
    const int start = theme_generation();
    // Setting the scheme already in force, or clearing when no custom palette is set, changes
    // nothing and is not counted.
    set_active_color_scheme(ColorScheme::Dark);
    EXPECT_EQ(theme_generation(), start);
    clear_active_custom_palette();
    EXPECT_EQ(theme_generation(), start);
    EXPECT_EQ(&theme(), &dark_palette());

    set_active_color_scheme(ColorScheme::Light);
    EXPECT_EQ(theme_generation(), start + 1);
    EXPECT_EQ(&theme(), &light_palette());

    ThemePalette custom = dark_palette();
    custom.accent = QColor(1, 2, 3);
    const ThemePalette& in_force = theme();
    set_active_custom_palette(custom, ColorScheme::Dark);
    // An equal palette counts again: one for the switch to light and two for these calls give
    // start + 3.
    set_active_custom_palette(custom, ColorScheme::Dark);
    EXPECT_EQ(theme_generation(), start + 3);
    EXPECT_TRUE(has_active_custom_palette());
    EXPECT_EQ(active_color_scheme(), ColorScheme::Dark);
    EXPECT_EQ(theme().accent, QColor(1, 2, 3));
    // Asking for a scheme by name bypasses the custom palette and gives the built-in one.
    EXPECT_EQ(&theme(ColorScheme::Light), &light_palette());
    EXPECT_EQ(theme(ColorScheme::Dark).accent.name(), QStringLiteral("#1473e6"));
    // A reference kept while a custom palette is set shows the next one too, and stays valid after a clear.
    const ThemePalette& custom_slot = theme();
    custom.accent = QColor(4, 5, 6);
    set_active_custom_palette(custom, ColorScheme::Light);
    EXPECT_EQ(custom_slot.accent, QColor(4, 5, 6));
    clear_active_custom_palette();
    // One more for the third custom palette and one for the clear. The Light scheme passed with
    // that palette remains, so the light built-in comes into force.
    EXPECT_EQ(theme_generation(), start + 5);
    EXPECT_FALSE(has_active_custom_palette());
    EXPECT_EQ(&theme(), &light_palette());
    EXPECT_EQ(custom_slot.accent, QColor(4, 5, 6));
    (void)in_force;
}

}  // namespace
}  // namespace velmor::ui
