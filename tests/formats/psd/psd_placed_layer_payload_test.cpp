// Placed-layer payloads written back (regenerated from the stored bytes)
// and authored afresh for smart objects made in the editor.

#include "formats/psd/placed_layer_payload.h"

#include "formats/psd/placed_layer_info.h"
#include "formats/psd/smart_filter_authoring.h"
#include "psd_descriptor_builder.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using namespace velmor::psd::testing;
using Bytes = std::vector<std::uint8_t>;
// The signature inside the payload is spelled "soLD", while the block key handed to the parser is
// "SoLd". The two are not interchangeable.
constexpr std::uint32_t kSoLD = 0x736f4c44;

// Builds a list of plain doubles, the form in which Trnf and nonAffineTransform hold their
// corners.
DescriptorValue doubles(const std::vector<double>& values) {
    std::vector<DescriptorValue> items;
    for (const double v : values) {
        items.push_back(d_number(v));
    }
    return d_list(std::move(items));
}

// A rectangle of 100 by 50 at the origin, as x, y pairs clockwise from the top left. It matches
// the size in base_items, so the contents are placed unscaled.
const std::vector<double> kCorners{0, 0, 100, 0, 100, 50, 0, 50};

// Tests below change these items by index: 2 is Trnf, 3 nonAffineTransform, 5 Rslt and 6 Type. New
// keys belong at the end, or those tests would alter the wrong item. The non-affine corners lie
// one unit off the Trnf corners so that the two lists can be told apart.
Items base_items() {
    return {{"Idnt", d_text("src")},
            {"placed", d_text("inst")},
            {"Trnf", doubles(kCorners)},
            {"nonAffineTransform", doubles({1, 1, 101, 1, 101, 51, 1, 51})},
            {"Sz  ", d_object("Pnt ", {{"Wdth", d_number(100)}, {"Hght", d_number(50)}})},
            {"Rslt", d_unit("#Rsl", 72)},
            {"Type", d_long(2)},
            {"comp", d_long(-1)},
            {"ClMg", d_object("ClMg", {})}};
}

// Puts three 32-bit words before the descriptor: signature, version and 16. descriptor_of skips
// exactly these 12 bytes.
Bytes sold(const Items& items, std::uint32_t version = 4) {
    return d_payload({kSoLD, version, 16}, d_object_of("null", items));
}

DescriptorObject descriptor_of(const Bytes& payload) { return d_read(payload, 12); }

// The parse result is dereferenced at once, so the payload must be one that parses.
SmartObjectPlacement placement_of(const Bytes& payload) { return parse_placed_layer_block("SoLd", payload)->placement; }

// Shortens the call for SoLd blocks: no new placed id, and by default no filter edit and no warp.
// An empty result means that the payload could not be regenerated.
std::optional<Bytes> regenerate(const Bytes& payload, const SmartObjectPlacement& placement,
                                const SmartFilterDescriptorEdit& edit = {}, const SmartObjectWarp* warp = nullptr) {
    return regenerate_placed_layer_payload("SoLd", payload, placement, warp, "", edit);
}

// Reads only the number field of each item, so it suits lists of doubles.
std::vector<double> list_numbers(const DescriptorValue& list) {
    std::vector<double> out;
    for (const DescriptorValue& item : list.items) {
        out.push_back(item.number);
    }
    return out;
}

TEST(PsdPlacedLayerPayload, UnchangedPlacementWritesTheStoredBytes) {
    const Bytes payload = sold(base_items(), 7);
    // The placement comes from a version 4 payload with the same items, so it agrees with the
    // stored one and nothing needs to change.
    const SmartObjectPlacement placement = placement_of(sold(base_items()));
    EXPECT_EQ(regenerate(payload, placement), payload);  // version 7 kept
    // A block key that is not known, and below it a payload cut off inside its descriptor, give no
    // result rather than partial bytes.
    EXPECT_FALSE(regenerate_placed_layer_payload("SoLx", payload, placement, nullptr, "", {}));
    EXPECT_FALSE(regenerate(Bytes(payload.begin(), payload.begin() + 40), placement));
}

