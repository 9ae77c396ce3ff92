// BMP files written by ImageMagick open with ImageMagick's own pixels; our
// files read back in ImageMagick pixel for pixel; hand-built headers reach
// every refusal, the size cap included.

#include "formats/bmp/bmp_codec.h"
#include "formats/builtin_formats.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

namespace velmor::bmp {
namespace {

using test::Bytes;
using test::error_of;
using test::magick_rgba;
using test::shell_quoted;
using test::Rgba;
using test::rgba_of;
using test::run_command;

void put_u16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Writes the low byte first, so 0x00FF0000 lands as 00 00 FF 00. It overwrites in place and
// resizes nothing: at + 3 must already lie inside bytes.
void put_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The top byte is widened to unsigned before its shift, because a value of 0x80 or more shifted by
// 24 does not fit an int. The lower three bytes do fit.
std::uint32_t u32_at(const Bytes& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (std::uint32_t{bytes[at + 3]} << 24);
}

// A BMP of the given header and pixel rows (already padded), the colour
// table right after the header.
Bytes bmp_file(std::int32_t width, std::int32_t height, std::uint16_t bits, const std::vector<RgbColor>& palette,
               const Bytes& rows, std::uint32_t dib_size = 40, std::uint32_t compression = 0) {
    // Where the pixel rows start: four colours behind a 40-byte header give 14 + 40 + 16 = 70. The
    // fixed writes below reach byte 49 whatever dib_size is, so it must be large enough to cover
    // them.
    const std::uint32_t offset = 14 + dib_size + static_cast<std::uint32_t>(palette.size()) * 4;
    Bytes bytes(offset, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    put_u32(bytes, 2, offset + static_cast<std::uint32_t>(rows.size()));
    put_u32(bytes, 10, offset);
    put_u32(bytes, 14, dib_size);
    put_u32(bytes, 18, static_cast<std::uint32_t>(width));
    // A negative height keeps its two's complement bits in the cast: -2 is stored as 0xFFFFFFFE,
    // which marks a top-down file.
    put_u32(bytes, 22, static_cast<std::uint32_t>(height));
    put_u16(bytes, 26, 1);
    put_u16(bytes, 28, bits);
    put_u32(bytes, 30, compression);
    put_u32(bytes, 46, static_cast<std::uint32_t>(palette.size()));
    // The channel masks fill bytes 54 to 69, so they need a DIB header of at least 56 bytes (14 +
    // 56 = 70). Behind a 40-byte header those bytes belong to the colour table or the rows, so
    // such a file carries no masks even with compression 3.
    if (dib_size >= 56) {
        put_u32(bytes, 54, 0x00FF0000u);
        put_u32(bytes, 58, 0x0000FF00u);
        put_u32(bytes, 62, 0x000000FFu);
        put_u32(bytes, 66, 0xFF000000u);
    }
    // Table entries are blue, green, red and a fourth byte that keeps its 0, hence the step of 4
    // for three writes.
    std::size_t at = 14 + dib_size;
    for (const RgbColor& color : palette) {
        bytes[at] = color.b;
        bytes[at + 1] = color.g;
        bytes[at + 2] = color.r;
        at += 4;
    }
    bytes.insert(bytes.end(), rows.begin(), rows.end());
    return bytes;
}

WriteOptions with(BmpEncoding encoding, BmpPaletteMode mode = BmpPaletteMode::exact,
                  std::filesystem::path palette = {}) {
    WriteOptions options;
    options.encoding = encoding;
    options.palette_mode = mode;
    options.palette_path = std::move(palette);
    return options;
}

const std::vector<RgbColor> kFour = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};

// ImageMagick is both the writer and the second reader here. The reference pixels are taken from
// the BMP it wrote, not from the source picture, because -colors changes the colours on the way.
TEST(BmpReader, FilesWrittenByImageMagickOpenWithItsPixels) {
    const test::ScratchFolder folder("velmor-bmp-magick");
    const Rgba picture = test::test_picture(13, 7, false);
    const Rgba with_alpha = test::test_picture(13, 7, true);
    test::write_pam(folder / "opaque.pam", picture);
    test::write_pam(folder / "alpha.pam", with_alpha);
    struct Case {
        const char* name;
        const char* source;
        const char* arguments;
        std::uint16_t index_bits;  // 0: no palette
    };
    // 200 colours need 8-bit indexes, while 12 fit in 4 bits. The BMP3: and BMP: prefixes choose
    // the header version and must touch the path that is appended, so the arguments end without a
    // space.
    const Case cases[] = {
        {"p8.bmp", "opaque.pam", "-colors 200 -type palette -compress none BMP3:", 8},
        {"p4.bmp", "opaque.pam", "-colors 12 -type palette -compress none BMP3:", 4},
        {"t24.bmp", "opaque.pam", "-type truecolor BMP3:", 0},
        {"t32.bmp", "alpha.pam", "-type truecolormatte BMP:", 0},
    };
    for (const Case& c : cases) {
        const auto path = folder / c.name;
        ASSERT_EQ(run_command("/usr/bin/convert " + shell_quoted(folder / c.source) + " " + c.arguments + shell_quoted(path))
                      .status,
                  0);
        const Document document = DocumentIo::read_file(path);
        ASSERT_EQ(document.layers().size(), 1u) << c.name;
        EXPECT_EQ(document.layers()[0].name(), std::filesystem::path(c.name).stem().string());
        EXPECT_EQ(rgba_of(document.layers()[0].pixels()), magick_rgba(path)) << c.name;
        EXPECT_EQ(document.indexed_palette().has_value(), c.index_bits != 0) << c.name;
        if (c.index_bits != 0) {
            EXPECT_EQ(document.indexed_palette()->index_bits, c.index_bits) << c.name;
        }
    }
    // Alpha is kept as stored.
    const Document alpha = DocumentIo::read_file(folder / "t32.bmp");
    EXPECT_EQ(rgba_of(alpha.layers()[0].pixels()), with_alpha);
}

TEST(BmpReader, RefusesWhatItDoesNotDecodeAsImageMagickWritesIt) {
    const test::ScratchFolder folder("velmor-bmp-refused");
    test::write_pam(folder / "src.pam", test::test_picture(9, 4, false));
    // Two colours make ImageMagick write 1 bit a pixel, a depth the reader turns down. The RLE
    // file has an accepted depth and is refused for its compression.
    const std::pair<const char*, const char*> cases[] = {
        {"-colors 200 -type palette -compress RLE BMP3:", "Compressed indexed BMP files are not supported"},
        {"-colors 2 -type palette -compress none BMP3:", "Unsupported BMP bit depth"},
    };
    for (const auto& [arguments, message] : cases) {
        const auto path = folder / "refused.bmp";
        ASSERT_EQ(run_command("/usr/bin/convert " + shell_quoted(folder / "src.pam") + " " + arguments + shell_quoted(path)).status,
                  0);
        EXPECT_EQ(error_of([&] { (void)DocumentIo::read_file(path); }), message) << arguments;
    }
}

// The sentence that comes back shows which check stopped the file, so the order of the checks is
// tested too. Where an earlier check would fire first, the case disarms it, as "no rows" does by
// setting the declared file size to 0.
TEST(BmpReader, HeadersAreCheckedFieldByField) {
    const Bytes row24(4, 0);  // one pixel, padded
    // 54 header bytes and one padded row make 58 bytes. Hence a declared size or pixel offset of
    // 59 is one past the end, an offset of 50 lies inside the headers, and a 124-byte DIB header
    // would need 138 bytes.
    const Bytes valid = bmp_file(1, 1, 24, {}, row24);
    struct Case {
        const char* what;
        // Cases that start from valid copy it before changing a field, so the damage done by one
        // does not reach the next.
        std::function<Bytes()> make;
        const char* message;
    };
    // The 8-bit file without a table declares 0 colours, which stands for 256 entries, or 1024
    // bytes that are not there. A height of 0x80000000 is -2^31, which has no positive counterpart
    // in 32 bits. The cap is tried from both sides: 65535 squared is 4,294,836,225 pixels and too
    // large, while 16384 squared, 268,435,456 pixels, passes the size check and fails later for
    // want of pixel data.
    const Case cases[] = {
        {"53 bytes", [&] { return Bytes(valid.begin(), valid.begin() + 53); }, "BMP file is too short"},
        {"signature", [&] { Bytes b = valid; b[1] = 'A'; return b; }, "File is not a BMP image"},
        {"core header", [&] { Bytes b = valid; put_u32(b, 14, 12); return b; }, "Unsupported BMP DIB header"},
        {"long header", [&] { Bytes b = valid; put_u32(b, 14, 124); return b; }, "BMP DIB header is truncated"},
        {"planes", [&] { Bytes b = valid; put_u16(b, 26, 2); return b; }, "BMP plane count must be 1"},
        {"width 0", [&] { Bytes b = valid; put_u32(b, 18, 0); return b; }, "BMP dimensions are invalid"},
        {"height 0", [&] { Bytes b = valid; put_u32(b, 22, 0); return b; }, "BMP dimensions are invalid"},
        {"height min", [&] { Bytes b = valid; put_u32(b, 22, 0x80000000u); return b; }, "BMP dimensions are invalid"},
        {"file size", [&] { Bytes b = valid; put_u32(b, 2, 59); return b; }, "BMP file is truncated"},
        {"offset past end", [&] { Bytes b = valid; put_u32(b, 10, 59); return b; }, "BMP pixel offset is invalid"},
        {"offset in header", [&] { Bytes b = valid; put_u32(b, 10, 50); return b; }, "BMP pixel offset is invalid"},
        {"bits 16", [&] { Bytes b = valid; put_u16(b, 28, 16); return b; }, "Unsupported BMP bit depth"},
        {"24-bit RLE", [&] { Bytes b = valid; put_u32(b, 30, 1); return b; },
         "Compressed 24-bit BMP files are not supported"},
        {"no rows", [&] { Bytes b(valid.begin(), valid.begin() + 54); put_u32(b, 2, 0); return b; }, "BMP pixel data is truncated"},
        {"8-bit without table", [&] { Bytes b(valid.begin(), valid.begin() + 54); put_u32(b, 2, 0); put_u16(b, 28, 8); return b; },
         "BMP palette is truncated"},
        {"300 colours", [&] { Bytes b = bmp_file(1, 1, 8, kFour, row24); put_u32(b, 46, 300); return b; },
         "BMP palette size is invalid"},
        {"index 16 of 16",
         [&] { return bmp_file(1, 1, 8, std::vector<RgbColor>(16), Bytes{16, 0, 0, 0}); },
         "BMP pixel references a missing palette color"},
        {"masks in a 40-byte header", [&] { return bmp_file(1, 1, 32, {}, Bytes(4, 0), 40, 3); },
         "Unsupported 32-bit BMP channel masks"},
        {"other masks", [&] { Bytes b = bmp_file(1, 1, 32, {}, Bytes(4, 0), 108, 3); put_u32(b, 66, 0); return b; },
         "Unsupported 32-bit BMP channel masks"},
        // Declared sizes beyond the pixel cap, and a stride × height that
        // overflows 32 bits, are refused before anything is allocated.
        {"65535 squared", [&] { Bytes b = bmp_file(1, 1, 8, kFour, row24); put_u32(b, 18, 65535); put_u32(b, 22, 65535); return b; },
         "BMP image is too large to open"},
        {"2^31 - 1 squared", [&] { Bytes b = valid; put_u32(b, 18, 0x7FFFFFFF); put_u32(b, 22, 0x7FFFFFFF); return b; },
         "BMP image is too large to open"},
        {"at the cap", [&] { Bytes b = bmp_file(1, 1, 32, {}, Bytes(4, 0)); put_u32(b, 18, 16384); put_u32(b, 22, 16384); return b; },
         "BMP pixel data is truncated"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { (void)DocumentIo::read(c.make()); }), c.message) << c.what;
    }
}

TEST(BmpReader, RowOrderPackingAndResolution) {
    // 3 × 2, 24-bit: 12-byte rows, bottom row first.
    const Bytes bottom_up = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
    // Nine colour bytes are padded to 12. The second stored row is the top of the picture, and its
    // 11, 12, 13 are blue, green, red, so expected begins 13, 12, 11, 255.
    Bytes file = bmp_file(3, 2, 24, {}, bottom_up);
    put_u32(file, 2, 0);            // a file size of 0 is accepted
    put_u32(file, 38, 11811);       // 300 dpi
    const Document document = DocumentIo::read(file);
    const Rgba expected{3, 2, {13, 12, 11, 255, 16, 15, 14, 255, 19, 18, 17, 255, 3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255}};
    EXPECT_EQ(rgba_of(document.layers()[0].pixels()), expected);
    EXPECT_EQ(document.layers()[0].name(), "Imported BMP");
    // 11811 pixels a metre times 0.0254 is 299.9994, hence the tolerance. The vertical field was
    // left 0, which reads as the default of 72.
    EXPECT_NEAR(document.print_settings().horizontal_resolution, 300.0, 0.01);
    EXPECT_EQ(document.print_settings().vertical_resolution, 72.0);

    // The same rows stored top down give the same picture.
    Bytes top_down_rows(bottom_up.begin() + 12, bottom_up.end());
    top_down_rows.insert(top_down_rows.end(), bottom_up.begin(), bottom_up.begin() + 12);
    const Document top_down = DocumentIo::read(bmp_file(3, -2, 24, {}, top_down_rows));
    EXPECT_EQ(rgba_of(top_down.layers()[0].pixels()), expected);

    // 2 bits: four pixels a byte, the first in the top bits; 5 pixels in a
    // 4-byte row.
    const Document two_bit = DocumentIo::read(bmp_file(5, 1, 2, kFour, Bytes{0b00011011, 0b10000000, 0, 0}));
    // 0b00011011 splits into 00, 01, 10, 11, the four entries in order; the 10 at the top of the
    // second byte gives blue again. The rest of the row is padding.
    const Rgba expected_two{5, 1, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255, 0, 0, 255, 255}};
    EXPECT_EQ(rgba_of(two_bit.layers()[0].pixels()), expected_two);
    ASSERT_TRUE(two_bit.indexed_palette().has_value());
    EXPECT_EQ(two_bit.indexed_palette()->colors, kFour);
    EXPECT_EQ(two_bit.indexed_palette()->index_bits, 2);

