/*
 * Follows a layer record's tagged blocks until they become an adjustment on a Layer.
 * read_adjustment_blocks sorts the blocks into slots and choose_adjustment_settings picks one
 * result from those slots, while read_record_adjustment goes from blocks to either settings or a
 * placeholder kind, which apply_record_adjustment puts on the layer. The choice tests fill the
 * slots by hand, so a failure there does not involve block parsing. The number passed beside slots
 * or blocks is the PSD colour mode, 3 for RGB and 4 for CMYK.
 */
#include "formats/psd/adjustment_layers.h"

#include "core/color/icc_transform.h"
#include "core/model/layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

// An empty payload is enough for blocks that are told apart by key alone, such as nvrt.
UnknownPsdBlock block(const std::string& key, std::vector<std::uint8_t> payload = {}) {
    UnknownPsdBlock out;
    out.key = key;
    out.payload = std::move(payload);
    return out;
}

// Only the red record gets values. Green and blue keep their defaults, so a test can see whether
// red was copied to them.
AdjustmentSettings levels(std::int32_t red_black, LevelsChannel channel) {
    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::levels;
    settings.levels.red.black_input = red_black;
    settings.levels.red.gamma_percent = 120;
    settings.levels.channel = channel;
    return settings;
}

// Everything but the kind stays at its default, so the kind shows which slot supplied the result.
AdjustmentSettings of_kind(AdjustmentKind kind) {
    AdjustmentSettings settings;
    settings.kind = kind;
    return settings;
}

// Both slots hold levels with different black inputs, 10 and 99, so the result shows where each
// part came from: the record values from general, the selected channel from own.
TEST(PsdAdjustmentChoice, PhotoshopLevelsWithTheProgramsChannel) {
    AdjustmentBlockSlots slots;
    slots.general = levels(10, LevelsChannel::composite);
    slots.own = levels(99, LevelsChannel::blue);
    const std::optional<AdjustmentSettings> chosen = choose_adjustment_settings(slots, 3, CmykColorConverter{});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->levels.red.black_input, 10);
    EXPECT_EQ(chosen->levels.channel, LevelsChannel::blue);
}

TEST(PsdAdjustmentChoice, SlotsInTheirOrder) {
    {
        AdjustmentBlockSlots only_own;
        only_own.own = of_kind(AdjustmentKind::exposure);
        const auto chosen = choose_adjustment_settings(only_own, 3, {});
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->kind, AdjustmentKind::exposure);
    }
    {
        // An unreadable curves block wins over everything else: no adjustment.
        AdjustmentBlockSlots curves;
        // The flag is kept apart from the curves slot so that a block that was present but
        // unreadable differs from having no block at all.
        curves.has_curves_block = true;
        curves.own = of_kind(AdjustmentKind::curves);
        curves.general = of_kind(AdjustmentKind::invert);
        EXPECT_FALSE(choose_adjustment_settings(curves, 3, {}));
        // The flag stays set. Filling the slot is what turns the refusal into a result.
        curves.curves = of_kind(AdjustmentKind::curves);
        EXPECT_EQ(choose_adjustment_settings(curves, 3, {})->kind, AdjustmentKind::curves);
    }
    {
        // Brightness 5 shows that the legacy block beats the hue/saturation in general. Adding the
        // descriptor then gives 40, so it ranks above the legacy block.
        AdjustmentBlockSlots brightness;
        brightness.general = of_kind(AdjustmentKind::hue_saturation);
        brightness.legacy_brightness_contrast = of_kind(AdjustmentKind::brightness_contrast);
        brightness.legacy_brightness_contrast->brightness_contrast.brightness = 5;
        EXPECT_EQ(choose_adjustment_settings(brightness, 3, {})->brightness_contrast.brightness, 5);
        BrightnessContrastDescriptorParse descriptor;
        descriptor.settings = of_kind(AdjustmentKind::brightness_contrast);
        descriptor.settings.brightness_contrast.brightness = 40;
        brightness.brightness_contrast = descriptor;
        EXPECT_EQ(choose_adjustment_settings(brightness, 3, {})->brightness_contrast.brightness, 40);
    }
    // With no slot filled and no curves flag the result is empty, not a default adjustment.
    EXPECT_FALSE(choose_adjustment_settings(AdjustmentBlockSlots{}, 3, {}));
}

