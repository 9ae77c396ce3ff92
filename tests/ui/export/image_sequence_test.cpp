// Image sequences: the naming of multi-file exports, the natural order and
// the siblings of a numbered file, and frames stacked as layers under the
// document limits. Fixture images are written by ImageMagick.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>
#include <vector>

#include "support/qt_print.h"
#include "ui/export/image_sequence_import.h"
#include "ui/export/image_sequence_naming.h"

namespace velmor::ui {
namespace {

// A solid image written by ImageMagick.
void write_fixture(const QString& path, const QString& size, const QString& colour = QStringLiteral("red")) {
    // Each ASSERT here returns only from this helper, so a failed conversion is reported but the
    // calling test carries on without the file.
    QProcess convert;
    convert.start(QStringLiteral("/usr/bin/convert"),
                  {QStringLiteral("-size"), size, QStringLiteral("xc:") + colour, path});
    // The wait comes before the exit code is read, which means nothing until the process has
    // ended.
    ASSERT_TRUE(convert.waitForFinished(20000));
    ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
}

[[nodiscard]] QImage blank_png(int width, int height) {
    QImage image(width, height, QImage::Format_Grayscale8);
    // QImage leaves new pixels uninitialised, so the fill is what makes the picture the same on
    // each run.
    image.fill(0);
    return image;
}

// Keeps the order of the paths and drops the folder, so expected lists need not know the temporary
// folder's name.
[[nodiscard]] QStringList file_names(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths) {
        names.push_back(QFileInfo(path).fileName());
    }
    return names;
}

TEST(ImageSequenceNaming, ContinuesTheNumberAtTheEndOfTheBaseName) {
    struct Case {
        QString base;
        QString prefix;
        int start;
        int digits;
    };
    // "walk_007" splits into the prefix "walk_", the number 7 and a width of 3. A base without a
    // number gains an underscore and starts at 1 with three digits. Eleven nines do not fit an
    // int, so that case starts again at 1 but keeps the width of 11.
    for (const Case& c : {Case{"walk_007", "walk_", 7, 3}, Case{"walk", "walk_", 1, 3}, Case{"0042", "", 42, 4},
                          Case{"take2", "take", 2, 1}, Case{"big99999999999", "big", 1, 11},
                          // Arabic-Indic digits count as digits but do not read as a number.
                          Case{QStringLiteral("shot") + QChar(0x0661) + QChar(0x0662), "shot", 1, 2}}) {
        const ImageSequenceNaming naming = naming_from_save_base_name(c.base);
        EXPECT_FALSE(naming.use_names);
        EXPECT_EQ(naming.prefix, c.prefix) << c.base.toStdString();
        EXPECT_EQ(naming.start, c.start) << c.base.toStdString();
        EXPECT_EQ(naming.digits, c.digits) << c.base.toStdString();
    }
}

TEST(ImageSequenceNaming, FileNamesNumberedAndByName) {
    struct Case {
        QStringList names;
        ImageSequenceNaming naming;
        QString extension;
        QStringList expected;
    };
    // With use_names off the names give nothing but the number of files, so empty strings will do.
    const QStringList three{QString(), QString(), QString()};
    // The digit count is a minimum width: from 998 with 3 digits the third file is walk_1000. When
    // names are used, clashes are found without regard to case, and a suffixed name can itself
    // clash: "run" takes "run 2", so a later "Run 2" becomes "Run 2 2". Empty or blank names
    // become "Frame" with their position counted from 1, a slash becomes an underscore, and an
    // empty extension adds no dot.
    for (const Case& c : {
             Case{three, {false, "walk_", 998, 3}, "png", {"walk_998.png", "walk_999.png", "walk_1000.png"}},
             Case{{"a", "b"}, {false, "f", 0, 0}, "", {"f0", "f1"}},
             Case{{"x"}, {false, "", 5, 4}, "tif", {"0005.tif"}},
             Case{{"Sky", "sky", "", "a/b"}, {true, "ignored_", 9, 5}, "png",
                  {"Sky.png", "sky 2.png", "Frame 3.png", "a_b.png"}},
             Case{{"Run", "run", "RUN", "Run 2"}, {true, "", 1, 3}, "gif",
                  {"Run.gif", "run 2.gif", "RUN 3.gif", "Run 2 2.gif"}},
             Case{{"  ", "ok"}, {true, "", 1, 3}, "", {"Frame 1", "ok"}},
         }) {
        EXPECT_EQ(image_sequence_file_names(c.names, c.naming, c.extension), c.expected) << c.expected.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(ImageSequencePaths, NaturalOrderByFileNameThenByWholePath) {
    // Digits compare by value and letters without case, so Frame3 falls between frame2 and
    // frame10. The folder matters just for equal file names: /c/frame1.png comes first of all,
    // while the two frame2.png files are ordered by /a and /b.
    const QStringList sorted = sorted_sequence_paths(
        {"/b/frame10.png", "/a/frame2.png", "/b/Frame3.png", "/b/frame2.png", "/c/frame1.png"});
    EXPECT_EQ(sorted, (QStringList{"/c/frame1.png", "/a/frame2.png", "/b/frame2.png", "/b/Frame3.png",
                                   "/b/frame10.png"}));
}

TEST(ImageSequencePaths, OneNumberedFileBringsItsSiblings) {
    QTemporaryDir folder;
    for (const char* name : {"walk_1.png", "walk_0007.png", "walk_0008.png", "WALK_10.PNG", "walk_final.png",
                             "walk_12.jpg", "1.png", "2.png", "10.png", "a.png", "title.png"}) {
        write_fixture(folder.filePath(name), QStringLiteral("2x2"));
    }
    QDir(folder.path()).mkdir(QStringLiteral("walk_99.png"));  // a folder is no frame

    // Siblings share the prefix and the extension, both without regard to case, and are ordered by
    // number whatever their zero padding. That leaves out walk_12.jpg for its extension and
    // walk_final.png for having no number.
    EXPECT_EQ(file_names(expand_numbered_sequence(folder.filePath("walk_0007.png"))),
              (QStringList{"walk_1.png", "walk_0007.png", "walk_0008.png", "WALK_10.PNG"}));
    // An empty prefix is a prefix like any other: names made of digits alone belong together, and
    // the walk files stay out.
    EXPECT_EQ(file_names(expand_numbered_sequence(folder.filePath("1.png"))),
              (QStringList{"1.png", "2.png", "10.png"}));
    // A name without a number at its end comes back alone, even with other PNG files beside it.
    EXPECT_EQ(expand_numbered_sequence(folder.filePath("title.png")), QStringList{folder.filePath("title.png")});
}

TEST(ImageSequenceImport, FramesOfDifferentSizesSitTopLeftAndOnlyTheFirstIsVisible) {
    QTemporaryDir folder;
    write_fixture(folder.filePath("f_1.png"), QStringLiteral("100x50"), QStringLiteral("red"));
    write_fixture(folder.filePath("f_2.png"), QStringLiteral("80x120"), QStringLiteral("blue"));
    write_fixture(folder.filePath("f_3.png"), QStringLiteral("10x10"), QStringLiteral("lime"));
    QString error;
    const std::optional<Document> document = document_from_image_sequence(
        {folder.filePath("f_1.png"), folder.filePath("f_2.png"), folder.filePath("f_3.png")}, &error);
    ASSERT_TRUE(document.has_value()) << error.toStdString();
    // The canvas takes the largest width and the largest height separately: 100 from f_1 and 120
    // from f_2, a size no single frame has.
    EXPECT_EQ(document->width(), 100);
    EXPECT_EQ(document->height(), 120);
    ASSERT_EQ(document->layers().size(), 3U);
    const std::vector<Layer>& layers = document->layers();
    // Index 0 is the bottom of the stack, so the first frame lies lowest, and layers are named
    // after the files without their extension.
    EXPECT_EQ(layers[0].name(), "f_1");
    EXPECT_EQ(layers[2].name(), "f_3");
    EXPECT_TRUE(layers[0].visible());
    EXPECT_FALSE(layers[1].visible());
    EXPECT_FALSE(layers[2].visible());
    const PixelBuffer& second = layers[1].pixels();
    // With the 80x120 frame at the top left, (79, 119) is its last pixel and (80, 0) the first one
    // beyond its right edge.
    EXPECT_EQ(second.pixel(79, 119)[2], 255);  // blue inside the frame
    EXPECT_EQ(second.pixel(79, 119)[3], 255);
    EXPECT_EQ(second.pixel(80, 0)[3], 0);  // transparent to its right
    EXPECT_EQ(layers[0].pixels().pixel(0, 50)[3], 0);  // and below the first
}

TEST(ImageSequenceImport, ACorruptFrameStopsTheImportNamingTheFile) {
    QTemporaryDir folder;
    write_fixture(folder.filePath("s_1.png"), QStringLiteral("4x4"));
    write_fixture(folder.filePath("s_3.png"), QStringLiteral("4x4"));
    QFile::copy(QStringLiteral(VELMOR_TEST_DATA_DIR "/ui/export/truncated_frame.png"), folder.filePath("s_2.png"));
    QString error;
    // One unreadable frame fails the whole import, although the frames before and after it are
    // good.
    EXPECT_FALSE(document_from_image_sequence(
                     {folder.filePath("s_1.png"), folder.filePath("s_2.png"), folder.filePath("s_3.png")}, &error)
                     .has_value());
    EXPECT_TRUE(error.startsWith(QStringLiteral("s_2.png: "))) << error.toStdString();
}

TEST(ImageSequenceImport, FramesPastTheDocumentLimitsAreRefused) {
    // A side over 30,000, and the pixels over all layers past 2^30.
    EXPECT_FALSE(frames_limit_refusal(30001, 10, 1).isEmpty());
    // 30,000 squared is 900,000,000, below 2^30 (1,073,741,824), while two such layers pass it.
    // 1024 layers of 1024 x 1024 make exactly 2^30, which is still allowed.
    EXPECT_TRUE(frames_limit_refusal(30000, 30000, 1).isEmpty());
    EXPECT_FALSE(frames_limit_refusal(30000, 30000, 2).isEmpty());
    EXPECT_TRUE(frames_limit_refusal(1024, 1024, 1024).isEmpty());
    EXPECT_FALSE(frames_limit_refusal(1024, 1024, 1025).isEmpty());

    // Small files whose headers announce a canvas past the limit stop before decoding.
    QTemporaryDir folder;
    // ImageMagick's policy refuses sides over 16K, so these come from the framework's writer.
    ASSERT_TRUE(blank_png(1, 20000).save(folder.filePath("tall_1.png")));
    ASSERT_TRUE(blank_png(30001, 1).save(folder.filePath("wide_2.png")));
    QString error;
    EXPECT_FALSE(
        document_from_image_sequence({folder.filePath("tall_1.png"), folder.filePath("wide_2.png")}, &error));
    // Neither the size of tall_1 nor its pixel count is refused. The canvas grows to 30001 x 20000
    // with the second file, so the message names that file and gives the combined size.
    EXPECT_TRUE(error.startsWith(QStringLiteral("wide_2.png: "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("30001 x 20000"))) << error.toStdString();

    std::vector<QImage> frames(2, QImage(1, 1, QImage::Format_RGBA8888));
    frames.emplace_back(30001, 1, QImage::Format_RGBA8888);
    // Frames already in memory have no file to name, so here the limit is reported by an exception
    // and not through an error string.
    EXPECT_THROW((void)document_from_frames(frames, {}, {}), std::length_error);
}

TEST(ImageSequenceImport, FramesToLayersOptions) {
    const auto make = [] {
        std::vector<QImage> frames;
        for (int i = 0; i < 3; ++i) {
            frames.emplace_back(2, 2, QImage::Format_ARGB32);
            // The red values 0, 100 and 200 tell the frames apart after the reordering.
            frames.back().fill(QColor(i * 100, 0, 0));
        }
        return frames;
    };
    std::vector<QImage> frames = make();
    // With both options on, the order is reversed and the layers above the first are visible too,
    // unlike in the default import.
    std::optional<Document> top = document_from_frames(frames, {"a", "b", "c"}, {true, true});
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->layers()[0].name(), "c");  // the first frame on top
    EXPECT_EQ(top->layers()[2].name(), "a");
    EXPECT_TRUE(top->layers()[1].visible());
    // The pixels must move together with the names: "a" has red 0 and "c" has red 200.
    EXPECT_EQ(top->layers()[2].pixels().pixel(0, 0)[0], 0);
    EXPECT_EQ(top->layers()[0].pixels().pixel(0, 0)[0], 200);
    std::vector<QImage> none;
    // No frames at all give an empty result, not an exception.
    EXPECT_FALSE(document_from_frames(none, {}, {}).has_value());
}

}  // namespace
}  // namespace velmor::ui
