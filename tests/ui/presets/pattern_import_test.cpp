// PAT import into the pattern library, from files built by psd-tools' pattern
// records with ImageMagick pixels.

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "../../formats/presets/pat_builder.h"
#include "ui/presets/pattern_library.h"

namespace velmor::ui {
namespace {

using psd::testing::built_path;
using psd::testing::run_tool;
using psd::testing::scratch;
using psd::testing::shell_quoted;

// Imports PAT and image files into a library and checks the ids, errors and warnings that come
// back. The fixture keeps the library in a subfolder of its temporary folder, and pat builds a
// file from one specification per pattern. The import calls return the id of an entry, or an empty
// string when nothing was imported. They overwrite error and warnings instead of adding to them,
// which the tests rely on when they reuse the same variables. A cancelled import differs from a
// failed one by its empty error.
struct PatternImportTest : ::testing::Test {
    QTemporaryDir dir;
    PatternLibrary library{dir.filePath(QStringLiteral("lib"))};

    QString pat(const std::string& name, const std::vector<std::string>& patterns) {
        return QString::fromStdString(built_path(name, patterns).string());
    }
};

TEST_F(PatternImportTest, ImportingTwiceAddsNothingTheSecondTime) {
    // In a specification the fourth field is the name and the fifth the id in hexadecimal: 6272 is
    // "br". The second pattern leaves both empty.
    const QString file = pat("twice.pat", {"3;4;4;Brick;6272;gradient:red-blue;", "1;2;2;;;xc:gray;"});
    QString error;
    QStringList warnings;
    QSignalSpy changed(&library, &PatternLibrary::changed);
    const QString first = library.import_pat(file, error, warnings);
    EXPECT_FALSE(first.isEmpty()) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    // The second pattern's empty id was repaired by the reader.
    EXPECT_EQ(warnings,
              QStringList{QStringLiteral("Some pattern data was skipped or repaired because it is unsupported or damaged.")});
    // One signal covers the whole file, though two patterns were added.
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(library.entries().size(), 2u);
    const PatternLibraryEntry* brick = library.find_entry(first);
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(brick->name, QStringLiteral("Brick"));
    EXPECT_EQ(brick->pattern_id, QStringLiteral("br"));
    // The folder is the file name without its extension.
    EXPECT_EQ(brick->folder, QStringLiteral("twice"));

    const QString brick_only = pat("brick.pat", {"3;4;4;Brick;6272;gradient:red-blue;"});
    // Another file with the same id and pixels gives back the existing entry. Nothing is added, no
    // signal is sent, and the warning left by the first import is gone from the list.
    EXPECT_EQ(library.import_pat(brick_only, error, warnings), first);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(library.entries().size(), 2u);
}

TEST_F(PatternImportTest, AnIdHeldByOtherPixelsIsRekeyedAndRecognisedLater) {
    QString error;
    QStringList warnings;
    // 6964 is "id" in hexadecimal. Snow takes that id first, so Coal, which has other pixels,
    // cannot keep it.
    ASSERT_FALSE(library.import_pat(pat("white.pat", {"1;2;2;Snow;6964;xc:white;"}), error, warnings).isEmpty());
    const QString dark = pat("dark.pat", {"1;2;2;Coal;6964;xc:black;"});
    const QString coal = library.import_pat(dark, error, warnings);
    ASSERT_FALSE(coal.isEmpty()) << error.toStdString();
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Pattern \"Coal\" used an id already assigned to different pixels; "
                                                   "it was imported with a new id.")});
    const PatternLibraryEntry* entry = library.find_entry(coal);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->pattern_id, QStringLiteral("id"));
    // The id used in the file stays on record next to the new one.
    EXPECT_EQ(entry->source_id, QStringLiteral("id"));
    // dark.pat still asks for "id", which Snow holds, yet Coal is recognised: no third entry and
    // no second warning.
    EXPECT_EQ(library.import_pat(dark, error, warnings), coal);
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(library.entries().size(), 2u);
}

