/*
 * Exercises the style library against real files in a temporary folder, where each entry is an ASL
 * file with a JSON sidecar and a PNG thumbnail sharing its id as file name. Small builders make
 * styles, pattern tiles and ASL bytes, which tests either write to disk for the library to load or
 * import, or hand to it directly. Results are checked through the entries, the changed signal and
 * the files, often with a second library opened on the same folder to show what was really stored.
 * The last tests cover the built-in styles: seeding by a version number kept in the settings,
 * restoring missing ones and resetting changed ones.
 */
#include "ui/presets/style_library.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/model/builtin_style_presets.h"
#include "formats/presets/asl_file.h"
#include "ui/presets/style_preview.h"

#include <span>
#include <string>
#include <vector>

namespace velmor::ui {
namespace {

// Replaces any existing content. The file is closed when `file` goes out of scope, so the bytes
// are on disk by the time a library reads the path.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A file that cannot be opened reads as empty, the same as an empty file.
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The QByteArray constructor copies the bytes, so the result outlives the vector; asl_of() passes
// a temporary.
QByteArray as_bytes(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The distance is what sets these styles apart, so two calls with different values stand for
// different styles.
LayerStyle shadow_style(float distance) {
    LayerStyle style;
    LayerDropShadow shadow;
    shadow.enabled = true;
    shadow.distance = distance;
    style.drop_shadows.push_back(shadow);
    return style;
}

// Refers to the pattern by id alone. The pixels have to come along as a PatternResource with the
// same id, such as one from tile().
LayerStyle patterned_style(const std::string& id) {
    LayerStyle style;
    LayerPatternOverlay overlay;
    overlay.enabled = true;
    overlay.pattern_id = id;
    overlay.pattern_name = "Tile";
    style.pattern_overlays.push_back(overlay);
    return style;
}

// Builds an opaque 4 x 4 tile whose red channel is `shade`, while green and blue grow by 40 per
// column and row. The pixel at (2, 3) is (shade, 80, 120, 255).
PatternResource tile(const std::string& id, std::uint8_t shade) {
    PixelBuffer pixels(4, 4, PixelFormat::rgba8());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = shade;
            p[1] = static_cast<std::uint8_t>(x * 40);
            p[2] = static_cast<std::uint8_t>(y * 40);
            p[3] = 255;
        }
    }
    return PatternResource{id, "Tile " + id, pixels, 1};
}

// Each style is given as id, name, style and optional blend settings, in that order.
QByteArray asl_of(std::vector<psd::AslStyle> styles, std::vector<PatternResource> patterns = {}) {
    return as_bytes(psd::write_asl(styles, patterns));
}

struct StyleLibraryTest : ::testing::Test {
    // gtest builds a new fixture for each test, so every test starts with an empty directory,
    // which is removed afterwards.
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // The path is only composed here. A test that writes files into it first must create it, while
    // add_style() creates it when needed.
    QString folder() const { return dir.filePath(QStringLiteral("styles")); }
};

TEST_F(StyleLibraryTest, LoadingListsFirstStylesOnceAndLetsTheSidecarWin) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QString f = folder() + "/";
    // Two styles in one file: just the first becomes an entry, so "Second" must not appear in the
    // result.
    write_file(f + "a.asl", asl_of({{"shared", "First", shadow_style(1), std::nullopt},
                                    {"other", "Second", shadow_style(2), std::nullopt}}));
    // Repeats the id "shared" that a.asl has already taken, so this file is left out.
    write_file(f + "b.asl", asl_of({{"shared", "Later", shadow_style(3), std::nullopt}}));
    write_file(f + "c.asl", asl_of({{"c-id", "Asl name", shadow_style(4), std::nullopt}}));
    // The sidecar's id replaces the one in the ASL file and its folder is trimmed to "Warm", but
    // its blank name is ignored and "Asl name" stays.
    write_file(f + "c.json", R"({"id": "sidecar-id", "name": "  ", "folder": " Warm ", "sourceId": "old"})");
    // A style with no id, and no sidecar to supply one, is not listed.
    write_file(f + "d.asl", asl_of({{"", "No id", shadow_style(5), std::nullopt}}));
    // A blank name does not exclude the style; it is listed as "Untitled Style".
    write_file(f + "e.asl", asl_of({{"e-id", " ", shadow_style(6), std::nullopt}}));
    write_file(f + "f.asl", "damaged");
    const StyleLibrary library(folder());
    QStringList seen;
    for (const StyleLibraryEntry& entry : library.entries()) {
        // Written as entry id, style id, name and folder. The entry id is the file name without
        // its extension.
        seen << entry.id + ":" + entry.style_id + ":" + entry.name + "@" + entry.folder;
        EXPECT_FALSE(entry.thumbnail.isNull()) << entry.id.toStdString();
        // The test wrote no PNG files, so these were rendered and saved by loading.
        EXPECT_TRUE(QFileInfo::exists(library.thumbnail_path(entry.id))) << entry.id.toStdString();
    }
    // Top-level entries precede those in folders, which puts e ahead of c; b, d and f are missing.
    EXPECT_EQ(seen, (QStringList{"a:shared:First@", "e:e-id:Untitled Style@", "c:sidecar-id:Asl name@Warm"}));
    EXPECT_EQ(library.find_entry_by_style_id("sidecar-id")->source_id, "old");
    // A folder that does not exist gives an empty library and not a failure.
    const StyleLibrary missing(path("none"));
    EXPECT_TRUE(missing.entries().empty());
}

