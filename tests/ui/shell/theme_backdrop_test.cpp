// The package backdrop behind surfaces and the per-user PNG cache that hands
// theme pictures to style sheets: one private folder of this user, never
// reached through a link, pruned without following links.

#include "ui/shell/theme_backdrop.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <sys/stat.h>
#include <utime.h>

#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/theme_package_fixture.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_icons.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {
namespace {

// `lstat` describes a link itself, not what it points to. The mask keeps the permission bits
// together with the set-id and sticky bits, and a path that cannot be read gives 0, which matches
// no expected mode.
[[nodiscard]] mode_t mode_of(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets access and modification time to the given number of days ago, at 86400 seconds a day.
// `lutimes` changes a link itself, so a link can be aged without touching its target.
void set_age_days(const QString& path, int days) {
    const time_t when = time(nullptr) - static_cast<time_t>(days) * 86400;
    const struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::lutimes(QFile::encodeName(path).constData(), times), 0);
}

[[nodiscard]] QImage solid(QColor color, int side = 4) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// The cache lives under a private XDG cache home for each test.
class ThemeImageCache : public ::testing::Test {
protected:
    ThemeImageCache()
        : cache_home_(cache_root_.path().toUtf8()), env_("XDG_CACHE_HOME", cache_home_.constData()) {
        // The limit is shared by the whole process and one test lowers it to 10, so it is raised
        // again before each test.
        set_theme_cache_session_limit_for_testing(67108864);
    }
    [[nodiscard]] QString folder() const { return theme_cache_directory().absolutePath(); }

    // The order of these three members matters: the folder must exist before its path is taken,
    // and the path before the variable is set from it. Destruction runs the other way, so the
    // variable is dealt with before the folder is deleted.
    QTemporaryDir cache_root_;
    QByteArray cache_home_;
    test::ScopedEnv env_;
};

TEST_F(ThemeImageCache, ThePictureIsWrittenOnceInAPrivateFolderOfTheUser) {
    EXPECT_TRUE(folder().startsWith(cache_root_.path()));
    EXPECT_TRUE(folder().endsWith(QStringLiteral("/theme-cache")));
    const QString first = theme_cache_png_url(solid(Qt::red), QStringLiteral("gutter"));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(mode_of(folder()), 0700U);
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QStringLiteral("gutter-")));
    // Between the prefix and the extension stand exactly 20 characters, so a name with the prefix
    // `gutter` has 7 + 20 + 4 = 31.
    EXPECT_EQ(QFileInfo(first).fileName().size(), QStringLiteral("gutter-.png").size() + 20);
    // The file is made to look three days old so that the next request can be seen to renew its
    // time. Without that renewal, pruning by age would delete pictures still in use.
    set_age_days(first, 3);
    const QString second = theme_cache_png_url(solid(Qt::red), QStringLiteral("gutter"));
    EXPECT_EQ(second, first);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 1);
    // A time less than one day old shows that the reuse touched the file, although no second file
    // was written.
    EXPECT_GT(QFileInfo(first).lastModified(), QDateTime::currentDateTime().addDays(-1));
    EXPECT_EQ(QImage(first).pixelColor(0, 0), QColor(Qt::red));
    // A null image has nothing to store, so the answer is an empty path.
    EXPECT_TRUE(theme_cache_png_url(QImage(), QStringLiteral("gutter")).isEmpty());

    // A looser folder of this user is made private again.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    // Blue has not been stored yet, so this request has to write a file, and the folder's mode
    // must be put right on the way.
    EXPECT_FALSE(theme_cache_png_url(solid(Qt::blue), QStringLiteral("gutter")).isEmpty());
    EXPECT_EQ(mode_of(folder()), 0700U);
}

TEST_F(ThemeImageCache, TheBudgetRefusesNewPicturesButStillServesKeptOnes) {
    const QString kept = theme_cache_png_url(solid(Qt::green), QStringLiteral("p"));
    ASSERT_FALSE(kept.isEmpty());
    // With the limit at 10 a new colour gets no file. Green is already on disk, costs nothing more
    // and keeps its path.
    set_theme_cache_session_limit_for_testing(10);
    EXPECT_TRUE(theme_cache_png_url(solid(Qt::yellow), QStringLiteral("p")).isEmpty());
    EXPECT_EQ(theme_cache_png_url(solid(Qt::green), QStringLiteral("p")), kept);
}

