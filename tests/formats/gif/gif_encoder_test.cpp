// Our GIF files decoded by ImageMagick (pixels) and described by gifsicle
// (frames, delays, loop count, tables, transparency); the frame-delay
// tokens of layer names.

#include "formats/gif/gif_encoder.h"
#include "formats/own_codec_test_support.h"

#include "core/model/document_palette.h"

#include <gtest/gtest.h>

#include <random>

namespace velmor::gif {
namespace {

using test::Bytes;
using test::error_of;
using test::magick_rgba;
using test::Rgba;
using test::run_command;
using test::shell_quoted;

// Builds the picture a decoder should produce. A transparent index keeps its palette colour and
// gets alpha 0; the default of -1 equals no 8-bit index, so the image is opaque. Indices must lie
// inside the palette, as the lookup is unchecked.
Rgba rgba_of_indices(int width, int height, const std::vector<RgbColor>& palette, const Bytes& indices,
                     int transparent = -1) {
    Rgba image{width, height, {}};
    for (const std::uint8_t index : indices) {
        const RgbColor c = palette[index];
        if (index == transparent) {
            image.pixels.insert(image.pixels.end(), {c.r, c.g, c.b, 0});
        } else {
            image.pixels.insert(image.pixels.end(), {c.r, c.g, c.b, 255});
        }
    }
    return image;
}

// The generator's sequence is fixed by the C++ standard, so a size and seed give the same palette
// on any platform. Colours may repeat.
std::vector<RgbColor> random_palette(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<RgbColor> palette(size);
    for (RgbColor& c : palette) {
        c = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
             static_cast<std::uint8_t>(random())};
    }
    return palette;
}

// Compares the complete output, so even a change that still yields a valid file shows up here.
TEST(GifEncoder, OneRedPixelIsThirtyFiveBytes) {
    const std::vector<RgbColor> red = {{255, 0, 0}};
    EXPECT_EQ(encode(1, 1, red, Bytes{0}, -1),
              (Bytes{0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0xF0, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00,
                     0x3B}));
    // Table sizes: 3 colours take 4 entries, 129 take 256.
    for (const auto& [colors, flags] : std::vector<std::pair<std::size_t, std::uint8_t>>{{2, 0xF0}, {3, 0xF1}, {129, 0xF7}}) {
        // The low three bits n of this flag byte announce a table of 2^(n+1) entries: 3 colours
        // give n = 1 for 4 entries, and 129 give n = 7 for 256.
        const Bytes bytes = encode(1, 1, random_palette(colors, 1), Bytes{0}, -1);
        EXPECT_EQ(bytes[10], flags) << colors;
    }
}

// Sizes straddling the dictionary's 4096 codes: noise fills it many times.
TEST(GifEncoder, ImageMagickDecodesEveryIndex) {
    const test::ScratchFolder folder("velmor-gif-still");
    struct Case {
        int width, height;
        std::size_t colors;
        int transparent;
    };
    const Case cases[] = {{1, 1, 1, -1}, {7, 3, 3, -1}, {301, 17, 256, 5}, {640, 480, 16, -1}, {97, 211, 129, 20}};
    for (const Case& c : cases) {
        // Seeded with the width, so a failing case can be repeated with the same noise.
        std::mt19937 random(static_cast<std::uint32_t>(c.width));
        Bytes indices(static_cast<std::size_t>(c.width * c.height));
        for (std::uint8_t& index : indices) {
            // The modulo keeps indices inside the palette, which both the encoder and
            // rgba_of_indices require.
            index = static_cast<std::uint8_t>(random() % c.colors);
        }
        const std::vector<RgbColor> palette = random_palette(c.colors, 3);
        const auto path = folder / "still.gif";
        test::write_bytes(path, encode(c.width, c.height, palette, indices, c.transparent));
        EXPECT_EQ(magick_rgba(path),
                  rgba_of_indices(c.width, c.height, palette, indices, c.transparent))
            << c.width;
        // Error output is merged into the text, so it appears in the failure message.
        const std::string info = run_command("/usr/bin/gifsicle --info " + shell_quoted(path) + " 2>&1").text;
        EXPECT_NE(info.find("1 image"), std::string::npos) << info;
        // Transparency must be reported exactly when an index was given, so an opaque image has to
        // come out without it.
        EXPECT_EQ(info.find("transparent") != std::string::npos, c.transparent >= 0) << info;
    }
    // In a still image a transparent index past the palette writes no
    // graphic control extension.
    const std::vector<RgbColor> sixteen = random_palette(16, 5);
    // A still image tolerates the stray index 20 and encodes as if it were opaque. Animations
    // refuse the same mistake, as the Refusals test shows.
    EXPECT_EQ(encode(2, 1, sixteen, Bytes{0, 1}, 20), encode(2, 1, sixteen, Bytes{0, 1}, -1));
}

// Writes three frames that differ in palette size, transparency and delay, then checks the
// structure through gifsicle and the pixels through ImageMagick.
TEST(GifEncoder, AnimationsCarryDelaysLocalTablesAndTheLoop) {
    const test::ScratchFolder folder("velmor-gif-animation");
    std::vector<GifFrame> frames;
    for (int i = 0; i < 3; ++i) {
        GifFrame frame;
        // The middle frame has 4 colours and the others 200, so table sizes differ; 200 colours
        // are reported as a 256-entry table.
        frame.palette = random_palette(i == 1 ? 4 : 200, static_cast<std::uint32_t>(i));
        frame.transparent_index = i == 2 ? 7 : -1;
        // Delays are in hundredths of a second: 50, 100 and 150 appear as 0.50s, 1.00s and 1.50s.
        frame.delay_cs = static_cast<std::uint16_t>(50 * (i + 1));
        std::mt19937 random(static_cast<std::uint32_t>(i));
        frame.indices.resize(40 * 30);
        for (std::uint8_t& index : frame.indices) {
            index = static_cast<std::uint8_t>(random() % frame.palette.size());
        }
        frames.push_back(frame);
    }
    const auto path = folder / "walk.gif";
    write_animation_file(40, 30, frames, path);
    const std::string info = run_command("/usr/bin/gifsicle --info " + shell_quoted(path) + " 2>&1").text;
    for (const char* expected : {"3 images", "logical screen 40x30", "global color table [256]", "loop forever",
                                 "+ image #0 40x30", "delay 0.50s", "local color table [4]", "delay 1.00s",
                                 "local color table [256]", "transparent 7", "delay 1.50s", "disposal background"}) {
        // Looks for the text anywhere in the report, so the order of the list above does not
        // matter.
        EXPECT_NE(info.find(expected), std::string::npos) << expected << "\n" << info;
    }
    const Bytes bytes = test::read_bytes(path);
    // The application name that marks the looping extension in a GIF file.
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("NETSCAPE2.0"), std::string::npos);
    for (int i = 0; i < 3; ++i) {
        // Extracts frame i into a file of its own so that it can be decoded like a still image. If
        // gifsicle fails, an empty picture is compared instead, and the frame is reported as a
        // mismatch.
        const Rgba decoded = run_command("/usr/bin/gifsicle -U " + shell_quoted(path) + " '#" + std::to_string(i) +
                                         "' > " + shell_quoted(folder / "frame.gif"))
                                         .status == 0
                                 ? magick_rgba(folder / "frame.gif")
                                 : Rgba{};
        EXPECT_EQ(decoded, rgba_of_indices(40, 30, frames[static_cast<std::size_t>(i)].palette,
                                                 frames[static_cast<std::size_t>(i)].indices,
                                                 frames[static_cast<std::size_t>(i)].transparent_index))
            << i;
    }
}

