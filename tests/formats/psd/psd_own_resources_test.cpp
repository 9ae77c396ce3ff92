/*
 * Checks the image resources in which the program keeps what a PSD file has no other place for
 * here: palettes, compound vector groups, long shadows, recognised text and live stars. The tests
 * build payloads byte by byte, apply them to small documents and look at the result; for writing,
 * several compare the output with what the same builders give. The records about layers find their
 * layer by its Photoshop id, which must be set and belong to one layer only. A malformed record
 * makes its whole resource ignored, whereas one that is sound but fits no layer is skipped alone.
 * The last tests cover replacing these resources in a file's list, and handing out unique ids
 * before a save.
 */
#include "formats/psd/own_resources.h"

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"
#include "formats/psd/image_resources.h"
#include "formats/psd/psd_stream_p.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The high byte goes first, as in the rest of a PSD file: 300 becomes 1, 44.
void put_u16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// The shift has to be signed, since the loop ends when it drops from 0 to -8.
void put_u32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// The upper half of the bit pattern goes first, which makes the eight bytes big-endian as a whole.
void put_f64(Bytes& out, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    put_u32(out, static_cast<std::uint32_t>(bits >> 32));
    put_u32(out, static_cast<std::uint32_t>(bits));
}

// Writes the bare characters, with no length and no terminator; where a length is needed the
// caller writes it first.
void put_text(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// The header shared by the layer resources is 12 bytes: magic, version 1, a zero word and the
// entry count. The count is passed apart from the entries so that a test can announce more of them
// than it supplies.
Bytes frame(const std::string& magic, std::uint32_t count, const Bytes& entries) {
    Bytes out;
    put_text(out, magic);
    put_u16(out, 1);
    put_u16(out, 0);
    put_u32(out, count);
    out.insert(out.end(), entries.begin(), entries.end());
    return out;
}

Layer pixel_layer(std::uint64_t id, std::uint32_t psd_id) {
    Layer layer(id, "layer " + std::to_string(id), PixelBuffer(1, 1, PixelFormat::rgba8()));
    // An id of 0 stands for a layer without one, so nothing is set and photoshop_layer_id() stays
    // empty for it.
    if (psd_id != 0) {
        set_photoshop_layer_id(layer, psd_id);
    }
    return layer;
}

Layer group_layer(std::uint64_t id, std::uint32_t psd_id) {
    Layer layer(id, "group " + std::to_string(id), LayerKind::group);
    if (psd_id != 0) {
        set_photoshop_layer_id(layer, psd_id);
    }
    return layer;
}

// The layers keep the order given, and the tests rely on it when they index layers().
Document document_with(std::vector<Layer> layers) {
    Document document(8, 8, PixelFormat::rgb8());
    for (Layer& layer : layers) {
        document.add_layer(std::move(layer));
    }
    return document;
}

// Palette -------------------------------------------------------------------

Bytes palette_payload(std::size_t count, bool editing, std::uint8_t threshold, const std::vector<std::string>* names) {
    // The header takes 12 bytes: magic, version at 4, editing flag at 7, alpha threshold at 8 and
    // colour count at 10. Colours of three bytes follow from 12 on. The tests that patch or check
    // single bytes depend on these offsets.
    Bytes out;
    put_text(out, "VlmP");
    put_u16(out, 1);
    out.push_back(0);
    out.push_back(editing ? 1 : 0);
    out.push_back(threshold);
    out.push_back(0);
    put_u16(out, static_cast<std::uint16_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        // Each colour depends on its index, so a shifted read is noticed: colour 1 is 1, 2, 254.
        // The green value wraps from index 128 on.
        out.push_back(static_cast<std::uint8_t>(i));
        out.push_back(static_cast<std::uint8_t>(i * 2));
        out.push_back(static_cast<std::uint8_t>(255 - i));
    }
    // The names are an optional tail with a tag of its own; a null pointer leaves out the tag as
    // well.
    if (names != nullptr) {
        put_text(out, "Nm01");
        for (const std::string& name : *names) {
            put_u16(out, static_cast<std::uint16_t>(name.size()));
            put_text(out, name);
        }
    }
    return out;
}

TEST(PsdPaletteResource, IndexDepthFollowsTheColourCount) {
    struct Case {
        std::size_t count;
        std::uint16_t bits;
    };
    // The counts lie on both sides of each step: up to 4 colours need 2 bits, up to 16 need 4, and
    // more need 8.
    for (const Case c : {Case{3, 2}, Case{4, 2}, Case{5, 4}, Case{16, 4}, Case{17, 8}, Case{256, 8}}) {
        Document document(1, 1, PixelFormat::rgb8());
        apply_velmor_palette_resource(document, palette_payload(c.count, false, 128, nullptr));
        ASSERT_TRUE(document.indexed_palette()) << c.count;
        EXPECT_EQ(document.indexed_palette()->colors.size(), c.count);
        EXPECT_EQ(document.indexed_palette()->index_bits, c.bits) << c.count;
        EXPECT_FALSE(document.palette_editing());
    }
    // One document takes all four bad payloads in turn, and none may leave a palette behind: no
    // colours, more than 256, a last colour one byte short, and version 2.
    Document ignored(1, 1, PixelFormat::rgb8());
    apply_velmor_palette_resource(ignored, palette_payload(0, false, 128, nullptr));
    apply_velmor_palette_resource(ignored, palette_payload(300, false, 128, nullptr));
    Bytes short_colors = palette_payload(4, false, 128, nullptr);
    short_colors.pop_back();
    apply_velmor_palette_resource(ignored, short_colors);
    Bytes wrong_version = palette_payload(4, false, 128, nullptr);
    // Byte 5 is the low half of the version.
    wrong_version[5] = 2;
    apply_velmor_palette_resource(ignored, wrong_version);
    EXPECT_FALSE(ignored.indexed_palette());
}

TEST(PsdPaletteResource, NamesAndEditingState) {
    // The empty name in the middle must survive, because names belong to colours by position.
    const std::vector<std::string> names = {"ink", "", "paper"};
    Document document(1, 1, PixelFormat::rgb8());
    apply_velmor_palette_resource(document, palette_payload(3, true, 200, &names));
    ASSERT_TRUE(document.indexed_palette());
    EXPECT_EQ(document.indexed_palette()->names, names);
    EXPECT_EQ(document.indexed_palette()->colors[1], (RgbColor{1, 2, 254}));
    // With the editing flag set, the same colours and names fill both the indexed palette and the
    // editing state; the threshold is kept in the latter.
    ASSERT_TRUE(document.palette_editing());
    EXPECT_EQ(document.palette_editing()->alpha_threshold, 200);
    EXPECT_EQ(document.palette_editing()->names, names);

    // One name longer than what remains: colours stay, every name goes.
    Bytes cut = palette_payload(3, false, 128, &names);
    // The last name still announces 5 bytes, but only 3 of "paper" are left.
    cut.resize(cut.size() - 2);
    Document without_names(1, 1, PixelFormat::rgb8());
    apply_velmor_palette_resource(without_names, cut);
    ASSERT_TRUE(without_names.indexed_palette());
    EXPECT_EQ(without_names.indexed_palette()->colors.size(), 3u);
    EXPECT_TRUE(without_names.indexed_palette()->names.empty());
}

TEST(PsdPaletteResource, WritesAndReadsBack) {
    Document indexed_only(1, 1, PixelFormat::rgb8());
    indexed_only.indexed_palette() = DocumentIndexedPalette{{{1, 2, 3}, {4, 5, 6}}, 2, {}};
    const std::optional<Bytes> payload = velmor_palette_resource(indexed_only);
    ASSERT_TRUE(payload);
    // Without an editing state the flag is 0 and the threshold is written as 128.
    EXPECT_EQ((*payload)[7], 0);
    EXPECT_EQ((*payload)[8], 128);
    // Twelve bytes of header and two colours: a palette without names gets no name section.
    EXPECT_EQ(payload->size(), 12u + 6u);
    Document reread(1, 1, PixelFormat::rgb8());
    apply_velmor_palette_resource(reread, *payload);
    EXPECT_FALSE(reread.palette_editing());
    EXPECT_EQ(reread.indexed_palette()->colors, indexed_only.indexed_palette()->colors);

    Document editing(1, 1, PixelFormat::rgb8());
    // The indexed palette differs from the state's colours on purpose: when both exist, the
    // state's list is the one written.
    editing.indexed_palette() = DocumentIndexedPalette{{{9, 9, 9}}, 2, {}};
    DocumentPaletteEditing state;
    state.colors = {{1, 1, 1}, {2, 2, 2}};
    // There are three names for two colours; the one beyond the last colour is not written.
    state.names = {"", "second", "beyond"};
    state.alpha_threshold = 77;
    editing.palette_editing() = state;
    const std::optional<Bytes> with_names = velmor_palette_resource(editing);
    ASSERT_TRUE(with_names);
    Document back(1, 1, PixelFormat::rgb8());
    apply_velmor_palette_resource(back, *with_names);
    ASSERT_TRUE(back.palette_editing());
    EXPECT_EQ(back.palette_editing()->colors, state.colors);
    EXPECT_EQ(back.palette_editing()->names, (std::vector<std::string>{"", "second"}));
    EXPECT_EQ(back.palette_editing()->alpha_threshold, 77);

    // An editing state whose own list is unusable: the indexed colours with the state's threshold.
    editing.palette_editing()->colors.clear();
    const std::optional<Bytes> fallback = velmor_palette_resource(editing);
    ASSERT_TRUE(fallback);
    // The flag stays 1 although the colours now come from the indexed palette, and the low byte of
    // the count, at 11, shows its single colour.
    EXPECT_EQ((*fallback)[7], 1);
    EXPECT_EQ((*fallback)[8], 77);
    EXPECT_EQ((*fallback)[11], 1);

    EXPECT_FALSE(velmor_palette_resource(Document(1, 1, PixelFormat::rgb8())));
    Document long_name(1, 1, PixelFormat::rgb8());
    // A name of 4097 characters is refused with an exception and is not shortened.
    long_name.indexed_palette() = DocumentIndexedPalette{{{0, 0, 0}}, 2, {std::string(4097, 'x')}};
    EXPECT_THROW(
        {
            try {
                (void)velmor_palette_resource(long_name);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Palette color name is too long");
                // The exception must go on to EXPECT_THROW, which would otherwise see the block
                // end normally and fail.
                throw;
            }
        },
        std::runtime_error);
}

// Compound vector groups ----------------------------------------------------

Bytes compound_entries(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries) {
    // Each entry is 8 bytes, a Photoshop layer id and a kind.
    Bytes out;
    for (const auto& [id, kind] : entries) {
        put_u32(out, id);
        put_u32(out, kind);
    }
    return frame("VlmV", static_cast<std::uint32_t>(entries.size()), out);
}

bool has_block(const Layer& layer, const std::string& key) {
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        if (block.key == key) {
            return true;
        }
    }
    return false;
}

