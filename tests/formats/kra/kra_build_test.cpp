// Krita archives built by the test, read whole: paint layers decoded from
// their samples at the document's depth, the layer tree with clones, file
// layers and Inherit Alpha, the properties every layer shares, and
// transparency masks multiplied into one layer mask.

#include "formats/kra/kra_reader.h"

#include "core/model/sample_access.h"
#include "formats/kra/kra_test_support.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace velmor::kra {
namespace {

namespace kf = test::kra_files;
using Bytes = std::vector<std::uint8_t>;
using PixelAt = std::function<Bytes(int x, int y)>;

// One 64 × 64 tile at (0, 0) whose pixel (x, y) is `at`.
Bytes one_tile(int pixel_size, const PixelAt& at) {
    Bytes interleaved;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Pixels are gathered row by row with their channels together. Each call must return
            // exactly `pixel_size` bytes, or the pixels after it shift.
            const Bytes pixel = at(x, y);
            interleaved.insert(interleaved.end(), pixel.begin(), pixel.end());
        }
    }
    return kf::tile_stream(kf::header(pixel_size, 1),
                           {kf::Tile{"0", "0", "LZF", kf::raw_payload(interleaved, pixel_size), {}}});
}

// The pixel size is taken from the number of bytes given: 4 for 8-bit BGRA, 2 for gray with alpha,
// 16 for four floats. A wrong count therefore builds a tile of another format.
Bytes solid(const Bytes& pixel) {
    return one_tile(static_cast<int>(pixel.size()), [&](int, int) { return pixel; });
}

