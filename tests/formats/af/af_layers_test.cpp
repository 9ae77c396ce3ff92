// Affinity layers built from their nodes: bitmaps of every raster format and
// tile layout compared with the pixels packed into them, groups, clipping,
// names, opacity, blend modes, masks, placed images as smart objects,
// embedded documents, placement and the canvas.

#include "formats/af/af_file_builder.h"
#include "formats/af/af_reader.h"
#include "formats/af/af_reader_p.h"
#include "formats/own_codec_test_support.h"

#include "core/color/icc_transform.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_object_placement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmor {
namespace {

namespace af_files = test::af_files;
using af_files::Body;
using af_files::Bytes;
using af_files::Packing;
using Nodes = std::vector<std::pair<std::string, Body>>;

// What one read gave. After a throw the document keeps its default value and the error holds the
// message, so the tests assert an empty error before they look at any layer.
struct Read {
    Document document;
    std::vector<std::string> notices;
    std::string error;
};

// Turns an exception into text, so that a failed read shows its message in the test output. The
// notices go in by pointer and are filled by the reader itself.
Read read(const Bytes& bytes) {
    Read result;
    try {
        result.document = af::DocumentIo::read(bytes, &result.notices);
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    return result;
}

// Adds the tree as "doc.dat" to the caller's container and then builds it. The bitmaps must
// already have put their tile streams there; arguments are evaluated before the body runs, so
// nodes built inside the call meet this too. The container keeps the added stream, so a second
// read needs a fresh container or a copy.
Read read_layers(af_files::Container& container, int width, int height, const Nodes& nodes, std::uint32_t version = 12,
                 bool transparent = true, Body spread_extra = {}) {
    container.add("doc.dat", af_files::document_tree(width, height, nodes, version, transparent, spread_extra));
    return read(container.build());
}

Bytes picture(int width, int height, std::uint32_t seed = 7) {
    return test::test_picture(width, height, true, seed).pixels;
}

test::Rgba rgba(int width, int height, Bytes pixels) { return test::Rgba{width, height, std::move(pixels)}; }

// Lists one level only: the names inside a group need a second call on its children.
std::vector<std::string> names_of(const std::vector<Layer>& layers) {
    std::vector<std::string> names;
    for (const Layer& layer : layers) names.push_back(layer.name());
    return names;
}

// Planes of 16-bit samples (little-endian) from 8-bit values v as v * 257.
Bytes wide_plane(const Bytes& narrow) {
    // Multiplying by 257 repeats the byte in both halves, so 0x12 becomes 0x1212 and the ends 0
    // and 255 land exactly on 0 and 65535. A 16-bit raster can therefore be compared with the same
    // 8-bit pixels without a tolerance.
    Bytes out;
    for (std::uint8_t v : narrow) af_files::put_u16(out, v * 257u);
    return out;
}

// Picks one channel out of interleaved RGBA: it starts at byte c and steps by 4, giving one byte
// for each pixel.
Bytes channel(const Bytes& pixels, int c) {
    Bytes out;
    for (std::size_t i = c; i < pixels.size(); i += 4) out.push_back(pixels[i]);
    return out;
}

// Packs one picture into each raster format, reads it back as a layer and compares it with pixels
// worked out here by independent arithmetic. The stream packings are spread over the cases, so
// stored, zlib and zstd tiles are all read.
TEST(AffinityLayers, EveryRasterFormatAndTileLayoutGivesThePackedPixels) {
    // Three tile columns of 8-bit samples and two rows; 16-bit samples make the rows wider.
    const int w = 300;
    // Tiles are 256 bytes wide and 256 rows high, so the columns depend on the sample size: a row
    // of 300 samples takes 2 columns at one byte, 3 at two bytes (600) and 5 at four bytes (1200).
    // The 260 rows take 2 tile rows, the second with 4 rows in use and zeros below them.
    const int h = 260;
    const Bytes source = picture(w, h);
    const Bytes r = channel(source, 0), g = channel(source, 1), b = channel(source, 2), a = channel(source, 3);
    // The gray rasters hold two planes, gray and alpha. The red channel serves as the gray, so the
    // expected pixel repeats it in all three colours and takes its alpha from the picture.
    Bytes gray_expected(source.size());
    for (std::size_t i = 0; i < source.size(); i += 4) {
        gray_expected[i] = gray_expected[i + 1] = gray_expected[i + 2] = r[i / 4];
        gray_expected[i + 3] = a[i / 4];
    }
    Bytes floats[4];
    Bytes float_expected(source.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
            // Quarter steps of linear light; alpha straight.
            const float v = c < 3 ? float((i + c) % 5) / 4.0f : float(a[i]) / 255.0f;
            // The float's bits are copied into an integer so that put_u32 can write them low byte
            // first, as it does for other 32-bit fields.
            std::uint32_t raw;
            std::memcpy(&raw, &v, 4);
            af_files::put_u32(floats[c], raw);
            // Colour samples are linear and must come out with the sRGB curve applied: linear 0.25
            // gives about 0.537, which is 137 of 255. Alpha skips the curve, so its sample returns
            // to the byte it was made from.
            const double encoded = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(double(v), 1 / 2.4) - 0.055;
            float_expected[i * 4 + c] = static_cast<std::uint8_t>(
                std::lround(float(std::clamp((c < 3 ? encoded : double(v)) * 255, 0.0, 255.0))));
        }
    }
    Bytes cmyk_expected(source.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        // The plain conversion multiplies what each ink leaves by what K leaves. A cyan sample of
        // 51 under a K of 51 gives 0.8 * 0.8 * 255 = 163.2, so red is 163. Zero in both gives 255.
        const double white = 1 - b[i] / 255.0;  // the fourth plane is K
        cmyk_expected[i * 4] = static_cast<std::uint8_t>(std::lround(float((1 - r[i] / 255.0) * white * 255)));
        cmyk_expected[i * 4 + 1] = static_cast<std::uint8_t>(std::lround(float((1 - g[i] / 255.0) * white * 255)));
        cmyk_expected[i * 4 + 2] = static_cast<std::uint8_t>(std::lround(float((1 - a[i] / 255.0) * white * 255)));
        // The fifth plane is filled with 255, so the result is opaque even though the picture's
        // own alpha was used as the yellow plane.
        cmyk_expected[i * 4 + 3] = 255;
    }
    // One format with its planes, the interleaved RGBA it must decode to, and the packing of its
    // tile streams.
    struct Case {
        const char* what;
        af_files::Raster raster;
        Bytes expected;
        Packing packing;
    };
    const Case cases[] = {
        {"8-bit RGBA", {0, w, h, 1, {r, g, b, a}}, source, Packing::zstd},
        {"16-bit RGBA",
         {1, w, h, 2, {wide_plane(r), wide_plane(g), wide_plane(b), wide_plane(a)}},
         source,
         Packing::zlib},
        {"8-bit gray", {2, w, h, 1, {r, a}}, gray_expected, Packing::stored},
        {"16-bit gray", {3, w, h, 2, {wide_plane(r), wide_plane(a)}}, gray_expected, Packing::zstd},
        {"CMYK without a profile", {4, w, h, 1, {r, g, a, b, Bytes(r.size(), 255)}}, cmyk_expected, Packing::zstd},
        {"float RGBA", {9, w, h, 4, {floats[0], floats[1], floats[2], floats[3]}}, float_expected, Packing::zlib},
    };
    for (const Case& c : cases) {
        af_files::Container container;
        // This call writes the tile streams into the container as well as returning the class
        // body, so it has to come before the read. Tiles of one value throughout may become codes:
        // in the CMYK case the fifth plane's first tile is all 255 and becomes code 2, while its
        // other tiles have zero padding and are stored.
        const Body bitmap = af_files::bitmap_body(c.raster, container, "t", c.packing);
        const Read result = read_layers(container, w, h, {{"PxlN", af_files::pixel_node("Pixels", bitmap)}});
        ASSERT_EQ(result.error, "") << c.what;
        ASSERT_EQ(result.document.layers().size(), 1u) << c.what;
        const Layer& layer = result.document.layers()[0];
        EXPECT_EQ(layer.bounds(), (Rect{0, 0, w, h})) << c.what;
        EXPECT_EQ(test::rgba_of(layer.pixels()), rgba(w, h, c.expected)) << c.what;
        // Format 4 without a profile is the one case that must tell the user about a loss. The
        // other formats must convert silently.
        if (c.raster.format == 4) {
            EXPECT_EQ(
                result.notices,
                (std::vector<std::string>{"Layer 'Pixels': CMYK converted without a color profile (approximate)"}));
        } else {
            // The streamed text is evaluated only when the check fails, which means that there is
            // a notice, so front() never runs on an empty list.
            EXPECT_TRUE(result.notices.empty()) << c.what << ": " << result.notices.front();
        }
    }
}

// Uses a colour whose result is known without a colour engine. White may come out a few steps
// short of 255 after the transform, hence the lower limit of 250, but alpha takes no part in it
// and must be exact.
TEST(AffinityLayers, LabRastersConvertThroughTheLabTransform) {
    // L = 100, a = b = 0 (the 16-bit encoding's neutral 0x8080) is white.
    const int w = 4, h = 2;
    Bytes l, ab, alpha;
    for (int i = 0; i < w * h; ++i) {
        af_files::put_u16(l, 0xFFFF);
        af_files::put_u16(ab, 0x8080);
        af_files::put_u16(alpha, 0xFFFF);
    }
    af_files::Container container;
    // The planes go in the order L, a, b, alpha. One buffer serves for both a and b, since the
    // neutral value is the same.
    const Body bitmap = af_files::bitmap_body({5, w, h, 2, {l, ab, ab, alpha}}, container, "t");
    const Read result = read_layers(container, w, h, {{"PxlN", af_files::pixel_node("Lab", bitmap)}});
    ASSERT_EQ(result.error, "");
    const Bytes& pixels = result.document.layers()[0].pixels().const_bytes();
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        for (int c = 0; c < 3; ++c) EXPECT_GE(pixels[i + c], 250) << i;
        EXPECT_EQ(pixels[i + 3], 255);
    }
}

