// TGA files written by ImageMagick (raw, run-length, colour-mapped, gray),
// netpbm and Pillow open with their pixels, in both origins; our files read
// back in ImageMagick; hand-built
// headers reach every refusal and the size cap.

#include "formats/tga/tga_codec.h"
#include "formats/builtin_formats.h"
#include "formats/own_codec_test_support.h"

#include "core/model/document_palette.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace velmor::tga {
namespace {

using test::Bytes;
using test::error_of;
using test::magick_rgba;
using test::Rgba;
using test::rgba_of;
using test::run_command;
using test::shell_quoted;

// The fields of a TGA header in file order, leaving out the image origin, which tga() writes as
// zero. The defaults describe one uncompressed 24-bit pixel, so each test names only what it
// changes. Designated initializers must follow this declaration order.
struct Header {
    std::uint8_t id_length = 0;
    std::uint8_t map_type = 0;
    // 1 is colour-mapped, 2 truecolour and 3 grayscale; adding 8 gives the run-length form, so 10
    // is run-length truecolour.
    std::uint8_t type = 2;
    // The pixel value that stands for the first stored map entry.
    std::uint16_t first = 0;
    std::uint16_t map_length = 0;
    std::uint8_t map_bits = 0;
    std::uint16_t width = 1;
    std::uint16_t height = 1;
    std::uint8_t depth = 24;
    // Bit 0x20 means the top row is stored first, bit 0x10 means right to left, and the low four
    // bits give the number of alpha bits. The default 0 is a bottom-left origin.
    std::uint8_t descriptor = 0;
};

Bytes tga(const Header& h, const Bytes& rest) {
    // 16-bit fields go low byte first, and the four zeros are the x and y origin. The result is 18
    // bytes, with the type at index 2 and the descriptor at index 17, the positions other tests
    // inspect.
    Bytes bytes = {h.id_length, h.map_type, h.type, static_cast<std::uint8_t>(h.first), static_cast<std::uint8_t>(h.first >> 8),
                   static_cast<std::uint8_t>(h.map_length), static_cast<std::uint8_t>(h.map_length >> 8), h.map_bits,
                   0, 0, 0, 0, static_cast<std::uint8_t>(h.width), static_cast<std::uint8_t>(h.width >> 8),
                   static_cast<std::uint8_t>(h.height), static_cast<std::uint8_t>(h.height >> 8), h.depth, h.descriptor};
    // The rest holds whatever follows the header: image id, colour map and pixel data, in that
    // order.
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

Rgba read_rgba(const Bytes& bytes) { return rgba_of(DocumentIo::read(bytes).layers()[0].pixels()); }

TEST(TgaReader, FilesWrittenByImageMagickOpenWithItsPixels) {
    const test::ScratchFolder folder("velmor-tga-magick");
    test::write_pam(folder / "src.pam", test::test_picture(37, 11, false));
    test::write_pam(folder / "alpha.pam", test::test_picture(37, 11, true));
    test::write_pam(folder / "few.pam", test::few_color_picture(300, 4, 30));
    const std::pair<const char*, const char*> cases[] = {
        {"src.pam", "TGA:"},
        {"alpha.pam", "TGA:"},
        {"src.pam", "-compress RLE TGA:"},
        {"alpha.pam", "-compress RLE TGA:"},
        {"few.pam", "-compress RLE TGA:"},
        {"few.pam", "-type palette TGA:"},
        {"few.pam", "-type palette -compress RLE TGA:"},
        {"src.pam", "-type grayscale TGA:"},
        {"src.pam", "-type grayscale -compress RLE TGA:"},
    };
    for (const auto& [source, arguments] : cases) {
        const auto path = folder / "magick.tga";
        // The arguments end in "TGA:" and the quoted path follows directly, so the shell joins
        // them into one word that names the output format.
        ASSERT_EQ(run_command("/usr/bin/convert " + shell_quoted(folder / source) + " " + arguments + shell_quoted(path)).status,
                  0);
        const Bytes bytes = test::read_bytes(path);
        std::vector<std::string> notices;
        const Document document = DocumentIo::read_file(path, &notices);
        // A document read from a file names its layer after the file, without the extension.
        EXPECT_EQ(document.layers()[0].name(), "magick");
        // ImageMagick keeps the rows as stored and their order as an
        // orientation, which -auto-orient applies.
        EXPECT_EQ(rgba_of(document.layers()[0].pixels()), magick_rgba(path, 0, "-auto-orient")) << source << " " << arguments;
        // Clearing bit 8 makes type 9 look like type 1, so a palette is expected exactly when the
        // file is colour-mapped, run-length coded or not.
        EXPECT_EQ(document.indexed_palette().has_value(), (bytes[2] & ~8) == 1) << arguments;
        EXPECT_TRUE(notices.empty());
    }
}

// A bottom-left origin means the first stored row is the bottom one, as
// netpbm writes and reads such files. ImageMagick 6 writes its default TGA
// with the rows top first under that same origin (its reader keeps them as
// stored and records the origin as an orientation), so the file itself is
// upside down: it opens as netpbm's reader decodes it, and as ImageMagick
// shows it once oriented.
TEST(TgaReader, BottomLeftFilesOpenAsNetpbmWritesAndReadsThem) {
    const test::ScratchFolder folder("velmor-tga-bottom-left");
    const Rgba picture = test::test_picture(23, 9, false);
    test::write_pam(folder / "src.pam", picture);
    ASSERT_EQ(run_command("/usr/bin/pamtotga " + shell_quoted(folder / "src.pam") + " > " +
                          shell_quoted(folder / "netpbm.tga") + " 2>/dev/null")
                  .status,
              0);
    const Bytes netpbm = test::read_bytes(folder / "netpbm.tga");
    ASSERT_GT(netpbm.size(), 18u);
    // Guards the premise: if the tool wrote another origin, the comparison below would not test
    // bottom-up rows.
    EXPECT_EQ(netpbm[17] & 0x30, 0) << "a bottom-left file";
    EXPECT_EQ(read_rgba(netpbm), picture);

    ASSERT_EQ(run_command("/usr/bin/convert " + shell_quoted(folder / "src.pam") + " " +
                          shell_quoted(folder / "magick.tga"))
                  .status,
              0);
    const Bytes magick = test::read_bytes(folder / "magick.tga");
    ASSERT_GT(magick.size(), 18u);
    EXPECT_EQ(magick[17] & 0x30, 0) << "a bottom-left file";
    const test::CommandOutput decoded = run_command("/usr/bin/tgatoppm " + shell_quoted(folder / "magick.tga") +
                                                    " 2>/dev/null");
    ASSERT_EQ(decoded.status, 0);
    const Rgba by_netpbm = test::pnm_rgba(decoded.text);
    ASSERT_EQ(by_netpbm.width, picture.width);
    EXPECT_EQ(read_rgba(magick), by_netpbm);
    EXPECT_EQ(read_rgba(magick), magick_rgba(folder / "magick.tga", 0, "-auto-orient"));
    // Makes sure the agreement above means something: a reader that ignored the descriptor would
    // return the upright picture, and a vertically symmetric picture could not tell the two orders
    // apart.
    EXPECT_NE(read_rgba(magick), picture);
}

// Pillow writes both origins (its "orientation" -1 stores the bottom row
// first, 1 the top row) raw and run-length coded: each opens as the picture
// it was given, and as Pillow reads it back. ImageMagick's default file
// opens as Pillow reads it too: Pillow, netpbm and Velmor follow the
// descriptor, ImageMagick alone shows the rows as stored.
TEST(TgaReader, BothOriginsOpenAsPillowWritesAndReadsThem) {
    const test::ScratchFolder folder("velmor-tga-pillow");
    for (const bool alpha : {false, true}) {
        const Rgba picture = test::test_picture(19, 7, alpha, alpha ? 3 : 5);
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before Python opens it.
        std::ofstream(folder / "src.rgba", std::ios::binary)
            .write(reinterpret_cast<const char*>(picture.pixels.data()),
                   static_cast<std::streamsize>(picture.pixels.size()));
        const char* mode = alpha ? "RGBA" : "RGB";
        for (const int orientation : {-1, 1}) {
            // These strings are pasted into the Python source, so None stays a bare keyword and
            // tga_rle carries its own quotes.
            for (const char* compression : {"None", "\"tga_rle\""}) {
                const auto path = folder / "pillow.tga";
                // Paths, mode and orientation travel as arguments, which keeps them out of the
                // quoted script. Error output is merged into the captured text so that a Python
                // traceback appears in the failure message.
                const test::CommandOutput wrote = run_command(
                    std::string("/usr/bin/python3 -c 'import sys; from PIL import Image; "
                                "Image.frombytes(\"RGBA\", (19, 7), open(sys.argv[1], \"rb\").read())"
                                ".convert(sys.argv[2]).save(sys.argv[3], orientation=int(sys.argv[4]), compression=") +
                    compression + ")' " + shell_quoted(folder / "src.rgba") + " " + mode + " " + shell_quoted(path) +
                    " " + std::to_string(orientation) + " 2>&1");
                ASSERT_EQ(wrote.status, 0) << wrote.text;
                const Bytes bytes = test::read_bytes(path);
                ASSERT_GT(bytes.size(), 18u);
                // Orientation 1 must set the top-first bit and -1 leave it clear, which confirms
                // that both row orders really are exercised.
                EXPECT_EQ(bytes[17] & 0x30, orientation > 0 ? 0x20 : 0) << orientation;
                const std::string what = std::string(mode) + " " + std::to_string(orientation) + " " + compression;
                EXPECT_EQ(read_rgba(bytes), picture) << what;
                const Rgba opened = read_rgba(bytes);
                const Bytes seen = test::pillow_pixels(path, "RGBA");
                EXPECT_EQ(opened.pixels, seen) << what;
            }
        }
    }
    const Rgba picture = test::test_picture(19, 7, false);
    test::write_pam(folder / "src.pam", picture);
    ASSERT_EQ(run_command("/usr/bin/convert " + shell_quoted(folder / "src.pam") + " " +
                          shell_quoted(folder / "magick.tga"))
                  .status,
              0);
    EXPECT_EQ(read_rgba(test::read_bytes(folder / "magick.tga")).pixels,
              test::pillow_pixels(folder / "magick.tga", "RGBA"));
}

TEST(TgaReader, Refusals) {
    // Enough data for the default one-pixel header, so a refusal comes from the field a case
    // changes and not from missing pixels.
    const Bytes pixel = {1, 2, 3};
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    // "raw cut" needs 6 bytes and has 3. In "run cut inside its value" 0x81 announces two equal
    // pixels, but only two of the value's three bytes follow. In "index beyond the map" the value
    // 5 lies below the first index 16, so it is taken as entry 5 of a map with four entries. "few
    // packets" offers 100,000 / 5 = 20,000 packets of at most 128 pixels, about 2.6 million for an
    // image of 268 million.
    const Case cases[] = {
        {"17 bytes", Bytes(17, 0), "TGA data ended unexpectedly"},
        {"type 4", tga({.type = 4}, pixel), "File is not a supported TGA image"},
        {"map type 2", tga({.map_type = 2}, pixel), "File is not a supported TGA image"},
        {"width 0", tga({.width = 0}, pixel), "File is not a supported TGA image"},
        {"depth 12", tga({.depth = 12}, pixel), "File is not a supported TGA image"},
        {"depth 16", tga({.depth = 16}, pixel), "15/16-bit TGA images are not supported yet; convert to 24-bit or 32-bit"},
        {"cut id", tga({.id_length = 9}, pixel), "TGA data ended unexpectedly"},
        {"16-bit map", tga({.map_type = 1, .map_length = 1, .map_bits = 16}, Bytes(5, 0)), "TGA color maps must be 24-bit or 32-bit"},
        {"cut map", tga({.map_type = 1, .type = 1, .map_length = 4, .map_bits = 24, .depth = 8}, Bytes(5, 0)),
         "TGA data ended unexpectedly"},
        {"no map", tga({.type = 1, .depth = 8}, Bytes{0}), "Indexed TGA image is missing its color map"},
        {"map length 0", tga({.map_type = 1, .type = 1, .map_bits = 24, .depth = 8}, Bytes{0}),
         "Indexed TGA image is missing its color map"},
        {"indexed 24", tga({.map_type = 1, .type = 1, .map_length = 1, .map_bits = 24}, Bytes(6, 0)),
         "Indexed TGA images must be 8-bit"},
        {"gray 24", tga({.type = 3}, pixel), "Grayscale TGA images must be 8-bit"},
        {"truecolor 8", tga({.depth = 8}, Bytes{0}), "Truecolor TGA images must be 24-bit or 32-bit"},
        {"raw cut", tga({.width = 2}, pixel), "TGA data ended unexpectedly"},
        {"run cut inside its value", tga({.type = 10, .width = 2}, Bytes{0x81, 1, 2}), "TGA data ended unexpectedly"},
        {"index beyond the map", tga({.map_type = 1, .type = 1, .first = 16, .map_length = 4, .map_bits = 24, .depth = 8},
                                     Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}),
         "TGA pixel references a missing color map entry"},
        // Declared sizes are held to the cap and to what the packets can
        // give before anything is allocated.
        {"65535 squared", tga({.type = 10, .width = 65535, .height = 65535, .depth = 32}, Bytes(100000, 0xFF)),
         "TGA image is too large to open"},
        {"few packets", tga({.type = 10, .width = 16384, .height = 16384, .depth = 32}, Bytes(100000, 0xFF)),
         "TGA data ended unexpectedly"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { (void)DocumentIo::read(c.bytes); }), c.message) << c.what;
    }
    // 17 bytes are one short of a header.
    EXPECT_FALSE(DocumentIo::can_read(Bytes(17, 0)));
    // Probing looks at the header alone: a 16-bit file without any pixels is recognised as TGA,
    // although reading it is refused with a message of its own.
    EXPECT_TRUE(DocumentIo::can_read(tga({.depth = 16}, {})));
    EXPECT_FALSE(DocumentIo::can_read(tga({.type = 4}, {})));
}