    // Colours used 0 means a full table.
    Bytes full = bmp_file(1, 1, 8, std::vector<RgbColor>(256, RgbColor{1, 2, 3}), Bytes{255, 0, 0, 0});
    // Replaces the 256 that bmp_file stored. The pixel uses index 255, so it opens only if the
    // whole table is read.
    put_u32(full, 46, 0);
    EXPECT_EQ(DocumentIo::read(full).indexed_palette()->colors.size(), 256u);
}

TEST(BmpReader, ThirtyTwoBitAlpha) {
    // BI_RGB leaves the fourth byte reserved: all zero opens opaque; any
    // other value is alpha. With bit fields the alpha mask holds, zero too.
    const Bytes zero = {10, 20, 30, 0, 40, 50, 60, 0};
    EXPECT_EQ(rgba_of(DocumentIo::read(bmp_file(2, 1, 32, {}, zero)).layers()[0].pixels()),
              (Rgba{2, 1, {30, 20, 10, 255, 60, 50, 40, 255}}));
    // The rule is judged over the whole picture, not pixel by pixel: the single 7 makes the first
    // pixel's 0 count as real transparency.
    const Bytes some = {10, 20, 30, 0, 40, 50, 60, 7};
    EXPECT_EQ(rgba_of(DocumentIo::read(bmp_file(2, 1, 32, {}, some)).layers()[0].pixels()),
              (Rgba{2, 1, {30, 20, 10, 0, 60, 50, 40, 7}}));
    for (const std::uint32_t header : {108u, 124u}) {
        Bytes file = bmp_file(2, 1, 32, {}, zero, header, 3);
        EXPECT_EQ(rgba_of(DocumentIo::read(file).layers()[0].pixels()), (Rgba{2, 1, {30, 20, 10, 0, 60, 50, 40, 0}}))
            << header;
    }
}

