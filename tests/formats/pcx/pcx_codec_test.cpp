// PCX files written by ImageMagick (8- and 24-bit) open with its pixels;
// our files read back in ImageMagick; hand-built headers reach every
// refusal, the size cap and the tightened data-size check.

#include "formats/pcx/pcx_codec.h"
#include "formats/builtin_formats.h"
#include "formats/own_codec_test_support.h"

#include "core/model/document_palette.h"

#include <gtest/gtest.h>

namespace velmor::pcx {
namespace {

using test::Bytes;
using test::error_of;
using test::magick_rgba;
using test::Rgba;
using test::rgba_of;
using test::run_command;
using test::shell_quoted;

// Holds the header fields a PCX test wants to vary, which pcx() turns into file bytes. The
// defaults describe a run-coded 24-bit image of 1 × 1 pixel with 2 bytes a plane line, so one row
// decodes to 3 × 2 = 6 bytes. Each test overrides only the fields it is about, and with_palette()
// adds the trailing colour table a one-plane file needs. Maxima are inclusive: x_max = 2 with
// x_min = 0 is three pixels wide.
struct Header {
    std::uint8_t manufacturer = 10;
    std::uint8_t encoding = 1;
    std::uint8_t bits = 8;
    std::uint16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    std::uint8_t planes = 3;
    std::uint16_t bytes_per_line = 2;
};

// Builds the 128-byte header and appends the data as given. Nothing is checked or corrected, so
// contradictory headers reach the reader unchanged.
Bytes pcx(const Header& h, const Bytes& data) {
    Bytes bytes(128, 0);
    bytes[0] = h.manufacturer;
    bytes[1] = 5;
    bytes[2] = h.encoding;
    bytes[3] = h.bits;
    // Stores 16-bit fields low byte first, whatever the byte order of the host.
    const auto put = [&](std::size_t at, std::uint16_t v) {
        bytes[at] = static_cast<std::uint8_t>(v);
        bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put(4, h.x_min);
    put(6, h.y_min);
    put(8, h.x_max);
    put(10, h.y_max);
    bytes[65] = h.planes;
    put(66, h.bytes_per_line);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// Appends the marker byte and 256 RGB triples, 769 bytes in all. Entry i is (i, 255 - i, 7), so a
// wrong index or swapped channels show up in the pixels. A marker other than 12 makes the table
// unrecognisable to the reader.
Bytes with_palette(Bytes bytes, std::uint8_t marker = 12) {
    bytes.push_back(marker);
    for (int i = 0; i < 256; ++i) {
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7});
    }
    return bytes;
}

TEST(PcxReader, FilesWrittenByImageMagickOpenWithItsPixels) {
    const test::ScratchFolder folder("velmor-pcx-magick");
    test::write_pam(folder / "src.pam", test::test_picture(37, 13, false));
    test::write_pam(folder / "few.pam", test::few_color_picture(70, 9, 40));
    // The second item ends in "PCX:" because the quoted output path is joined straight onto it,
    // which forces the output format.
    const std::pair<const char*, const char*> cases[] = {
        {"src.pam", "-alpha off PCX:"},
        {"few.pam", "-alpha off -type palette PCX:"},
        {"src.pam", "-alpha off -colors 200 -type palette PCX:"}};
    for (const auto& [source, arguments] : cases) {
        // All cases overwrite the same file, so everything about one case is checked before the
        // next conversion. The layer name expected below is this file's stem.
        const auto path = folder / "magick.pcx";
        ASSERT_EQ(run_command("/usr/bin/convert " + shell_quoted(folder / source) + " " + arguments + shell_quoted(path)).status,
                  0);
        const Document document = DocumentIo::read_file(path);
        EXPECT_EQ(document.layers()[0].name(), "magick");
        EXPECT_EQ(rgba_of(document.layers()[0].pixels()), magick_rgba(path)) << arguments;
        // ImageMagick chooses between one and three planes itself, so the expectation comes from
        // the plane count in the file it wrote. An indexed file always has 256 palette entries
        // here, however few the picture uses.
        const bool indexed = test::read_bytes(path)[65] == 1;
        ASSERT_EQ(document.indexed_palette().has_value(), indexed) << arguments;
        if (indexed) {
            EXPECT_EQ(document.indexed_palette()->colors.size(), 256u);
        }
    }
}

TEST(PcxReader, Refusals) {
    const Bytes one_pixel = {0xC1, 5, 6, 7, 8, 9};  // 2 bytes a plane line: 5 6 / 7 8 / 9 … short
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    // A header case must fail before decoding, since one_pixel would itself end a byte early with
    // a different message. The data cases count against six bytes a row: "more rows than data" has
    // 8 literals for 4 × 6 = 24, "raw short" has 5 for 6, and "count in the last byte" ends on a
    // run count with no value after it. "65535 squared" has far too little data as well, so its
    // message shows that the size cap is tested before the data length.
    const Case cases[] = {
        {"127 bytes", Bytes(127, 10), "PCX file is too short"},
        {"manufacturer", pcx({.manufacturer = 11}, one_pixel), "File is not a PCX image"},
        {"x max below x min", pcx({.x_min = 2, .x_max = 1}, one_pixel), "PCX image has invalid dimensions"},
        {"y max below y min", pcx({.y_min = 2, .y_max = 1}, one_pixel), "PCX image has invalid dimensions"},
        {"encoding 2", pcx({.encoding = 2}, one_pixel), "PCX encoding is not supported"},
        {"4 bits", pcx({.bits = 4, .planes = 1}, one_pixel),
         "Only 8-bit indexed and 24-bit PCX images are supported; convert 16-color PCX files to 256 colors first"},
        {"4 planes", pcx({.planes = 4}, one_pixel),
         "Only 8-bit indexed and 24-bit PCX images are supported; convert 16-color PCX files to 256 colors first"},
        {"stride", pcx({.x_max = 2}, one_pixel), "PCX row stride is smaller than the image width"},
        {"more rows than data", pcx({.y_max = 3}, Bytes(8, 1)), "PCX data ended unexpectedly"},
        {"raw short", pcx({.encoding = 0}, Bytes(5, 1)), "PCX data ended unexpectedly"},
        {"count in the last byte", pcx({}, Bytes{1, 2, 3, 4, 5, 0xC3}), "PCX data ended unexpectedly"},
        {"palette marker 0", with_palette(pcx({.planes = 1}, Bytes{1, 2}), 0), "PCX file is missing its 256-color palette"},
        {"no palette", pcx({.planes = 1}, Bytes{1, 2}), "PCX file is missing its 256-color palette"},
        // A run pair gives at most 63 bytes: 2 × 3 × 65536 bytes need at
        // least 12484 input bytes.
        {"few runs", pcx({.x_max = 1, .y_max = 65535}, Bytes(12483, 0xFF)), "PCX data ended unexpectedly"},
        {"65535 squared", pcx({.x_max = 65534, .y_max = 65534, .bytes_per_line = 65535}, Bytes(1000, 0xFF)),
         "PCX image is too large to open"},
    };
    for (const Case& c : cases) {
        // The bytes go through DocumentIo::read, and the whole message is compared, so rewording a
        // refusal means changing this table too.
        EXPECT_EQ(error_of([&] { (void)DocumentIo::read(c.bytes); }), c.message) << c.what;
    }
    // The probe needs only the header and is wider than the reader: it accepts the 4-bit file that
    // read() refuses above with advice to convert it. Three bits or encoding 2 are not recognised
    // at all.
    EXPECT_TRUE(DocumentIo::can_read(pcx({.bits = 4, .planes = 1}, {})));
    EXPECT_FALSE(DocumentIo::can_read(pcx({.bits = 3}, {})));
    EXPECT_FALSE(DocumentIo::can_read(pcx({.encoding = 2}, {})));
}

TEST(PcxReader, RunsCrossLinesAndRawReadsAlike) {
    // 1 × 2, three planes of 2 bytes a line: one run fills six bytes across
    // both lines' planes.
    const Bytes runs = pcx({.y_max = 1}, Bytes{0xC6, 40, 0xC6, 50});
    EXPECT_EQ(rgba_of(DocumentIo::read(runs).layers()[0].pixels()), (Rgba{1, 2, {40, 40, 40, 255, 50, 50, 50, 255}}));
    // With encoding 0 the bytes are taken literally. Each 40 or 50 is one plane's pixel and the 0
    // after it is line padding, which must not reach the image.
    const Bytes raw = pcx({.encoding = 0, .y_max = 1}, Bytes{40, 0, 40, 0, 40, 0, 50, 0, 50, 0, 50, 0});
    EXPECT_EQ(rgba_of(DocumentIo::read(raw).layers()[0].pixels()), (Rgba{1, 2, {40, 40, 40, 255, 50, 50, 50, 255}}));
    // One plane: indices into the palette at the end.
    const Document indexed = DocumentIo::read(with_palette(pcx({.x_max = 1, .planes = 1}, Bytes{3, 0xC1, 200})));
    // Index 3 gives (3, 252, 7) and index 200 gives (200, 55, 7). The 200 has to be written as a
    // run of one, because a plain byte of 0xC0 or more would be read as a count.
    EXPECT_EQ(rgba_of(indexed.layers()[0].pixels()), (Rgba{2, 1, {3, 252, 7, 255, 200, 55, 7, 255}}));
    // Bytes read without a path have no file stem to name the layer after.
    EXPECT_EQ(indexed.layers()[0].name(), "Background");
}

TEST(PcxWriter, HeaderAndRuns) {
    // Two equal pixels make a run in every plane. In the third pixel 0xC5 has both top bits set
    // and must be coded as 0xC1 0xC5, while 0x40 can stand alone.
    const Bytes bytes = DocumentIo::write(test::document_of(Rgba{3, 1, {1, 2, 3, 255, 1, 2, 3, 255, 0xC5, 0x40, 9, 255}}));
    // Three pixels take a line length of 4, since it is rounded up to an even number.
    EXPECT_EQ((Bytes{bytes[0], bytes[1], bytes[2], bytes[3], bytes[65], bytes[66], bytes[67]}), (Bytes{10, 5, 1, 8, 3, 4, 0}));
    EXPECT_EQ(bytes[8], 2);   // x max
    // 300 is 0x012C, so its low byte is 0x2C = 44.
    EXPECT_EQ(bytes[12], 44);  // 300 dpi
    EXPECT_EQ(bytes[68], 1);
    // Each plane line codes its padding byte too.
    EXPECT_EQ(Bytes(bytes.begin() + 128, bytes.end()),
              (Bytes{0xC2, 1, 0xC1, 0xC5, 0, 0xC2, 2, 0x40, 0, 0xC2, 3, 9, 0}));
    Rgba hundred{100, 1, {}};
    for (int i = 0; i < 100; ++i) {
        hundred.pixels.insert(hundred.pixels.end(), {7, 7, 7, 255});
    }
    const Bytes long_run = DocumentIo::write(test::document_of(hundred));
    // A count has six bits, so a run stops at 63: 100 equal bytes become 0xC0 + 63 = 0xFF and 0xC0
    // + 37 = 0xE5. The width is even, so no padding byte follows.
    EXPECT_EQ(Bytes(long_run.begin() + 128, long_run.begin() + 132), (Bytes{0xFF, 7, 0xE5, 7}));
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{0, 1}, {70000, 1}}) {
        EXPECT_EQ(error_of([&] { (void)DocumentIo::write(Document(width, height, PixelFormat::rgba8())); }),
                  "PCX dimensions must be between 1 and 65535");
    }
}

