// Images through the content interpreter: samples of every depth and
// colour space to RGBA, stencil masks in the fill colour, colour keys, soft
// and stencil transparency masks, codecs left encoded, size limits, inline
// images with abbreviated keys, and one image decoded on its own.

#include "core/color/cmyk_working_space.h"
#include "formats/pdf/pdf_interpreter_p.h"
#include "formats/own_codec_test_support.h"
#include "pdf_recording_sink.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

namespace velmor::pdf {
namespace {

using sample::run_with_resources;
using sample::stream_object;

using Pixels = std::vector<std::uint8_t>;
using velmor::test::Bytes;

// An image XObject of hex data in object 2, drawn with Do.
sample::ContentRun draw(const std::string& dictionary, const std::string& hex, std::vector<std::string> more = {},
                        const std::string& before = "", ContentOptions options = {}) {
    // Inserting at the front makes the image object 2 and numbers the entries of more from 3 on.
    // The closing > ends the hex data. more is a copy, so callers can pass the same list again.
    more.insert(more.begin(), stream_object("/Subtype /Image /Filter /ASCIIHexDecode " + dictionary, hex + ">"));
    // /Two is an indexed space with entry 0 red and entry 1 green. /M sets a soft mask whose group
    // is object 9, so a test that selects /M must supply an object with that number.
    return run_with_resources("<< /XObject << /Im 2 0 R >> /ColorSpace << /Two [/Indexed /DeviceRGB 1 <FF000000FF00>] >> "
                              "/ExtGState << /M << /SMask << /G 9 0 R >> >> >> >>",
                              before + " /Im Do", std::move(more), std::move(options));
}

TEST(PdfImages, SamplesExpandThroughTheirColourSpace) {
    // Samples scale by the maximum of their depth: 2-bit 60 is 01 10, giving 85 and 170, and 4-bit
    // 7 gives 7 x 17 = 119. Rows start on a byte, so 1-bit 8040 is white, black over black, white.
    // Indices past the table use its last entry, and missing bytes read as 0. A colour key clears
    // alpha and keeps the colour: 0A0B0C lies inside 0 to 16, while 11 hex is 17 and stays opaque.
    // Stencil data A0 starts 101, and its 0 bit is painted.
    const struct {
        std::string label;
        std::string dictionary;
        std::string hex;
        Pixels pixels;
    } cases[] = {
        {"8-bit gray", "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "00FF",
         {0, 0, 0, 255, 255, 255, 255, 255}},
        {"1-bit gray rows pad to bytes", "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1", "8040",
         {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"2-bit gray", "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 2", "60",
         {85, 85, 85, 255, 170, 170, 170, 255}},
        {"4-bit gray", "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 4", "F7",
         {255, 255, 255, 255, 119, 119, 119, 255}},
        {"16-bit RGB is big-endian", "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16",
         "FFFF00008000", {255, 0, 128, 255}},
        {"indexed 1 is green", "/Width 2 /Height 1 /ColorSpace /Two /BitsPerComponent 8", "0100",
         {0, 255, 0, 255, 255, 0, 0, 255}},
        {"indexed above hival", "/Width 1 /Height 1 /ColorSpace [/I /RGB 1 <FF000000FF00>] /BPC 8", "09",
         {0, 255, 0, 255}},
        {"a short table gives 0", "/Width 1 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <FF0000FF>] /BPC 8", "01",
         {255, 0, 0, 255}},
        {"lab is the grey of L*", "/Width 1 /Height 1 /ColorSpace [/Lab << >>] /BitsPerComponent 8", "80FF00",
         {128, 128, 128, 255}},
        {"two-component ICC is black", "/Width 1 /Height 1 /ColorSpace [/ICCBased 3 0 R] /BitsPerComponent 8",
         "FFFF", {0, 0, 0, 255}},
        {"truncated data reads zero", "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", "FFFFFF",
         {255, 255, 255, 255, 0, 0, 0, 255}},
        {"a colour key hides matching samples",
         "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 16 0 16 0 16]", "0A0B0C0A0B11",
         {10, 11, 12, 0, 10, 11, 17, 255}},
        {"Decode [1 0] inverts gray", "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0]",
         "00FF", {255, 255, 255, 255, 0, 0, 0, 255}},
        {"an indexed Decode range", "/Width 2 /Height 1 /ColorSpace /Two /BitsPerComponent 8 /Decode [0 1]", "01FF",
         {255, 0, 0, 255, 0, 255, 0, 255}},
        {"a Decode array too short is ignored", "/Width 1 /Height 1 /ColorSpace /DeviceGray /BPC 8 /D [1]", "00",
         {0, 0, 0, 255}},
        {"a stencil mask paints its 0 bits", "/Width 3 /Height 1 /ImageMask true", "A0",
         {0, 0, 255, 0, 0, 0, 255, 255, 0, 0, 255, 0}},
        {"Decode [1 0] paints the 1 bits", "/Width 3 /Height 1 /ImageMask true /Decode [1 0]", "A0",
         {0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 255, 255}},
    };
    for (const auto& c : cases) {
        // Object 3 is the two-component profile that one case refers to; the others ignore it. The
        // blue fill shows up as the colour of the stencil cases.
        const sample::ContentRun result =
            draw(c.dictionary, c.hex, {stream_object("/N 2", "")}, "0 0 1 rg");
        ASSERT_EQ(result.sink.images.size(), 1u) << c.label;
        const PlacedImage& image = result.sink.images[0];
        EXPECT_EQ(image.pixels, c.pixels) << c.label;
        EXPECT_EQ(image.encoding, 0) << c.label;
        EXPECT_EQ(image.stream.stream(), result.file->object({2, 0}).stream()) << c.label;
    }
}

// 8-bit RGB and one-component images map samples through tables; every
// sample value gives what the per-sample conversion gives.
TEST(PdfImages, SampleTablesAgreeWithTheConversion) {
    std::string hex;
    Pixels expected;
    // Red runs up, green runs down and blue steps by 7. As 7 and 256 share no factor, v x 7 mod
    // 256 meets each value once, so all three channels see the full range in one row; v = 37 gives
    // 259, hence 3.
    for (int v = 0; v < 256; ++v) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%02X%02X%02X", v, 255 - v, (v * 7) % 256);
        hex += digits;
        expected.insert(expected.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v),
                                         static_cast<std::uint8_t>((v * 7) % 256), 255});
    }
    EXPECT_EQ(draw("/Width 256 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", hex).sink.images.at(0).pixels,
              expected);
    // A Decode range: 0.2 + s x 0.6 / 255 for red, inverted green and blue.
    const sample::ContentRun ranged = draw(
        "/Width 256 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [0.2 0.8 1 0 1 0]", hex);
    const Pixels& pixels = ranged.sink.images.at(0).pixels;
    for (int v = 0; v < 256; ++v) {
        // Decode maps a sample s to min + s x (max - min) / 255, with a negative step for [1 0].
        // At v = 0 the samples are 0, 255 and 0, which give 0.2, 0 and 1. The comparison below has
        // no tolerance.
        const double down = (0.0 - 1.0) / 255;
        const RgbColor want =
            to_rgb_color(0.2 + v * ((0.8 - 0.2) / 255), 1 + (255 - v) * down, 1 + ((v * 7) % 256) * down);
        ASSERT_EQ((RgbColor{pixels[v * 4], pixels[v * 4 + 1], pixels[v * 4 + 2]}), want) << v;
    }
}