TEST_F(StyleLibraryTest, AThumbnailOlderThanItsStyleIsRenderedAgain) {
    QString id;
    {
        StyleLibrary library(folder());
        id = library.add_style("Shadow", shadow_style(4), std::nullopt, {}, QString());
        ASSERT_FALSE(id.isEmpty());
    }
    const QString png = folder() + "/" + id + ".png";
    // Solid red stands in for a stored thumbnail, so one pixel in the middle tells whether the
    // file was kept or rendered again.
    QImage marker(96, 96, QImage::Format_RGB32);
    marker.fill(Qt::red);
    ASSERT_TRUE(marker.save(png, "PNG"));
    const QDateTime asl_time = QFileInfo(folder() + "/" + id + ".asl").lastModified();
    {
        QFile file(png);
        // ReadWrite keeps the PNG's content, where WriteOnly would truncate it. Qt needs the file
        // open to set its time.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // One minute older than the style file is enough to make the thumbnail stale.
        ASSERT_TRUE(file.setFileTime(asl_time.addSecs(-60), QFileDevice::FileModificationTime));
    }
    StyleLibrary stale(folder());
    ASSERT_EQ(stale.entries().size(), 1u);
    // Both the thumbnail in memory and the PNG on disk must have been replaced.
    EXPECT_NE(stale.entries()[0].thumbnail.toImage().pixelColor(48, 48), QColor(Qt::red));
    EXPECT_NE(QImage(png).pixelColor(48, 48), QColor(Qt::red));
    // A fresh one is kept as it is.
    ASSERT_TRUE(marker.save(png, "PNG"));
    // The marker was saved just now, so it is not older than the style file and is loaded
    // unchanged.
    StyleLibrary fresh(folder());
    EXPECT_EQ(fresh.entries()[0].thumbnail.toImage().pixelColor(48, 48), QColor(Qt::red));
}

TEST_F(StyleLibraryTest, AddingRenamingMovingAndRemovingWriteFirst) {
    StyleLibrary library(folder());
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    // Name and folder are trimmed. The last argument asks for a particular style id; without it
    // the library picks one.
    const QString id = library.add_style("  Mine ", shadow_style(4), std::nullopt, {}, " Warm ", "given");
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(changed.count(), 1);
    const StyleLibraryEntry* entry = library.find_entry(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, "Mine");
    EXPECT_EQ(entry->folder, "Warm");
    EXPECT_EQ(entry->style_id, "given");
    const QStringList files = QDir(folder()).entryList(QDir::Files, QDir::Name);
    // Each entry is stored as three files named after its id.
    EXPECT_EQ(files, (QStringList{id + ".asl", id + ".json", id + ".png"}));

    // Style ids are unique within a library, so a second "given" is refused with an empty id and
    // leaves no files behind.
    EXPECT_TRUE(library.add_style("Again", shadow_style(1), std::nullopt, {}, QString(), "given").isEmpty());
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 3);
    // This add succeeds and raises the signal count to 2.
    EXPECT_EQ(library.find_entry(library.add_style("", shadow_style(1), std::nullopt, {}, QString()))->name,
              "Untitled Style");

    // Renaming to the current name succeeds without a signal, and a blank name is refused, so the
    // count is still the 2 from the two successful adds.
    EXPECT_TRUE(library.rename_style(id, "Mine"));
    EXPECT_FALSE(library.rename_style(id, "   "));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(library.rename_style(id, "Renamed"));
    EXPECT_TRUE(library.set_style_folder(id, ""));
    // The rename and the folder change each send one signal: 2 + 2 = 4.
    EXPECT_EQ(changed.count(), 4);
    // A second library reads the folder afresh, so these values come from the files and not from
    // the first library's memory.
    StyleLibrary reloaded(folder());
    EXPECT_EQ(reloaded.find_entry(id)->name, "Renamed");
    EXPECT_EQ(reloaded.find_entry(id)->folder, "");

    const QString copy = library.duplicate_style(id);
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(library.find_entry(copy)->name, "Renamed Copy");
    // The copy needs a style id of its own, since ids may not repeat.
    EXPECT_NE(library.find_entry(copy)->style_id, "given");
    // The result counts entries actually removed, so an unknown id adds nothing.
    EXPECT_EQ(library.remove_styles({"nothing"}), 0);
    EXPECT_EQ(library.remove_styles({id, copy}), 2);
    EXPECT_FALSE(QFileInfo::exists(folder() + "/" + id + ".json"));
    EXPECT_FALSE(library.remove_style(id));
}

