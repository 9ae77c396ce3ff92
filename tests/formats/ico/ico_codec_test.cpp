// Icons written by ImageMagick open with its pixels, one layer per size;
// hand-built entries reach every rule of the reader; our icons and cursors
// read back in ImageMagick with their sizes, depths and pixels.

#include "formats/ico/ico_codec.h"
#include "formats/builtin_formats.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace velmor::ico {
namespace {

using test::Bytes;
using test::error_of;
using test::magick_rgba;
using test::Rgba;
using test::rgba_of;
using test::run_command;
using test::shell_quoted;

// Stores the low byte first, as ICO fields are laid out. It overwrites in place with unchecked
// indexing, so the buffer must already reach at + 1.
void put_u16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Lowest byte first again. Signed values come through as their two's complement bits, which is how
// a negative bitmap height is built below.
void put_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint16_t u16_at(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Only the top byte is widened before its shift: as an int, a byte of 0x80 or more moved up by 24
// would land in the sign bit.
std::uint32_t u32_at(const Bytes& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (std::uint32_t{bytes[at + 3]} << 24);
}

// One directory record with the data it points to. Two fields have a double meaning in the format:
// planes and bit count in an icon, hotspot in a cursor, so the defaults describe an icon and
// cursor tests pass their own pair.
struct Entry {
    Bytes data;
    std::uint16_t hotspot_x = 1;  // planes, for icons
    // Bit count, for icons. It stays 32 even around the 4-bit and 24-bit bitmaps below, which
    // still have to open by the depth in their own header.
    std::uint16_t hotspot_y = 32;
};

// Lays out the 6-byte header, then the 16-byte records, then the data in the same order. The width
// and height bytes of each record stay 0, so the sizes the tests expect have to come from the
// entry data itself.
Bytes ico_file(std::uint16_t type, const std::vector<Entry>& entries) {
    Bytes bytes(6 + 16 * entries.size(), 0);
    put_u16(bytes, 2, type);
    put_u16(bytes, 4, static_cast<std::uint16_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        put_u16(bytes, 10 + 16 * i, entries[i].hotspot_x);
        put_u16(bytes, 12 + 16 * i, entries[i].hotspot_y);
        put_u32(bytes, 14 + 16 * i, static_cast<std::uint32_t>(entries[i].data.size()));
        // The current end of the file is where this entry's data will land, so the offset must be
        // taken before the insert. With two entries the first one starts at 6 + 2 · 16 = 38.
        put_u32(bytes, 18 + 16 * i, static_cast<std::uint32_t>(bytes.size()));
        bytes.insert(bytes.end(), entries[i].data.begin(), entries[i].data.end());
    }
    return bytes;
}

// A bitmap entry; rows as stored (bottom first, padded), then the mask rows.
Bytes bitmap(std::int32_t width, std::int32_t stored_height, std::uint16_t bits, const std::vector<RgbColor>& palette,
             const Bytes& rows, const Bytes& mask = {}, std::uint32_t colors_used = 0) {
    // Header fields not set here stay 0, among them the compression at 16 and the image size at
    // 20. Nothing checks the arguments against each other, which lets a test declare more rows or
    // colours than it supplies.
    Bytes bytes(40, 0);
    put_u32(bytes, 0, 40);
    put_u32(bytes, 4, static_cast<std::uint32_t>(width));
    put_u32(bytes, 8, static_cast<std::uint32_t>(stored_height));
    put_u16(bytes, 12, 1);
    put_u16(bytes, 14, bits);
    put_u32(bytes, 32, colors_used);
    for (const RgbColor& c : palette) {
        // Palette records are blue, green, red and a spare byte, the reverse of the RGB order the
        // reader's pixels are compared in.
        bytes.insert(bytes.end(), {c.b, c.g, c.r, 0});
    }
    bytes.insert(bytes.end(), rows.begin(), rows.end());
    bytes.insert(bytes.end(), mask.begin(), mask.end());
    return bytes;
}

// An S × S 32-bit entry of one colour, with a mask.
Bytes square(int side, std::array<std::uint8_t, 4> bgra, std::uint8_t mask_byte = 0) {
    Bytes rows;
    for (int i = 0; i < side * side; ++i) {
        rows.insert(rows.end(), bgra.begin(), bgra.end());
    }
    // A mask row has one bit per pixel and is padded to 4 bytes: side 16 gives 47 / 32 · 4 = 4,
    // side 48 gives 79 / 32 · 4 = 8.
    const std::size_t mask_stride = (static_cast<std::size_t>(side) + 31) / 32 * 4;
    // The height field counts colour and mask rows together, hence twice the side.
    return bitmap(side, 2 * side, 32, {}, rows, Bytes(mask_stride * static_cast<std::size_t>(side), mask_byte));
}

// Folds order, name and visibility into one list, so a single comparison covers all three.
std::vector<std::string> names_of(const Document& document) {
    std::vector<std::string> names;
    for (const Layer& layer : document.layers()) {
        names.push_back(layer.name() + (layer.visible() ? "" : " hidden"));
    }
    return names;
}

// Test codec hooks; each test installs what it needs and removes it.
struct PngHooks {
    // The destructor clears both hooks even when a failed ASSERT leaves the test early. It does
    // not bring back hooks that were set before, so two of these must not overlap, and tests
    // without one count on finding no codec.
    PngHooks(PngDecoder decoder, PngEncoder encoder) { set_png_codec(decoder, encoder); }
    ~PngHooks() { set_png_codec(nullptr, nullptr); }
};

// Lets a test prove that a refusal came before any decoding. It keeps counting across tests, so it
// has to be set to 0 just before the read in question.
int decoder_calls = 0;

// Decodes the fake PNG streams below: the signature, an IHDR chunk, then
// one RGBA colour to fill the declared size with.
RgbaImage fake_png_decoder(std::span<const std::uint8_t> bytes) {
    // Counted before the length check, so a call that ends in the exception is counted too.
    ++decoder_calls;
    // 28 bytes are the 8-byte signature, 4 of chunk length, 4 of chunk type, 8 of width and
    // height, and 4 of colour.
    if (bytes.size() < 28) {
        throw std::runtime_error("short");
    }
    const auto be = [&](std::size_t at) {
        return static_cast<int>((std::uint32_t{bytes[at]} << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]);
    };
    // PNG numbers are big-endian: width at 16, height at 20, and the fill colour right after them
    // at 24. The pixel count is an int, so this decoder suits small declared sizes only, such as
    // 512 × 512.
    RgbaImage image{be(16), be(20), {}};
    for (int i = 0; i < image.width * image.height; ++i) {
        image.pixels.insert(image.pixels.end(), bytes.begin() + 24, bytes.begin() + 28);
    }
    return image;
}

// Real enough for code that looks at the signature and the IHDR size, but the chunk is neither
// complete nor checksummed, so only the fake decoder can open it.
Bytes fake_png(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> rgba) {
    Bytes bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (const std::uint32_t value : {width, height}) {
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
    }
    bytes.insert(bytes.end(), rgba.begin(), rgba.end());
    return bytes;
}

// Keeps the first pixel alone, so the image must not be empty and only a picture of one colour
// survives the round trip.
std::vector<std::uint8_t> fake_png_encoder(const RgbaImage& image) {
    return fake_png(static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height),
                    {image.pixels[0], image.pixels[1], image.pixels[2], image.pixels[3]});
}

TEST(IcoReader, IconsWrittenByImageMagickOpenWithItsPixels) {
    const test::ScratchFolder folder("velmor-ico-magick");
    test::write_pam(folder / "src.pam", test::test_picture(64, 64, true));
    test::write_pam(folder / "few.pam", test::few_color_picture(64, 64, 14));
    struct Case {
        const char* name;
        const char* source;
        const char* arguments;
        std::vector<int> sides;  // directory order
    };
    const Case cases[] = {
        {"sizes.ico", "src.pam", "-define icon:auto-resize=48,16,32", {48, 16, 32}},
        {"few.ico", "few.pam", "-define icon:auto-resize=32,16", {32, 16}},
        {"two.ico", "few.pam", "-colors 2 -define icon:auto-resize=24", {24}},
    };
    for (const Case& c : cases) {
        const auto path = folder / c.name;
        ASSERT_EQ(run_command("/usr/bin/convert " + shell_quoted(folder / c.source) + " " + c.arguments + " " +
                              shell_quoted(path))
                      .status,
                  0);
        std::vector<std::string> notices;
        const Document document = DocumentIo::read_file(path, &notices);
        // The reader orders layers by area, smallest at the bottom, while the file keeps the order
        // ImageMagick was asked for; the sorted copy gives the expected layer order.
        std::vector<int> sorted = c.sides;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(document.layers().size(), sorted.size()) << c.name;
        EXPECT_EQ(document.width(), sorted.back());
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            const Layer& layer = document.layers()[i];
            EXPECT_EQ(layer.name(), std::to_string(sorted[i]) + "x" + std::to_string(sorted[i]));
            EXPECT_EQ(layer.visible(), i + 1 == sorted.size());
            EXPECT_TRUE(layer.metadata().empty());
            // ImageMagick numbers frames in directory order, so the layer's side is looked up
            // there: in sizes.ico layer 0 is the 16 side, which is frame 1.
            const int frame = static_cast<int>(std::find(c.sides.begin(), c.sides.end(), sorted[i]) - c.sides.begin());
            EXPECT_EQ(rgba_of(layer.pixels()), magick_rgba(path, frame)) << c.name << " " << sorted[i];
        }
        EXPECT_EQ(document.active_layer_id(), document.layers().back().id());
        // The one notice says that sizes became layers, so a file with a single size brings none.
        EXPECT_EQ(notices.size(), sorted.size() > 1 ? 1u : 0u);
    }

