/*
 * Checks the pattern library against the files it keeps: a PNG for the pixels and a JSON sidecar
 * for the id, name, folder and source id. Small helpers write such files by hand or read a sidecar
 * back, so loading and saving are tested apart. To see what lasts, a second library is opened on
 * the same folder, as at the next start. A loaded entry's id is its file's base name, while its
 * pattern id comes from the sidecar and can differ; a lookup takes one or the other.
 */
#include "ui/presets/pattern_library.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace velmor::ui {
namespace {

// Green and blue follow the position, so shifted pixels would show, while r tells one tile from
// another. The pixel at (2, 1) of tile(3, 2, 10) is 10, 14, 5, 255.
PixelBuffer tile(int w, int h, std::uint8_t r, std::uint8_t a = 255) {
    PixelBuffer pixels(w, h, PixelFormat::rgba8());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = r;
            p[1] = static_cast<std::uint8_t>(x * 7);
            p[2] = static_cast<std::uint8_t>(y * 5);
            p[3] = a;
        }
    }
    return pixels;
}

void write_png(const QString& path, const PixelBuffer& pixels) { ASSERT_TRUE(image_from_pattern_tile(pixels).save(path)); }

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A malformed file gives an empty object, in which contains() is false. A file that cannot be
// opened would look the same, so that is reported here.
QJsonObject sidecar(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

struct PatternLibraryTest : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(PatternLibraryTest, ReloadReadsTilesAndSidecarsAndSkipsDuplicatesAndJunk) {
    // With no sidecar, the base name "plain" serves as id, pattern id and name.
    write_png(path("plain.png"), tile(3, 2, 10));
    write_png(path("named.png"), tile(2, 2, 20));
    // The blank name falls back to the base name, and the folder is trimmed to "F".
    write_file(path("named.json"), R"({"id": "X", "name": "  ", "folder": " F ", "sourceId": "S"})");
    write_png(path("second.png"), tile(2, 2, 30));
    // named.png already holds the pattern id "X", so this file gets no entry.
    write_file(path("second.json"), R"({"id": "X", "name": "Later"})");
    write_png(path("blank.png"), tile(1, 1, 40));
    // An empty id counts as none, and the base name takes its place.
    write_file(path("blank.json"), R"({"id": ""})");
    write_file(path("broken.png"), "not an image");
    write_png(path(".hidden.png"), tile(1, 1, 50));
    // A chunk that claims 2 GB past the end of the file: refused before libpng allocates it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMOR_TEST_DATA_DIR "/images/png-text-chunk-past-end.png"),
                            path("damaged.png")));

    const PatternLibrary library(dir.path());
    QStringList seen;
    for (const PatternLibraryEntry& entry : library.entries()) {
        seen << entry.id + ":" + entry.pattern_id + ":" + entry.name + "@" + entry.folder;
    }
    // Patterns without a folder come before those in one.
    EXPECT_EQ(seen, (QStringList{"blank:blank:blank@", "plain:plain:plain@", "named:X:named@F"}));
    EXPECT_EQ(library.find_entry("named")->source_id, "S");
    EXPECT_EQ(library.find_entry("plain")->size, QSize(3, 2));
    EXPECT_EQ(library.find_entry("plain")->thumbnail.size(), QSize(48, 48));
    // Files that are skipped stay on disk.
    EXPECT_TRUE(QFile::exists(path("broken.png")));
    EXPECT_TRUE(QFile::exists(path("second.png")));

    const std::optional<PatternResource> resource = library.resource("X");
    ASSERT_TRUE(resource.has_value());
    EXPECT_EQ(resource->id, "X");
    EXPECT_EQ(resource->origin, 1);
    // Red 20 is named.png; second.png, which claims the same id, has 30.
    EXPECT_EQ(resource->pixels.pixel(0, 0)[0], 20);
    EXPECT_FALSE(library.resource("nobody").has_value());

    // Opening a folder that does not exist gives an empty library and must not create the folder.
    const PatternLibrary missing(dir.path() + "/nowhere");
    EXPECT_TRUE(missing.entries().empty());
    EXPECT_FALSE(QDir(dir.path() + "/nowhere").exists());
}

