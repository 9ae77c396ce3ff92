// Layered TIFF writing: documents at 8, 16 and 32 bits saved as TIFF are read
// by libtiff's tiffinfo, tifffile and ImageMagick as plain RGB TIFFs (even
// offsets, strips of at most 256 KiB before compression, the layer data in
// tag 37724) and reopen through our reader with their layers.

#include "formats/psd/layered_tiff_writer.h"

#include "core/model/bit_depth.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/layered_tiff.h"
#include "psd_external_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

// Argument: a TIFF. Prints: width height samples bits sample-format,
// whether every strip and value offset is even, the largest strip before
// compression, the predictor, and whether tag 37724 starts with the
// document data signature.
constexpr const char* kInspect = R"PY(
import sys
import tifffile
with tifffile.TiffFile(sys.argv[1]) as tif:
    page = tif.pages[0]
    tags = page.tags
    data = page.asarray()
    offsets = list(tags['StripOffsets'].value)
    rows = tags['RowsPerStrip'].value
    strip = rows * page.imagewidth * page.samplesperpixel * page.bitspersample // 8
    layers = bytes(tags[37724].value[:36]) == b'Adobe Photoshop Document Data Block\0'
    predictor = tags['Predictor'].value if 'Predictor' in tags else 1
    print(page.imagewidth, page.imagelength, page.samplesperpixel, page.bitspersample, int(page.sampleformat),
          all(o % 2 == 0 for o in offsets), strip <= 262144, int(predictor), layers, data.shape[-1])
)PY";

// VELMOR_TEST_DATA_DIR has to be a string defined by the build; this fails to compile without it.
std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / name;
}

// The values are given by position, so a field added to or moved within ReadOptions changes what
// they mean here. The source and the saved TIFF are both read with these options, which makes
// their layer lists comparable.
ReadOptions options() { return ReadOptions{true, false, false, nullptr, std::nullopt}; }

// Each case goes through one file on disk: read a PSD, bring it to the wanted depth, save it as
// TIFF, question three outside programs about it, then read it back and compare the names of the
// top-level layers.
TEST(LayeredTiffWriter, SavedDocumentsAreReadByOtherProgramsAndReopenWithTheirLayers) {
    struct Case {
        const char* fixture;
        BitDepth depth;
        const char* bits;
        // Part of the line printed by kInspect, from bits per sample to the layer signature: " 16
        // 1 True True 2 True" is 16 bits, unsigned integers, even offsets, small strips,
        // horizontal predictor, layers present. The leading space keeps " 8" from matching the end
        // of a longer number.
        const char* inspected;
    };
    const Case cases[] = {
        {"layers-basic.psd", BitDepth::u8, "8", " 8 1 True True 2 True"},
        {"rgb16.psd", BitDepth::u16, "16", " 16 1 True True 2 True"},
        {"layers-basic.psd", BitDepth::f32, "32", " 32 3 True True 1 True"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " at " + c.bits);
        Document document = DocumentIo::read_file(fixture(c.fixture), options());
        // layers-basic.psd serves both the 8-bit and the 32-bit case, so the depth is converted
        // only where the file as read does not already have it.
        if (document.color_state().depth != c.depth) {
            convert_document_depth(document, c.depth);
        }
        // The bit count in the name gives each case a file of its own.
        const std::filesystem::path path = testing::scratch() / (std::string("layered-") + c.bits + ".tif");
        write_layered_tiff_file(document, path, {});

        // Standard error is merged into the captured text, so a failed check shows the tool's
        // warnings as well.
        const testing::ToolOutput info = testing::run_tool("tiffinfo " + testing::shell_quoted(path) + " 2>&1");
        EXPECT_EQ(info.status, 0) << info.text;
        EXPECT_NE(info.text.find(std::string("Bits/Sample: ") + c.bits), std::string::npos) << info.text;
        EXPECT_NE(info.text.find("Compression Scheme: AdobeDeflate"), std::string::npos) << info.text;
        EXPECT_NE(info.text.find("Planar Configuration: single image plane"), std::string::npos) << info.text;

        const testing::ToolOutput inspected = testing::run_python("inspect_layered_tiff.py", kInspect,
                                                                  testing::shell_quoted(path));
        // A failed script leaves an error message instead of the expected line, so the text checks
        // below would be meaningless.
        ASSERT_EQ(inspected.status, 0) << inspected.text;
        const std::string size = std::to_string(document.width()) + " " + std::to_string(document.height());
        // Only the start of the line is compared, since the sample count and the other values
        // follow the size.
        EXPECT_EQ(inspected.text.substr(0, size.size()), size) << inspected.text;
        EXPECT_NE(inspected.text.find(c.inspected), std::string::npos) << inspected.text;

        // "[0]" restricts identify to the first image of the file. The text is compared whole, so
        // a warning on standard error or a second output line fails the check too.
        const testing::ToolOutput magick = testing::run_tool(
            "identify -format '%w %h %z\\n' " + testing::shell_quoted(path.string() + "[0]") + " 2>&1");
        EXPECT_EQ(magick.status, 0) << magick.text;
        EXPECT_EQ(magick.text, size + " " + c.bits + "\n");

        std::ifstream in(path, std::ios::binary);
        // The empty braces make a default stream iterator, which marks the end of the file.
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        ASSERT_TRUE(tiff_has_photoshop_layers(bytes));
        const Document reopened = read_layered_tiff_file(path, options());
        // The loop indexes both lists with one counter, so the sizes must agree before it starts.
        ASSERT_EQ(reopened.layers().size(), document.layers().size());
        for (std::size_t i = 0; i < document.layers().size(); ++i) {
            EXPECT_EQ(reopened.layers()[i].name(), document.layers()[i].name()) << i;
        }
    }
}

