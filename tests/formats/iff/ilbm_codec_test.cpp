// IFF pictures written by netpbm's ppmtoilbm open with the pixels that
// netpbm's ilbmtoppm decodes; our files read back in ilbmtoppm; hand-built
// chunks reach every rule and refusal, the size cap included.

#include "formats/iff/ilbm_codec.h"
#include "formats/builtin_formats.h"
#include "formats/own_codec_test_support.h"

#include "core/model/document_palette.h"

#include <gtest/gtest.h>

namespace velmor::ilbm {
namespace {

using test::Bytes;
using test::error_of;
using test::Rgba;
using test::rgba_of;
using test::run_command;
using test::shell_quoted;

// Most significant byte first: the shift runs from 8 * (width - 1) down to 0, so the value 0x0102
// at width 2 gives 01 02. Bits above the width are cut off without a check.
void append_be(Bytes& bytes, std::uint32_t value, int width) {
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// The length field holds the size without the pad byte, while the chunk itself takes an even
// number of bytes: 9 bytes of data give 8 + 9 + 1 = 18 bytes. The id needs at least four
// characters.
Bytes chunk(const char* id, const Bytes& data) {
    Bytes bytes(id, id + 4);
    append_be(bytes, static_cast<std::uint32_t>(data.size()), 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    if (data.size() % 2 == 1) {
        bytes.push_back(0);
    }
    return bytes;
}

// Builds the 20 data bytes of a header: size, a zero position, planes at offset 8, masking at 9,
// compression at 10, transparent colour at 12, a 1:1 aspect and the page size. Nothing is checked,
// so the refusal cases can ask for a width of 0 or 24 planes.
Bytes bmhd(std::uint16_t width, std::uint16_t height, std::uint8_t planes, std::uint8_t masking = 0,
           std::uint8_t compression = 0, std::uint16_t transparent = 0) {
    Bytes bytes;
    append_be(bytes, width, 2);
    append_be(bytes, height, 2);
    append_be(bytes, 0, 4);
    bytes.insert(bytes.end(), {planes, masking, compression, 0});
    append_be(bytes, transparent, 2);
    bytes.insert(bytes.end(), {1, 1});
    append_be(bytes, width, 2);
    append_be(bytes, height, 2);
    return chunk("BMHD", bytes);
}

// Entry i is (2i + 10, i, 100), so a decoded pixel shows which index it came from: red 16 means
// index 3. Red wraps to 0 at entry 123 and green at entry 256. An odd count makes an odd data
// size, which chunk() pads.
Bytes cmap(std::size_t count) {
    Bytes colors;
    for (std::size_t i = 0; i < count; ++i) {
        colors.insert(colors.end(), {static_cast<std::uint8_t>(i * 2 + 10), static_cast<std::uint8_t>(i), 100});
    }
    return chunk("CMAP", colors);
}

Bytes camg(std::uint32_t mode) {
    Bytes bytes;
    append_be(bytes, mode, 4);
    return chunk("CAMG", bytes);
}

// The size counts the four type letters and the chunks, but not the eight bytes before them. Data
// of the first chunk therefore starts at byte 12 + 8 = 20, an offset the writer test relies on
// too.
Bytes form(const char* type, std::initializer_list<Bytes> chunks) {
    Bytes body(type, type + 4);
    for (const Bytes& c : chunks) {
        body.insert(body.end(), c.begin(), c.end());
    }
    Bytes bytes = {'F', 'O', 'R', 'M'};
    append_be(bytes, static_cast<std::uint32_t>(body.size()), 4);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// Copies three bytes of every four, as a P6 file holds no alpha.
void write_ppm(const std::filesystem::path& path, const Rgba& image) {
    const std::string header = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    Bytes bytes(header.begin(), header.end());
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        bytes.insert(bytes.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(i),
                     image.pixels.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }
    test::write_bytes(path, bytes);
}

Rgba netpbm_rgba(const std::filesystem::path& ilbm) {
    return test::pnm_rgba(run_command("/usr/bin/ilbmtoppm " + shell_quoted(ilbm) + " 2>/dev/null").text);
}

// Needs the netpbm programs in /usr/bin. Each unmasked file is judged twice, against ilbmtoppm's
// output and against the source picture, so an error shared by both decoders would still show.
TEST(IlbmReader, FilesWrittenByNetpbmOpenWithItsPixels) {
    const test::ScratchFolder folder("velmor-ilbm-netpbm");
    // A width of 37 is no multiple of 16, so each plane row is padded from 37 to 48 bits. Twenty
    // colours need five planes, as four give only 16.
    const Rgba picture = test::few_color_picture(37, 9, 20);
    write_ppm(folder / "src.ppm", picture);
    const Rgba gray_picture = test::few_color_picture(16, 4, 2, 5);
    write_ppm(folder / "two.ppm", gray_picture);
    struct Case {
        const char* source;
        const char* arguments;
        std::uint8_t planes;
        std::size_t colors;
    };
    const Case cases[] = {
        {"src.ppm", "", 5, 20},
        {"src.ppm", "-nocompress", 5, 20},
        {"src.ppm", "-fixplanes 8", 8, 20},
        {"src.ppm", "-camg 0x80", 5, 40},  // extra-halfbrite doubles the map
        {"two.ppm", "", 1, 2},
    };
    for (const Case& c : cases) {
        const auto path = folder / "netpbm.iff";
        // The cases overwrite one path, so a failed command has to end the test here; otherwise
        // the read below would take a missing file or the one left by the case before.
        ASSERT_EQ(run_command("/usr/bin/ppmtoilbm " + std::string(c.arguments) + " " + shell_quoted(folder / c.source) +
                              " > " + shell_quoted(path) + " 2>/dev/null")
                      .status,
                  0);
        std::vector<std::string> notices;
        const Document document = DocumentIo::read_file(path, &notices);
        // A picture read from a path names its layer after the file without the extension.
        EXPECT_EQ(document.layers()[0].name(), "netpbm");
        EXPECT_EQ(rgba_of(document.layers()[0].pixels()), netpbm_rgba(path)) << c.arguments;
        EXPECT_EQ(rgba_of(document.layers()[0].pixels()), std::string(c.source) == "src.ppm" ? picture : gray_picture);
        EXPECT_EQ(document.indexed_palette()->colors.size(), c.colors) << c.arguments;
        // Only the extra-halfbrite case has 40 colours (20 and their 20 halves), so that count
        // also picks out the one read that reports a notice.
        EXPECT_EQ(notices.size(), c.colors == 40 ? 1u : 0u);
    }

    // A mask plane (masking 1). (ppmtoilbm -transparent frees memory twice
    // on some pictures; the transparent colour is covered below.)
    // The mask: a PBM whose set bits are the opaque pixels.
    std::string mask = "P4\n37 9\n";
    // Each mask row takes five bytes, as 37 bits round up to 40. Odd rows start with 0xF0 and even
    // ones with 0x0F, so a swapped row or reversed bit order would be noticed.
    for (int y = 0; y < 9; ++y) {
        mask += static_cast<char>(y % 2 ? 0xF0 : 0x0F);
        mask += std::string(4, '\xAA');
    }
    test::write_bytes(folder / "mask.pbm", Bytes(mask.begin(), mask.end()));
    const auto masked = folder / "masked.iff";
    ASSERT_EQ(run_command("/usr/bin/ppmtoilbm -maskfile " + shell_quoted(folder / "mask.pbm") + " " +
                          shell_quoted(folder / "src.ppm") + " > " + shell_quoted(masked) + " 2>/dev/null")
                  .status,
              0);
    const Rgba with_mask = rgba_of(DocumentIo::read_file(masked).layers()[0].pixels());
    // The colours have to match under the masked-out pixels as well: the mask changes alpha only.
    EXPECT_EQ(test::opaque(with_mask), picture);
    // The PBM's black (set) pixels are the opaque ones.
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 37; ++x) {
            // The header "P4\n37 9\n" is 8 bytes long and the leftmost pixel sits in the top bit.
            // Pixel (8, 1) is at byte 8 + 5 + 1 = 14, bit 7 of 0xAA, which is set and so opaque;
            // (9, 1) is bit 6, which is clear.
            const auto byte = static_cast<std::uint8_t>(mask[8 + static_cast<std::size_t>(y) * 5 + static_cast<std::size_t>(x) / 8]);
            const bool set = (byte >> (7 - x % 8)) & 1;
            ASSERT_EQ(with_mask.pixels[static_cast<std::size_t>(y * 37 + x) * 4 + 3], set ? 255 : 0) << x << "," << y;
        }
    }
}

// Messages are compared in full, so the cases also fix the order of the checks where a file breaks
// two rules.
TEST(IlbmReader, Refusals) {
    // One row of a one-pixel plane: ILBM rows are rounded up to 16 bits, hence two bytes.
    const Bytes body1 = chunk("BODY", Bytes(2, 0));
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    // "24 planes" also has too short a body, yet the plane count is reported. "short body" needs 2
    // rows × 2 bytes and has 2. In "cut run" the control byte 1 announces two literal bytes and
    // one follows. "few repeats" is one byte short; the pad byte that chunk() adds to its odd size
    // must not count. "65535 squared" could unpack to only 500 × 128 bytes, so its message shows
    // that the size cap is tested before the body length.
    const Case cases[] = {
        {"11 bytes", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'I', 'L', 'B'}, "File is not an IFF ILBM image"},
        {"other form", form("ANIM", {}), "File is not an IFF ILBM image"},
        {"no BMHD", form("ILBM", {cmap(2), body1}), "IFF ILBM file is missing its BMHD or BODY chunk"},
        {"no BODY", form("ILBM", {bmhd(1, 1, 1), cmap(2)}), "IFF ILBM file is missing its BMHD or BODY chunk"},
        {"width 0", form("ILBM", {bmhd(0, 1, 1), cmap(2), body1}), "IFF ILBM image has invalid dimensions"},
        {"HAM", form("ILBM", {bmhd(1, 1, 1), cmap(2), camg(0x800), body1}), "HAM-mode IFF images are not supported yet"},
        {"compression 2", form("ILBM", {bmhd(1, 1, 1, 0, 2), cmap(2), body1}), "IFF ILBM compression is not supported"},
        {"PBM of 4 planes", form("PBM ", {bmhd(1, 1, 4), cmap(2), body1}), "Only 8-bit IFF PBM images are supported"},
        {"24 planes", form("ILBM", {bmhd(1, 1, 24), cmap(2), body1}),
         "Only 1-8 bitplane IFF ILBM images are supported (no 24-bit deep ILBM yet)"},
        {"0 planes", form("ILBM", {bmhd(1, 1, 0), cmap(2), body1}),
         "Only 1-8 bitplane IFF ILBM images are supported (no 24-bit deep ILBM yet)"},
        {"no CMAP", form("ILBM", {bmhd(1, 1, 1), body1}), "IFF ILBM file is missing its CMAP palette"},
        {"short body", form("ILBM", {bmhd(1, 2, 1), cmap(2), body1}), "IFF ILBM body data ended unexpectedly"},
        {"cut run", form("ILBM", {bmhd(1, 1, 1, 0, 1), cmap(2), chunk("BODY", Bytes{1, 0})}),
         "PSD PackBits literal run is truncated"},
        {"BMHD past the end", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 20, 'I', 'L', 'B', 'M', 'B', 'M', 'H', 'D', 0, 0, 0, 4, 0, 1, 0, 1},
         "Unexpected end of PSD data"},
        // A repeat of two bytes gives at most 128: 16384 × 16384 in one
        // plane (2048 bytes a row) needs 524288 bytes of BODY.
        {"few repeats", form("ILBM", {bmhd(16384, 16384, 1, 0, 1), cmap(2), chunk("BODY", Bytes(524287, 0x81))}),
         "IFF ILBM body data ended unexpectedly"},
        {"65535 squared", form("ILBM", {bmhd(65535, 65535, 1, 0, 1), cmap(2), chunk("BODY", Bytes(1000, 0x81))}),
         "IFF ILBM image is too large to open"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { (void)DocumentIo::read(c.bytes); }), c.message) << c.what;
    }
}