TEST(GifEncoder, Refusals) {
    const std::vector<RgbColor> two = {{0, 0, 0}, {255, 255, 255}};
    const std::vector<RgbColor> too_many(257);
    // Index 20 points past a palette of two. This frame is placed after a good one below, so the
    // error appears only if later frames are checked too.
    GifFrame bad_transparent{two, 20, 0, Bytes{0}};
    GifFrame good{two, -1, 0, Bytes{1}};
    // Cases with a wrong size or index are otherwise consistent: 65536 is one above the limit but
    // comes with 65536 indices, and index 2 is the first one past a palette of two.
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { (void)encode(0, 1, two, Bytes{}, -1); }, "GIF dimensions must be between 1 and 65535"},
        {[&] { (void)encode(65536, 1, two, Bytes(65536), -1); }, "GIF dimensions must be between 1 and 65535"},
        {[&] { (void)encode(1, 1, {}, Bytes{0}, -1); }, "GIF palettes must hold 1 to 256 colors"},
        {[&] { (void)encode(1, 1, too_many, Bytes{0}, -1); }, "GIF palettes must hold 1 to 256 colors"},
        {[&] { (void)encode(2, 1, two, Bytes{0}, -1); }, "GIF index data does not match the image dimensions"},
        {[&] { (void)encode(1, 1, two, Bytes{2}, -1); }, "GIF index references a missing palette color"},
        {[&] { (void)encode_animation(1, 1, {}); }, "GIF animations need at least one frame"},
        {[&] { (void)encode_animation(1, 1, std::vector<GifFrame>{good, bad_transparent}); },
         "GIF transparent index references a missing palette color"},
    };
    for (const auto& [call, message] : cases) {
        EXPECT_EQ(error_of(call), message);
    }
}