TEST(LayeredTiffWriter, TheOldFileStaysWhenTheSaveIsRefused) {
    const std::filesystem::path path = testing::scratch() / "kept.tif";
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the writer gets the path.
    std::ofstream(path, std::ios::binary) << "old bytes";
    // Wider than a PSD may be: the PSD writer refuses it before any byte is written.
    Document wide(30001, 1, PixelFormat::rgba8());
    EXPECT_ANY_THROW(write_layered_tiff_file(wide, path, {}));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old bytes");
}

TEST(LayeredTiffWriter, ImageResourcesKeepAllButThoseWithTiffTagsOfTheirOwn) {
    // Builds one image resource: signature, big-endian id, two zero bytes for an empty name,
    // big-endian length, data. For id 1005 with three data bytes that is 4 + 2 + 2 + 4 + 3 and one
    // pad byte, 16 in all.
    const auto record = [](std::uint16_t id, std::vector<std::uint8_t> data) {
        std::vector<std::uint8_t> r{'8', 'B', 'I', 'M', static_cast<std::uint8_t>(id >> 8),
                                    static_cast<std::uint8_t>(id & 0xff), 0, 0};
        const auto n = static_cast<std::uint32_t>(data.size());
        r.insert(r.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                           static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
        r.insert(r.end(), data.begin(), data.end());
        // Odd data gets a pad byte that the length field does not count.
        if (data.size() % 2 != 0) {
            r.push_back(0);
        }
        return r;
    };
    std::vector<std::uint8_t> section;
    const std::vector<std::uint8_t> keep_a = record(1005, {1, 2, 3});
    const std::vector<std::uint8_t> keep_b = record(1036, {4, 5});
    // The records to drop (1039, 1060 and 1028) stand between and after the kept ones, so the
    // result also shows that the kept records stay whole and in order.
    for (const auto& r : {keep_a, record(1039, {9}), record(1060, {7, 7}), keep_b, record(1028, {1})}) {
        section.insert(section.end(), r.begin(), r.end());
    }
    std::vector<std::uint8_t> expected = keep_a;
    expected.insert(expected.end(), keep_b.begin(), keep_b.end());
    EXPECT_EQ(tiff_image_resources(section), expected);
    // The last record takes 14 bytes, and 11 remain after the cut, which ends inside its length
    // field. The records before it must still come through.
    section.resize(section.size() - 3);  // the last record is cut short
    EXPECT_EQ(tiff_image_resources(section), expected);
}

}  // namespace
}  // namespace velmor::psd
