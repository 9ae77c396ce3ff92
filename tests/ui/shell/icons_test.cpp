// Icons painted on demand and drawn from the built-in artwork: sizes at every
// device pixel ratio, theme colours at paint time, package replacements, the
// short names, letter texts and the glyph family's pixel forms.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>

#include <memory>

#include "support/qt_print.h"
#include "ui/shell/glyph_icons.h"
#include "ui/shell/procedural_icons.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_icons.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {
namespace {

// The theme package, the custom palette and the colour scheme belong to the process, so they are
// put back after each test. There is no SetUp: the first test relies on the process starting in
// the dark scheme.
class Icons : public ::testing::Test {
protected:
    void TearDown() override {
        set_active_theme_assets({});
        clear_active_custom_palette();
        set_active_color_scheme(ColorScheme::Dark);
    }
};

// The square covers the whole 16 by 16 design grid, so the outermost pixels of a rendering show
// whether the grid was scaled to the full size. The colour is given as a palette member, not as a
// value, which lets it be looked up at paint time.
QIcon filled_square_icon() {
    return themed_glyph_icon(QStringLiteral("square"), 16, &ThemePalette::icon_ink,
                             [](QPainter& p, const QColor& color) { p.fillRect(QRectF(0, 0, 16, 16), color); });
}

// The most opaque pixel's colour, ignoring the rest.
QColor strongest(const QImage& image) {
    // Starts at alpha 0 and is replaced only by a strictly higher alpha. A blank image therefore
    // gives alpha 0, which max_alpha relies on, and among equally opaque pixels the first in row
    // order wins. Softened edges have a lower alpha and so do not hide the real ink.
    QColor best(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > best.alpha()) {
                best = c;
            }
        }
    }
    return best;
}

int max_alpha(const QImage& image) { return strongest(image).alpha(); }

// The icon as a widget paints it on a device of that pixel ratio.
QImage painted(const QIcon& icon, QSize logical, double ratio) {
    // Adding 0.5 before the cast rounds to the nearest whole pixel: 15 at ratio 1.5 is 22.5 and
    // becomes 23. The ratio is set before the painter starts, so the icon is painted in logical
    // coordinates.
    QPixmap target(
        QSize(static_cast<int>(logical.width() * ratio + 0.5), static_cast<int>(logical.height() * ratio + 0.5)));
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is converted to an image.
        QPainter painter(&target);
        icon.paint(&painter, QRect(QPoint(0, 0), logical));
    }
    return target.toImage();
}

TEST_F(Icons, PaintedIconsAreMadeAtTheDeviceSizeOfEachRequest) {
    struct Case {
        QSize logical;
        double ratio;
        QSize device;
    };
    // 15 at 1.5 is 22.5 device pixels and rounds up to 23. A ratio of 0 is treated as 1, and a
    // request with no width gives a null pixmap instead of one that is 0 by 16.
    const Case cases[] = {
        {{16, 16}, 2.0, {32, 32}}, {{15, 15}, 1.5, {23, 23}}, {{20, 10}, 1.0, {20, 10}},
        {{16, 16}, 0.0, {16, 16}}, {{0, 16}, 1.0, {0, 0}},
    };
    // One engine finds its drawing by name and the other has a paint function. Both go through the
    // same table, because the size must not depend on where the drawing comes from.
    ProceduralIconEngine named;
    named.name = QStringLiteral("new");
    ProceduralIconEngine drawn;
    drawn.painter = [](QPainter& p, const QColor& color) { p.fillRect(QRectF(0, 0, 32, 32), color); };
    for (ProceduralIconEngine* engine : {&named, &drawn}) {
        for (const Case& c : cases) {
            const QPixmap pixmap = engine->scaledPixmap(c.logical, QIcon::Normal, QIcon::Off, c.ratio);
            EXPECT_EQ(pixmap.size(), c.device) << c.logical.width() << "@" << c.ratio;
            // A null pixmap and the ratio 0 request have no meaningful ratio to compare.
            if (!pixmap.isNull() && c.ratio > 0.0) {
                EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), c.ratio);
            }
        }
    }
    // A non-square request stretches the design grid: the square fills it all.
    const QImage wide = filled_square_icon().pixmap(QSize(20, 10), 1.0).toImage();
    // The grid is stretched by 1.25 across and 0.625 down, so the last pixel is opaque just when
    // both directions are scaled separately. Keeping the proportions would leave part of the width
    // empty.
    EXPECT_EQ(wide.pixelColor(19, 9).alpha(), 255);
    // A widget on a device of ratio 2 gets the glyph painted at its device size.
    EXPECT_EQ(painted(filled_square_icon(), QSize(16, 16), 2.0).pixelColor(31, 31).alpha(), 255);
}

