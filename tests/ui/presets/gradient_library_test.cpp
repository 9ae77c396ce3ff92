/*
 * Tests GradientLibrary on temporary folders, where a gradient is a GRD file with an optional JSON
 * sidecar of the same base name that holds its name and folder. Most tests act through the library
 * and then look at the files, or open a second library on the same folder to prove that a change
 * was saved. Others write files first and check how they are read and ordered. The remaining tests
 * cover the built-in preset table, the comparison that decides whether two gradients draw alike,
 * and thumbnail painting.
 */
#include "ui/presets/gradient_library.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/color/builtin_gradient_presets.h"
#include "formats/presets/grd_file.h"

namespace velmor::ui {
namespace {

// Makes a fully opaque gradient from a to b. The kind applies to the first stop only; for a
// foreground stop the color a is not what gets drawn, as the comparison test shows.
GradientDefinition two_colors(RgbColor a, RgbColor b, GradientColorStopKind kind = GradientColorStopKind::color) {
    GradientDefinition definition;
    definition.color_stops = {GradientColorStop{0.0f, a, 0.5f, kind}, GradientColorStop{1.0f, b}};
    definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    return definition;
}

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A file that cannot be opened gives an empty array, so a comparison with the expected bytes fails
// without a separate check.
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QByteArray copies the bytes it is given here, so the result stays valid after the local vector
// is destroyed.
QByteArray grd_bytes(std::vector<psd::GrdGradient> gradients) {
    const std::vector<std::uint8_t> bytes = psd::write_grd(gradients);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

struct GradientLibraryTest : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(GradientLibraryTest, ReloadTakesTheFirstGradientAndLetsTheSidecarWin) {
    // Has no sidecar, so both name and folder come from the GRD file. Only the first of its two
    // gradients becomes an entry.
    write_file(path("a.grd"), grd_bytes({{"First", "Warm", two_colors({255, 0, 0}, {0, 0, 0})},
                                         {"Second", "", two_colors({0, 0, 255}, {0, 0, 0})}}));
    // Differs from a.grd in case alone and has to stay a separate entry, so this test needs a
    // case-sensitive file system.
    write_file(path("A.grd"), grd_bytes({{"Upper", "Warm", two_colors({1, 2, 3}, {0, 0, 0})}}));
    write_file(path("b.grd"), grd_bytes({{"Spaces", "Deep", two_colors({0, 255, 0}, {0, 0, 0})}}));
    // A blank name does not count, so the name inside the GRD file is used. The folder is
    // different: once a sidecar exists, its missing folder means no folder, and "Deep" from the
    // GRD file is ignored.
    write_file(path("b.json"), R"({"name": "   "})");
    write_file(path("c.grd"), grd_bytes({{"Named", "Kept", two_colors({0, 0, 0}, {9, 9, 9})}}));
    write_file(path("c.json"), R"({"name": " Sidecar ", "folder": " Mine "})");
    write_file(path("d.grd"), "not a gradient file");
    write_file(path(".hidden.grd"), grd_bytes({{"Hidden", "", two_colors({0, 0, 0}, {9, 9, 9})}}));
    write_file(path("e.grd"), grd_bytes({{"Broken sidecar", "Folder", two_colors({0, 0, 0}, {9, 9, 9})}}));
    // A sidecar that does not parse acts like an empty one: the name comes from the GRD file, but
    // the folder "Folder" is not taken over.
    write_file(path("e.json"), "{ not json");

    const GradientLibrary library(dir.path());
    QStringList seen;
    for (const GradientLibraryEntry& entry : library.entries()) {
        seen << entry.id + ":" + entry.name + "@" + entry.folder;
    }
    // Sorted by folder first, with no folder at the front, then by name. That puts e and b before
    // c in Mine, and a and A last in Warm.
    EXPECT_EQ(seen, (QStringList{"e:Broken sidecar@", "b:Spaces@", "c:Sidecar@Mine", "a:First@Warm",
                                 "A:Upper@Warm"}));
    EXPECT_EQ(library.entries()[0].thumbnail.size(), QSize(112, 28));
    // The unreadable file stays on disk.
    EXPECT_TRUE(QFile::exists(path("d.grd")));
}

TEST_F(GradientLibraryTest, AddingWritesTheGrdFileAndAnExactSidecar) {
    // The sub folder does not exist yet, so the first added gradient also has to create it.
    GradientLibrary library(dir.path() + "/sub");
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    const QString id = library.add_gradient("  Sunset ", two_colors({255, 0, 0}, {0, 0, 0}), " Warm ", "fixed-id");
    EXPECT_EQ(id, "fixed-id");
    EXPECT_EQ(changed.count(), 1);
    // Compared byte by byte: name and folder are trimmed, the keys are in alphabetical order, the
    // indent is four spaces and a line break ends the file.
    EXPECT_EQ(read_file(dir.path() + "/sub/fixed-id.json"), QByteArray("{\n    \"folder\": \"Warm\",\n    \"name\": \"Sunset\"\n}\n"));
    const QByteArray grd = read_file(dir.path() + "/sub/fixed-id.grd");
    EXPECT_TRUE(grd.startsWith(QByteArray::fromHex("38424752000500000010")));

    // An id already in use is refused instead of overwriting the existing gradient.
    EXPECT_TRUE(library.add_gradient("Again", GradientDefinition{}, "", "fixed-id").isEmpty());
    // An id becomes part of a file name, so one with path parts is refused. Otherwise the file
    // would land outside the library's folder.
    EXPECT_TRUE(library.add_gradient("Bad", GradientDefinition{}, "", "../escape").isEmpty());
    EXPECT_FALSE(QFile::exists(dir.path() + "/escape.grd"));
    EXPECT_EQ(changed.count(), 1);
    // When adding, a blank name is replaced by a default and a missing id is generated. Renaming
    // is stricter and refuses a blank name, as checked below.
    const QString untitled = library.add_gradient("   ", GradientDefinition{}, "");
    EXPECT_EQ(untitled.size(), 36);
    EXPECT_EQ(library.find_entry(untitled)->name, "Untitled Gradient");

    const QString copy = library.duplicate_gradient("fixed-id");
    EXPECT_EQ(library.find_entry(copy)->name, "Sunset Copy");
    EXPECT_EQ(library.find_entry(copy)->folder, "Warm");
    EXPECT_TRUE(library.duplicate_gradient("nobody").isEmpty());

    EXPECT_FALSE(library.rename_gradient("fixed-id", "   "));
    EXPECT_TRUE(library.rename_gradient("fixed-id", "Dusk"));
    EXPECT_TRUE(library.set_gradient_folder("fixed-id", ""));
    // Reads the folder afresh, which proves that the rename and the cleared folder reached the
    // sidecar and not just the list in memory.
    const GradientLibrary reread(dir.path() + "/sub");
    EXPECT_EQ(reread.find_entry("fixed-id")->name, "Dusk");
    EXPECT_EQ(reread.find_entry("fixed-id")->folder, "");

    // Drops the signals of the steps above so that the next count belongs to the removal alone.
    changed.clear();
    // The result counts gradients actually removed: the unknown id adds nothing and the repeated
    // one counts once. A batch emits one signal, not one per id.
    EXPECT_EQ(library.remove_gradients({"fixed-id", "x", "fixed-id"}), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(QFile::exists(dir.path() + "/sub/fixed-id.grd"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/sub/fixed-id.json"));
}

TEST_F(GradientLibraryTest, AFailedSidecarWriteLeavesNoNewGrdFileBehind) {
    GradientLibrary library(dir.path());
    // A folder where the sidecar should go makes its write fail.
    ASSERT_TRUE(QDir(dir.path()).mkdir("blocked.json"));
    // Adding needs two files, and a failure of the second has to undo the first. A GRD file left
    // behind would show up as a gradient at the next reload although the call reported failure.
    EXPECT_TRUE(library.add_gradient("Blocked", two_colors({1, 1, 1}, {2, 2, 2}), "", "blocked").isEmpty());
    EXPECT_FALSE(QFile::exists(path("blocked.grd")));
    EXPECT_TRUE(library.entries().empty());
}

TEST_F(GradientLibraryTest, ImportsAddOnceFileUnderTheBaseNameAndRefuseLargeFiles) {
    write_file(path("Set.grd"), grd_bytes({{"Loose", "", two_colors({1, 2, 3}, {4, 5, 6})},
                                           {"Filed", "Inner", two_colors({7, 8, 9}, {4, 5, 6})}}));
    GradientLibrary library(dir.path() + "/lib");
    QString error;
    // Starts with an entry so the test can see that an import neither clears the caller's list nor
    // adds to it when there is nothing to warn about.
    QStringList warnings{"earlier"};
    // Returns the id of the file's first gradient. Having no folder of its own, that gradient is
    // filed under the base name, "Set" for Set.grd.
    const QString first = library.import_grd(path("Set.grd"), &error, &warnings);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(library.entries().size(), 2u);
    EXPECT_EQ(library.find_entry(first)->folder, "Set");
    // Importing the same file again finds the gradients already present: it returns the existing
    // id and adds no copies.
    EXPECT_EQ(library.import_grd(path("Set.grd"), &error, &warnings), first);
    EXPECT_EQ(library.entries().size(), 2u);
    EXPECT_EQ(warnings, QStringList{"earlier"});

    QFile large(path("large.grd"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // Resizing gives the file its length without writing 32 MiB of data. One byte over the limit
    // is enough, and the message shows that the size was the reason for the refusal.
    ASSERT_TRUE(large.resize(static_cast<qint64>(psd::kGrdImportLimitBytes) + 1));
    large.close();
    EXPECT_TRUE(library.import_grd(path("large.grd"), &error, &warnings).isEmpty());
    EXPECT_EQ(error, "GRD file exceeds the 32 MiB import limit");
    EXPECT_TRUE(library.import_grd(path("missing.grd"), &error, &warnings).isEmpty());
    EXPECT_EQ(error, "Could not read the GRD file.");
    write_file(path("junk.grd"), "junk");
    EXPECT_TRUE(library.import_grd(path("junk.grd"), &error, &warnings).isEmpty());
    EXPECT_EQ(error, "Not a Photoshop GRD file");

    // Ids without an entry are ignored, which leaves nothing to export here. That is an error, and
    // no empty file is created.
    EXPECT_FALSE(library.export_grd({"nobody"}, path("out.grd"), &error));
    EXPECT_EQ(error, "Select at least one gradient to export.");
    EXPECT_FALSE(QFile::exists(path("out.grd")));
    QStringList ids;
    for (const auto& entry : library.entries()) {
        ids << entry.id;
    }
    EXPECT_TRUE(library.export_grd(ids, path("out.grd"), &error));
    std::string reason;
    const QByteArray out = read_file(path("out.grd"));
    // The span only points into out, so out must stay alive and unchanged while it is read.
    const auto read = psd::read_grd(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(out.data()),
                                                                  static_cast<std::size_t>(out.size())),
                                    reason);
    ASSERT_TRUE(read.has_value()) << reason;
    EXPECT_EQ(read->gradients.size(), 2u);
}

TEST_F(GradientLibraryTest, DefaultsAreRestoredOnceComparedAndReset) {
    GradientLibrary library(dir.path());
    EXPECT_FALSE(library.has_all_default_gradients_introduced_after(0));
    // True even though the library is empty: no preset was introduced after 1, so none can be
    // missing. After 0 all twenty count, and the answer is false.
    EXPECT_TRUE(library.has_all_default_gradients_introduced_after(1));
    // Returns how many gradients were added. The second call adds none because all of them are
    // present by then.
    EXPECT_EQ(library.restore_default_gradients(0), 20);
    EXPECT_EQ(library.restore_default_gradients(0), 0);
    EXPECT_TRUE(library.default_gradients_match_factory());
    const QString cel = "6b31e700-0019-4f15-9d31-200000000019";
    EXPECT_EQ(gradient_library_entry_display_name(*library.find_entry(cel)), "Cel Shade");
    EXPECT_EQ(gradient_folder_display_name("Photo Toning"), "Photo Toning");
    // Once renamed, a default gradient shows the user's name and no longer matches the factory
    // set.
    EXPECT_TRUE(library.rename_gradient(cel, "Mine"));
    EXPECT_EQ(gradient_library_entry_display_name(*library.find_entry(cel)), "Mine");
    EXPECT_FALSE(library.default_gradients_match_factory());
    // The result counts the gradients that had to be changed back, here only the renamed one.
    EXPECT_EQ(library.reset_default_gradients_to_factory(), 1);
    EXPECT_EQ(library.find_entry(cel)->name, "Cel Shade");
    EXPECT_TRUE(library.default_gradients_match_factory());
}

TEST(BuiltinGradientPresets, TheTableHoldsTwentyInFourFolders) {
    const auto presets = builtin_gradient_presets();
    ASSERT_EQ(presets.size(), 20u);
    EXPECT_STREQ(find_builtin_gradient_preset("6b31e700-0019-4f15-9d31-200000000019")->name, "Cel Shade");
    // Lookup compares the id exactly, in lower case, and does not accept a preset's name.
    EXPECT_EQ(find_builtin_gradient_preset("6B31E700-0019-4F15-9D31-200000000019"), nullptr);
    EXPECT_EQ(find_builtin_gradient_preset("Cel Shade"), nullptr);
    for (std::size_t i = 0; i < presets.size(); ++i) {
        // Only the first two presets have stops that depend on the current colors, so their order
        // in the table matters to this check.
        EXPECT_EQ(gradient_has_dynamic_stops(presets[i].gradient), i < 2) << presets[i].name;
        // The gradient inside a preset has the same neutral name throughout; the name to show is
        // the preset's own.
        EXPECT_EQ(presets[i].gradient.name, "Custom");
        EXPECT_EQ(presets[i].introduced_in, 1);
        EXPECT_GE(presets[i].gradient.alpha_stops.size(), 2u);
    }
    EXPECT_EQ(presets[1].gradient.alpha_stops[1].opacity, 0.0f);
    EXPECT_EQ(presets[18].gradient.color_stops[4].location, 0.75f);
    EXPECT_EQ(presets[18].gradient.color_stops[4].color, (RgbColor{0xD8, 0xE7, 0xFF}));
}

TEST(GradientComparison, DrawingAlikeAllowsSmallDifferencesAndResolvedStops) {
    GradientDefinition a = two_colors({10, 20, 30}, {0, 0, 0});
    GradientDefinition b = a;
    // A shift of 0.0005 still counts as drawing alike, while the 0.002 tried next does not, so the
    // tolerance lies between them.
    b.color_stops[1].location = 0.9995f;
    EXPECT_TRUE(gradient_definitions_draw_same(a, b, {}));
    b.color_stops[1].location = 0.998f;
    EXPECT_FALSE(gradient_definitions_draw_same(a, b, {}));
    const GradientDefinition foreground = two_colors({0, 0, 0}, {0, 0, 0}, GradientColorStopKind::foreground);
    // The foreground stop is stored as black but takes the preview foreground 10, 20, 30, which is
    // the first color of a. Stops are therefore resolved before they are compared.
    EXPECT_TRUE(gradient_definitions_draw_same(foreground, a, GradientPreviewColors{{10, 20, 30}, {255, 255, 255}}));

    QTemporaryDir dir;
    GradientLibrary library(dir.path());
    // Both entries hold the same gradient, so only the name can decide between them.
    const QString plain = library.add_gradient("Other", a, "");
    GradientDefinition named = a;
    named.name = "Wanted";
    const QString wanted = library.add_gradient("Wanted", a, "");
    // Among entries that draw alike, the one with the same name is preferred.
    EXPECT_EQ(matching_gradient_library_entry(library, named, {}), wanted);
    named.name = "Nobody";
    // Equal scores: the earlier entry in library order.
    EXPECT_EQ(matching_gradient_library_entry(library, named, {}), plain);
    EXPECT_TRUE(matching_gradient_library_entry(library, GradientDefinition{}, {}).isEmpty());
}

TEST(GradientThumbnail, SmallSizesGrowAndTransparentGradientsShowTheChecker) {
    GradientDefinition clear = two_colors({255, 0, 0}, {255, 0, 0});
    // With opacity 0 at both ends nothing of the red is drawn, and the checker behind it shows
    // unmixed.
    clear.alpha_stops = {GradientAlphaStop{0.0f, 0.0f, 0.5f}, GradientAlphaStop{1.0f, 0.0f, 0.5f}};
    // A size of 10 by 4 is below the minimum and is raised to 16 by 8, each side separately.
    const QImage small = gradient_thumbnail(clear, 10, 4, std::nullopt).toImage();
    ASSERT_EQ(small.size(), QSize(16, 8));
    // The checker squares are 4 pixels wide and start light in the corner. Four pixels to the
    // right is dark, and four down from there is light again.
    EXPECT_EQ(small.pixelColor(0, 0), QColor(236, 236, 236));
    EXPECT_EQ(small.pixelColor(4, 0), QColor(188, 188, 188));
    EXPECT_EQ(small.pixelColor(4, 4), QColor(236, 236, 236));
    // Both stops are the same opaque red, so any pixel shows it exactly and the checker must not
    // shine through.
    const QImage solid = gradient_thumbnail(two_colors({255, 0, 0}, {255, 0, 0}), 112, 28, std::nullopt).toImage();
    EXPECT_EQ(solid.pixelColor(50, 10), QColor(255, 0, 0));
}

}  // namespace
}  // namespace velmor::ui
