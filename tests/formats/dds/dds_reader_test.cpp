/*
 * Tests reading DDS textures, from header checks and format resolution to decoded pixels, layers,
 * warnings and the reader's registration. Most inputs are built in memory: a test changes a few
 * values in Fields, dds() turns them into file bytes, and parse_header, resolve_source_format or
 * read_dds consumes the result. failure_of turns a thrown error into its text, so the exact
 * sentences can be compared, and pixels_of extracts a layer's raw bytes. One test instead lets
 * ImageMagick write the files and compares both decoders, which needs /usr/bin/convert. The
 * expected numbers are mostly worked out by hand from the block and pixel layouts.
 */
#include "formats/dds/dds_blocks.h"
#include "formats/dds/dds_codec.h"

#include "formats/builtin_formats.h"
#include "formats/jxr.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace velmor::dds {
namespace {

using test::Bytes;

// Header values for dds(). The defaults describe a valid 4 × 4 DXT1 texture, which is a single
// 8-byte block, so a test sets only what it wants to differ.
struct Fields {
    std::uint32_t width = 4;
    std::uint32_t height = 4;
    std::uint32_t depth = 0;
    std::uint32_t mips = 0;
    std::uint32_t pf_flags = kPixelFourCc;
    std::string four_cc = "DXT1";
    std::uint32_t four_cc_number = 0;  // used when non-zero
    std::uint32_t bits = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    std::uint32_t caps2 = 0;
    // Switches on the 20-byte extension. The fields below it are written only then, and four_cc
    // and four_cc_number are ignored.
    bool dx10 = false;
    std::uint32_t dxgi = 71;
    std::uint32_t dimension = 3;
    std::uint32_t misc = 0;
    std::uint32_t array = 1;
    std::uint32_t misc2 = 0;
};

// Stores the value least significant byte first, as DDS files do: 0x1007 becomes 07 10 00 00.
// Nothing checks the range, so the buffer must already reach at + 4.
void put(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// A header, then `data`.
Bytes dds(const Fields& f, const Bytes& data = {}) {
    // 128 bytes are the signature and header, and the extension brings them to 148. The buffer
    // starts zeroed, so fields not written below read as 0. Offsets count from the start of the
    // file, signature included.
    Bytes bytes(f.dx10 ? 148 : 128, 0);
    std::memcpy(bytes.data(), "DDS ", 4);
    put(bytes, 4, 124);
    put(bytes, 8, 0x1007);
    put(bytes, 12, f.height);
    put(bytes, 16, f.width);
    put(bytes, 24, f.depth);
    put(bytes, 28, f.mips);
    put(bytes, 76, 32);
    put(bytes, 80, f.pf_flags);
    // The extension wins over a numeric code, and a numeric code over the text. With an empty text
    // the four bytes stay 0, and a text shorter than four is padded with zeros.
    if (f.dx10) {
        std::memcpy(bytes.data() + 84, "DX10", 4);
    } else if (f.four_cc_number != 0) {
        put(bytes, 84, f.four_cc_number);
    } else if (!f.four_cc.empty()) {
        std::memcpy(bytes.data() + 84, f.four_cc.data(), std::min<std::size_t>(4, f.four_cc.size()));
    }
    put(bytes, 88, f.bits);
    for (int i = 0; i < 4; ++i) {
        put(bytes, 92 + static_cast<std::size_t>(i) * 4, f.masks[i]);
    }
    put(bytes, 108, 0x1000);
    put(bytes, 112, f.caps2);
    if (f.dx10) {
        put(bytes, 128, f.dxgi);
        put(bytes, 132, f.dimension);
        put(bytes, 136, f.misc);
        put(bytes, 140, f.array);
        put(bytes, 144, f.misc2);
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// Describes an uncompressed pixel by its channel masks. The code text is cleared because the
// default "DXT1" would otherwise still be written into the header. The size stays 4 × 4 unless the
// caller changes it.
Fields masked_fields(std::uint32_t flags, std::uint32_t bits, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                     std::uint32_t a) {
    Fields f;
    f.pf_flags = flags;
    f.four_cc.clear();
    f.bits = bits;
    f.masks[0] = r;
    f.masks[1] = g;
    f.masks[2] = b;
    f.masks[3] = a;
    return f;
}

// Only std::runtime_error is caught. Another exception type leaves this function and fails the
// test, and a run that throws nothing returns a text that matches no expected sentence.
std::string failure_of(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no failure)";
}

// Copies the layer's bytes, three or four per pixel depending on the format the reader chose, so
// comparing with a whole buffer also checks the channel count.
Bytes pixels_of(const Document& document, std::size_t layer = 0) {
    const auto data = document.layers()[layer].pixels().data();
    return Bytes(data.begin(), data.end());
}

TEST(DdsHeader, ChecksComeInOrderWithTheirSentences) {
    const std::string truncated = "DDS texture is truncated: the header is incomplete";
    Bytes short_file = dds(Fields{});
    // One byte less than the 128 that a plain header needs.
    short_file.resize(127);
    Fields dx10;
    dx10.dx10 = true;
    Bytes short_dx10 = dds(dx10);
    // Long enough for the plain header but not for the 148 bytes needed once the FourCC says DX10,
    // so the length has to be checked a second time.
    short_dx10.resize(140);
    Bytes bad_size = dds(Fields{});
    put(bad_size, 4, 100);
    Bytes bad_pf = dds(Fields{});
    put(bad_pf, 76, 24);
    Fields wide;
    wide.width = 16385;
    Fields dimension = dx10;
    dimension.dimension = 5;
    Fields big_array = dx10;
    big_array.array = 2049;
    Fields mips;
    mips.mips = 16;
    Fields deep;
    deep.caps2 = kCaps2Volume;
    deep.depth = 2049;
    // Each image is 8192 × 8192, or 67108864 pixels. Five of them exceed the total limit, while
    // four, 268435456 pixels, are accepted further down.
    Fields many = dx10;
    many.width = many.height = 8192;
    many.array = 5;
    struct Case {
        Bytes bytes;
        std::string message;
    };
    const Case cases[] = {
        {Bytes{'D', 'D', 'S'}, "Not a DDS texture: the 'DDS ' signature is missing"},
        {Bytes{'D', 'D', 'S', ' ', 124}, truncated},
        {short_file, truncated},
        {short_dx10, truncated},
        {bad_size, "DDS header has an unexpected size"},
        {bad_pf, "DDS pixel format block has an unexpected size"},
        {dds(wide), "DDS texture has an invalid size (16385x4)"},
        {dds(dimension), "DDS texture has an unknown resource dimension"},
        {dds(big_array), "DDS texture array size 2049 is out of range"},
        {dds(mips), "DDS texture claims 16 mip levels"},
        {dds(deep), "DDS volume texture depth 2049 is out of range"},
        {dds(many), "DDS texture holds too many pixels across its 5 images"},
    };
    // The inputs carry no pixel data, so parse_header has to judge by the header alone. The
    // signature comes before the length: three bytes fail on the signature, five with a good
    // signature count as truncated.
    for (const Case& c : cases) {
        EXPECT_EQ(failure_of([&] { (void)parse_header(c.bytes); }), c.message) << c.message;
    }
    // Limits that pass.
    Fields edge;
    // 16384 is 2 to the power of 14, so a full chain has 15 levels. One more in either value is
    // refused above.
    edge.width = 16384;
    edge.mips = 15;
    EXPECT_EQ(parse_header(dds(edge)).mip_map_count, 15u);
    // A mip count of 0 in the file means that only the main image exists, so it is reported as 1.
    EXPECT_EQ(parse_header(dds(Fields{})).mip_map_count, 1u);
    many.array = 4;
    EXPECT_EQ(image_count(parse_header(dds(many))), 4u);
    // A one-dimensional texture may leave its height at 0, and it is then read as one row.
    Fields one_d = dx10;
    one_d.dimension = 2;
    one_d.height = 0;
    EXPECT_EQ(parse_header(dds(one_d)).height, 1u);
    // "DX10" without the FourCC flag is no extension.
    Fields not_dx10 = masked_fields(kPixelRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    Bytes plain = dds(not_dx10);
    std::memcpy(plain.data() + 84, "DX10", 4);
    EXPECT_FALSE(parse_header(plain).dx10.has_value());
}

TEST(DdsHeader, ImageCountsAndLayouts) {
    Fields faces;
    // Two face bits are set beside the cubemap bit, so two images are counted. With no face bit at
    // all, as below, the cubemap counts as complete with six.
    faces.caps2 = kCaps2Cubemap | 0x400 | 0x8000;
    EXPECT_EQ(image_count(parse_header(dds(faces))), 2u);
    faces.caps2 = kCaps2Cubemap;
    EXPECT_EQ(image_count(parse_header(dds(faces))), 6u);
    EXPECT_EQ(texture_layout(parse_header(dds(faces))), TextureLayout::cube);
    Fields cube_array;
    cube_array.dx10 = true;
    cube_array.misc = 4;
    // The array size counts whole cubes here: 3 cubes of 6 faces make 18 images.
    cube_array.array = 3;
    const Header header = parse_header(dds(cube_array));
    EXPECT_EQ(image_count(header), 18u);
    EXPECT_EQ(texture_layout(header), TextureLayout::cube);
    Fields dxt2;
    dxt2.four_cc = "DXT2";
    EXPECT_EQ(alpha_mode(parse_header(dds(dxt2))), AlphaMode::premultiplied);
}

TEST(DdsHeader, SourceFormatsAreResolvedAndNamed) {
    // Goes through real header bytes instead of a hand-made Header, so parsing and resolving are
    // tested together.
    const auto resolve = [](const Fields& f) { return resolve_source_format(parse_header(dds(f))); };
    Fields d3d;
    d3d.four_cc_number = 111;
    EXPECT_EQ(failure_of([&] { (void)resolve(d3d); }), "Unsupported DDS pixel format: D3D format 111");
    Fields etc;
    etc.four_cc = "ETC1";
    EXPECT_EQ(failure_of([&] { (void)resolve(etc); }), "Unsupported DDS pixel format 'ETC1'");
    // The length is given explicitly because a plain literal would end at the zero byte. In the
    // message, that byte appears as a question mark.
    etc.four_cc = std::string("AB\0D", 4);
    EXPECT_EQ(failure_of([&] { (void)resolve(etc); }), "Unsupported DDS pixel format 'AB?D'");
    Fields dxgi;
    dxgi.dx10 = true;
    dxgi.dxgi = 116;
    EXPECT_EQ(failure_of([&] { (void)resolve(dxgi); }), "Unsupported DDS pixel format: DXGI format 116");
    for (const auto& [flags, message] :
         {std::pair{kPixelPalette8, "Palettized DDS textures are not supported"},
          std::pair{kPixelYuv, "YUV DDS textures are not supported"},
          std::pair{kPixelBumpDuDv, "Bump-map (signed) DDS textures are not supported"}}) {
        EXPECT_EQ(failure_of([&] { (void)resolve(masked_fields(flags, 16, 0xFF, 0, 0, 0)); }), message);
    }
    // The mask checks differ in what they refuse: an unsupported pixel size, masks that are all 0,
    // and a 17-bit wide channel even though the pixel has 32 bits.
    EXPECT_EQ(failure_of([&] { (void)resolve(masked_fields(kPixelRgb, 12, 0xF, 0, 0, 0)); }),
              "Unsupported DDS pixel format: 12 bits per pixel with bit masks");
    EXPECT_EQ(failure_of([&] { (void)resolve(masked_fields(kPixelRgb, 16, 0, 0, 0, 0)); }),
              "DDS pixel format has no colour or alpha channel masks");
    EXPECT_EQ(failure_of([&] { (void)resolve(masked_fields(kPixelRgb, 32, 0x1FFFF, 0, 0, 0)); }),
              "DDS pixel format bit masks do not fit the pixel size");

    struct Case {
        Fields fields;
        std::string name;
        bool alpha;
        std::uint32_t r_mask;
    };
    // Names and masks follow the flags as well as the stored masks. The 8-bit luminance case gives
    // a mask outside its one byte and still resolves to 0xFF, and alpha-only works with no masks
    // at all. The same 32-bit colour layout is X8 or A8 depending on the alpha flag and mask.
    const Case cases[] = {
        {masked_fields(kPixelLuminance, 8, 0xFF00, 0, 0, 0), "L8", false, 0xFF},
        {masked_fields(kPixelRgb, 16, 0xF800, 0x7E0, 0x1F, 0), "R5G6B5", false, 0xF800},
        {masked_fields(kPixelLuminance | kPixelAlphaPixels, 16, 0xFF, 0, 0, 0xFF00), "A8L8", true, 0xFF},
        {masked_fields(kPixelAlpha, 8, 0, 0, 0, 0), "A8", true, 0},
        {masked_fields(kPixelRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0), "X8R8G8B8", false, 0xFF0000},
        {masked_fields(kPixelRgb | kPixelAlphaPixels, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), "A8R8G8B8", true,
         0xFF0000},
    };
    for (const Case& c : cases) {
        const SourceFormat format = resolve(c.fields);
        EXPECT_EQ(format.name, c.name);
        EXPECT_EQ(format.has_alpha, c.alpha) << c.name;
        EXPECT_EQ(format.pixel_format.r_mask, c.r_mask) << c.name;
    }
}

TEST(DdsHeader, SizesTokensAndMipCounts) {
    SourceFormat bc1;
    bc1.kind = SourceKind::bc1;
    EXPECT_EQ(image_byte_size(bc1, 5, 3), 16u);
    // 8 × 8 is four blocks, 32 bytes. The levels of 4, 2 and 1 pixels each still take one block of
    // 8.
    EXPECT_EQ(mip_chain_byte_size(bc1, 8, 8, 4), 32u + 8 + 8 + 8);
    EXPECT_EQ(mip_chain_byte_size(bc1, 8, 8, 0), 0u);
    // The longer side sets the count: 256 halves eight times before it reaches 1, which makes nine
    // levels.
    EXPECT_EQ(mip_count_for(256, 64), 9);
    EXPECT_EQ(mip_count_for(1, 1), 1);
    EXPECT_EQ(compression_token(Compression::automatic), "auto");
    // 9 lies outside the enumeration and falls back to the automatic token. In the other
    // direction, tokens are matched with their case, while file extensions are not.
    EXPECT_EQ(compression_token(static_cast<Compression>(9)), "auto");
    EXPECT_EQ(compression_from_token("bc7"), Compression::bc7);
    EXPECT_FALSE(compression_from_token("BC1").has_value());
    EXPECT_TRUE(is_dds_extension(".DDS"));
    // sniff needs the full 128 header bytes, so 127 with a good signature are not enough.
    Bytes short_file = dds(Fields{});
    short_file.pop_back();
    EXPECT_FALSE(sniff(short_file));
    EXPECT_TRUE(sniff(dds(Fields{})));
}

TEST(DdsReader, FilesOfImageMagickReadAsItDecodesThem) {
    const test::ScratchFolder folder("velmor-dds-magick");
    const test::Rgba picture = test::test_picture(13, 6, true);
    test::write_pam(folder / "src.pam", picture);
    // Only the mipmap case uses this picture, whose sides are powers of two. The others use 13 ×
    // 6, where the last blocks of each row and column are only partly covered.
    test::write_pam(folder / "square.pam", test::test_picture(16, 8, true));
    struct Case {
        const char* name;
        const char* options;
        const char* compression;
        const char* source;
        int tolerance;
    };
    for (const Case& c : {Case{"dxt1", "-alpha off -define dds:compression=dxt1", "bc1", "DXT1", 1},
                          Case{"dxt5", "-define dds:compression=dxt5", "bc3", "DXT5", 1},
                          Case{"none", "-define dds:compression=none", "uncompressed", "A8R8G8B8", 0},
                          Case{"mips", "-define dds:compression=dxt5 -define dds:mipmaps=3", "bc3", "DXT5", 1}}) {
        const auto file = folder / (std::string(c.name) + ".dds");
        const bool mips = std::string(c.name) == "mips";
        // ASSERT leaves the whole test, so if convert is missing or fails, the remaining cases do
        // not run either.
        ASSERT_EQ(test::run_command("/usr/bin/convert " + test::shell_quoted(folder / (mips ? "square.pam" : "src.pam")) +
                                    " " + c.options +
                                    " " + test::shell_quoted(file))
                      .status,
                  0);
        const FormatReadResult result = read_dds_file(file);
        const Document& document = result.document;
        ASSERT_EQ(document.layers().size(), 1u) << c.name;
        // The single layer is named after the file without its extension.
        EXPECT_EQ(document.layers().front().name(), c.name);
        // The reader leaves the file's compression, source format and mipmap setting in the
        // document's text entries.
        const auto& entries = document.metadata().text_entries;
        EXPECT_EQ(entries.at("velmor.dds.compression"), c.compression) << c.name;
        EXPECT_EQ(entries.at("velmor.dds.sourceFormat"), c.source) << c.name;
        EXPECT_EQ(entries.at("velmor.dds.mipmaps"), std::string(c.name) == "mips" ? "1" : "0") << c.name;
        const test::Rgba ours = test::rgba_of(document.layers().front().pixels());
        const test::Rgba magick = test::magick_rgba(file);
        ASSERT_EQ(ours.width, magick.width);
        ASSERT_EQ(ours.pixels.size(), magick.pixels.size()) << c.name;
        int worst = 0;
        for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
            worst = std::max(worst, std::abs(int{ours.pixels[i]} - int{magick.pixels[i]}));
        }
        // Interpolated block colours may round the other way.
        EXPECT_LE(worst, c.tolerance) << c.name;
    }
}

TEST(DdsReader, SurfacesBecomeLayers) {
    // The first endpoint is 0xFFFF, white in 565, and the zero index bytes make every pixel use
    // it.
    const Bytes block = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};  // white
    Fields cube;
    cube.caps2 = kCaps2Cubemap | 0x2000 | 0x4000;  // -Y, +Z
    Bytes data;
    for (int i = 0; i < 2; ++i) {
        data.insert(data.end(), block.begin(), block.end());
    }
    FormatReadResult result = read_dds(dds(cube, data));
    ASSERT_EQ(result.document.layers().size(), 2u);
    // Names come from the face bits that are set, not from the position in the file, so the first
    // surface is "-Y" here and not "+X".
    EXPECT_EQ(result.document.layers()[0].name(), "-Y");
    EXPECT_EQ(result.document.layers()[1].name(), "+Z");
    EXPECT_TRUE(result.document.layers()[0].visible());
    EXPECT_FALSE(result.document.layers()[1].visible());
    EXPECT_EQ(result.warnings.back(), "Each cubemap face imported as its own layer; only the first is visible");

    Fields cubes;
    cubes.dx10 = true;
    cubes.misc = 4;
    cubes.array = 2;
    data.clear();
    // Two cubes of six faces need 12 blocks. Each layer name then carries the cube's number,
    // counted from 1.
    for (int i = 0; i < 12; ++i) {
        data.insert(data.end(), block.begin(), block.end());
    }
    result = read_dds(dds(cubes, data));
    ASSERT_EQ(result.document.layers().size(), 12u);
    EXPECT_EQ(result.document.layers()[0].name(), "+X 1");
    EXPECT_EQ(result.document.layers()[11].name(), "-Z 2");

    // A volume's slices follow each other at the top level; the chain of a
    // two-level texture is needed for every surface but the last.
    Fields volume;
    volume.caps2 = kCaps2Volume;
    volume.depth = 4;
    volume.mips = 2;
    // Four slices of one 8-byte block each, without any data for the second mip level. Exactly
    // this much is accepted, and one byte less is refused below.
    data.assign(4 * 8, 0);
    result = read_dds(dds(volume, data));
    ASSERT_EQ(result.document.layers().size(), 4u);
    EXPECT_EQ(result.document.layers()[3].name(), "Slice 4");
    EXPECT_EQ(result.warnings.front(), "Only the first of 2 mip levels was read; Velmor regenerates mipmaps on save");
    data.pop_back();
    EXPECT_EQ(failure_of([&] { (void)read_dds(dds(volume, data)); }),
              "DDS texture is truncated: the pixel data is shorter than the header promises");
}

TEST(DdsReader, BitMaskAndWideFormatsConvert) {
    struct Case {
        Fields fields;
        Bytes pixel;
        Bytes expected;  // RGB or RGBA as the document holds it
    };
    // The lowest ten bits are red and the top two alpha. Bytes FF 03 00 C0 thus give red 1023 of
    // 1023 and alpha 3 of 3, both 255, while 40 in the last byte is alpha 1 of 3, or 85.
    Fields r10;
    r10.dx10 = true;
    r10.dxgi = 24;
    r10.width = r10.height = 1;
    Fields r8 = r10;
    r8.dxgi = 61;
    // An alpha-only format has no colour to show, so the expected pixel is white with the stored
    // alpha.
    Fields a8 = r10;
    a8.dxgi = 65;
    Fields half = r10;
    half.dxgi = 10;
    Fields b565 = masked_fields(kPixelRgb, 16, 0xF800, 0x7E0, 0x1F, 0);
    b565.width = b565.height = 1;
    const Case cases[] = {
        {b565, {0xFF, 0xFF}, {255, 255, 255}},
        {b565, {0x1F, 0x00}, {0, 0, 255}},
        {r10, {0xFF, 0x03, 0, 0xC0}, {255, 0, 0, 255}},
        {r10, {0, 0, 0, 0x40}, {0, 0, 0, 85}},
        {r8, {77}, {77, 77, 77}},
        {a8, {90}, {255, 255, 255, 90}},
        {half, {0x00, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3C}, {225, 0, 0, 255}},  // 1.0, 0, 0, 1.0, tone mapped
    };
    // Each case is a single pixel, so the expected bytes also tell whether the reader made an RGB
    // or an RGBA document.
    for (const Case& c : cases) {
        const FormatReadResult result = read_dds(dds(c.fields, c.pixel));
        EXPECT_EQ(pixels_of(result.document), c.expected);
    }
    // Short float data is refused before decoding.
    EXPECT_EQ(failure_of([&] { (void)read_dds(dds(half, {0, 0x3C})); }),
              "DDS texture is truncated: the pixel data is shorter than the header promises");
    // decode_image checks the length itself when called directly, with a shorter sentence than
    // read_dds gives. Four 16-bit channels need 8 bytes and only 2 are passed.
    std::vector<std::uint8_t> out;
    SourceFormat floats;
    floats.kind = SourceKind::float_rgba;
    floats.channels = 4;
    floats.bits_per_channel = 16;
    EXPECT_EQ(failure_of([&] { decode_image(floats, Bytes{0, 0x3C}, 1, 1, out); }), "DDS texture is truncated");
}

TEST(DdsReader, BlocksDecodeByHand) {
    // BC4 signed: all -127 gives 0, all 127 gives 255.
    for (const auto& [value, gray] : {std::pair{0x81, 0}, std::pair{0x7F, 255}}) {
        Fields bc4;
        bc4.four_cc = "BC4S";
        // 0x81 is -127 as a signed byte. Both endpoints are equal and all indices 0, so the whole
        // block has one value: 16 pixels of 3 channels, 48 bytes.
        const Bytes block = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value), 0, 0, 0, 0, 0, 0};
        const FormatReadResult result = read_dds(dds(bc4, block));
        EXPECT_EQ(pixels_of(result.document), Bytes(48, static_cast<std::uint8_t>(gray)));
    }
    // BC4 unsigned, eight-value mode: index 1 everywhere is the second endpoint;
    // index 2 is (6 × 200 + 1 × 60) / 7 = 180.
    std::uint8_t values[16];
    // Indices are three bits each, lowest bits first. The bytes 49 92 24 form 0x249249, which is
    // index 1 eight times, so the group appears twice for 16 pixels. In the next call 92 24 49
    // gives index 2 the same way.
    decode_bc4_block(Bytes{200, 60, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24}.data(), values, 1, false);
    EXPECT_EQ(values[0], 60);
    decode_bc4_block(Bytes{200, 60, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49}.data(), values, 1, false);
    EXPECT_EQ(values[0], 180);
    // Six-value mode (first endpoint not above the second): 6 is 0, 7 is 255.
    decode_bc4_block(Bytes{10, 20, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}.data(), values, 1, false);
    // The low three bits of 0xFE are 6 and all later ones are set, so the first pixel has index 6
    // and the others 7.
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 255);

    // A fully transparent BC1 block, and DXT2 premultiplied data.
    Fields bc1;
    // Equal endpoints select BC1's three-colour mode, in which index 3 is transparent black. 0xFF
    // sets every index to 3, hence 16 pixels of four zero bytes.
    bc1.width = bc1.height = 4;
    FormatReadResult result = read_dds(dds(bc1, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(pixels_of(result.document), Bytes(64, 0));
    Fields dxt2;
    dxt2.four_cc = "DXT2";
    // Alpha 8/15 (≈ 136) everywhere; colour 565 (8, 16, 8) → 66, 65, 66.
    Bytes block(8, 0x88);
    // Used for both endpoints with all indices 0, so each pixel gets exactly this colour without
    // interpolation.
    const std::uint16_t c = (8 << 11) | (16 << 5) | 8;
    block.insert(block.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                               static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), 0, 0, 0, 0});
    result = read_dds(dds(dxt2, block));
    const Bytes px = pixels_of(result.document);
    EXPECT_EQ(px[3], 136);
    // Undoes the premultiplication, and adding 68, half of 136, rounds to the nearest: red is
    // 16898 / 136 = 124 and green 16643 / 136 = 122.
    EXPECT_EQ(px[0], (66 * 255 + 68) / 136);
    EXPECT_EQ(px[1], (65 * 255 + 68) / 136);
    EXPECT_EQ(result.warnings, (std::vector<std::string>{"Premultiplied alpha was converted to straight alpha"}));

    // A 5-pixel-wide BC1 texture takes two blocks per row.
    bc1.width = 5;
    bc1.height = 1;
    const std::uint16_t red = 0xF800;
    Bytes two = {0, 0, 0, 0, 0, 0, 0, 0};
    // The first block is black and this one red, so the fifth pixel shows whether the second block
    // lands in the right column.
    two.insert(two.end(), {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(red >> 8), 0, 0, 0, 0, 0, 0});
    result = read_dds(dds(bc1, two));
    const Bytes row = pixels_of(result.document);
    // Four pixels of four bytes come first, so offset 16 is the fifth pixel, the only one taken
    // from the second block.
    EXPECT_EQ(Bytes(row.begin() + 16, row.end()), (Bytes{255, 0, 0, 255}));
}