Document document_with_dpi(const Rgba& picture, double dpi) {
    Document document = test::document_of(picture);
    document.print_settings().horizontal_resolution = dpi;
    document.print_settings().vertical_resolution = dpi;
    return document;
}

TEST(BmpWriter, LayoutsOfTheEncodings) {
    // One pixel takes 3 bytes, stored blue first and padded to 4, so the file is 54 + 4 = 58 bytes
    // with no colour table.
    const Bytes one = DocumentIo::write(test::document_of(Rgba{1, 1, {1, 2, 3, 255}}), with(BmpEncoding::rgb24));
    ASSERT_EQ(one.size(), 58u);
    EXPECT_EQ(u32_at(one, 10), 54u);
    EXPECT_EQ(Bytes(one.begin() + 54, one.end()), (Bytes{3, 2, 1, 0}));

    // Without options the writer picks 32 bits and the 108-byte header, so pixels begin at 14 +
    // 108 = 122. Rows of 4-byte pixels need no padding.
    const Bytes rgba = DocumentIo::write(test::document_of(test::test_picture(5, 3, true)));
    EXPECT_EQ(rgba.size(), 122u + 4 * 5 * 3);
    EXPECT_EQ(u32_at(rgba, 10), 122u);
    EXPECT_EQ(u32_at(rgba, 14), 108u);
    EXPECT_EQ(u32_at(rgba, 30), 3u);
    // The colour space code 'sRGB' is stored as a little-endian number, so its letters stand in
    // reverse.
    EXPECT_EQ(std::string(rgba.begin() + 70, rgba.begin() + 74), "BGRs");

    // Pixels per metre are dpi / 0.0254, rounded: 72 gives 2834.6, stored as 2835. Zero, negative
    // and NaN values fall back to 300 dpi, and 1e12 is held at 1,000,000; converting NaN or a
    // value that large straight to a 32-bit integer would be undefined.
    for (const auto& [dpi, ppm] : std::vector<std::pair<double, std::uint32_t>>{
             {300, 11811}, {72, 2835}, {0, 11811}, {-5, 11811}, {std::numeric_limits<double>::quiet_NaN(), 11811},
             {1e12, 1000000}}) {
        const Bytes bytes = DocumentIo::write(document_with_dpi(Rgba{1, 1, {0, 0, 0, 255}}, dpi), with(BmpEncoding::rgb24));
        EXPECT_EQ(u32_at(bytes, 38), ppm) << dpi;
        EXPECT_EQ(u32_at(bytes, 42), ppm) << dpi;
    }

    // indexed2, 5 pixels wide: 4-byte rows, the fifth pixel in the top two
    // bits of the second byte.
    const Rgba five{5, 1, {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 255, 2, 2, 2, 255}};
    const Bytes two = DocumentIo::write(test::document_of(five), with(BmpEncoding::indexed2));
    ASSERT_EQ(two.size(), 54u + 4 * 4 + 4);
    EXPECT_EQ(u32_at(two, 46), 4u);
    // The table follows first appearance, so the first four pixels are indexes 0, 1, 2, 3, packed
    // as 00011011. The fifth repeats the second colour, index 1, hence 01 in the top bits.
    EXPECT_EQ(Bytes(two.end() - 4, two.end()), (Bytes{0b00011011, 0b01000000, 0, 0}));
}