TEST(IlbmReader, PalettesPlanesAndMasks) {
    // 17 pixels wide: 4 bytes a plane row; plane p carries bit p.
    Bytes rows = {0x80, 0x00, 0x80, 0x00, 0x40, 0x00, 0x80, 0x00};  // plane 0, plane 1
    // Plane 0 sets pixels 0 and 16, plane 1 sets pixels 1 and 16. The indices are therefore 1, 2
    // and 3 at those places, which cmap() turns into red 12, 14 and 16.
    const Document wide = DocumentIo::read(form("ILBM", {bmhd(17, 1, 2), cmap(4), chunk("BODY", rows)}));
    const Rgba pixels = rgba_of(wide.layers()[0].pixels());
    EXPECT_EQ(Bytes(pixels.pixels.begin(), pixels.pixels.begin() + 8), (Bytes{12, 1, 100, 255, 14, 2, 100, 255}));
    EXPECT_EQ(pixels.pixels[16 * 4], 16);  // pixel 16: both planes set, index 3

    // Extra-halfbrite: 32 colours become 64 with the notice, 64 stay.
    std::vector<std::string> notices;
    // Six planes of one two-byte row make the 12 bytes of BODY.
    const Document ehb = DocumentIo::read(form("ILBM", {bmhd(1, 1, 6), cmap(32), camg(0x80), chunk("BODY", Bytes(12, 0))}),
                                          &notices);
    ASSERT_EQ(ehb.indexed_palette()->colors.size(), 64u);
    // Entry 37 is the half of entry 5, (20, 5, 100), with 5 / 2 rounded down to 2.
    EXPECT_EQ(ehb.indexed_palette()->colors[32 + 5], (RgbColor{10, 2, 50}));
    EXPECT_EQ(notices, (std::vector<std::string>{"Extra-halfbrite (EHB) palette expanded to 64 colors"}));
    notices.clear();
    // A map of 64 entries already holds the half-bright colours, so the same mode flag must
    // neither double it nor report anything.
    EXPECT_EQ(DocumentIo::read(form("ILBM", {bmhd(1, 1, 6), cmap(64), camg(0x80), chunk("BODY", Bytes(12, 0))}), &notices)
                  .indexed_palette()
                  ->colors.size(),
              64u);
    EXPECT_TRUE(notices.empty());
    // 300 CMAP entries: the first 256; an index past the map takes the last.
    const Document long_map = DocumentIo::read(form("PBM ", {bmhd(1, 1, 8), cmap(300), chunk("BODY", Bytes{255, 0})}));
    EXPECT_EQ(long_map.indexed_palette()->colors.size(), 256u);
    // Index 200 is far past the three entries and takes entry 2, (14, 2, 100), instead of failing.
    const Document short_map = DocumentIo::read(form("PBM ", {bmhd(1, 1, 8), cmap(3), chunk("BODY", Bytes{200, 0})}));
    EXPECT_EQ(rgba_of(short_map.layers()[0].pixels()), (Rgba{1, 1, {14, 2, 100, 255}}));
    // PBM rows are padded to even widths.
    const Document pbm = DocumentIo::read(form("PBM ", {bmhd(3, 2, 8), cmap(8), chunk("BODY", Bytes{1, 2, 3, 0, 4, 5, 6, 0})}));
    EXPECT_EQ(rgba_of(pbm.layers()[0].pixels()).pixels[5 * 4], 22);
    // Masking 2 with transparent colour 0.
    const Document clear = DocumentIo::read(form("ILBM", {bmhd(2, 1, 1, 2, 0, 0), cmap(2), chunk("BODY", Bytes{0x40, 0})}));
    EXPECT_EQ(rgba_of(clear.layers()[0].pixels()), (Rgba{2, 1, {10, 0, 100, 0, 12, 1, 100, 255}}));
    // A PBM with masking 1 has no mask plane and stays opaque.
    const Document pbm_mask = DocumentIo::read(form("PBM ", {bmhd(1, 1, 8, 1), cmap(2), chunk("BODY", Bytes{1, 0})}));
    EXPECT_EQ(rgba_of(pbm_mask.layers()[0].pixels()).pixels[3], 255);
    // Bytes read from memory carry no file name, so the layer gets this fixed name.
    EXPECT_EQ(pbm_mask.layers()[0].name(), "Background");
}

