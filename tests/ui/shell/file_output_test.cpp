/*
 * Checks that files are written as a whole or not at all: raw bytes, images saved by format or
 * suffix, and encoders that write through a device. The tests put a known file in place, make a
 * write succeed or fail, and then look at both the file's content and the folder listing. The
 * listing matters because a temporary file left behind would not show in the content. Some of the
 * functions report failure by exception, while save_qimage_atomically returns false.
 */
#include "ui/shell/file_output.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "core/process/atomic_file.h"
#include "core/process/work_cancel.h"
#include "formats/file_extension.h"

#include <sys/stat.h>

namespace {

// A file that cannot be opened and an empty file both give an empty array, so a test that expects
// an empty file has to check that it exists as well.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
    // Letters become lower case and the flag alone decides about the dot: ".DdS" without a dot
    // gives "dds", "HDR" with one gives ".hdr". Empty text stays empty, so a lone dot is never
    // produced.
    for (const Case& c : {Case{"", false, ""}, Case{"", true, ""}, Case{".DdS", false, "dds"},
                          Case{"HDR", true, ".hdr"}, Case{".Vntex", true, ".vntex"}, Case{"rgbe", false, "rgbe"}}) {
        EXPECT_EQ(velmor::normalized_extension(c.text, c.with_dot), c.expected) << c.text;
    }
}

TEST(FileOutput, BytesReplaceTheTargetWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.bin");
    // The old text has 26 bytes and the new content 3, so writing over the old file without
    // cutting it short would leave a tail that the comparison sees.
    put(path, "old content that is longer");
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    velmor::ui::write_bytes_with_save_file(path, bytes);
    EXPECT_EQ(contents(path), QByteArray("\x01\x02\x03", 3));

    // An empty span is a valid write that leaves an empty file; it is neither skipped nor refused.
    velmor::ui::write_encoded_image_file(path, std::span<const std::uint8_t>{});
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFile(path).size(), 0);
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
    // The null image has to be refused before the target is touched, which is why the old content
    // is compared right after.
    EXPECT_FALSE(velmor::ui::save_qimage_atomically(QImage(), path, nullptr));
    EXPECT_EQ(contents(path), "keep");
    EXPECT_FALSE(velmor::ui::save_qimage_atomically(QImage(2, 2, QImage::Format_RGB32), QString(), "PNG"));

    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(velmor::ui::save_qimage_atomically(image, path, nullptr));  // suffix lower-cased
    QImage back;
    ASSERT_TRUE(back.load(path, "PNG"));
    EXPECT_EQ(back.size(), image.size());
    // The last pixel of the 3 by 2 image, so a picture that was cut off or shifted would not
    // match. PNG is lossless, which allows an exact comparison.
    EXPECT_EQ(back.pixel(2, 1), qRgb(10, 200, 30));

    // A format the image library cannot write leaves the old file.
    EXPECT_FALSE(velmor::ui::save_qimage_atomically(image, path, "no-such-format"));
    ASSERT_TRUE(back.load(path, "PNG"));
    EXPECT_FALSE(velmor::ui::save_qimage_atomically(image, dir.filePath("nowhere/x.png"), nullptr));
}

// Encoders write through a device they may seek and read back (the TIFF
// writer does); a FIFO at the path, an encoder that throws and a cancel each
// leave the folder as it was, with the reason to tell.
TEST(FileOutput, DeviceWritesReplaceWholeOrLeaveTheOldFile) {
    QTemporaryDir dir;
    QImage image(7, 5, QImage::Format_ARGB32);
    image.fill(qRgba(10, 200, 30, 255));
    for (const char* name : {"seekable.tif", "plain.png"}) {
        const QString path = dir.filePath(name);
        velmor::ui::write_qimage_file(image, path, nullptr);
        QImage back;
        ASSERT_TRUE(back.load(path)) << name;
        EXPECT_EQ(back.size(), image.size());
        EXPECT_EQ(back.pixel(6, 4), qRgba(10, 200, 30, 255)) << name;
    }
    // Nothing reads from this pipe, so an ordinary blocking open for writing would hang the test.
    // The write has to fail because of the file's type instead. The exception text holds the
    // headline, and file_failure_text adds the reason in brackets.
    const QString fifo = dir.filePath("pipe.png");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    try {
        velmor::ui::write_qimage_file(image, fifo, nullptr);
        ADD_FAILURE() << "a FIFO was written";
    } catch (const velmor::FileReplacementError& error) {
        EXPECT_STREQ(error.what(), "Could not open PNG file for writing");
        EXPECT_EQ(velmor::ui::file_failure_text(error), "Could not open PNG file for writing (Not a regular file)");
        EXPECT_EQ(velmor::ui::file_failure_reason(error), "Not a regular file");
    }

    const QString path = dir.filePath("plain.png");
    const QByteArray before = contents(path);
    EXPECT_THROW(velmor::ui::replace_file_through_device(path,
                                                         [](QIODevice& device) {
                                                             // Some bytes are already written when the encoder
                                                             // fails, so this shows that partial output never
                                                             // reaches the target. The encoder's own exception
                                                             // still comes through to the caller.
                                                             device.write("half a file");
                                                             throw std::runtime_error("encoder failed");
                                                         }),
                 std::runtime_error);
    {
        // The check answers yes each time it is asked and applies while this object lives. The
        // inner block ends it before the final comparisons.
        const velmor::ScopedCancelCheck cancel([] { return true; });
        try {
            velmor::ui::write_qimage_file(image, path, nullptr);
            ADD_FAILURE() << "a cancelled write replaced the file";
        } catch (const std::exception& error) {
            EXPECT_TRUE(velmor::is_cancelled_replacement(error)) << error.what();
        }
    }
    EXPECT_EQ(contents(path), before);
    // The System filter is needed for the pipe to be listed, and Hidden would reveal a leftover
    // temporary file with a leading dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              (QStringList{"pipe.png", "plain.png", "seekable.tif"}));
}

}  // namespace
