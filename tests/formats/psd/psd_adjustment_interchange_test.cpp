// Levels and Curves layers written by psd-tools' own serializers, into files
// of another program (ag-psd's fixtures, an ImageMagick CMYK file): our
// reader must find their settings, and psd-tools must read our saved file
// back with the same values and, for a layer nobody changed, the same bytes.

#include "formats/psd/document_reader.h"
#include "psd_adjustment_scripts.h"
#include "psd_external_tools.h"
#include "psd_test_cmyk_profile.h"

#include "core/adjust/adjustment_metadata.h"
#include "core/model/document.h"
#include "core/model/layer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using testing::lines_of;
using testing::run_python;
using testing::run_tool;
using testing::scratch;
using testing::shell_quoted;
using Points = std::vector<CurveControlPoint>;

// The payload is hexadecimal, two digits per byte, and serves for exact comparison; the values are
// the script's decoded text, which stays comparable when the layout of the bytes differs.
struct ListedBlock {
    std::string payload_hex;
    std::string values;
};

// (layer name, block key) to what psd-tools finds in the file.
using Listing = std::map<std::pair<std::string, std::string>, ListedBlock>;

// Each output line must be name|key|payload|values. The first three bars split it and whatever
// follows stays in the values. A line with fewer bars fails the test but does not stop the
// listing. If a name and key occur twice, the later line replaces the earlier one, so layers under
// test need distinct names.
Listing psd_tools_listing(const std::filesystem::path& path) {
    const testing::ToolOutput output =
        run_python("psd_tools_list_adjustments.py", testing::kPsdToolsListAdjustments, shell_quoted(path));
    EXPECT_EQ(output.status, 0) << output.text;
    Listing listing;
    for (const std::string& line : lines_of(output.text)) {
        const std::size_t a = line.find('|');
        const std::size_t b = line.find('|', a + 1);
        const std::size_t c = line.find('|', b + 1);
        if (a == std::string::npos || b == std::string::npos || c == std::string::npos) {
            ADD_FAILURE() << line;
            continue;
        }
        listing[{line.substr(0, a), line.substr(a + 1, b - a - 1)}] =
            ListedBlock{line.substr(b + 1, c - b - 1), line.substr(c + 1)};
    }
    return listing;
}

// The script reads the source and writes its result to a new path, so the fixture in the test data
// is not the output. The path is returned even when the script fails; the status check records
// that failure with the tool's text.
std::filesystem::path with_made_layers(const std::filesystem::path& source, const std::string& name) {
    const std::filesystem::path made = scratch() / name;
    const testing::ToolOutput output = run_python("psd_tools_make_adjustments.py", testing::kPsdToolsMakeAdjustments,
                                                  shell_quoted(source) + " " + shell_quoted(made));
    EXPECT_EQ(output.status, 0) << output.text;
    return made;
}

// Shared by the reads in this file, so that the first opening and the reopening of a saved file
// use the same options.
ReadOptions native_read() {
    ReadOptions options;
    options.keep_native_colors = true;
    return options;
}

// Searches depth first, testing a layer before its children, and returns the first match or null.
// The pointer refers into the document's own layer vectors, so adding or removing layers can
// invalidate it.
Layer* find_layer(std::vector<Layer>& layers, const std::string& name) {
    for (Layer& layer : layers) {
        if (layer.name() == name) {
            return &layer;
        }
        if (Layer* child = find_layer(layer.children(), name)) {
            return child;
        }
    }
    return nullptr;
}

// Failures here are recorded without ending the test: a missing layer or absent settings give
// default settings, and the caller's comparisons then run against those.
AdjustmentSettings settings_of(Document& document, const std::string& name) {
    Layer* layer = find_layer(document.layers(), name);
    if (layer == nullptr) {
        ADD_FAILURE() << "no layer " << name;
        return {};
    }
    EXPECT_EQ(layer->kind(), LayerKind::adjustment) << name;
    const std::optional<AdjustmentSettings> settings = adjustment_settings_from_layer(*layer);
    EXPECT_TRUE(settings) << name;
    return settings.value_or(AdjustmentSettings{});
}

// What the psd-tools script puts into "Made Levels" and "Made Curves".
constexpr const char* kMadeLevelsRgb =
    "12,240,4,251,130;20,235,0,255,80;0,255,0,255,100;0,200,30,255,150;0,255,0,255,100";
// Records are separated by semicolons in the order composite, red, green, blue, black. Within one,
// the numbers are floor, ceiling, output floor, output ceiling and gamma, whereas LevelsRecord
// takes gamma third: 12,240,4,251,130 is LevelsRecord{12, 240, 130, 4, 251}.
constexpr const char* kMadeLevelsCmyk =
    "12,240,4,251,130;20,235,0,255,80;0,255,0,255,100;0,200,30,255,150;15,240,10,245,90";
