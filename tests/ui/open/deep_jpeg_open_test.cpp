// 12-bit and lossless JPEG files that dcmtk wrote, opened through the one
// load function of the open road and made into recent-file thumbnails.

#include "ui/open/document_loading.h"
#include "ui/recent/recent_thumbnail_reader.h"

#include "formats/jpeg/dicom_jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cstring>

namespace velmor::ui {
namespace {

using velmor::test::dicom_jpeg;
using velmor::test::deep_test_samples;

class DeepJpegOpen : public ::testing::Test {
protected:
    velmor::test::ScratchFolder folder{"velmor-deep-jpeg-open"};

    // Returns the path as a QString because the load function and the thumbnail reader take that
    // type.
    QString written(const std::string& name, const velmor::test::Bytes& bytes) {
        velmor::test::write_bytes(folder / name, bytes);
        return QString::fromStdString((folder / name).string());
    }
};

// Reads one 16-bit sample in native byte order. Samples are interleaved, so with three channels x
// = 9, channel 1 starts at byte (9 * 3 + 1) * 2 = 56 of the row. memcpy avoids reading through a
// pointer that may not be aligned for uint16_t. The caller must have checked that the depth is
// u16.
std::uint16_t sample_at(const PixelBuffer& pixels, int x, int y, int channel) {
    std::uint16_t value = 0;
    const std::size_t channels = pixels.format().channel_count;
    std::memcpy(&value, pixels.row(y).data() + (std::size_t(x) * channels + std::size_t(channel)) * 2, 2);
    return value;
}

TEST_F(DeepJpegOpen, TwelveBitFilesOpenAtSixteenBits) {
    struct Case {
        const char* name;
        int channels;
        const char* options;
    };
    // The cases differ in channel count and in the encoder options handed to the fixture, and they
    // share one set of checks on the opened pixels.
    for (const Case& c : {Case{"gray", 1, "+ee"}, Case{"rgb", 3, "+ep"}, Case{"lossless", 3, "+e1 +pl"}}) {
        SCOPED_TRACE(c.name);
        const int width = 21;
        const int height = 13;
        const auto fixture = dicom_jpeg(folder.path, c.name, width, height, c.channels, 12,
                                        deep_test_samples(width, height, c.channels, 12), c.options);
        const QString path = written(std::string(c.name) + ".jpg", fixture.stream);
        const OpenDocumentResult opened = load_document_from_path(path, TiffPagesChoice::First, false);
        ASSERT_EQ(opened.document.width(), width);
        ASSERT_EQ(opened.document.height(), height);
        const PixelBuffer& pixels = opened.document.layers().front().pixels();
        // Stops the test on another depth, since sample_at takes two bytes for each sample.
        ASSERT_EQ(pixels.format().depth, BitDepth::u16);
        // The first pixel, one inside, and the last one of a 21 x 13 image, so a shifted row or a
        // wrong stride shows up.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{9, 4}, std::pair{20, 12}}) {
            for (int channel = 0; channel < 3; ++channel) {
                // Index into the interleaved reference: for three channels, (9, 4) channel 2 is (4
                // * 21 + 9) * 3 + 2 = 281. A gray reference has one sample per pixel, 93 here, and
                // all three opened channels must equal it.
                const std::size_t at = (std::size_t(y) * width + std::size_t(x)) * std::size_t(c.channels) +
                                       std::size_t(c.channels == 1 ? 0 : channel);
                // Scales 0..4095 to 0..65535, rounded to nearest by adding half the divisor: 2048
                // gives 134217727 / 4095 = 32776, and 4095 gives 65535. The largest product, 4095
                // * 65535, still fits in 32 bits.
                const std::uint32_t expected = (std::uint32_t{fixture.reference[at]} * 65535 + 2047) / 4095;
                EXPECT_EQ(sample_at(pixels, x, y, channel), expected) << x << "," << y << " channel " << channel;
            }
        }
    }
}

TEST_F(DeepJpegOpen, FailuresOfTheDeepDecoderAreTheOpensReason) {
    // A 12-bit CMYK frame header.
    const velmor::test::Bytes cmyk = {0xFF, 0xD8, 0xFF, 0xC1, 0x00, 0x14, 12, 0x00, 0x08, 0x00, 0x08, 4,
                                      1,    0x11, 0,    2,    0x11, 0,    3,  0x11, 0,    4,    0x11, 0,
                                      0xFF, 0xDA, 0x00, 0x08, 1,    1,    0,  0,    0x3F, 0,    0xFF, 0xD9};
    const QString path = written("cmyk.jpg", cmyk);
    // Compares the whole message, so the decoder's own reason must reach the caller unchanged and
    // not be replaced by a general one.
    try {
        (void)load_document_from_path(path, TiffPagesChoice::First, false);
        ADD_FAILURE() << "opened";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "This JPEG stores CMYK samples deeper than 8 bits, which Velmor cannot open");
    }
}

TEST_F(DeepJpegOpen, RecentThumbnailsOfDeepJpegs) {
    const auto fixture = dicom_jpeg(folder.path, "thumb", 30, 18, 1, 12, deep_test_samples(30, 18, 1, 12), "+ee");
    const QString path = written("thumb.jpg", fixture.stream);
    const long long size = QFileInfo(path).size();
    // The preview pass cannot serve this file and asks for the document pass, which the next call
    // makes with the same path and size.
    EXPECT_EQ(read_recent_thumbnail(path, size, RecentThumbnailPass::preview, kRecentThumbnailLocalLimits).outcome,
              RecentThumbnailOutcome::needs_document);
    const RecentThumbnailReadResult result =
        read_recent_thumbnail(path, size, RecentThumbnailPass::document, kRecentThumbnailLocalLimits);
    ASSERT_EQ(result.outcome, RecentThumbnailOutcome::ready);
    EXPECT_EQ(result.image.size(), QSize(30, 18));
    // The thumbnail is 8-bit, so a 12-bit sample shrinks by 255 / 4095: 2048 becomes about 127.5.
    // The tolerance of 1 admits either way of rounding.
    EXPECT_NEAR(qGray(result.image.pixel(0, 0)), fixture.reference.front() * 255.0 / 4095.0, 1.0);
    EXPECT_NEAR(qGray(result.image.pixel(29, 17)), fixture.reference.back() * 255.0 / 4095.0, 1.0);

    // The thumbnail reader's pixel limit, 28760941, is below this frame's 5363 × 5363.
    velmor::test::Bytes large = fixture.stream;
    // Finds the frame header and overwrites its height and width, which begin five bytes after the
    // marker's first byte. 0x14F3 is 5363, and 5363 squared is 28761769, just over the limit,
    // while 5362 squared would stay under it. The loop bound keeps the furthest write, i + 8,
    // inside the data. Without a match the file would stay 30 x 18 and the last check would fail.
    for (std::size_t i = 2; i + 8 < large.size(); ++i) {
        if (large[i] == 0xFF && large[i + 1] == 0xC1) {
            large[i + 5] = 0x14;
            large[i + 6] = 0xF3;
            large[i + 7] = 0x14;
            large[i + 8] = 0xF3;
            break;
        }
    }
    const QString large_path = written("large.jpg", large);
    EXPECT_EQ(read_recent_thumbnail(large_path, QFileInfo(large_path).size(), RecentThumbnailPass::document,
                                    kRecentThumbnailLocalLimits)
                  .outcome,
              RecentThumbnailOutcome::no_thumbnail);
}

}  // namespace
}  // namespace velmor::ui
