// Theme package archives and icon templates as other programs see them: the
// archives listed and unpacked by unzip and Python's zipfile and loaded
// back, the template's SVG files rendered by rsvg-convert.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "support/theme_package_fixture.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_icons.h"
#include "ui/shell/theme_package.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {
namespace {

struct Listed {
    QString name;
    int compression = -1;  // 0 stored, 8 deflated
    QByteArray bytes;
};

// Python's zipfile: every entry's name, compression and contents, in archive order.
[[nodiscard]] std::vector<Listed> python_entries(const QString& archive) {
    // The script asserts that testzip finds no damaged entry, so a bad CRC ends Python with a
    // non-zero exit code. Contents are passed as base64 because JSON strings cannot carry
    // arbitrary bytes, and the archive path travels as an argument, which spares it any quoting
    // inside the script.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import base64, json, sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "assert z.testzip() is None\n"
                                 "print(json.dumps([[i.filename, i.compress_type, "
                                 "base64.b64encode(z.read(i)).decode()] for i in z.infolist()]))\n"),
                  archive});
    // EXPECT is used because ASSERT cannot return from a function with a result. If Python fails,
    // its output does not parse and the list comes back empty, which the callers' size checks then
    // catch.
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    std::vector<Listed> entries;
    for (const QJsonValue& value : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        const QJsonArray entry = value.toArray();
        entries.push_back({entry[0].toString(), entry[1].toInt(),
                           QByteArray::fromBase64(entry[2].toString().toLatin1())});
    }
    return entries;
}

// unzip's own test of every entry's CRC.
void expect_unzip_accepts(const QString& archive) {
    // An ASSERT in here leaves this helper but not the calling test, which goes on to its next
    // step.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
}

