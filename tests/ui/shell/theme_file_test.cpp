/*
 * Exercises the theme JSON reader and writer, mostly through in-memory text. Reading has two
 * grades of trouble: a fatal problem gives an error, no theme and no warnings, while an ill-formed
 * optional key gives a warning and a fallback value. Roles the file leaves out come from the
 * built-in palette named by "base". The writer is checked by reading its output back and writing
 * it again, and the last test covers the minimum version a theme may ask for.
 */
#include "ui/shell/theme_file.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "support/qt_print.h"

namespace velmor::ui {
namespace {

// QByteArray takes the text up to its terminating null, so a test literal cannot carry an embedded
// null byte.
[[nodiscard]] ThemeLoadResult load(const char* json) {
    return load_theme_from_json(QByteArray(json));
}

TEST(ThemeFile, ColourTexts) {
    struct Case {
        const char* text;
        bool valid;
        QColor colour;
    };
    // A colour is a hash followed by exactly six or eight hex digits in either case, the last pair
    // of eight being alpha. Seven digits, a missing hash and the three-digit short form are
    // refused. "#+bcdef" has the right length, but a number parser that accepts a sign would let
    // "+b" through as 11.
    const Case cases[] = {
        {"#ABCDEF", true, QColor(0xab, 0xcd, 0xef)}, {"#abcdef", true, QColor(0xab, 0xcd, 0xef)},
        {"#abcdef80", true, QColor(0xab, 0xcd, 0xef, 0x80)}, {"abcdef", false, {}},
        {"#abc", false, {}}, {"#abcdefg", false, {}}, {"#abcdeg", false, {}}, {"", false, {}},
        {"#abcdef8", false, {}}, {"#+bcdef", false, {}},
    };
    for (const Case& c : cases) {
        const auto colour = parse_theme_color(QString::fromLatin1(c.text));
        ASSERT_EQ(colour.has_value(), c.valid) << c.text;
        if (c.valid) {
            // Comparing rgba() looks at the 8-bit channels, alpha included, rather than at how
            // QColor stores the colour internally.
            EXPECT_EQ(colour->rgba(), c.colour.rgba()) << c.text;
        }
    }
}

TEST(ThemeFile, FatalProblemsLoadNothing) {
    struct Case {
        const char* json;
        QString error;
    };
    // The format has to be a JSON number: the string "1" is refused although the message then
    // prints the same 1 it expects. A role value that is not text is quoted as an empty colour.
    // The case with "version":7 combines an ill-formed optional key with a bad colour, and the
    // warnings must still come back empty.
    const Case cases[] = {
        {"[1]", QStringLiteral("Not a valid theme file: the top level is not an object")},
        {R"({"base":"dark","format":"1"})",
         QStringLiteral("Theme file format 1 is not supported by this build (expected 1).")},
        {R"({"base":"dark","format":2})",
         QStringLiteral("Theme file format 2 is not supported by this build (expected 1).")},
        {R"({"base":"dark","format":true})",
         QStringLiteral("Theme file format true is not supported by this build (expected 1).")},
        {R"({"base":"Dark"})", QStringLiteral("Theme file is missing a valid \"base\" (must be \"dark\" or \"light\").")},
        {R"({"name":"x"})", QStringLiteral("Theme file is missing a valid \"base\" (must be \"dark\" or \"light\").")},
        {R"({"base":"dark","roles":[]})", QStringLiteral("Theme file's \"roles\" is not an object.")},
        {R"({"base":"dark","version":7,"roles":{"accent":"#abc"}})",
         QStringLiteral("Invalid color \"#abc\" for role \"accent\" (expected #RRGGBB or #RRGGBBAA).")},
        {R"({"base":"dark","roles":{"accent":12}})",
         QStringLiteral("Invalid color \"\" for role \"accent\" (expected #RRGGBB or #RRGGBBAA).")},
    };
    for (const Case& c : cases) {
        const ThemeLoadResult result = load(c.json);
        EXPECT_FALSE(result.theme.has_value()) << c.json;
        EXPECT_EQ(result.error, c.error) << c.json;
        EXPECT_TRUE(result.warnings.isEmpty()) << c.json;
    }
    // JSON that ends after a key puts the parser's own explanation behind the prefix. That wording
    // belongs to the parser, so the test asks just for the prefix and for something after it.
    const ThemeLoadResult broken = load("{\"base\":");
    EXPECT_TRUE(broken.error.startsWith(QStringLiteral("Not a valid theme file: "))) << broken.error.toStdString();
    EXPECT_GT(broken.error.size(), QStringLiteral("Not a valid theme file: ").size());
}

TEST(ThemeFile, MinimalFileIsTheBuiltInPalette) {
    const ThemeLoadResult result = load(R"({"base": "light"})");
    ASSERT_TRUE(result.theme.has_value()) << result.error.toStdString();
    EXPECT_TRUE(result.warnings.isEmpty());
    EXPECT_EQ(result.theme->base, ColorScheme::Light);
    // Each role holds a pointer to a palette member, so the loop compares the loaded palette with
    // the built-in light one role by role. ASSERT stops at the first difference instead of
    // reporting hundreds.
    for (const ThemePaletteRole& role : theme_palette_roles()) {
        ASSERT_EQ(result.theme->palette.*role.member, light_palette().*role.member) << role.name;
    }
    EXPECT_TRUE(result.theme->options.recolor_icons);
    EXPECT_EQ(result.theme->options.backdrop_mode, ThemeBackdropMode::Tile);
    EXPECT_EQ(result.theme->assets, nullptr);
    // JSON has a single number type, so 1.0 counts as format 1.
    EXPECT_TRUE(load(R"({"base":"dark","format":1.0})").theme.has_value());
}

TEST(ThemeFile, IllFormedOptionalKeysWarnInOrder) {
    // The expected list fixes the order of the warnings as well as their wording. It is not
    // alphabetical, as "author" comes after "recolorIcons". The numeric "name" and the "events"
    // object add no warning, and the unusable name reads as empty.
    const ThemeLoadResult result = load(R"({
        "base": "dark", "name": 5, "recolorIcons": "no", "iconScaling": "Nearest",
        "backdrop": {"image": "images/b.png", "mode": "fit"},
        "version": "  1.0   beta  ", "author": 42, "minVelmorVersion": "2.x",
        "description": "  first   line \r\n\r\n second\n  ",
        "roles": {"accent": "#ABCDEF", "nosuchrole": "#000000", "canvas_backdrop": "#abcdef80"},
        "events": {"save-done": {}}})");
    ASSERT_TRUE(result.theme.has_value()) << result.error.toStdString();
    const QStringList expected{
        QStringLiteral("\"recolorIcons\" must be true or false (ignored)."),
        QStringLiteral("\"iconScaling\" must be \"smooth\" or \"nearest\" (ignored)."),
        QStringLiteral("Backdrop mode \"fit\" is not \"tile\", \"stretch\" or \"center\" (tiling instead)."),
        QStringLiteral("\"author\" must be text (ignored)."),
        QStringLiteral("\"minVelmorVersion\" must be a version such as \"1.20\" (ignored)."),
        QStringLiteral("Unknown color role \"nosuchrole\" (ignored)."),
    };
    EXPECT_EQ(result.warnings, expected);
    const CustomTheme& theme = *result.theme;
    EXPECT_EQ(theme.name, QString());
    // Leading and trailing blanks go and inner runs shrink to one space, so "  1.0   beta  "
    // becomes "1.0 beta".
    EXPECT_EQ(theme.info.version, QStringLiteral("1.0 beta"));
    EXPECT_EQ(theme.info.author, QString());
    EXPECT_EQ(theme.info.min_velmor_version, QString());
    // The description keeps its line structure: blanks are tidied within each line, CRLF becomes
    // LF, the empty line in the middle stays and the blank tail is dropped.
    EXPECT_EQ(theme.info.description, QStringLiteral("first line\n\nsecond"));
    EXPECT_EQ(theme.options.backdrop_image, QStringLiteral("images/b.png"));
    // The unknown mode "fit" falls back to tiling without discarding the image path given beside
    // it.
    EXPECT_EQ(theme.options.backdrop_mode, ThemeBackdropMode::Tile);
    EXPECT_EQ(theme.palette.accent, QColor(0xab, 0xcd, 0xef));
    EXPECT_EQ(theme.palette.canvas_backdrop.alpha(), 128);
    // This role is not in the file, so it keeps the value of the dark base.
    EXPECT_EQ(theme.palette.window_bg, dark_palette().window_bg);