// A foreign reader catches mistakes that our writer and reader would share; the read through
// DocumentIo then covers our own side. At 17 pixels wide, rows of 24, 8, 4 and 2 bits take 51, 17,
// 9 and 5 bytes and are padded to 52, 20, 12 and 8.
TEST(BmpWriter, ImageMagickReadsEveryEncodingBackPixelForPixel) {
    const test::ScratchFolder folder("velmor-bmp-write");
    const Rgba alpha = test::test_picture(17, 9, true);
    struct Case {
        BmpEncoding encoding;
        Rgba picture;
        int depth;
    };
    const Case cases[] = {
        {BmpEncoding::rgba32, test::flattened(alpha), 32},
        {BmpEncoding::rgb24, test::opaque(alpha), 24},
        {BmpEncoding::indexed8, test::few_color_picture(17, 9, 200), 8},
        {BmpEncoding::indexed4, test::few_color_picture(17, 9, 16), 4},
        {BmpEncoding::indexed2, test::few_color_picture(17, 9, 4), 2},
    };
    for (const Case& c : cases) {
        const auto path = folder / "out.bmp";
        DocumentIo::write_file(test::document_of(c.picture), path, with(c.encoding));
        if (c.depth == 2) {
            // ImageMagick reads no 2-bit files; netpbm does.
            EXPECT_EQ(test::pnm_rgba(run_command("/usr/bin/bmptopnm " + shell_quoted(path) + " 2>/dev/null").text), c.picture);
        } else {
            EXPECT_EQ(magick_rgba(path), c.picture) << c.depth;
            // %z gives bits per channel, not per pixel, so 24- and 32-bit files both answer 8,
            // while a palette file answers with its index depth.
            EXPECT_EQ(run_command("/usr/bin/identify -format '%z' " + shell_quoted(path)).text,
                      std::to_string(c.depth >= 24 ? 8 : c.depth))
                << c.depth;
        }
        EXPECT_EQ(rgba_of(DocumentIo::read_file(path).layers()[0].pixels()), c.picture) << c.depth;
    }
    // On white: (c·a + (255 − a)·255 + 127) / 255.
    const auto path = folder / "white.bmp";
    // Red of the first pixel: (200·128 + 127·255 + 127) / 255 = 58112 / 255, cut to 227. With
    // alpha 0 the stored 9, 9, 9 vanishes and white is left.
    DocumentIo::write_file(test::document_of(Rgba{2, 1, {200, 100, 0, 128, 9, 9, 9, 0}}), path, with(BmpEncoding::rgb24));
    EXPECT_EQ(magick_rgba(path), (Rgba{2, 1, {227, 177, 127, 255, 255, 255, 255, 255}}));
}