TEST_F(PatternImportTest, NamesFoldersAndRefusals) {
    QString error;
    QStringList warnings;
    // Without its extension this file name is blank, so the folder falls back to a default. The
    // patterns have no names either, and the third is named after its place in the file, counting
    // from 1.
    const QString spaces = pat("   .pat", {"1;2;2;;61;xc:white;", "1;2;2;;62;xc:gray;", "1;2;2;;63;xc:black;"});
    ASSERT_FALSE(library.import_pat(spaces, error, warnings).isEmpty()) << error.toStdString();
    const PatternLibraryEntry* third = library.find_entry_by_pattern_id(QStringLiteral("c"));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->name, QStringLiteral("Pattern 3"));
    EXPECT_EQ(third->folder, QStringLiteral("Imported Patterns"));

    const QString refused = dir.filePath(QStringLiteral("empty.pat"));
    QFile file(refused);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    // Four letters and six more bytes make 10.
    file.write(QByteArray("8BPT\0\1\0\0\0\0", 10));
    file.close();
    // A file that opens but cannot be used and a file that cannot be opened give different errors.
    // Both name the file without its path.
    EXPECT_TRUE(library.import_pat(refused, error, warnings).isEmpty());
    EXPECT_EQ(error, QStringLiteral("Could not import patterns from \"empty.pat\". The file is not a supported "
                                    "Photoshop PAT file or is damaged."));
    EXPECT_TRUE(library.import_pat(dir.filePath(QStringLiteral("missing.pat")), error, warnings).isEmpty());
    EXPECT_EQ(error, QStringLiteral("Could not open \"missing.pat\"."));
}

TEST_F(PatternImportTest, ACancelIsNoError) {
    const QString file = pat("cancel.pat", {"1;2;2;;61;xc:white;", "1;2;2;;62;xc:black;"});
    QString error;
    QStringList warnings;
    // The callback is asked before the first pattern is stored, so an immediate false leaves the
    // library empty. The id and the error are then both empty, which is how a caller can tell a
    // cancel from a failure.
    EXPECT_TRUE(library.import_pat(file, error, warnings, [](int, int) { return false; }).isEmpty());
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(library.entries().empty());
    // With done at 0 the import goes on and stores "a"; at 1 the callback returns false and "b" is
    // left out. What was stored before the cancel stays, and its id is returned.
    const QString first = library.import_pat(file, error, warnings, [](int done, int) { return done < 1; });
    EXPECT_FALSE(first.isEmpty());
    EXPECT_TRUE(error.isEmpty());
    ASSERT_EQ(library.entries().size(), 1u);
    EXPECT_EQ(library.entries().front().pattern_id, QStringLiteral("a"));
}

TEST(PatternImageSize, Limits) {
    using Size = PatternLibrary::ImagePatternSize;
    // Both limits are inclusive. 4096 x 2048 is 8,388,608 pixels and fits; one more row makes
    // 8,392,704, which does not. 30,001 x 1 is far below that count, so it is the side limit that
    // refuses it. The invalid size -1 x -1 counts as fitting.
    const std::vector<std::pair<QSize, Size>> cases = {
        {{4096, 2048}, Size::fits},           {{4096, 2049}, Size::too_many_pixels},
        {{30001, 1}, Size::too_wide_or_tall}, {{30000, 1}, Size::fits},
        {{-1, -1}, Size::fits},
    };
    for (const auto& [size, expected] : cases) {
        EXPECT_EQ(PatternLibrary::image_pattern_size(size), expected) << size.width() << "x" << size.height();
    }
    EXPECT_EQ(PatternLibrary::image_pattern_size_error({30001, 1}, QStringLiteral("a.png")),
              QStringLiteral("\"a.png\" is too large to use as a pattern (over 30,000 pixels wide or tall)."));
    EXPECT_EQ(PatternLibrary::image_pattern_size_error({4096, 2049}, QStringLiteral("a.png")),
              QStringLiteral("\"a.png\" is too large to use as a pattern (over 8 million pixels)."));
}

