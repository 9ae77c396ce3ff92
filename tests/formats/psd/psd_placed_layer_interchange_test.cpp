// Smart objects whose placed-layer blocks psd-tools wrote: the PSD reader
// gives them their placement, lock reason, smart filters and warp, and a
// re-save keeps every placed-layer block byte for byte as psd-tools reads it.

#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/placed_layer_payload.h"
#include "psd_external_tools.h"
#include "psd_placed_layer_scripts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

namespace tools = velmor::psd::testing;

// Runs the script on the fixture smart-object.psd and returns the path of the PSD it writes. Two
// tests call this and use the same file name, so each makes the file again before reading it.
std::filesystem::path made_placed_layers() {
    const std::filesystem::path made = tools::scratch() / "placed.psd";
    const tools::ToolOutput output = tools::run_python(
        "psd_tools_make_placed_layers.py", tools::kPsdToolsMakePlacedLayers,
        tools::shell_quoted(std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "smart-object.psd") + " " +
            tools::shell_quoted(made));
    // EXPECT is used because gtest's ASSERT macros need a function that returns void. The path is
    // therefore returned even after a failed run, and the script's own text appears in the failure
    // message.
    EXPECT_EQ(output.status, 0) << output.text;
    return made;
}

// Lists the placed-layer blocks of a PSD as psd-tools reads them. The text is kept in one piece,
// so comparing two listings covers every line and their order.
std::string listing(const std::filesystem::path& path) {
    const tools::ToolOutput output = tools::run_python("psd_tools_list_placed_layers.py",
                                                       tools::kPsdToolsListPlacedLayers, tools::shell_quoted(path));
    EXPECT_EQ(output.status, 0) << output.text;
    return output.text;
}

// Returns the first layer with this name, or nullptr when there is none. The pointer leads into
// the document, which must outlive it.
const Layer* named(const Document& document, const std::string& name) {
    for (const Layer& layer : document.layers()) {
        if (layer.name() == name) {
            return &layer;
        }
    }
    return nullptr;
}

// A missing key becomes "(none)", so one EXPECT_EQ can check for absence, and a key stored with an
// empty value still looks different.
std::string metadata(const Layer& layer, const std::string& key) {
    const auto found = layer.metadata().find(key);
    return found != layer.metadata().end() ? found->second : "(none)";
}