TEST(PsdPlacedLayerPayload, PlacementKeysFollowTheLayer) {
    SmartObjectPlacement moved = placement_of(sold(base_items()));
    // The quad alternates x and y, so each step of two moves one corner by 10 and 5.
    for (std::size_t i = 0; i < 8; i += 2) {
        moved.transform[i] += 10;
        moved.transform[i + 1] += 5;
    }
    moved.width = 200;
    moved.resolution = 144;
    moved.type = 1;
    moved.source_uuid = "other";
    moved.non_affine_transform.reset();  // the stored corners then move with the transform
    DescriptorObject d = descriptor_of(*regenerate_placed_layer_payload("SoLd", sold(base_items()), moved, nullptr,
                                                                        "inst2", {}));
    EXPECT_EQ(d.values.at("Idnt").text, "other");
    EXPECT_EQ(d.values.at("placed").text, "inst2");
    EXPECT_EQ(list_numbers(d.values.at("Trnf")), (std::vector<double>{10, 5, 110, 5, 110, 55, 10, 55}));
    // The non-affine corners take the same shift as the transform: 1 + 10 = 11 and 1 + 5 = 6,
    // which keeps their distance of one unit from the Trnf corners.
    EXPECT_EQ(list_numbers(d.values.at("nonAffineTransform")), (std::vector<double>{11, 6, 111, 6, 111, 56, 11, 56}));
    EXPECT_EQ(d.values.at("Sz  ").object->values.at("Wdth").number, 200.0);
    EXPECT_EQ(d.values.at("Rslt").number, 144.0);
    EXPECT_EQ(d.values.at("Type").integer, 1);

    // A "UntF" corner leaves the non-affine corners; doubles for "Rslt" and
    // "Type" are not updated.
    Items odd = base_items();
    // The first Trnf corner, Rslt and Type each get a value type other than the one base_items
    // uses.
    odd[2].second.items[0] = d_unit("#Pxl", 0);
    odd[5].second = d_number(72);
    odd[6].second = d_number(2);
    d = descriptor_of(*regenerate(sold(odd), moved));
    EXPECT_EQ(list_numbers(d.values.at("nonAffineTransform")), (std::vector<double>{1, 1, 101, 1, 101, 51, 1, 51}));
    // The transform itself is still rewritten, 0 + 10 = 10, even though its stored corner had a
    // unit. Only the keys that depend on the old type are left alone.
    EXPECT_EQ(d.values.at("Trnf").items[0].number, 10.0);
    EXPECT_EQ(d.values.at("Rslt").number, 72.0);
    EXPECT_EQ(d.values.at("Type").number, 2.0);
}

// The bounds 3, 4, 5 and 6 fit no contents used here, so a test can tell whether they were
// rewritten or kept. There is no mesh, so a custom warp has to add one.
DescriptorValue warp_object(const char* style) {
    return d_object("warp", {{"warpStyle", d_enum("warpStyle", style)},
                             {"warpValue", d_number(0)},
                             {"bounds", d_object("classFloatRect", {{"Top ", d_number(3)}, {"Left", d_number(4)},
                                                                    {"Btom", d_number(5)}, {"Rght", d_number(6)}})},
                             {"uOrder", d_long(4)},
                             {"vOrder", d_long(4)}});
}