    // A PNG-compressed entry (a real PNG file, its directory record built
    // here) is skipped without a decoder, and said so.
    const auto png = folder / "256.png";
    ASSERT_EQ(run_command("/usr/bin/convert " + shell_quoted(folder / "src.pam") + " -resize 256x256 " +
                          shell_quoted("png:" + png.string()))
                  .status,
              0);
    std::vector<std::string> notices;
    // No hooks are installed here, which is what makes the PNG entry unreadable. The small bitmap
    // beside it keeps the file from being refused for having no image at all.
    const Document document =
        DocumentIo::read(ico_file(1, {{square(16, {1, 2, 3, 255})}, {test::read_bytes(png)}}), &notices);
    EXPECT_EQ(names_of(document), (std::vector<std::string>{"16x16"}));
    EXPECT_EQ(notices, (std::vector<std::string>{"Skipped 1 PNG-compressed icon entries (no PNG decoder)"}));

    // The same icon as a cursor keeps the hotspots of its records.
    Bytes cursor = test::read_bytes(folder / "sizes.ico");
    // Type 2 turns the icon into a cursor without touching its image data; the two record fields
    // rewritten below then count as hotspots.
    put_u16(cursor, 2, 2);
    for (std::size_t i = 0; i < 3; ++i) {
        // Each record gets its own x, 5, 6 and 7 for the sides 48, 16 and 32, so a hotspot
        // attached to the wrong layer after sorting would show.
        put_u16(cursor, 10 + 16 * i, static_cast<std::uint16_t>(5 + i));
        put_u16(cursor, 12 + 16 * i, 9);
    }
    test::write_bytes(folder / "sizes.cur", cursor);
    const Document read_cursor = DocumentIo::read_file(folder / "sizes.cur");
    EXPECT_EQ(read_cursor.layers()[0].metadata().at("velmor.cursor_hotspot"), "6,9");  // 16, second record
    EXPECT_EQ(read_cursor.layers()[2].metadata().at("velmor.cursor_hotspot"), "5,9");
    EXPECT_EQ(rgba_of(read_cursor.layers()[2].pixels()), magick_rgba(folder / "sizes.cur", 0));
}