// Modes 0, 1, 2 and 8 are bitmap, grayscale, indexed and duotone. Red's black input 30 and gamma
// 120 must turn up in green and blue.
TEST(PsdAdjustmentChoice, GrayDocumentsApplyTheGrayChannelToAll) {
    AdjustmentBlockSlots slots;
    slots.general = levels(30, LevelsChannel::composite);
    // The kind here is levels, yet the curves must be copied across as well, so the copying does
    // not depend on the kind.
    slots.general->curves.red = {{0, 10}, {255, 240}};
    for (const std::uint16_t mode : {0, 1, 2, 8}) {
        const auto chosen = choose_adjustment_settings(slots, mode, {});
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->levels.green.black_input, 30) << mode;
        EXPECT_EQ(chosen->levels.blue.gamma_percent, 120) << mode;
        EXPECT_EQ(chosen->curves.blue.size(), 2u);
        EXPECT_EQ(chosen->curves.green[0].output, 10) << mode;
    }
    // The same slots in RGB: 30 stays in red and green keeps its default of 0.
    const auto rgb = choose_adjustment_settings(slots, 3, {});
    EXPECT_EQ(rgb->levels.green.black_input, 0);
}

// The pointers are compared, so the settings must share the converter's own InkSpace object and
// not hold an equal copy.
TEST(PsdAdjustmentChoice, TakesTheConvertersInkSpace) {
    CmykColorConverter converter;
    converter.ink_space = std::make_shared<InkSpace>();
    AdjustmentBlockSlots slots;
    slots.general = of_kind(AdjustmentKind::invert);
    EXPECT_EQ(choose_adjustment_settings(slots, 4, converter)->ink_space, converter.ink_space);
}

TEST(PsdAdjustmentBlocks, BlockPassRules) {
    {
        const std::vector<UnknownPsdBlock> blocks = {block("nvrt")};
        const AdjustmentBlockSlots slots = read_adjustment_blocks(blocks, 3, {});
        ASSERT_TRUE(slots.general);
        EXPECT_EQ(slots.general->kind, AdjustmentKind::invert);
    }
    {
        // A levels block that does not parse empties the general slot; others leave it.
        const std::vector<UnknownPsdBlock> emptied = {block("nvrt"), block("levl", {1, 2})};
        // The levl block follows nvrt, so it clears a slot that was already filled.
        EXPECT_FALSE(read_adjustment_blocks(emptied, 3, {}).general);
        const std::vector<UnknownPsdBlock> kept = {block("nvrt"), block("hue2", {1, 2}), block("grdm")};
        EXPECT_TRUE(read_adjustment_blocks(kept, 3, {}).general);
    }
    {
        // One byte is no readable curves block, but the flag must still be set, because the choice
        // relies on it to give no adjustment. The Lab-only flag is the seventh byte of brit, so
        // the six-byte block below leaves it false.
        const std::vector<UnknownPsdBlock> blocks = {block("curv", {0}), block("brit", {0, 0, 0, 0, 0, 0, 1})};
        const AdjustmentBlockSlots slots = read_adjustment_blocks(blocks, 3, {});
        EXPECT_TRUE(slots.has_curves_block);
        EXPECT_FALSE(slots.curves);
        EXPECT_TRUE(slots.brightness_lab_only);
        const std::vector<UnknownPsdBlock> short_brit = {block("brit", {0, 0, 0, 0, 0, 0})};
        EXPECT_FALSE(read_adjustment_blocks(short_brit, 3, {}).brightness_lab_only);
    }
    {
        // Keys are compared as their four bytes.
        const std::vector<UnknownPsdBlock> blocks = {block("NVRT"), block("nvr")};
        // One key differs in case and the other is a byte short, so neither may count as nvrt.
        EXPECT_FALSE(read_adjustment_blocks(blocks, 3, {}).general);
    }
}