    // The version text here has 40 characters; it is cut to 32 without a warning, so the backdrop
    // complaint stands alone.
    const ThemeLoadResult others = load(R"({"base":"dark","backdrop":"x","version":"0123456789012345678901234567890123456789"})");
    ASSERT_TRUE(others.theme.has_value());
    EXPECT_EQ(others.warnings, QStringList{QStringLiteral("\"backdrop\" is not an object (ignored).")});
    EXPECT_EQ(others.theme->info.version.size(), 32);
}

TEST(ThemeFile, WrittenThemeReadsBackUnchanged) {
    // A dark palette is written below under a light base on purpose. If the writer left out a
    // role, the reader would fill it from the light palette and the comparison after reading back
    // would expose it wherever the two palettes differ.
    ThemePalette palette = dark_palette();
    palette.accent = QColor(0xab, 0xcd, 0xef, 0x80);
    palette.window_bg = QColor(1, 2, 3);
    ThemePackageOptions options;
    options.recolor_icons = false;
    options.icon_scaling = ThemeIconScaling::Nearest;
    options.backdrop_image = QStringLiteral("images/back.png");
    options.backdrop_mode = ThemeBackdropMode::Center;
    ThemeInfo info{QStringLiteral("2.1"), QStringLiteral("A. Person"), QStringLiteral("1.20"),
                   QStringLiteral("Line one\n\nLine two")};
    const QByteArray json = serialize_theme_to_json(palette, ColorScheme::Light, QStringLiteral("Mine"), &options, &info);

    const QJsonObject root = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(root.value(QStringLiteral("format")).toInt(), 1);
    EXPECT_EQ(root.value(QStringLiteral("base")).toString(), QStringLiteral("light"));
    const QJsonObject roles = root.value(QStringLiteral("roles")).toObject();
    EXPECT_EQ(roles.size(), 363);
    // Alpha is written as a fourth pair when the colour is translucent; the opaque window_bg keeps
    // the six-digit form.
    EXPECT_EQ(roles.value(QStringLiteral("accent")).toString(), QStringLiteral("#abcdef80"));
    EXPECT_EQ(roles.value(QStringLiteral("window_bg")).toString(), QStringLiteral("#010203"));
    // Every key the writer puts at the top level must be recognised by is_serialized_theme_key.
    // "events" is not among them, although the reader accepts a file that has it.
    for (auto it = root.begin(); it != root.end(); ++it) {
        EXPECT_TRUE(is_serialized_theme_key(it.key())) << it.key().toStdString();
    }
    EXPECT_FALSE(is_serialized_theme_key(QStringLiteral("events")));

    const ThemeLoadResult back = load_theme_from_json(json);
    ASSERT_TRUE(back.theme.has_value()) << back.error.toStdString();
    EXPECT_TRUE(back.warnings.isEmpty());
    for (const ThemePaletteRole& role : theme_palette_roles()) {
        ASSERT_EQ((back.theme->palette.*role.member).rgba(), (palette.*role.member).rgba()) << role.name;
    }
    EXPECT_EQ(back.theme->name, QStringLiteral("Mine"));
    EXPECT_FALSE(back.theme->options.recolor_icons);
    EXPECT_EQ(back.theme->options.icon_scaling, ThemeIconScaling::Nearest);
    EXPECT_EQ(back.theme->options.backdrop_mode, ThemeBackdropMode::Center);
    EXPECT_EQ(back.theme->options.backdrop_image, options.backdrop_image);
    EXPECT_EQ(back.theme->info.description, info.description);
    EXPECT_EQ(back.theme->info.min_velmor_version, info.min_velmor_version);
    // Writing the loaded theme again must give the same bytes, which also covers fields not
    // compared one by one above, such as the version and author.
    EXPECT_EQ(serialize_theme_to_json(back.theme->palette, back.theme->base, back.theme->name, &back.theme->options,
                                      &back.theme->info),
              json);

    // Null options and info leave their keys out altogether, while the name is written even when
    // empty. QJsonObject::keys() returns sorted keys, hence the alphabetical list.
    const QJsonObject bare =
        QJsonDocument::fromJson(serialize_theme_to_json(palette, ColorScheme::Dark, QString(), nullptr, nullptr)).object();
    EXPECT_EQ(bare.keys(), (QStringList{QStringLiteral("base"), QStringLiteral("format"), QStringLiteral("name"),
                                        QStringLiteral("roles")}));
}

TEST(ThemeFile, MinimumVersions) {
    struct Case {
        const char* minimum;
        bool newer;
    };
    // The table below is worked out against this version, so a version change means revisiting its
    // rows too.
    EXPECT_EQ(running_velmor_version(), QStringLiteral("1.55"));
    // Components compare as numbers, not as decimals or text: 1.6 is older than 1.55 because 6 is
    // less than 55, while 1.60 is newer. With equal leading parts an extra component counts, so
    // 1.55.1 is newer than 1.55. An empty minimum asks for nothing.
    for (const Case c : {Case{"", false}, Case{"1.60", true}, Case{"1.6", false}, Case{"2", true}, Case{"1.55", false},
                         Case{"1.55.1", true}, Case{"0.9", false}}) {
        ThemeInfo info;
        info.min_velmor_version = QString::fromLatin1(c.minimum);
        EXPECT_EQ(theme_needs_newer_velmor(info), c.newer) << c.minimum;
    }
}

}  // namespace
}  // namespace velmor::ui
