/*
 * Checks the helpers around brush tips: turning a tip into a gray coverage image and back, drawing
 * its thumbnail, summing up an import and recalling the import folder. The largest part concerns
 * the signature of a preset folder, a byte string that must change when a counted file changes and
 * stay equal otherwise. Those tests follow one path: write files into a temporary folder, take a
 * signature, change one thing, take it again. Where the content is rewritten, the old modification
 * time is put back afterwards, so that neither size nor time gives the change away.
 */
#include "ui/brushes/brush_tip_images.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

// WriteOnly truncates an existing file in place, and the bytes are on disk once the QFile closes
// at the end of the function. A failed assertion leaves only this helper; the calling test goes
// on.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// 37 shares no factor with 256, so the values repeat only after 256 pixels: pixel 6 is 222 and
// pixel 7 is 259 % 256 = 3. Neighbours always differ, so a shifted or swapped pixel shows up.
BrushTip sample_tip(int w, int h) {
    BrushTip tip;
    tip.width = w;
    tip.height = h;
    for (int i = 0; i < w * h; ++i) {
        tip.mask.push_back(static_cast<std::uint8_t>((i * 37) % 256));
    }
    return tip;
}

TEST(BrushTipImages, BuiltInIdsAreExact) {
    EXPECT_EQ(builtin_round_brush_tip_id(), "builtin.round");
    EXPECT_EQ(builtin_square_brush_tip_id(), "builtin.square");
    const struct {
        const char* id;
        bool builtin;
    } cases[] = {{"builtin.round", true}, {"builtin.square", true}, {"Builtin.Round", false},
                 {"builtin.square ", false}, {"", false}, {"builtin", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(is_builtin_brush_tip_id(QString::fromLatin1(c.id)), c.builtin) << c.id;
    }
}

// The spacing is repaired even when there are no pixels: 0 rises to 0.01, 50 falls to 10, and NaN,
// which no plain range check catches, becomes 0.25.
TEST(BrushTipImages, NullImagesGiveEmptyTipsWithClampedSpacing) {
    const struct {
        double spacing;
        double expected;
    } cases[] = {{0.0, 0.01}, {50.0, 10.0}, {0.5, 0.5}, {std::nan(""), 0.25}};
    for (const auto& c : cases) {
        const BrushTip tip = brush_tip_from_coverage_image(QImage(), c.spacing);
        EXPECT_EQ(tip.width, 0);
        EXPECT_TRUE(tip.mask.empty());
        EXPECT_EQ(tip.spacing, c.expected);
    }
    EXPECT_TRUE(coverage_image_from_brush_tip(BrushTip{}).isNull());
}

TEST(BrushTipImages, CoverageImagesAndTipsAreInverses) {
    // QImage pads each scan line to a multiple of four bytes: 7 pixels take 8 bytes and 17 take
    // 20. With three rows, a copy that took the padding for pixels would shift the second row.
    for (const int w : {1, 7, 15, 16, 17, 301}) {
        const BrushTip tip = sample_tip(w, 3);
        const QImage image = coverage_image_from_brush_tip(tip);
        ASSERT_EQ(image.format(), QImage::Format_Grayscale8);
        const BrushTip back = brush_tip_from_coverage_image(image, 0.25);
        EXPECT_EQ(back.width, w);
        EXPECT_EQ(back.height, 3);
        EXPECT_EQ(back.mask, tip.mask) << w;
    }
}

TEST(BrushTipImages, ColourImagesReadByTheirGrayValueWithoutAlpha) {
    QImage image(2, 1, QImage::Format_ARGB32);
    // ARGB32 keeps the colour under a zero alpha, which a premultiplied format would lose. So the
    // transparent white must read 255 and the opaque black 0.
    image.setPixel(0, 0, qRgba(255, 255, 255, 0));
    image.setPixel(1, 0, qRgba(0, 0, 0, 255));
    const BrushTip tip = brush_tip_from_coverage_image(image, 0.25);
    ASSERT_EQ(tip.mask.size(), 2u);
    EXPECT_EQ(tip.mask[0], 255);
    EXPECT_EQ(tip.mask[1], 0);
}

TEST(BrushTipImages, ThumbnailsFitTheTipInsideTheirMargin) {
    BrushTip tip;
    tip.width = 100;
    tip.height = 50;
    tip.mask.assign(5000, 255);
    // The margin of 4 leaves 40 pixels, so the scale is 40 / 100 = 0.4, the height 50 × 0.4 = 20
    // and the top (48 − 20) / 2 = 14.
    const QImage thumbnail = brush_tip_thumbnail_image(tip, 48);
    ASSERT_EQ(thumbnail.size(), QSize(48, 48));
    // Drawn 40 × 20 at (4, 14): dark inside, the light tile just outside.
    EXPECT_LT(qGray(thumbnail.pixel(24, 24)), 30);
    EXPECT_LT(qGray(thumbnail.pixel(4, 14)), 60);
    EXPECT_GT(qGray(thumbnail.pixel(24, 12)), 200);
    EXPECT_GT(qGray(thumbnail.pixel(2, 24)), 200);
    EXPECT_GT(qGray(thumbnail.pixel(24, 35)), 200);
    // An empty tip still gives a tile, with nothing drawn at its centre and a fully transparent
    // corner pixel.
    const QImage empty = brush_tip_thumbnail_image(BrushTip{}, 24);
    EXPECT_EQ(empty.pixel(12, 12), qRgb(233, 233, 233));
    EXPECT_EQ(qAlpha(empty.pixel(0, 0)), 0);
    // A 24-pixel tile keeps a margin of 2.
    const QImage small = brush_tip_thumbnail_image(tip, 24);
    EXPECT_LT(qGray(small.pixel(2, 12)), 90);
}

TEST(BrushTipImages, TheFolderSignatureFollowsTheFilesThatCount) {
    QTemporaryDir dir;
    // An empty folder and a missing one share the empty signature, so it cannot tell them apart.
    EXPECT_TRUE(preset_storage_signature(dir.path()).isEmpty());
    EXPECT_TRUE(preset_storage_signature(dir.filePath("missing")).isEmpty());
    write_file(dir.filePath("a.png"), "png");
    write_file(dir.filePath("a.json"), "{\"name\": \"x\"}");
    const QByteArray first = preset_storage_signature(dir.path());
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(preset_storage_signature(dir.path()), first);

    // Other extensions and dot files do not count.
    write_file(dir.filePath("notes.txt"), "x");
    write_file(dir.filePath(".hidden.json"), "{}");
    EXPECT_EQ(preset_storage_signature(dir.path()), first);

    // Same size and time, other content.
    const QDateTime time = QFileInfo(dir.filePath("a.json")).lastModified();
    write_file(dir.filePath("a.json"), "{\"name\": \"y\"}");
    {
        // The time is set only after write_file has closed the file, since writing moves it again.
        // ReadWrite opens the file without truncating it.
        QFile file(dir.filePath("a.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    const QByteArray second = preset_storage_signature(dir.path());
    EXPECT_NE(second, first);

    // A new modification time of a PNG.
    {
        QFile file(dir.filePath("a.png"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // A fixed time far in the past differs from the present one even where the file system
        // stores times coarsely.
        ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(1000), QFileDevice::FileModificationTime));
    }
    const QByteArray third = preset_storage_signature(dir.path());
    EXPECT_NE(third, second);
    // Renaming keeps content and modification time, so the name alone must change the signature.
    ASSERT_TRUE(QFile::rename(dir.filePath("a.png"), dir.filePath("b.png")));
    EXPECT_NE(preset_storage_signature(dir.path()), third);

    // A capital suffix is listed but its content is not hashed.
    QTemporaryDir upper;
    write_file(upper.filePath("T.JSON"), "one");
    const QDateTime upper_time = QFileInfo(upper.filePath("T.JSON")).lastModified();
    const QByteArray before = preset_storage_signature(upper.path());
    EXPECT_TRUE(before.startsWith(upper.filePath("T.JSON").toUtf8()));
    write_file(upper.filePath("T.JSON"), "two");
    {
        QFile file(upper.filePath("T.JSON"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(upper_time, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(preset_storage_signature(upper.path()), before);
    // Path, one more byte and the time in milliseconds make up the whole length, which leaves no
    // room for a content hash.
    EXPECT_EQ(before.size(), upper.filePath("T.JSON").toUtf8().size() + 1 +
                                 QByteArray::number(upper_time.toMSecsSinceEpoch()).size());
}

// A sidecar that has not changed for a while is read once; rewritten in
// place with its size and modification time kept, it is read again.
TEST(BrushTipImages, TheFolderSignatureSeesASettledSidecarRewritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    write_file(path, "{\"name\": \"x\"}");
    const QDateTime time = QFileInfo(path).lastModified();
    // Settled: its change time lies more than two seconds back.
    QElapsedTimer settling;
    settling.start();
    // Waits until the change time is 2.5 seconds old, past the two-second mark. The ten-second
    // limit ends the test instead of letting it hang.
    while (QFileInfo(path).metadataChangeTime().msecsTo(QDateTime::currentDateTime()) < 2500) {
        ASSERT_LT(settling.elapsed(), 10000);
        QThread::msleep(100);
    }
    const QByteArray first = preset_storage_signature(dir.path());
    EXPECT_EQ(preset_storage_signature(dir.path()), first);
    write_file(path, "{\"name\": \"y\"}");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // This puts back the modification time but not the change time, which the system moves on
        // by itself.
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    EXPECT_NE(preset_storage_signature(dir.path()), first);
}

// A sidecar read the moment it was written is read again when it is
// rewritten at once with its size and modification time kept.
TEST(BrushTipImages, TheFolderSignatureSeesAFreshSidecarRewrittenAtOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    write_file(path, "{\"name\": \"x\"}");
    const QDateTime time = QFileInfo(path).lastModified();
    const QByteArray first = preset_storage_signature(dir.path());
    // Without a wait, both writes may carry the same change time on a coarse clock, so that time
    // cannot be relied on here.
    write_file(path, "{\"name\": \"y\"}");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    EXPECT_NE(preset_storage_signature(dir.path()), first);
}

// A sidecar that is a link changes with its target, which lies outside the folder.
TEST(BrushTipImages, TheFolderSignatureFollowsALinkedSidecarsTarget) {
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("target.json");
    write_file(target, "{\"name\": \"x\"}");
    ASSERT_TRUE(QFile::link(target, dir.filePath("a.json")));
    const QByteArray first = preset_storage_signature(dir.path());
    EXPECT_EQ(preset_storage_signature(dir.path()), first);
    const QDateTime time = QFileInfo(target).lastModified();
    // Only the target is written. The link in the folder stays untouched, so its own metadata
    // would show nothing.
    write_file(target, "{\"name\": \"y\"}");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    EXPECT_NE(preset_storage_signature(dir.path()), first);
}

// A folder put in the place of another under the same path has its own signature.
TEST(BrushTipImages, TheFolderSignatureFollowsTheFolderThePathNames) {
    QTemporaryDir root;
    const QString path = root.filePath("presets");
    ASSERT_TRUE(QDir().mkpath(path));
    write_file(path + "/a.json", "{}");
    const QByteArray first = preset_storage_signature(path);
    // Moves the folder away and builds a new one under the same path. Anything remembered by path
    // must not answer for the new folder.
    ASSERT_TRUE(QDir().rename(path, root.filePath("old")));
    ASSERT_TRUE(QDir().mkpath(path));
    write_file(path + "/b.json", "{}");
    const QByteArray second = preset_storage_signature(path);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second.contains("b.json"));
    EXPECT_TRUE(preset_storage_signature(root.filePath("old")).contains("a.json"));
}

TEST(BrushTipImages, ImportSummaryCountsSkippedAndStaticDepthNotes) {
    EXPECT_EQ(abr_import_summary(1, {}), "Imported 1 brush tip(s).");
    // The first two notes count as not imported and the third as static depth. The last one counts
    // nowhere, because the match respects case. The 3 is printed as passed in, not reduced by the
    // skipped brushes.
    const QString text = abr_import_summary(
        3, {"Skipped brush 2: no bitmap", "Ignored brush 4", "Brush 5 uses input-driven texture depth",
            "skipped in lower case"});
    EXPECT_EQ(text, "Imported 3 brush tip(s).\n2 brush(es) could not be imported (no bitmap tip, or unreadable).\n"
                    "1 brush(es) use input-driven texture depth; Velmor imported a static depth instead.");
}

TEST(BrushTipImages, TheImportFolderIsRememberedOnlyWhenItExists) {
    QTemporaryDir root;
    // The settings root is shared by the whole process, so the test resets it at the end. It uses
    // only EXPECT checks, which do not return early, so the reset is reached after a failed check
    // too.
    set_app_settings_root(root.path());
    EXPECT_TRUE(brush_tip_import_directory().isEmpty());
    QSettings settings = app_settings();
    // A stored folder that no longer exists reads as empty, the same as no stored folder.
    settings.setValue("brushes/lastImportDirectory", root.filePath("gone"));
    settings.sync();
    EXPECT_TRUE(brush_tip_import_directory().isEmpty());
    settings.setValue("brushes/lastImportDirectory", root.path());
    settings.sync();
    EXPECT_EQ(brush_tip_import_directory(), root.path());
    set_app_settings_root(QString());
}

}  // namespace
}  // namespace velmor::ui