// Writes the tile codes by hand, because bitmap_body produces just 0, 2 and 4 and has no partial
// tiles. Three layers show a patch that works, a code that is refused and a patch stream that is
// too short.
TEST(AffinityLayers, TileCodesFillPatchAndRefuse) {
    af_files::Container container;
    // Code 2 fills a tile; a patch fills part of one from its Rect; code 6 cannot be decoded.
    Bytes patch(100 * 50);
    // The period of 251 does not divide the patch width of 100, so neighbouring rows differ and a
    // wrong row length or offset shows in the comparison.
    for (std::size_t i = 0; i < patch.size(); ++i) patch[i] = static_cast<std::uint8_t>(i % 251);
    container.add("patch", patch);
    container.add("short", Bytes(4000, 1));
    // Builds a 200 x 100 mask raster of a single tile. Its one block names the stream and limits
    // it with "Rect" to the first 100 columns and 50 rows, and the code given decides how the tile
    // is read.
    const auto raster = [](const std::vector<std::int32_t>& codes, const std::string& stream) {
        Body body;
        body.enumeration("Frmt", 6, 0);
        body.i32("BmpW", 200).i32("BmpH", 100).i32("TWi1", 1).i32("THi1", 1);
        body.children("Idx1", {{"TBlk", Body{}.stream("Data", stream).f64s("Rect", {0, 0, 100, 50})}});
        body.i32s("Sta1", codes);
        return body;
    };
    // A white layer with two masks. The first is the patch and the second a full tile, so the
    // pixels checked below also prove which of them was kept.
    Body masked;
    masked.str("Desc", "Masked");
    masked.child("Bitm", "DyBm", [&] {
        af_files::Raster colour = af_files::rgba_raster(200, 100, Bytes(200 * 100 * 4, 255));
        return af_files::bitmap_body(colour, container, "c");
    }());
    masked.children("AdCh", {{"Mask", Body{}.child("Bitm", "DyBm", raster({4}, "patch"))},
                             {"Mask", Body{}.child("Bitm", "DyBm", raster({2}, "patch"))}});
    Body short_patch = masked;
    // The second layer has code 6 in its own bitmap, so the layer loses its pixels. The third has
    // the bad data in its mask, and that must leave the layer itself alone.
    const Read result = read_layers(
        container, 200, 100,
        {{"PxlN", masked},
         {"PxlN", Body{}
                      .str("Desc", "Unknown")
                      .child("Bitm", "DyBm",
                             [&] {
                                 Body b = raster({6}, "patch");
                                 return b;
                             }())},
         {"PxlN", Body{}
                      .str("Desc", "Short")
                      .children("AdCh", {{"Mask", Body{}.child("Bitm", "DyBm", raster({4}, "short"))}})
                      .child("Bitm", "DyBm",
                             af_files::bitmap_body(af_files::rgba_raster(2, 2, Bytes(16, 9)), container, "s"))}});
    ASSERT_EQ(result.error, "");
    // The short patch adds no notice of its own: the list holds just the extra mask and the
    // unknown code.
    EXPECT_EQ(result.notices,
              (std::vector<std::string>{
                  "Layer 'Masked': has more than one mask; only the first was imported",
                  "Layer 'Unknown' uses an unknown tile encoding; imported as an empty placeholder (not rendered)"}));
    const std::vector<Layer>& layers = result.document.layers();
    ASSERT_EQ(names_of(layers), (std::vector<std::string>{"Masked", "Unknown", "Short"}));
    const std::optional<LayerMask>& mask = layers[0].mask();
    ASSERT_TRUE(mask.has_value());
    // The bounds are those of the whole raster, not of the patch. Inside them the uncovered pixels
    // are 0, which is separate from the default colour of 255.
    EXPECT_EQ(mask->bounds, (Rect{0, 0, 200, 100}));
    EXPECT_EQ(mask->default_color, 255);
    const Bytes& pixels = mask->pixels.const_bytes();
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            // The patch is indexed with its own width of 100 and the mask with 200. At x = 60, y =
            // 2 the patch index is 260, so the expected value is 260 % 251 = 9; at x = 100 the
            // patch has ended and 0 is expected.
            const std::uint8_t want = x < 100 && y < 50 ? patch[std::size_t(y) * 100 + x] : 0;
            ASSERT_EQ(pixels[std::size_t(y) * 200 + x], want) << x << "," << y;
        }
    }
    EXPECT_TRUE(layers[1].pixels().empty());
    // 4000 bytes do not fill the 100 x 50 patch: the mask stays empty (zero).
    ASSERT_TRUE(layers[2].mask().has_value());
    const Bytes& empty = layers[2].mask()->pixels.const_bytes();
    EXPECT_TRUE(std::all_of(empty.begin(), empty.end(), [](std::uint8_t v) { return v == 0; }));
}