TEST_F(PatternLibraryTest, StoringRefusesWhatTheReaderCouldNotReadBack) {
    PatternLibrary library(dir.path());
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    // Refused in turn are a format without alpha, a buffer without pixels, a side over 30,000 and
    // a tile one row over the pixel limit.
    EXPECT_TRUE(library.add_pattern("rgb", PixelBuffer(2, 2, PixelFormat::rgb8()), "").isEmpty());
    EXPECT_TRUE(library.add_pattern("empty", PixelBuffer(), "").isEmpty());
    EXPECT_TRUE(library.add_pattern("wide", PixelBuffer(30001, 1, PixelFormat::rgba8()), "").isEmpty());
    EXPECT_TRUE(library.add_pattern("many", PixelBuffer(4096, 2049, PixelFormat::rgba8()), "").isEmpty());
    EXPECT_EQ(changed.count(), 0);
    // A refusal leaves no file behind, not even a partial one.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // Blank text counts as empty: the name gets a default, and the folder key is left out of the
    // sidecar.
    const QString id = library.add_pattern("   ", tile(4, 4, 1), "   ", "pid");
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(library.find_entry(id)->name, "Untitled Pattern");
    const QJsonObject written = sidecar(library.json_path(id));
    EXPECT_EQ(written.value("id").toString(), "pid");
    EXPECT_FALSE(written.contains("folder"));
    EXPECT_FALSE(written.contains("sourceId"));
    // Asking for a pattern id that is taken fails; no new id is chosen instead.
    EXPECT_TRUE(library.add_pattern("again", tile(4, 4, 2), "", "pid").isEmpty());

    // The largest storable tile reads back at the next start.
    const QString big = library.add_pattern("big", PixelBuffer(4096, 2048, PixelFormat::rgba8()), "");
    ASSERT_FALSE(big.isEmpty());
    const PatternLibrary reread(dir.path());
    ASSERT_NE(reread.find_entry(big), nullptr);
    EXPECT_EQ(reread.find_entry(big)->size, QSize(4096, 2048));
}