TEST_F(StyleLibraryTest, EntriesSortTopLevelFirstThenFoldersIgnoringCase) {
    StyleLibrary library(folder());
    (void)library.add_style("b", shadow_style(1), std::nullopt, {}, "warm");
    (void)library.add_style("a", shadow_style(1), std::nullopt, {}, "Warm");
    (void)library.add_style("z", shadow_style(1), std::nullopt, {}, "");
    (void)library.add_style("c", shadow_style(1), std::nullopt, {}, "Cold");
    QStringList order;
    for (const StyleLibraryEntry& entry : library.entries()) {
        order << entry.name + "@" + entry.folder;
    }
    // "z" leads because it has no folder, then Cold comes before Warm. The two spellings of warm
    // end up side by side, with "a" before "b", and each entry keeps its own spelling.
    EXPECT_EQ(order, (QStringList{"z@", "c@Cold", "a@Warm", "b@warm"}));
}

TEST_F(StyleLibraryTest, TheNinthEntrysPatternsEvictTheFirst) {
    StyleLibrary library(folder());
    std::vector<QString> ids;
    for (int i = 0; i < 9; ++i) {
        const std::string pattern = "pattern-" + std::to_string(i);
        // Each entry gets a pattern of its own, so the patterns returned for one cannot come from
        // another.
        const PatternResource resource = tile(pattern, static_cast<std::uint8_t>(i * 20));
        ids.push_back(library.add_style(QString::number(i), patterned_style(pattern), std::nullopt,
                                        std::span<const PatternResource>(&resource, 1), QString()));
        ASSERT_FALSE(ids.back().isEmpty());
    }
    // Reads eight entries, which leaves the first eight in the pattern cache.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(library.patterns_for_entry(ids[i]).size(), 1u);
    }
    // With its file gone, entry 0 can get its pattern from the cache alone.
    ASSERT_TRUE(QFile::remove(library.asl_path(ids[0])));
    EXPECT_EQ(library.patterns_for_entry(ids[0]).size(), 1u) << "still cached";
    // Reading the ninth entry pushes out entry 0 even though it was read again just before.
    // Eviction therefore follows the order of insertion; dropping the least recently used entry
    // would have kept it.
    EXPECT_EQ(library.patterns_for_entry(ids[8]).size(), 1u);
    EXPECT_TRUE(library.patterns_for_entry(ids[0]).empty()) << "evicted, and its file is gone";
    EXPECT_TRUE(library.patterns_for_entry("no such entry").empty());
}