TEST(PcxWriter, ImageMagickReadsOurFilesBack) {
    const test::ScratchFolder folder("velmor-pcx-write");
    // The odd width makes both readers drop a padding byte from every plane line.
    const Rgba picture = test::test_picture(45, 7, false);
    DocumentIo::write_file(test::document_of(picture), folder / "out.pcx");
    EXPECT_EQ(magick_rgba(folder / "out.pcx"), picture);
    EXPECT_EQ(rgba_of(DocumentIo::read_file(folder / "out.pcx").layers()[0].pixels()), picture);

    Document editing = test::document_of(Rgba{3, 1, {250, 0, 0, 255, 0, 0, 240, 255, 250, 0, 0, 255}});
    // Palette editing makes the writer choose one plane. The pixels are deliberately off the
    // palette: 250 red is saved as the 255 entry and 240 blue as the other 255 entry.
    editing.palette_editing() = DocumentPaletteEditing{{{255, 0, 0}, {0, 0, 255}}, {}, 128, 0};
    DocumentIo::write_file(editing, folder / "palette.pcx");
    EXPECT_EQ(test::read_bytes(folder / "palette.pcx")[65], 1);
    EXPECT_EQ(magick_rgba(folder / "palette.pcx"), (Rgba{3, 1, {255, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255}}));
    const Document reread = DocumentIo::read_file(folder / "palette.pcx");
    ASSERT_EQ(reread.indexed_palette()->colors.size(), 256u);
    EXPECT_EQ(reread.indexed_palette()->colors[1], (RgbColor{0, 0, 255}));
    // The file's table has a fixed size, so slots after the document's two colours are filled with
    // black.
    EXPECT_EQ(reread.indexed_palette()->colors[2], (RgbColor{0, 0, 0}));

    // The widest image keeps an odd line length that holds it.
    Rgba widest{65535, 1, Bytes(65535 * 4, 255)};
    // Rounding 65535 up to even would give 65536, which wraps to 0 in the 16-bit line length
    // field.
    DocumentIo::write_file(test::document_of(widest), folder / "wide.pcx");
    EXPECT_EQ(DocumentIo::read_file(folder / "wide.pcx").width(), 65535);
    EXPECT_EQ(error_of([&] { (void)DocumentIo::read_file(folder / "none.pcx"); }), "Could not open PCX file");
}

TEST(PcxRegistry, OpensAndSavesThroughTheRegistry) {
    const FormatHandler* handler = builtin_format_registry().find_by_extension(".pcx");
    // Stops the test here if no handler is registered, since the pointer is dereferenced below.
    ASSERT_NE(handler, nullptr);
    const Bytes bytes = handler->write(test::document_of(Rgba{1, 1, {1, 2, 3, 255}}));
    // The writer's own output has to pass the probe, or a saved file could not be recognised
    // again.
    EXPECT_TRUE(handler->probe(bytes));
    EXPECT_EQ(rgba_of(handler->read(bytes).document.layers()[0].pixels()), (Rgba{1, 1, {1, 2, 3, 255}}));
}

}  // namespace
}  // namespace velmor::pcx