TEST(IcoReader, FileLevelRefusals) {
    const Bytes good = square(2, {1, 2, 3, 255});
    // In order: shorter than the 6-byte header, two records promised but none present, an unknown
    // type, a first field that is not 0, and a count of 0.
    const std::pair<Bytes, const char*> cases[] = {
        {Bytes(5, 0), "ICO data ended unexpectedly"},
        {Bytes{0, 0, 1, 0, 2, 0}, "ICO data ended unexpectedly"},
        {Bytes{0, 0, 3, 0, 1, 0}, "File is not an ICO or CUR image"},
        {Bytes{1, 0, 1, 0, 1, 0}, "File is not an ICO or CUR image"},
        {Bytes{0, 0, 1, 0, 0, 0}, "File is not an ICO or CUR image"},
    };
    for (const auto& [bytes, message] : cases) {
        EXPECT_EQ(error_of([&] { (void)DocumentIo::read(bytes); }), message);
    }
    Bytes beyond = ico_file(1, {{good}});
    // Moves the only entry's data offset past the end of the file. With nothing left to open the
    // read is refused, and the notices stay empty because the error takes the place of a skip
    // message.
    put_u32(beyond, 18, 100000);
    std::vector<std::string> notices;
    EXPECT_EQ(error_of([&] { (void)DocumentIo::read(beyond, &notices); }), "ICO file contains no readable images");
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(error_of([&] { (void)DocumentIo::read_file("/nonexistent/x.ico"); }), "Could not open ICO file");
}