TEST_F(StyleLibraryTest, ImportingRecognisesStylesAlreadyThere) {
    StyleLibrary library(folder());
    // Takes the id "conflict" with a shadow distance of 9, while the pack uses the same id for a
    // distance of 2. Same id and different content is what forces a new id.
    const QString taken = library.add_style("Taken", shadow_style(9), std::nullopt, {}, QString(), "conflict");
    psd::AslBlendSettings blend;
    blend.opacity = 40;
    const PatternResource shared = tile("shared-tile", 90);
    write_file(path("Pack.asl"), asl_of({{"one", "One", patterned_style("shared-tile"), blend},
                                         {"conflict", "Two", shadow_style(2), std::nullopt},
                                         {"three", "  ", shadow_style(3), std::nullopt}},
                                        {shared}));
    QString error;
    QStringList notices;
    // Created after the first add, so it counts signals from the imports alone.
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    const QString first = library.import_asl(path("Pack.asl"), error, notices);
    ASSERT_FALSE(first.isEmpty()) << error.toStdString();
    // Three styles were added with a single signal for the whole import.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(notices, QStringList{"Style \"Two\" used an id already assigned to a different style; it was "
                                   "imported with a new id."});
    // The one added by hand plus three from the pack.
    EXPECT_EQ(library.entries().size(), 4u);
    EXPECT_EQ(library.find_entry(first)->style_id, "one");
    // The folder is named after the imported file, without its extension.
    EXPECT_EQ(library.find_entry(first)->folder, "Pack");
    EXPECT_EQ(library.find_entry(first)->blend, blend);
    EXPECT_EQ(library.patterns_for_entry(first).size(), 1u);
    const StyleLibraryEntry* three = library.find_entry_by_style_id("three");
    ASSERT_NE(three, nullptr);
    // A blank name is replaced by the style's position in the file, counted from 1.
    EXPECT_EQ(three->name, "Style 3");
    const StyleLibraryEntry* moved = nullptr;
    for (const StyleLibraryEntry& entry : library.entries()) {
        // A style given a new id keeps the pack's id as its source id, which is how it is found
        // here.
        if (entry.source_id == "conflict") {
            moved = &entry;
        }
    }
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->name, "Two");
    EXPECT_NE(moved->style_id, "conflict");
    EXPECT_EQ(library.find_entry_by_style_id("conflict")->id, taken);

    // Importing the same pack again adds nothing and returns the entry already made for its first
    // style. "Two" is recognised as well, although it is stored under a different id.
    EXPECT_EQ(library.import_asl(path("Pack.asl"), error, notices), first);
    EXPECT_TRUE(error.isEmpty());
    // The earlier notice was still in this list, so the import clears what it is handed.
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(library.entries().size(), 4u);
    EXPECT_EQ(changed.count(), 1);

    // The file name has nothing in front of its extension, so the folder falls back to "Imported
    // Styles".
    write_file(path(".asl"), asl_of({{"x", "Hidden name", shadow_style(7), std::nullopt}}));
    const QString hidden = library.import_asl(path(".asl"), error, notices);
    ASSERT_FALSE(hidden.isEmpty()) << error.toStdString();
    EXPECT_EQ(library.find_entry(hidden)->folder, "Imported Styles");

    // A callback returning false stops the import. The result is empty as on failure, but the
    // error stays empty too, and that is how a caller tells the two apart.
    EXPECT_TRUE(library.import_asl(path("Pack.asl"), error, notices, [](int, int) { return false; }).isEmpty());
    EXPECT_TRUE(error.isEmpty());
    write_file(path("bad.asl"), "not a style file");
    EXPECT_TRUE(library.import_asl(path("bad.asl"), error, notices).isEmpty());
    EXPECT_EQ(error, "Could not import styles from \"bad.asl\". The file is not a supported Photoshop ASL file or "
                     "is damaged.");
    EXPECT_TRUE(library.import_asl(path("missing.asl"), error, notices).isEmpty());
    EXPECT_EQ(error, "Could not open \"missing.asl\".");
}

TEST_F(StyleLibraryTest, ExportingStoresEachPatternOnce) {
    StyleLibrary library(folder());
    const PatternResource shared = tile("shared-tile", 90);
    const std::span<const PatternResource> patterns(&shared, 1);
    const QString a = library.add_style("A", patterned_style("shared-tile"), std::nullopt, patterns, QString());
    const QString b = library.add_style("B", patterned_style("shared-tile"), std::nullopt, patterns, QString());
    QString error;
    // The unknown id is skipped, and the file follows the order asked for, so B comes before A.
    ASSERT_TRUE(library.export_asl({b, "unknown", a}, path("out.asl"), error)) << error.toStdString();
    const QByteArray bytes = read_file(path("out.asl"));
    std::string read_error;
    // The span points into `bytes`, which must stay alive during the read.
    const std::optional<psd::AslReadResult> back = psd::read_asl(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()),
        read_error, nullptr, psd::kAslImportLimits);
    ASSERT_TRUE(back) << read_error;
    ASSERT_EQ(back->styles.size(), 2u);
    EXPECT_EQ(back->styles[0].name, "B");
    // Both entries carry their own copy of the tile, yet the exported file holds it once.
    EXPECT_EQ(back->patterns.size(), 1u);
    // When no requested id is known, the export fails before creating a file.
    EXPECT_FALSE(library.export_asl({"unknown"}, path("none.asl"), error));
    EXPECT_EQ(error, "There are no styles to export.");
    EXPECT_FALSE(QFileInfo::exists(path("none.asl")));
}