TEST(PsdCompoundVectorResource, MarksSingleGroupsOnly) {
    Layer outer = group_layer(1, 10);
    // The nested group shows that the search for ids goes below the top level.
    outer.add_child(group_layer(2, 20));
    Document document = document_with({std::move(outer), group_layer(3, 30), group_layer(4, 30), pixel_layer(5, 50)});
    // Id 99 belongs to no layer, 30 to two and 50 to a pixel layer. These entries are skipped,
    // while 10 and 20 still take effect. Kind 1 leaves a "vvcl" block on the group, and kind 3
    // also sets the metadata key checked below.
    apply_compound_vector_resource(document, compound_entries({{10, 1}, {20, 3}, {30, 1}, {50, 1}, {99, 2}}));
    EXPECT_TRUE(has_block(document.layers()[0], "vvcl"));
    EXPECT_EQ(document.layers()[0].children()[0].metadata().count("velmor.psd.openPathStrokes"), 1u);
    EXPECT_FALSE(has_block(document.layers()[1], "vvcl"));  // two layers share id 30
    EXPECT_FALSE(has_block(document.layers()[2], "vvcl"));
    EXPECT_FALSE(has_block(document.layers()[3], "vvcl"));  // not a group

    const std::optional<Bytes> written = compound_vector_resource(document);
    ASSERT_TRUE(written);
    // Only the groups that were really marked are written back, the parent before its child.
    EXPECT_EQ(*written, compound_entries({{10, 1}, {20, 3}}));
}