TEST(IcoReader, DamagedEntriesAreSkippedAndCounted) {
    const Bytes good = square(4, {1, 2, 3, 255});
    const std::vector<RgbColor> eight(8, RgbColor{7, 7, 7});
    struct Case {
        const char* what;
        Bytes entry;
    };
    // Offsets are those of the bitmap header: 0 its size, 4 the width, 8 the height, 16 the
    // compression. The good entry is copied, so each case differs from it in one field.
    const auto patched = [&](std::size_t at, std::uint32_t value) {
        Bytes b = good;
        put_u32(b, at, value);
        return b;
    };
    // Each entry aims at one rule and is otherwise as complete as it needs to be. The row of width
    // 257 takes 257 · 3 = 771 bytes, padded to the 772 given, so only the width is wrong; height
    // 514 means 257 rows; the cut rows keep 10 of 64 colour bytes; 0x19 holds the indices 1 and 9,
    // and 9 is outside a table of 8.
    const Case damaged[] = {
        {"3 bytes", Bytes{40, 0, 0}},
        {"short header", patched(0, 12)},
        {"header past entry", patched(0, 4000)},
        {"compression", patched(16, 3)},
        {"width 0", patched(4, 0)},
        {"width 257", bitmap(257, 2, 24, {}, Bytes(772, 0))},
        {"height -32", patched(8, static_cast<std::uint32_t>(-32))},
        {"height 514", patched(8, 514)},
        {"palette 300", bitmap(1, 1, 8, {}, Bytes(4, 0), {}, 300)},
        {"cut palette", bitmap(1, 1, 8, eight, {}, {}, 200)},
        {"16 bits", bitmap(1, 1, 16, {}, Bytes(4, 0))},
        {"3 bits", bitmap(1, 1, 3, eight, Bytes(4, 0))},
        {"rows cut", Bytes(good.begin(), good.begin() + 50)},
        {"index 9 of 8", bitmap(2, 1, 4, eight, Bytes{0x19, 0, 0, 0}, {}, 8)},
    };
    for (const Case& c : damaged) {
        std::vector<std::string> notices;
        // The intact entry keeps the document open, so the damage shows as a skip notice, not as
        // an error. One surviving layer also means no notice about several sizes.
        const Document document = DocumentIo::read(ico_file(1, {{good}, {c.entry}}), &notices);
        EXPECT_EQ(names_of(document), (std::vector<std::string>{"4x4"})) << c.what;
        EXPECT_EQ(notices, (std::vector<std::string>{"Skipped 1 damaged icon entries"})) << c.what;
    }
    // Without a notices list a damaged file still opens, silently.
    EXPECT_EQ(DocumentIo::read(ico_file(1, {{good}, {patched(16, 3)}})).layers().size(), 1u);

    // 4 bits with colours used 0: a 16-entry table.
    std::vector<RgbColor> sixteen(16);
    // Only the last colour is set, so the result depends on all 16 table entries being stepped
    // over. In 0xF0 the high half is the left pixel: index 15 gives 200, 100, 50 and index 0 gives
    // black.
    sixteen[15] = {200, 100, 50};
    const Document four = DocumentIo::read(ico_file(1, {{bitmap(2, 1, 4, sixteen, Bytes{0xF0, 0, 0, 0})}}));
    EXPECT_EQ(rgba_of(four.layers()[0].pixels()), (Rgba{2, 1, {200, 100, 50, 255, 0, 0, 0, 255}}));
    // An odd height field counts rows without a mask.
    const Document odd = DocumentIo::read(ico_file(1, {{bitmap(1, 33, 24, {}, Bytes(33 * 4, 9))}}));
    EXPECT_EQ(odd.height(), 33);
}

TEST(IcoReader, MaskAndAlpha) {
    // 32 × 32, alpha 0 everywhere, height field 64: the mask decides.
    Bytes zero_alpha = square(32, {10, 20, 30, 0}, 0);
    const std::size_t mask_at = 40 + 32 * 32 * 4;
    // Mask rows are 4 bytes at this width and run bottom to top, so row 31 of the mask is the top
    // of the picture; 0x80 is its leftmost pixel.
    zero_alpha[mask_at + 31 * 4] = 0x80;  // top row (stored last), first pixel
    const Document masked = DocumentIo::read(ico_file(1, {{zero_alpha}}));
    const Rgba pixels = rgba_of(masked.layers()[0].pixels());
    // The masked pixel turns transparent but keeps its colour, and its neighbour becomes opaque
    // although its stored alpha is 0.
    EXPECT_EQ(Bytes(pixels.pixels.begin(), pixels.pixels.begin() + 8), (Bytes{30, 20, 10, 0, 30, 20, 10, 255}));
    // Cut after the colour rows: opaque.
    const Bytes cut(zero_alpha.begin(), zero_alpha.begin() + static_cast<std::ptrdiff_t>(mask_at));
    const Rgba opaque = rgba_of(DocumentIo::read(ico_file(1, {{cut}})).layers()[0].pixels());
    EXPECT_EQ(opaque, test::opaque(opaque));
    // Some alpha: the mask is ignored.
    Bytes some_alpha = zero_alpha;
    // Byte 43 is the alpha of the first stored pixel, 40 of header plus 3. One nonzero alpha in
    // the whole picture is enough to switch from the mask to the stored values.
    some_alpha[43] = 1;
    const Rgba own = rgba_of(DocumentIo::read(ico_file(1, {{some_alpha}})).layers()[0].pixels());
    EXPECT_EQ(own.pixels[3], 0);
    // The mask bit here is clear, which would have made the pixel 255; reading 1 proves that the
    // stored alpha was used.
    EXPECT_EQ(own.pixels[(31 * 32) * 4 + 3], 1);  // first stored pixel, bottom row
}