TEST_F(StyleLibraryTest, SeedingFollowsTheStoredGeneration) {
    struct Case {
        QVariant stored;
        std::size_t added;
        int stored_after;
    };
    // No stored version adds all 39 styles. Version 1 adds the 13 introduced after it, so 39 - 13
    // = 26 belong to the first generation. Version 2 is current and adds none, and a higher 5 is
    // left as it is and not lowered to 2.
    const std::vector<Case> cases{{QVariant(), 39, 2}, {QVariant(1), 13, 2}, {QVariant(2), 0, 2},
                                  {QVariant(5), 0, 5}};
    for (const Case& c : cases) {
        // A separate root for each case keeps the styles and settings of one from reaching the
        // next.
        QTemporaryDir root;
        QSettings settings(root.filePath("prefs.ini"), QSettings::IniFormat);
        // An invalid QVariant stands for a first start, where the key must be absent and not
        // merely empty.
        if (c.stored.isValid()) {
            settings.setValue(kDefaultStylesVersionKey, c.stored);
        }
        StyleLibrary library(root.filePath("styles"));
        seed_default_styles(library, settings);
        EXPECT_EQ(library.entries().size(), c.added) << c.stored.toString().toStdString();
        EXPECT_EQ(settings.value(kDefaultStylesVersionKey).toInt(), c.stored_after);
    }
}

TEST_F(StyleLibraryTest, TheVersionIsNotStoredWhileABuiltInStyleCannotBeAdded) {
    QTemporaryDir root;
    QSettings settings(root.filePath("prefs.ini"), QSettings::IniFormat);
    // A file where the folder should be: no style can be stored.
    const QString styles = root.filePath("styles");
    write_file(styles, "in the way");
    StyleLibrary library(styles);
    seed_default_styles(library, settings);
    EXPECT_TRUE(library.entries().empty());
    // Storing the version here would make the next start skip the styles that could not be added.
    EXPECT_FALSE(settings.contains(kDefaultStylesVersionKey));
    // Once the folder can be made, the next start adds them and stores 2.
    ASSERT_TRUE(QFile::remove(styles));
    StyleLibrary next(styles);
    seed_default_styles(next, settings);
    EXPECT_EQ(next.entries().size(), 39u);
    EXPECT_EQ(settings.value(kDefaultStylesVersionKey).toInt(), 2);
}

TEST_F(StyleLibraryTest, TheBuiltInStylesMatchTheirFactoryFormUntilChanged) {
    StyleLibrary library(folder());
    // Restoring from 0 covers every generation and returns how many styles were added.
    EXPECT_EQ(library.restore_default_styles(0), 39);
    EXPECT_TRUE(library.has_all_default_styles_introduced_after(0));
    EXPECT_TRUE(library.default_styles_match_factory());
    const StyleLibraryEntry* oak = library.find_entry_by_style_id("57a1e500-001b-4c6d-8f2a-9b3d4e55c01b");
    ASSERT_NE(oak, nullptr);
    EXPECT_EQ(oak->folder, "Materials");
    EXPECT_EQ(library.patterns_for_entry(oak->id).size(), 2u);
    // The id is copied because the rename changes the library, and the entry is looked up again by
    // id afterwards instead of through the old pointer.
    const QString oak_id = oak->id;
    EXPECT_TRUE(library.rename_style(oak_id, "My Oak"));
    EXPECT_EQ(style_library_entry_display_name(*library.find_entry(oak_id)), "My Oak");
    const StyleLibraryEntry* soft = library.find_entry_by_style_id("57a1e500-0015-4c6d-8f2a-9b3d4e55c015");
    // A built-in style that was not renamed still shows its own name.
    EXPECT_EQ(style_library_entry_display_name(*soft), "Soft Shadow");
    // One renamed style is enough to break the match.
    EXPECT_FALSE(library.default_styles_match_factory());
    const QByteArray asl_before = read_file(library.asl_path(oak_id));
    // Counts the styles that had to be changed back, which is just the renamed one.
    EXPECT_EQ(library.reset_default_styles_to_factory(), 1);
    EXPECT_EQ(library.find_entry(oak_id)->name, "Carved Oak");
    EXPECT_EQ(read_file(library.asl_path(oak_id)), asl_before) << "only the sidecar is rewritten";
    EXPECT_TRUE(library.default_styles_match_factory());
    // Restoring adds missing styles only, and none are missing.
    EXPECT_EQ(library.restore_default_styles(0), 0);
}

}  // namespace
}  // namespace velmor::ui
