// Flat TIFF saves go through our strip writer: tifffile reads the layout
// (Deflate, predictor, unassociated alpha, depth), ImageMagick the pixels,
// and our own flat TIFF reader opens the file again.

#include "ui/export/flat_image_writer.h"

#include "core/model/bit_depth.h"
#include "formats/psd/flat_tiff_reader.h"
#include "formats/psd/psd_external_tools.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <string>

namespace velmor::ui {
namespace {

namespace tools = psd::testing;

// Argument: a TIFF. Prints compression, predictor, samples, bits, sample
// format and ExtraSamples (or -).
constexpr const char* kLayout = R"PY(
import sys
import tifffile
with tifffile.TiffFile(sys.argv[1]) as tif:
    page = tif.pages[0]
    tags = page.tags
    extra = tags['ExtraSamples'].value if 'ExtraSamples' in tags else '-'
    if isinstance(extra, tuple):
        extra = ','.join(str(int(v)) for v in extra)
    elif extra != '-':
        extra = str(int(extra))
    print(int(page.compression), int(tags['Predictor'].value) if 'Predictor' in tags else 1, page.samplesperpixel,
          page.bitspersample, int(page.sampleformat), extra)
)PY";

// Each channel changes along x or y in its own way, so swapped channels, rows or columns cannot go
// unnoticed. All values stay within a byte: red ends at 216, green at 240, blue at 80. Alpha falls
// from 255 to 75 and never reaches 0, so each pixel's colour still counts.
Document gradient_document(BitDepth depth, bool transparent) {
    Document document(7, 5, PixelFormat::rgba8());
    PixelBuffer pixels(7, 5, PixelFormat::rgba8());
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            std::uint8_t* p = pixels.data().data() + (y * 7 + x) * 4;
            p[0] = std::uint8_t(x * 36);
            p[1] = std::uint8_t(y * 60);
            p[2] = std::uint8_t(200 - x * 20);
            p[3] = transparent ? std::uint8_t(255 - x * 30) : 255;
        }
    }
    document.add_pixel_layer("Ink", std::move(pixels));
    // The pixels are always drawn with 8 bits and then converted, so all depths start from the
    // same picture.
    if (depth != BitDepth::u8) {
        convert_document_depth(document, depth);
    }
    return document;
}

TEST(FlatTiffExport, SavesAreDeflateStripsThatOtherProgramsRead) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        BitDepth depth;
        bool transparent;
        const char* layout;
    };
    // The numbers stand in the order the script prints them. For the first row they are Deflate
    // (8), horizontal predictor (2), four samples of 8 bits, unsigned integers (1) and
    // unassociated alpha (2). The 32-bit row has no predictor (1) and floating-point samples (3).
    const Case cases[] = {
        {BitDepth::u8, true, "8 2 4 8 1 2"},
        {BitDepth::u16, true, "8 2 4 16 1 2"},
        {BitDepth::f32, true, "8 1 4 32 3 2"},
    };
    for (const Case& c : cases) {
        const std::string name = "flat-" + std::to_string(int(c.depth)) + (c.transparent ? "a" : "") + ".tif";
        SCOPED_TRACE(name);
        const QString path = folder.filePath(QString::fromStdString(name));
        const Document document = gradient_document(c.depth, c.transparent);
        write_flat_image_file(document, path, QStringLiteral("tif"), ImageSaveOptions{}, nullptr);
        const tools::ToolOutput layout =
            tools::run_python("flat_tiff_layout.py", kLayout, tools::shell_quoted(path.toStdString()));
        ASSERT_EQ(layout.status, 0) << layout.text;
        // Python's print ends the line, hence the added newline.
        EXPECT_EQ(layout.text, std::string(c.layout) + "\n");
        const Document reopened = psd::read_flat_tiff_file(path.toStdString());
        EXPECT_EQ(reopened.width(), 7);
        EXPECT_EQ(reopened.color_state().depth, c.depth);
        // Only at 8 bits do the document's own bytes have the form ImageMagick is asked to print,
        // so only there can they be compared directly.
        if (c.depth == BitDepth::u8) {
            // ImageMagick's pixels are the document's.
            const tools::ToolOutput pixels =
                tools::run_tool("convert " + tools::shell_quoted(path.toStdString()) + " -depth 8 rgba:-");
            ASSERT_EQ(pixels.status, 0);
            // Must hold before the comparison, which reads as many bytes from the document as the
            // tool printed. 7 × 5 pixels of 4 bytes make 140.
            ASSERT_EQ(pixels.text.size(), 7u * 5u * 4u);
            const auto& source = document.layers().front().pixels().data();
            EXPECT_EQ(std::memcmp(pixels.text.data(), source.data(), pixels.text.size()), 0);
        }
    }
}

}  // namespace
}  // namespace velmor::ui