TEST(TgaReader, PixelOrdersMapsAndRuns) {
    // 2 × 2, rows stored bottom first; with 0x30 right to left and top down.
    const Bytes rows = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    // Pixels 1 and 2 are stored first and so form the bottom row; 3 and 4 come out on top.
    EXPECT_EQ(read_rgba(tga({.width = 2, .height = 2}, rows)),
              (Rgba{2, 2, {3, 3, 3, 255, 4, 4, 4, 255, 1, 1, 1, 255, 2, 2, 2, 255}}));
    // Here the first stored row is the top one, but each row is mirrored: 1, 2 becomes 2, 1.
    EXPECT_EQ(read_rgba(tga({.width = 2, .height = 2, .descriptor = 0x30}, rows)),
              (Rgba{2, 2, {2, 2, 2, 255, 1, 1, 1, 255, 4, 4, 4, 255, 3, 3, 3, 255}}));

    // First entry index 16, four entries: 17 takes entry 1, 19 entry 3, 3
    // (below the first index) entry 3.
    const Bytes map = {0, 0, 10, 0, 0, 20, 0, 0, 30, 0, 0, 40};
    Bytes mapped = map;
    mapped.insert(mapped.end(), {17, 19, 3});
    const Document indexed =
        DocumentIo::read(tga({.map_type = 1, .type = 1, .first = 16, .map_length = 4, .map_bits = 24, .width = 3, .depth = 8,
                              .descriptor = 0x20},
                             mapped));
    EXPECT_EQ(rgba_of(indexed.layers()[0].pixels()), (Rgba{3, 1, {20, 0, 0, 255, 40, 0, 0, 255, 40, 0, 0, 255}}));
    ASSERT_TRUE(indexed.indexed_palette().has_value());
    // The palette holds the four stored entries, without padding for the 16 indexes before them.
    EXPECT_EQ(indexed.indexed_palette()->colors.size(), 4u);

    // All alpha 0: opaque with the notice; one alpha of 1 keeps them.
    std::vector<std::string> notices;
    // Pixels are stored blue, green, red, alpha, so 1, 2, 3 comes back as 3, 2, 1.
    const Document zero = DocumentIo::read(tga({.width = 2, .depth = 32}, Bytes{1, 2, 3, 0, 4, 5, 6, 0}), &notices);
    EXPECT_EQ(rgba_of(zero.layers()[0].pixels()), (Rgba{2, 1, {3, 2, 1, 255, 6, 5, 4, 255}}));
    EXPECT_EQ(notices, (std::vector<std::string>{"The TGA alpha channel was uniformly zero and was treated as opaque"}));
    // A single nonzero alpha marks the channel as real, so the first pixel keeps its alpha of 0.
    EXPECT_EQ(read_rgba(tga({.width = 2, .depth = 32}, Bytes{1, 2, 3, 0, 4, 5, 6, 1})),
              (Rgba{2, 1, {3, 2, 1, 0, 6, 5, 4, 1}}));

    // A last run longer than what remains, and a raw packet across the row
    // end, the surplus ignored.
    EXPECT_EQ(read_rgba(tga({.type = 10, .width = 2, .height = 2, .descriptor = 0x20}, Bytes{0x00, 1, 1, 1, 0x85, 9, 9, 9})),
              (Rgba{2, 2, {1, 1, 1, 255, 9, 9, 9, 255, 9, 9, 9, 255, 9, 9, 9, 255}}));
    // 0x02 announces three raw pixels, but the image needs two and the data holds just those two.
    // The packet is therefore measured by the pixels still wanted, not by its own count. In the
    // same way 0x85 above announces six equal pixels where three remain.
    EXPECT_EQ(read_rgba(tga({.type = 10, .width = 2, .descriptor = 0x20}, Bytes{0x02, 1, 1, 1, 2, 2, 2})),
              (Rgba{2, 1, {1, 1, 1, 255, 2, 2, 2, 255}}));
    // Bytes in memory bring no file name, so the layer gets the default name.
    EXPECT_EQ(DocumentIo::read(tga({}, Bytes{1, 2, 3})).layers()[0].name(), "Background");
}

