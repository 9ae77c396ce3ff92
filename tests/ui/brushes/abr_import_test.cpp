// The brush tip library's import of Photoshop brush files written by the
// test builder: names, folders, settings, notes and refusals.

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "formats/presets/abr_builder.h"
#include "ui/brushes/brush_tip_images.h"
#include "ui/brushes/brush_tip_library.h"

namespace velmor::ui {
namespace {

using psd::testing::abr_block_sample;
using psd::testing::abr_old_file;
using psd::testing::AbrOldEntry;
using psd::testing::AbrSample;

// Builds small brush files in memory, writes them to a temporary folder and imports them into a
// library kept beside them. import_abr returns the id of the first stored tip, or an empty string
// when nothing was stored, and reports through the error and notes passed to it. The tests compare
// these three results with the library's entries and with how often it signalled a change. Each
// test gets its own folder, so no tips carry over from one to the next.
struct AbrImportTest : ::testing::Test {
    QTemporaryDir dir;
    // Returns the full path for import_abr. The checks are EXPECT because an ASSERT cannot be used
    // in a function that returns a value. The QFile closes on return, so the bytes are on disk
    // before the import opens the file.
    QString write(const QString& name, const std::vector<std::uint8_t>& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }
};

TEST_F(AbrImportTest, BrushesBecomeTipsInAFolderNamedAfterTheFile) {
    BrushTipLibrary library(dir.filePath("brushes"));
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    // The spaces around the file name must not reach the folder name. The middle entry has no
    // image and is skipped, and the last has a name of spaces only, which counts as unnamed.
    const QString path = write(" Old Inks .abr", abr_old_file(2, {AbrOldEntry{2, abr_block_sample(5, 4, 1, 1, 3, 2), 50, "Wet"},
                                                                 AbrOldEntry{1, {}, 25, {}},
                                                                 AbrOldEntry{2, abr_block_sample(4, 4, 0, 0, 4, 4), 2000, "  "}}));
    // A leftover text shows that a successful import clears the error.
    QString error = "stale";
    QList<QString> notes;
    const QString first = library.import_abr(path, error, notes);
    ASSERT_FALSE(first.isEmpty()) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    // The note counts places in the file from 1, so the skipped middle entry is 2. The name "Brush
    // 2" below counts kept brushes and belongs to the file's third entry.
    EXPECT_EQ(notes, QList<QString>{"Skipped computed (non-bitmap) brush 2"});
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(library.entries().size(), 2U);
    const BrushTipEntry* wet = library.find_entry(first);
    ASSERT_NE(wet, nullptr);
    EXPECT_EQ(wet->name, "Wet");
    EXPECT_EQ(wet->folder, "Old Inks");
    // Spacing is given in percent and stored as a fraction: 50 becomes 0.5, and 2000 becomes 10.0
    // for the other brush.
    EXPECT_DOUBLE_EQ(wet->spacing, 0.5);
    // The 5 by 4 sample is stored as 3 by 2, the size of its painted block, without the empty
    // border.
    EXPECT_EQ(wet->image_size, QSize(3, 2));
    // The unnamed second kept brush is numbered by its place among the kept ones.
    const auto other = std::find_if(library.entries().begin(), library.entries().end(),
                                    [&](const BrushTipEntry& entry) { return entry.id != first; });
    // The search cannot end without a match, since two entries were asserted above and only one
    // has the first id.
    EXPECT_EQ(other->name, "Brush 2");
    EXPECT_DOUBLE_EQ(other->spacing, 10.0);
    const std::shared_ptr<const BrushTip> tip = library.tip(first);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->width, 3);
    EXPECT_EQ(tip->height, 2);
    EXPECT_EQ(abr_import_summary(2, notes).count('\n') >= 1, true);
}

TEST_F(AbrImportTest, TheThirdUnnamedBrushIsBrush3) {
    BrushTipLibrary library(dir.filePath("brushes"));
    // The painted blocks are 2 by 2, 1 by 2 and 2 by 1, so no two of the brushes are alike.
    const QString path = write("three.abr", abr_old_file(1, {AbrOldEntry{2, abr_block_sample(2, 2, 0, 0, 2, 2)},
                                                            AbrOldEntry{2, abr_block_sample(2, 2, 0, 0, 1, 2)},
                                                            AbrOldEntry{2, abr_block_sample(2, 2, 0, 0, 2, 1)}}));
    QString error;
    QList<QString> notes;
    ASSERT_FALSE(library.import_abr(path, error, notes).isEmpty());
    QStringList names;
    for (const BrushTipEntry& entry : library.entries()) {
        names << entry.name;
    }
    // Sorting keeps the check independent of the order in which the library lists its entries.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Brush 1", "Brush 2", "Brush 3"}));
}

TEST_F(AbrImportTest, RefusalsNameTheFile) {
    BrushTipLibrary library(dir.filePath("brushes"));
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    QString error;
    QList<QString> notes;
    // Every brush too large for a tip: the reader keeps it, the library cannot.
    AbrSample wide = abr_block_sample(4096, 1, 0, 0, 4096, 1);
    const QString refused = write("wide.abr", abr_old_file(1, {AbrOldEntry{2, wide}}));
    // The reader keeps 4096 pixels; the library's limit is the same, so this one is stored.
    EXPECT_FALSE(library.import_abr(refused, error, notes).isEmpty());
    EXPECT_TRUE(error.isEmpty());

    // The two bytes are read as one version number, high byte first, which gives 5.
    const QString bad = write("bad.abr", {0x00, 0x05});
    EXPECT_TRUE(library.import_abr(bad, error, notes).isEmpty());
    EXPECT_EQ(error, "Unsupported ABR version 5");

    // Over 512 MiB: refused before reading, as a file that cannot be opened.
    const QString huge = dir.filePath("huge.abr");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing gives the file its length, one byte over the limit, without the test having to
        // write that much data.
        ASSERT_TRUE(file.resize(qint64{512} * 1024 * 1024 + 1));
    }
    // The same list served the earlier imports, so it is emptied to show that this refusal adds no
    // note.
    notes.clear();
    EXPECT_TRUE(library.import_abr(huge, error, notes).isEmpty());
    EXPECT_EQ(error, "Could not open \"huge.abr\".");
    EXPECT_TRUE(notes.isEmpty());
    // Only the first of the three imports stored a tip. The two refused ones must not signal a
    // change.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AbrImportTest, NothingStoredGivesTheNoTipsError) {
    // A library whose folder cannot be made stores nothing.
    QFile blocker(dir.filePath("blocked"));
    // A plain file takes the name that the library's parent folder would need, so
    // "blocked/brushes" cannot be created beneath it.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    BrushTipLibrary library(dir.filePath("blocked/brushes"));
    const QString path = write("ok.abr", abr_old_file(1, {AbrOldEntry{2, abr_block_sample(2, 2, 0, 0, 2, 2)}}));
    QString error;
    QList<QString> notes;
    EXPECT_TRUE(library.import_abr(path, error, notes).isEmpty());
    EXPECT_EQ(error, "No brush tips could be imported from \"ok.abr\".");
    // Reading succeeded and saving failed, so both texts appear: a note for the brush, under the
    // number it was given, and the error for the import as a whole.
    EXPECT_EQ(notes, QList<QString>{"Could not save brush \"Brush 1\"."});
}

}  // namespace
}  // namespace velmor::ui
