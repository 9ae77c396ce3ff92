// Theme packages read from folders and ZIP archives under the package limits:
// each unsafe or over-large source fails with its one message, hostile
// archives from tests/data fail cleanly, and summaries read only
// "theme.json" and the backdrop.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "support/qt_print.h"
#include "support/theme_package_fixture.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_package.h"

namespace velmor::ui {
namespace {

// Archive size, single file size, total size and entry count share this one text, so a test that
// needs to show which limit was hit must change just that limit.
const QString kTooLargeArchive = QStringLiteral("The theme package is larger than the theme package limits.");

// A file that cannot be opened gives an empty array. The hostile cases assert that theirs is not
// empty, so a missing data file is not mistaken for an archive the loader refused.
[[nodiscard]] QByteArray data_file(const char* name) {
    QFile file(QStringLiteral(VELMOR_TEST_DATA_DIR "/theme_packages/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder counterpart of the text above also names the package, by the folder's own name and
// not its path.
[[nodiscard]] QString too_large_folder(const QString& name) {
    return QStringLiteral("Theme package \"%1\" is larger than the theme package limits.").arg(name);
}

// A failed load has no theme, exactly one error text and no warnings left over from the work done
// before the failure. The label tells cases of a loop apart in the output.
void expect_failure(const ThemeLoadResult& result, const QString& error, const std::string& what) {
    EXPECT_FALSE(result.theme.has_value()) << what;
    EXPECT_EQ(result.error, error) << what;
    EXPECT_TRUE(result.warnings.isEmpty()) << what;
}

// Other tests here load with default limits and build their packages around these numbers, such as
// 2048 files or 16 MiB, so a changed default shows up here first.
TEST(ThemePackageSources, DefaultLimitsAreTheDocumentedOnes) {
    const ThemePackageLimits limits;
    // Shifting by 20 multiplies by 1,048,576, so 64 MiB is 67,108,864 bytes. The LL suffix makes
    // the shift a 64-bit one, like the byte counts it is compared with.
    EXPECT_EQ(limits.max_archive_bytes, 64LL << 20);
    EXPECT_EQ(limits.max_file_bytes, 16LL << 20);
    EXPECT_EQ(limits.max_total_bytes, 64LL << 20);
    EXPECT_EQ(limits.max_files, 2048);
    EXPECT_EQ(limits.max_icon_side, 1024);
    EXPECT_EQ(limits.max_image_side, 8192);
}

TEST(ThemePackageSources, HostileArchivesFailWithTheirOneMessage) {
    struct Case {
        const char* file;
        QString error;
    };
    // Where a path is at fault the message repeats it as the archive spells it. A drive letter
    // counts as leading outside just as "../" does, on whichever platform the test runs. The
    // encrypted icon stops a full load even though theme.json itself can be read.
    const Case cases[] = {
        {"truncated-21-bytes.zip", QStringLiteral("The theme package is not a readable zip file.")},
        {"path-traversal.zip", QStringLiteral("The theme package holds a path outside the package: ../evil.txt")},
        {"drive-letter.zip", QStringLiteral("The theme package holds a path outside the package: C:/x")},
        {"oversize-entry.zip", kTooLargeArchive},
        {"encrypted-icon.zip",
         QStringLiteral("The theme package uses encryption or a compression method Velmor cannot read.")},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = data_file(c.file);
        ASSERT_FALSE(bytes.isEmpty()) << c.file;
        expect_failure(load_theme_package_zip(bytes, ThemePackageLimits{}), c.error, c.file);
    }
    // A summary reads only theme.json and the backdrop, so the locked icon does not stop it.
    const ThemeLoadResult summary = load_theme_package_zip_summary(data_file("encrypted-icon.zip"), ThemePackageLimits{});
    ASSERT_TRUE(summary.theme.has_value()) << summary.error.toStdString();
    // The flag marks the assets as incomplete, and the decoded 4 by 4 backdrop shows that the
    // image was still read.
    EXPECT_TRUE(summary.theme->assets->summary);
    EXPECT_EQ(summary.theme->assets->backdrop.size(), QSize(4, 4));

    // Damage inside a single sound is milder than damage to the archive: the theme loads, the
    // sound is left out and one notice says so.
    const ThemeLoadResult bad_sound = load_theme_package_zip(data_file("bad-sound.zip"), ThemePackageLimits{});
    ASSERT_TRUE(bad_sound.theme.has_value());
    EXPECT_EQ(bad_sound.warnings, QStringList{QStringLiteral("Sound \"undo.wav\" is not a WAV file (ignored).")});
    EXPECT_TRUE(bad_sound.theme->assets->sounds.isEmpty());
}

// The files are written once, and each case zips its own selection of them, so the cases differ in
// nothing but which entries the archive holds.
TEST(ThemePackageSources, ArchiveRootIsTheRootOrItsOneThemeFolder) {
    QTemporaryDir work;
    const QDir root(work.path());
    test::write_package_file(root, QStringLiteral("MyTheme/theme.json"), test::kMinimalThemeJson);
    test::write_package_file(root, QStringLiteral("MyTheme/icons/chevron-right.svg"),
                             R"x(<svg xmlns="http://www.w3.org/2000/svg"/>)x");
    test::write_package_file(root, QStringLiteral("readme.txt"), "not part of the package");
    test::write_package_file(root, QStringLiteral("other/theme.json"), test::kMinimalThemeJson);
    test::write_package_file(root, QStringLiteral("theme.json"), R"x({"format":1,"name":"Root","base":"dark","roles":{}})x");

    struct Case {
        QStringList entries;
        QString name;  // empty: no package root
        QStringList files;
    };
    // In the first case MyTheme is the one folder with a theme.json, so it becomes the root: its
    // prefix is removed and readme.txt outside it is dropped. In the second a theme.json at the
    // top wins, and nothing under MyTheme counts as a package file. In the third two folders
    // qualify and neither is chosen. The last has no candidate.
    const Case cases[] = {
        {{"MyTheme/theme.json", "MyTheme/icons/chevron-right.svg", "readme.txt"},
         QStringLiteral("Test Package"),
         {QStringLiteral("icons/chevron-right.svg")}},
        {{"theme.json", "MyTheme/theme.json", "MyTheme/icons/chevron-right.svg"}, QStringLiteral("Root"), {}},
        {{"MyTheme/theme.json", "other/theme.json"}, QString(), {}},
        {{"readme.txt"}, QString(), {}},
    };
    for (const Case& c : cases) {
        const ThemeLoadResult result = load_theme_package_zip(test::zip_entries(root, c.entries), ThemePackageLimits{});
        const std::string what = c.entries.join(QLatin1Char(' ')).toStdString();
        if (c.name.isEmpty()) {
            // An ambiguous archive and one without a theme file give the same message.
            expect_failure(result, QStringLiteral("The theme package has no theme.json."), what);
            continue;
        }
        ASSERT_TRUE(result.theme.has_value()) << what << " " << result.error.toStdString();
        EXPECT_EQ(result.theme->name, c.name) << what;
        QStringList files = result.theme->assets->files.keys();
        // Sorting makes the comparison independent of the order in which the container returns its
        // keys.
        files.sort();
        EXPECT_EQ(files, c.files) << what;
    }
}

// Each limit is tried at the exact size of the same archive and then one lower, so a comparison
// that is off by one fails on one side or the other.
TEST(ThemePackageSources, ArchiveLimitsPassAtTheBoundAndFailPastIt) {
    QTemporaryDir work;
    const QDir root(work.path());
    test::write_package_file(root, QStringLiteral("theme.json"), test::kMinimalThemeJson);
    test::write_package_file(root, QStringLiteral("images/a.bin"), QByteArray(1000, 'a'));
    test::write_package_file(root, QStringLiteral("images/b.bin"), QByteArray(1000, 'b'));
    const QByteArray archive = test::zip_entries(root, {"theme.json", "images/a.bin", "images/b.bin"}, true);
    // The theme file counts towards the total. With two files of 1000 bytes the bound is 2000 plus
    // this size.
    const qint64 json_size = QByteArray(test::kMinimalThemeJson).size();

    struct Case {
        const char* what;
        ThemePackageLimits limits;
        bool loads;
    };
    // Every case starts from the default limits and edits one of them, so the other limits, all
    // far larger than this archive needs, cannot cause the failure.
    const auto with = [](auto edit) {
        ThemePackageLimits limits;
        edit(limits);
        return limits;
    };
    // Sizes are those of the unpacked contents: a limit of 1000 admits the two 1000-byte files and
    // 999 does not. The entry count includes theme.json, so three is the bound for this archive.
    const Case cases[] = {
        {"archive at its limit", with([&](auto& l) { l.max_archive_bytes = archive.size(); }), true},
        {"archive one byte over", with([&](auto& l) { l.max_archive_bytes = archive.size() - 1; }), false},
        {"file at its limit", with([](auto& l) { l.max_file_bytes = 1000; }), true},
        {"file one byte over", with([](auto& l) { l.max_file_bytes = 999; }), false},
        {"total at its limit", with([&](auto& l) { l.max_total_bytes = 2000 + json_size; }), true},
        {"total one byte over", with([&](auto& l) { l.max_total_bytes = 1999 + json_size; }), false},
        {"entries at their limit", with([](auto& l) { l.max_files = 3; }), true},
        {"one entry too many", with([](auto& l) { l.max_files = 2; }), false},
    };
    for (const Case& c : cases) {
        const ThemeLoadResult result = load_theme_package_zip(archive, c.limits);
        if (c.loads) {
            EXPECT_TRUE(result.theme.has_value()) << c.what << ": " << result.error.toStdString();
        } else {
            expect_failure(result, kTooLargeArchive, c.what);
        }
    }
}

// The 2047 images and theme.json make 2048 entries, exactly the default limit. One more image
// gives the 2049 of the failing load.
TEST(ThemePackageSources, AnArchiveOfTwoThousandFortyNineFilesIsTooLarge) {
    QTemporaryDir work;
    const QDir root(work.path());
    test::write_package_file(root, QStringLiteral("theme.json"), test::kMinimalThemeJson);
    QStringList entries{QStringLiteral("theme.json")};
    for (int i = 0; i < 2047; ++i) {
        const QString name = QStringLiteral("images/%1.bin").arg(i);
        test::write_package_file(root, name, "x");
        entries.append(name);
    }
    EXPECT_TRUE(load_theme_package_zip(test::zip_entries(root, entries), ThemePackageLimits{}).theme.has_value());
    test::write_package_file(root, QStringLiteral("images/last.bin"), "x");
    entries.append(QStringLiteral("images/last.bin"));
    expect_failure(load_theme_package_zip(test::zip_entries(root, entries), ThemePackageLimits{}), kTooLargeArchive,
                   "2049 entries");
}

// The message for an unreadable file carries the file name without its folder.
TEST(ThemePackageSources, ArchiveFilesAreNamedByTheirFileName) {
    QTemporaryDir work;
    const QDir root(work.path());
    expect_failure(load_theme_package_zip_file(root.filePath(QStringLiteral("gone.zip")), ThemePackageLimits{}),
                   QStringLiteral("Theme file \"gone.zip\" could not be read."), "missing");
    // These bytes are not a zip file at all, yet the expected message is about size. The limit
    // therefore has to be checked before the contents are judged. The file is 2048 bytes long
    // against a limit of 2047.
    test::write_package_file(root, QStringLiteral("big.zip"), QByteArray(2048, 'z'));
    ThemePackageLimits small;
    small.max_archive_bytes = 2047;
    expect_failure(load_theme_package_zip_file(root.filePath(QStringLiteral("big.zip")), small), kTooLargeArchive,
                   "over-large file");
}

// Each test starts with a package folder named Pack that already holds a valid theme.json, and
// adds to it what the case needs. Error texts therefore name "Pack".
class ThemePackageFolder : public ::testing::Test {
protected:
    // The initializer of root_ uses work_, which works because members are built in the order they
    // are declared. Moving root_ above work_ would read a folder that does not exist yet.
    ThemePackageFolder() : root_(QDir(work_.path()).filePath(QStringLiteral("Pack"))) {
        test::write_package_file(root_, QStringLiteral("theme.json"), test::kMinimalThemeJson);
    }
    QTemporaryDir work_;
    // A second temporary folder, separate from the package's own, gives the link test a target
    // that is certain to lie outside Pack.
    QTemporaryDir elsewhere_;
    QDir root_;
};

// As in the archive, 2047 images and theme.json reach the limit of 2048.
TEST_F(ThemePackageFolder, FileCountAndSizesPassAtTheBoundAndFailPastIt) {
    for (int i = 0; i < 2047; ++i) {
        test::write_package_file(root_, QStringLiteral("images/%1.bin").arg(i), "x");
    }
    // This file is the 2049th on disk, so the load below would fail if it were counted.
    test::write_package_file(root_, QStringLiteral("notes.txt"), "top-level files neither count nor load");
    const ThemeLoadResult full = load_theme_package_directory(root_.path(), ThemePackageLimits{});
    ASSERT_TRUE(full.theme.has_value()) << full.error.toStdString();
    EXPECT_FALSE(full.theme->assets->files.contains(QStringLiteral("notes.txt")));
    // A file in the sounds folder counts towards the limit even though its extension makes it no
    // sound.
    test::write_package_file(root_, QStringLiteral("sounds/extra.bin"), "x");
    expect_failure(load_theme_package_directory(root_.path(), ThemePackageLimits{}), too_large_folder("Pack"),
                   "2049 files");
}

// The total limit of 64 MiB is far away, so the file's own size decides.
TEST_F(ThemePackageFolder, OneFileAtSixteenMebibytesLoadsAndOneByteMoreFails) {
    QFile file(root_.filePath(QStringLiteral("images/big.bin")));
    ASSERT_TRUE(QDir().mkpath(root_.filePath(QStringLiteral("images"))));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Resizing sets the length without a 16 MiB buffer having to be built in memory.
    ASSERT_TRUE(file.resize(16LL << 20));
    file.close();
    const ThemeLoadResult at_limit = load_theme_package_directory(root_.path(), ThemePackageLimits{});
    ASSERT_TRUE(at_limit.theme.has_value()) << at_limit.error.toStdString();
    EXPECT_EQ(at_limit.theme->assets->files.value(QStringLiteral("images/big.bin")).size(), 16LL << 20);
    // The file was closed above. QFile can still resize it by name, and the extra byte takes it
    // past the limit.
    ASSERT_TRUE(file.resize((16LL << 20) + 1));
    expect_failure(load_theme_package_directory(root_.path(), ThemePackageLimits{}), too_large_folder("Pack"),
                   "16 MiB + 1");
    // The summary reads only theme.json and the backdrop: an over-large backdrop is left out without failing.
    test::write_package_file(root_, QStringLiteral("theme.json"),
                             R"x({"format":1,"name":"P","base":"dark","roles":{},"backdrop":{"image":"images/big.bin"}})x");
    const ThemeLoadResult summary = load_theme_package_directory_summary(root_.path(), ThemePackageLimits{});
    ASSERT_TRUE(summary.theme.has_value());
    EXPECT_TRUE(summary.theme->assets->backdrop.isNull());
}

// The two 100-byte files are well within the single-file limit, so the sum alone is tested. With
// theme.json counted in, 200 plus its size passes and 199 plus its size fails.
TEST_F(ThemePackageFolder, RunningTotalFailsAtTheFileThatCrossesIt) {
    test::write_package_file(root_, QStringLiteral("images/a.bin"), QByteArray(100, 'a'));
    test::write_package_file(root_, QStringLiteral("images/b.bin"), QByteArray(100, 'b'));
    const qint64 json_size = QByteArray(test::kMinimalThemeJson).size();
    ThemePackageLimits limits;
    limits.max_total_bytes = 200 + json_size;
    EXPECT_TRUE(load_theme_package_directory(root_.path(), limits).theme.has_value());
    limits.max_total_bytes = 199 + json_size;
    expect_failure(load_theme_package_directory(root_.path(), limits), too_large_folder("Pack"), "total");
}

// Links are refused for where they lead, not for what they hold: the target picture is a valid
// PNG. The message gives the link's path inside the package and does not reveal the target.
TEST_F(ThemePackageFolder, LinksLeadingOutsideTheFolderAreRefused) {
    const QDir outside(elsewhere_.path());
    test::write_package_file(outside, QStringLiteral("secret.png"), test::png_bytes(2, 2));
    // Here the whole sounds folder is a link, and the load fails at the folder's name before any
    // file in it is mentioned.
    ASSERT_TRUE(QFile::link(elsewhere_.path(), root_.filePath(QStringLiteral("sounds"))));
    expect_failure(load_theme_package_directory(root_.path(), ThemePackageLimits{}),
                   QStringLiteral("Theme package \"Pack\" holds a path outside the package: sounds"), "folder link");
    // Removes the link and leaves its target alone. If it stayed, the next load could fail on
    // sounds again and say nothing about the file link.
    ASSERT_TRUE(QFile::remove(root_.filePath(QStringLiteral("sounds"))));
    ASSERT_TRUE(QDir().mkpath(root_.filePath(QStringLiteral("images"))));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("secret.png")), root_.filePath(QStringLiteral("images/x.png"))));
    expect_failure(load_theme_package_directory(root_.path(), ThemePackageLimits{}),
                   QStringLiteral("Theme package \"Pack\" holds a path outside the package: images/x.png"), "file link");
}

// The full and the summary loader must give the same messages. They share one signature, so a loop
// over two function pointers runs both through the same checks.
TEST_F(ThemePackageFolder, MissingFoldersAndThemeFilesAreNamed) {
    const QString missing = QDir(work_.path()).filePath(QStringLiteral("nowhere"));
    QTemporaryDir empty_parent;
    const QString empty = QDir(empty_parent.path()).filePath(QStringLiteral("Empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    for (const auto load : {&load_theme_package_directory, &load_theme_package_directory_summary}) {
        // A folder that is not there is reported with its full path, while one that exists without
        // a theme.json is reported by its own name, as the next check expects.
        expect_failure(load(missing, ThemePackageLimits{}),
                       QStringLiteral("Theme folder \"%1\" could not be read.").arg(missing), "missing folder");
        expect_failure(load(empty, ThemePackageLimits{}),
                       QStringLiteral("Theme folder \"Empty\" has no readable theme.json."), "no theme.json");
    }
}

}  // namespace
}  // namespace velmor::ui