TEST(PsdCompoundVectorResource, AnyBadEntryIgnoresTheWhole) {
    // The faults are an unknown kind, the id 0 and an id listed twice. A good entry for group 10
    // comes first each time and must not be applied, so the payload has to be checked to its end
    // before a layer is touched.
    for (const Bytes& payload : {compound_entries({{10, 1}, {11, 5}}), compound_entries({{10, 1}, {0, 1}}),
                                 compound_entries({{10, 1}, {10, 2}})}) {
        Document document = document_with({group_layer(1, 10), group_layer(2, 11)});
        apply_compound_vector_resource(document, payload);
        EXPECT_FALSE(has_block(document.layers()[0], "vvcl"));
    }
    Document document = document_with({group_layer(1, 10)});
    Bytes extra = compound_entries({{10, 1}});
    extra.push_back(0);  // not exactly n entries
    apply_compound_vector_resource(document, extra);
    EXPECT_FALSE(has_block(document.layers()[0], "vvcl"));
    // With no group marked there is no resource at all, not one with a count of 0.
    EXPECT_FALSE(compound_vector_resource(document));
}

// Long shadows --------------------------------------------------------------

Bytes shadow_entries(const std::vector<std::tuple<std::uint32_t, std::uint16_t, std::uint16_t, std::uint32_t>>& rows) {
    // Each row is 12 bytes: layer id, index of the shadow within the layer, the continuous flag,
    // and the fade as 16.16 fixed point.
    Bytes out;
    for (const auto& [id, index, continuous, fade] : rows) {
        put_u32(out, id);
        put_u16(out, index);
        put_u16(out, continuous);
        put_u32(out, fade);
    }
    return frame("VlmS", static_cast<std::uint32_t>(rows.size()), out);
}