TEST(IcoReader, LayersSortedByAreaWithUniqueNames) {
    // The third colour byte is red, so red values 1 to 4 tell which directory record a layer came
    // from once sorting has moved it. Both 32 sides have the same area and must keep their
    // directory order.
    const Document document = DocumentIo::read(
        ico_file(2, {{square(48, {0, 0, 1, 255}), 1, 2}, {square(16, {0, 0, 2, 255}), 3, 4},
                     {square(32, {0, 0, 3, 255}), 5, 6}, {square(32, {0, 0, 4, 255}), 7, 8}}));
    EXPECT_EQ(names_of(document),
              (std::vector<std::string>{"16x16 hidden", "32x32 hidden", "32x32 (2) hidden", "48x48"}));
    EXPECT_EQ(document.layers()[2].pixels().pixel(0, 0)[0], 4);  // later in the directory, higher
    EXPECT_EQ(document.layers()[0].metadata().at("velmor.cursor_hotspot"), "3,4");
    EXPECT_EQ(document.width(), 48);
}

TEST(IcoReader, PngEntriesThroughTheInstalledDecoder) {
    const PngHooks hooks(&fake_png_decoder, nullptr);
    std::vector<std::string> notices;
    // 512 is past the 256 limit that bitmap entries are held to; a PNG entry of that side is
    // accepted.
    const Document document =
        DocumentIo::read(ico_file(1, {{square(16, {1, 1, 1, 255})}, {fake_png(512, 512, {9, 8, 7, 6})}}), &notices);
    EXPECT_EQ(names_of(document), (std::vector<std::string>{"16x16 hidden", "512x512"}));
    EXPECT_EQ(rgba_of(document.layers()[1].pixels()).pixels[0], 9);

    // A decoder that fails or answers another size makes the entry damaged.
    Bytes short_png = fake_png(4, 4, {0, 0, 0, 0});
    // 26 bytes still include the whole declared size, which ends at 24, but fall short of the 28
    // the decoder wants, so it is the decoder that fails.
    short_png.resize(26);
    const Document damaged = DocumentIo::read(ico_file(1, {{square(16, {1, 1, 1, 255})}, {short_png}}), &notices);
    EXPECT_EQ(damaged.layers().size(), 1u);

    // A declared size beyond the pixel cap is refused before the decoder runs.
    decoder_calls = 0;
    // The declared size comes to 4294836225 pixels, though the data is only 28 bytes long.
    EXPECT_EQ(error_of([&] { (void)DocumentIo::read(ico_file(1, {{fake_png(65535, 65535, {0, 0, 0, 0})}})); }),
              "ICO images are too large to open");
    EXPECT_EQ(decoder_calls, 0);
    // So are entries that pass the cap together, before any is decoded.
    EXPECT_EQ(error_of([&] {
                  (void)DocumentIo::read(
                      ico_file(1, {{fake_png(16384, 16384, {0, 0, 0, 0})}, {fake_png(1, 1, {0, 0, 0, 0})}}));
              }),
              "ICO images are too large to open");
    EXPECT_EQ(decoder_calls, 0);
}

TEST(IcoReader, AtMost256EntriesAreDecoded) {
    // 65535 records all naming one bitmap.
    const Bytes entry = square(8, {5, 6, 7, 255});
    // 65535 is the most the 16-bit count can hold. The directory is written by hand because
    // ico_file would append the 328-byte bitmap once per record; here the records share one offset
    // just past the directory.
    Bytes bytes(6 + 16 * 65535, 0);
    put_u16(bytes, 2, 1);
    put_u16(bytes, 4, 65535);
    for (std::size_t i = 0; i < 65535; ++i) {
        put_u32(bytes, 14 + 16 * i, static_cast<std::uint32_t>(entry.size()));
        put_u32(bytes, 18 + 16 * i, static_cast<std::uint32_t>(6 + 16 * 65535));
    }
    bytes.insert(bytes.end(), entry.begin(), entry.end());
    std::vector<std::string> notices;
    const Document document = DocumentIo::read(bytes, &notices);
    // 65535 − 256 = 65279 entries are left out and reported. The equal sizes are numbered from the
    // second one on, so the last layer is number 256.
    EXPECT_EQ(document.layers().size(), 256u);
    EXPECT_EQ(document.layers().back().name(), "8x8 (256)");
    EXPECT_EQ(notices, (std::vector<std::string>{"Skipped 65279 icon entries beyond the first 256",
                                                 "Each icon size imported as its own layer; only the largest is visible"}));
}

// Sides must be given in ascending order and not be empty: the last one sets the canvas and is the
// one layer left visible.
Document icon_document(const std::vector<int>& sides) {
    Document document(sides.back(), sides.back(), PixelFormat::rgba8());
    for (const int side : sides) {
        PixelBuffer pixels(side, side, PixelFormat::rgba8());
        for (int i = 0; i < side * side; ++i) {
            std::uint8_t* p = pixels.data().data() + i * 4;
            // Red holds the side, so a test can tell which layer a pixel came from; green counts
            // the pixels and wraps at 256, so shifted or scaled pixels would show. The loop takes
            // the rows as packed, 4 bytes a pixel.
            p[0] = static_cast<std::uint8_t>(side);
            p[1] = static_cast<std::uint8_t>(i);
            p[2] = 3;
            p[3] = 255;
        }
        Layer layer(document.allocate_layer_id(), std::to_string(side) + "x" + std::to_string(side), std::move(pixels));
        layer.set_visible(side == sides.back());
        document.add_layer(std::move(layer));
    }
    return document;
}