TEST(TgaWriter, PacketsAndHeader) {
    // All channel values differ, so a swapped channel order cannot go unnoticed.
    const std::array<std::uint8_t, 4> a = {10, 20, 30, 40};
    const std::array<std::uint8_t, 4> b = {50, 60, 70, 80};
    // Builds a document one pixel high, so the expected packets can be written out by hand.
    const auto row = [](std::initializer_list<std::array<std::uint8_t, 4>> pixels) {
        Rgba image{static_cast<int>(pixels.size()), 1, {}};
        for (const auto& p : pixels) {
            image.pixels.insert(image.pixels.end(), p.begin(), p.end());
        }
        return test::document_of(image);
    };
    const Bytes aab = DocumentIo::write(row({a, a, b}));
    // Type 10, 3 × 1 pixels at 32 bits. The descriptor 0x28 combines the top-first bit 0x20 with 8
    // alpha bits.
    EXPECT_EQ(Bytes(aab.begin(), aab.begin() + 18), (Bytes{0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 0, 32, 0x28}));
    // 0x81 is a run of two, followed by a in blue, green, red, alpha order; 0x00 is a raw packet
    // with the single pixel b.
    EXPECT_EQ(Bytes(aab.begin() + 18, aab.end()), (Bytes{0x81, 30, 20, 10, 40, 0x00, 70, 60, 50, 80}));
    const Bytes abb = DocumentIo::write(row({a, b, b}));
    // With the pair at the end, the raw packet has to stop before the run begins.
    EXPECT_EQ(Bytes(abb.begin() + 18, abb.end()), (Bytes{0x00, 30, 20, 10, 40, 0x81, 70, 60, 50, 80}));
    const Bytes abab = DocumentIo::write(row({a, b, a, b}));
    // Without equal neighbours the four pixels share one raw packet, whose header is the count
    // minus one.
    EXPECT_EQ(abab[18], 0x03);
    Rgba equal{300, 1, {}};
    for (int i = 0; i < 300; ++i) {
        equal.pixels.insert(equal.pixels.end(), a.begin(), a.end());
    }
    const Bytes runs = DocumentIo::write(test::document_of(equal));
    // A run holds at most 128 pixels, so 300 become 128 + 128 + 44: three packets of one header
    // byte and four colour bytes.
    EXPECT_EQ(runs.size(), 18u + 3 * 5);
    // The last header is 0x80 + 43 = 0xAB for 44 pixels.
    EXPECT_EQ((Bytes{runs[18], runs[23], runs[28]}), (Bytes{0xFF, 0xFF, 0xAB}));

    EXPECT_EQ(error_of([&] { (void)DocumentIo::write(Document(0, 3, PixelFormat::rgba8())); }),
              "Cannot write an empty TGA image");
    // Width and height are 16-bit fields, so 70,000 cannot be stored.
    EXPECT_EQ(error_of([&] { (void)DocumentIo::write(Document(70000, 1, PixelFormat::rgba8())); }),
              "TGA images cannot exceed 65535 pixels per side");
    // The largest side is still accepted; index 13 is the high byte of the width.
    EXPECT_EQ(DocumentIo::write(test::document_of(Rgba{65535, 1, Bytes(65535 * 4, 0)}))[13], 0xFF);
}