// One tree with a node of each kind, read once. The expected list has ten names for nine nodes,
// because the child of the first pixel node becomes a layer beside its parent.
TEST(AffinityLayers, NodesBecomeNamedLayersGroupsAndPlaceholders) {
    af_files::Container container;
    // The body holds only stream names, so copies of it in several nodes share the same four tile
    // streams. The container needs them once.
    const Body red = af_files::bitmap_body(af_files::rgba_raster(4, 4, Bytes(64, 200)), container, "red");
    Body clipped_child;
    // This node has no "Desc"; its name comes from "IRFN" instead. The parent has neither and gets
    // the default name "Layer".
    clipped_child.str("IRFN", "Child");
    clipped_child.child("Bitm", "DyBm", red);
    Body pixel = af_files::pixel_node("", red);
    pixel.children("Chld", {{"PxlN", clipped_child}});
    // Opacity outside 0 to 1 must be clamped: 1.7 becomes 1 here, and the -0.2 of the layer inside
    // the group becomes 0.
    pixel.f64("Opac", 1.7);
    Body group;
    group.children("Chld", {{"PxlN", af_files::pixel_node("Inside", red).f64("Opac", -0.2)}});
    Body half;
    // Blend value 21 at version 0 is 'Average', which is imitated by Normal at half opacity. The
    // stored 0.8 therefore becomes 0.4.
    half.str("Desc", "Half").f64("Opac", 0.8).enumeration("Blnd", 21, 0).child("Bitm", "DyBm", red);
    const Read result = read_layers(container, 4, 4,
                                    {{"PxlN", pixel},
                                     {"Grup", group},
                                     {"Othr", Body{}.children("Chld", {})},
                                     {"Othr", Body{}},
                                     {"ShpN", Body{}.str("Desc", "Shape")},
                                     {"PCrv", Body{}.str("Desc", "Curve")},
                                     {"TxtA", Body{}.str("Desc", "Words")},
                                     {"LvRA", Body{}.str("Desc", "Levels")},
                                     {"PxlN", half}});
    ASSERT_EQ(result.error, "");
    const std::vector<Layer>& layers = result.document.layers();
    // Layers keep the order of their nodes, and a clipped child follows directly after its parent.
    // The two nodes of type "Othr" differ only in having a child list: with one, even an empty
    // one, the node is a group, and without it a placeholder.
    ASSERT_EQ(names_of(layers), (std::vector<std::string>{"Layer", "Child", "Group", "Group", "Layer", "Shape", "Curve",
                                                          "Words", "Levels", "Half"}));
    EXPECT_FLOAT_EQ(layers[0].opacity(), 1.0f);
    EXPECT_FALSE(layers[0].clipped());
    EXPECT_TRUE(layers[1].clipped());
    EXPECT_EQ(layers[2].kind(), LayerKind::group);
    // A group with no blend mode of its own is read as pass-through, and it starts closed.
    EXPECT_EQ(layers[2].blend_mode(), BlendMode::pass_through);
    EXPECT_FALSE(layer_group_expanded(layers[2]));
    ASSERT_EQ(layers[2].children().size(), 1u);
    EXPECT_FLOAT_EQ(layers[2].children()[0].opacity(), 0.0f);
    EXPECT_EQ(layers[3].kind(), LayerKind::group);
    EXPECT_EQ(layers[9].blend_mode(), BlendMode::normal);
    EXPECT_FLOAT_EQ(layers[9].opacity(), 0.4f);
    // The notices follow the node order too, so the list is compared as a whole. The two groups
    // add nothing to it.
    EXPECT_EQ(result.notices,
              (std::vector<std::string>{
                  "Layer 'Layer' is unsupported content; imported as an empty placeholder (not rendered)",
                  "Layer 'Shape' has no shape record; imported as an empty placeholder (not rendered)",
                  "Layer 'Curve' is vector content; imported as an empty placeholder (not rendered)",
                  "Layer 'Words' is text content; imported as an empty placeholder (not rendered)",
                  "Layer 'Levels' is an Affinity adjustment or live filter (not applied yet); imported as an empty "
                  "placeholder (not rendered)",
                  "Layer 'Half': Affinity blend mode 'Average' approximated as Normal at half opacity"}));
}

// A blend value has a meaning only together with its version: 1 is Darken at version 0 and
// 'Pigment' at version 6, and at version 2 it is not supported. Any change to the mapping has to
// look at the pair.
TEST(AffinityLayers, BlendModesMapByVersion) {
    // The notice is null where the mode maps exactly. Otherwise the layer gets a near mode or
    // Normal, and the text says which.
    struct Case {
        std::uint16_t value;
        std::uint16_t version;
        BlendMode mode;
        const char* notice;  // after "Layer 'L': "
    };
    const Case cases[] = {
        {1, 0, BlendMode::darken, nullptr},
        {1, 6, BlendMode::overlay, "Affinity blend mode 'Pigment' approximated as Overlay"},
        {1, 2, BlendMode::normal, "blend mode not supported by Velmor; shown as Normal"},
        {2, 1, BlendMode::darker_color, nullptr},
        {5, 3, BlendMode::linear_burn, nullptr},
        {21, 4, BlendMode::divide, nullptr},
        {17, 6, BlendMode::linear_light, nullptr},
        {26, 7, BlendMode::color, nullptr},
        {20, 0, BlendMode::color, nullptr},
        {22, 0, BlendMode::exclusion, "Affinity blend mode 'Negation' approximated as Exclusion"},
        {30, 6, BlendMode::linear_light, "Affinity blend mode 'Glow' approximated as Linear Light"},
        {31, 6, BlendMode::normal, "blend mode not supported by Velmor; shown as Normal"},
        {21, 2, BlendMode::normal, "blend mode not supported by Velmor; shown as Normal"},
        {32, 7, BlendMode::normal, "Affinity blend mode 'Erase' has no layers beneath it; shown as Normal"},
    };
    for (const Case& c : cases) {
        af_files::Container container;
        const Body bitmap = af_files::bitmap_body(af_files::rgba_raster(2, 2, Bytes(16, 255)), container, "b");
        Body node = af_files::pixel_node("L", bitmap);
        node.enumeration("Blnd", c.value, c.version);
        const Read result = read_layers(container, 2, 2, {{"PxlN", node}});
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(result.document.layers()[0].blend_mode(), c.mode) << c.value << "/" << c.version;
        // An exact mapping is expected to give an empty list, so a needless notice fails the test
        // just as a missing one does.
        const std::vector<std::string> expected =
            c.notice ? std::vector<std::string>{std::string("Layer 'L': ") + c.notice} : std::vector<std::string>{};
        EXPECT_EQ(result.notices, expected) << c.value << "/" << c.version;
    }
}