// Copies the floats in the host's byte order, four bytes each. They go in as red, green, blue,
// alpha, unlike the integer samples, which start with blue.
Bytes floats(std::initializer_list<float> values) {
    Bytes out(values.size() * 4);
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

Bytes words(std::initializer_list<std::uint16_t> values) {
    Bytes out(values.size() * 2);
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

struct Read {
    Document document;
    std::vector<std::string> warnings;
};

// Builds the archive in memory and reads it, keeping the notices beside the document. With the
// default empty folder no file layer can be loaded. The budget is counted in pixels, and tests
// lower it to reach the size limit.
Read read_archive(const kf::Archive& archive, const std::filesystem::path& folder = {},
                  std::uint64_t budget = kMaxDecodedPixels) {
    std::vector<std::string> warnings;
    Document document = DocumentIo::read(archive.build(), &warnings, folder, {}, nullptr, budget);
    return Read{std::move(document), std::move(warnings)};
}

// Returns the first match, or an empty string when there is none, so comparing with "" checks that
// a notice is absent.
std::string notice_starting(const std::vector<std::string>& warnings, std::string_view start) {
    for (const std::string& warning : warnings) {
        if (warning.starts_with(start)) {
            return warning;
        }
    }
    return {};
}

bool has_notice(const std::vector<std::string>& warnings, std::string_view text) {
    return std::find(warnings.begin(), warnings.end(), text) != warnings.end();
}

// Names come out in the document's order, bottom layer first, which is the reverse of the order in
// which the tests write the elements. Children are not visited.
std::vector<std::string> names_of(const std::vector<Layer>& layers) {
    std::vector<std::string> names;
    for (const Layer& layer : layers) {
        names.push_back(layer.name());
    }
    return names;
}

// A paint layer element with its file and attributes, and its tiles.
void add_paint(kf::Archive& archive, std::string& layers, const std::string& name, const Bytes& tiles,
               const std::string& attributes = {}, const std::string& space = "RGBA") {
    // The name is the number of entries so far, so the first layer added to an empty archive is
    // "f0". Tests that add "f0.icc" or "f0.defaultpixel" rely on this. Any entry added in between
    // raises the number for later layers.
    const std::string file = "f" + std::to_string(archive.entries.size());
    // The first of two equal attributes counts: the test's own come first.
    layers += "<layer nodetype=\"paintlayer\" name=\"" + name + "\" filename=\"" + file + "\" " + attributes +
              " colorspacename=\"" + space + "\" visible=\"1\" opacity=\"255\"/>";
    archive.add("Image/layers/" + file, tiles);
}

// Reads one pixel as RGBA on a scale where 255 is full, whatever depth the layer has. The
// coordinates are those of the layer's own buffer, so a layer's offset on the canvas does not
// count.
std::array<float, 4> rgba_at(const Layer& layer, int x, int y) {
    std::array<float, 4> out{};
    load_rgba_row(layer.pixels(), y, x, 1, deep_domain_for(layer.pixels().format().depth), out);
    return out;
}

class DeepEditing : public ::testing::Test {
protected:
    // The override is shared by the whole process. Clearing it here also covers a test that stops
    // early at an ASSERT, so the setting cannot reach the tests that follow.
    void TearDown() override { set_deep_editing_override(std::nullopt); }
};

TEST_F(DeepEditing, SamplesOpenAtTheDocumentsDepth) {
    set_deep_editing_override(true);
    const Bytes bgra{10, 20, 30, 255};
    struct Case {
        const char* what;
        Bytes tiles;
        std::string space;
        BitDepth depth;
        std::array<float, 4> first;  // on the 0..255 scale, display-encoded below 32 bits
    };
    const float nan = std::nanf("");
    const float inf = INFINITY;
    // Integer samples are stored blue first, so 10, 20, 30 is expected as 30, 20, 10. A 16-bit
    // sample of 257 × 30 = 7710 is 30 on the 8-bit scale. Float 2.0 stays above white as 2 × 255 =
    // 510, while NaN and infinity both become 0.
    const std::vector<Case> cases = {
        {"8-bit BGRA", solid(bgra), "RGBA", BitDepth::u8, {30, 20, 10, 255}},
        {"16-bit BGRA",
         solid(words({257 * 10, 257 * 20, 257 * 30, 65535})),
         "RGBA16",
         BitDepth::u16,
         {30, 20, 10, 255}},
        {"float RGBA above 1",
         solid(floats({2.0f, 0.5f, 0.25f, 1.0f})),
         "RGBAF32",
         BitDepth::f32,
         {510, 127.5f, 63.75f, 255}},
        {"NaN and infinity", solid(floats({nan, inf, 0.5f, 1.0f})), "RGBAF32", BitDepth::f32, {0, 0, 127.5f, 255}},
        {"gray with alpha", solid({128, 255}), "GRAYA", BitDepth::u8, {128, 128, 128, 255}},
    };
    for (const Case& c : cases) {
        kf::Archive archive;
        std::string layers;
        add_paint(archive, layers, "P", c.tiles, {}, c.space);
        archive.maindoc = kf::maindoc(8, 6, layers);
        const Read read = read_archive(archive);
        EXPECT_EQ(read.document.format().depth, c.depth) << c.what;
        // The depth is kept in the pixel format and in the colour state, and the two have to
        // agree.
        EXPECT_EQ(read.document.color_state().depth, c.depth) << c.what;
        ASSERT_EQ(read.document.layers().size(), 1u) << c.what;
        const std::array<float, 4> got = rgba_at(read.document.layers()[0], 0, 0);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(got[i], c.first[i], 0.01f) << c.what << " channel " << i;
        }
    }

    // An 8-bit layer beside a float one: the sRGB values decoded into linear light.
    kf::Archive mixed;
    std::string layers;
    add_paint(mixed, layers, "Byte", solid(bgra));
    // This transparent layer is there for its depth: one float layer makes the whole document
    // 32-bit, so the byte layer beside it must be converted. It is listed second and so lies at
    // the bottom, which puts "Byte" at index 1.
    add_paint(mixed, layers, "Float", solid(floats({0, 0, 0, 0})), {}, "RGBAF32");
    mixed.maindoc = kf::maindoc(8, 6, layers);
    const Read read = read_archive(mixed);
    const PixelBuffer& pixels = read.document.layers()[1].pixels();
    ASSERT_EQ(pixels.format().depth, BitDepth::f32);
    float stored[4];
    // Reads the stored floats directly, because what is tested is the linear value in the buffer.
    // Red 30 / 255 = 0.1176 decodes to about 0.013. Alpha is not decoded and must be exactly 1.
    std::memcpy(stored, pixels.pixel(0, 0), 16);
    EXPECT_NEAR(stored[0], srgb_decode(30 / 255.0), 1e-6);
    EXPECT_NEAR(stored[1], srgb_decode(20 / 255.0), 1e-6);
    EXPECT_NEAR(stored[2], srgb_decode(10 / 255.0), 1e-6);
    EXPECT_EQ(stored[3], 1.0f);
}

TEST_F(DeepEditing, DeepLayersOpenAtEightBitsWhenDeepEditingIsOff) {
    set_deep_editing_override(false);
    kf::Archive archive;
    std::string layers;
    add_paint(archive, layers, "Deep", solid(words({0, 32896, 65535, 65535})), {}, "RGBA16");
    add_paint(archive, layers, "Bright", solid(floats({2.0f, 0.5f, 0.0f, 1.0f})), {}, "RGBAF32");
    archive.maindoc = kf::maindoc(8, 6, layers);
    const Read read = read_archive(archive);
    EXPECT_EQ(read.document.format().depth, BitDepth::u8);
    // The conversion notice has to be the last one in the list.
    EXPECT_EQ(read.warnings.back(), "16-bit and 32-bit layers were converted to 8 bits per channel");
    // 32896 is 128 × 257, so green comes out as exactly 128. Blue is the first stored word, which
    // is why the expected order is reversed.
    const std::uint8_t* deep = read.document.layers()[1].pixels().pixel(0, 0);
    EXPECT_EQ((std::array<int, 4>{deep[0], deep[1], deep[2], deep[3]}), (std::array<int, 4>{255, 128, 0, 255}));
    const std::uint8_t* bright = read.document.layers()[0].pixels().pixel(0, 0);
    EXPECT_EQ(bright[0], 255) << "clamped";
    // Float samples are linear light and have to be encoded for display at 8 bits: 0.5 becomes
    // 0.7354, stored as 188. Scaling alone would give 128.
    EXPECT_EQ(bright[1], std::lround(srgb_encode(0.5) * 255));
}

TEST_F(DeepEditing, AGrayLayerWithALinearProfileOpensInLinearLight) {
    set_deep_editing_override(true);
    // A gamma-1.0 gray profile, written by Little CMS for the test.
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsUInt32Number size = 0;
    // Little CMS is called twice: with a null buffer it reports the size needed, and then it
    // writes into a buffer of that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes icc(size);
    cmsSaveProfileToMem(profile, icc.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);

    kf::Archive archive;
    std::string layers;
    add_paint(archive, layers, "Gray", solid({128, 255}), {}, "GRAYA");
    // A layer's profile is found under the layer's file name with ".icc" added, and the only paint
    // layer here is "f0".
    archive.add("Image/layers/f0.icc", icc);
    archive.maindoc = kf::maindoc(8, 6, layers);
    const Read read = read_archive(archive);
    EXPECT_EQ(read.document.format().depth, BitDepth::f32) << "linear samples open as floats";
    float stored = 0.0f;
    std::memcpy(&stored, read.document.layers()[0].pixels().pixel(0, 0), 4);
    // Treated as sRGB, 128 / 255 = 0.502 would decode to about 0.216. The linear profile means the
    // number is kept, and 32-bit floats are the depth at which linear light is held.
    EXPECT_NEAR(stored, 128 / 255.0f, 1e-6f) << "kept as linear light";
    EXPECT_TRUE(has_notice(read.warnings, "Grayscale layers opened as RGB"));
}

TEST(KritaBuild, ColourModelNoticesAndUnreadableLayers) {
    kf::Archive archive;
    std::string layers;
    add_paint(archive, layers, "Gray", solid({1, 255}), {}, "GRAYA");
    add_paint(archive, layers, "Mask", solid({7}), {}, "ALPHA");
    add_paint(archive, layers, "Lab8", solid({1, 2, 3, 255}), {}, "LABAU8");
    archive.maindoc = kf::maindoc(8, 6, layers);
    const Read read = read_archive(archive);
    EXPECT_TRUE(has_notice(read.warnings, "Grayscale layers opened as RGB"));
    // The Lab notice is given although the pixels of that layer could not be read, so one layer
    // can appear in two notices.
    EXPECT_TRUE(has_notice(read.warnings, "Lab layers were converted to RGB"));
    EXPECT_EQ(notice_starting(read.warnings, "Layers in a color space"),
              "Layers in a color space Velmor cannot read opened empty: Mask (ALPHA)");
    // "Mask" is named here as well as in the notice about its colour space. The names follow the
    // order of the elements, top layer first.
    EXPECT_EQ(notice_starting(read.warnings, "Layers whose pixels"),
              "Layers whose pixels could not be read opened empty: Mask (ALPHA), Lab8 (LABAU8)");
    // A layer that cannot be read still takes its place in the list. Dropping it would shift the
    // layers around it.
    ASSERT_EQ(read.document.layers().size(), 3u);
    EXPECT_TRUE(read.document.layers()[0].pixels().empty()) << "Lab8 is a placeholder";
    EXPECT_EQ(read.document.layers()[0].name(), "Lab8");
}

TEST(KritaBuild, SiblingsStackBottomFirstAndClonesFollowTheirSource) {
    kf::Archive archive;
    std::string layers;
    // Only the pixel at the tile's corner is opaque red. The bounds expected below still span all
    // 64 × 64 pixels, so layers are not trimmed to their visible content.
    const PixelAt corner = [](int x, int y) { return x == 0 && y == 0 ? Bytes{0, 0, 255, 255} : Bytes{0, 0, 0, 0}; };
    // The clone stands before its source in the list, so it cannot be resolved in reading order.
    // Its id differs from the source's only in case and still has to match.
    layers +=
        "<layer nodetype=\"clonelayer\" name=\"Copy\" clonefrom=\"A\" clonefromuuid=\"{AB-CD}\" x=\"10\" "
        "y=\"20\" visible=\"1\" opacity=\"255\"/>";
    layers += "<layer nodetype=\"clonelayer\" name=\"Lost\" clonefrom=\"Nobody\" visible=\"1\" opacity=\"255\"/>";
    add_paint(archive, layers, "C", one_tile(4, corner), "x=\"0\" y=\"0\"");
    add_paint(archive, layers, "B", one_tile(4, corner));
    add_paint(archive, layers, "A", one_tile(4, corner), "uuid=\"{ab-cd}\" x=\"5\" y=\"5\"");
    archive.maindoc = kf::maindoc(64, 64, layers);
    const Read read = read_archive(archive);
    const auto& top = read.document.layers();
    EXPECT_EQ(names_of(top), (std::vector<std::string>{"A", "B", "C", "Lost", "Copy"}));
    EXPECT_EQ(top[0].bounds(), (Rect{5, 5, 64, 64}));
    // The clone's offset is added to the position of its source: (5, 5) + (10, 20) = (15, 25).
    EXPECT_EQ(top[4].bounds(), (Rect{15, 25, 64, 64}));
    EXPECT_EQ(top[4].kind(), LayerKind::pixel);
    // A clone whose source does not exist opens as an empty layer and is named in a notice, and
    // the read goes on.
    EXPECT_TRUE(top[3].pixels().empty());
    EXPECT_EQ(notice_starting(read.warnings, "Clone layers"),
              "Clone layers opened as copies of their source layer: Copy");
    EXPECT_EQ(notice_starting(read.warnings, "Krita layer types"),
              "Krita layer types Velmor does not have opened as empty layers: Lost (clone of Nobody)");
}

TEST(KritaBuild, InheritAlphaClipsToEverythingBelowInItsGroup) {
    const std::string inherit = "channelflags=\"1110\"";
    // Builds one Inherit Alpha layer over `below` plain layers. The default base pixel has alpha
    // 128, because over an opaque base the flag would have no effect and no clipping would be
    // expected.
    const auto layered = [&](int below, const Bytes& base_pixel = {0, 0, 0, 128}) {
        kf::Archive archive;
        std::string layers;
        add_paint(archive, layers, "Top", solid({1, 2, 3, 255}), inherit);
        for (int i = 0; i < below; ++i) {
            add_paint(archive, layers, "Below" + std::to_string(i), solid(base_pixel));
        }
        archive.maindoc = kf::maindoc(8, 6, layers);
        return read_archive(archive);
    };
    const std::string bases = "Layers below an Inherit Alpha layer were grouped as \"Inherit Alpha base\"";
    const std::string unclipped = "Inherit Alpha layers with nothing below them in their group opened unclipped: ";

    const Read two = layered(2);
    // A layer clips to the one directly beneath it, but Inherit Alpha follows everything below.
    // With two layers below, they are first put in a group that serves as the single base, keeping
    // their order inside it.
    ASSERT_EQ(names_of(two.document.layers()), (std::vector<std::string>{"Inherit Alpha base", "Top"}));
    EXPECT_EQ(names_of(two.document.layers()[0].children()), (std::vector<std::string>{"Below1", "Below0"}));
    EXPECT_TRUE(two.document.layers()[1].clipped());
    EXPECT_TRUE(notice_starting(two.warnings, bases).ends_with(": Top"));

    const Read one = layered(1);
    // A single layer below can be the clipping base itself, so no group is made and no notice
    // given.
    EXPECT_EQ(names_of(one.document.layers()), (std::vector<std::string>{"Below0", "Top"}));
    EXPECT_TRUE(one.document.layers()[1].clipped());
    EXPECT_EQ(notice_starting(one.warnings, bases), "");

    const Read none = layered(0);
    // With nothing below there is no alpha to inherit. The layer stays unclipped and a notice
    // names it.
    EXPECT_FALSE(none.document.layers()[0].clipped());
    EXPECT_EQ(notice_starting(none.warnings, unclipped), unclipped + "Top");

    // Above an opaque canvas-covering layer Krita's Inherit Alpha changes nothing.
    const Read opaque = layered(2, {0, 0, 0, 255});
    EXPECT_EQ(names_of(opaque.document.layers()), (std::vector<std::string>{"Below1", "Below0", "Top"}));
    EXPECT_FALSE(opaque.document.layers()[2].clipped());
    EXPECT_TRUE(opaque.warnings.empty()) << ::testing::PrintToString(opaque.warnings);
}

TEST(KritaBuild, AnInheritAlphaGroupIsMergedIntoOneClippedLayer) {
    kf::Archive archive;
    std::string inner;
    // The selected layer lies inside the group and disappears when the group is merged, so the
    // selection has to move to the merged layer.
    add_paint(archive, inner, "Inner", solid({0, 0, 255, 255}), "selected=\"1\"");
    std::string layers =
        "<layer nodetype=\"grouplayer\" name=\"Group\" channelflags=\"1110\" opacity=\"128\" "
        "visible=\"1\" colorlabel=\"6\"><layers>" +
        inner + "</layers></layer>";
    add_paint(archive, layers, "Base", solid({0, 0, 0, 100}));
    archive.maindoc = kf::maindoc(8, 6, layers);
    const Read read = read_archive(archive);
    ASSERT_EQ(names_of(read.document.layers()), (std::vector<std::string>{"Base", "Group"}));
    const Layer& merged = read.document.layers()[1];
    EXPECT_EQ(merged.kind(), LayerKind::pixel);
    EXPECT_TRUE(merged.clipped());
    // The group's opacity stays a property of the merged layer and is not multiplied into its
    // pixels, whose alpha is checked to be 255 below. Doing both would fade the layer twice.
    EXPECT_NEAR(merged.opacity(), 128 / 255.0f, 1e-6f);
    EXPECT_EQ(merged.color_label(), 1);
    // The inner tile is 64 × 64, but merging draws onto the canvas, so the result is 8 × 6.
    EXPECT_EQ(merged.bounds(), (Rect{0, 0, 8, 6}));
    EXPECT_EQ(rgba_at(merged, 3, 3), (std::array<float, 4>{255, 0, 0, 255}));
    EXPECT_EQ(read.document.active_layer_id(), merged.id()) << "the selected layer was inside it";
    EXPECT_EQ(notice_starting(read.warnings, "Groups with Inherit Alpha"),
              "Groups with Inherit Alpha were merged into one clipped layer (Velmor cannot clip a group): Group");
}

TEST(KritaBuild, CommonPropertiesFollowKrita) {
    struct Case {
        std::string attributes;
        std::uint16_t label;
        BlendMode mode;
        std::uint32_t locks;
        const char* notice;  // the blend-mode notice, empty for none
    };
    // Labels 4 and 5 both map to 2, and 9 maps to none. Mode names are matched with their case, so
    // "Normal" is unknown and falls back with a notice. A locked layer sets all three lock bits,
    // 7, while a locked alpha channel sets just 1.
    const std::vector<Case> cases = {
        {"colorlabel=\"5\"", 2, BlendMode::normal, 0, ""},
        {"colorlabel=\"4\" compositeop=\"add\"", 2, BlendMode::linear_dodge, 0, ""},
        {"colorlabel=\"9\" compositeop=\"linear light\"", 0, BlendMode::linear_light, 0, ""},
        {"compositeop=\"Normal\"", 0, BlendMode::normal, 0,
         "Krita blend modes Velmor does not have opened as Normal: P (Normal)"},
        {"compositeop=\"reflect\"", 0, BlendMode::reflect, 0,
         "Krita blend modes opened as the nearest Velmor mode: P (reflect)"},
        {"locked=\"1\"", 0, BlendMode::normal, 7, ""},
        {"channellockflags=\"1110\"", 0, BlendMode::normal, 1, ""},
    };
    for (const Case& c : cases) {
        kf::Archive archive;
        std::string layers;
        add_paint(archive, layers, "P", solid({1, 2, 3, 4}), c.attributes);
        archive.maindoc = kf::maindoc(8, 6, layers);
        const Read read = read_archive(archive);
        const Layer& layer = read.document.layers()[0];
        EXPECT_EQ(layer.color_label(), c.label) << c.attributes;
        EXPECT_EQ(layer.blend_mode(), c.mode) << c.attributes;
        EXPECT_EQ(layer.lock_flags(), c.locks) << c.attributes;
        // A case without a notice expects "", which also catches a notice given for a mode that
        // has an exact match.
        EXPECT_EQ(notice_starting(read.warnings, "Krita blend modes"), c.notice) << c.attributes;
    }

    // Channel flags: "1101" switches off red of 8-bit BGRA and blue of float RGBA.
    set_deep_editing_override(true);
    kf::Archive archive;
    std::string layers;
    add_paint(archive, layers, "Byte", solid({1, 2, 3, 4}), "channelflags=\"1101\"");
    add_paint(archive, layers, "Float", solid(floats({0, 0, 0, 0})), "channelflags=\"1101\"", "RGBAF32");
    // An empty tile stream cannot be decoded, which turns this layer into a placeholder that must
    // still carry its own opacity and locks.
    add_paint(archive, layers, "Placeholder", {}, "opacity=\"102\" locked=\"1\"");
    layers +=
        "<layer nodetype=\"grouplayer\" name=\"Pass\" passthrough=\"1\" compositeop=\"multiply\" "
        "channellockflags=\"1110\"><layers/></layer>";
    archive.maindoc = kf::maindoc(8, 6, layers);
    const Read read = read_archive(archive);
    set_deep_editing_override(std::nullopt);
    const auto& top = read.document.layers();
    ASSERT_EQ(names_of(top), (std::vector<std::string>{"Pass", "Placeholder", "Float", "Byte"}));
    // The bits stand for colours, not stored positions: 1 is red and 4 is blue. The third flag is
    // off in both layers, and the third sample is red in BGRA but blue in float RGBA.
    EXPECT_EQ(top[3].restricted_channels(), 1);
    EXPECT_EQ(top[2].restricted_channels(), 4);
    // A placeholder has no samples to take a depth from, so it gets the document's 32-bit format.
    EXPECT_EQ(top[1].pixels().format(), with_bit_depth(PixelFormat::rgba8(), BitDepth::f32));
    EXPECT_TRUE(top[1].pixels().empty());
    EXPECT_NEAR(top[1].opacity(), 0.4f, 1e-6f);
    EXPECT_EQ(top[1].lock_flags(), 7u);
    // Pass-through wins over the "multiply" that the same group names as its mode.
    EXPECT_EQ(top[0].blend_mode(), BlendMode::pass_through);
    EXPECT_EQ(top[0].lock_flags(), 0u) << "a group takes no alpha lock";
}

TEST(KritaBuild, TransparencyMasksMultiplyIntoOneLayerMask) {
    // The one string is used for both coordinates of the tile, so "5" puts the 10 × 10 selection
    // at (5, 5).
    const auto selection = [](const std::string& x, std::uint8_t value) {
        return kf::tile_stream(kf::header(1, 1, 10, 10),
                               {kf::Tile{x, x, "LZF", kf::solid_payload({value}, 10, 10), {}}});
    };
    kf::Archive archive;
    archive.add("Image/layers/m1.pixelselection", selection("0", 255));
    archive.add("Image/layers/m2.pixelselection", selection("5", 128));
    // Outside its tile the second mask lets everything through. The first has no such entry and
    // hides everything outside its tile.
    archive.add("Image/layers/m2.pixelselection.defaultpixel", Bytes{255});
    const std::string layers =
        "<layer nodetype=\"paintlayer\" name=\"P\" filename=\"p\" visible=\"1\" opacity=\"255\">"
        "<masks><mask nodetype=\"transparencymask\" name=\"M1\" filename=\"m1\" visible=\"0\"/>"
        "<mask nodetype=\"transparencymask\" name=\"M2\" filename=\"m2\"/></masks></layer>";
    archive.add("Image/layers/p", solid({1, 2, 3, 255}));
    archive.maindoc = kf::maindoc(16, 16, layers);
    const Read read = read_archive(archive);
    const Layer& layer = read.document.layers()[0];
    ASSERT_TRUE(layer.mask());
    const LayerMask& mask = *layer.mask();
    // The mask spans both tiles: 0 to 10 and 5 to 15 together make 15 × 15. Beyond that the
    // defaults are multiplied, 0 × 255 / 255 = 0.
    EXPECT_EQ(mask.bounds, (Rect{0, 0, 15, 15}));
    EXPECT_EQ(mask.default_color, 0);
    EXPECT_FALSE(mask.disabled) << "a hidden mask multiplied with a visible one";
    const auto at = [&](int x, int y) { return int{*mask.pixels.pixel(x, y)}; };
    // Where the tiles overlap the product is 255 × 128 / 255 = 128. At (2, 2) the second mask
    // supplies its default of 255. At (12, 12) the first supplies 0, so the hidden mask takes part
    // in the product.
    EXPECT_EQ(at(7, 7), 128);
    EXPECT_EQ(at(2, 2), 255);
    EXPECT_EQ(at(12, 12), 0);
    EXPECT_EQ(at(2, 12), 0);
    EXPECT_EQ(notice_starting(read.warnings, "Several transparency masks"),
              "Several transparency masks were combined into one layer mask: P");

    // One hidden mask alone stays a disabled mask.
    archive.maindoc = kf::maindoc(
        16, 16,
        "<layer nodetype=\"paintlayer\" name=\"P\" filename=\"p\"><masks><mask nodetype=\"transparencymask\" "
        "name=\"M1\" filename=\"m1\" visible=\"0\"/></masks></layer>");
    // Reads the same entries again with a new layer list that names only the first mask. With
    // nothing to multiply, its hidden state is kept.
    const Read single = read_archive(archive);
    ASSERT_TRUE(single.document.layers()[0].mask());
    EXPECT_TRUE(single.document.layers()[0].mask()->disabled);
    EXPECT_EQ(notice_starting(single.warnings, "Several transparency masks"), "");
}

TEST(KritaBuild, FileLayersReadOnlyRegularFilesInTheDocumentsFolder) {
    const test::ScratchFolder folder("velmor-kra-file-layers");
    const test::ScratchFolder elsewhere("velmor-kra-elsewhere");
    (void)test::made_by_command(folder, "picture.png", "convert -size 2x3 xc:'#ff8000' PNG32:%o");
    (void)test::made_by_command(elsewhere, "outside.png", "convert -size 2x3 xc:'#ff8000' PNG32:%o");
    // The path "sub/../picture.png" can only be followed on disk if "sub" exists. It leads back
    // into the folder and has to be accepted.
    std::filesystem::create_directories(folder / "sub");
    // Opening a named pipe for reading waits until someone writes to it, so a reader that did not
    // check the file type first would hang here.
    ASSERT_EQ(mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    const std::string outside = (elsewhere / "outside.png").string();
    const std::string sibling = "../" + elsewhere.path.filename().string() + "/outside.png";
    struct Case {
        std::string source;
        std::string notice;
    };
    // Paths that leave the folder get the same notice as a missing file, whether they are relative
    // or absolute, although the target exists. "/dev/zero" is a device that never ends. A path
    // that starts with two slashes names a server and gets its own notice.
    const std::vector<Case> cases = {
        {"picture.png", "File layers were loaded from their files as pixel layers: F (picture.png)"},
        {"sub/../picture.png", "File layers were loaded from their files as pixel layers: F (sub/../picture.png)"},
        {"missing.png", "File layers whose file was not found opened empty: F (missing.png)"},
        {"pipe.png", "File layers whose file was not found opened empty: F (pipe.png)"},
        {"/dev/zero", "File layers whose file was not found opened empty: F (/dev/zero)"},
        {sibling, "File layers whose file was not found opened empty: F (" + sibling + ")"},
        {outside, "File layers whose file was not found opened empty: F (" + outside + ")"},
        {"//server/share/a.png",
         "File layers on a network server Velmor was not allowed to open opened empty: F (//server/share/a.png)"},
    };
    for (const Case& c : cases) {
        kf::Archive archive;
        archive.maindoc =
            kf::maindoc(8, 6, "<layer nodetype=\"filelayer\" name=\"F\" source=\"" + c.source + "\" x=\"3\" y=\"2\"/>");
        const Read read = read_archive(archive, folder.path);
        ASSERT_EQ(read.document.layers().size(), 1u) << c.source;
        EXPECT_TRUE(has_notice(read.warnings, c.notice)) << c.source << ": " << ::testing::PrintToString(read.warnings);
        const Layer& layer = read.document.layers()[0];
        if (c.notice.starts_with("File layers were loaded")) {
            // The position comes from the layer's x and y and the size from the picture, 2 wide
            // and 3 high.
            EXPECT_EQ(layer.bounds(), (Rect{3, 2, 2, 3}));
            EXPECT_EQ(rgba_at(layer, 0, 0), (std::array<float, 4>{255, 128, 0, 255}));
        } else {
            EXPECT_TRUE(layer.pixels().empty()) << c.source;
        }
    }
    // The picture's 2 × 3 pixels are charged to the read's budget before it is decoded.
    kf::Archive charged;
    charged.maindoc = kf::maindoc(8, 6, "<layer nodetype=\"filelayer\" name=\"F\" source=\"picture.png\"/>");
    // The picture costs 6 pixels, so a budget of 5 fails and 6 is just enough. Going over the
    // budget ends the whole read with an exception, while a file that is not found only leaves its
    // layer empty.
    EXPECT_THROW((void)read_archive(charged, folder.path, 5), std::runtime_error);
    EXPECT_NO_THROW((void)read_archive(charged, folder.path, 6));
    // Without a folder nothing is read.
    kf::Archive archive;
    // The path is absolute and the picture exists, so only the lack of a document folder can keep
    // it from being loaded.
    archive.maindoc = kf::maindoc(
        8, 6, "<layer nodetype=\"filelayer\" name=\"F\" source=\"" + (folder / "picture.png").string() + "\"/>");
    EXPECT_EQ(notice_starting(read_archive(archive).warnings, "File layers whose file was not found"),
              "File layers whose file was not found opened empty: F (" + (folder / "picture.png").string() + ")");
}

TEST(KritaBuild, CanvasSizedBuffersAreChargedToTheBudget) {
    // The default pixel fills the whole canvas: charged before it is grown.
    kf::Archive archive;
    std::string layers;
    // The layer has no tiles at all. Its pixels come from the default pixel entry alone, so the
    // cost is set by the canvas and not by the size of the data.
    add_paint(archive, layers, "Fill", kf::tile_stream(kf::header(4, 0), {}));
    archive.add("Image/layers/f0.defaultpixel", Bytes{9, 9, 9, 255});
    archive.maindoc = kf::maindoc(100, 100, layers);
    // Returns the error text, or "read" on success, so that both sides of the limit can be
    // compared in the same way.
    const auto failure = [](const kf::Archive& a, std::uint64_t budget) {
        try {
            (void)read_archive(a, {}, budget);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("read");
    };
    // The canvas is 100 × 100 = 10000 pixels, so 9999 is one too few and 10000 is exactly enough.
    EXPECT_EQ(failure(archive, 9999), "The Krita file is too large to open");
    EXPECT_EQ(failure(archive, 10000), "read");
    const Read read = read_archive(archive);
    EXPECT_EQ(read.document.layers()[0].bounds(), (Rect{0, 0, 100, 100}));
    // The last pixel of the canvas must hold the default colour, so the fill reaches the far
    // corner.
    EXPECT_EQ(rgba_at(read.document.layers()[0], 99, 99), (std::array<float, 4>{9, 9, 9, 255}));

    // A merged Inherit Alpha group flattens a canvas: one more canvas of budget.
    kf::Archive group;
    std::string inner;
    add_paint(group, inner, "Inner", solid({0, 0, 255, 255}));
    std::string list =
        "<layer nodetype=\"grouplayer\" name=\"G\" channelflags=\"1110\"><layers>" + inner + "</layers></layer>";
    add_paint(group, list, "Base", solid({0, 0, 0, 100}));
    group.maindoc = kf::maindoc(64, 64, list);
    // Each of the two paint layers has one tile of 64 × 64 = 4096 pixels and the merged canvas
    // costs another 4096, 12288 in all. One pixel less has to fail.
    EXPECT_EQ(failure(group, 2 * 4096 + 4096 - 1), "The Krita file is too large to open");
    EXPECT_EQ(failure(group, 2 * 4096 + 4096), "read");
}

}  // namespace
}  // namespace velmor::kra