Layer shadowed_layer(std::uint64_t id, std::uint32_t psd_id, std::size_t shadows) {
    Layer layer = pixel_layer(id, psd_id);
    // New shadows are not continuous, so a flag found set later came from the resource or from the
    // test itself.
    layer.layer_style().drop_shadows.resize(shadows);
    return layer;
}

TEST(PsdLongShadowResource, AppliesToExistingShadows) {
    Document document = document_with({shadowed_layer(1, 7, 2)});
    // The fade is 50 * 65536 + 32768, which is 50.5. The second row names shadow 3 of a layer that
    // has two; it is skipped without harm to the first.
    apply_long_shadow_resource(document, shadow_entries({{7, 1, 1, 50u * 65536u + 32768u}, {7, 3, 1, 0}}));
    const std::vector<LayerDropShadow>& shadows = document.layers()[0].layer_style().drop_shadows;
    EXPECT_FALSE(shadows[0].continuous);
    EXPECT_TRUE(shadows[1].continuous);
    EXPECT_FLOAT_EQ(shadows[1].fade, 50.5f);

    Document ignored = document_with({shadowed_layer(1, 7, 2)});
    // The first row is sound, but the second has a fade of 100.5, above the limit of 100, and
    // takes the first down with it.
    apply_long_shadow_resource(ignored, shadow_entries({{7, 0, 1, 0}, {7, 1, 1, 100u * 65536u + 32768u}}));
    // The continuous word may be 0 or 1; 2 makes the payload invalid.
    apply_long_shadow_resource(ignored, shadow_entries({{7, 0, 2, 0}}));
    // Two rows for the same shadow contradict each other, so neither counts.
    apply_long_shadow_resource(ignored, shadow_entries({{7, 0, 1, 0}, {7, 0, 0, 0}}));
    EXPECT_FALSE(ignored.layers()[0].layer_style().drop_shadows[0].continuous);
}