// The document position of a layer adds up the spread's origin, the group's matrix and the layer's
// own matrix. One child is only moved and must keep its pixels unchanged; the other is turned and
// goes through resampling.
TEST(AffinityLayers, PlacementFollowsTheSpreadAndTheNodeMatrices) {
    af_files::Container container;
    const Bytes source = picture(10, 4);
    const Body bitmap = af_files::bitmap_body(af_files::rgba_raster(10, 4, source), container, "p");
    Body spread;
    // The four numbers are left, top, right and bottom. They give a canvas of 900 + 100 = 1000 by
    // 450 + 50 = 500, in place of the 2000 x 2000 passed below, and they move the content by 100
    // and 50.
    spread.f64s("SprB", {-100, -50, 900, 450});
    spread.f64s("GdsV", {12.5});
    Body group;
    // A matrix is stored as two rows, each ending in its offset: x' = 1x + 0y + 5 and y' = 0x + 1y
    // + 7.
    group.f64s("Xfrm", {1, 0, 5, 0, 1, 7});
    group.children("Chld", {{"PxlN", af_files::pixel_node("Moved", bitmap, {1, 0, 20.5, 0, 1, -3.5})},
                            {"PxlN", af_files::pixel_node("Turned", bitmap, {0, -1, 0, 1, 0, 0})}});
    const Read result = read_layers(container, 2000, 2000, {{"Grup", group}}, 12, true, spread);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.document.width(), 1000);
    EXPECT_EQ(result.document.height(), 500);
    const Layer& moved = result.document.layers()[0].children()[0];
    // 100 + 5 + 20.5 rounds away from zero; 50 + 7 - 3.5 likewise.
    EXPECT_EQ(moved.bounds(), (Rect{126, 54, 10, 4}));
    EXPECT_EQ(test::rgba_of(moved.pixels()), rgba(10, 4, source));
    // A quarter turn: 4 wide, 10 high, left of the group's origin.
    const Layer& turned = result.document.layers()[0].children()[1];
    // The turned node maps x' = -y and y' = x, so the 10 x 4 source covers x from -4 to 0 and y
    // from 0 to 10. Adding 100 + 5 and 50 + 7 puts its corner at 101, 57.
    EXPECT_EQ(turned.bounds(), (Rect{101, 57, 4, 10}));
    const Bytes& pixels = turned.pixels().const_bytes();
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Output column x, row y shows source column y, row 3 - x.
            const std::uint8_t* want = source.data() + (std::size_t(3 - x) * 10 + y) * 4;
            const std::uint8_t* got = pixels.data() + (std::size_t(y) * 4 + x) * 4;
            // A fully transparent pixel has no visible colour, so resampling need not keep the one
            // stored there.
            if (want[3] == 0) continue;
            for (int c = 0; c < 4; ++c) ASSERT_NEAR(got[c], want[c], 1) << x << "," << y << " " << c;
        }
    }
    ASSERT_EQ(result.document.guides().size(), 1u);
    // Guide positions are whole numbers in units of 1/32 pixel: (12.5 + 100) * 32 = 3600.
    EXPECT_EQ(result.document.guides()[0].position, std::lround((12.5 + 100) * 32));
}

// A 1 x 1 transparent pixel layer, so that the layers count as content.
Body speck(af_files::Container& container) {
    // Collapsing is off, so the all-zero alpha plane is still written as a stored tile and not as
    // code 0. The layer then has real streams for all four planes.
    return af_files::pixel_node("Speck", af_files::bitmap_body(af_files::rgba_raster(1, 1, Bytes{1, 2, 3, 0}),
                                                               container, "speck", Packing::zstd, false));
}

