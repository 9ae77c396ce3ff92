// The reader against small files written by an independent PSD writer; the
// expected values come with the files.

#include "formats/psd/document_reader.h"

#include "core/model/layer_locks.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace velmor::psd {
namespace {

std::string fixture(const char* name) {
    return std::string(VELMOR_TEST_DATA_DIR) + "/psd/" + name;
}

Document open(const char* name, std::vector<std::string>* notices = nullptr, bool deep = false) {
    return DocumentIo::read_file(fixture(name), ReadOptions{true, false, true, notices, deep});
}

// The stored RGBA of a layer at a canvas pixel (alpha 255 for RGB layers).
std::array<int, 4> sample(const Layer& layer, int x, int y) {
    const PixelBuffer& pixels = layer.pixels();
    const int lx = x - layer.bounds().x;
    const int ly = y - layer.bounds().y;
    const std::uint8_t* px = pixels.pixel(lx, ly);
    const bool alpha = pixels.format().channel_count == 4;
    return {px[0], px[1], px[2], alpha ? px[3] : 255};
}

std::array<int, 4> sample16(const Layer& layer, int x, int y) {
    const auto* px = reinterpret_cast<const std::uint16_t*>(
        layer.pixels().pixel(x - layer.bounds().x, y - layer.bounds().y));
    const bool alpha = layer.pixels().format().channel_count == 4;
    return {px[0], px[1], px[2], alpha ? px[3] : 65535};
}

int mask_value(const Layer& layer, int x, int y) {
    const LayerMask& mask = *layer.mask();
    const int mx = x - mask.bounds.x;
    const int my = y - mask.bounds.y;
    if (mx < 0 || my < 0 || mx >= mask.bounds.width || my >= mask.bounds.height) {
        return mask.default_color;
    }
    return mask.pixels.pixel(mx, my)[0];
}

using Rgba = std::array<int, 4>;

TEST(PsdReaderFixtures, LayersBasic) {
    const Document document = open("layers-basic.psd");
    EXPECT_EQ(document.width(), 40);
    EXPECT_EQ(document.height(), 30);
    ASSERT_EQ(document.layers().size(), 4u);
    const std::vector<Layer>& l = document.layers();
    EXPECT_EQ(l[0].name(), "Base");
    EXPECT_EQ(l[1].name(), "\xC3\x89" "bauche \xE2\x9C\x93");
    EXPECT_EQ(l[2].name(), "Quarter");
    EXPECT_EQ(l[3].name(), "Hidden");
    EXPECT_FLOAT_EQ(l[1].opacity(), 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(l[2].opacity(), 64.0f / 255.0f);
    EXPECT_FALSE(l[3].visible());
    EXPECT_TRUE(l[0].visible());
    EXPECT_EQ(l[1].bounds().x, -6);
    EXPECT_EQ(l[1].bounds().y, 18);
    EXPECT_EQ(l[1].bounds().width, 16);
    // A transparent bottom layer is no background.
    EXPECT_EQ(layer_lock_flags(l[0]), 0u);
    EXPECT_EQ(sample(l[0], 11, 2), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(sample(l[0], 12, 2), (Rgba{255, 0, 0, 128}));
    EXPECT_EQ(sample(l[1], -6, 18), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(sample(l[1], 9, 33), (Rgba{0, 255, 0, 128}));
    EXPECT_EQ(sample(l[1], 2, 26), (Rgba{0, 255, 0, 128}));
    EXPECT_EQ(sample(l[2], 37, 15), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(sample(l[3], 25, 25), (Rgba{255, 255, 0, 255}));
    // The merged image is kept, its transparency as a saved composite.
    ASSERT_TRUE(document.metadata().flat_composite.has_value());
    EXPECT_TRUE(document.channels().empty());
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(l[i].unknown_psd_blocks().size(), 1u);
        EXPECT_EQ(l[i].unknown_psd_blocks()[0].key, "luni");
    }
}

TEST(PsdReaderFixtures, Groups) {
    const Document document = open("groups.psd");
    const std::vector<Layer>& top = document.layers();
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].name(), "Background");
    EXPECT_EQ(layer_lock_flags(top[0]), 5u);

    const Layer& isolated = top[1];
    EXPECT_EQ(isolated.kind(), LayerKind::group);
    EXPECT_EQ(isolated.name(), "Isolated 50%");
    EXPECT_FLOAT_EQ(isolated.opacity(), 128.0f / 255.0f);
    EXPECT_EQ(isolated.blend_mode(), BlendMode::normal);
    EXPECT_TRUE(layer_group_expanded(isolated));
    ASSERT_EQ(isolated.children().size(), 2u);
    EXPECT_EQ(isolated.children()[0].name(), "Iso bottom");
    EXPECT_EQ(isolated.children()[1].name(), "Iso top");
    EXPECT_EQ(sample(isolated.children()[1], 27, 27), (Rgba{0, 0, 255, 255}));

    const Layer& pass = top[2];
    EXPECT_EQ(pass.name(), "Pass \xF0\x9F\x8E\xA8");
    EXPECT_EQ(pass.blend_mode(), BlendMode::pass_through);
    EXPECT_FALSE(layer_group_expanded(pass));
    ASSERT_EQ(pass.children().size(), 3u);
    const Layer& inner = pass.children()[0];
    EXPECT_EQ(inner.name(), "Inner");
    EXPECT_EQ(inner.kind(), LayerKind::group);
    EXPECT_TRUE(layer_group_expanded(inner));
    ASSERT_EQ(inner.children().size(), 2u);
    EXPECT_FALSE(inner.children()[0].clipped());
    EXPECT_TRUE(inner.children()[1].clipped());
    EXPECT_EQ(sample(inner.children()[0], 38, 10), (Rgba{0, 255, 0, 0}));
    EXPECT_EQ(sample(inner.children()[1], 41, 13), (Rgba{255, 0, 255, 255}));
    EXPECT_EQ(pass.children()[1].name(), "Fill 50%");
    EXPECT_FLOAT_EQ(pass.children()[1].fill_opacity(), 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(pass.children()[1].opacity(), 1.0f);
    EXPECT_EQ(pass.children()[2].blend_mode(), BlendMode::multiply);

    // A group gets a smaller id than its contents.
    EXPECT_LT(pass.id(), inner.id());
    EXPECT_LT(inner.id(), inner.children()[0].id());
}

TEST(PsdReaderFixtures, BlendModes) {
    const Document document = open("blend-modes.psd");
    const std::vector<Layer>& l = document.layers();
    ASSERT_EQ(l.size(), 28u);
    const std::array<BlendMode, 27> modes = {
        BlendMode::normal,      BlendMode::dissolve,    BlendMode::darken,       BlendMode::multiply,
        BlendMode::color_burn,  BlendMode::linear_burn, BlendMode::darker_color, BlendMode::lighten,
        BlendMode::screen,      BlendMode::color_dodge, BlendMode::linear_dodge, BlendMode::lighter_color,
        BlendMode::overlay,     BlendMode::soft_light,  BlendMode::hard_light,   BlendMode::vivid_light,
        BlendMode::linear_light, BlendMode::pin_light,  BlendMode::hard_mix,     BlendMode::difference,
        BlendMode::exclusion,   BlendMode::subtract,    BlendMode::divide,       BlendMode::hue,
        BlendMode::saturation,  BlendMode::color,       BlendMode::luminosity,
    };
    for (std::size_t i = 0; i < modes.size(); ++i) {
        EXPECT_EQ(l[i + 1].blend_mode(), modes[i]) << l[i + 1].name();
    }
}

TEST(PsdReaderFixtures, Masks) {
    const Document document = open("masks.psd");
    const std::vector<Layer>& l = document.layers();
    ASSERT_EQ(l.size(), 5u);
    for (std::size_t i = 1; i < 5; ++i) {
        ASSERT_TRUE(l[i].mask().has_value()) << i;
    }
    EXPECT_FALSE(l[0].mask().has_value());
    EXPECT_EQ(mask_value(l[1], 6, 6), 255);
    EXPECT_EQ(mask_value(l[1], 13, 13), 128);
    EXPECT_EQ(mask_value(l[1], 3, 3), 0);
    EXPECT_EQ(mask_value(l[2], 28, 10), 0);
    EXPECT_EQ(mask_value(l[2], 22, 4), 255);
    EXPECT_TRUE(l[3].mask()->disabled);
    EXPECT_FALSE(l[1].mask()->disabled);
    EXPECT_EQ(mask_value(l[3], 10, 25), 0);
    EXPECT_EQ(l[4].mask()->bounds.x, 28);
    EXPECT_EQ(l[4].mask()->bounds.y, 16);
    EXPECT_EQ(l[4].mask()->bounds.width, 16);
    EXPECT_EQ(mask_value(l[4], 43, 25), 255);
    EXPECT_EQ(mask_value(l[4], 22, 22), 0);
    EXPECT_EQ(sample(l[2], 20, 2), (Rgba{255, 0, 0, 255}));
}

TEST(PsdReaderFixtures, RleAndZipDecodeAlike) {
    for (const char* name : {"rle.psd", "zip.psd"}) {
        const Document document = open(name);
        const std::vector<Layer>& l = document.layers();
        ASSERT_EQ(l.size(), 3u) << name;
        EXPECT_EQ(sample(l[0], 31, 23), (Rgba{248, 230, 128, 255})) << name;
        EXPECT_EQ(sample(l[1], 4, 4), (Rgba{255, 255, 255, 255})) << name;
        EXPECT_EQ(sample(l[1], 6, 4), (Rgba{255, 255, 255, 0})) << name;
        EXPECT_EQ(sample(l[1], 27, 19), (Rgba{255, 255, 255, 0})) << name;
        EXPECT_EQ(mask_value(l[1], 8, 8), 255) << name;
        EXPECT_EQ(mask_value(l[1], 9, 8), 0) << name;
        EXPECT_EQ(mask_value(l[1], 20, 20), 255) << name;
        EXPECT_EQ(sample(l[2], 10, 2), (Rgba{5, 4, 139, 255})) << name;
        EXPECT_EQ(sample(l[2], 15, 11), (Rgba{115, 219, 200, 255})) << name;
        EXPECT_EQ(sample(l[2], 21, 21), (Rgba{169, 0, 129, 255})) << name;
    }
}

TEST(PsdReaderFixtures, SmallPsb) {
    const Document document = open("small.psb");
    const std::vector<Layer>& l = document.layers();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(sample(l[0], 23, 23), (Rgba{230, 230, 100, 255}));
    EXPECT_EQ(l[1].bounds().x, -4);
    EXPECT_EQ(sample(l[1], -4, -4), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(sample(l[1], 3, 3), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(l[2].kind(), LayerKind::group);
    ASSERT_EQ(l[2].children().size(), 1u);
    const Layer& masked = l[2].children()[0];
    EXPECT_EQ(mask_value(masked, 8, 8), 255);
    EXPECT_EQ(mask_value(masked, 4, 4), 0);
    EXPECT_EQ(document.metadata().text_entries.at("psd.version"), "PSB");
}

TEST(PsdReaderFixtures, Rgb16FromTheLr16Block) {
    std::vector<std::string> notices;
    const Document deep = open("rgb16.psd", &notices, true);
    EXPECT_TRUE(notices.empty());
    const std::vector<Layer>& l = deep.layers();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].pixels().format().depth, BitDepth::u16);
    EXPECT_EQ(sample16(l[0], 7, 3), (Rgba{19943, 13107, 4660, 65535}));
    EXPECT_EQ(sample16(l[0], 23, 15), (Rgba{65527, 65535, 4660, 65535}));
    EXPECT_EQ(sample16(l[1], 4, 2), (Rgba{65535, 32768, 1, 65535}));
    EXPECT_EQ(sample16(l[1], 5, 2), (Rgba{65535, 32768, 1, 0}));
    EXPECT_EQ(sample16(l[2], 23, 15), (Rgba{0, 0, 65535, 32768}));
    EXPECT_EQ(deep.metadata().text_entries.at("psd.depth"), "16");
    // Layers of a global layer block skip the background rules.
    EXPECT_EQ(layer_lock_flags(l[0]), 0u);
    // The consumed "Lr16" block is not kept.
    for (const UnknownPsdBlock& block : deep.metadata().preserved_psd_blocks) {
        EXPECT_NE(block.key, "Lr16");
    }

    notices.clear();
    const Document narrow = open("rgb16.psd", &notices, false);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].substr(0, 37), "This file is 16-bit per channel. Velm");
    EXPECT_EQ(narrow.layers()[0].pixels().format().depth, BitDepth::u8);
    EXPECT_EQ(sample(narrow.layers()[1], 4, 2), (Rgba{255, 128, 0, 255}));
}

TEST(PsdReaderFixtures, SingleLayerAndMergedOnly) {
    const Document single = open("single-layer.psd");
    ASSERT_EQ(single.layers().size(), 1u);
    EXPECT_EQ(single.layers()[0].name(), "Gradient");
    EXPECT_EQ(layer_lock_flags(single.layers()[0]), 5u);
    EXPECT_EQ(sample(single.layers()[0], 10, 5), (Rgba{80, 80, 175, 255}));
    // No resolution resource: 72 pixels per inch.
    EXPECT_DOUBLE_EQ(single.print_settings().horizontal_resolution, 72.0);

    const Document merged = open("merged-only.psd");
    ASSERT_EQ(merged.layers().size(), 1u);
    EXPECT_EQ(merged.width(), 24);
    EXPECT_EQ(sample(merged.layers()[0], 13, 9), (Rgba{255, 0, 255, 255}));
    EXPECT_EQ(sample(merged.layers()[0], 23, 0), (Rgba{255, 255, 0, 255}));
}

}  // namespace
}  // namespace velmor::psd