TEST_F(Icons, PaintedIconsTakeTheThemeColourAtEveryPaint) {
    const QIcon icon = filled_square_icon();
    EXPECT_EQ(icon.pixmap(16, 16).toImage().pixelColor(8, 8), dark_palette().icon_ink);
    set_active_color_scheme(ColorScheme::Light);
    // If both schemes had the same ink, the next check would pass even for an icon that kept its
    // old colour.
    ASSERT_NE(dark_palette().icon_ink, light_palette().icon_ink);
    EXPECT_EQ(icon.pixmap(16, 16).toImage().pixelColor(8, 8), light_palette().icon_ink);
    // No role and an invalid fixed colour: the icon ink; a fixed colour stays.
    EXPECT_EQ(strongest(named_glyph_icon(QStringLiteral("new"), QColor()).pixmap(32, 32).toImage()),
              light_palette().icon_ink);
    EXPECT_EQ(strongest(named_glyph_icon(QStringLiteral("new"), QColor(200, 10, 10)).pixmap(32, 32).toImage()),
              QColor(200, 10, 10));
    EXPECT_EQ(icon.name(), QStringLiteral("square"));
}

TEST_F(Icons, OtherModesAreTheStylesLook) {
    const QIcon icon = filled_square_icon();
    const QPixmap normal = icon.pixmap(QSize(16, 16), 1.0, QIcon::Normal);
    QStyleOption option(1, QStyleOption::SO_Default);
    option.palette = QGuiApplication::palette();
    // The expected picture is made by the style from the normal pixmap, so the test follows
    // whatever style is in use and fixes no look of its own for disabled icons.
    const QImage expected = QApplication::style()->generatedIconPixmap(QIcon::Disabled, normal, &option).toImage();
    EXPECT_EQ(icon.pixmap(QSize(16, 16), 1.0, QIcon::Disabled).toImage(), expected);
}

TEST_F(Icons, UnknownNamesShowTheirFirstTwoLetters) {
    // "qz" has no drawing, so its letters are painted instead. An empty name has no letters either
    // and gives a fully transparent picture, not an error.
    const QImage letters = named_glyph_icon(QStringLiteral("qz"), QColor()).pixmap(32, 32).toImage();
    const QImage nothing = named_glyph_icon(QString(), QColor()).pixmap(32, 32).toImage();
    EXPECT_GT(max_alpha(letters), 0);
    EXPECT_EQ(max_alpha(nothing), 0);
    for (const char* name : {"RN", "eye", "eyeOff", "lock", "unlock", "film", "stroke-path", "default"}) {
        EXPECT_GT(max_alpha(named_glyph_icon(QLatin1String(name), QColor()).pixmap(32, 32).toImage()), 0) << name;
    }
}

TEST_F(Icons, LetterIconTexts) {
    struct Case {
        QString in;
        QString out;
    };
    const QString al = QString(QChar(0x0627)) + QChar(0x0644);
    // Text is trimmed, cut to three letters and put in upper case, so " photo " gives PHO. The
    // invisible direction marks around "web" are dropped before letters are counted. A leading
    // Arabic article, alef and lam, is removed from the four-letter word, which leaves two
    // letters, but it stays in the three-letter word, where just one letter would remain.
    const Case cases[] = {
        {QStringLiteral(" photo "), QStringLiteral("PHO")},
        {QStringLiteral("ab"), QStringLiteral("AB")},
        {QString(QChar(0x2067)) + QStringLiteral("web") + QChar(0x2069), QStringLiteral("WEB")},
        {al + QChar(0x0628) + QChar(0x062A), QString(QChar(0x0628)) + QChar(0x062A)},
        {al + QChar(0x0628), al + QChar(0x0628)},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(letter_icon_text(c.in), c.out) << c.in.toStdString();
    }
}

