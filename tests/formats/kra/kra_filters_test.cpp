// Krita filter configurations and the filters that open as Velmor
// adjustments: read from their XML, mapped exactly or to the nearest
// adjustment, and built as adjustment layers and clipped filter masks.

#include "formats/kra/kra_document_p.h"
#include "formats/kra/kra_reader.h"

#include "core/adjust/adjustment_metadata.h"
#include "formats/kra/kra_test_support.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

namespace velmor::kra {
namespace {

namespace kf = test::kra_files;
using detail::FilterConfig;

// Hands the XML text to the real parser as bytes. The filter name travels separately because the
// XML does not carry it, and parse errors pass through as exceptions.
FilterConfig config_of(const std::string& name, const std::string& xml) {
    return detail::parse_filter_config(name, test::bytes_of(xml));
}

// Fills a configuration directly, without the XML parser, so that the mapping tests fail for
// mapping reasons alone. The version keeps its default, and a repeated key would keep its last
// value.
FilterConfig params(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values) {
    FilterConfig config;
    config.name = name;
    for (const auto& [key, value] : values) {
        config.params[key] = value;
    }
    return config;
}

TEST(KritaFilterConfig, VersionParametersNumbersAndFlags) {
    // One document packs many edge cases together: a repeated name, a parameter without a name, a
    // foreign element, text split by a child, and several malformed numbers.
    const FilterConfig config =
        config_of("levels",
                  "<params version=\"2.7\"><param name=\"a\">1</param><param name=\"a\">2</param><param>x</param>"
                  "<other name=\"b\">3</other><param name=\"joined\">1<b/>2</param><param name=\"t\">true</param>"
                  "<param name=\"T\">TRUE</param><param name=\"n\"> 12.5abc</param><param name=\"c\">1,5</param>"
                  "<param name=\"nan\">nan</param><param name=\"e\"></param></params>");
    // A fractional version is cut to its integer part, so 2.7 reads as 2.
    EXPECT_EQ(config.version, 2);
    // The last of two parameters with the same name wins.
    EXPECT_EQ(*config.find("a"), "2");
    // The element named "b" is not a param element, so it adds nothing even though it has a name.
    EXPECT_EQ(config.find("b"), nullptr);
    // Text on both sides of the nested element is joined, "1" and "2" giving "12".
    EXPECT_EQ(*config.find("joined"), "12");
    EXPECT_TRUE(config.flag("t", false));
    // Flags compare case-sensitively: "TRUE" is present but reads as false, and the default of
    // true does not rescue it. The default applies to an absent parameter, as the next check
    // shows.
    EXPECT_FALSE(config.flag("T", true));
    EXPECT_TRUE(config.flag("absent", true));
    // Leading blanks are skipped and parsing stops at the first character that cannot continue the
    // number. The same rule turns "1,5" into 1, since a comma is no decimal point here.
    EXPECT_EQ(config.number("n", 0), 12.5);
    EXPECT_EQ(config.number("c", 0), 1);
    // Text that gives no usable number, be it "nan" or an empty value, falls back to the caller's
    // default.
    EXPECT_EQ(config.number("nan", 7), 7);
    EXPECT_EQ(config.number("e", 7), 7);
    // An unreadable version becomes 0 without an error, whereas broken markup throws.
    EXPECT_EQ(config_of("x", "<params version=\"abc\"/>").version, 0);
    EXPECT_THROW((void)config_of("x", "<params"), std::runtime_error);
}

// Gathers the mapping's return value and its two output arguments so that a test can check them
// together. Empty settings mean that the filter has no adjustment.
struct Mapped {
    std::optional<AdjustmentSettings> settings;
    bool nearest = false;
    BlendMode blend_mode = BlendMode::normal;
};

Mapped mapped(const FilterConfig& config) {
    Mapped out;
    out.settings = detail::adjustment_from_filter(config, out.nearest, out.blend_mode);
    return out;
}

TEST(KritaFilterMapping, EachFilterHasItsAdjustment) {
    // Without a mode parameter the levels go to the master record. That counts as a nearest match
    // and asks for luminosity blending, unlike the channels mode below.
    const Mapped levels = mapped(params("levels", {}));
    ASSERT_TRUE(levels.settings);
    EXPECT_EQ(levels.settings->kind, AdjustmentKind::levels);
    EXPECT_EQ(levels.settings->levels.master, LevelsRecord{});
    EXPECT_TRUE(levels.nearest);
    EXPECT_EQ(levels.blend_mode, BlendMode::luminosity);

    // In channels mode the lightness record is ignored, so master stays at its defaults. channel_0
    // lands in blue, as the channels are stored blue first: 0.2 and 0.8 of 255 give 51 and 204,
    // and gamma 2 becomes 200 percent.
    const Mapped channels = mapped(params("levels", {{"mode", "channels"},
                                                     {"lightness", "0.5;1;1;0;1"},
                                                     {"number_of_channels", "3"},
                                                     {"channel_0", "0.2;0.8;2;0;1"}}));
    EXPECT_EQ(channels.settings->levels.master, LevelsRecord{});
    EXPECT_FALSE(channels.nearest);
    EXPECT_EQ(channels.blend_mode, BlendMode::normal);
    EXPECT_EQ(channels.settings->levels.blue.black_input, 51);
    EXPECT_EQ(channels.settings->levels.blue.white_input, 204);
    EXPECT_EQ(channels.settings->levels.blue.gamma_percent, 200);

    // White stays at its default of 255, and black is held at least two steps below it, so 254
    // comes out as 253.
    const Mapped black = mapped(params("levels", {{"blackvalue", "254"}}));
    EXPECT_EQ(black.settings->levels.master.black_input, 253);
    EXPECT_EQ(black.settings->levels.master.white_input, 255);

    // With eight transfers curve1 feeds red. Its points are sorted by input and the first of two
    // equal inputs is kept, so 0.5,0.9 is dropped; 0.5 times 255 rounds to 128. The mapping counts
    // as nearest here, with curve5 not an identity.
    const Mapped curves = mapped(params(
        "perchannel",
        {{"nTransfers", "8"}, {"curve0", "0,0;1,1"}, {"curve1", "1,1;0,0;0.5,0.5;0.5,0.9"}, {"curve5", "0,0.2;1,1"}}));
    EXPECT_TRUE(curves.nearest);
    EXPECT_EQ(curves.settings->curves.red, (std::vector<CurveControlPoint>{{0, 0}, {128, 128}, {255, 255}}));
    // With one transfer curve0 drives the combined RGB curve. A lone point does not make a curve,
    // so the identity line from 0 to 255 takes its place.
    const Mapped single = mapped(params("perchannel", {{"nTransfers", "1"}, {"curve0", "0.5,0.5"}}));
    EXPECT_FALSE(single.nearest);
    EXPECT_EQ(single.settings->curves.rgb, (std::vector<CurveControlPoint>{{0, 0}, {255, 255}}));

    // The desaturation type picks the adjustment: type 5 is approximated by full desaturation, an
    // absent type maps exactly, and type 1 needs a channel mixer with its own weights per channel.
    const Mapped gray = mapped(params("desaturate", {{"type", "5"}}));
    EXPECT_EQ(gray.settings->kind, AdjustmentKind::hue_saturation);
    EXPECT_EQ(gray.settings->hue_saturation.saturation_delta, -100);
    EXPECT_TRUE(gray.nearest);
    EXPECT_FALSE(mapped(params("desaturate", {})).nearest);
    const Mapped luma = mapped(params("desaturate", {{"type", "1"}}));
    EXPECT_EQ(luma.settings->kind, AdjustmentKind::channel_mixer);
    EXPECT_EQ(luma.settings->channel_mixer.gray.from_green, 72);

    // The yellow-blue value changes sign on the way in, 30 becoming -30. For the shadows both
    // spellings of the magenta key are given with different values, and the result of 10 shows
    // that magenta_blue_shadows is the one read.
    const Mapped balance = mapped(
        params("colorbalance",
               {{"yellow_blue_midtones", "30"}, {"magenta_blue_shadows", "10"}, {"magenta_green_shadows", "40"}}));
    EXPECT_EQ(balance.settings->color_balance.midtones.yellow_blue, -30);
    EXPECT_EQ(balance.settings->color_balance.shadows.magenta_green, 10);
    EXPECT_TRUE(balance.settings->color_balance.preserve_luminosity);

    // Values below the adjustment's range are raised to its minimum: one step becomes 2 levels,
    // and threshold 0 becomes 1.
    EXPECT_EQ(mapped(params("posterize", {{"steps", "1"}})).settings->posterize.levels, 2);
    EXPECT_EQ(mapped(params("threshold", {{"threshold", "0"}})).settings->threshold.level, 1);
    EXPECT_EQ(mapped(params("invert", {})).settings->kind, AdjustmentKind::invert);
    // Hue is clamped, not wrapped: 200 gives 180 and not -160.
    const Mapped hsv = mapped(params("hsvadjustment", {{"h", "200"}, {"s", "-20"}}));
    EXPECT_EQ(hsv.settings->hue_saturation.hue_shift, 180);
    EXPECT_EQ(hsv.settings->hue_saturation.saturation_delta, -20);
    EXPECT_FALSE(mapped(params("oilpaint", {})).settings);
}

TEST(KritaFilterMapping, FilterLayersAndMasksOpenAsAdjustmentLayers) {
    kf::Archive archive;
    archive.add("Image/layers/adj.filterconfig", "<params version=\"1\"/>");
    archive.add(
        "Image/layers/p",
        kf::tile_stream(kf::header(4, 1), {kf::Tile{"0", "0", "LZF", kf::solid_payload({1, 2, 3, 255}, 64, 64), {}}}));
    // The channels mode makes this filter map exactly, which keeps "Tones" out of the
    // nearest-match warning checked at the end.
    archive.add("Image/layers/lv.filterconfig", "<params version=\"1\"><param name=\"mode\">channels</param></params>");
    archive.add("Image/layers/oil.filterconfig", "<params version=\"1\"/>");
    // Masks select everything: no pixels, a default of 255.
    for (const std::string mask : {"lv", "oil"}) {
        archive.add("Image/layers/" + mask + ".pixelselection", test::Bytes{});
        archive.add("Image/layers/" + mask + ".pixelselection.defaultpixel", test::Bytes{255});
    }
    // Krita lists the topmost layer first while the document stores the bottom one first, so
    // "Levels" opens this XML but ends up as the last layer.
    archive.maindoc =
        kf::maindoc(8, 6,
                    "<layer nodetype=\"adjustmentlayer\" name=\"Levels\" filename=\"adj\" filtername=\"levels\" "
                    "compositeop=\"copy\" opacity=\"128\"/>"
                    "<layer nodetype=\"adjustmentlayer\" name=\"Oil\" filename=\"none\" filtername=\"oilpaint\"/>"
                    "<layer nodetype=\"paintlayer\" name=\"Paint Layer\" filename=\"p\"><masks>"
                    "<mask nodetype=\"filtermask\" name=\"Filter Mask\" filename=\"oil\" filtername=\"oilpaint\"/>"
                    "<mask nodetype=\"filtermask\" name=\"Tones\" filename=\"lv\" filtername=\"levels\" visible=\"0\"/>"
                    "</masks></layer>");
    std::vector<std::string> warnings;
    const Document document = DocumentIo::read(archive.build(), &warnings, {}, {}, nullptr);
    const auto& top = document.layers();
    // Four layers remain: the paint layer, the one mask that maps, and the two filter layers. The
    // oilpaint mask yields no layer, but the oilpaint filter layer keeps its place with empty
    // pixels.
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0].name(), "Paint Layer");
    EXPECT_EQ(top[1].name(), "Tones");
    EXPECT_EQ(top[1].kind(), LayerKind::adjustment);
    // Clipping confines the adjustment to the paint layer beneath it, as the mask affected that
    // layer alone.
    EXPECT_TRUE(top[1].clipped());
    EXPECT_FALSE(top[1].visible()) << "a hidden mask gives a hidden adjustment";
    EXPECT_FALSE(top[1].mask()) << "a selection of everything needs no mask";
    EXPECT_EQ(top[2].name(), "Oil");
    EXPECT_TRUE(top[2].pixels().empty());
    EXPECT_EQ(top[3].name(), "Levels");
    EXPECT_EQ(top[3].kind(), LayerKind::adjustment);
    EXPECT_EQ(top[3].blend_mode(), BlendMode::luminosity) << "\"copy\" keeps the adjustment's own mode";
    EXPECT_NEAR(top[3].opacity(), 128 / 255.0f, 1e-6f);
    // Masks are named with their parent layer, and the names run from the bottom of the stack
    // upward, so the mask on "Paint Layer" comes before "Oil".
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Krita filters Velmor has no adjustment for were left out: Paint Layer / Filter Mask "
                            "(oilpaint), Oil (oilpaint)",
                            "Krita filters opened as the nearest Velmor adjustment: Levels (levels)"}));
}

}  // namespace
}  // namespace velmor::kra