TEST(DdsReader, Bc6hTexturesAreToneMappedRowOfBlocksByRowOfBlocks) {
    // Two one-region blocks of plain endpoints (mode 11, every index 0), 5 × 2
    // pixels: the second block is one column wide and half its rows lie outside.
    const auto constant = [](std::uint64_t r, std::uint64_t g, std::uint64_t b) {
        // The low five bits hold 3, which selects the mode, and the 10-bit endpoint values follow
        // from bit 5, with both endpoints given the same colour. With every index 0, only the
        // first endpoint reaches the pixels.
        const std::uint64_t low = 3 | r << 5 | g << 15 | b << 25 | r << 35 | g << 45 | b << 55;
        Bytes block(16, 0);
        for (int i = 0; i < 8; ++i) {
            block[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(low >> (8 * i));
        }
        return block;
    };
    for (const bool is_signed : {false, true}) {
        Fields bc6h;
        bc6h.dx10 = true;
        bc6h.dxgi = is_signed ? 96 : 95;
        bc6h.width = 5;
        bc6h.height = 2;
        Bytes data = constant(400, 200, 0);
        // In the signed format a 10-bit 1000 is 1000 - 1024 = -24, so this case feeds a negative
        // blue through the tone mapping.
        const Bytes second = constant(500, 450, is_signed ? 1000 : 100);
        data.insert(data.end(), second.begin(), second.end());
        const FormatReadResult result = read_dds(dds(bc6h, data));
        EXPECT_EQ(result.warnings, (std::vector<std::string>{"Floating-point HDR pixels were tone mapped to 8 bits"}));
        EXPECT_EQ(result.document.layers().front().pixels().format().channel_count, 3u);
        // BC6H is not kept as the compression for saving; the entry says bc7, while the source
        // format still names the real one.
        EXPECT_EQ(result.document.metadata().text_entries.at("velmor.dds.compression"), "bc7");
        EXPECT_EQ(result.document.metadata().text_entries.at("velmor.dds.sourceFormat"),
                  is_signed ? "BC6H_SF16" : "BC6H_UF16");
        std::vector<float> expected_floats;
        // The first pointer is taken after the insertion above, which may have moved data's
        // buffer. Each block has a single colour, so its first pixel stands for all 16.
        for (const std::uint8_t* block : std::array<const std::uint8_t*, 2>{data.data(), second.data()}) {
            float rgb[48];
            decode_bc6h_block(block, rgb, is_signed);
            expected_floats.insert(expected_floats.end(), {rgb[0], rgb[1], rgb[2], 1.0f});
        }
        // The expected colours are mapped as an image of 2 × 1 pixels, one per block, by the JPEG
        // XR tone mapper. This ties the DDS reader to the same curve.
        const std::vector<std::uint8_t> mapped = jxr::tone_map_scrgb_to_rgba8(expected_floats, 2, 1);
        const Bytes px = pixels_of(result.document);
        ASSERT_EQ(px.size(), 5u * 2 * 3);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 5; ++x) {
                // Columns 0 to 3 belong to the first block and column 4 to the second. The offsets
                // are 0 and 4 because the mapped pixels are RGBA, while the document's have three
                // channels.
                const std::size_t from = x < 4 ? 0 : 4;
                const std::size_t at = static_cast<std::size_t>(y * 5 + x) * 3;
                EXPECT_EQ((Bytes{px[at], px[at + 1], px[at + 2]}),
                          (Bytes{mapped[from], mapped[from + 1], mapped[from + 2]}))
                    << is_signed << " " << x << "," << y;
            }
        }
    }
}