TEST_F(Icons, PlaceholdersBecomeTheThemesIconRoles) {
    // The number of roles is fixed here, so a new role means changing this line too.
    ASSERT_EQ(icon_color_roles().size(), 10u);
    // The first two colours are placeholders for the ink and the accent. The third, #123456, is
    // not one and has to come through unchanged, so artwork can keep colours of its own.
    const QByteArray artwork = R"(<path stroke="#dce2eb" fill="#74c0ff"/><path stroke="#123456"/>)";
    ThemePalette palette = dark_palette();
    palette.icon_ink = QColor(QStringLiteral("#102030"));
    palette.icon_accent = QColor(QStringLiteral("#405060"));
    set_active_custom_palette(palette, ColorScheme::Dark);
    EXPECT_EQ(recolor_icon_svg(artwork),
              QByteArray(R"(<path stroke="#102030" fill="#405060"/><path stroke="#123456"/>)"));
    // The ink now equals its own placeholder, so the stroke looks untouched. The fill must still
    // be replaced, which shows that the roles are handled separately.
    palette.icon_ink = QColor(QStringLiteral("#dce2eb"));
    set_active_custom_palette(palette, ColorScheme::Dark);
    EXPECT_TRUE(recolor_icon_svg(artwork).startsWith(R"(<path stroke="#dce2eb" fill="#405060")"));
    EXPECT_TRUE(themed_icon_svg(QStringLiteral("tool-brush")).contains("#405060"));
    EXPECT_TRUE(themed_icon_svg(QStringLiteral("no-such-icon")).isEmpty());
}

TEST_F(Icons, CurrentColourIsBoundUnlessTheRootSetsItsOwn) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A colour attribute is added to the root when the keyword is used and the root sets no colour
    // itself, either as a style or as an attribute in either kind of quotes. The svgx element must
    // not be taken for the root, and stop-color must not be taken for color. Any capitalisation of
    // the keyword becomes currentColor. Text without the keyword or without an svg element stays
    // as it is.
    const Case cases[] = {
        {R"(<svg viewBox="0 0 4 4"><rect fill="CurrentColor"/></svg>)",
         R"(<svg color="#102030" viewBox="0 0 4 4"><rect fill="currentColor"/></svg>)"},
        {R"(<svg style="color: red"><rect fill="currentcolor"/></svg>)",
         R"(<svg style="color: red"><rect fill="currentColor"/></svg>)"},
        {R"(<svg color='blue'><rect fill="currentColor"/></svg>)",
         R"(<svg color='blue'><rect fill="currentColor"/></svg>)"},
        {R"(<svgx/><svg><rect fill="CURRENTCOLOR"/></svg>)",
         R"(<svgx/><svg color="#102030"><rect fill="currentColor"/></svg>)"},
        {R"(<svg stop-color="red"><rect fill="currentColor"/></svg>)",
         R"(<svg color="#102030" stop-color="red"><rect fill="currentColor"/></svg>)"},
        {R"(<svg><rect fill="red"/></svg>)", R"(<svg><rect fill="red"/></svg>)"},
        {R"(<rect fill="currentColor"/>)", R"(<rect fill="currentColor"/>)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_svg_current_color(c.in, QColor(0x10, 0x20, 0x30)), QByteArray(c.out)) << c.in;
    }
}

TEST_F(Icons, StyleSheetAddressesFollowTheScheme) {
    EXPECT_EQ(themed_icon_url(QStringLiteral("spin-plus")), QStringLiteral(":/velmor/icons/spin-plus.svg"));
    // The light folder is used for spin-plus but not for checkmark, which keeps one address in
    // both schemes. An unknown name also gets the plain address, so a returned address does not
    // prove that the file exists.
    set_active_color_scheme(ColorScheme::Light);
    EXPECT_EQ(themed_icon_url(QStringLiteral("spin-plus")), QStringLiteral(":/velmor/icons/light/spin-plus.svg"));
    EXPECT_EQ(themed_icon_url(QStringLiteral("checkmark")), QStringLiteral(":/velmor/icons/checkmark.svg"));
    EXPECT_EQ(themed_icon_url(QStringLiteral("nothing")), QStringLiteral(":/velmor/icons/nothing.svg"));
}

TEST_F(Icons, EveryThemedIconOffersTheSameFiveSizes) {
    // The list is the same for any of the modes, states and names tried here, even a name without
    // artwork. Code that wants to know whether an icon exists must ask isNull, not look at its
    // sizes.
    const QList<QSize> sizes{{16, 16}, {20, 20}, {24, 24}, {32, 32}, {64, 64}};
    EXPECT_EQ(themed_svg_icon(QStringLiteral("tool-move")).availableSizes(), sizes);
    EXPECT_EQ(themed_svg_icon(QStringLiteral("no-such-icon")).availableSizes(QIcon::Disabled, QIcon::On), sizes);
    EXPECT_TRUE(themed_svg_icon(QStringLiteral("no-such-icon")).isNull());
    EXPECT_TRUE(themed_svg_icon(QStringLiteral("no-such-icon")).pixmap(16, 16).isNull());
}

TEST_F(Icons, AnExistingIconShowsTheLightInkAfterTheSchemeSwitch) {
    const QIcon icon = themed_svg_icon(QStringLiteral("tool-text"));
    // The mask removes the alpha byte. The strongest pixel of a thin shape may still be partly
    // transparent, and only its colour is of interest here.
    EXPECT_EQ(strongest(icon.pixmap(32, 32).toImage()).rgb() & 0xffffff, dark_palette().icon_ink.rgb() & 0xffffff);
    set_active_color_scheme(ColorScheme::Light);
    EXPECT_EQ(strongest(icon.pixmap(32, 32).toImage()).rgb() & 0xffffff, light_palette().icon_ink.rgb() & 0xffffff);
}

TEST_F(Icons, CheckedStateShowsItsOwnArtworkWhenItHasOne) {
    const QIcon mask = themed_svg_icon(QStringLiteral("quick-mask"), QStringLiteral("quick-mask-on"));
    EXPECT_NE(mask.pixmap(QSize(32, 32), 1.0, QIcon::Normal, QIcon::On).toImage(),
              mask.pixmap(QSize(32, 32), 1.0, QIcon::Normal, QIcon::Off).toImage());
    // A missing artwork name for the checked state falls back to the ordinary artwork, so the
    // button does not go blank when it is checked.
    const QIcon missing = themed_svg_icon(QStringLiteral("quick-mask"), QStringLiteral("no-such-icon"));
    EXPECT_EQ(missing.pixmap(QSize(32, 32), 1.0, QIcon::Normal, QIcon::On).toImage(),
              missing.pixmap(QSize(32, 32), 1.0, QIcon::Normal, QIcon::Off).toImage());
}

// Builds a theme package that replaces a single icon. In the initialisers used below, the first
// member holds SVG bytes and the second a bitmap; leaving one empty means that kind is not
// supplied.
std::shared_ptr<ThemeAssets> package_with(const QString& stem, const ThemeIcon& icon, bool nearest = false) {
    auto assets = std::make_shared<ThemeAssets>();
    assets->icons.insert(stem, icon);
    assets->options.icon_scaling = nearest ? ThemeIconScaling::Nearest : ThemeIconScaling::Smooth;
    return assets;
}

TEST_F(Icons, PackageBitmapsAreFittedToTheDeviceSize) {
    QImage checker(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            checker.setPixelColor(x, y, (x + y) % 2 == 0 ? QColor(Qt::red) : QColor(Qt::blue));
        }
    }
    set_active_theme_assets(package_with(QStringLiteral("tool-brush"), {{}, checker, {}}, true));
    // At ratio 2 each source pixel becomes a 2 by 2 block. Device pixel (1,1) still belongs to the
    // red source pixel (0,0), and (2,0) is the first of the blue source pixel (1,0). Smooth
    // scaling would mix the two colours at these places.
    const QImage hard_image = painted(themed_svg_icon(QStringLiteral("tool-brush")), QSize(16, 16), 2.0);
    EXPECT_EQ(hard_image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(hard_image.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(hard_image.pixelColor(2, 0), QColor(Qt::blue));

    QImage wide(32, 16, QImage::Format_ARGB32);
    wide.fill(Qt::green);
    set_active_theme_assets(package_with(QStringLiteral("tool-brush"), {{}, wide, {}}));
    // The bitmap is twice as wide as high and keeps its proportions inside the square: it fills
    // rows 8 to 23, and the 8 rows above and below stay clear. Rows 4 and 27 lie in those empty
    // bands.
    const QImage shown = themed_svg_icon(QStringLiteral("tool-brush")).pixmap(QSize(32, 32), 1.0).toImage();
    EXPECT_EQ(shown.pixelColor(16, 4).alpha(), 0);
    EXPECT_EQ(shown.pixelColor(16, 16), QColor(Qt::green));
    EXPECT_EQ(shown.pixelColor(16, 27).alpha(), 0);
}

TEST_F(Icons, PackageSvgsBindCurrentColourAndBadOnesFallBack) {
    const QByteArray current =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4">)"
        R"(<rect width="4" height="4" fill="CurrentColor"/></svg>)";
    const QByteArray own =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4" style="color:#00ff00">)"
        R"(<rect width="4" height="4" fill="currentColor"/></svg>)";
    set_active_theme_assets(package_with(QStringLiteral("tool-brush"), {current, {}, {}}));
    EXPECT_EQ(themed_svg_icon(QStringLiteral("tool-brush")).pixmap(16, 16).toImage().pixelColor(8, 8),
              theme().icon_ink);
    set_active_theme_assets(package_with(QStringLiteral("tool-brush"), {own, {}, {}}));
    EXPECT_EQ(themed_svg_icon(QStringLiteral("tool-brush")).pixmap(16, 16).toImage().pixelColor(8, 8),
              QColor(0, 255, 0));
    // The comparison picture is rendered at once, while no package is active. The broken package
    // is installed afterwards, so the two pictures come from different states.
    const QImage builtin = [] {
        set_active_theme_assets({});
        return themed_svg_icon(QStringLiteral("tool-brush")).pixmap(16, 16).toImage();
    }();
    set_active_theme_assets(package_with(QStringLiteral("tool-brush"), {"<svg", {}, {}}));
    EXPECT_EQ(themed_svg_icon(QStringLiteral("tool-brush")).pixmap(16, 16).toImage(), builtin);
}

TEST_F(Icons, ShortNamesPickTheArtworkOrThePaintedGlyph) {
    // Short names are matched with their capitals: RN stands for rename, while rn is unknown and
    // comes back as it is.
    EXPECT_EQ(resource_icon_key(QStringLiteral("RN")), QStringLiteral("rename"));
    EXPECT_EQ(resource_icon_key(QStringLiteral("8BF")), QStringLiteral("plugin"));
    EXPECT_EQ(resource_icon_key(QStringLiteral("rn")), QStringLiteral("rn"));
    EXPECT_EQ(simple_icon(QStringLiteral("RN"), QColor(Qt::red)).name(), QStringLiteral("rename"));
    EXPECT_EQ(simple_icon(QStringLiteral("zoomIn")).name(), QStringLiteral("zoom-in"));
    // No artwork: the painted glyph under the name itself, in the colour given.
    const QIcon eye = simple_icon(QStringLiteral("eye"), QColor(Qt::red));
    EXPECT_EQ(eye.name(), QStringLiteral("eye"));
    EXPECT_EQ(strongest(eye.pixmap(32, 32).toImage()), QColor(Qt::red));
    EXPECT_EQ(strongest(simple_icon(QStringLiteral("eyeOff"), &ThemePalette::icon_danger).pixmap(32, 32).toImage()),
              theme().icon_danger);
    // The two stems differ in whether a theme package may replace them, so having built-in artwork
    // is not enough to be overridable.
    EXPECT_FALSE(overridable_icon_stems().contains(QStringLiteral("checkmark")));
    EXPECT_TRUE(overridable_icon_stems().contains(QStringLiteral("rename")));
}

TEST(IconArtwork, EveryBuiltInFileIsWellFormedUsesThePlaceholdersAndRendersAlike) {
    const QStringList stems = builtin_icon_stems();
    // Adding or removing an artwork file means updating this number.
    ASSERT_EQ(stems.size(), 152);
    // Artwork in these two lists may hold colours outside the placeholder table. It is still
    // checked for well-formed XML and for its shape.
    QStringList literal = literal_color_icon_names() + stylesheet_referenced_icon_names();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    static const QRegularExpression colour(QStringLiteral("#[0-9a-fA-F]{3,8}\\b"));
    for (const QString& stem : stems) {
        SCOPED_TRACE(stem.toStdString());
        const QByteArray svg = builtin_icon_svg(stem);
        const QString path = folder.filePath(stem + QStringLiteral(".svg"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(svg);
        // Closing writes out the buffered bytes; without it the programs started below could read
        // an incomplete file.
        file.close();
        // Both xmllint and rsvg-convert have to be installed, as a program that cannot be started
        // makes the test fail instead of skipping it.
        EXPECT_EQ(QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}), 0);
        if (!literal.contains(stem)) {
            for (auto it = colour.globalMatch(QString::fromLatin1(svg)); it.hasNext();) {
                const QString found = it.next().captured(0);
                bool listed = false;
                for (const IconColorRole& row : icon_color_roles()) {
                    // The comparison is exact, capitals included, so artwork has to spell a
                    // placeholder the way the table does.
                    listed = listed || found == QLatin1String(row.placeholder);
                }
                EXPECT_TRUE(listed) << found.toStdString();
            }
        }
        QProcess rsvg;
        rsvg.start(QStringLiteral("rsvg-convert"),
                   {QStringLiteral("-w"), QStringLiteral("32"), QStringLiteral("-h"), QStringLiteral("32"), path});
        ASSERT_TRUE(rsvg.waitForFinished(30000));
        QImage theirs = QImage::fromData(rsvg.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(theirs.size(), QSize(32, 32));
        // Coverage is compared: the recolouring changes colours, not shapes.
        const QImage ours = themed_svg_icon(stem).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        double difference = 0.0;
        int covered = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QColor a = ours.pixelColor(x, y);
                const QColor b = theirs.pixelColor(x, y);
                // Adds up the difference in alpha and ignores colour. The mean over 1024 pixels
                // must stay below 6, a total below 6144: 24 completely wrong pixels at 255 each
                // make 6120 and pass, 25 make 6375 and fail. Small differences in edge smoothing
                // are therefore allowed, a missing part is not.
                difference += std::abs(a.alpha() - b.alpha());
                covered += b.alpha() > 0 ? 1 : 0;
            }
        }
        // Two blank pictures would agree perfectly, so the reference must show something.
        EXPECT_GT(covered, 0);
        EXPECT_LT(difference / (32 * 32), 6.0);
    }
}

// The first row the glyph paints in its middle column, in device pixels.
int first_painted_row(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(image.width() / 2, y).alpha() > 0) {
            return y;
        }
    }
    // No expected row is negative, so an empty column always fails the comparison in the test
    // below.
    return -1;
}

TEST_F(Icons, LockGlyphsUseTheLargeFormFromSixteenLogicalPixels) {
    struct Case {
        int side;
        double ratio;
        bool large;
    };
    // The logical size decides, not the number of device pixels: 14 at ratio 2 has 28 device
    // pixels and still uses the small form, while 16 at ratio 1 uses the large one.
    const Case cases[] = {{16, 1.0, true},  {16, 1.5, true},  {16, 2.0, true}, {24, 2.0, true},
                          {14, 1.0, false}, {14, 1.5, false}, {14, 2.0, false}};
    const QIcon transparent = layer_lock_icon(QStringLiteral("transparent"), &ThemePalette::icon_ink);
    for (const Case& c : cases) {
        const QImage image = painted(transparent, QSize(c.side, c.side), c.ratio);
        // The unit is a sixteenth of the device width. The large form starts one unit down and the
        // small form two: 16 at 1.5 is 24 pixels wide, so 1.5 rounds to row 2, and 14 at 2.0 is 28
        // wide, so 3.5 rounds to row 4.
        const double u = image.width() / 16.0;
        const int expected = static_cast<int>(std::lround((c.large ? 1 : 2) * u));
        EXPECT_EQ(first_painted_row(image), expected) << c.side << "@" << c.ratio;
    }
    for (const char* kind : {"all", "transparent", "pixels", "position", "autonest"}) {
        const QIcon icon = layer_lock_icon(QLatin1String(kind), &ThemePalette::icon_ink);
        EXPECT_EQ(icon.name(), QStringLiteral("layer-lock-") + QLatin1String(kind));
        for (const double ratio : {1.0, 2.0}) {
            EXPECT_EQ(max_alpha(painted(icon, QSize(16, 16), ratio)), 255) << kind;
            EXPECT_EQ(max_alpha(painted(icon, QSize(14, 14), ratio)), 255) << kind;
        }
    }
}

TEST_F(Icons, HalfTransparentLockGlyphsShowNoDoubledOverlaps) {
    ThemePalette palette = dark_palette();
    // Painting one half-transparent shape over another would raise the alpha to about 192 where
    // they overlap. A maximum of exactly 128 shows that the glyph is laid down with the ink's
    // alpha once.
    palette.icon_ink.setAlpha(128);
    set_active_custom_palette(palette, ColorScheme::Dark);
    for (const char* kind : {"all", "transparent", "position", "autonest", "pixels"}) {
        const QImage image = painted(layer_lock_icon(QLatin1String(kind), &ThemePalette::icon_ink), QSize(16, 16), 2.0);
        EXPECT_EQ(max_alpha(image), 128) << kind;
    }
}

TEST_F(Icons, LockGlyphsSitInTheCentredSquareOfAWideRequest) {
    const QImage image =
        layer_lock_icon(QStringLiteral("transparent"), &ThemePalette::icon_ink).pixmap(QSize(24, 16), 1.0).toImage();
    for (int y = 0; y < 16; ++y) {
        // The square is 16 wide and starts at column 4, so it covers columns 4 to 19. Columns 3
        // and 20 are its direct neighbours and would catch a shift by a single pixel.
        for (const int x : {0, 3, 20, 23}) {
            EXPECT_EQ(image.pixelColor(x, y).alpha(), 0) << x << "," << y;
        }
    }
    EXPECT_GT(image.pixelColor(5, 1).alpha(), 0);
}

QImage at_22(const QIcon& icon, double ratio = 1.0) { return painted(icon, QSize(22, 22), ratio); }

TEST_F(Icons, AlignAndDistributeGlyphsMirrorAndTranspose) {
    // The left form is the reference. Right is its horizontal mirror image, top is left with x and
    // y swapped by the transform, and bottom is top turned upside down. Equality is exact, so a
    // change to one form has to be made in the others as well.
    for (const double ratio : {1.0, 2.0}) {
        EXPECT_EQ(at_22(align_edge_icon(AlignEdge::right), ratio),
                  at_22(align_edge_icon(AlignEdge::left), ratio).mirrored(true, false));
        EXPECT_EQ(at_22(align_edge_icon(AlignEdge::bottom), ratio),
                  at_22(align_edge_icon(AlignEdge::top), ratio).mirrored(false, true));
        EXPECT_EQ(at_22(align_edge_icon(AlignEdge::top), ratio),
                  at_22(align_edge_icon(AlignEdge::left), ratio).transformed(QTransform(0, 1, 1, 0, 0, 0)));
        EXPECT_EQ(at_22(distribute_mode_icon(DistributeMode::right), ratio),
                  at_22(distribute_mode_icon(DistributeMode::left), ratio).mirrored(true, false));
    }
    // Pixel-grid glyphs paint whole device pixels only.
    const QImage crisp = at_22(align_edge_icon(AlignEdge::left), 1.5);
    // Ratio 1.5 makes the picture 33 pixels wide, where edges could land between two pixels. An
    // edge that was not moved onto the pixel grid would show as an alpha between 0 and 255.
    for (int y = 0; y < crisp.height(); ++y) {
        for (int x = 0; x < crisp.width(); ++x) {
            const int alpha = crisp.pixelColor(x, y).alpha();
            EXPECT_TRUE(alpha == 0 || alpha == 255) << x << "," << y;
        }
    }
}

TEST_F(Icons, GlyphFamilyNamesAndDrawings) {
    // When both flags are set, centring wins over right alignment, in the name as well as in the
    // drawing. The second number in the name is the flag passed as the last argument.
    EXPECT_EQ(text_alignment_icon(Qt::AlignHCenter | Qt::AlignRight, false).name(), QStringLiteral("text-align-1-0"));
    EXPECT_EQ(at_22(text_alignment_icon(Qt::AlignHCenter | Qt::AlignRight, false)),
              at_22(text_alignment_icon(Qt::AlignHCenter, false)));
    EXPECT_EQ(text_alignment_icon(Qt::AlignJustify, true).name(), QStringLiteral("text-align-3-1"));
    EXPECT_EQ(up_direction_arrow_icon(2).name(), QStringLiteral("up-direction-2"));
    // Values outside the known range still draw something: direction 7 looks like 0 and character
    // style 99 like 7. An unknown window button name, by contrast, stays blank.
    EXPECT_EQ(at_22(up_direction_arrow_icon(7)), at_22(up_direction_arrow_icon(0)));
    EXPECT_EQ(at_22(text_character_style_icon(99)), at_22(text_character_style_icon(7)));
    EXPECT_EQ(max_alpha(at_22(window_chrome_icon(QStringLiteral("other")))), 0);
    const QList<QIcon> drawn{info_mark_icon(),
                             layer_filter_icon(),
                             layer_filter_clear_icon(),
                             window_chrome_icon(QStringLiteral("close")),
                             canvas_anchor_icon(CanvasAnchor::center),
                             canvas_anchor_icon(CanvasAnchor::bottom_right),
                             line_arrowhead_icon(true),
                             line_arrowhead_icon(false),
                             text_flow_toggle_icon(true),
                             text_flow_toggle_icon(false)};
    for (const QIcon& icon : drawn) {
        EXPECT_GT(max_alpha(at_22(icon)), 0) << icon.name().toStdString();
    }
    for (int style = 0; style <= 15; ++style) {
        EXPECT_GT(max_alpha(at_22(text_character_style_icon(style))), 0) << style;
    }
    // Antialiasing samples are not symmetric, so the mirror holds within a few levels.
    const QImage start = at_22(line_arrowhead_icon(false));
    const QImage end = at_22(line_arrowhead_icon(true)).mirrored(true, false);
    // Holds the largest alpha difference found at any one pixel, not a mean, so a single misplaced
    // pixel is enough to fail the limit of 48.
    int worst = 0;
    for (int y = 0; y < 22; ++y) {
        for (int x = 0; x < 22; ++x) {
            worst = std::max(worst, std::abs(start.pixelColor(x, y).alpha() - end.pixelColor(x, y).alpha()));
        }
    }
    EXPECT_LT(worst, 48);
}

TEST_F(Icons, TheApplicationIconIsTheBrandingArtwork) {
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/velmor/branding/logo.svg")) || !velmor_app_icon().isNull());
    // An icon can be non-null and still have no picture to give, for example when its file cannot
    // be read, so the pixmap is checked too.
    EXPECT_FALSE(velmor_app_icon().pixmap(32, 32).isNull());
}

}  // namespace
}  // namespace velmor::ui