// Covers the two routes from document to file: without a palette the colours are quantised, and
// with palette editing they are mapped to the document's own colours.
TEST(GifWriter, DocumentsAreQuantisedOrMappedToTheirPalette) {
    const test::ScratchFolder folder("velmor-gif-document");
    // Asks for 40 colours, well within the 256 a GIF table can hold, so quantising must lose
    // nothing and the picture returns unchanged.
    const Rgba picture = test::few_color_picture(23, 11, 40);
    write_file(test::document_of(picture), folder / "flat.gif");
    EXPECT_EQ(magick_rgba(folder / "flat.gif"), picture);

    // Alpha below 128 becomes the transparent entry.
    const Rgba half{2, 1, {10, 20, 30, 127, 40, 50, 60, 128}};
    write_file(test::document_of(half), folder / "half.gif");
    // Alpha becomes all or nothing. At 127 the pixel turns transparent and loses its colour to the
    // black entry; at 128 it turns fully opaque and keeps its colour.
    EXPECT_EQ(magick_rgba(folder / "half.gif"), (Rgba{2, 1, {0, 0, 0, 0, 40, 50, 60, 255}}));

    Document editing = test::document_of(Rgba{2, 1, {250, 0, 0, 255, 0, 0, 240, 255}});
    // Neither pixel is in the palette: (250, 0, 0) moves to pure red and (0, 0, 240) to pure blue.
    // Quantising would have kept both as they were.
    editing.palette_editing() = DocumentPaletteEditing{{{255, 0, 0}, {0, 0, 255}}, {}, 128, 0};
    write_file(editing, folder / "palette.gif");
    EXPECT_EQ(magick_rgba(folder / "palette.gif"), (Rgba{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}}));
    EXPECT_EQ(error_of([&] { write_file(Document(0, 0, PixelFormat::rgba8()), folder / "empty.gif"); }),
              "Cannot flatten an empty document");
    // A refused document must not leave an empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "empty.gif"));
}

// The delay is the last word of a layer name, a decimal number directly followed by a lowercase s;
// trailing whitespace is ignored. At least one digit is needed, on either side of the point, so
// "3.s" and ".05s" count but ".s" does not.
TEST(GifDelayTokens, ParseStripAndFormat) {
    // Results are rounded to hundredths with halves going up (0.125 gives 13, 0.124 gives 12) and
    // capped at 65535: 700 seconds would be 70000. An overlong number is capped as well rather
    // than rejected.
    const std::pair<const char*, std::optional<std::uint16_t>> parsed[] = {
        {"Walk 0.5s", 50},   {"1s", 100},         {"Frame 3.s", 300},   {".05s", 5},       {"x 0.125s", 13},
        {"x 0.124s", 12},    {"x 700s", 65535},   {"x 10ms", {}},       {"x s", {}},       {"x 1.2.3s", {}},
        {"x 0.5S", {}},      {"1s  ", 100},       {"x .s", {}},         {"", {}},          {"  \t", {}},
        {"x\t2.25s", 225},   {"x 99999999999999999999s", 65535},         {"Walk", {}},
    };
    for (const auto& [name, cs] : parsed) {
        EXPECT_EQ(parse_layer_name_delay_cs(name), cs) << name;
    }
    // Stripping also removes the whitespace around the token, and a name that is only a token
    // becomes empty. A last word that does not parse, such as "1.2.3s", stays in place.
    const std::pair<const char*, const char*> stripped[] = {
        {"Walk 0.5s", "Walk"}, {"Walk  \t0.5s  ", "Walk"}, {"0.5s", ""}, {"Walk", "Walk"}, {"x 1.2.3s", "x 1.2.3s"}};
    for (const auto& [name, rest] : stripped) {
        EXPECT_EQ(strip_layer_name_delay_token(name), rest) << name;
    }
    // Trailing zeros and a bare point are dropped, so 50 gives "0.5s" and 6000 gives "60s", while
    // 5 keeps its leading zero as "0.05s".
    const std::pair<std::uint16_t, const char*> formatted[] = {
        {0, "0s"}, {50, "0.5s"}, {5, "0.05s"}, {125, "1.25s"}, {6000, "60s"}, {65535, "655.35s"}};
    for (const auto& [cs, token] : formatted) {
        EXPECT_EQ(format_delay_seconds_token(cs), token);
        // Formatting must lose nothing: parsing the token gives back the same count, up to the
        // largest 16-bit value.
        EXPECT_EQ(parse_layer_name_delay_cs(format_delay_seconds_token(cs)), cs);
    }
}

}  // namespace
}  // namespace velmor::gif
