// The flat writer's in-memory encoding and its refusals.

#include "ui/export/flat_image_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

#include "support/scoped_env.h"

namespace velmor::ui {
namespace {

// Each byte is 200, alpha included, so the picture is partly transparent.
Document small_document() {
    Document document(4, 3, PixelFormat::rgba8());
    PixelBuffer pixels(4, 3, PixelFormat::rgba8());
    for (std::uint8_t& byte : pixels.data()) {
        byte = 200;
    }
    document.add_pixel_layer("Ink", std::move(pixels));
    return document;
}

// Looks up the temporary path on each call, so it follows a change of TMPDIR made in between.
QStringList encode_folders() {
    return QDir(QDir::tempPath()).entryList({QStringLiteral("velmor-encode-*")}, QDir::Dirs);
}

TEST(FlatImageWriter, EncodingInMemoryLeavesNoFolderBehind) {
    // A temporary folder of this test's own, so that other programs encoding meanwhile cannot change the count.
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    const test::ScopedEnv temporary("TMPDIR", own.path().toLocal8Bit().constData());
    // Proves that the redirection took effect; otherwise the listings below would describe the
    // shared temporary folder. Canonical paths are compared because a temporary folder may be
    // reached through a symbolic link.
    ASSERT_EQ(QDir(QDir::tempPath()).canonicalPath(), QDir(own.path()).canonicalPath());
    const QStringList before = encode_folders();
    const std::vector<std::uint8_t> png = encode_flat_image_bytes(small_document(), ".PNG", ImageSaveOptions{}, nullptr);
    // A PNG signature is eight bytes long and has the letters PNG from its second byte on. The
    // format was passed as ".PNG", so a dot and capitals are accepted.
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    EXPECT_THROW((void)encode_flat_image_bytes(small_document(), "heic", ImageSaveOptions{}, nullptr),
                 std::runtime_error);
    // Taken after one success and one refusal, so both ways out must clean up.
    EXPECT_EQ(encode_folders(), before);
}

TEST(FlatImageWriter, FormatNamesMustBePlain) {
    // Covers an empty name, a lone dot, path parts, a space, a name of twelve letters and a letter
    // outside ASCII.
    for (const char* format : {"", ".", "png/../x", "a b", "verylongname", "p\xc3\xa9g"}) {
        EXPECT_THROW((void)encode_flat_image_bytes(small_document(), QString::fromUtf8(format), ImageSaveOptions{},
                                                   nullptr),
                     std::runtime_error)
            << format;
    }
}

TEST(FlatImageWriter, AFailedWriteLeavesTheTargetAsItWas) {
    QTemporaryDir folder;
    const QString target = folder.filePath("kept.jpg");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    // Closing flushes the text and lets the same object be opened again for reading at the end.
    old.close();
    ImageSaveOptions options;
    options.export_cmyk = true;
    options.export_scale = 2;
    // PNG has no CMYK form, so the write is refused although the target's name ends in .jpg.
    EXPECT_THROW(write_flat_image_file(small_document(), target, "png", options, nullptr), std::runtime_error);
    ImageSaveOptions layered;
    layered.tiff_keep_layers = true;
    layered.export_cmyk = true;
    try {
        write_flat_image_file(small_document(), target, "tif", layered, nullptr);
        // Records the failure without leaving the test, so the checks on the kept file still run.
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "A TIFF with layers is saved in RGB. Turn layers off to save a CMYK TIFF.");
    }
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    // The listing also shows that neither refusal left a second file in the folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.jpg")});
}

}  // namespace
}  // namespace velmor::ui