TEST(PsdPlacedLayerPayload, WarpsAndTheirMesh) {
    Items items = base_items();
    items[3].second = doubles(kCorners);  // no perspective placement
    items.push_back({"warp", warp_object("warpNone")});
    const SmartObjectPlacement placement = placement_of(sold(items));
    // A mesh of 2 by 2 points, row by row: (0, 0), (100, 0), (0, 50), (100, 50). These are the
    // corners of the contents, so the mesh bends nothing.
    SmartObjectWarp warp;
    warp.style = "warpCustom";
    warp.u_order = 2;
    warp.v_order = 2;
    warp.x = {0, 100, 0, 100};
    warp.y = {0, 0, 50, 50};
    DescriptorObject d = descriptor_of(*regenerate(sold(items), placement, {}, &warp));
    const DescriptorObject& w = *d.values.at("warp").object;
    EXPECT_EQ(w.values.at("warpStyle").enum_value, "warpCustom");
    EXPECT_EQ(w.values.at("uOrder").integer, 2);
    // The stored warp had no mesh, so the new key is appended after the existing ones.
    EXPECT_EQ(w.entries.back().key, "customEnvelopeWarp");
    const DescriptorValue& mesh = w.values.at("customEnvelopeWarp").object->values.at("meshPoints");
    // The integer of the mesh value holds the number of points, 2 times 2.
    EXPECT_EQ(mesh.integer, 4);
    EXPECT_EQ(mesh.object->values.at("Hrzn").numbers, warp.x);
    // What the payload now says reads back as the warp, supported.
    const std::optional<PlacedLayerInfo> back = parse_placed_layer_block("SoLd", *regenerate(sold(items), placement, {}, &warp));
    EXPECT_EQ(back->lock, "");
    EXPECT_EQ(back->warp->x, warp.x);

    // Without a warp a raster "warpNone" spans the contents; vector contents keep their bounds.
    for (const std::int32_t type : {2, 1}) {
        SmartObjectPlacement typed = placement;
        typed.type = type;
        // With no warp passed, type 2 gets Btom 50 and Rght 100 from the placement's size, while
        // type 1 keeps the stored 5 and 6.
        d = descriptor_of(*regenerate(sold(items), typed));
        const DescriptorObject& bounds = *d.values.at("warp").object->values.at("bounds").object;
        EXPECT_EQ(bounds.values.at("Btom").number, type == 2 ? 50.0 : 5.0) << type;
        EXPECT_EQ(bounds.values.at("Rght").number, type == 2 ? 100.0 : 6.0) << type;
    }
}

SmartFilterEntry gaussian(double radius) {
    SmartFilterEntry entry;
    entry.kind = SmartFilterKind::gaussian_blur;
    entry.settings = GaussianBlurSmartFilter{radius};
    return entry;
}

// Gives a stack that the writer accepts. Setting support to 1 afterwards is how the tests make one
// that it refuses.
SmartFilterStack stack_of(std::vector<SmartFilterEntry> entries) {
    SmartFilterStack stack;
    stack.entries = std::move(entries);
    stack.mask.linked = false;
    stack.editable = 1;
    stack.support = 0;
    return stack;
}

TEST(PsdPlacedLayerPayload, SmartFilterFraming) {
    const SmartObjectPlacement placement = placement_of(sold(base_items()));
    const SmartFilterStack two = stack_of({gaussian(2), gaussian(3)});
    // The first member selects the edit: 1 writes the stack, 2 removes it. The last one names, for
    // each entry, the stored item it comes from; left empty, the entries are written without
    // reference to stored items.
    SmartFilterDescriptorEdit describe{1, &two, {}};
    const Bytes with_filters = *regenerate(sold(base_items()), placement, describe);
    DescriptorObject d = descriptor_of(with_filters);
    // Gives the position of a key in written order. It refers to d itself, so it looks at whatever
    // descriptor d holds when called.
    const auto at = [&](const char* key) {
        return std::find_if(d.entries.begin(), d.entries.end(), [&](const auto& e) { return e.key == key; }) -
               d.entries.begin();
    };
    // filterFX has to go directly before comp, not at the end of the descriptor.
    EXPECT_EQ(at("filterFX") + 1, at("comp"));

    // The stored stack patched: opacity, a kept name, settings, and a swap
    // that carries each item's own keys.
    Items stored_items = base_items();
    stored_items.push_back({"filterFX", d.values.at("filterFX")});
    const DescriptorObject& list_owner = *stored_items.back().second.object;
    // The nested object is reached through a pointer, which does not pass constness on, so this
    // changes stored_items in place. The key goes into both values, which holds the contents, and
    // entries, which holds the order.
    list_owner.values.at("filterFXList").items[0].object->values["unknownKey"] = d_long(77);
    list_owner.values.at("filterFXList").items[0].object->entries.push_back({"unknownKey", true});
    const Bytes stored = sold(stored_items);
    SmartFilterStack edited = stack_of({gaussian(3), gaussian(9)});
    edited.entries[1].opacity = 1.5;
    edited.entries[1].name = "";
    // New entry 0 comes from stored item 1 and new entry 1 from stored item 0. The unknown key was
    // on stored item 0, so it must turn up at position 1, where the radius changes from 2 to 9.
    SmartFilterDescriptorEdit swap{1, &edited, {1, 0}};
    d = descriptor_of(*regenerate(stored, placement, swap));
    const auto& items = d.values.at("filterFX").object->values.at("filterFXList").items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].object->values.count("unknownKey"), 0u);
    EXPECT_EQ(items[1].object->values.at("unknownKey").integer, 77);
    EXPECT_EQ(items[1].object->values.at("Fltr").object->values.at("Rds ").number, 9.0);
    // Opacity is stored in percent and limited to 100, so 1.5 is written as 100 and not as 150.
    EXPECT_EQ(items[1].object->values.at("blendOptions").object->values.at("Opct").number, 100.0);
    // The edited entry has an empty name, which leaves the stored name in place instead of
    // blanking it.
    EXPECT_EQ(items[1].object->values.at("Nm  ").text, "Gaussian Blur...");

    // Removing, and the edits that cannot be expressed.
    d = descriptor_of(*regenerate(stored, placement, SmartFilterDescriptorEdit{2, nullptr, {}}));
    EXPECT_EQ(d.values.count("filterFX"), 0u);
    // Removing filters from a payload that has none is not refused: the stored bytes come back
    // unchanged.
    EXPECT_EQ(regenerate(sold(base_items()), placement, SmartFilterDescriptorEdit{2, nullptr, {}}), sold(base_items()));
    SmartFilterStack unsupported = two;
    unsupported.support = 1;
    // In order: a write without a stack, one source index for two entries, index 2 where only
    // items 0 and 1 are stored, and a stack whose support is not 0.
    const std::vector<SmartFilterDescriptorEdit> refused = {
        {1, nullptr, {}}, {1, &two, {0}}, {1, &two, {0, 2}}, {1, &unsupported, {}}};
    for (std::size_t i = 0; i < refused.size(); ++i) {
        EXPECT_FALSE(regenerate(stored, placement, refused[i])) << i;
    }
    // Without a stored stack no entry can come from a stored item.
    EXPECT_FALSE(regenerate(sold(base_items()), placement, SmartFilterDescriptorEdit{1, &two, {0, std::nullopt}}));
}