TEST(AffinityLayers, TheCanvasAndItsBackground) {
    {
        // With the transparent flag off and no colour given, a white layer the size of the canvas
        // is put below the content: 5 * 3 pixels of 4 bytes are the 60 bytes expected.
        af_files::Container container;
        const Read result = read_layers(container, 5, 3, {{"PxlN", speck(container)}}, 12, false);
        ASSERT_EQ(result.error, "");
        ASSERT_EQ(names_of(result.document.layers()), (std::vector<std::string>{"Background", "Speck"}));
        EXPECT_EQ(test::rgba_of(result.document.layers()[0].pixels()), rgba(5, 3, Bytes(60, 255)));
    }
    {
        // A background colour with alpha 0 gives no layer; HSLA red shows as red.
        for (float alpha : {0.0f, 1.0f}) {
            // Each pass needs its own container, since the read adds the document stream to it.
            af_files::Container container;
            Bytes colour;
            // Hue 0, full saturation and half lightness are pure red, 255, 0, 0.
            for (float v : {0.0f, 1.0f, 0.5f, alpha}) {
                std::uint32_t raw;
                std::memcpy(&raw, &v, 4);
                af_files::put_u32(colour, raw);
            }
            Body spread;
            // The colour is written as field type 68 with its 16 bytes following directly, without
            // the length that the blob in colour() has. The reader has to accept this form as
            // well.
            spread.child("BgrC", "HSLA", Body{}.field(68, "_col").raw(colour));
            const Read result = read_layers(container, 2, 2, {{"PxlN", speck(container)}}, 12, false, spread);
            ASSERT_EQ(result.error, "");
            if (alpha == 0) {
                EXPECT_EQ(names_of(result.document.layers()), (std::vector<std::string>{"Speck"}));
            } else {
                ASSERT_EQ(result.document.layers().size(), 2u);
                EXPECT_EQ(test::rgba_of(result.document.layers()[0].pixels()),
                          rgba(2, 2, Bytes{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
            }
        }
    }
    {
        // More than 2^28 canvas pixels: refused before any canvas buffer is made.
        af_files::Container container;
        // With a preview present the refused canvas does not end in an exception: the read
        // succeeds with the preview, and the reason for the refusal arrives as a notice.
        container.preview_png = af_files::png_of(2, 2, Bytes(16, 255));
        // 300000 * 300000 is 9 * 10^10 pixels, far above 2^28 = 268435456.
        const Read result = read_layers(container, 300000, 300000, {{"Grup", Body{}}}, 12, false);
        ASSERT_EQ(result.error, "");
        // Must be fatal, because the next check reads the first notice.
        ASSERT_FALSE(result.notices.empty());
        EXPECT_EQ(result.notices[0],
                  "Full layer import failed (Affinity document canvas is too large to open); fell "
                  "back to the embedded preview");
    }
}

// Pairs a board far wider than the canvas with one that has no area. The first is cut to the
// canvas, and the second stays an ordinary group.
TEST(AffinityLayers, ArtboardsClipToTheCanvas) {
    af_files::Container container;
    const Body bitmap = af_files::bitmap_body(af_files::rgba_raster(4, 4, Bytes(64, 255)), container, "a");
    Body artboard;
    artboard.str("Desc", "Board");
    artboard.boolean("ABEn", true);
    // The box runs from x = -100000 to 100000 and from y = 10 to 30. On a canvas of 50 x 40 that
    // leaves x from 0 to 50 and the full height of 20.
    artboard.f64s("ShpB", {-100000, 10, 100000, 30});
    artboard.children("Chld", {{"PxlN", af_files::pixel_node("On board", bitmap)}});
    Body empty_box;
    empty_box.boolean("ABEn", true);
    // Left and right are both 5, so the width is 0.
    empty_box.f64s("ShpB", {5, 5, 5, 9});
    Body spread;
    spread.f64s("SprB", {0, 0, 50, 40});
    const Read result = read_layers(container, 50, 40, {{"ShpN", artboard}, {"ShpN", empty_box}}, 12, true, spread);
    ASSERT_EQ(result.error, "");
    const std::vector<Layer>& layers = result.document.layers();
    ASSERT_EQ(layers.size(), 2u);
    ASSERT_TRUE(layers[0].artboard().has_value());
    EXPECT_EQ(layers[0].artboard()->bounds, (Rect{0, 10, 50, 20}));
    // The clipping belongs to the artboard's bounds; it must not appear as a layer mask as well.
    EXPECT_FALSE(layers[0].mask().has_value());
    EXPECT_EQ(names_of(layers[0].children()), (std::vector<std::string>{"On board"}));
    EXPECT_FALSE(layers[1].artboard().has_value());
    EXPECT_EQ(layers[1].kind(), LayerKind::group);
    // This metadata entry must be gone from the finished layers, whether the board was accepted or
    // not.
    for (const Layer& layer : layers) EXPECT_FALSE(layer.metadata().contains("velmor.af.artboard"));
}

// An image file as it is embedded, with the pixels that ImageMagick decodes from it. They give the
// tests a reference that does not depend on the reader's own decoder.
struct Placed {
    Bytes file;
    test::Rgba decoded;
};

// Makes the file with ImageMagick's convert, so the tests that use it need that program. Bytes and
// pixels are both read into memory before the scratch folder goes out of scope.
Placed placed_file(const std::string& format, int width, int height) {
    test::ScratchFolder folder("af-placed");
    // JPEG has no alpha channel, so the picture is made opaque before it is converted.
    const test::Rgba source = test::opaque(test::test_picture(width, height, false, 3));
    test::write_pam(folder / "in.pam", source);
    const std::filesystem::path out = test::made_by_command(
        folder, "out." + format, "convert " + test::shell_quoted(folder / "in.pam") + " -quality 92 %o");
    return {test::read_bytes(out), test::magick_rgba(out)};
}

// Stores the image file in a tree of its own, as a stream that the bitmap names in "Bckg". The
// bitmap gets a size but no tiles, so its pixels can come only from the file unless the caller
// adds tile fields. Each call needs its own stream name within the container, and the size is that
// of the upright image.
Body placed_bitmap(af_files::Container& container, const std::string& stream, const Bytes& file, int width, int height,
                   const std::string& path, long long orientation = 1) {
    Body block;
    block.blob("Data", file);
    // Orientation 1 is the default and is left out, so the usual case also covers a missing field.
    if (orientation != 1) block.i32("TifO", static_cast<std::int32_t>(orientation));
    if (!path.empty()) block.child("DSrc", "DSrc", Body{}.str("Filn", path));
    container.add(stream, af_files::tree("Plcd", 1, block));
    Body bitmap;
    bitmap.enumeration("Frmt", 0, 0);
    bitmap.i32("BmpW", width).i32("BmpH", height);
    bitmap.stream("Bckg", stream);
    return bitmap;
}

// Four layers over two files: one without a path, one with backslashes in its path, one turned by
// its orientation and one whose stated size does not match. A placed file becomes a smart object
// only if it decodes to the raster's size.
TEST(AffinityLayers, PlacedImagesBecomeSmartObjects) {
    const Placed jpeg = placed_file("jpg", 40, 30);
    const Placed png = placed_file("png", 20, 10);
    af_files::Container container;
    const Read result = read_layers(
        container, 100, 100,
        {{"PxlN",
          af_files::pixel_node("Photo", placed_bitmap(container, "jpg", jpeg.file, 40, 30, ""), {1, 0, 3, 0, 1, 4})},
         {"PxlN", af_files::pixel_node("Icon", placed_bitmap(container, "png", png.file, 20, 10,
                                                             "C:\\Users\\someone\\Pictures\\icon.png"))},
         {"PxlN", af_files::pixel_node("Turned", placed_bitmap(container, "png6", png.file, 10, 20, "/tmp/t.png", 6))},
         {"PxlN", af_files::pixel_node("Wrong size", placed_bitmap(container, "png2", png.file, 21, 10, ""))}});
    ASSERT_EQ(result.error, "");
    const std::vector<Layer>& layers = result.document.layers();
    ASSERT_EQ(layers.size(), 4u);
    const SmartObjectStore& store = result.document.metadata().smart_object_store;
    // Follows the id kept in the layer to the document's store of sources. The result can be null,
    // so it is asserted before it is used for the first two layers.
    const auto source_of = [&](const Layer& layer) { return store.find(smart_object_source_uuid(layer)); };
    ASSERT_TRUE(layer_is_smart_object(layers[0]));
    const SmartObjectSource* photo = source_of(layers[0]);
    ASSERT_NE(photo, nullptr);
    // Without a stored path the name is "Placed" with an ending that fits the format.
    EXPECT_EQ(photo->name, "Placed.jpg");
    EXPECT_EQ(photo->file_type, "JPEG");
    // The source must keep the original file byte for byte, not an encoding made from the decoded
    // pixels.
    EXPECT_EQ(*photo->bytes, jpeg.file);
    EXPECT_EQ(layers[0].bounds(), (Rect{3, 4, 40, 30}));
    // stb_image and ImageMagick may differ by a step in the JPEG's colours.
    const Bytes& got = layers[0].pixels().const_bytes();
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], jpeg.decoded.pixels[i], 3) << i;
    const SmartObjectSource* icon = source_of(layers[1]);
    ASSERT_NE(icon, nullptr);
    // Only the last part of the path becomes the name. Both separators must work on any platform:
    // the backslash here and the slash in the next layer's path.
    EXPECT_EQ(icon->name, "icon.png");
    EXPECT_EQ(icon->file_type, "png ");
    EXPECT_EQ(test::rgba_of(layers[1].pixels()), png.decoded);
    // Orientation 6 turns the 20 x 10 file upright as 10 x 20.
    EXPECT_EQ(layers[2].bounds(), (Rect{0, 0, 10, 20}));
    EXPECT_EQ(source_of(layers[2])->name, "t.png");
    // A placed file of another size falls to the (missing) half-resolution preview.
    EXPECT_FALSE(layer_is_smart_object(layers[3]));
    EXPECT_EQ(result.notices, (std::vector<std::string>{
                                  "Layer 'Wrong size': its placed original image could not be decoded; imported at "
                                  "half resolution from the stored preview"}));
}

// An embedded document is eight bytes of prefix followed by a complete container. The streams that
// the nodes refer to must already be in the inner container. Its spread is not transparent, so the
// document has a white background below its nodes.
Bytes embedded_document(int width, int height, const Nodes& nodes, af_files::Container& inner) {
    inner.add("doc.dat", af_files::document_tree(width, height, nodes, 12, false));
    Bytes bytes{'E', 'm', 'D', 'c', 0, 0, 0, 0};
    const Bytes file = inner.build();
    bytes.insert(bytes.end(), file.begin(), file.end());
    return bytes;
}

// The bitmap has class "EmbR" and holds no raster fields, only the name of the embedded stream. If
// that stream cannot be used there is nothing to fall back on, and the node is reported as an
// unsupported pixel format.
Body embedded_node(const std::string& name, const std::string& stream) {
    Body bitmap;
    bitmap.child("EmCn", "EmCn", Body{}.stream("EmbC", stream));
    Body node;
    node.str("Desc", name);
    node.child("Bitm", "EmbR", bitmap);
    return node;
}

// Eight opaque red pixels that cover the 4 x 2 embedded canvas completely.
Body red_cover(af_files::Container& container) {
    return af_files::pixel_node(
        "Red", af_files::bitmap_body(af_files::rgba_raster(4, 2,
                                                           [] {
                                                               Bytes red;
                                                               for (int i = 0; i < 8; ++i)
                                                                   red.insert(red.end(), {255, 0, 0, 255});
                                                               return red;
                                                           }()),
                                     container, "red"));
}

// The red layer is last in each document and so lies on top. The flattened result is red however
// many levels below it were read, and the limit itself is tested separately at the end.
TEST(AffinityLayers, EmbeddedDocumentsFlattenUpToTwoLevelsDeep) {
    // Each level holds the next level's document below a red layer.
    Bytes inner;
    // Runs from the innermost document outwards, since each one has to contain the finished bytes
    // of the next. Level 4 holds only the red layer; levels 3, 2 and 1 each hold an "e" stream as
    // well.
    for (int level = 4; level >= 1; --level) {
        af_files::Container container;
        Nodes nodes;
        if (!inner.empty()) {
            container.add("e", inner);
            nodes.emplace_back("PxlN", embedded_node("Level " + std::to_string(level + 1), "e"));
        }
        nodes.emplace_back("PxlN", red_cover(container));
        inner = embedded_document(4, 2, nodes, container);
    }
    af_files::Container container;
    container.add("e1", inner);
    const Read result = read_layers(
        container, 10, 10, {{"PxlN", embedded_node("First", "e1")}, {"PxlN", embedded_node("Lost", "nothing")}});
    ASSERT_EQ(result.error, "");
    // One notice stands for the whole embedded document: what happens on the deeper levels does
    // not appear in the outer list.
    EXPECT_EQ(result.notices,
              (std::vector<std::string>{"Layer 'First': embedded document flattened on import",
                                        "Layer 'Lost' has an unsupported pixel format; imported as an empty "
                                        "placeholder (not rendered)"}));
    const Layer& first = result.document.layers()[0];
    // The layer takes the embedded document's size of 4 x 2, not the outer canvas of 10 x 10.
    EXPECT_EQ(first.bounds(), (Rect{0, 0, 4, 2}));
    Bytes red;
    for (int i = 0; i < 8; ++i) red.insert(red.end(), {255, 0, 0, 255});
    EXPECT_EQ(test::rgba_of(first.pixels()), rgba(4, 2, red));

    // A document read as the third embedded level does not open a fourth.
    af_files::Container deepest;
    deepest.add("e", inner);
    // The eight-byte prefix is cut off again in the call below, because read_container expects the
    // bytes of the container itself.
    const Bytes third =
        embedded_document(4, 2, {{"PxlN", embedded_node("Fourth", "e")}, {"PxlN", red_cover(deepest)}}, deepest);
    std::vector<std::string> notices;
    (void)af::read_container(std::span<const std::uint8_t>(third).subspan(8), notices, 3);
    // The refused node gives two notices: first the reason, then the placeholder that results from
    // having no pixels.
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "Layer 'Fourth': embedded documents nest too deeply; not rendered",
                           "Layer 'Fourth' has an unsupported pixel format; imported as an empty placeholder (not "
                           "rendered)"}));
}