// Each curve is its channel number, then input>output pairs: 0 is the composite, 1 red, 2 green, 3
// blue and 4 black. Green has no entry, and is expected to read as the identity.
constexpr const char* kMadeCurvesRgb = "0=0>0,64>48,192>208,255>255;1=0>20,255>235;3=0>0,128>160,255>255";
constexpr const char* kMadeCurvesCmyk =
    "0=0>0,64>48,192>208,255>255;1=0>20,255>235;3=0>0,128>160,255>255;4=0>0,128>100,255>255";

// Holds the same values as the strings above, but as our reader should return them. The two kinds
// of file differ in the black ink and the ink space alone, which the flag selects.
void expect_made_settings(Document& document, bool cmyk) {
    const AdjustmentSettings levels = settings_of(document, "Made Levels");
    EXPECT_EQ(levels.kind, AdjustmentKind::levels);
    EXPECT_EQ(levels.levels.master, (LevelsRecord{12, 240, 130, 4, 251}));
    EXPECT_EQ(levels.levels.red, (LevelsRecord{20, 235, 80, 0, 255}));
    EXPECT_EQ(levels.levels.green, LevelsRecord{});
    EXPECT_EQ(levels.levels.blue, (LevelsRecord{0, 200, 150, 30, 255}));
    EXPECT_EQ(levels.levels.black_ink, cmyk ? (LevelsRecord{15, 240, 90, 10, 245}) : LevelsRecord{});
    EXPECT_EQ(levels.ink_space != nullptr, cmyk);

    const AdjustmentSettings curves = settings_of(document, "Made Curves");
    EXPECT_EQ(curves.kind, AdjustmentKind::curves);
    EXPECT_EQ(curves.curves.rgb, (Points{{0, 0}, {64, 48}, {192, 208}, {255, 255}}));
    EXPECT_EQ(curves.curves.red, (Points{{0, 20}, {255, 235}}));
    EXPECT_EQ(curves.curves.green, (Points{{0, 0}, {255, 255}}));
    EXPECT_EQ(curves.curves.blue, (Points{{0, 0}, {128, 160}, {255, 255}}));
    // Without an ink space the black curve must still be the two-point identity, not an empty
    // list.
    EXPECT_EQ(curves.curves.black, cmyk ? (Points{{0, 0}, {128, 100}, {255, 255}}) : (Points{{0, 0}, {255, 255}}));
}

// Returns the path so that a save can be handed straight to the listing. Names must differ between
// saves that are compared, or the later one overwrites the earlier.
std::filesystem::path saved(const Document& document, const std::string& name) {
    const std::filesystem::path path = scratch() / name;
    DocumentIo::write_layered_rgb8_file(document, path, WriteOptions{});
    return path;
}

class RgbFixtureAdjustments : public ::testing::TestWithParam<const char*> {};

TEST_P(RgbFixtureAdjustments, OpenSaveAndReadBackWithPsdTools) {
    const std::string fixture = GetParam();
    const std::filesystem::path made =
        with_made_layers(std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / fixture, "made-" + fixture);
    const Listing before = psd_tools_listing(made);
    // Confirms what the script wrote before our reader is involved, so a wrong input is not
    // mistaken for a reading error. at() throws if the layer is missing.
    ASSERT_EQ(before.at({"Made Levels", "levl"}).values, kMadeLevelsRgb);

    Document document = DocumentIo::read_file(made, native_read());
    expect_made_settings(document, false);

    const Listing after = psd_tools_listing(saved(document, "saved-" + fixture));
    // Goes through the blocks of the input, including those the fixture already had, and not just
    // the two made layers.
    for (const auto& [key, block] : before) {
        SCOPED_TRACE(key.first + " " + key.second);
        // Has to stop the test here, since at() on the next line would throw for a missing key.
        ASSERT_TRUE(after.contains(key));
        EXPECT_EQ(after.at(key).values, block.values);
        // ag-psd's levels block carries an extension past record 28, which
        // the rebuilt 292-byte block does not; every other block comes back
        // as it was.
        const bool extended_levels = key.second == "levl" && block.payload_hex.size() != 2 * 292;
        // A plain block of 292 bytes gives 584 digits. Any other length marks the extended kind,
        // for which equal values are enough.
        if (!extended_levels) {
            EXPECT_EQ(after.at(key).payload_hex, block.payload_hex);
        }
    }
    // Every earlier key was found, so an equal size also rules out blocks that the save added.
    EXPECT_EQ(after.size(), before.size());
}