TEST_F(ThemeImageCache, ALinkInPlaceOfTheFolderIsRefused) {
    QTemporaryDir victim;
    test::write_package_file(QDir(victim.path()), QStringLiteral("holiday.png"), test::png_bytes(2, 2));
    // At 30 days old this picture would be a sure candidate for pruning if the link were followed.
    set_age_days(QDir(victim.path()).filePath(QStringLiteral("holiday.png")), 30);
    // The parent folders must exist before the link can be made, while the cache folder itself
    // must not, because the link takes its place.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder()).absolutePath()));
    ASSERT_TRUE(QFile::link(victim.path(), folder()));
    EXPECT_TRUE(theme_cache_png_url(solid(Qt::red), QStringLiteral("gutter")).isEmpty());
    // With the present moment as the cut-off, age protects nothing here; the count is 0 because
    // the folder is a link.
    EXPECT_EQ(prune_theme_cache(QDateTime::currentDateTime()), 0);
    EXPECT_TRUE(QFile::exists(QDir(victim.path()).filePath(QStringLiteral("holiday.png"))));
    // One file, as before: the refused request did not write its picture through the link either.
    EXPECT_EQ(QDir(victim.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(ThemeImageCache, PruningDeletesOldPicturesAndLeavesLinkTargetsAlone) {
    // Storing a picture first lets the cache create its own folder, into which the test then puts
    // further files.
    ASSERT_FALSE(theme_cache_png_url(solid(Qt::red), QStringLiteral("a")).isEmpty());
    const QDir cache(folder());
    QTemporaryDir victim;
    const QString target = QDir(victim.path()).filePath(QStringLiteral("holiday.png"));
    test::write_package_file(QDir(victim.path()), QStringLiteral("holiday.png"), test::png_bytes(2, 2));
    set_age_days(target, 30);
    ASSERT_TRUE(QFile::link(target, cache.filePath(QStringLiteral("link.png"))));
    // Ages the link as well as its target, so that neither survives merely by being recent.
    set_age_days(cache.filePath(QStringLiteral("link.png")), 30);
    // The content is not a real PNG, so the deletion of this file shows that name and age decide,
    // not the content.
    test::write_package_file(cache, QStringLiteral("old.png"), "x");
    test::write_package_file(cache, QStringLiteral("recent.png"), "x");
    test::write_package_file(cache, QStringLiteral("old.txt"), "x");
    set_age_days(cache.filePath(QStringLiteral("old.png")), 8);
    set_age_days(cache.filePath(QStringLiteral("recent.png")), 6);
    set_age_days(cache.filePath(QStringLiteral("old.txt")), 8);

    // With a cut-off of seven days just `old.png` goes. `recent.png` is six days old, `old.txt`
    // has another extension, `link.png` is a link and the red picture is new.
    EXPECT_EQ(prune_theme_cache(QDateTime::currentDateTime().addDays(-7)), 1);
    EXPECT_FALSE(QFile::exists(cache.filePath(QStringLiteral("old.png"))));
    EXPECT_TRUE(QFile::exists(cache.filePath(QStringLiteral("recent.png"))));
    EXPECT_TRUE(QFile::exists(cache.filePath(QStringLiteral("old.txt"))));
    EXPECT_TRUE(QFileInfo(cache.filePath(QStringLiteral("link.png"))).isSymLink());
    EXPECT_TRUE(QFile::exists(target));
}

// Does not use the fixture, because each case needs a cache home with a name of its own.
TEST(ThemeImageCacheQuoting, PathsWithOtherCharactersAreQuotedAndAtSignsRefused) {
    struct Case {
        const char* home;
        bool quoted;
        bool refused;
    };
    for (const Case c : {Case{"with space", true, false}, Case{"mail@host", false, true}, Case{"plain", false, false}}) {
        QTemporaryDir root;
        const QString home = QDir(root.path()).filePath(QString::fromUtf8(c.home));
        const QByteArray native = home.toUtf8();
        const test::ScopedEnv env("XDG_CACHE_HOME", native.constData());
        set_theme_cache_session_limit_for_testing(67108864);
        const QString url = theme_cache_png_url(solid(Qt::cyan), QStringLiteral("q"));
        // A path with an at sign gives no address at all, while a space is solved by putting the
        // path in quotes.
        EXPECT_EQ(url.isEmpty(), c.refused) << c.home;
        if (!c.refused) {
            EXPECT_EQ(url.startsWith(QLatin1Char('"')) && url.endsWith(QLatin1Char('"')), c.quoted) << c.home;
        }
    }
}

class ThemeBackdropPainting : public ::testing::Test {
protected:
    // The assets and the palette belong to the whole process, so they are cleared here to give the
    // next test the built-in look.
    ~ThemeBackdropPainting() override {
        set_active_theme_assets({});
        clear_active_custom_palette();
    }
    // Installs the assets before the palette, so the new generation that the palette call begins
    // already has the backdrop in place.
    void activate(ThemeBackdropMode mode, const QImage& backdrop) {
        auto assets = std::make_shared<ThemeAssets>();
        assets->options.backdrop_mode = mode;
        assets->backdrop = backdrop;
        set_active_theme_assets(std::move(assets));
        // A new generation, as every theme change makes.
        set_active_custom_palette(dark_palette(), ColorScheme::Dark);
    }
};

TEST_F(ThemeBackdropPainting, EachModePlacesTheBackdropOverTheFill) {
    QImage backdrop(4, 2, QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(Qt::red);
    // The single blue pixel marks the picture's top left corner, so its position on the surface
    // shows where a copy begins.
    backdrop.setPixelColor(0, 0, Qt::blue);
    QWidget widget;
    widget.resize(10, 6);
    const auto paint = [&widget] {
        QImage surface(10, 6, QImage::Format_ARGB32_Premultiplied);
        // Black is neither the fill nor a backdrop colour, so a green pixel proves that the call
        // painted the fill itself.
        surface.fill(Qt::black);
        QPainter painter(&surface);
        EXPECT_TRUE(paint_theme_backdrop(painter, QRect(0, 0, 10, 6), &widget, Qt::green));
        // Painting must be finished before the image is returned, because the painter would
        // otherwise still be active on it.
        painter.end();
        return surface;
    };
    activate(ThemeBackdropMode::Tile, backdrop);
    const QImage tiled = paint();
    EXPECT_EQ(tiled.pixelColor(0, 0), QColor(Qt::blue));
    // Copies repeat every 4 pixels across and 2 down, so a second one starts at (4, 2). The point
    // (5, 3) is then its pixel (1, 1), which is red.
    EXPECT_EQ(tiled.pixelColor(4, 2), QColor(Qt::blue));
    EXPECT_EQ(tiled.pixelColor(5, 3), QColor(Qt::red));

    activate(ThemeBackdropMode::Center, backdrop);
    const QImage centred = paint();
    // The picture starts at (10 - 4) / 2 = 3 across and (6 - 2) / 2 = 2 down; the corner outside
    // it shows the fill.
    EXPECT_EQ(centred.pixelColor(3, 2), QColor(Qt::blue));
    EXPECT_EQ(centred.pixelColor(0, 0), QColor(Qt::green));

    activate(ThemeBackdropMode::Stretch, backdrop);
    const QImage stretched = paint();
    EXPECT_EQ(stretched.pixelColor(9, 5), QColor(Qt::red));
    // Asks merely that the fill is covered, because smooth scaling may mix the blue corner with
    // the red around it.
    EXPECT_NE(stretched.pixelColor(0, 0), QColor(Qt::green));

    set_active_theme_assets({});
    QImage surface(2, 2, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&surface);
    // Without assets the function returns false, which tells the caller that it painted no
    // backdrop.
    EXPECT_FALSE(paint_theme_backdrop(painter, QRect(0, 0, 2, 2), &widget, Qt::green));
    EXPECT_FALSE(theme_backdrop_active());
}

TEST_F(ThemeBackdropPainting, StretchKeepsAtMostFourScaledSizes) {
    activate(ThemeBackdropMode::Stretch, solid(Qt::red, 8));
    QWidget widget;
    QImage surface(64, 64, QImage::Format_ARGB32_Premultiplied);
    int most = 0;
    // Sides 10 to 15 are six different sizes, two more than may be kept at the same time.
    for (int side = 10; side < 16; ++side) {
        widget.resize(side, side);
        QPainter painter(&surface);
        paint_theme_backdrop(painter, QRect(0, 0, side, side), &widget, Qt::black);
        // The highest count seen is kept, because the number may fall again when older sizes are
        // dropped. It must reach 4 and never pass it.
        most = std::max(most, theme_backdrop_scaled_count_for_testing());
    }
    EXPECT_EQ(most, 4);
}

TEST_F(ThemeBackdropPainting, TheGutterFollowsTheCustomTrackColour) {
    QTemporaryDir cache;
    const QByteArray home = cache.path().toUtf8();
    // The gutter is a picture file in the cache, so this test needs a private cache home as well.
    const test::ScopedEnv env("XDG_CACHE_HOME", home.constData());
    set_theme_cache_session_limit_for_testing(67108864);
    clear_active_custom_palette();
    EXPECT_TRUE(themed_scroll_gutter_url().isEmpty());
    set_active_custom_palette(dark_palette(), ColorScheme::Dark);
    // A custom palette alone is not enough: while the track has the dark palette's own colour, no
    // picture is made.
    EXPECT_TRUE(themed_scroll_gutter_url().isEmpty());
    ThemePalette palette = dark_palette();
    palette.canvas_scrollbar_track = QColor(20, 30, 40);
    set_active_custom_palette(palette, ColorScheme::Dark);
    const QString url = themed_scroll_gutter_url();
    ASSERT_FALSE(url.isEmpty());
    const QImage gutter(url);
    ASSERT_EQ(gutter.size(), QSize(2, 2));
    // The picture is a 2 by 2 checkerboard. One diagonal has the track colour with 14 added to
    // each channel, (20, 30, 40) becoming (34, 44, 54), and the other has the track colour itself.
    EXPECT_EQ(gutter.pixelColor(0, 0), QColor(34, 44, 54));
    EXPECT_EQ(gutter.pixelColor(1, 0), QColor(20, 30, 40));
    EXPECT_EQ(gutter.pixelColor(1, 1), QColor(34, 44, 54));
    // Style sheets asking for the gutter icon get the picture.
    EXPECT_EQ(themed_icon_url(QStringLiteral("scroll-dither")), url);
    // Without a custom palette the same icon name leads back to the built-in resource.
    clear_active_custom_palette();
    EXPECT_EQ(themed_icon_url(QStringLiteral("scroll-dither")), QStringLiteral(":/velmor/icons/scroll-dither.svg"));
}

}  // namespace
}  // namespace velmor::ui