// Other keys are passed over and the first placeholder kind in block order wins: luni is skipped
// and clrd comes before grnA. A levl block gives no placeholder, even with an empty payload.
TEST(PsdAdjustmentBlocks, PlaceholderKindOfTheFirstBlock) {
    const std::vector<UnknownPsdBlock> blocks = {block("luni"), block("clrd"), block("grnA")};
    EXPECT_EQ(placeholder_adjustment_kind(blocks), "clarity_dehaze");
    const std::vector<UnknownPsdBlock> vibrance = {block("vibA", {0, 1})};
    EXPECT_EQ(placeholder_adjustment_kind(vibrance), "vibrance");
    const std::vector<UnknownPsdBlock> none = {block("lyid"), block("levl")};
    EXPECT_FALSE(placeholder_adjustment_kind(none));
}

TEST(PsdAdjustmentLayers, InvertRecordBecomesACanvasSizedAdjustmentLayer) {
    const std::vector<UnknownPsdBlock> blocks = {block("lyid", {0, 0, 0, 1}), block("nvrt")};
    const RecordAdjustment adjustment = read_record_adjustment(blocks, 3, {});
    ASSERT_TRUE(adjustment.settings);
    EXPECT_FALSE(adjustment.placeholder_kind);
    Layer layer(0, "Invert", LayerKind::adjustment);
    layer.set_bounds({5, 5, 2, 2});
    // False says that no placeholder was set, not that nothing changed: the bounds grow from the 2
    // by 2 rectangle to the whole canvas.
    EXPECT_FALSE(apply_record_adjustment(layer, adjustment, 640, 480));
    EXPECT_EQ(layer.kind(), LayerKind::adjustment);
    EXPECT_EQ(layer.bounds(), (Rect{0, 0, 640, 480}));
    EXPECT_EQ(layer.metadata().count("velmor.adjustment.placeholder_kind"), 0u);
}

TEST(PsdAdjustmentLayers, UnreadableKindsBecomeInertPlaceholders) {
    const std::vector<UnknownPsdBlock> blocks = {block("clrd", {1, 2, 3}), block("mixr", {4})};
    const RecordAdjustment adjustment = read_record_adjustment(blocks, 3, {});
    EXPECT_FALSE(adjustment.settings);
    ASSERT_TRUE(adjustment.placeholder_kind);
    Layer layer(0, "Clarity", PixelBuffer(2, 2, PixelFormat::rgba8()));
    // A placeholder only adds metadata. The layer stays a pixel layer with its 2 by 2 bounds, and
    // the canvas size is not used.
    EXPECT_TRUE(apply_record_adjustment(layer, adjustment, 640, 480));
    EXPECT_EQ(layer.kind(), LayerKind::pixel);
    EXPECT_EQ(layer.metadata().at("velmor.adjustment.placeholder_kind"), "clarity_dehaze");
    EXPECT_EQ(layer.bounds(), (Rect{0, 0, 2, 2}));

    // A record with neither settings nor a placeholder kind must leave the metadata empty.
    const std::vector<UnknownPsdBlock> plain = {block("lyid", {0, 0, 0, 2})};
    Layer pixel(0, "Plain", PixelBuffer(1, 1, PixelFormat::rgba8()));
    EXPECT_FALSE(apply_record_adjustment(pixel, read_record_adjustment(plain, 3, {}), 640, 480));
    EXPECT_TRUE(pixel.metadata().empty());
}

TEST(PsdAdjustmentLayers, NoticeOnceWhenAPlaceholderWasSet) {
    std::vector<std::string> notices;
    append_placeholder_adjustment_notice(false, &notices);
    EXPECT_TRUE(notices.empty());
    append_placeholder_adjustment_notice(true, &notices);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0],
              "Some adjustment layers use kinds Velmor cannot apply yet (such as Photoshop's Color and Vibrance, "
              "Clarity and Dehaze, or Grain). They have no effect here and are saved unchanged.");
    // A null list is allowed and the call simply adds nothing.
    append_placeholder_adjustment_notice(true, nullptr);
}

}  // namespace
}  // namespace velmor::psd