TEST(TgaWriter, ImageMagickReadsOurFilesBack) {
    const test::ScratchFolder folder("velmor-tga-write");
    const Rgba picture = test::test_picture(131, 17, true);
    DocumentIo::write_file(test::document_of(picture), folder / "out.tga");
    // Reading back with a foreign program catches an error that our writer and reader might share,
    // which the next check alone would miss.
    EXPECT_EQ(magick_rgba(folder / "out.tga", 0, "-auto-orient"), test::flattened(picture));
    EXPECT_EQ(rgba_of(DocumentIo::read_file(folder / "out.tga").layers()[0].pixels()), test::flattened(picture));

    // Palette mode: type 1 with one 3-byte entry per colour.
    Document editing = test::document_of(Rgba{3, 1, {250, 0, 0, 255, 0, 0, 240, 255, 250, 0, 0, 255}});
    // The pixels are deliberately a little off, 250 and 240 where the palette has 255, so the
    // writer has to match them to palette colours.
    editing.palette_editing() = DocumentPaletteEditing{{{255, 0, 0}, {0, 0, 255}}, {}, 128, 0};
    DocumentIo::write_file(editing, folder / "palette.tga");
    const Bytes bytes = test::read_bytes(folder / "palette.tga");
    // Map type 1 and image type 1, two map entries of 24 bits, 8-bit pixels. The descriptor is the
    // top-first bit alone, as there is no alpha.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 18), (Bytes{0, 1, 1, 0, 0, 2, 0, 24, 0, 0, 0, 0, 3, 0, 1, 0, 8, 0x20}));
    // Red and blue as blue, green, red triples, then the indexes 0, 1, 0, uncompressed.
    EXPECT_EQ(Bytes(bytes.begin() + 18, bytes.end()), (Bytes{0, 0, 255, 255, 0, 0, 0, 1, 0}));
    EXPECT_EQ(magick_rgba(folder / "palette.tga", 0, "-auto-orient"), (Rgba{3, 1, {255, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255}}));
    const Document reread = DocumentIo::read_file(folder / "palette.tga");
    EXPECT_EQ(reread.indexed_palette()->colors, (std::vector<RgbColor>{{255, 0, 0}, {0, 0, 255}}));

    // An existing file that the refused write must leave untouched, so the size has to be checked
    // before the target is overwritten.
    test::write_bytes(folder / "kept.tga", Bytes{7});
    EXPECT_EQ(error_of([&] { DocumentIo::write_file(Document(70000, 1, PixelFormat::rgba8()), folder / "kept.tga"); }),
              "TGA images cannot exceed 65535 pixels per side");
    EXPECT_EQ(test::read_bytes(folder / "kept.tga"), Bytes{7});
    EXPECT_EQ(error_of([&] { (void)DocumentIo::read_file(folder / "none.tga"); }), "Could not open TGA file");
}

TEST(TgaRegistry, OpensAndSavesThroughTheRegistry) {
    // The extension is given in capitals.
    const FormatHandler* handler = builtin_format_registry().find_by_extension("TGA");
    ASSERT_NE(handler, nullptr);
    const FormatReadResult read = handler->read(tga({.width = 2, .depth = 32}, Bytes{1, 2, 3, 0, 4, 5, 6, 0}));
    // The one warning is the notice about the all-zero alpha channel, handed on through the
    // registry.
    EXPECT_EQ(read.warnings.size(), 1u);
    // The registry's writer produces type 10, run-length truecolour, for a document without a
    // palette.
    EXPECT_EQ(handler->write(read.document)[2], 10);
    // The header alone is enough for the probe; no pixel data follows it here.
    EXPECT_TRUE(handler->probe(tga({}, {})));
}

}  // namespace
}  // namespace velmor::tga
