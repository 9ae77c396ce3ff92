/*
 * Drives the user font store end to end in a scratch folder, which the environment variable
 * VELMOR_USER_FONTS_DIR points at. Fonts built in memory are written to an "in" folder and handed
 * to add_user_fonts, and the outcome is read back from its result, from the store folder and from
 * Qt's font database. Removal takes two steps: clearing writes the stored names to a list file,
 * and the next startup call deletes those files. The last test feeds a handmade list straight to
 * the removal step.
 */
#include "ui/fonts/user_font_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>

#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/theme_package_fixture.h"
#include "ui/fonts/named_font_fixture.h"

namespace velmor::ui::user_fonts {
namespace {

using test::font_with_names;
using test::windows_names;

// A store folder of its own under a scratch root. The digests of the fonts
// registered in this process are remembered for the whole run, so every test
// makes fonts of families no other test uses.
class UserFontStore : public ::testing::Test {
protected:
    // Only the variable is set here; the store folder is not created, so a test that writes into
    // it directly has to make it first.
    UserFontStore() : store_(root_.filePath("store")), env_("VELMOR_USER_FONTS_DIR", store_.toUtf8().constData()) {}

    // Writing the same name again replaces the earlier file. The QFile closes when the function
    // returns, so the bytes are on disk before the caller uses the path.
    QString write(const QString& name, const QByteArray& bytes) {
        QDir(root_.path()).mkpath("in");
        const QString path = root_.filePath("in/" + name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
        return path;
    }
    QString write_font(const QString& name, const QString& family) {
        return write(name, font_with_names(windows_names(family)));
    }
    // Hidden files are listed too, so an exact comparison also proves that no removal list is left
    // behind.
    [[nodiscard]] QStringList stored() const { return QDir(store_).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // A missing list and an empty one both come back as an empty string.
    [[nodiscard]] QString pending() const {
        QFile file(store_ + "/.remove-at-next-launch");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void set_pending(const QByteArray& text) {
        QDir().mkpath(store_);
        QFile file(store_ + "/.remove-at-next-launch");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // The order of these members matters: store_ is built from root_ and env_ from store_.
    // Destruction runs the other way, so the folder is deleted last.
    QTemporaryDir root_;
    QString store_;
    test::ScopedEnv env_;
};

TEST_F(UserFontStore, AFontAddedTwiceIsStoredAndRegisteredOnce) {
    const QString path = write_font("Once.ttf", "Velmor Store Once");
    const AddFontsResult first = add_user_fonts({path});
    EXPECT_EQ(first.added_families, QStringList{"Velmor Store Once"});
    EXPECT_TRUE(first.invalid_files.isEmpty());
    EXPECT_EQ(first.duplicate_count, 0);
    EXPECT_EQ(stored(), QStringList{"Once.ttf"});
    EXPECT_TRUE(QFontDatabase::families().contains("Velmor Store Once"));

    // The second call gets the same bytes under the same name. It counts one duplicate, reports no
    // family and makes no numbered copy.
    const AddFontsResult second = add_user_fonts({path});
    EXPECT_TRUE(second.added_families.isEmpty());
    EXPECT_EQ(second.duplicate_count, 1);
    EXPECT_EQ(stored(), QStringList{"Once.ttf"});
}

TEST_F(UserFontStore, ADifferentFontUnderATakenNameGetsTheNextNumber) {
    // Each pass overwrites in/Sans.ttf with another family, so the name is taken while the content
    // is new. The first font stays Sans.ttf, the second becomes "Sans (2).ttf" and the third "Sans
    // (3).ttf".
    for (const char* family : {"Velmor Numbered One", "Velmor Numbered Two", "Velmor Numbered Three"}) {
        EXPECT_EQ(add_user_fonts({write_font("Sans.ttf", family)}).added_families, QStringList{family});
    }
    // The listing is sorted by name, and a space sorts before a dot, so the numbered copies come
    // first.
    EXPECT_EQ(stored(), (QStringList{"Sans (2).ttf", "Sans (3).ttf", "Sans.ttf"}));
}

TEST_F(UserFontStore, ArchivesGiveTheirFontsAndBadInputIsNamed) {
    QDir(root_.path()).mkpath("archive");
    const QDir archive(root_.filePath("archive"));
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile file(archive.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    put("Zipped.ttf", font_with_names(windows_names("Velmor Zipped Face")));
    put("Broken.otf", "no font in here");
    put("readme.txt", "read me");
    const QString fonts_zip =
        write("fonts.zip", test::zip_entries(archive, {"Zipped.ttf", "Broken.otf", "readme.txt"}));
    // The upper-case suffix must still be recognised as an archive; its only entry is a text file.
    const QString text_zip = write("text.ZIP", test::zip_entries(archive, {"readme.txt"}));
    const QString not_zip = write("fake.zip", "not an archive");
    const QString upper = write_font("UPPER.TTF", "Velmor Upper Suffix");
    const QString other = write("notes.txt", "a text file");

    const AddFontsResult result =
        add_user_fonts({fonts_zip, text_zip, not_zip, upper, other, root_.filePath("in/missing.ttf")});
    EXPECT_EQ(result.added_families, (QStringList{"Velmor Zipped Face", "Velmor Upper Suffix"}));
    // Bad files are reported by bare name in the order they were met, whether they came out of an
    // archive or from the input list. A path that does not exist counts as invalid too.
    EXPECT_EQ(result.invalid_files, (QStringList{"Broken.otf", "missing.ttf"}));
    // An archive that cannot be read is reported just like one that holds no fonts.
    EXPECT_EQ(result.archives_without_fonts, (QStringList{"text.ZIP", "fake.zip"}));
    EXPECT_EQ(result.duplicate_count, 0);
    // The refused font is deleted again; the text file is passed over.
    EXPECT_EQ(stored(), (QStringList{"UPPER.TTF", "Zipped.ttf"}));
}

TEST_F(UserFontStore, SuffixesDecideWhatIsAFontOrAnArchive) {
    // Case is ignored and only the last suffix counts, so "a.ttf.txt" is no font. A bare "ttf" has
    // no suffix at all.
    const std::vector<std::tuple<const char*, bool, bool>> cases = {
        {"a.ttf", true, false},     {"A.OTF", true, false},      {"/x/y.TtC", true, false}, {"fonts.zip", false, true},
        {"FONTS.ZIP", false, true}, {"a.ttf.txt", false, false}, {"ttf", false, false},     {"a.woff", false, false},
    };
    for (const auto& [path, font, zip] : cases) {
        EXPECT_EQ(is_user_font_path(path), font) << path;
        EXPECT_EQ(is_zip_path(path), zip) << path;
    }
}

// This suite has its own name because GoogleTest does not let TEST and TEST_F share one.
TEST(UserFontStoreFolder, TheVariableIsMadeAbsoluteAndClean) {
    {
        test::ScopedEnv env("VELMOR_USER_FONTS_DIR", "/tmp/fonts/../store/");
        EXPECT_EQ(user_fonts_directory(), "/tmp/store");
    }
    {
        test::ScopedEnv env("VELMOR_USER_FONTS_DIR", "relative/./fonts");
        // A relative value is resolved against the current directory, so the expected path is
        // built from it as well.
        EXPECT_EQ(user_fonts_directory(), QDir::cleanPath(QDir::currentPath() + "/relative/fonts"));
    }
    test::ScopedEnv env("VELMOR_USER_FONTS_DIR", nullptr);
    EXPECT_TRUE(user_fonts_directory().endsWith("/user-fonts")) << user_fonts_directory().toStdString();
}

TEST_F(UserFontStore, ClearingRemovesTheStoredFontsAtTheNextStartOnly) {
    ASSERT_FALSE(add_user_fonts({write_font("Cleared.ttf", "Velmor Cleared Face")}).added_families.isEmpty());
    clear_user_font_store();
    // Clearing a second time must neither list the name twice nor lose it.
    clear_user_font_store();
    EXPECT_EQ(pending(), "Cleared.ttf");
    // The running process keeps the font registered; only the stored file is due to go.
    EXPECT_TRUE(QFontDatabase::families().contains("Velmor Cleared Face"));
    // This font arrives after the list was written, so it is not on it and must survive the
    // restart.
    ASSERT_FALSE(add_user_fonts({write_font("Later.ttf", "Velmor Added After Clearing")}).added_families.isEmpty());

    restore_user_fonts_at_startup();
    EXPECT_EQ(stored(), QStringList{"Later.ttf"});
}

TEST_F(UserFontStore, AFontAddedAgainAfterClearingStays) {
    const QString path = write_font("Kept.ttf", "Velmor Kept Face");
    ASSERT_FALSE(add_user_fonts({path}).added_families.isEmpty());
    ASSERT_FALSE(add_user_fonts({write_font("Other.ttf", "Velmor Kept Neighbour")}).added_families.isEmpty());
    clear_user_font_store();
    EXPECT_EQ(pending(), "Kept.ttf\nOther.ttf");
    // The file is still in the store, so adding it again counts as a duplicate, yet its name must
    // leave the list. Otherwise the next start would delete a font that was just asked for.
    EXPECT_EQ(add_user_fonts({path}).duplicate_count, 1);
    EXPECT_EQ(pending(), "Other.ttf");

    restore_user_fonts_at_startup();
    EXPECT_EQ(stored(), QStringList{"Kept.ttf"});
}

TEST_F(UserFontStore, StoredFontsAreRegisteredAtStartUnderTheirWindowsNames) {
    QDir().mkpath(store_);
    std::vector<test::NameRecordFixture> records = windows_names("Velmor Restored Win");
    const auto mac = test::macintosh_names("Velmor Restored Mac");
    records.insert(records.end(), mac.begin(), mac.end());
    // Two files share the same bytes, and notes.txt holds a real font, so its suffix alone keeps
    // it from being registered.
    for (const auto& [name, bytes] : std::vector<std::pair<QString, QByteArray>>{
             {"restored.ttf", font_with_names(records)},
             {"same content.TTF", font_with_names(records)},
             {"broken.otf", "not a font"},
             {"notes.txt", font_with_names(windows_names("Velmor Not A Font File"))}}) {
        QFile file(store_ + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    restore_user_fonts_at_startup();
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains("Velmor Restored Win"));
    EXPECT_FALSE(families.contains("Velmor Restored Mac"));
    EXPECT_FALSE(families.contains("Velmor Not A Font File"));
    // Nothing that failed is deleted.
    EXPECT_EQ(stored().size(), 4);
}

TEST_F(UserFontStore, PendingNamesThatLeaveTheFolderAreDroppedUntouched) {
    QDir(root_.path()).mkpath("store/a");
    for (const QString& path :
         {root_.filePath("x.ttf"), store_ + "/a/b.ttf", store_ + "/one.ttf", store_ + "/two.ttf"}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Entries with a slash or backslash, "..", blank lines and the absent gone.ttf must do no
    // harm. The name one.ttf appears only with spaces or a carriage return around it and must
    // still be found. The file two.ttf is not listed, so it stays.
    set_pending("../x.ttf\na/b.ttf\n..\n\n  one.ttf  \none.ttf\r\ngone.ttf\na\\b.ttf");
    apply_pending_user_font_removals(store_);
    EXPECT_TRUE(QFile::exists(root_.filePath("x.ttf")));
    EXPECT_TRUE(QFile::exists(store_ + "/a/b.ttf"));
    EXPECT_FALSE(QFile::exists(store_ + "/one.ttf"));
    EXPECT_TRUE(QFile::exists(store_ + "/two.ttf"));
    // The list is deleted even though some of its entries were refused, so they are not tried
    // again at a later start.
    EXPECT_FALSE(QFile::exists(store_ + "/.remove-at-next-launch"));
    apply_pending_user_font_removals(QString());
}

}  // namespace
}  // namespace velmor::ui::user_fonts