TEST(PsdLongShadowResource, WritesContinuousShadowsWithClampedFade) {
    Layer layer = shadowed_layer(1, 9, 3);
    layer.layer_style().drop_shadows[0].continuous = true;
    // A fade of 150 is too large for the reader, so the writer clamps it to 100.
    layer.layer_style().drop_shadows[0].fade = 150.0f;
    layer.layer_style().drop_shadows[2].continuous = true;
    layer.layer_style().drop_shadows[2].fade = 12.25f;
    Document document = document_with({std::move(layer), shadowed_layer(2, 0, 1)});
    const std::optional<Bytes> written = long_shadow_resource(document);
    ASSERT_TRUE(written);
    // Shadow 1 is not continuous and gets no row, yet the last shadow keeps its index of 2. Its
    // fade of 12.25 is 12 * 65536 + 16384.
    EXPECT_EQ(*written, shadow_entries({{9, 0, 1, 100u * 65536u}, {9, 2, 1, 12u * 65536u + 16384u}}));
    EXPECT_FALSE(long_shadow_resource(document_with({shadowed_layer(1, 9, 2)})));
}

// Recognised text -----------------------------------------------------------

Bytes text_entries(const std::vector<std::pair<std::uint32_t, std::string>>& rows, std::uint32_t count) {
    // An entry is the layer id, a two-byte length in bytes, and the text. As the count is an
    // argument, a payload can claim an entry that is not there.
    Bytes out;
    for (const auto& [id, text] : rows) {
        put_u32(out, id);
        put_u16(out, static_cast<std::uint16_t>(text.size()));
        put_text(out, text);
    }
    return frame("VlmO", count, out);
}

TEST(PsdRecognizedTextResource, SetsGroupsOnly) {
    Document document = document_with({group_layer(1, 5), pixel_layer(2, 6)});
    apply_recognized_text_resource(document, text_entries({{5, "Hello world"}, {6, "skipped"}}, 2));
    EXPECT_EQ(document.layers()[0].metadata().at("velmor.ocr.group"), "Hello world");
    EXPECT_EQ(document.layers()[1].metadata().count("velmor.ocr.group"), 0u);
    const std::optional<std::string_view> value = recognized_text_group_value(document.layers()[0]);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, "Hello world");
    // The pixel layer took no text, so the resource written back holds one entry, not two.
    EXPECT_EQ(recognized_text_resource(document), text_entries({{5, "Hello world"}}, 1));
}

TEST(PsdRecognizedTextResource, DamagedEntriesIgnoreTheWhole) {
    // Each payload starts with a good entry for group 5, and the fault comes after it.
    const Bytes payloads[] = {
        text_entries({{5, "ok"}, {7, "tab\there"}}, 2),
        text_entries({{5, "ok"}, {5, "again"}}, 2),
        text_entries({{5, "ok"}, {0, "zero"}}, 2),
        text_entries({{5, "ok"}}, 2),                  // fewer entries than counted
        text_entries({{5, "ok"}, {7, ""}}, 2),         // empty text
    };
    for (const Bytes& payload : payloads) {
        // Group 7 exists, so the tab and the empty text are refused for what they are and not for
        // want of a layer.
        Document document = document_with({group_layer(1, 5), group_layer(2, 7)});
        apply_recognized_text_resource(document, payload);
        EXPECT_EQ(document.layers()[0].metadata().count("velmor.ocr.group"), 0u);
    }
    Layer tabbed = group_layer(1, 5);
    // Text already in the metadata is held to the same rule as text from a file: a tab means there
    // is no value to use.
    tabbed.metadata()["velmor.ocr.group"] = "a\tb";
    EXPECT_FALSE(recognized_text_group_value(tabbed));
    EXPECT_FALSE(recognized_text_group_value(pixel_layer(2, 3)));
}

// Live stars ----------------------------------------------------------------