TEST_P(RgbFixtureAdjustments, EditedSettingsAreWrittenAnew) {
    const std::string fixture = GetParam();
    const std::filesystem::path made =
        with_made_layers(std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / fixture, "edit-" + fixture);
    Document document = DocumentIo::read_file(made, native_read());

    AdjustmentSettings levels = settings_of(document, "Made Levels");
    levels.levels.master.gamma_percent = 200;
    // Gamma is the third field here, but the listing puts it last: this record must appear as
    // 1,254,2,253,100.
    levels.levels.green = {1, 254, 100, 2, 253};
    configure_adjustment_layer(*find_layer(document.layers(), "Made Levels"), levels);
    AdjustmentSettings curves = settings_of(document, "Made Curves");
    curves.curves.green = {{0, 10}, {100, 90}, {255, 250}};
    // Turning blue into the identity removes its entry: the expected text below has channels 0, 1
    // and 2 but no 3.
    curves.curves.blue = {{0, 0}, {255, 255}};
    configure_adjustment_layer(*find_layer(document.layers(), "Made Curves"), curves);

    const Listing after = psd_tools_listing(saved(document, "edited-" + fixture));
    EXPECT_EQ(after.at({"Made Levels", "levl"}).values,
              "12,240,4,251,200;20,235,0,255,80;1,254,2,253,100;0,200,30,255,150;0,255,0,255,100");
    // The edited record rules out reusing the old payload, so the length must be that of a fresh
    // block in both fixtures.
    EXPECT_EQ(after.at({"Made Levels", "levl"}).payload_hex.size(), 2u * 292);
    EXPECT_EQ(after.at({"Made Curves", "curv"}).values,
              "0=0>0,64>48,192>208,255>255;1=0>20,255>235;2=0>10,100>90,255>250");

    // Opens the file that saved() has just written under this name, to show that our reader agrees
    // with psd-tools about the edit.
    Document reopened = DocumentIo::read_file(scratch() / ("edited-" + fixture), native_read());
    EXPECT_EQ(settings_of(reopened, "Made Curves").curves, curves.curves);
    EXPECT_EQ(settings_of(reopened, "Made Levels").levels.green, levels.levels.green);
}

// Both files run through both tests above. adjustments.psd also has its own levels layer, so the
// extended block is covered there.
INSTANTIATE_TEST_SUITE_P(Fixtures, RgbFixtureAdjustments, ::testing::Values("layers-basic.psd", "adjustments.psd"));

// Opens the fixture as it is, without the script, so these layers were not written by psd-tools.
// Expected values are spelled out because no listing is taken here.
TEST(AgPsdAdjustments, LevelsAndCurvesOpenWithTheirSettings) {
    Document document =
        DocumentIo::read_file(std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "adjustments.psd", native_read());
    const AdjustmentSettings levels = settings_of(document, "Levels");
    EXPECT_EQ(levels.levels.master, (LevelsRecord{10, 245, 125, 5, 250}));
    EXPECT_EQ(levels.levels.red, (LevelsRecord{20, 235, 80, 0, 255}));
    EXPECT_EQ(levels.levels.blue, (LevelsRecord{0, 200, 150, 30, 255}));
    const AdjustmentSettings curves = settings_of(document, "Curves");
    EXPECT_EQ(curves.curves.rgb, (Points{{0, 0}, {64, 48}, {192, 208}, {255, 255}}));
    EXPECT_EQ(curves.curves.red, (Points{{0, 20}, {255, 235}}));
    EXPECT_EQ(curves.curves.blue, (Points{{0, 0}, {128, 160}, {255, 255}}));
    // psd-tools reads this block as master (30, -20, 10), reds hue -10 and saturation 15.
    const AdjustmentSettings hue = settings_of(document, "Hue/Saturation");
    EXPECT_EQ(hue.kind, AdjustmentKind::hue_saturation);
    EXPECT_FALSE(hue.hue_saturation.colorize);
    // The three master values differ in size and sign, so a swapped field or a lost minus sign
    // would show.
    EXPECT_EQ(hue.hue_saturation.hue_shift, 30);
    EXPECT_EQ(hue.hue_saturation.saturation_delta, -20);
    EXPECT_EQ(hue.hue_saturation.lightness_delta, 10);
    EXPECT_EQ(hue.hue_saturation.bands[0].hue_shift, -10);
    EXPECT_EQ(hue.hue_saturation.bands[0].saturation_delta, 15);
    // psd-tools: the default weights, the tint on, colour (225, 211, 179).
    const AdjustmentSettings black_white = settings_of(document, "Black & White");
    EXPECT_EQ(black_white.kind, AdjustmentKind::black_white);
    EXPECT_EQ(black_white.black_white.weights, (std::array<std::int32_t, 6>{40, 60, 40, 60, 20, 80}));
    EXPECT_TRUE(black_white.black_white.tint);
    EXPECT_EQ(black_white.black_white.tint_color, (RgbColor{225, 211, 179}));
    EXPECT_EQ(find_layer(document.layers(), "Invert")->kind(), LayerKind::adjustment);
}