TEST(BmpWriter, IndexedPalettes) {
    // Sixteen colours are the most a 4-bit table holds, so this is the largest picture that exact
    // mode accepts; one colour more tips it over.
    const Rgba sixteen = test::few_color_picture(8, 8, 16);
    const Bytes four = DocumentIo::write(test::document_of(sixteen), with(BmpEncoding::indexed4));
    ASSERT_EQ(u32_at(four, 46), 16u);
    // The table lists the colours in order of first appearance.
    std::vector<RgbColor> seen;
    for (std::size_t i = 0; i < sixteen.pixels.size(); i += 4) {
        const RgbColor color{sixteen.pixels[i], sixteen.pixels[i + 1], sixteen.pixels[i + 2]};
        if (std::find(seen.begin(), seen.end(), color) == seen.end()) {
            seen.push_back(color);
        }
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(four[54 + i * 4], seen[i].b);
        EXPECT_EQ(four[56 + i * 4], seen[i].r);
    }

    Rgba seventeen = sixteen;
    // The total rises to 17 only if the old colour of pixel 0 also occurs elsewhere; otherwise the
    // new colour would just take its place.
    seventeen.pixels[0] ^= 0x55;  // a colour none of the others has
    EXPECT_EQ(error_of([&] { (void)DocumentIo::write(test::document_of(seventeen), with(BmpEncoding::indexed4)); }),
              "Image has too many colors for exact indexed BMP export");
    const Bytes quantized =
        DocumentIo::write(test::document_of(seventeen), with(BmpEncoding::indexed4, BmpPaletteMode::quantize));
    EXPECT_EQ(u32_at(quantized, 46), 16u);

    // A document opened from an 8-bit file keeps the file's table order for
    // indexed8; indexed4 builds its table from the pixels.
    std::vector<RgbColor> reversed = kFour;
    std::reverse(reversed.begin(), reversed.end());
    // The file's table runs grey, blue, green, red, and the pixels 3, 2, 1, 0 use it backwards, so
    // the picture starts with red. File order and order of appearance therefore differ, and entry
    // 0 tells which one the writer used: grey if the table was kept, red if it was rebuilt.
    const Document opened = DocumentIo::read(bmp_file(4, 1, 8, reversed, Bytes{3, 2, 1, 0}));
    const Bytes kept = DocumentIo::write(opened, with(BmpEncoding::indexed8));
    EXPECT_EQ(u32_at(kept, 46), 4u);
    EXPECT_EQ(Bytes(kept.begin() + 54, kept.begin() + 58), (Bytes{9, 9, 9, 0}));  // entry 0 as in the file
    EXPECT_EQ(Bytes(kept.end() - 4, kept.end()), (Bytes{3, 2, 1, 0}));
    const Bytes rebuilt = DocumentIo::write(opened, with(BmpEncoding::indexed4));
    EXPECT_EQ(Bytes(rebuilt.begin() + 54, rebuilt.begin() + 58), (Bytes{0, 0, 255, 0}));  // red first
}

