/*
 * Checks that preview_levels shows what saving a document as a DDS texture would give: the
 * compression chosen, the mip chain with its byte counts, and the pixels a reader gets back. Each
 * test builds a document, passes it to preview_levels and examines the returned levels or the
 * error. One test also writes the file with write_dds_file and has ImageMagick decode it, so that
 * tool must be installed. The tests share no state.
 */
#include "formats/dds/dds_preview.h"

#include "formats/dds/dds_writer.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>

namespace velmor::dds {
namespace {

// Flattens the chain to its sizes, largest level first, so that one comparison covers both the
// number of levels and each size.
std::vector<std::size_t> level_bytes(const Preview& preview) {
    std::vector<std::size_t> bytes;
    for (const PreviewLevel& level : preview.levels) {
        bytes.push_back(level.encoded_bytes);
    }
    return bytes;
}

TEST(DdsPreview, EmptyDocumentsAreRefusedWithTheWritersSentence) {
    const Document empty(0, 5, PixelFormat::rgba8());
    EXPECT_EQ(test::error_of([&] { (void)preview_levels(empty, Compression::bc1, true); }),
              "Cannot write an empty document as a DDS texture");
}

TEST(DdsPreview, AutomaticCompressionFollowsTheAlphaAsTheWriterDoes) {
    test::Rgba picture = test::opaque(test::test_picture(8, 8, false));
    EXPECT_EQ(preview_levels(test::document_of(picture), Compression::automatic, false).compression, Compression::bc1);
    // Byte 3 is the first pixel's alpha. One transparent pixel among 64 is enough to move the
    // automatic choice from BC1 to BC3.
    picture.pixels[3] = 0;
    EXPECT_EQ(preview_levels(test::document_of(picture), Compression::automatic, false).compression, Compression::bc3);
}

TEST(DdsPreview, LevelsAndTheirEncodedSizes) {
    struct Case {
        int width;
        int height;
        Compression compression;
        bool mipmaps;
        std::vector<std::size_t> bytes;
    };
    for (const Case& c : {
             // A started 4 × 4 block counts as a whole one, 8 bytes in BC1 and 16 in BC7. So 5 × 3
             // takes two BC1 blocks, 16 bytes, but 60 bytes uncompressed at 4 per pixel. The BC7
             // chain ends in three sizes of 16 because 4 × 1, 2 × 1 and 1 × 1 each fill one block.
             Case{1, 1, Compression::bc1, true, {8}},
             Case{5, 3, Compression::bc1, false, {16}},
             Case{5, 3, Compression::uncompressed, false, {60}},
             Case{256, 64, Compression::bc7, true, {16384, 4096, 1024, 256, 64, 32, 16, 16, 16}},
         }) {
        const Preview preview =
            preview_levels(test::document_of(test::test_picture(c.width, c.height, true)), c.compression, c.mipmaps);
        EXPECT_EQ(level_bytes(preview), c.bytes) << c.width << "x" << c.height;
        int width = c.width;
        int height = c.height;
        for (const PreviewLevel& level : preview.levels) {
            EXPECT_EQ(level.image.width(), width);
            EXPECT_EQ(level.image.height(), height);
            EXPECT_EQ(level.image.format(), PixelFormat::rgba8());
            // Sides halve rounding down and stop at 1, so 8 × 2 is followed by 4 × 1 and then 2 ×
            // 1.
            width = std::max(1, width / 2);
            height = std::max(1, height / 2);
        }
    }
}

TEST(DdsPreview, LevelsAreTheWrittenFileDecodedAsImageMagickReadsIt) {
    const test::ScratchFolder folder("velmor-dds-preview");
    const test::Rgba picture = test::flattened(test::test_picture(13, 6, true));
    for (const Compression compression : {Compression::bc1, Compression::bc3, Compression::uncompressed}) {
        const Document document = test::document_of(picture);
        const Preview preview = preview_levels(document, compression, true);
        const auto file = folder / "level.dds";
        write_dds_file(document, file, WriteOptions{compression, true}, nullptr);
        // The levels' bytes are the whole pixel data of the file.
        const std::size_t data = test::read_bytes(file).size() - 128;
        // The 128 bytes taken off are the 4-byte signature and the 124-byte header, so the sum
        // only matches while these three compressions are written without the 20-byte DX10
        // extension.
        const std::vector<std::size_t> bytes = level_bytes(preview);
        EXPECT_EQ(std::accumulate(bytes.begin(), bytes.end(), std::size_t{0}), data);
        const test::Rgba magick = test::magick_rgba(file);
        const test::Rgba ours = test::rgba_of(preview.levels.front().image);
        // Stops here on a size mismatch, since the loop below indexes both buffers with one
        // counter.
        ASSERT_EQ(magick.pixels.size(), ours.pixels.size());
        int worst = 0;
        for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
            worst = std::max(worst, std::abs(int{ours.pixels[i]} - int{magick.pixels[i]}));
        }
        EXPECT_LE(worst, 1) << static_cast<int>(compression);
        // Without block compression nothing may be lost, so the tolerance of 1 gives way to
        // equality with the source picture.
        if (compression == Compression::uncompressed) {
            EXPECT_EQ(ours, picture);
        }
    }
}

TEST(DdsPreview, SingleAndTwoChannelBlocksShowWhatTheReaderGivesBack) {
    const test::Rgba picture = test::test_picture(8, 4, true);
    for (const Compression compression : {Compression::bc4, Compression::bc5}) {
        const Preview preview = preview_levels(test::document_of(picture), compression, false);
        const test::Rgba shown = test::rgba_of(preview.levels.front().image);
        for (std::size_t i = 0; i < shown.pixels.size(); i += 4) {
            EXPECT_EQ(shown.pixels[i + 3], 255);
            // A BC4 block holds one channel, shown as gray in all three colours. BC5 holds two,
            // which leaves blue at 0.
            if (compression == Compression::bc4) {
                EXPECT_EQ(shown.pixels[i], shown.pixels[i + 1]);
                EXPECT_EQ(shown.pixels[i], shown.pixels[i + 2]);
            } else {
                EXPECT_EQ(shown.pixels[i + 2], 0);
            }
        }
    }
}

TEST(DdsPreview, SidesTheWriterRefusesAreStillPreviewed) {
    const Preview preview =
        preview_levels(test::document_of(test::opaque(test::test_picture(20000, 10, false))), Compression::bc1, false);
    // 20000 / 4 gives 5000 blocks across and 10 rows round up to 3 rows of blocks, at 8 bytes
    // each.
    ASSERT_EQ(preview.levels.size(), 1U);
    EXPECT_EQ(preview.levels.front().image.width(), 20000);
    EXPECT_EQ(preview.levels.front().encoded_bytes, std::size_t{5000} * 3 * 8);
}

}  // namespace
}  // namespace velmor::dds
