/*
 * Covers how a theme id turns into a path and then into a loaded theme. Plain ids name files,
 * archives or package folders in the user's theme folder, while the "bundled:" prefix selects the
 * built-in ones. The tests build temporary folders and point environment variables at them, so the
 * code under test looks there instead of in its usual places. Loading is checked in two forms,
 * full and summary, and ids that could lead outside the folder must be refused.
 */
#include "ui/shell/theme_ids.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "ui/shell/theme_assets.h"

namespace velmor::ui {
namespace {

// ASSERT_TRUE returns from this helper alone, which is why it returns void: a failed open marks
// the test as failed, but the caller carries on. The QFile closes as it goes out of scope, so the
// bytes are on disk before the next step reads them.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

TEST(ThemeIds, UserFolderListsFilesArchivesAndPackageFolders) {
    QTemporaryDir folder;
    const QDir dir(folder.path());
    write_file(dir.filePath(QStringLiteral("beta.velmortheme")), R"({"base":"dark"})");
    write_file(dir.filePath(QStringLiteral("Alpha.zip")), "PK");
    // A .json file at the top level is not a theme id; the name theme.json counts inside a package
    // folder.
    write_file(dir.filePath(QStringLiteral("other.json")), "{}");
    // The content is a valid theme, so the leading dot alone keeps it out of the list.
    write_file(dir.filePath(QStringLiteral(".hidden.velmortheme")), R"({"base":"dark"})");
    write_file(dir.filePath(QStringLiteral("CAPS.VELMORTHEME")), R"({"base":"dark"})");
    ASSERT_TRUE(dir.mkpath(QStringLiteral("gamma")));
    // This folder stays empty. Without a theme.json it is no package, so it must be missing from
    // the ids below.
    ASSERT_TRUE(dir.mkpath(QStringLiteral("delta")));
    write_file(dir.filePath(QStringLiteral("gamma/theme.json")), R"({"base":"dark"})");
    // Kept in a named variable because constData() points into it; a temporary would be gone by
    // the next statement.
    const QByteArray themes_dir = folder.path().toUtf8();
    const test::ScopedEnv env("VELMOR_THEMES_DIR", themes_dir.constData());

    EXPECT_EQ(user_themes_directory(), QDir(folder.path()).absolutePath());
    // The order ignores case: beta comes before CAPS, whereas plain byte order would put all
    // capitals first. The suffix is matched without regard to case too, and the id keeps the
    // spelling found on disk.
    EXPECT_EQ(user_theme_ids(), (QStringList{QStringLiteral("Alpha.zip"), QStringLiteral("beta.velmortheme"),
                                             QStringLiteral("CAPS.VELMORTHEME"), QStringLiteral("gamma")}));
    EXPECT_TRUE(is_theme_package_directory_id(QStringLiteral("gamma")));
    EXPECT_FALSE(is_theme_package_directory_id(QStringLiteral("beta.velmortheme")));
    EXPECT_FALSE(is_theme_package_directory_id(QString()));
    EXPECT_EQ(theme_file_path_for_id(QStringLiteral("beta.velmortheme")), dir.filePath(QStringLiteral("beta.velmortheme")));
}

TEST(ThemeIds, LoadingByIdReadsFilesAndRefusesWhatItCannotRead) {
    QTemporaryDir outer;
    // The theme folder sits one level inside the temporary one, so that "../escape.velmortheme"
    // names a file that really exists. Its refusal then comes from the form of the id and not from
    // a missing file.
    const QDir dir(outer.filePath(QStringLiteral("themes")));
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    write_file(dir.filePath(QStringLiteral("mine.velmortheme")),
               R"({"base":"light","name":"Mine","roles":{"accent":"#102030","nosuch":"#000000"}})");
    // One byte over the limit, the smallest size that must be refused. The size error also has to
    // win over any complaint about the content, which is nothing but spaces.
    write_file(dir.filePath(QStringLiteral("huge.velmortheme")), QByteArray(kThemeFileMaxBytes + 1, ' '));
    // Two bytes are far too short for a zip archive, so this file can be opened but not unpacked
    // and gets an error of its own.
    write_file(dir.filePath(QStringLiteral("pack.zip")), "PK");
    ASSERT_TRUE(dir.mkpath(QStringLiteral("folder")));
    write_file(dir.filePath(QStringLiteral("folder/theme.json")), R"({"base":"dark"})");
    write_file(outer.filePath(QStringLiteral("escape.velmortheme")), R"({"base":"dark"})");
    const QByteArray themes_dir = dir.path().toUtf8();
    const test::ScopedEnv env("VELMOR_THEMES_DIR", themes_dir.constData());

    const ThemeLoadResult mine = load_theme_by_id(QStringLiteral("mine.velmortheme"));
    ASSERT_TRUE(mine.theme.has_value()) << mine.error.toStdString();
    EXPECT_EQ(mine.theme->name, QStringLiteral("Mine"));
    EXPECT_EQ(mine.theme->palette.accent, QColor(0x10, 0x20, 0x30));
    // The unknown role "nosuch" accounts for the single warning, and the theme still loads.
    EXPECT_EQ(mine.warnings.size(), 1);

    struct Case {
        const char* id;
        QString error;
    };
    const auto unreadable = [](const char* id) {
        return QStringLiteral("Theme file \"%1\" could not be read.").arg(QString::fromUtf8(id));
    };
    // Ids with a parent step, a slash, a backslash or a leading dot, and the empty id, give the
    // same message as a file that is missing. The message quotes the id as it was passed in, and
    // the prefix "bundled:" does not exempt the rest of the id from the rule.
    const Case cases[] = {
        {"missing.velmortheme", unreadable("missing.velmortheme")},
        {"pack.zip", QStringLiteral("The theme package is not a readable zip file.")},
        {"../escape.velmortheme", unreadable("../escape.velmortheme")},
        {"sub/x.velmortheme", unreadable("sub/x.velmortheme")},
        {"a\\b.velmortheme", unreadable("a\\b.velmortheme")},
        {".hidden", unreadable(".hidden")},
        {"", unreadable("")},
        {"bundled:../x", unreadable("bundled:../x")},
        {"huge.velmortheme",
         QStringLiteral("Theme file \"huge.velmortheme\" is larger than 1 MiB and was not read.")},
    };
    for (const Case& c : cases) {
        // The table runs through the summary loader; the full loader is checked after the loop for
        // the broken archive, where both must agree.
        const ThemeLoadResult result = load_theme_summary_by_id(QString::fromUtf8(c.id));
        EXPECT_FALSE(result.theme.has_value()) << c.id;
        EXPECT_EQ(result.error, c.error) << c.id;
    }
    EXPECT_EQ(load_theme_by_id(QStringLiteral("pack.zip")).error,
              QStringLiteral("The theme package is not a readable zip file."));

    // Package folders load in full and as summaries.
    for (const bool summary : {false, true}) {
        const ThemeLoadResult folder =
            summary ? load_theme_summary_by_id(QStringLiteral("folder")) : load_theme_by_id(QStringLiteral("folder"));
        ASSERT_TRUE(folder.theme.has_value()) << folder.error.toStdString();
        ASSERT_NE(folder.theme->assets, nullptr);
        // The assets record which of the two loaders made them, so code holding a theme can tell a
        // summary from a full load.
        EXPECT_EQ(folder.theme->assets->summary, summary);
    }
}

TEST(ThemeIds, TheBuiltInPackageBringsItsBackdropIconSoundsAndEffects) {
    // A built-in package is named by its folder, without the .velmortheme suffix that the
    // single-file themes carry.
    const ThemeLoadResult result = load_theme_by_id(QStringLiteral("bundled:tobble-ferncastle"));
    ASSERT_TRUE(result.theme.has_value()) << result.error.toStdString();
    EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(result.theme->name, QStringLiteral("Tobble Ferncastle"));
    const ThemeAssets& assets = *result.theme->assets;
    EXPECT_FALSE(assets.backdrop.isNull());
    EXPECT_EQ(assets.options.backdrop_mode, ThemeBackdropMode::Tile);
    EXPECT_TRUE(assets.icons.contains(QStringLiteral("chevron-right")));
    EXPECT_TRUE(assets.sounds.contains(QStringLiteral("save-done")));
    EXPECT_TRUE(assets.sounds.contains(QStringLiteral("startup")));
    EXPECT_EQ(assets.events.value(QStringLiteral("document-new")).effect.value(QStringLiteral("name")),
              QStringLiteral("sprite"));
    // A summary still brings the backdrop image but leaves the file table empty.
    const ThemeLoadResult summary = load_theme_summary_by_id(QStringLiteral("bundled:tobble-ferncastle"));
    ASSERT_TRUE(summary.theme.has_value());
    EXPECT_TRUE(summary.theme->assets->summary);
    EXPECT_FALSE(summary.theme->assets->backdrop.isNull());
    EXPECT_TRUE(summary.theme->assets->files.isEmpty());
}

TEST(ThemeIds, BuiltInThemesAreCompleteDarkThemes) {
    const QStringList names = bundled_theme_file_names();
    // Seven single-file themes come first and the package is last. The loop below therefore stops
    // at 7, and display has no eighth entry.
    ASSERT_EQ(names.size(), 8);
    EXPECT_EQ(names.last(), QStringLiteral("tobble-ferncastle"));
    const QStringList display{QStringLiteral("Darkest"), QStringLiteral("Medium Gray"), QStringLiteral("Solarized Dark"),
                              QStringLiteral("Nord"),    QStringLiteral("Dracula"),     QStringLiteral("Gruvbox Dark"),
                              QStringLiteral("High Contrast")};
    for (int i = 0; i < 7; ++i) {
        const QString id = QStringLiteral("bundled:") + names[i];
        EXPECT_TRUE(is_bundled_theme_id(id));
        EXPECT_FALSE(is_theme_package_directory_id(id));
        QFile file(theme_file_path_for_id(id));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << id.toStdString();
        // The roles are counted in the raw JSON, because the loader fills missing roles from the
        // base palette and would hide a gap. 363 is also the number the writer puts out in
        // theme_file_test.cpp.
        const QJsonObject roles = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("roles")).toObject();
        EXPECT_EQ(roles.size(), 363) << id.toStdString();
        const ThemeLoadResult result = load_theme_by_id(id);
        ASSERT_TRUE(result.theme.has_value()) << result.error.toStdString();
        EXPECT_TRUE(result.warnings.isEmpty()) << id.toStdString();
        EXPECT_EQ(result.theme->name, display[i]);
        EXPECT_EQ(result.theme->base, ColorScheme::Dark);
        // If the file's own colours were ignored, the palette would equal the built-in dark one
        // and still pass the checks above.
        EXPECT_NE(result.theme->palette.window_bg, dark_palette().window_bg) << id.toStdString();
    }
    // The prefix is matched with its exact case.
    EXPECT_FALSE(is_bundled_theme_id(QStringLiteral("Bundled:nord.velmortheme")));
}

TEST(ThemeIds, ThemeSourceFolderServesBuiltInPackagesByContainedNamesOnly) {
    QTemporaryDir source;
    const QDir dir(source.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("tobble-ferncastle")));
    write_file(dir.filePath(QStringLiteral("tobble-ferncastle/theme.json")), R"({"base":"dark"})");
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".hidden")));
    // The hidden folder gets a valid theme.json, so only its name can be the reason for turning it
    // down.
    write_file(dir.filePath(QStringLiteral(".hidden/theme.json")), R"({"base":"dark"})");
    // This has to run before the variable is set below: without an override the id resolves to the
    // Qt resource path.
    EXPECT_EQ(theme_file_path_for_id(QStringLiteral("bundled:tobble-ferncastle")),
              QStringLiteral(":/velmor/themes/tobble-ferncastle"));
    const QByteArray source_dir = source.path().toUtf8();
    const test::ScopedEnv env("VELMOR_THEME_SOURCE_DIR", source_dir.constData());
    // With the variable set, the same id leads to the folder on disk instead.
    EXPECT_EQ(theme_file_path_for_id(QStringLiteral("bundled:tobble-ferncastle")),
              dir.absoluteFilePath(QStringLiteral("tobble-ferncastle")));
    EXPECT_TRUE(is_theme_package_directory_id(QStringLiteral("bundled:tobble-ferncastle")));
    EXPECT_FALSE(is_theme_package_directory_id(QStringLiteral("bundled:.hidden")));
    // A refused name gives an empty path, not a fallback to the resource.
    EXPECT_EQ(theme_file_path_for_id(QStringLiteral("bundled:.hidden")), QString());
}

}  // namespace
}  // namespace velmor::ui