TEST(BmpWriter, PaletteFiles) {
    const test::ScratchFolder folder("velmor-bmp-palette");
    // Neither pixel equals a colour of the palette files accepted below, so the indexes that come
    // out show nearest-colour matching at work.
    const Document document = test::document_of(Rgba{2, 1, {250, 5, 5, 255, 5, 5, 250, 255}});
    const auto write_with = [&](const std::filesystem::path& path, BmpEncoding encoding = BmpEncoding::indexed8) {
        return DocumentIo::write(document, with(encoding, BmpPaletteMode::paletteFile, path));
    };
    test::write_bytes(folder / "empty.pal", Bytes{});
    DocumentIo::write_file(document, folder / "truecolor.bmp", with(BmpEncoding::rgb24));
    std::string gpl = "GIMP Palette\n";
    // Twenty reds from 0 to 228 in steps of 12: too many for 4 bits, well within 8.
    for (int i = 0; i < 20; ++i) {
        gpl += std::to_string(i * 12) + " 0 0 dark" + std::to_string(i) + "\n";
    }
    test::write_bytes(folder / "twenty.gpl", Bytes(gpl.begin(), gpl.end()));
    // An empty path is told apart from one that cannot be opened, and a folder counts as the
    // latter. The truecolor BMP opens but has no colour table to offer.
    const std::pair<std::filesystem::path, const char*> refusals[] = {
        {{}, "A palette file is required for indexed BMP palette export"},
        {folder / "missing.pal", "Could not open BMP palette file"},
        {folder.path, "Could not open BMP palette file"},
        {folder / "empty.pal", "Palette file is empty"},
        {folder / "truecolor.bmp", "BMP palette file must be an indexed BMP"},
    };
    for (const auto& [path, message] : refusals) {
        EXPECT_EQ(error_of([&] { (void)write_with(path); }), message) << path;
    }
    EXPECT_EQ(error_of([&] { (void)write_with(folder / "twenty.gpl", BmpEncoding::indexed4); }),
              "Palette file has too many colors for the selected BMP depth");

    // Each pixel takes its nearest colour of the file, in the file's order.
    const Bytes mapped = write_with(folder / "twenty.gpl");
    EXPECT_EQ(u32_at(mapped, 46), 20u);
    // Red 250 is nearest to the last entry, 228, at index 19. The blue pixel's red of 5 is nearer
    // to 0 than to 12, so it takes index 0; the last two bytes are padding.
    EXPECT_EQ(Bytes(mapped.end() - 4, mapped.end()), (Bytes{19, 0, 0, 0}));
    // An indexed BMP serves as palette file too.
    DocumentIo::write_file(test::document_of(Rgba{2, 1, {0, 0, 250, 255, 250, 0, 0, 255}}), folder / "two.bmp",
                           with(BmpEncoding::indexed2));
    // two.bmp was written blue first, so blue is entry 0 and red entry 1. The document's red and
    // blue pixels become 01 and 00; a table rebuilt from its own pixels would give 00 and 01.
    const Bytes from_bmp = write_with(folder / "two.bmp", BmpEncoding::indexed2);
    EXPECT_EQ(Bytes(from_bmp.end() - 4, from_bmp.end()), (Bytes{0b01000000, 0, 0, 0}));
}