WriteOptions sizes(std::vector<int> sides, bool cursor = false) {
    WriteOptions options;
    options.sizes = std::move(sides);
    options.cursor = cursor;
    return options;
}

TEST(IcoWriter, DirectoryAndBitmapLayout) {
    const Document document = test::document_of(test::test_picture(32, 32, true));
    // The second 32 is dropped, as are 0 and 300, which lie outside the range; what remains is
    // written in ascending order, so the count is 2 and the first record is 16.
    const Bytes bytes = DocumentIo::write(document, sizes({32, 16, 32, 0, 300}));
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), (Bytes{0, 0, 1, 0, 2, 0}));
    EXPECT_EQ(bytes[6], 16);
    EXPECT_EQ(bytes[7], 16);
    EXPECT_EQ(u16_at(bytes, 10), 1);
    EXPECT_EQ(u16_at(bytes, 12), 32);
    EXPECT_EQ(u32_at(bytes, 18), 38u);
    EXPECT_EQ(u32_at(bytes, 38 + 8), 32u);  // bitmap height 2·S
    // Each row has 16 · 4 colour bytes and a 4-byte mask row, 68 in all, so the image size field
    // is 68 · 16 = 1088, with the 40 header bytes left out.
    EXPECT_EQ(u32_at(bytes, 38 + 20), (4u + 16 * 4) * 16);
    EXPECT_EQ(bytes[22], 32);
    // The second entry follows the first without a gap: 38 + 40 + 1088 = 1166.
    EXPECT_EQ(u32_at(bytes, 34), 38u + u32_at(bytes, 14));
    EXPECT_EQ(error_of([&] { (void)DocumentIo::write(document, sizes({0, 300})); }), "No icon sizes selected");

    // Alpha 127 sets the mask bit, 128 clears it; the colour bytes keep it.
    const Bytes mask = DocumentIo::write(
        test::document_of(Rgba{2, 2, {1, 2, 3, 127, 4, 5, 6, 128, 9, 9, 9, 255, 9, 9, 9, 0}}), sizes({2}));
    // One record puts the data at 6 + 16 = 22 and the colour rows at 62. A row is 8 bytes and the
    // bottom one comes first, so the top row starts at data + 48 and the mask at data + 56.
    const std::size_t data = 22;
    EXPECT_EQ(Bytes(mask.begin() + data + 48, mask.begin() + data + 56), (Bytes{3, 2, 1, 127, 6, 5, 4, 128}));
    // Bottom mask row first: alpha 255 then 0 gives 0x40. The top row has 127 then 128 and gives
    // 0x80. Each is padded to 4 bytes.
    EXPECT_EQ(Bytes(mask.begin() + data + 56, mask.end()), (Bytes{0x40, 0, 0, 0, 0x80, 0, 0, 0}));
}

TEST(IcoWriter, ImageMagickReadsOurIconsAndCursors) {
    const test::ScratchFolder folder("velmor-ico-write");
    const Rgba picture = test::test_picture(48, 48, true);
    const auto path = folder / "out.ico";
    DocumentIo::write_file(test::document_of(picture), path, sizes({16, 48, 32}));
    EXPECT_EQ(run_command("/usr/bin/identify -format '%w %z\\n' " + shell_quoted(path)).text, "16 8\n32 8\n48 8\n");
    // Frame 2 is the 48 side, the size of the picture itself, so no scaling enters the comparison.
    EXPECT_EQ(magick_rgba(path, 2), test::flattened(picture));
    const Document back = DocumentIo::read_file(path);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rgba_of(back.layers()[static_cast<std::size_t>(i)].pixels()), magick_rgba(path, i)) << i;
    }
    const auto cursor_path = folder / "out.cur";
    WriteOptions cursor = sizes({16, 32}, true);
    // The hotspot is given in pixels of the largest side written, 32 here, not of the 48 picture.
    // For side 16 it is halved and rounded up: 14.5 to 15 and 2.5 to 3.
    cursor.hotspot_x = 29;
    cursor.hotspot_y = 5;
    DocumentIo::write_file(test::document_of(picture), cursor_path, cursor);
    const Bytes bytes = test::read_bytes(cursor_path);
    EXPECT_EQ(u16_at(bytes, 2), 2);
    EXPECT_EQ(std::make_pair(u16_at(bytes, 10), u16_at(bytes, 12)), std::make_pair(std::uint16_t{15}, std::uint16_t{3}));
    EXPECT_EQ(std::make_pair(u16_at(bytes, 26), u16_at(bytes, 28)), std::make_pair(std::uint16_t{29}, std::uint16_t{5}));
    EXPECT_EQ(run_command("/usr/bin/identify -format '%w\\n' " + shell_quoted(cursor_path)).text, "16\n32\n");
    EXPECT_EQ(DocumentIo::read_file(cursor_path).layers()[0].metadata().at("velmor.cursor_hotspot"), "15,3");
}