TEST_F(PatternLibraryTest, EditsWriteTheSidecarAndRemovalDeletesBothFiles) {
    PatternLibrary library(dir.path());
    const QString id = library.add_pattern("Dots", tile(2, 2, 9), "Mine");
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    // Renaming to the current name succeeds without a signal. A blank name is refused, where
    // adding would use the default.
    EXPECT_TRUE(library.rename_pattern(id, "Dots"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(library.rename_pattern(id, "  "));
    EXPECT_TRUE(library.rename_pattern(id, "Spots"));
    EXPECT_TRUE(library.set_pattern_folder(id, ""));
    EXPECT_FALSE(sidecar(library.json_path(id)).contains("folder"));
    EXPECT_EQ(sidecar(library.json_path(id)).value("name").toString(), "Spots");
    EXPECT_EQ(changed.count(), 2);

    const QString copy = library.duplicate_pattern(id);
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(library.find_entry(copy)->name, "Spots Copy");
    // The copy needs a pattern id of its own, or a lookup by that id could not tell the two apart.
    EXPECT_NE(library.find_entry(copy)->pattern_id, library.find_entry(id)->pattern_id);

    // Cleared so that the count below covers the removal alone.
    changed.clear();
    // The unknown id is passed over. The result counts the entries removed, and one signal covers
    // the call.
    EXPECT_EQ(library.remove_patterns({"nobody", id}), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(QFile::exists(library.png_path(id)));
    EXPECT_FALSE(QFile::exists(library.json_path(id)));
}

TEST_F(PatternLibraryTest, TilesAreFoundByTheirPixelsAndCachedByInsertionAge) {
    PatternLibrary library(dir.path());
    std::vector<QString> ids;
    for (int i = 0; i < 17; ++i) {
        // Red runs from 0 to 160 in steps of 10, so no two of the 17 tiles have the same pixels.
        ids.push_back(library.add_pattern(QString::number(i), tile(3, 3, static_cast<std::uint8_t>(i * 10)), ""));
    }
    // The seventeenth add evicted the first tile: its file is read again.
    QFile::remove(library.png_path(ids[0]));
    // The cache holds 16 tiles. With the first one evicted and its file gone, there is nothing
    // left to load.
    EXPECT_FALSE(library.resource_for_entry(ids[0]).has_value());
    EXPECT_TRUE(library.resource_for_entry(ids[16]).has_value());

    const PatternLibraryEntry* found = library.find_entry_by_tile(tile(3, 3, 50));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, ids[5]);
    // A semi-transparent tile survives the comparison of thumbnails too.
    const QString soft = library.add_pattern("soft", tile(3, 3, 200, 77), "");
    const PatternLibrary reread(dir.path());
    const PatternLibraryEntry* again = reread.find_entry_by_tile(tile(3, 3, 200, 77));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->id, soft);
    // Red differs from the soft tile by one and alpha is full: a near match is not accepted.
    EXPECT_EQ(reread.find_entry_by_tile(tile(3, 3, 201)), nullptr);
}

TEST_F(PatternLibraryTest, AWorkerLoadIsAdoptedWithItsThumbnails) {
    write_png(path("a.png"), tile(2, 2, 1));
    PatternLibraryLoad load = PatternLibrary::load_off_gui_thread(dir.path(), [](PatternLibrary& library) {
        // The callback's number is handed on as prepare_result: 7 if the add worked, 0 if not. The
        // pattern it adds is part of the load, which makes two with a.png.
        return library.add_pattern_internal("added", tile(2, 1, 5), "", "", "", "").isEmpty() ? 0 : 7;
    });
    EXPECT_EQ(load.prepare_result, 7);
    ASSERT_EQ(load.entries.size(), 2u);
    ASSERT_EQ(load.thumbnails.size(), 2u);
    // Thumbnails travel in a list of their own beside the entries and are put into them when the
    // load is adopted.
    EXPECT_TRUE(load.entries[0].thumbnail.isNull());
    EXPECT_FALSE(load.thumbnails[0].isNull());
    // No parent is given, so the unique_ptr is the sole owner. The load has been moved from and is
    // not read again.
    std::unique_ptr<PatternLibrary> adopted(PatternLibrary::from_load(std::move(load), nullptr));
    EXPECT_EQ(adopted->entries().size(), 2u);
    EXPECT_FALSE(adopted->entries()[0].thumbnail.isNull());
}

TEST(PatternDisplayTexts, ResourceReferencesShowTheirText) {
    // The text after the first '=' is shown, so "A=b=c" gives "b=c". If it is empty or there is no
    // '=', the last part of the path is used, here "Key". Text that does not start with "$$$/"
    // stays as it is.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"$$$/", ""},
        {"plain", "plain"},
        {"$$", "$$"},
        {"$$$/Patterns/Key=Shown", "Shown"},
        {"$$$/Patterns/Key=", "Key"},
        {"$$$/Patterns/Key", "Key"},
        {"$$$/A=b=c", "b=c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(photoshop_zstring_display_text(c.in), c.out) << c.in;
    }
}

TEST(PatternThumbnails, SmallSizesGrowAndSmallTilesRepeat) {
    // A request for 5 is raised to 8.
    EXPECT_EQ(pattern_thumbnail_image(tile(2, 2, 1), 5).size(), QSize(8, 8));
    PixelBuffer four(4, 4, PixelFormat::rgba8());
    four.clear(255);
    const QImage image = pattern_thumbnail_image(four, 48);
    // Copies of 24 × 24 from (1, 1): white inside, the frame on the edge.
    EXPECT_EQ(image.pixelColor(10, 10), QColor(255, 255, 255));
    // The first copy covers 1 to 24, so 30 falls in the second and shows that the tile repeats.
    EXPECT_EQ(image.pixelColor(30, 30), QColor(255, 255, 255));
    EXPECT_NE(image.pixelColor(0, 0), QColor(255, 255, 255));
}

}  // namespace
}  // namespace velmor::ui
