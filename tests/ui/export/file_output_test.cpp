/*
 * Checks how exported bytes and images reach the disk, and how file extensions are normalised. The
 * write tests put old content at a path, run the writer on it and read the file back, so both a
 * full replacement and an untouched target can be seen. The byte writer reports failure by
 * throwing, the image writer by returning false. On either failure path nothing new may appear and
 * an existing target must keep its content.
 */
#include "ui/export/file_output.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "formats/file_extension.h"

namespace {

// Gives an empty array both for an empty file and for one that cannot be opened, so a test for an
// empty file has to check existence separately.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed assertion here only leaves this helper, and the calling test goes on. The file is
// flushed and closed when it goes out of scope, before the writer under test runs.
void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(FileOutput, ExtensionsAreNormalisedOneWay) {
    struct Case {
        const char* text;
        bool with_dot;
        const char* expected;
    };
    for (const Case& c : {Case{"", false, ""}, Case{"", true, ""}, Case{".DdS", false, "dds"},
                          Case{"HDR", true, ".hdr"}, Case{".Vntex", true, ".vntex"}, Case{"rgbe", false, "rgbe"}}) {
        EXPECT_EQ(velmor::normalized_extension(c.text, c.with_dot), c.expected) << c.text;
    }
}

TEST(FileOutput, BytesReplaceTheTargetWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.bin");
    put(path, "old content that is longer");
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    velmor::ui::write_bytes_with_save_file(path, bytes);
    EXPECT_EQ(contents(path), QByteArray("\x01\x02\x03", 3));

    // Empty input is a valid write: it must cut the existing file to zero bytes, not skip it or
    // remove it.
    velmor::ui::write_encoded_image_file(path, std::span<const std::uint8_t>{});
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFile(path).size(), 0);
    // Hidden files are listed too, since a temporary file may have a name that starts with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left behind
}

TEST(FileOutput, AMissingFolderThrowsAndCreatesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/out.bin");
    const std::vector<std::uint8_t> bytes = {7};
    try {
        velmor::ui::write_bytes_with_save_file(path, bytes);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STRNE(error.what(), "");
    }
    EXPECT_FALSE(QDir(dir.filePath("missing")).exists());
}

TEST(FileOutput, ImagesSaveAtomicallyByFormatOrSuffix) {
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.PNG");
    put(path, "keep");
    // A null image is refused before the target is touched, so the placeholder text survives.
    EXPECT_FALSE(velmor::ui::save_qimage_atomically(QImage(), path, nullptr));
    EXPECT_EQ(contents(path), "keep");
    EXPECT_FALSE(velmor::ui::save_qimage_atomically(QImage(2, 2, QImage::Format_RGB32), QString(), "PNG"));

    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(velmor::ui::save_qimage_atomically(image, path, nullptr));  // suffix lower-cased
    QImage back;
    // Naming the format makes the load fail if the file was written as something else.
    ASSERT_TRUE(back.load(path, "PNG"));
    EXPECT_EQ(back.size(), image.size());
    EXPECT_EQ(back.pixel(2, 1), qRgb(10, 200, 30));

    // A format the image library cannot write leaves the old file.
    EXPECT_FALSE(velmor::ui::save_qimage_atomically(image, path, "no-such-format"));
    ASSERT_TRUE(back.load(path, "PNG"));
    EXPECT_FALSE(velmor::ui::save_qimage_atomically(image, dir.filePath("nowhere/x.png"), nullptr));
}

}  // namespace