TEST(IcoWriter, ResamplingCentresAndKeepsTheAspect) {
    Rgba wide{100, 50, {}};
    for (int i = 0; i < 100 * 50; ++i) {
        wide.pixels.insert(wide.pixels.end(), {200, 100, 50, 255});
    }
    WriteOptions averaged = sizes({16});
    averaged.nearest = false;
    for (const bool nearest : {true, false}) {
        averaged.nearest = nearest;
        const Document read = DocumentIo::read(DocumentIo::write(test::document_of(wide), averaged));
        const Rgba pixels = rgba_of(read.layers()[0].pixels());
        for (int y = 0; y < 16; ++y) {
            const std::uint8_t alpha = pixels.pixels[static_cast<std::size_t>(y * 16 + 5) * 4 + 3];
            // 100 × 50 shrinks to 16 × 8 and is centred, leaving (16 − 8) / 2 = 4 transparent rows
            // above and below, so rows 4 to 11 are opaque.
            EXPECT_EQ(alpha, y >= 4 && y < 12 ? 255 : 0) << y;
        }
        EXPECT_EQ(pixels.pixels[static_cast<std::size_t>(4 * 16) * 4], 200);
    }
    // Area averaging weighs colour by alpha: a transparent half does not darken.
    averaged.nearest = false;
    const Document edge = DocumentIo::read(
        DocumentIo::write(test::document_of(Rgba{2, 1, {255, 255, 255, 255, 0, 0, 0, 0}}), [&] {
            WriteOptions one = averaged;
            one.sizes = {1};
            return one;
        }()));
    // Alpha is the mean of 255 and 0, rounded to 128. The colour stays 255 because the transparent
    // black pixel has no weight; a plain mean would have made it gray.
    EXPECT_EQ(rgba_of(edge.layers()[0].pixels()), (Rgba{1, 1, {255, 255, 255, 128}}));
}

TEST(IcoWriter, SizeLayersAreStoredAsTheyAre) {
    const Document document = icon_document({16, 32, 48});
    ASSERT_EQ(icon_size_layers(document).size(), 3u);
    // Side 24 has no layer of its own. The output is ascending, so it becomes layer 1 and the 48
    // side layer 3.
    const Document read = DocumentIo::read(DocumentIo::write(document, sizes({16, 32, 48, 24})));
    ASSERT_EQ(read.layers().size(), 4u);
    EXPECT_EQ(rgba_of(read.layers()[0].pixels()), rgba_of(document.layers()[0].pixels()));  // hidden, kept
    EXPECT_EQ(rgba_of(read.layers()[3].pixels()), rgba_of(document.layers()[2].pixels()));
    // 24 comes from the flattened document: only the visible 48 layer.
    EXPECT_EQ(read.layers()[1].pixels().pixel(0, 0)[0], 48);

    // One change of each kind is enough for the whole document to stop counting as a set of size
    // layers. In the canvas case the 32 layer is removed, so a lone 16 layer remains on a canvas
    // of 32.
    const std::pair<const char*, std::function<void(Document&)>> breaking[] = {
        {"renamed", [](Document& d) { d.layers()[0].set_name("small"); }},
        {"opacity", [](Document& d) { d.layers()[1].set_opacity(0.5f); }},
        {"two of a side", [](Document& d) { d.layers()[1].set_name("16x16"); }},
        {"canvas", [](Document& d) { d = icon_document({16, 32}); d.layers().pop_back(); }},
        {"group", [](Document& d) { d.add_layer(Layer(d.allocate_layer_id(), "g", LayerKind::group)); }},
    };
    for (const auto& [what, change] : breaking) {
        Document changed = document;
        change(changed);
        EXPECT_TRUE(icon_size_layers(changed).empty()) << what;
    }
    // Gray and alpha layers count; their samples are spread to RGB.
    Document gray(2, 2, PixelFormat::rgba8());
    PixelBuffer gray_pixels(2, 2, PixelFormat{ColorMode::gray, BitDepth::u8, 2});
    // The fill covers both channels, so alpha is 90 as well and each pixel spreads to four equal
    // bytes.
    std::fill(gray_pixels.data().begin(), gray_pixels.data().end(), std::uint8_t{90});
    gray.add_pixel_layer("2x2", gray_pixels);
    ASSERT_EQ(icon_size_layers(gray).size(), 1u);
    EXPECT_EQ(rgba_from_pixels(gray_pixels).pixels, (Bytes{90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90}));
    const Document gray_read = DocumentIo::read(DocumentIo::write(gray, sizes({2})));
    EXPECT_EQ(rgba_of(gray_read.layers()[0].pixels()).pixels[3], 90);
}