TEST_F(PatternImportTest, AnImageFileBecomesOnePattern) {
    // The space in the name has to survive the shell, hence shell_quoted below, and it ends up in
    // the entry's name.
    const std::filesystem::path png = scratch() / "Sky tile.png";
    ASSERT_EQ(run_tool("convert -size 5x4 xc:'rgb(10,20,30)' " + shell_quoted(png)).status, 0);
    QString error;
    QStringList warnings;
    const QString id = library.import_image(QString::fromStdString(png.string()), error, warnings);
    ASSERT_FALSE(id.isEmpty()) << error.toStdString();
    EXPECT_TRUE(warnings.isEmpty());
    const PatternLibraryEntry* entry = library.find_entry(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, QStringLiteral("Sky tile"));
    EXPECT_EQ(entry->size, QSize(5, 4));
    const std::optional<PixelBuffer> tile = library.tile_for_entry(*entry);
    ASSERT_TRUE(tile.has_value());
    // This is the last pixel of a 5 x 4 image. Different values in the first and third channels
    // show that red and blue are not swapped.
    EXPECT_EQ(tile->pixel(4, 3)[0], 10);
    EXPECT_EQ(tile->pixel(4, 3)[2], 30);

    EXPECT_TRUE(library.import_image(dir.filePath(QStringLiteral("nothing.png")), error, warnings).isEmpty());
    EXPECT_EQ(error, QStringLiteral("Could not read \"nothing.png\" as an image."));
}

TEST_F(PatternImportTest, AnAnimatedImageGivesItsFirstFrameAndOneWarning) {
    const std::filesystem::path red = scratch() / "anim-red.gif";
    const std::filesystem::path blue = scratch() / "anim-blue.gif";
    const std::filesystem::path gif = scratch() / "anim.gif";
    ASSERT_EQ(run_tool("convert -size 3x2 xc:red " + shell_quoted(red)).status, 0);
    ASSERT_EQ(run_tool("convert -size 3x2 xc:blue " + shell_quoted(blue)).status, 0);
    // Red goes in first, so the first frame has 255 in channel 0 and 0 in channel 2. The blue
    // frame would have them the other way round.
    ASSERT_EQ(run_tool("gifsicle " + shell_quoted(red) + " " + shell_quoted(blue) + " > " + shell_quoted(gif)).status,
              0);
    QString error;
    QStringList warnings;
    const QString id = library.import_image(QString::fromStdString(gif.string()), error, warnings);
    ASSERT_FALSE(id.isEmpty()) << error.toStdString();
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Animated image \"anim.gif\": imported the first frame only.")});
    const std::optional<PixelBuffer> tile = library.tile_for_entry(*library.find_entry(id));
    ASSERT_TRUE(tile.has_value());
    EXPECT_EQ(tile->pixel(0, 0)[0], 255);
    EXPECT_EQ(tile->pixel(0, 0)[2], 0);
}

TEST_F(PatternImportTest, AResourceKeepsItsIdUnlessAnEntryHoldsIt) {
    PatternResource resource;
    resource.id = "stamp-id";
    resource.pixels = PixelBuffer(2, 2, PixelFormat::rgba8());
    // Filled beforehand to show that a successful call clears it.
    QString error = QStringLiteral("stale");
    const QString first = library.add_resource(QStringLiteral("Stamp"), resource, error);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(library.find_entry(first)->pattern_id, QStringLiteral("stamp-id"));
    // Equal id and equal pixels still make a second entry here, unlike a PAT import, which returns
    // the existing one. The first entry holds the id, so the second gets another.
    const QString second = library.add_resource(QStringLiteral("Stamp"), resource, error);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_TRUE(error.isEmpty());
    EXPECT_NE(library.find_entry(second)->pattern_id, QStringLiteral("stamp-id"));
    // The size limits apply to images in memory too. The message then quotes the pattern's name in
    // place of a file name.
    EXPECT_TRUE(library.add_image(QStringLiteral("Wide"), QImage(30001, 1, QImage::Format_RGBA8888), error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("\"Wide\" is too large to use as a pattern (over 30,000 pixels wide or tall)."));
}

}  // namespace
}  // namespace velmor::ui