// The legacy block is a fixed layout, not a descriptor. Only the source id and the transform are
// taken from the placement; the other numbers stay as stored.
TEST(PsdPlacedLayerPayload, LegacyBlocksKeepTheirOwnNumbers) {
    BigEndianWriter writer;
    writer.write_u32(0x706c634c);  // "plcL"
    writer.write_u32(3);
    // The id is stored as a length byte followed by its characters, which limits it to 255.
    writer.write_u8(3);
    writer.write_bytes(std::vector<std::uint8_t>{'a', 'b', 'c'});
    // The last two of these words are read back as anti-alias (16) and type (2).
    for (const std::uint32_t v : {1u, 1u, 16u, 2u}) {
        writer.write_u32(v);
    }
    for (const double v : kCorners) {
        write_f64(writer, v);
    }
    writer.write_u32(0xabcdef01);  // what follows the transform stays
    SmartObjectPlacement placement;
    // The id is too long for its length byte, and anti-alias and type differ from the stored
    // numbers, so the output shows which values are cut, ignored or taken over.
    placement.source_uuid = std::string(300, 'x');
    placement.anti_alias = 0;
    placement.type = 1;
    placement.transform = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes out = *regenerate_placed_layer_payload("PlLd", writer.bytes(), placement, nullptr, "", {});
    // The length byte follows two 32-bit words, hence offset 8. Of the 300 characters 255 are
    // kept.
    EXPECT_EQ(out[8], 255);
    const std::optional<PlacedLayerInfo> back = parse_placed_layer_block("PlLd", out);
    EXPECT_EQ(back->placement.source_uuid, std::string(255, 'x'));
    EXPECT_EQ(back->placement.anti_alias, 16);
    EXPECT_EQ(back->placement.type, 2);
    EXPECT_EQ(back->placement.transform, placement.transform);
    // The id grew from 3 to 255 characters, so these bytes now lie 252 places further on. Checking
    // from the end shows that they moved along unharmed.
    EXPECT_EQ(std::vector<std::uint8_t>(out.end() - 4, out.end()), (std::vector<std::uint8_t>{0xab, 0xcd, 0xef, 0x01}));
}