TEST(DdsReader, AlphaModesOfTheExtension) {
    Fields opaque;
    opaque.dx10 = true;
    opaque.dxgi = 28;
    opaque.width = opaque.height = 1;
    // The value 3 in misc2 marks alpha as unused, so the fourth byte is dropped and a warning says
    // so. The value 2 below marks colours as premultiplied.
    opaque.misc2 = 3;
    FormatReadResult result = read_dds(dds(opaque, {1, 2, 3, 4}));
    EXPECT_EQ(result.document.layers().front().pixels().format().channel_count, 3u);
    EXPECT_EQ(result.warnings, (std::vector<std::string>{"The file marks its alpha channel as unused; it was ignored"}));
    opaque.misc2 = 2;
    result = read_dds(dds(opaque, {64, 64, 64, 128}));
    // 64 × 255 / 128 is 127.5, which rounds up to 128. Alpha itself stays as stored.
    EXPECT_EQ(pixels_of(result.document), (Bytes{128, 128, 128, 128}));
    // BC7 keeps alpha unless the file marks it unused; premultiplied BC7 is converted.
    opaque.width = opaque.height = 4;
    opaque.dxgi = 98;
    opaque.misc2 = 3;
    // BC7 gives its mode by the position of the lowest set bit. In 0x40 that is bit 6, so this is
    // a mode 6 block, which carries alpha.
    Bytes mode6(16, 0xFF);
    mode6[0] = 0x40;
    result = read_dds(dds(opaque, mode6));
    EXPECT_EQ(result.document.layers().front().pixels().format().channel_count, 3u);
    EXPECT_EQ(result.warnings, (std::vector<std::string>{"The file marks its alpha channel as unused; it was ignored"}));
    opaque.misc2 = 2;
    result = read_dds(dds(opaque, mode6));
    EXPECT_EQ(result.document.layers().front().pixels().format().channel_count, 4u);
    EXPECT_EQ(result.warnings, (std::vector<std::string>{"Premultiplied alpha was converted to straight alpha"}));
    // misc2 still says premultiplied from the step before, so the empty warning list shows that
    // the mode has no effect without an alpha channel. Even one pixel needs a full 8-byte block.
    opaque.width = opaque.height = 1;
    opaque.dxgi = 80;  // BC4: no alpha, the mode is ignored
    result = read_dds(dds(opaque, Bytes(8, 0)));
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(result.document.layers().front().pixels().format().channel_count, 3u);
}

// Looks the handler up through the registry, by extension without a dot, and reads a minimal file
// through it. This fails if the format is no longer registered, even when read_dds itself works.
TEST(DdsReader, RegisteredAsTheDdsReader) {
    const FormatHandler* handler = builtin_format_registry().find_by_extension("dds");
    ASSERT_NE(handler, nullptr);
    const Bytes file = dds(Fields{}, Bytes(8, 0));
    // Checked before the call below, because a handler without a probe function could not be
    // called.
    ASSERT_TRUE(handler->probe);
    EXPECT_TRUE(handler->probe(file));
    EXPECT_EQ(handler->read(file).document.width(), 4);
}

}  // namespace
}  // namespace velmor::dds