TEST(PsdPlacedLayerInterchange, SmartObjectsKeepPlacementLockFiltersAndBlocks) {
    const std::filesystem::path made = made_placed_layers();
    std::vector<std::string> notices;
    const Document document = DocumentIo::read_file(made, ReadOptions{true, false, false, &notices, std::nullopt});

    const Layer* filtered = named(document, "quadrants");
    const Layer* arched = named(document, "arched");
    ASSERT_NE(filtered, nullptr);
    ASSERT_NE(arched, nullptr);
    // Both layers were given the same source and placement, so they share these checks. They
    // differ only in what locks them, which is checked after the loop.
    for (const Layer* layer : {filtered, arched}) {
        const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(*layer);
        ASSERT_TRUE(placement) << layer->name();
        EXPECT_EQ(placement->source_uuid, "7d1c7f2a-3b4e-4f5a-8c6d-0e1f2a3b4c5d");
        // Four x, y corners, clockwise from the top left: a 16 by 16 square from (8, 8) to (24,
        // 24). The contents are 8 by 8, so they are placed at twice their size.
        EXPECT_EQ(placement->transform, (SmartObjectQuad{8, 8, 24, 8, 24, 24, 8, 24}));
        EXPECT_EQ(placement->width, 8.0);
        EXPECT_EQ(placement->height, 8.0);
        EXPECT_EQ(placement->resolution, 72.0);
        // This id differs from the source id above in a single digit (7f2b against 7f2a), so a
        // mix-up of the two would fail here.
        EXPECT_EQ(metadata(*layer, "velmor.smart_object.placed"), "7d1c7f2b-3b4e-4f5a-8c6d-0e1f2a3b4c5d");
        EXPECT_EQ(metadata(*layer, "velmor.smart_object.source_block"), "SoLd");
        // This holds for the arched layer too: its warp is not handed over as a SmartObjectWarp
        // and shows only as the lock reason "warp".
        EXPECT_FALSE(smart_object_warp_from_layer(*layer)) << layer->name();
    }
    EXPECT_EQ(metadata(*filtered, "velmor.smart_object.lock"), "filters");
    EXPECT_EQ(metadata(*arched, "velmor.smart_object.lock"), "warp");
    EXPECT_EQ(arched->smart_filter_stack(), nullptr);

    const SmartFilterStack* stack = filtered->smart_filter_stack();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->editable, 1);
    EXPECT_EQ(stack->support, 1u);  // the Motion Blur is kept, not modelled
    ASSERT_EQ(stack->entries.size(), 2u);
    EXPECT_EQ(stack->entries[0].kind, SmartFilterKind::gaussian_blur);
    // The radius sits in a variant, and std::get throws if another kind of settings is held, so
    // the kind is compared first.
    EXPECT_EQ(std::get<GaussianBlurSmartFilter>(stack->entries[0].settings).radius, 4.0);
    EXPECT_DOUBLE_EQ(stack->entries[0].opacity, 0.75);
    // A filter of unknown kind still takes its place in the stack, with its name and blend mode
    // read, so the order of the filters is not lost.
    EXPECT_EQ(stack->entries[1].kind, SmartFilterKind::unknown);
    EXPECT_EQ(stack->entries[1].name, "Motion Blur...");
    EXPECT_EQ(stack->entries[1].blend_mode, BlendMode::multiply);

    const std::filesystem::path saved = tools::scratch() / "placed-saved.psd";
    DocumentIo::write_layered_rgb8_file(document, saved, WriteOptions{});
    const std::string before = listing(made);
    // These two searches show that the listing really holds the block and its filters. Without
    // them, two empty listings would compare equal and the test would prove nothing.
    EXPECT_NE(before.find("quadrants|SoLd|"), std::string::npos) << before;
    EXPECT_NE(before.find("Gaussian Blur...,Motion Blur..."), std::string::npos) << before;
    EXPECT_EQ(listing(saved), before);
}

// Splits the script's output into lines of the form layer|key|value, so that a test can replace
// single values and compare the rest untouched.
std::vector<std::string> dump(const std::filesystem::path& path) {
    const tools::ToolOutput output = tools::run_python("psd_tools_dump_placed.py", tools::kPsdToolsDumpPlacedDescriptors,
                                                       tools::shell_quoted(path));
    EXPECT_EQ(output.status, 0) << output.text;
    return tools::lines_of(output.text);
}

TEST(PsdPlacedLayerInterchange, AMovedPlacementIsSavedWithEveryOtherKeyKept) {
    const std::filesystem::path made = made_placed_layers();
    Document document = DocumentIo::read_file(made, ReadOptions{true, false, false, nullptr, std::nullopt});
    Layer* layer = nullptr;
    // The helper named() gives only const layers, and this one is to be changed, so the search is
    // repeated on the mutable document.
    for (Layer& candidate : document.layers()) {
        if (candidate.name() == "quadrants") {
            layer = &candidate;
        }
    }
    ASSERT_NE(layer, nullptr);
    // The six numbers are an affine matrix: identity scale with a shift of 10 in x and 5 in y.
    const SmartObjectPlacement moved =
        transformed_smart_object_placement(*smart_object_placement_from_layer(*layer), {1, 0, 0, 1, 10, 5});
    // The moved placement is a separate value. It must be stored on the layer before the write, or
    // the saved file would keep the old corners.
    store_smart_object_placement(*layer, moved);
    const std::filesystem::path saved = tools::scratch() / "placed-moved.psd";
    DocumentIo::write_layered_rgb8_file(document, saved, WriteOptions{});

    // The expectation starts as the dump of the unmoved file, and only the two corner lists are
    // replaced. A change to another dumped key therefore fails the final comparison.
    std::vector<std::string> expected = dump(made);
    // The old corners plus the shift: 8 + 10 = 18 and 24 + 10 = 34 in x, 8 + 5 = 13 and 24 + 5 =
    // 29 in y.
    const std::string corners = "[Double(18.0),Double(13.0),Double(34.0),Double(13.0),Double(34.0),Double(29.0),"
                                "Double(18.0),Double(29.0)]";
    int replaced = 0;
    for (std::string& line : expected) {
        // rfind with position 0 matches only at the start of the line. The layer name is part of
        // the prefix, so the lines of the arched layer stay as they were.
        if (line.rfind("quadrants|Trnf|", 0) == 0 || line.rfind("quadrants|nonAffineTransform|", 0) == 0) {
            line = line.substr(0, line.rfind('|') + 1) + corners;
            ++replaced;
        }
    }
    // One line for each of the two keys. If the dump lacked them, nothing would be replaced and
    // the comparison below could pass without testing the move.
    EXPECT_EQ(replaced, 2);
    EXPECT_EQ(dump(saved), expected);
}