TEST(PsdPlacedLayerPayload, AuthoredPayloads) {
    SmartObjectPlacement raster;
    raster.source_uuid = "made";
    raster.transform = {10, 20, 110, 20, 110, 70, 10, 70};
    // A unit square unlike the transform, set to show that authoring does not use it: both corner
    // lists come out equal to the transform.
    raster.non_affine_transform = SmartObjectQuad{0, 0, 1, 0, 1, 1, 0, 1};
    raster.width = 640;
    raster.height = 480;
    raster.resolution = 300;
    const Bytes plain = author_placed_layer_sold_payload(raster, "inst", nullptr, nullptr);
    // An authored payload is filled up to a multiple of four bytes.
    EXPECT_EQ(plain.size() % 4, 0u);
    DescriptorObject d = descriptor_of(plain);
    std::vector<std::string> keys;
    for (const auto& e : d.entries) {
        keys.push_back(e.key);
    }
    // The order counts as well as the set of keys. Without a filter stack there is no filterFX key
    // at all.
    EXPECT_EQ(keys, (std::vector<std::string>{"Idnt", "placed", "PgNm", "totalPages", "Crop", "frameStep", "duration",
                                              "frameCount", "Annt", "Type", "Trnf", "nonAffineTransform", "warp", "Sz  ",
                                              "Rslt", "comp", "compInfo", "ClMg"}));
    EXPECT_EQ(list_numbers(d.values.at("nonAffineTransform")), list_numbers(d.values.at("Trnf")));
    // For raster contents the bounds span the contents, 640 by 480, and not the 100 by 50 area
    // they are placed in.
    const DescriptorObject& bounds = *d.values.at("warp").object->values.at("bounds").object;
    EXPECT_EQ(bounds.values.at("Btom").number, 480.0);
    EXPECT_EQ(bounds.values.at("Rght").number, 640.0);
    std::optional<PlacedLayerInfo> back = parse_placed_layer_block("SoLd", plain);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->lock, "");
    // The payload does carry a warp key, but it describes no deformation, so it is read back as no
    // warp and causes no lock.
    EXPECT_FALSE(back->warp);
    EXPECT_EQ(back->placement.width, 640.0);
    EXPECT_EQ(back->placement.resolution, 300.0);
    EXPECT_EQ(back->placed, "inst");

    SmartObjectPlacement vector = raster;
    vector.type = 1;
    d = descriptor_of(author_placed_layer_sold_payload(vector, "", nullptr, nullptr));
    const DescriptorObject& vb = *d.values.at("warp").object->values.at("bounds").object;
    // For vector contents the bounds come from the placed corners instead: y from 20 to 70 and x
    // from 10 to 110, listed here as top, left, bottom, right.
    EXPECT_EQ((std::vector<double>{vb.values.at("Top ").number, vb.values.at("Left").number,
                                   vb.values.at("Btom").number, vb.values.at("Rght").number}),
              (std::vector<double>{20, 10, 70, 110}));

    const SmartFilterStack stack = stack_of({gaussian(2)});
    const Bytes filtered = author_placed_layer_sold_payload(raster, "inst", &stack, nullptr);
    d = descriptor_of(filtered);
    EXPECT_EQ(d.entries.size(), 19u);
    // One key more than the 18 above. Index 15 lies just after Rslt and before comp, the same
    // place that regenerating uses.
    EXPECT_EQ(d.entries[15].key, "filterFX");
    // Filters lock the layer when read back, even when they were authored here.
    EXPECT_EQ(parse_placed_layer_block("SoLd", filtered)->lock, "filters");
    SmartFilterStack unsupported = stack;
    unsupported.support = 1;
    // An empty stack and one whose support is not 0 are refused. Authoring throws in this case,
    // whereas regenerating returns an empty result.
    for (const SmartFilterStack& refused : {stack_of({}), unsupported}) {
        try {
            (void)author_placed_layer_sold_payload(raster, "", &refused, nullptr);
            // Reached only if nothing was thrown; without it, an accepted stack would pass
            // unnoticed.
            ADD_FAILURE();
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Unsupported authored Smart Filter stack");
        }
    }
}

}  // namespace
}  // namespace velmor::psd