// First the palette and plane count in the raw bytes, then whole pictures through both readers,
// then transparency and refusals.
TEST(IlbmWriter, PlanesChunksAndRoundTrip) {
    // The plane count is the smallest p with 2^p at or above the number of colours, and at least
    // 1: 3 colours need 2 planes, 5 need 3.
    const std::pair<int, int> planes[] = {{1, 1}, {2, 1}, {3, 2}, {5, 3}, {256, 8}};
    for (const auto& [colors, expected] : planes) {
        Document document = test::document_of(test::few_color_picture(colors, 1, 1));
        std::vector<RgbColor> palette;
        for (int i = 0; i < colors; ++i) {
            palette.push_back(RgbColor{static_cast<std::uint8_t>(i), 0, 0});
        }
        // The count must follow the attached palette, not the colours that occur in the pixels;
        // the palette also has to come back whole, unused entries included.
        document.palette_editing() = DocumentPaletteEditing{palette, {}, 128, 0};
        const Bytes bytes = DocumentIo::write(document);
        // 12 bytes of FORM head, 8 of chunk head, then offset 8 in the BMHD data. CMAP follows at
        // 12 + 8 + 20 = 40, directly after BMHD.
        EXPECT_EQ(bytes[12 + 8 + 8], expected) << colors;  // BMHD planes
        EXPECT_EQ(std::string(bytes.begin() + 40, bytes.begin() + 44), "CMAP");
        const Document read = DocumentIo::read(bytes);
        EXPECT_EQ(read.indexed_palette()->colors, palette) << colors;
    }

    const test::ScratchFolder folder("velmor-ilbm-write");
    const Rgba picture = test::few_color_picture(53, 11, 77);
    DocumentIo::write_file(test::document_of(picture), folder / "out.iff");
    EXPECT_EQ(netpbm_rgba(folder / "out.iff"), picture);
    const Bytes bytes = test::read_bytes(folder / "out.iff");
    // The stored FORM size leaves out its own eight bytes, so adding them must give the exact file
    // length, with nothing after the form.
    EXPECT_EQ(bytes.size(), 8u + ((bytes[4] << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7]));
    EXPECT_EQ(rgba_of(DocumentIo::read_file(folder / "out.iff").layers()[0].pixels()), picture);

    // Alpha below 128 becomes the transparent colour, masking 2.
    const Rgba half{3, 1, {10, 20, 30, 255, 0, 0, 0, 0, 40, 50, 60, 200}};
    DocumentIo::write_file(test::document_of(half), folder / "clear.iff");
    const Bytes clear = test::read_bytes(folder / "clear.iff");
    // Offset 9 of the BMHD data is the masking byte.
    EXPECT_EQ(clear[12 + 8 + 9], 2);
    // Alpha comes back as 0 or 255 only: the pixel with 200 is written as opaque.
    EXPECT_EQ(rgba_of(DocumentIo::read(clear).layers()[0].pixels()),
              (Rgba{3, 1, {10, 20, 30, 255, 0, 0, 0, 0, 40, 50, 60, 255}}));
    // A PPM has no alpha, so here the transparent pixel shows as opaque black.
    EXPECT_EQ(netpbm_rgba(folder / "clear.iff"), (Rgba{3, 1, {10, 20, 30, 255, 0, 0, 0, 255, 40, 50, 60, 255}}));

    // Width and height are 16-bit fields, so 70000 has to be refused before it is cut short.
    EXPECT_EQ(error_of([&] { (void)DocumentIo::write(Document(70000, 1, PixelFormat::rgba8())); }),
              "IFF ILBM dimensions must be between 1 and 65535");
    EXPECT_EQ(error_of([&] { (void)DocumentIo::read_file(folder / "none.iff"); }), "Could not open IFF ILBM file");
}

TEST(IlbmRegistry, OpensAndSavesThroughTheRegistry) {
    for (const char* extension : {"lbm", "iff", "bbm"}) {
        // The pointer is null for an unknown extension, so it is asserted before use.
        const FormatHandler* handler = builtin_format_registry().find_by_extension(extension);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->id, "velmor.formats.ilbm");
    }
    const FormatHandler* handler = builtin_format_registry().find_by_extension("iff");
    const Bytes bytes = handler->write(test::document_of(Rgba{1, 1, {1, 2, 3, 255}}));
    // What the handler writes must be recognised by its own probe, or a saved file could not be
    // found again by its content.
    EXPECT_TRUE(handler->probe(bytes));
    EXPECT_EQ(rgba_of(handler->read(bytes).document.layers()[0].pixels()), (Rgba{1, 1, {1, 2, 3, 255}}));
}

}  // namespace
}  // namespace velmor::ilbm