Bytes star_entry(std::uint32_t id, double left, double right, std::int32_t sides, std::int32_t inset,
                 double inner_radius) {
    // The entry comes to 76 bytes: the id, four doubles for the bounds, sides and inset, three
    // more doubles ending with the inner radius, and two zero words.
    Bytes out;
    put_u32(out, id);
    put_f64(out, left);
    put_f64(out, 0.0);
    put_f64(out, right);
    put_f64(out, 10.0);
    // The cast keeps the bits of a negative number, so the signed parameters can be written as
    // they are.
    put_u32(out, static_cast<std::uint32_t>(sides));
    put_u32(out, static_cast<std::uint32_t>(inset));
    put_f64(out, 0.0);
    put_f64(out, 0.0);
    put_f64(out, inner_radius);
    put_u32(out, 0);
    put_u32(out, 0);
    return out;
}

Layer star_layer(std::uint64_t id, std::uint32_t psd_id) {
    Layer layer = pixel_layer(id, psd_id);
    VectorShapeContent content;
    // Two anchors cannot be the outline of the five-sided star that the entries describe, so the
    // path and the record disagree.
    content.path.subpaths.push_back(PathSubpath{{PathAnchor{}, PathAnchor{1, 0, 1, 0, 1, 0}}, true,
                                                PathCombineOp::unite, 3});
    layer.set_vector_shape(content);
    layer.metadata()["velmor.vector.shape"] = "1";
    return layer;
}

TEST(PsdStarShapeResource, InvalidEntriesIgnoreTheWhole) {
    const Bytes good = star_entry(4, 0.0, 10.0, 5, 50, 2.0);
    EXPECT_EQ(good.size(), 76u);
    const Bytes bad_entries[] = {
        star_entry(4, 0.0, 10.0, 2, 50, 2.0),    // 2 sides
        star_entry(4, 0.0, 10.0, 5, 0, 2.0),     // no inset
        star_entry(4, 0.0, 0.4, 5, 50, 2.0),     // narrower than half a pixel
        star_entry(4, 0.0, 10.0, 5, 50, 0.0),    // star shaping not active
        star_entry(0, 0.0, 10.0, 5, 50, 2.0),    // no layer id
    };
    for (const Bytes& bad : bad_entries) {
        // The good entry comes first, so the reader meets the bad one only after it has accepted
        // another.
        Bytes entries = good;
        entries.insert(entries.end(), bad.begin(), bad.end());
        Document document = document_with({star_layer(1, 4)});
        // The pointers are compared, not the contents: the layer must still hold the shape object
        // it had before.
        const VectorShapeContent* before = document.layers()[0].vector_shape();
        apply_star_shape_resource(document, frame("VlmG", 2, entries));
        EXPECT_EQ(document.layers()[0].vector_shape(), before);
    }
}

TEST(PsdStarShapeResource, KeepsShapesWhoseStarCannotBeConfirmed) {
    // Without polygon generation a star never matches its path: the layer stays.
    Document document = document_with({star_layer(1, 4)});
    const VectorShapeContent* before = document.layers()[0].vector_shape();
    apply_star_shape_resource(document, frame("VlmG", 1, star_entry(4, 0.0, 10.0, 5, 50, 2.0)));
    EXPECT_EQ(document.layers()[0].vector_shape(), before);
    // As the star was not accepted, the layer has nothing to write back.
    EXPECT_FALSE(star_shape_resource(document));
}

// Writing -------------------------------------------------------------------

TEST(PsdOwnResources, StaleRecordsOfOtherProgramsSurvive) {
    // This record uses the same resource id as the recognised text but starts with another magic.
    // The id alone does not show whose record it is, so the first bytes have to decide.
    const Bytes foreign = {'X', 'X', 'X', 'X', 0, 1, 0, 0};
    const Bytes own = frame("VlmO", 0, {});
    std::vector<ImageResource> resources = {{four_char_key("8BIM"), 4214, "", foreign},
                                            {four_char_key("8BIM"), 4214, "", own},
                                            {four_char_key("8BIM"), 4215, "", frame("VlmG", 0, {})},
                                            {four_char_key("8BIM"), 4211, "", frame("VlmV", 0, {})}};
    // The document has nothing to store, so the program's own old records are removed and no new
    // ones take their place.
    update_own_resources(resources, Document(1, 1, PixelFormat::rgb8()), false);
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].payload, foreign);
}

