// The Krita filters drawn into pixels (pixelize, Gaussian blur, sharpen,
// unsharp mask) and the fills of fill layers, alone and through whole reads.

#include "formats/kra/kra_document_p.h"
#include "formats/kra/kra_reader.h"

#include "core/model/sample_access.h"
#include "formats/kra/kra_test_support.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

namespace velmor::kra {
namespace {

namespace kf = test::kra_files;
using detail::FilterConfig;
using Bytes = std::vector<std::uint8_t>;

// Builds a filter's settings directly, without an archive. The version keeps its default, so a
// test that depends on it sets it afterwards.
FilterConfig filter(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values = {}) {
    FilterConfig config;
    config.name = name;
    for (const auto& [key, value] : values) {
        config.params[key] = value;
    }
    return config;
}

// A one-row RGBA buffer whose red samples are `reds`, opaque.
PixelBuffer row_of(const std::vector<int>& reds) {
    // Alpha is set to 255 so that premultiplying leaves the red samples as they are and the
    // expected numbers can be worked out from red alone.
    PixelBuffer pixels(static_cast<int>(reds.size()), 1, PixelFormat::rgba8());
    for (std::size_t x = 0; x < reds.size(); ++x) {
        std::uint8_t* p = pixels.pixel(static_cast<int>(x), 0);
        p[0] = static_cast<std::uint8_t>(reds[x]);
        p[3] = 255;
    }
    return pixels;
}

std::vector<int> reds_of(const PixelBuffer& pixels) {
    std::vector<int> out;
    for (int x = 0; x < pixels.width(); ++x) {
        out.push_back(pixels.pixel(x, 0)[0]);
    }
    return out;
}

TEST(KritaAppliedFilters, PixelizeBlocksLieOnTheDocumentsGrid) {
    PixelBuffer pixels = row_of({0, 20, 40, 60, 80, 100, 120, 140, 160, 180});
    // The rectangle puts the row's first pixel at document column 2, so the first block holds just
    // two pixels: (0 + 20) / 2 = 10. The next averages 40 to 100 into 70. Blocks counted from the
    // buffer's own edge would start with 0 to 60 and give 30.
    ASSERT_TRUE(detail::apply_krita_filter(filter("pixelize", {{"pixelWidth", "4"}, {"pixelHeight", "4"}}), pixels,
                                           Rect{2, 0, 10, 1}));
    // Document columns 2–3, 4–7 and 8–11.
    EXPECT_EQ(reds_of(pixels), (std::vector<int>{10, 10, 70, 70, 70, 70, 150, 150, 150, 150}));
}

TEST(KritaAppliedFilters, SharpenAndBlurWorkOnPremultipliedSamples) {
    PixelBuffer spike = row_of({0, 0, 30, 0, 0});
    ASSERT_TRUE(detail::apply_krita_filter(filter("sharpen"), spike, Rect{0, 0, 5, 1}));
    // 11/3 × 30 − 2/3 × (two neighbours of 0 and the clamped rows above and below, both 30).
    EXPECT_EQ(reds_of(spike), (std::vector<int>{0, 0, 70, 0, 0}));

    PixelBuffer blurred = row_of({0, 0, 255, 0, 0});
    // Unlike pixelize, the blur has no grid to line up with, so an empty rectangle will do. The
    // checks below ask for symmetry, spread and a lower peak instead of exact bytes.
    ASSERT_TRUE(detail::apply_krita_filter(filter("gaussian blur", {{"horizRadius", "1"}}), blurred, Rect{}));
    const std::vector<int> reds = reds_of(blurred);
    EXPECT_EQ(reds[1], reds[3]);
    EXPECT_GT(reds[1], 0);
    EXPECT_LT(reds[2], 255);

    PixelBuffer unchanged = row_of({1, 2, 3});
    // False tells the caller that the filter was not applied. It comes back for a name that is not
    // handled and, below, for a handled filter on a buffer that is not RGBA.
    EXPECT_FALSE(detail::apply_krita_filter(filter("oilpaint"), unchanged, Rect{}));
    PixelBuffer gray(3, 1, PixelFormat::gray8());
    EXPECT_FALSE(detail::apply_krita_filter(filter("sharpen"), gray, Rect{}));
    EXPECT_TRUE(detail::krita_filter_is_applied(filter("unsharp")));
    // Filter names are matched with their case: "gaussian blur" is applied above, this spelling is
    // not.
    EXPECT_FALSE(detail::krita_filter_is_applied(filter("Gaussian Blur")));
}

TEST(KritaAppliedFilters, FillsFromTheirGenerators) {
    const auto solid = detail::fill_from_generator(filter("color", {{"color", "#FF8000"}}));
    ASSERT_TRUE(solid);
    EXPECT_EQ(solid->kind, VectorFillKind::solid);
    EXPECT_EQ(solid->color, (RgbColor{255, 128, 0}));
    // The colour can also come as XML with channels from 0 to 1. They are linear light here, so
    // 0.2140 is encoded to about 0.49996 and stored as 127; scaling it directly would give 55.
    const auto xml = detail::fill_from_generator(
        filter("color", {{"color",
                          "<!DOCTYPE color><color><RGB r=\"1\" g=\"0.2140\" b=\"0\" space=\"sRGB-elle-V2-g10."
                          "icc\"/></color>"}}));
    ASSERT_TRUE(xml);
    EXPECT_EQ(xml->color, (RgbColor{255, static_cast<std::uint8_t>(std::lround(srgb_encode(0.214) * 255)), 0}));
    // G is not a hexadecimal digit. A malformed colour, like the absent one below, gives no fill
    // rather than a default colour.
    EXPECT_FALSE(detail::fill_from_generator(filter("color", {{"color", "#FF80G0"}})));
    EXPECT_FALSE(detail::fill_from_generator(filter("color")));
    FilterConfig gradient = filter("gradient");
    // The version matters: the same gradient settings with the default version give no fill
    // further down.
    gradient.version = 1;
    const auto ramp = detail::fill_from_generator(gradient);
    ASSERT_TRUE(ramp);
    EXPECT_EQ(ramp->kind, VectorFillKind::gradient);
    EXPECT_FALSE(ramp->gradient.align_with_layer);
    EXPECT_FALSE(detail::fill_from_generator(filter("gradient")));
    EXPECT_FALSE(detail::fill_from_generator(filter("pattern")));
}

TEST(KritaAppliedFilters, FilterLayersMasksAndFillsInADocument) {
    kf::Archive archive;
    // Samples are stored blue, green, red, alpha, so this tile is opaque red 200. At 64 × 64 it
    // more than covers the 8 × 6 canvas.
    const Bytes tiles =
        kf::tile_stream(kf::header(4, 1), {kf::Tile{"0", "0", "LZF", kf::solid_payload({0, 0, 200, 255}, 64, 64), {}}});
    archive.add("Image/layers/p", tiles);
    archive.add("Image/layers/q", tiles);
    archive.add("Image/layers/pix.filterconfig",
                "<params version=\"1\"><param name=\"pixelWidth\">4</param><param name=\"pixelHeight\">4</param>"
                "</params>");
    archive.add("Image/layers/fill.filterconfig",
                "<params version=\"1\"><param name=\"color\">#FF8000</param></params>");
    archive.add("Image/layers/blur.filterconfig", "<params version=\"1\"/>");
    archive.add("Image/layers/low.filterconfig", "<params version=\"1\"/>");
    // Elements are listed from the top layer down, while the document stores them from the bottom
    // up. "Low" is therefore read as index 0 and "Orange" as index 4.
    archive.maindoc = kf::maindoc(
        8, 6,
        "<layer nodetype=\"generatorlayer\" name=\"Orange\" filename=\"fill\" generatorname=\"color\"/>"
        "<layer nodetype=\"generatorlayer\" name=\"Noise\" filename=\"none\" generatorname=\"noise\"/>"
        "<layer nodetype=\"adjustmentlayer\" name=\"Blur\" filename=\"blur\" filtername=\"gaussian blur\" "
        "opacity=\"128\"/>"
        "<layer nodetype=\"paintlayer\" name=\"P\" filename=\"p\"><masks>"
        "<mask nodetype=\"filtermask\" name=\"Hidden\" filename=\"pix\" filtername=\"pixelize\" visible=\"0\"/>"
        "</masks></layer>"
        "<layer nodetype=\"adjustmentlayer\" name=\"Low\" filename=\"low\" filtername=\"gaussian blur\"/>");
    for (const std::string mask : {"pix"}) {
        archive.add("Image/layers/" + mask + ".pixelselection", Bytes{});
        archive.add("Image/layers/" + mask + ".pixelselection.defaultpixel", Bytes{255});
    }
    std::vector<std::string> warnings;
    const Document document = DocumentIo::read(archive.build(), &warnings, {}, {}, nullptr);
    const auto& top = document.layers();
    ASSERT_EQ(top.size(), 5u);
    EXPECT_EQ(top[0].name(), "Low");
    EXPECT_EQ(top[0].bounds(), (Rect{0, 0, 8, 6}));
    // "Low" is the bottom layer, so its filter has nothing to work on. It still gets a
    // canvas-sized buffer, fully transparent.
    EXPECT_EQ(top[0].pixels().pixel(3, 3)[3], 0) << "a filtered copy of nothing below";
    EXPECT_EQ(top[1].name(), "P");
    EXPECT_EQ(top[1].pixels().pixel(3, 3)[0], 200) << "a hidden drawn mask changes nothing";
    EXPECT_EQ(top[2].name(), "Blur");
    EXPECT_NEAR(top[2].opacity(), 128 / 255.0f, 1e-6f);
    EXPECT_EQ(top[2].pixels().pixel(3, 3)[0], 200) << "the blurred copy of a flat layer";
    EXPECT_EQ(top[3].name(), "Noise");
    // The "noise" generator gives no fill, so the layer keeps its name and place but holds no
    // pixels.
    EXPECT_TRUE(top[3].pixels().empty());
    EXPECT_EQ(top[4].name(), "Orange");
    ASSERT_FALSE(top[4].pixels().empty());
    // This is the last pixel of the 8 × 6 canvas, so the fill has to reach the far corner.
    const std::uint8_t* orange = top[4].pixels().pixel(7, 5);
    EXPECT_EQ((std::array<int, 4>{orange[0], orange[1], orange[2], orange[3]}), (std::array<int, 4>{255, 128, 0, 255}));
    // The whole list is compared, so an extra notice fails too: the hidden pixelize mask must add
    // none.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Krita fill layers Velmor cannot draw opened as empty layers: Noise (noise)",
                            "Krita filter layers Velmor has no adjustment for opened as filtered copies of the layers "
                            "below: Low (gaussian blur), Blur (gaussian blur)"}));

    // A visible sharpen mask through a selection of the left half only.
    kf::Archive masked;
    const Bytes edge =
        kf::tile_stream(kf::header(4, 1), {kf::Tile{"0",
                                                    "0",
                                                    "LZF",
                                                    [] {
                                                        Bytes interleaved;
                                                        for (int y = 0; y < 64; ++y) {
                                                            for (int x = 0; x < 64; ++x) {
                                                                // Stripes give the sharpen something to change; a
                                                                // flat tile would come out the same. An even column
                                                                // has neighbours of 50 beside it and 100 above and
                                                                // below: 11/3 × 100 − 2/3 × 300 is about 167.
                                                                const std::uint8_t red = x % 2 == 0 ? 100 : 50;
                                                                interleaved.insert(interleaved.end(), {0, 0, red, 255});
                                                            }
                                                        }
                                                        return kf::raw_payload(interleaved, 4);
                                                    }(),
                                                    {}}});
    masked.add("Image/layers/p", edge);
    masked.add("Image/layers/s.filterconfig", "<params version=\"1\"/>");
    // The selection tile is 4 × 6 with one byte per pixel. Columns 4 to 7 have no tile and no
    // default pixel entry, so they count as unselected.
    masked.add(
        "Image/layers/s.pixelselection",
        kf::tile_stream(kf::header(1, 1, 4, 6), {kf::Tile{"0", "0", "LZF", kf::solid_payload({255}, 4, 6), {}}}));
    masked.maindoc = kf::maindoc(8, 6,
                                 "<layer nodetype=\"paintlayer\" name=\"P\" filename=\"p\"><masks><mask "
                                 "nodetype=\"filtermask\" name=\"Sharp\" filename=\"s\" filtername=\"sharpen\"/>"
                                 "</masks></layer>");
    warnings.clear();
    const Document sharpened = DocumentIo::read(masked.build(), &warnings, {}, {}, nullptr);
    const PixelBuffer& pixels = sharpened.layers()[0].pixels();
    // Columns 2 and 6 are both even and both start at 100, so the selection alone explains the
    // difference between them.
    EXPECT_NE(pixels.pixel(2, 3)[0], 100) << "inside the selection";
    EXPECT_EQ(pixels.pixel(6, 3)[0], 100) << "outside the selection";
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Krita filter masks Velmor has no adjustment for were applied to the layer's pixels: "
                            "P / Sharp (sharpen)"}));
}

}  // namespace
}  // namespace velmor::kra