// Builds a payload with no stored block to start from and lets psd-tools parse it, so the check
// does not rest on the program's own parser.
TEST(PsdPlacedLayerInterchange, AnAuthoredPayloadParsesInPsdTools) {
    SmartObjectPlacement placement;
    placement.source_uuid = "5b0a4a4e-0f5e-4a43-9f5a-0c2b7e1d9a01";
    placement.transform = {0, 0, 64, 0, 64, 32, 0, 32};
    placement.width = 64;
    placement.height = 32;
    SmartFilterStack stack;
    stack.mask.linked = false;
    stack.editable = 1;
    stack.support = 0;
    SmartFilterEntry blur;
    blur.kind = SmartFilterKind::gaussian_blur;
    blur.settings = GaussianBlurSmartFilter{3};
    stack.entries.push_back(blur);
    const std::filesystem::path path =
        tools::written(author_placed_layer_sold_payload(placement, "placed-1", &stack, nullptr), "authored.sold");
    const tools::ToolOutput output =
        tools::run_python("psd_tools_parse_sold.py", tools::kPsdToolsParseSoldPayload, tools::shell_quoted(path));
    // The first line shows signature, version and descriptor class, the second the keys in written
    // order. filterFX is there because a stack was passed, and it stands between Rslt and the comp
    // keys.
    EXPECT_EQ(output.text,
              "soLD 4 null\n"
              "Idnt,placed,PgNm,totalPages,Crop,frameStep,duration,frameCount,Annt,Type,Trnf,nonAffineTransform,warp,"
              "Sz  ,Rslt,filterFX,comp,compInfo,ClMg\n");
}

// The fixture's own smart object: its legacy block comes first and the
// descriptor block after it replaces what it said; the identity custom mesh
// is a warp the program keeps.
TEST(PsdPlacedLayerInterchange, FixtureSmartObjectReadsFromItsDescriptorBlock) {
    const Document document = DocumentIo::read_file(std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "smart-object.psd",
                                                    ReadOptions{true, false, false, nullptr, std::nullopt});
    const Layer* layer = named(document, "quadrants");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(metadata(*layer, "velmor.smart_object.source_block"), "SoLd");
    EXPECT_EQ(metadata(*layer, "velmor.smart_object.placed"), "7d1c7f2b-3b4e-4f5a-8c6d-0e1f2a3b4c5d");
    const std::optional<SmartObjectWarp> warp = smart_object_warp_from_layer(*layer);
    ASSERT_TRUE(warp);
    EXPECT_EQ(warp->style, "warpCustom");
    // The mesh has 4 by 4 points. In an identity mesh over contents 8 wide, the first row lies at
    // x = 0, 8/3, 16/3 and 8, so the second point is at 8/3.
    EXPECT_EQ(warp->x.size(), 16u);
    EXPECT_DOUBLE_EQ(warp->x[1], 8.0 / 3.0);
    EXPECT_EQ(warp->bottom, 8.0);
    // Its contents are read from the link block: the layer is not locked.
    EXPECT_EQ(metadata(*layer, "velmor.smart_object.lock"), "(none)");
    // The store is searched by the source id, not by the placed id checked above.
    const SmartObjectSource* source =
        document.metadata().smart_object_store.find("7d1c7f2a-3b4e-4f5a-8c6d-0e1f2a3b4c5d");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->name, "quadrants.png");
}

}  // namespace
}  // namespace velmor::psd