TEST(PsdOwnResources, UpdateWritesTheLayeredResources) {
    Layer group = group_layer(1, 5);
    group.metadata()["velmor.ocr.group"] = "Sign";
    Document document = document_with({std::move(group)});
    document.indexed_palette() = DocumentIndexedPalette{{{1, 2, 3}}, 2, {}};
    // A resource that is not the program's own, here the resolution, stays in front, and the new
    // ones are added behind it.
    std::vector<ImageResource> resources = {{four_char_key("8BIM"), 1005, "", Bytes(16, 0)}};
    update_own_resources(resources, document, true);
    ASSERT_EQ(resources.size(), 3u);
    EXPECT_EQ(resources[1].id, 4210);
    EXPECT_EQ(resources[2].id, 4214);
    std::vector<ImageResource> flat = {{four_char_key("8BIM"), 1005, "", Bytes(16, 0)}};
    // With false the resources about layers are left out, although the group still has its text;
    // the palette describes the whole document and is written either way.
    update_own_resources(flat, document, false);
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_EQ(flat[1].id, 4210);
}

// Preparing a layered save --------------------------------------------------

TEST(PsdPrepareCompoundVector, NamedLayersGetIdsOfTheirOwn) {
    // Two layers share id 7, and the records name both, one for its continuous shadow and the
    // other for its text. A record with id 7 would fit either, so both get a new one.
    Layer shared_a = shadowed_layer(1, 7, 1);
    shared_a.layer_style().drop_shadows[0].continuous = true;
    Layer shared_b = group_layer(2, 7);
    shared_b.metadata()["velmor.ocr.group"] = "Text";
    Layer without_id = shadowed_layer(3, 0, 1);
    without_id.layer_style().drop_shadows[0].continuous = true;
    Document document = document_with({pixel_layer(4, 1), std::move(shared_a), pixel_layer(5, 2), std::move(shared_b),
                                       std::move(without_id)});
    const std::optional<Document> prepared = prepare_compound_vector_psd(document);
    ASSERT_TRUE(prepared);
    // Ids 1 and 2 are taken by the pixel layers, so the named layers get 3, 4 and 5 in document
    // order. Neither of the two that shared 7 keeps it.
    EXPECT_EQ(photoshop_layer_id(prepared->layers()[1]), 3u);
    EXPECT_EQ(photoshop_layer_id(prepared->layers()[3]), 4u);
    EXPECT_EQ(photoshop_layer_id(prepared->layers()[4]), 5u);
    EXPECT_EQ(photoshop_layer_id(prepared->layers()[0]), 1u);
    // The document itself is unchanged.
    EXPECT_EQ(photoshop_layer_id(document.layers()[1]), 7u);
    // The layer that had no id still has none; the new ids exist only in the copy.
    EXPECT_FALSE(photoshop_layer_id(document.layers()[4]));
}

// An empty result tells the caller to save the document as it is.
TEST(PsdPrepareCompoundVector, NothingToPrepareGivesNoCopy) {
    Layer named = shadowed_layer(1, 7, 1);
    named.layer_style().drop_shadows[0].continuous = true;
    EXPECT_FALSE(prepare_compound_vector_psd(document_with({std::move(named), pixel_layer(2, 8)})));
    // The two layers share id 3, but no record names them, so the duplicate does no harm and is
    // left alone.
    EXPECT_FALSE(prepare_compound_vector_psd(document_with({pixel_layer(1, 3), pixel_layer(2, 3)})));
}

TEST(PsdPrepareCompoundVector, GivesTheSmallestFreeId) {
    // This is the largest 32-bit id. Taking the highest id plus one would wrap to 0, which means
    // no id, so the search starts from 1 and takes the first free number.
    Layer last = pixel_layer(1, 0xFFFFFFFFu);
    Layer named = shadowed_layer(2, 0, 1);
    named.layer_style().drop_shadows[0].continuous = true;
    Document document = document_with({std::move(last), std::move(named)});
    // Ids 1 upwards are free: the named layer takes 1.
    const std::optional<Document> prepared = prepare_compound_vector_psd(document);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(photoshop_layer_id(prepared->layers()[1]), 1u);
}

}  // namespace
}  // namespace velmor::psd
