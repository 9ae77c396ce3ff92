/*
 * Checks how a preset library builds its file paths, orders its entries and finds them, and how
 * the tile comparison and PNG helpers behave. ItemTraits tells the library template where an Item
 * keeps its id, name and folder, and ItemLibrary puts entries straight into that template, so
 * sorting needs no preset files. The path tests compare strings and need no existing folder. The
 * default folder test changes the settings root for the whole process and has to put it back
 * before it ends.
 */
#include "ui/presets/preset_library.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "ui/presets/preset_helpers.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

// Filled by brace lists in the order id, name, folder.
struct Item {
    QString id, name, folder;
};

struct ItemTraits {
    using Entry = Item;
    // Turns on the folder part of the template, which then reads folder() for sorting and for the
    // list of folders.
    static constexpr bool has_folders = true;
    static const QString& id(const Entry& e) noexcept { return e.id; }
    static const QString& name(const Entry& e) noexcept { return e.name; }
    static const QString& folder(const Entry& e) noexcept { return e.folder; }
};

class ItemLibrary : public PresetLibraryT<ItemTraits> {
public:
    explicit ItemLibrary(const QString& dir) : PresetLibraryT(dir, "items", nullptr) {}
    void set(std::vector<Item> items) {
        entries_ = std::move(items);
        // Sorting has to follow the assignment, as the entries arrive in the caller's order.
        sort_entries();
    }
};

TEST(PresetLibraryStorage, TheDefaultFolderSitsBesideThePreferencesFile) {
    QTemporaryDir root;
    set_app_settings_root(root.path());
    const QString expected = QFileInfo(app_settings().fileName()).absolutePath() + QStringLiteral("/gradients");
    EXPECT_EQ(PresetLibraryBase::resolve_storage_dir(QString(), "gradients"), expected);
    EXPECT_TRUE(expected.startsWith(QDir(root.path()).absolutePath()));
    // The temporary root is deleted with this test, so the process-wide setting must not go on
    // pointing at it.
    set_app_settings_root(QString());

    const ItemLibrary given(QStringLiteral("relative/dir/"));
    EXPECT_EQ(given.storage_dir(), QStringLiteral("relative/dir/"));
    // The folder, a slash, the id and the extension are joined without cleaning, so a trailing
    // slash in the folder gives two.
    EXPECT_EQ(given.storage_path(QStringLiteral("x"), ".grd"), QStringLiteral("relative/dir//x.grd"));
    EXPECT_EQ(given.json_path(QStringLiteral("x")), QStringLiteral("relative/dir//x.json"));
}

TEST(PresetLibraryStorage, IdsThatLeaveTheFolderNameNoPath) {
    const ItemLibrary library(QStringLiteral("/tmp/lib"));
    // Separators of both kinds, a leading dot, an empty id and two dots in a row each give an
    // empty path, even in "x..y". A single inner dot is allowed.
    for (const char* id : {"a/b", "a\\b", "..", "x..y", ".hidden", ""}) {
        EXPECT_TRUE(library.storage_path(QString::fromLatin1(id), ".png").isEmpty()) << id;
    }
    EXPECT_EQ(library.storage_path(QStringLiteral("a.b"), ".png"), QStringLiteral("/tmp/lib/a.b.png"));
}

TEST(PresetLibraryStorage, EntriesSortTopLevelFirstThenFoldersNamesAndIds) {
    ItemLibrary library(QStringLiteral("/tmp/lib"));
    library.set({{"1", "z", "b"}, {"2", "y", "A"}, {"3", "x", "a"}, {"4", "w", ""}, {"6", "Apple", "b"},
                 {"5", "apple", "b"}});
    QStringList order;
    for (const Item& item : library.entries()) {
        order << item.id;
    }
    // A and a compare equal as folders; their names decide.
    EXPECT_EQ(order, (QStringList{"4", "3", "2", "5", "6", "1"}));
    // Spellings stay apart here, in the order of the sorted entries: entry 3 brings "a" before
    // entry 2 brings "A".
    EXPECT_EQ(library.folders(), (QStringList{"a", "A", "b"}));
    EXPECT_NE(library.find_entry(QStringLiteral("5")), nullptr);
    EXPECT_EQ(library.find_entry(QStringLiteral("X")), nullptr);
}

TEST(PresetHelpers, TilesCompareByFormatAndBytesAndPngWritesAreAtomic) {
    PixelBuffer rgba(1, 2, PixelFormat::rgba8());
    PixelBuffer rgb(2, 1, PixelFormat::rgb8());
    EXPECT_TRUE(presets::pattern_tiles_equal(rgba, PixelBuffer(1, 2, PixelFormat::rgba8())));
    EXPECT_FALSE(presets::pattern_tiles_equal(PixelBuffer(2, 1, PixelFormat::rgba8()), PixelBuffer(1, 2, PixelFormat::rgba8())));
    // Both tiles hold four bytes, 4 × 1 and 1 × 4, so comparing the byte count would not be
    // enough.
    EXPECT_FALSE(presets::pattern_tiles_equal(PixelBuffer(4, 1, PixelFormat::gray8()), PixelBuffer(1, 1, PixelFormat::rgba8())));
    (void)rgb;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.png"));
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    // A null image cannot be written, and the failed save must leave the old file's bytes in
    // place.
    EXPECT_FALSE(presets::save_png(QImage(), path));
    QFile check(path);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("keep"));
    QImage image(3, 2, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    EXPECT_TRUE(presets::save_png(image, path));
    EXPECT_EQ(QImage(path).size(), QSize(3, 2));
}

}  // namespace
}  // namespace velmor::ui