TEST(IcoWriter, CursorHotspots) {
    struct Case {
        int x, y;
        std::vector<std::pair<int, int>> expected;  // per side, ascending
    };
    // The document is only 8 × 8, which shows that its size plays no part. A hotspot of 40 lies
    // outside both sides and is held to the last pixel, 31 and 15.
    for (const Case& c : {Case{29, 5, {{15, 3}, {29, 5}}}, Case{40, 40, {{15, 15}, {31, 31}}}}) {
        WriteOptions options = sizes({32, 16}, true);
        options.hotspot_x = c.x;
        options.hotspot_y = c.y;
        const Bytes bytes = DocumentIo::write(test::document_of(test::test_picture(8, 8, false)), options);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(std::make_pair(int{u16_at(bytes, 10 + 16 * i)}, int{u16_at(bytes, 12 + 16 * i)}), c.expected[i]);
        }
    }
    Document document = icon_document({16, 32});
    document.layers()[0].metadata()["velmor.cursor_hotspot"] = "3,4";
    document.layers()[1].metadata()["velmor.cursor_hotspot"] = "10,12";
    WriteOptions options = sizes({16, 24, 32}, true);
    options.layer_hotspots = true;
    const Bytes bytes = DocumentIo::write(document, options);
    // Sides 16 and 32 take the hotspots of their own layers. Side 24 has none and scales the one
    // of the 32 layer: 10 · 24 / 32 = 7.5 rounds to 8, and 12 · 24 / 32 = 9.
    const std::pair<int, int> expected[] = {{3, 4}, {8, 9}, {10, 12}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::make_pair(int{u16_at(bytes, 10 + 16 * i)}, int{u16_at(bytes, 12 + 16 * i)}), expected[i]) << i;
    }

    // The text must be two integers and one comma, nothing else: a minus sign is accepted, but
    // spaces, a plus sign, a missing number or anything after the second number make the whole
    // value count as absent.
    const std::pair<const char*, std::optional<std::pair<int, int>>> values[] = {
        {"3,7", std::make_pair(3, 7)}, {"-2,5", std::make_pair(-2, 5)}, {"3, 7", {}}, {" 3,7", {}},
        {"3,", {}}, {"+3,7", {}}, {"37", {}}, {"3,7,", {}}, {"", {}}};
    Layer layer(1, "16x16", PixelBuffer(1, 1, PixelFormat::rgba8()));
    EXPECT_EQ(cursor_hotspot(layer), std::nullopt);
    for (const auto& [value, hotspot] : values) {
        layer.metadata()["velmor.cursor_hotspot"] = value;
        EXPECT_EQ(cursor_hotspot(layer), hotspot) << value;
    }
}

TEST(IcoWriter, LargestSideThroughThePngEncoder) {
    const Document document = test::document_of(Rgba{1, 1, {9, 8, 7, 255}});
    // Must run before the hooks are installed: without an encoder the 256 side is stored as a
    // bitmap.
    const Bytes bitmap_only = DocumentIo::write(document, sizes({256}));
    // A single byte cannot hold 256, so the directory writes 0 for it; the full size is in the
    // bitmap header, with the height doubled for the mask.
    EXPECT_EQ(bitmap_only[6], 0);
    EXPECT_EQ(u32_at(bitmap_only, 22 + 4), 256u);
    EXPECT_EQ(u32_at(bitmap_only, 22 + 8), 512u);

    const PngHooks hooks(&fake_png_decoder, &fake_png_encoder);
    const Bytes with_png = DocumentIo::write(document, sizes({256, 16}));
    EXPECT_EQ(with_png[22], 0);  // the second record: side 256
    EXPECT_EQ(u16_at(with_png, 26), 1);
    EXPECT_EQ(u16_at(with_png, 28), 32);
    const std::size_t png_at = u32_at(with_png, 34);
    // The second byte of a PNG signature; a bitmap entry would have 0 here, from its header size
    // of 40.
    EXPECT_EQ(with_png[png_at + 1], 'P');
    // Reading back needs the decoder as well, so the hooks must still be in place.
    const Document read = DocumentIo::read(with_png);
    EXPECT_EQ(names_of(read), (std::vector<std::string>{"16x16 hidden", "256x256"}));
}

TEST(IcoRegistry, OpensThroughTheRegistryWithNotices) {
    const FormatHandler* handler = builtin_format_registry().find_by_extension("cur");
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(handler->probe);
    const Bytes bytes = ico_file(1, {{square(16, {1, 1, 1, 255})}, {square(32, {2, 2, 2, 255})}});
    EXPECT_TRUE(handler->probe(bytes));
    EXPECT_FALSE(handler->probe(Bytes{0, 0, 3, 0, 1, 0}));
    const FormatReadResult result = handler->read(bytes);
    EXPECT_EQ(result.document.layers().size(), 2u);
    // The notice about several sizes has to come back as a warning of the registry's result.
    EXPECT_EQ(result.warnings.size(), 1u);
    // Byte 4 is the low byte of the entry count. The write is given no options, so it does not
    // follow the two layers of the document.
    EXPECT_EQ(handler->write(result.document)[4], 7);  // the seven default sizes
}

}  // namespace
}  // namespace velmor::ico