// A CMYK file by ImageMagick with a CMYK profile, so that the document has
// an ink space, and psd-tools' Levels and Curves layers that adjust the
// black ink too.
std::filesystem::path cmyk_file_with_made_layers(const std::string& name) {
    // The profile's file name contains the test's own name, as does the plain image's, so the two
    // CMYK tests do not share intermediate files.
    const std::filesystem::path profile = testing::written(testing::test_cmyk_profile(), "cmyk-" + name + ".icc");
    const std::filesystem::path plain = scratch() / ("plain-" + name);
    // Standard error is joined to the output, so the status check below can print the converter's
    // complaint.
    const testing::ToolOutput output = run_tool("/usr/bin/convert -size 16x12 gradient:red-blue -colorspace cmyk "
                                                "-depth 8 -profile " +
                                                shell_quoted(profile) + " " + shell_quoted(plain) + " 2>&1");
    EXPECT_EQ(output.status, 0) << output.text;
    return with_made_layers(plain, name);
}

TEST(CmykAdjustments, TheBlackInkSurvivesOpenAndSave) {
    const std::filesystem::path made = cmyk_file_with_made_layers("made-cmyk.psd");
    const Listing before = psd_tools_listing(made);
    // Both strings include the black ink. Without this check, an input lacking it could pass the
    // byte comparison at the end unnoticed.
    ASSERT_EQ(before.at({"Made Levels", "levl"}).values, kMadeLevelsCmyk);
    ASSERT_EQ(before.at({"Made Curves", "curv"}).values, kMadeCurvesCmyk);

    Document document = DocumentIo::read_file(made, native_read());
    expect_made_settings(document, true);
    const Listing after = psd_tools_listing(saved(document, "saved-cmyk.psd"));
    // Equal bytes are stricter than equal values: an untouched layer must keep its payload
    // exactly, black ink included.
    EXPECT_EQ(after.at({"Made Levels", "levl"}).payload_hex, before.at({"Made Levels", "levl"}).payload_hex);
    EXPECT_EQ(after.at({"Made Curves", "curv"}).payload_hex, before.at({"Made Curves", "curv"}).payload_hex);
}

TEST(CmykAdjustments, AnEditedLayerKeepsTheBlackInk) {
    const std::filesystem::path made = cmyk_file_with_made_layers("edit-cmyk.psd");
    const Listing before = psd_tools_listing(made);
    Document document = DocumentIo::read_file(made, native_read());

    // A changed levels layer is written from its settings; the curves layer
    // next to it still holds its curves, black included.
    AdjustmentSettings levels = settings_of(document, "Made Levels");
    // Gamma alone changes, so in the expected text 130 becomes 200 and the black record
    // 15,240,10,245,90 must remain in fifth place.
    levels.levels.master.gamma_percent = 200;
    configure_adjustment_layer(*find_layer(document.layers(), "Made Levels"), levels);
    const Listing after = psd_tools_listing(saved(document, "edited-cmyk.psd"));
    EXPECT_EQ(after.at({"Made Levels", "levl"}).values,
              "12,240,4,251,200;20,235,0,255,80;0,255,0,255,100;0,200,30,255,150;15,240,10,245,90");
    EXPECT_EQ(after.at({"Made Curves", "curv"}).payload_hex, before.at({"Made Curves", "curv"}).payload_hex);

    // A changed curves layer is written with its black curve as channel 4.
    AdjustmentSettings curves = settings_of(document, "Made Curves");
    // A red identity drops channel 1 from the listing, while 3 and 4 stay. The same document is
    // used again, so the levels edit is still in it.
    curves.curves.red = {{0, 0}, {255, 255}};
    configure_adjustment_layer(*find_layer(document.layers(), "Made Curves"), curves);
    // A new file name keeps this second save apart from the one already listed.
    const Listing again = psd_tools_listing(saved(document, "edited-cmyk-curves.psd"));
    EXPECT_EQ(again.at({"Made Curves", "curv"}).values,
              "0=0>0,64>48,192>208,255>255;3=0>0,128>160,255>255;4=0>0,128>100,255>255");
}

}  // namespace
}  // namespace velmor::psd