// A stencil has no colours of its own, so the sink must receive the fill set before Do, the matrix
// from cm (a is 10, f is 6) and, with nothing else set, full opacity and an empty clip.
TEST(PdfImages, StencilsCarryTheFillPaintAndPlacement) {
    const sample::ContentRun result =
        draw("/Width 1 /Height 1 /ImageMask true", "00", {}, "10 0 0 20 5 6 cm 0 1 0 rg");
    ASSERT_EQ(result.sink.images.size(), 1u);
    const PlacedImage& image = result.sink.images[0];
    EXPECT_TRUE(image.stencil);
    EXPECT_EQ(image.paint.color, (RgbColor{0, 255, 0}));
    EXPECT_EQ(image.matrix.a, 10);
    EXPECT_EQ(image.matrix.f, 6);
    EXPECT_DOUBLE_EQ(image.opacity, 1);
    EXPECT_TRUE(image.clip.subpaths.empty());
}

TEST(PdfImages, CmykImagesUseTheWorkingSpace) {
    const std::shared_ptr<const CmykWorkingSpace> space = working_cmyk_space();
    const sample::ContentRun result =
        draw("/Width 2 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8 /Mask [0 0 0 0 0 0 0 0]",
             "00000000FF000000");
    ASSERT_EQ(result.sink.images.size(), 1u);
    const Pixels& pixels = result.sink.images[0].pixels;
    // The second pixel is FF 00 00 00: the first ink, cyan, at 100 percent and the others at 0.
    // rgb_from_cmyk takes percentages, and the checks allow a difference of one level.
    const RgbColor magenta = space->rgb_from_cmyk({100, 0, 0, 0});
    // With a profile the row goes through one transform, and the key is not applied.
    EXPECT_EQ(pixels[3], space->has_profile() ? 255 : 0);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_NEAR(pixels[4], magenta.r, 1);
    EXPECT_NEAR(pixels[5], magenta.g, 1);
    EXPECT_NEAR(pixels[6], magenta.b, 1);

    // Inverted inks go through the per-pixel conversion.
    const sample::ContentRun inverted =
        draw("/Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8 /Decode [1 0 1 0 1 0 1 0]", "FFFFFFFF");
    const RgbColor paper = space->rgb_from_cmyk({0, 0, 0, 0});
    EXPECT_EQ(inverted.sink.images.at(0).pixels, (Pixels{paper.r, paper.g, paper.b, 255}));
}