// Calls the resampling helpers directly, with inputs small enough to work out by hand.
TEST(AffinityResampling, OriginsAndHalvings) {
    // The origin is set only when the matrix is a plain move, to within a small tolerance. No
    // value means that the pixels have to be resampled.
    struct OriginCase {
        af::detail::Matrix matrix;
        std::optional<std::array<int, 2>> origin;
    };
    const OriginCase origins[] = {
        {{1, 0, 10.5, 0, 1, -3.5}, std::array<int, 2>{11, -4}},
        {{1.0000001, 0, 5, 0, 1, 5}, std::array<int, 2>{5, 5}},
        {{0.5, 0, 0, 0, 0.5, 0}, std::nullopt},
        {{}, std::array<int, 2>{0, 0}},
    };
    // Halves round away from zero, so 10.5 gives 11 and -3.5 gives -4. A scale of 1.0000001 still
    // counts as 1, while 0.5 does not.
    for (const OriginCase& c : origins) EXPECT_EQ(af::detail::layer_origin(c.matrix), c.origin);

    PixelBuffer pair(2, 1, PixelFormat::rgba8());
    pair.mutable_bytes() = {0, 0, 0, 0, 255, 0, 0, 255};
    // Colour is averaged with alpha as its weight. The transparent black pixel adds nothing, so
    // red stays 255 and only the alpha becomes 127.5, rounded to 128. A plain mean would darken
    // the edge to 128.
    EXPECT_EQ(af::detail::box_halve_axis(pair, true, false).const_bytes(), (Bytes{255, 0, 0, 128}));
    PixelBuffer row(3, 1, PixelFormat::gray8());
    row.mutable_bytes() = {10, 20, 31};
    // An odd length leaves the last sample without a partner, and it passes through alone: 10 and
    // 20 give 15, and 31 stays 31.
    EXPECT_EQ(af::detail::box_halve_axis(row, true, true).const_bytes(), (Bytes{15, 31}));

    // A quarter-size placement of a flat 100 x 100 source keeps its colour on 25 x 25 pixels.
    PixelBuffer flat(100, 100, PixelFormat::rgba8());
    for (std::size_t i = 0; i < flat.mutable_bytes().size(); i += 4) {
        flat.mutable_bytes()[i] = 40;
        flat.mutable_bytes()[i + 3] = 255;
    }
    const std::optional<af::detail::PlacedRaster> small =
        af::detail::resample_affine(flat, {0.25, 0, 0, 0, 0.25, 0}, false);
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->pixels.width(), 25);
    // Looks at the middle pixel, column 12 of row 12, away from the edges.
    EXPECT_EQ(small->pixels.const_bytes()[12 * 25 * 4 + 12 * 4], 40);
    // The determinant is 1 * 1 - 1 * 1 = 0, so the matrix has no inverse and no source position
    // can be found for a pixel.
    EXPECT_FALSE(af::detail::resample_affine(flat, {1, 1, 0, 1, 1, 0}, false).has_value());
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// Nodes sharing one bitmap each decode it: a small file could ask for many copies.
TEST(AffinityLayers, SharedBitmapsCountAgainstTheReadsBudget) {
    // Each plane is 8 x 8 tiles of code 2, which need no stream. A few hundred bytes thus describe
    // 2048 * 2048 * 4 bytes, or 16 MiB, for each node that decodes them.
    Body bitmap;
    bitmap.enumeration("Frmt", 0, 0).i32("BmpW", 2048).i32("BmpH", 2048);
    for (int n = 1; n <= 4; ++n) {
        const std::string digit = std::to_string(n);
        bitmap.i32(("TWi" + digit).c_str(), 8).i32(("THi" + digit).c_str(), 8);
        bitmap.i32s(("Sta" + digit).c_str(), std::vector<std::int32_t>(64, 2));
    }
    Nodes nodes;
    for (int i = 0; i < 6; ++i) {
        Body node;
        node.str("Desc", "Copy " + std::to_string(i));
        // The shared class is written by hand, because the helpers give each class a new id. The
        // first node defines it under id 900, and the others only refer to that id, so the
        // definition must come first. The id must not equal another one in the same tree, where
        // the helper counts up from 101.
        node.field(49, "Bitm");
        if (i == 0) {
            node.bytes.push_back(1);
            af_files::put_u32(node.bytes, 900);
            node.bytes.push_back(1);
            af_files::put_tag(node.bytes, "DyBm");
            node.append_body(bitmap);
        } else {
            node.bytes.push_back(2);
            af_files::put_u32(node.bytes, 900);
        }
        nodes.emplace_back("PxlN", node);
    }
    af_files::Container container;
    container.add("doc.dat", af_files::document_tree(2048, 2048, nodes));
    const Bytes file = container.build();
    // A budget of 16 MiB a stream lets the read decode 64 MiB: four copies.
    const af::ScopedReadBudget budget(std::uint64_t{16} << 20);
    std::vector<std::string> notices;
    const Document document = af::DocumentIo::read(file, &notices);
    ASSERT_EQ(document.layers().size(), 6u);
    for (int i = 0; i < 6; ++i) {
        // Nodes are decoded in order and draw on one budget, so the first four get their pixels
        // and the last two stay empty. The read as a whole still succeeds.
        EXPECT_EQ(document.layers()[i].pixels().empty(), i >= 4) << i;
    }
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "Layer 'Copy 4' is too large to decode; imported as an empty placeholder (not rendered)",
                           "Layer 'Copy 5' is too large to decode; imported as an empty placeholder (not rendered)"}));
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// Raster masks placed under the layer's and their own matrices.
TEST(AffinityLayers, MasksFollowTheirMatrices) {
    // The 24 values run from 0 to 230 and are all different, so a shifted or swapped pixel is
    // noticed.
    Bytes gray(6 * 4);
    for (std::size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<std::uint8_t>(i * 10);
    // Makes one mask node, either with 16-bit samples (format 7) or with 8-bit ones (format 6). An
    // empty matrix leaves the field out.
    const auto mask_entry = [&](af_files::Container& container, const std::string& prefix, std::vector<double> xfrm,
                                bool wide) {
        af_files::Raster raster =
            wide ? af_files::Raster{7, 6, 4, 2, {wide_plane(gray)}} : af_files::mask_raster(6, 4, gray);
        Body entry;
        if (!xfrm.empty()) entry.f64s("Xfrm", xfrm);
        entry.child("Bitm", "DyBm", af_files::bitmap_body(raster, container, prefix));
        return entry;
    };
    af_files::Container container;
    const Body colour = af_files::bitmap_body(af_files::rgba_raster(6, 4, Bytes(96, 255)), container, "c");
    Body moved = af_files::pixel_node("Moved", colour, {1, 0, 10, 0, 1, 20});
    // The mask's own matrix is applied inside the layer's: 10 + 2 = 12 and 20 + 3 = 23 give its
    // corner.
    moved.children("AdCh", {{"Mask", mask_entry(container, "m1", {1, 0, 2, 0, 1, 3}, true)}});
    Body singular = af_files::pixel_node("Flat", colour);
    // All four scale factors are 0, so the matrix would shrink the mask to a point. The mask keeps
    // its size of 6 x 4 and takes only the offset, with 4.6 and 1.4 rounded to 5 and 1.
    singular.children("AdCh", {{"Mask", mask_entry(container, "m2", {0, 0, 4.6, 0, 0, 1.4}, false)}});
    Body unreadable = af_files::pixel_node("Broken", colour);
    // Format 8 cannot be decoded. The mask is dropped with a notice, and the layer is kept without
    // one.
    unreadable.children("AdCh", {{"Mask", Body{}.child("Bitm", "DyBm", Body{}.enumeration("Frmt", 8, 0))}});
    const Read result = read_layers(container, 50, 50, {{"PxlN", moved}, {"PxlN", singular}, {"PxlN", unreadable}});
    ASSERT_EQ(result.error, "");
    const std::vector<Layer>& layers = result.document.layers();
    ASSERT_TRUE(layers[0].mask().has_value());
    EXPECT_EQ(layers[0].mask()->bounds, (Rect{12, 23, 6, 4}));
    // The mask was stored with 16 bits as v * 257, so it must return to the same bytes.
    EXPECT_EQ(layers[0].mask()->pixels.const_bytes(), gray);
    ASSERT_TRUE(layers[1].mask().has_value());
    EXPECT_EQ(layers[1].mask()->bounds, (Rect{5, 1, 6, 4}));
    EXPECT_FALSE(layers[2].mask().has_value());
    EXPECT_EQ(result.notices,
              (std::vector<std::string>{"Layer 'Flat': mask has a degenerate transform; its position is approximate",
                                        "Layer 'Broken': a mask could not be decoded and was dropped"}));
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// Tiles that copy the placed image (code 5) rebuild the raster from it; a
// stored tile among them keeps the layer from being the placed file itself.
TEST(AffinityLayers, TilesCopiedFromThePlacedImage) {
    const Placed png = placed_file("png", 8, 6);
    // The second pass changes just the alpha plane, to a stored tile of 0x80. The colours still
    // come from the placed file.
    for (const bool stored_alpha : {false, true}) {
        SCOPED_TRACE(stored_alpha ? "stored alpha tile" : "all copied");
        af_files::Container container;
        Body bitmap = placed_bitmap(container, "png", png.file, 8, 6, "");
        container.add("alpha", Bytes(65536, 0x80));
        for (int n = 1; n <= 4; ++n) {
            const std::string digit = std::to_string(n);
            const bool stored = stored_alpha && n == 4;
            bitmap.i32(("TWi" + digit).c_str(), 1).i32(("THi" + digit).c_str(), 1);
            if (stored) bitmap.children(("Idx" + digit).c_str(), {{"TBlk", Body{}.stream("Data", "alpha")}});
            // Code 5 takes the tile from the placed image and needs no block. Code 4 takes it from
            // a stream, so the index written just above must be there for that plane.
            bitmap.i32s(("Sta" + digit).c_str(), {stored ? 4 : 5});
        }
        const Read result = read_layers(container, 8, 6, {{"PxlN", af_files::pixel_node("Rebuilt", bitmap)}});
        ASSERT_EQ(result.error, "");
        const Layer& layer = result.document.layers()[0];
        test::Rgba expected = png.decoded;
        if (stored_alpha) {
            for (std::size_t i = 3; i < expected.pixels.size(); i += 4) expected.pixels[i] = 0x80;
        }
        EXPECT_EQ(test::rgba_of(layer.pixels()), expected);
        // With an alpha that differs from the file's, a smart object would show other pixels than
        // the document does. The layer must then be plain pixels.
        EXPECT_EQ(layer_is_smart_object(layer), !stored_alpha);
        EXPECT_TRUE(result.notices.empty());
    }
}

// A placed file that does not decode at the raster's size: the stored
// half-resolution planes are scaled up, with a notice.
TEST(AffinityLayers, HalfResolutionPreviewPlanesStandInForThePlacedImage) {
    af_files::Container container;
    const Placed png = placed_file("png", 5, 5);
    // The file is 5 x 5 while the raster is 8 x 6, so the original is refused and the preview
    // planes are used.
    Body bitmap = placed_bitmap(container, "png", png.file, 8, 6, "");
    const std::uint8_t values[4] = {200, 100, 50, 255};
    for (int n = 1; n <= 4; ++n) {
        const std::string stream = "half" + std::to_string(n);
        // Each plane has a single value throughout, so scaling it up cannot change it and the
        // result can be compared exactly.
        container.add(stream, Bytes(65536, values[n - 1]));
        const char digit = static_cast<char>('0' + n);
        // These tags have the byte 1 as their third character and the plane number as their
        // fourth, so they are put together character by character. Exactly four are written; the
        // final 0 only ends the string.
        const char index_tag[5] = {'M', 'I', '\x01', digit, 0};
        const char status_tag[5] = {'M', 'T', '\x01', digit, 0};
        bitmap.children(index_tag, {{"TBlk", Body{}.stream("Data", stream)}});
        bitmap.i32s(status_tag, {4});
    }
    const Read result = read_layers(container, 8, 6, {{"PxlN", af_files::pixel_node("Half", bitmap)}});
    ASSERT_EQ(result.error, "");
    Bytes expected;
    for (int i = 0; i < 8 * 6; ++i) expected.insert(expected.end(), values, values + 4);
    EXPECT_EQ(test::rgba_of(result.document.layers()[0].pixels()), rgba(8, 6, expected));
    EXPECT_FALSE(layer_is_smart_object(result.document.layers()[0]));
    EXPECT_EQ(result.notices, (std::vector<std::string>{"Layer 'Half': its placed original image could not be decoded; "
                                                        "imported at half resolution from the stored preview"}));
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// Guides come from the spread and from the board's own list, are moved to canvas coordinates and
// lose their duplicates on the way.
TEST(AffinityLayers, GuidesOfTheSpreadAndItsArtboards) {
    af_files::Container container;
    Body spread;
    spread.f64s("SprB", {0, -2, 100, 98});
    // The canvas starts at y = -2, so 12.5 lies at 14.5 and is stored as 14.5 * 32 = 464. The
    // repeated value counts once, and the huge, NaN and infinite ones are dropped.
    spread.f64s("GdsH", {12.5, 12.5, 300000.5, std::nan(""), INFINITY});
    spread.f64s("GdsV", {40});
    Body board;
    board.f64s("ShpB", {0, 0, 20, 20});
    board.f64s("Xfrm", {1, 0, 30, 0, 1, 8});
    // The canvas starts at y = -2: 4.5 below the board's top (8 + 2) is the spread's 12.5 + 2 again, and 10
    // right of its left (30) is 40 again; 1 below its top is 11.
    board.child("phrp", "phrp", Body{}.f64s("GdsH", {4.5, 1}).f64s("GdsV", {10}));
    board.children("Chld", {{"PxlN", speck(container)}});
    const Read result = read_layers(container, 100, 100, {{"ShpN", board}}, 12, true, spread);
    ASSERT_EQ(result.error, "");
    std::vector<std::pair<int, int>> guides;
    for (const DocumentGuide& guide : result.document.guides()) {
        guides.emplace_back(static_cast<int>(guide.orientation), guide.position);
    }
    // In each pair 1 stands for a "GdsH" guide and 0 for a "GdsV" guide. The spread's come first,
    // 464 and 40 * 32 = 1280; of the board's three only 11 * 32 = 352 is new.
    EXPECT_EQ(guides, (std::vector<std::pair<int, int>>{{1, 464}, {0, 1280}, {1, 352}}));
    ASSERT_TRUE(result.document.layers()[0].artboard().has_value());
    EXPECT_EQ(result.document.layers()[0].artboard()->bounds, (Rect{30, 10, 20, 20}));
}

// A pixel node that cannot be decoded still has a readable child, which must not be lost with it.
// The second node shows that an unsupported attachment costs the layer only that attachment.
TEST(AffinityLayers, ChildrenOfFailedNodesAndAttachedAdjustments) {
    af_files::Container container;
    Body failed;
    failed.str("Desc", "Broken");
    failed.child("Bitm", "DyBm", Body{}.enumeration("Frmt", 8, 0));
    failed.children("Chld", {{"PxlN", speck(container)}});
    Body adjusted = af_files::pixel_node(
        "Adjusted", af_files::bitmap_body(af_files::rgba_raster(1, 1, Bytes{1, 2, 3, 4}), container, "adjusted"));
    adjusted.children("AdCh", {{"CuRA", Body{}}});
    for (const std::uint32_t version : {9u, 10u}) {
        SCOPED_TRACE(version);
        // A copy for each pass, because the read adds "doc.dat" to the container it is given. The
        // version varied here is the one in the tree's header; the container's own version stays
        // 12.
        af_files::Container files = container;
        const Read result = read_layers(files, 4, 4, {{"PxlN", failed}, {"PxlN", adjusted}}, version);
        ASSERT_EQ(result.error, "");
        const std::vector<Layer>& layers = result.document.layers();
        ASSERT_EQ(names_of(layers), (std::vector<std::string>{"Broken", "Speck", "Adjusted"}));
        // Below format version 10 the children of a node that did not convert stand on their own.
        EXPECT_EQ(layers[1].clipped(), version >= 10);
        EXPECT_EQ(result.notices,
                  (std::vector<std::string>{
                      "Layer 'Broken' has an unsupported pixel format; imported as an empty placeholder (not rendered)",
                      "Layer 'Adjusted': an attached Affinity adjustment or live filter is not supported and was "
                      "skipped"}));
    }
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// CMYK planes store coverage as 255 minus the ink; with the document's
// profile they convert through it, without the approximation notice.
TEST(AffinityLayers, CmykWithItsProfileConvertsThroughIt) {
    // Twelve pixels are enough here, since the test is about the values and not about tiles.
    const int w = 6, h = 2;
    const Bytes source = picture(w, h, 21);
    Bytes planes[5];
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        // All four channels of the picture serve as ink planes, its alpha as K, and the fifth
        // plane makes the raster opaque.
        for (int c = 0; c < 4; ++c) planes[c].push_back(source[i * 4 + c]);
        planes[4].push_back(255);
    }
    af_files::Container container;
    Body bitmap =
        af_files::bitmap_body({4, w, h, 1, {planes[0], planes[1], planes[2], planes[3], planes[4]}}, container, "k");
    // The profile is added to the bitmap's own body. Its presence is what separates this from the
    // CMYK case that converts approximately and reports it.
    bitmap.child("Prof", "Prof", Body{}.child("CMYP", "CMYP", Body{}.blob("Data", default_cmyk_profile())));
    const Read result = read_layers(container, w, h, {{"PxlN", af_files::pixel_node("Print", bitmap)}});
    ASSERT_EQ(result.error, "");
    EXPECT_TRUE(result.notices.empty());
    // The same profile is opened a second time to compute the expected colours, so they can be
    // compared exactly.
    const std::optional<CmykToRgbTransform> transform = CmykToRgbTransform::from_icc_profile(default_cmyk_profile());
    ASSERT_TRUE(transform.has_value());
    const Bytes& pixels = result.document.layers()[0].pixels().const_bytes();
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        // The transform takes each stored sample as its complement: a stored 200 goes in as 55.
        const RgbColor want = transform->convert_single(
            static_cast<std::uint8_t>(255 - planes[0][i]), static_cast<std::uint8_t>(255 - planes[1][i]),
            static_cast<std::uint8_t>(255 - planes[2][i]), static_cast<std::uint8_t>(255 - planes[3][i]));
        EXPECT_EQ(pixels[i * 4], want.r) << i;
        EXPECT_EQ(pixels[i * 4 + 1], want.g) << i;
        EXPECT_EQ(pixels[i * 4 + 2], want.b) << i;
        EXPECT_EQ(pixels[i * 4 + 3], 255) << i;
    }
}

}  // namespace
}  // namespace velmor