// The name is fixed, so a second call with the same folder overwrites the first archive. The file
// is flushed and closed when the function returns, before another program opens it.
[[nodiscard]] QString write_archive(const QTemporaryDir& dir, const QByteArray& bytes) {
    const QString path = QDir(dir.path()).filePath(QStringLiteral("out.zip"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// With null assets the package is a single deflated theme.json.
TEST(ThemePackageExport, WithoutAssetsTheArchiveHoldsOnlyTheThemeFile) {
    QTemporaryDir dir;
    const ThemePalette& palette = theme(ColorScheme::Light);
    const QByteArray bytes = serialize_theme_package_zip(palette, ColorScheme::Light, QStringLiteral("Plain"), nullptr);
    const QString archive = write_archive(dir, bytes);
    expect_unzip_accepts(archive);
    const std::vector<Listed> entries = python_entries(archive);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, QStringLiteral("theme.json"));
    EXPECT_EQ(entries[0].compression, 8);
    // The entry must match the plain JSON export byte for byte, so the two export routes cannot
    // drift apart.
    EXPECT_EQ(entries[0].bytes,
              serialize_theme_to_json(palette, ColorScheme::Light, QStringLiteral("Plain"), nullptr, nullptr));
    const ThemeLoadResult back = load_theme_package_zip(bytes, ThemePackageLimits{});
    ASSERT_TRUE(back.theme.has_value()) << back.error.toStdString();
    EXPECT_EQ(back.theme->name, QStringLiteral("Plain"));
    EXPECT_EQ(back.theme->base, ColorScheme::Light);
    // Theme files hold eight bits a channel.
    EXPECT_EQ(back.theme->palette.window_bg.name(QColor::HexArgb), palette.window_bg.name(QColor::HexArgb));
}

// A folder package is loaded, exported under another name, inspected from outside and loaded
// again. The "extra" member means nothing to the theme and is there to show that unknown members
// survive the trip.
TEST(ThemePackageExport, APackageKeepsItsFilesAndManifestMembersAndStoresOnlyPictures) {
    QTemporaryDir dir;
    const QDir root(QDir(dir.path()).filePath(QStringLiteral("Source")));
    test::write_package_file(root, QStringLiteral("theme.json"), R"({
        "format": 1, "name": "Source", "base": "dark", "roles": {"window_bg": "#224466"},
        "events": {"save-done": {"sound": "sounds/event/chime.wav"}},
        "extra": {"kept": true}
    })");
    // PNG bytes under an upper-case .JPG name: the checks below expect the spelling to be kept and
    // the entry to be stored without compression.
    test::write_package_file(root, QStringLiteral("images/back.JPG"), test::png_bytes(8, 8));
    test::write_package_file(root, QStringLiteral("scripts/main.js"), "velmor.theme.log('hi');\n");
    // Taking the stem from the list keeps the icon valid whatever the list contains, so the icon
    // check after reloading does not hang on one name.
    const QString icon = overridable_icon_stems().front();
    test::write_package_file(root, QStringLiteral("icons/%1.svg").arg(icon),
                             R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>)");
    test::write_package_file(root, QStringLiteral("sounds/event/chime.wav"), test::wav_bytes());
    const ThemeLoadResult loaded = load_theme_package_directory(root.absolutePath(), ThemePackageLimits{});
    ASSERT_TRUE(loaded.theme.has_value()) << loaded.error.toStdString();
    const CustomTheme& source = *loaded.theme;

    // The source's assets supply the files and the manifest members, while the name passed here
    // replaces the one in the manifest: "Source" goes in and "Copy" comes out.
    const QByteArray bytes =
        serialize_theme_package_zip(source.palette, source.base, QStringLiteral("Copy"), source.assets.get());
    const QString archive = write_archive(dir, bytes);
    expect_unzip_accepts(archive);
    const std::vector<Listed> entries = python_entries(archive);
    QStringList names;
    for (const Listed& entry : entries) {
        names.append(entry.name);
    }
    // The theme file leads and the rest follow in path order. The index checks below rely on this:
    // 1 is the icon, 2 the picture, 3 the script.
    EXPECT_EQ(names, (QStringList{QStringLiteral("theme.json"), QStringLiteral("icons/%1.svg").arg(icon),
                                  QStringLiteral("images/back.JPG"), QStringLiteral("scripts/main.js"),
                                  QStringLiteral("sounds/event/chime.wav")}));
    // The comparison above does not stop the test when it fails, so this ASSERT is what keeps the
    // indexing within bounds.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[1].compression, 8);
    EXPECT_EQ(entries[2].compression, 0);
    EXPECT_EQ(entries[2].bytes, test::png_bytes(8, 8));
    EXPECT_EQ(entries[3].compression, 8);
    EXPECT_EQ(entries[3].bytes, QByteArray("velmor.theme.log('hi');\n"));
    const QJsonObject manifest = QJsonDocument::fromJson(entries[0].bytes).object();
    EXPECT_EQ(manifest.value(QStringLiteral("name")).toString(), QStringLiteral("Copy"));
    EXPECT_TRUE(manifest.value(QStringLiteral("extra")).toObject().value(QStringLiteral("kept")).toBool());
    EXPECT_TRUE(manifest.value(QStringLiteral("events")).toObject().contains(QStringLiteral("save-done")));

    // The second half of the round trip reads the same bytes with Velmor's own loader. The role
    // #224466 must return as 0x22, 0x44, 0x66, and script, icon and event must all be recognised
    // again.
    const ThemeLoadResult back = load_theme_package_zip(bytes, ThemePackageLimits{});
    ASSERT_TRUE(back.theme.has_value()) << back.error.toStdString();
    EXPECT_EQ(back.theme->name, QStringLiteral("Copy"));
    EXPECT_EQ(back.theme->palette.window_bg, QColor(0x22, 0x44, 0x66));
    ASSERT_NE(back.theme->assets, nullptr);
    EXPECT_TRUE(back.theme->assets->has_scripts());
    EXPECT_TRUE(back.theme->assets->icons.contains(icon));
    EXPECT_TRUE(back.theme->assets->events.contains(QStringLiteral("save-done")));

    // A summary keeps no files: the archive holds the theme file, with the manifest's members.
    const ThemeLoadResult summary = load_theme_package_directory_summary(root.absolutePath(), ThemePackageLimits{});
    ASSERT_TRUE(summary.theme.has_value());
    // The palette still comes from the full load, with just the assets taken from the summary.
    // This replaces out.zip, which is no longer needed because its entries have been read.
    const std::vector<Listed> short_entries = python_entries(write_archive(
        dir, serialize_theme_package_zip(source.palette, source.base, QStringLiteral("S"), summary.theme->assets.get())));
    ASSERT_EQ(short_entries.size(), 1u);
    EXPECT_TRUE(QJsonDocument::fromJson(short_entries[0].bytes).object().contains(QStringLiteral("extra")));
}

// The export returns the number of files written, which must equal the number of overridable
// stems.
TEST(IconTemplate, WritesEveryOverridableIconAsSvgThatRsvgRenders) {
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("new/nested"));
    const QStringList stems = overridable_icon_stems();
    ASSERT_FALSE(stems.isEmpty());
    const QString replaced = stems.front() + QStringLiteral(".svg");
    // An old file under the first stem shows that the export overwrites what it finds. The content
    // check below proves the replacement, and the folder's file count proves that nothing else was
    // left beside the icons.
    test::write_package_file(QDir(folder), replaced, "old");
    QString error;
    const int written = export_icon_template(folder, &error);
    ASSERT_EQ(written, stems.size()) << error.toStdString();
    EXPECT_FALSE(stems.contains(QStringLiteral("checkmark")));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("checkmark.svg"))));
    QFile first(QDir(folder).filePath(replaced));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), builtin_icon_svg(stems.front()));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), stems.size());
    // Rendering starts a process per icon, so longer lists are sampled evenly. With 100 stems the
    // step is 8 and 13 icons are rendered, from index 0 to 96. Below 24 stems the step is 1 and
    // the whole list is rendered. Without the lower bound of 1, fewer than 12 stems would give a
    // step of 0 and an endless loop.
    const qsizetype step = std::max<qsizetype>(1, stems.size() / 12);
    for (qsizetype i = 0; i < stems.size(); i += step) {
        QProcess rsvg;
        rsvg.start(QStringLiteral("rsvg-convert"),
                   {QStringLiteral("-w"), QStringLiteral("32"), QStringLiteral("-o"),
                    QDir(dir.path()).filePath(QStringLiteral("render.png")),
                    QDir(folder).filePath(stems[i] + QStringLiteral(".svg"))});
        ASSERT_TRUE(rsvg.waitForFinished(60000));
        EXPECT_EQ(rsvg.exitCode(), 0) << stems[i].toStdString() << rsvg.readAllStandardError().toStdString();
    }
    // A new nested folder is made with its parents.
    EXPECT_EQ(export_icon_template(QDir(dir.path()).filePath(QStringLiteral("a/b/c")), nullptr), stems.size());
}

// A folder cannot be created below a regular file, and unlike a permission setting this holds for
// every user the tests run as. The result is -1, which no count of written files can equal, and
// the message names the full path.
TEST(IconTemplate, AFolderThatCannotBeMadeIsReported) {
    QTemporaryDir dir;
    test::write_package_file(QDir(dir.path()), QStringLiteral("file"), "x");
    const QString below_a_file = QDir(dir.path()).filePath(QStringLiteral("file/icons"));
    QString error;
    EXPECT_EQ(export_icon_template(below_a_file, &error), -1);
    EXPECT_EQ(error, QStringLiteral("Could not create the folder \"%1\".").arg(below_a_file));
    // An empty path fails with the same -1. Its message is not checked here.
    EXPECT_EQ(export_icon_template(QString(), &error), -1);
}

}  // namespace
}  // namespace velmor::ui