TEST(PdfImages, EmbeddedCmykProfilesConvertWholeRows) {
    // Ghostscript's CMYK profile, embedded as the image's ICC space.
    const Bytes profile = velmor::test::read_bytes("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    ASSERT_FALSE(profile.empty());
    // The reference space is built directly from the same profile bytes, so its colours can be
    // compared with those of the /ICCBased image.
    const std::shared_ptr<const CmykWorkingSpace> space =
        CmykWorkingSpace::from_icc_profile(Bytes(profile), RenderingIntent::relative_colorimetric, true);
    ASSERT_TRUE(space && space->has_profile());
    const sample::ContentRun result =
        draw("/Width 2 /Height 1 /ColorSpace [/ICCBased 3 0 R] /BitsPerComponent 8 /Mask [0 0 0 0 0 0 0 0]",
             "000000003399CC40", {stream_object("/N 4", std::string(profile.begin(), profile.end()))});
    ASSERT_EQ(result.sink.images.size(), 1u);
    const Pixels& pixels = result.sink.images[0].pixels;
    const RgbColor paper = space->rgb_from_cmyk({0, 0, 0, 0});
    // These are the second pixel's bytes as percentages of 255: 33 hex is 51, or 20 percent; 99 is
    // 153, or 60; CC is 204, or 80; and 40 is 64, or 25.098.
    const RgbColor ink = space->rgb_from_cmyk({20, 60, 80, 25.098});
    // One transform for the row; the colour key does not apply on this path.
    EXPECT_EQ(pixels[3], 255);
    EXPECT_NEAR(pixels[0], paper.r, 2);
    EXPECT_NEAR(pixels[1], paper.g, 2);
    EXPECT_NEAR(pixels[2], paper.b, 2);
    EXPECT_NEAR(pixels[4], ink.r, 2);
    EXPECT_NEAR(pixels[5], ink.g, 2);
    EXPECT_NEAR(pixels[6], ink.b, 2);
}

TEST(PdfImages, TransparencyMasksStretchOverTheImage) {
    // A 1 x 2 soft mask over a 2 x 2 image; a DCT mask; a stencil mask.
    const std::vector<std::string> masks = {
        stream_object("/Width 1 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /ASCIIHexDecode",
                      "4080>"),
        stream_object("/Width 1 /Height 1 /Filter /DCTDecode", "\xFF\xD8\xFF\xD9"),
        stream_object("/Width 2 /Height 1 /ImageMask true /Filter /ASCIIHexDecode", "40>"),
    };
    const std::string rgb = "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 ";
    const std::string data = "FF0000FF0000FF0000FF0000";
    const sample::ContentRun soft = draw(rgb + "/SMask 3 0 R", data, masks);
    ASSERT_EQ(soft.sink.images.size(), 1u);
    const Pixels& pixels = soft.sink.images[0].pixels;
    // Alpha is the fourth byte of each pixel. The mask's first row, 40, covers both pixels of the
    // top image row and 80 both of the bottom one, so the single column is stretched sideways.
    EXPECT_EQ((Pixels{pixels[3], pixels[7], pixels[11], pixels[15]}), (Pixels{0x40, 0x40, 0x80, 0x80}));

    const sample::ContentRun dct = draw(rgb + "/SMask 4 0 R", data, masks);
    // The mask data is just the JPEG start and end markers. The image is kept with full alpha and
    // one notice instead of being dropped.
    EXPECT_EQ(dct.sink.images[0].pixels[3], 255);
    EXPECT_EQ(dct.sink.notices, std::vector<std::string>{"A PDF image's transparency mask used a codec Velmor could "
                                                          "not decode; the image imported opaque."});

    const sample::ContentRun stencil = draw(rgb + "/Mask 5 0 R", data, masks);
    const Pixels& stenciled = stencil.sink.images[0].pixels;
    // 40 hex starts with the bits 0 and 1. The 0 bit shows its pixel, the 1 bit hides it, and the
    // single mask row serves both image rows.
    EXPECT_EQ((Pixels{stenciled[3], stenciled[7], stenciled[11], stenciled[15]}), (Pixels{255, 0, 255, 0}));
}

TEST(PdfImages, LimitsAndUndecodableImages) {
    // With decoding off, an image of 80 million pixels can be placed without filling its pixels,
    // yet the size limit still applies: 10000 x 8000 is accepted, and one more row, 80,010,000
    // pixels, is refused.
    ContentOptions probe;
    probe.decode_images = false;
    const sample::ContentRun large =
        draw("/Width 10000 /Height 8001 /ColorSpace /DeviceGray /BitsPerComponent 8", "00", {}, "", probe);
    EXPECT_TRUE(large.sink.images.empty());
    EXPECT_EQ(large.sink.notices, std::vector<std::string>{"A PDF image was too large to import and was skipped."});
    const sample::ContentRun placed =
        draw("/Width 10000 /Height 8000 /ColorSpace /DeviceGray /BitsPerComponent 8", "00", {}, "", probe);
    ASSERT_EQ(placed.sink.images.size(), 1u);
    EXPECT_TRUE(placed.sink.images[0].pixels.empty());

    const char* kUndecodable = "A PDF image used a colour format Velmor could not decode and was skipped.";
    // An unusable space, a depth of 3 bits and an unknown space name must each give one notice and
    // no image.
    for (const std::string dictionary : {"/Width 1 /Height 1 /ColorSpace /Pattern /BitsPerComponent 8",
                                         "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 3",
                                         "/Width 1 /Height 1 /ColorSpace /Nowhere /BitsPerComponent 8"}) {
        const sample::ContentRun result = draw(dictionary, "00");
        EXPECT_TRUE(result.sink.images.empty()) << dictionary;
        EXPECT_EQ(result.sink.notices, std::vector<std::string>{kUndecodable}) << dictionary;
    }
    EXPECT_TRUE(draw("/Width 0 /Height 1", "00").sink.events.empty());
    EXPECT_TRUE(draw("/Width 1 /Height 1 /ColorSpace /DeviceGray", "").sink.events.empty());
}

TEST(PdfImages, CodecDataIsHandedOnEncoded) {
    // Markers around plain text, not a decodable picture: the bytes have to arrive unchanged in
    // encoded, with pixels left empty.
    const std::string jpeg = "\xFF\xD8\xFF\xE0 jpeg \xFF\xD9";
    const std::vector<std::string> objects = {
        "<< /XObject << /Im 2 0 R >> >>",
        stream_object("/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                      "/Filter /DCTDecode /SMask 3 0 R",
                      jpeg),
        stream_object("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /ASCIIHexDecode",
                      "80>"),
    };
    const sample::ContentRun result = run_with_resources(objects[0], "/Im Do", {objects[1], objects[2]});
    ASSERT_EQ(result.sink.images.size(), 1u);
    EXPECT_EQ(result.sink.images[0].encoding, 7);
    EXPECT_EQ(result.sink.images[0].encoded, sample::bytes_of(jpeg));
    EXPECT_TRUE(result.sink.images[0].pixels.empty());

    // Decoding a single image returns the mask separately in alpha, because encoded data has no
    // pixels yet to hold it. The 1 x 1 mask value 80 is spread over both pixels of the 2 x 1
    // image.
    const DecodedImage decoded = decode_image_xobject(*result.file, result.file->object({2, 0}), Object());
    EXPECT_EQ(decoded.image.encoding, 7);
    EXPECT_EQ(decoded.alpha, (Pixels{0x80, 0x80}));
    EXPECT_TRUE(decoded.notices.empty());

    ContentOptions probe;
    probe.decode_images = false;
    const sample::ContentRun probed = run_with_resources(objects[0], "/Im Do", {objects[1], objects[2]}, probe);
    ASSERT_EQ(probed.sink.images.size(), 1u);
    EXPECT_EQ(probed.sink.images[0].encoding, 7);
    EXPECT_TRUE(probed.sink.images[0].encoded.empty());

    // An object that holds no image gives a result of width 0 instead of an exception.
    EXPECT_EQ(decode_image_xobject(*result.file, Object(), Object()).image.width, 0);
}

TEST(PdfImages, ImagesFollowTheSoftMaskUnlessTheyHaveTheirOwn) {
    const std::vector<std::string> objects = {
        stream_object("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /ASCIIHexDecode",
                      "80>"),
    };
    // Object 9 is the mask group; fill the numbers up to it.
    std::vector<std::string> more = {objects[0], "null", "null", "null", "null", "null",
                                     stream_object("/Subtype /Form /BBox [0 0 1 1]", "")};
    // The mask of the graphics state opens before the image and closes after it. An image with its
    // own /SMask replaces that mask, so the second run has no mask events.
    const sample::ContentRun plain = draw("/Width 1 /Height 1 /ColorSpace /DeviceGray", "00", more, "/M gs");
    EXPECT_EQ(plain.sink.events, (std::vector<std::string>{"mask+", "image", "mask-"}));
    const sample::ContentRun own = draw("/Width 1 /Height 1 /ColorSpace /DeviceGray /SMask 3 0 R", "00", more, "/M gs");
    EXPECT_EQ(own.sink.events, std::vector<std::string>{"image"});
    // Inline images come under whatever mask is open: none before the first drawing.
    const sample::ContentRun inline_first =
        draw("/Width 1 /Height 1 /ColorSpace /DeviceGray", "00", more, "/M gs BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI");
    // The inline image runs after /M is selected but before a mask has opened; the Do that draw
    // appends then opens and closes it around the second image.
    EXPECT_EQ(inline_first.sink.events, (std::vector<std::string>{"image", "mask+", "image", "mask-"}));
}

TEST(PdfImages, InlineImagesReadTheirDictionaryAndData) {
    // No image gives empty pixels, which is how the skipped cases below are recognised.
    const auto inline_pixels = [](const std::string& content) {
        const sample::ContentRun result =
            run_with_resources("<< /ColorSpace << /Two [/Indexed /DeviceRGB 1 <FF000000FF00>] >> >>", content);
        return result.sink.images.empty() ? Pixels{} : result.sink.images[0].pixels;
    };
    EXPECT_EQ(inline_pixels("BI /W 2 /H 1 /CS /RGB /BPC 8 ID \x01\x02\x03\x04\x05\x06\nEI"),
              (Pixels{1, 2, 3, 255, 4, 5, 6, 255}));
    // With /W given twice the first value holds: one pixel, the letter A as 65, and B is left
    // over.
    EXPECT_EQ(inline_pixels("BI /W 1 /W 2 /H 1 /CS /G /BPC 8 ID AB EI"), (Pixels{65, 65, 65, 255}));
    // EI not after white space is data.
    EXPECT_EQ(inline_pixels("BI /W 3 /H 1 /CS /G /BPC 8 ID xEI EI"), (Pixels{'x', 'x', 'x', 255, 'E', 'E', 'E', 255,
                                                                             'I', 'I', 'I', 255}));
    // /AHx is the short name of ASCIIHexDecode, and /Two is looked up in the resources; indices 1
    // and 0 give green and red.
    EXPECT_EQ(inline_pixels("BI /W 2 /H 1 /CS /Two /BPC 8 /F /AHx ID 0100> EI"), (Pixels{0, 255, 0, 255, 255, 0, 0, 255}));
    // The inverted Decode paints 1 bits: 80 hex starts 1 0, so the first pixel is opaque and the
    // second clear, both in the green fill.
    EXPECT_EQ(inline_pixels("0 1 0 rg BI /W 2 /H 1 /IM true /D [1 0] ID \x80 EI"), (Pixels{0, 255, 0, 255, 0, 255, 0, 0}));
    // 90000 x 1000 is 90 million pixels, so the size limit applies to inline images as well.
    EXPECT_TRUE(inline_pixels("BI /W 90000 /H 1000 /CS /G ID \x80 EI").empty());
    EXPECT_TRUE(inline_pixels("BI /W 1 /H 1 /CS /Nowhere ID \x80 EI").empty());

    // The run goes on after the image; an image without ID ends the content.
    const sample::ContentRun after =
        run_with_resources("<< >>", "BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI 0 0 m 1 1 l S BI /W 1");
    EXPECT_EQ(after.sink.events, (std::vector<std::string>{"image", "path"}));
}

}  // namespace
}  // namespace velmor::pdf