TEST(BmpWriter, Refusals) {
    WriteOptions bad;
    bad.encoding = static_cast<BmpEncoding>(7);
    EXPECT_EQ(error_of([&] { (void)DocumentIo::write(test::document_of(Rgba{1, 1, {0, 0, 0, 255}}), bad); }),
              "Unsupported BMP encoding");
    EXPECT_EQ(error_of([&] { (void)DocumentIo::write(Document(0, 0, PixelFormat::rgba8())); }),
              "Cannot write an empty BMP image");
    // stride × height beyond 32 bits, refused before anything is rendered.
    const Document huge(40000, 30000, PixelFormat::rgba8());
    // 40000 × 4 bytes × 30000 rows is 4,800,000,000, above the 4,294,967,295 that a 32-bit size
    // field can hold.
    EXPECT_EQ(error_of([&] { (void)DocumentIo::write(huge); }), "BMP image is too large to write");
    // A failed write leaves the target as it was.
    const test::ScratchFolder folder("velmor-bmp-atomic");
    test::write_bytes(folder / "kept.bmp", Bytes{1, 2, 3});
    // The refusal has to come before the target is truncated; opening it for writing first would
    // leave an empty file where the three bytes were.
    EXPECT_EQ(error_of([&] { DocumentIo::write_file(huge, folder / "kept.bmp"); }), "BMP image is too large to write");
    EXPECT_EQ(test::read_bytes(folder / "kept.bmp"), (Bytes{1, 2, 3}));
    EXPECT_EQ(error_of([&] { DocumentIo::write_file(test::document_of(Rgba{1, 1, {0, 0, 0, 255}}),
                                                    folder / "no" / "such.bmp"); }),
              "Could not open BMP file for writing");
    EXPECT_EQ(error_of([&] { (void)DocumentIo::read_file(folder / "none.bmp"); }), "Could not open BMP file");
}

TEST(BmpRegistry, TheRegistryOpensAndSavesBmp) {
    const FormatHandler* handler = builtin_format_registry().find_by_extension(".bmp");
    ASSERT_NE(handler, nullptr);
    const Rgba picture = test::test_picture(3, 2, true);
    // The handler is given no options, so the default 32-bit layout with the 108-byte header comes
    // out, and the alpha survives the round trip.
    const Bytes bytes = handler->write(test::document_of(picture));
    EXPECT_EQ(u32_at(bytes, 14), 108u);
    EXPECT_EQ(rgba_of(handler->read(bytes).document.layers()[0].pixels()), picture);
}

}  // namespace
}  // namespace velmor::bmp
