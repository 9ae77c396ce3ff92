// Artboard blocks: the layer and document descriptors read by their rules,
// written by their layouts, and artboards carried through PSD and PSB files
// that psd-tools reads back.

#include "formats/psd/artboard_blocks.h"
#include "formats/psd/document_reader.h"
#include "psd_descriptor_builder.h"
#include "psd_external_tools.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

// The version word goes in front of the descriptor, so d_read skips four bytes to reach it. The
// default of 16 is the version the readers accept; one case below passes 15 to see it refused.
Bytes versioned(const DescriptorObject& object, std::uint32_t version = 16) { return d_payload({version}, object); }

// Takes edges in the order top, left, bottom, right, whereas Rect holds x, y, width and height.
// Mixing up the two orders is easy when adding a case.
DescriptorValue rect(double top, double left, double bottom, double right) {
    return d_object(
        "classFloatRect",
        {{"Top ", d_number(top)}, {"Left", d_number(left)}, {"Btom", d_number(bottom)}, {"Rght", d_number(right)}});
}

// The default 10 by 10 box keeps the artboard valid, so a test about other items can dereference
// the parsed result without the rectangle making it empty.
Bytes board(Items extra, DescriptorValue box = rect(0, 0, 10, 10)) {
    // The rectangle goes in ahead of the items under test; extra is taken by value, so the
    // caller's list stays as it was.
    extra.insert(extra.begin(), {"artboardRect", std::move(box)});
    return versioned(d_object_of("artboard", extra));
}

TEST(PsdArtboardBlocks, RectanglesRoundHalvesAwayFromZeroAndEmptyOnesGiveNothing) {
    const std::optional<LayerArtboard> read = parse_artboard_block(board({}, rect(10.5, -0.5, 110.4, 99.5)));
    ASSERT_TRUE(read);
    // Edges are rounded first and the size is taken from the rounded edges: left -0.5 becomes -1,
    // top 10.5 becomes 11, right 99.5 becomes 100 and bottom 110.4 becomes 110, giving 100 - -1 =
    // 101 by 110 - 11 = 99.
    EXPECT_EQ(read->bounds, (Rect{-1, 11, 101, 99}));
    EXPECT_EQ(read->background, ArtboardBackground::white);
    EXPECT_EQ(read->background_color, (RgbColor{255, 255, 255}));

    // Left 4.4 and right 4.0 both round to 4, so the width is 0 and the artboard is dropped.
    EXPECT_FALSE(parse_artboard_block(board({}, rect(0, 4.4, 10, 4.0)))) << "right rounds onto left";
    // 1e300 is finite, so a test for infinity or NaN would let it through; converting it to an
    // integer type would be undefined behaviour, hence the range rule.
    EXPECT_FALSE(parse_artboard_block(board({}, rect(0, 0, 10, 1e300)))) << "outside the pixel range";
    EXPECT_FALSE(parse_artboard_block(board({}, d_object("classFloatRect", {{"Top ", d_number(0)}}))));
    // The rectangle is valid here, which leaves version 15 as the one reason for the refusal.
    EXPECT_FALSE(parse_artboard_block(versioned(d_object_of("artboard", {{"artboardRect", rect(0, 0, 4, 4)}}), 15)));
    EXPECT_FALSE(parse_artboard_block(Bytes{0, 0, 0}));
    Bytes cut = board({});
    // Half the payload still holds the whole version word, so it is the descriptor that ends
    // early, and that must give an empty result.
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(parse_artboard_block(cut));
}

TEST(PsdArtboardBlocks, BackgroundsColoursNamesAndGuidesFallBackItemByItem) {
    struct Case {
        std::optional<DescriptorValue> type;
        ArtboardBackground expected;
    };
    // Numbers outside the known set fall back to white. 3.6 proves that a floating-point type is
    // accepted and rounded: it gives 4, other, where cutting off the fraction would give 3,
    // transparent. A text "2" is not converted.
    for (const Case& c : std::vector<Case>{{d_long(0), ArtboardBackground::white},
                                           {d_long(7), ArtboardBackground::white},
                                           {d_long(-2), ArtboardBackground::white},
                                           {d_long(3), ArtboardBackground::transparent},
                                           {d_number(3.6), ArtboardBackground::other},
                                           {d_text("2"), ArtboardBackground::white},
                                           {std::nullopt, ArtboardBackground::white}}) {
        Items items;
        // The nullopt case leaves the item out altogether, which must read the same as an unusable
        // value.
        if (c.type) {
            items.push_back({"artboardBackgroundType", *c.type});
        }
        EXPECT_EQ(parse_artboard_block(board(items))->background, c.expected);
    }

    // Two of three components leave white; a colour class counts without them.
    const auto colour = [](DescriptorValue value) {
        return parse_artboard_block(board({{"Clr ", std::move(value)}}))->background_color;
    };
    // With blue missing the whole colour is dropped, so 10 and 20 are not combined with a 255 from
    // the default.
    EXPECT_EQ(colour(d_object("RGBC", {{"Rd  ", d_number(10)}, {"Grn ", d_number(20)}})), (RgbColor{255, 255, 255}));
    EXPECT_EQ(colour(d_rgb(10, 20, 30)), (RgbColor{10, 20, 30}));
    EXPECT_NE(colour(d_object("HSBC", {})), (RgbColor{255, 255, 255})) << "converted, as a black";

    const std::optional<LayerArtboard> read =
        parse_artboard_block(board({{"artboardPresetName", d_text("iPhone 8")},
                                    {"guideIndeces", d_list({d_long(3), d_number(4.5), d_text("x"), d_long(-1)})}}));
    EXPECT_EQ(read->preset_name, "iPhone 8");
    // Each guide is judged by itself: 3 stays, 4.5 rounds to 5, the text is skipped without losing
    // the rest of the list, and the negative index is kept.
    EXPECT_EQ(read->guide_indices, (std::vector<std::int32_t>{3, 5, -1}));
}

TEST(PsdArtboardBlocks, ALayerArtboardWritesItsLayoutAndReadsBack) {
    LayerArtboard artboard;
    artboard.bounds = Rect{5, 7, 100, 50};
    artboard.background = ArtboardBackground::other;
    artboard.background_color = RgbColor{12, 34, 56};
    artboard.preset_name = "Web";
    artboard.guide_indices = {0, 2};
    const Bytes payload = artboard_block_payload(artboard);
    // The layer block is padded to a multiple of four, unlike the document block tested below.
    EXPECT_EQ(payload.size() % 4, 0u);
    const DescriptorObject descriptor = d_read(payload, 4);
    EXPECT_EQ(descriptor.class_id, "artboard");
    std::vector<std::string> keys;
    for (const auto& entry : descriptor.entries) {
        keys.push_back(entry.key);
    }
    // The order of the entries is part of the layout, so the whole key list is compared and not
    // just the presence of each key.
    EXPECT_EQ(keys, (std::vector<std::string>{"artboardRect", "guideIndeces", "artboardPresetName", "Clr ",
                                              "artboardBackgroundType"}));
    const DescriptorObject& box = *descriptor_object(descriptor, "artboardRect");
    EXPECT_EQ(box.class_id, "classFloatRect");
    EXPECT_EQ(descriptor_value(box, "Btom")->kind, DescriptorValue::Kind::number);
    // The writer turns position and size back into edges: 7 + 50 = 57 for the bottom and 5 + 100 =
    // 105 for the right, stored as floating-point numbers.
    EXPECT_EQ(descriptor_value(box, "Btom")->number, 57.0);
    EXPECT_EQ(descriptor_value(box, "Rght")->number, 105.0);
    // The round trip also covers the background value other, which must be written as a number
    // that reads back as other.
    EXPECT_EQ(parse_artboard_block(payload), artboard);
}

TEST(PsdArtboardBlocks, DocumentSettingsDefaultAndTheCountComesFirst) {
    const std::optional<std::pair<DocumentArtboardSettings, std::int32_t>> bare =
        parse_document_artboard_block(versioned(d_object_of("null", {{"Cnt ", d_number(2.5)}})));
    ASSERT_TRUE(bare);
    // The count is rounded like the other numbers, so 2.5 reads as 3.
    EXPECT_EQ(bare->second, 3);
    // Flags missing from the descriptor read as switched on, so the writer has to store a false
    // explicitly for it to survive, as the auto-nest check further down shows.
    EXPECT_TRUE(bare->first.auto_expand_enabled && bare->first.auto_nest_enabled && bare->first.auto_position_enabled &&
                bare->first.shrinkwrap_on_save_enabled);
    EXPECT_EQ(bare->first.default_background_type, 1);
    EXPECT_EQ(bare->first.default_background_color, (RgbColor{255, 255, 255}));
    // A correct version word with no descriptor after it is refused, not read as a set of
    // defaults.
    EXPECT_FALSE(parse_document_artboard_block(Bytes{0, 0, 0, 16}));

    // These values differ from the defaults checked above, so a setting that was not written or
    // not read would show up.
    DocumentArtboardSettings settings;
    settings.origin_x = 1.5;
    settings.auto_expand_offset_y = -2.0;
    settings.auto_nest_enabled = false;
    settings.default_background_color = RgbColor{1, 2, 3};
    settings.default_background_type = 3;
    BigEndianWriter expected_start;
    expected_start.write_u32(16);
    const Bytes payload = document_artboard_block_payload(settings, 0);
    const DescriptorObject descriptor = d_read(payload, 4);
    ASSERT_FALSE(descriptor.entries.empty());
    // A count of 0 is still written, and it stays the first entry.
    EXPECT_EQ(descriptor.entries.front().key, "Cnt ");
    EXPECT_EQ(descriptor_value(descriptor, "Cnt ")->kind, DescriptorValue::Kind::integer);
    // Unpadded: the descriptor ends the payload.
    BigEndianWriter again;
    // The descriptor is encoded again behind a version word and the lengths compared; padding at
    // the end of the payload would make it longer than this copy.
    again.write_u32(16);
    write_descriptor(again, descriptor);
    EXPECT_EQ(again.bytes().size(), payload.size());
    const auto read = parse_document_artboard_block(payload);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->second, 0);
    EXPECT_EQ(read->first.origin_x, 1.5);
    EXPECT_EQ(read->first.auto_expand_offset_y, -2.0);
    EXPECT_FALSE(read->first.auto_nest_enabled);
    EXPECT_EQ(read->first.default_background_color, (RgbColor{1, 2, 3}));
    EXPECT_EQ(read->first.default_background_type, 3);
}

TEST(PsdArtboardBlocks, KeysAreComparedByteForByte) {
    for (const char* key : {"artb", "artd", "abdd"}) {
        EXPECT_TRUE(is_artboard_block_key(key)) << key;
    }
    // These cover a valid key with an extra letter, changed case and a key cut short, which a
    // prefix match or a comparison blind to case could let through.
    for (const char* key : {"artbx", "ARTB", "artA", "art", ""}) {
        EXPECT_FALSE(is_artboard_block_key(key)) << key;
    }
}

// Looks at the top level and does not descend into groups. The pointer refers into the document,
// so it is valid just as long as that document and its layer list are left alone.
const Layer* first_group(const Document& document) {
    for (const Layer& layer : document.layers()) {
        if (layer.kind() == LayerKind::group) {
            return &layer;
        }
    }
    return nullptr;
}

// Prints one line per top-level artboard: name, left, top, right, bottom, background type and the
// left edge of each child, then the document's count. The block is looked up under three keys and
// the first one present is used. The expected strings in the test depend on this exact format.
constexpr const char* kListArtboards = R"(
import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
for layer in psd:
    if layer.kind == 'artboard':
        data = layer._record.tagged_blocks
        key = [k for k in (b'artb', b'artd', b'abdd') if data.get_data(k) is not None][0]
        d = data.get_data(key)
        r = d[b'artboardRect']
        print(layer.name, int(r[b'Left']), int(r[b'Top ']), int(r[b'Rght']), int(r[b'Btom']),
              int(d[b'artboardBackgroundType']), ','.join(str(int(layer2.bbox[0])) for layer2 in layer))
doc = psd._record.layer_and_mask_information.tagged_blocks.get_data(b'artd')
print('document', None if doc is None else int(doc[b'Cnt ']))
)";

TEST(PsdArtboardFiles, TheFixtureOpensWithItsArtboardAndSavesIt) {
    const Document opened =
        DocumentIo::read_file(std::string(VELMOR_TEST_DATA_DIR) + "/psd/artboard.psd", ReadOptions{});
    const Layer* group = first_group(opened);
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->artboard());
    EXPECT_EQ(group->artboard()->bounds, (Rect{4, 4, 40, 24}));
    EXPECT_EQ(group->artboard()->background, ArtboardBackground::white);
    EXPECT_EQ(group->artboard()->background_color, (RgbColor{255, 255, 255}));
    ASSERT_TRUE(opened.metadata().artboard_settings);

    // Unchanged, the kept block goes back as it was; moved, a new one is written.
    Document moved = opened;
    for (Layer& layer : moved.layers()) {
        if (layer.artboard()) {
            // The artboard is edited as a copy and handed back through set_artboard. Bounds are x,
            // y, width, height, so the script should later print the edges 2, 3, 32 and 23.
            LayerArtboard artboard = *layer.artboard();
            artboard.bounds = Rect{2, 3, 30, 20};
            artboard.background = ArtboardBackground::transparent;
            layer.set_artboard(artboard);
        }
    }
    // psd-tools takes "artd" for a block with an 8-byte length in PSB files,
    // which the PSB layout does not give it, so PSB files are read back here.
    for (const bool psb : {false, true}) {
        WriteOptions options;
        options.psb = psb;
        const Bytes unchanged = DocumentIo::write_layered_rgb8(opened, options);
        const Bytes file = DocumentIo::write_layered_rgb8(moved, options);
        if (!psb) {
            const ToolOutput kept =
                run_python("artboards.py", kListArtboards, shell_quoted(written(unchanged, "kept.psd")));
            // Bounds of 4, 4, 40, 24 print as the edges 4, 4, 44, 28; the 1 after them is the
            // white background and the 10 is the child's left edge.
            EXPECT_EQ(kept.text, "Artboard 1 4 4 44 28 1 10\ndocument 1\n") << kept.text;
            const ToolOutput changed =
                run_python("artboards.py", kListArtboards, shell_quoted(written(file, "moved.psd")));
            // The child's left edge is still 10: setting new artboard bounds does not move the
            // layers inside.
            EXPECT_EQ(changed.text, "Artboard 1 2 3 32 23 3 10\ndocument 1\n") << changed.text;
        }
        // The cast gives both pairs one type, which the braced list needs: opened is const and
        // moved is not, so their addresses would otherwise deduce different pairs.
        for (const auto& [bytes, source] :
             {std::pair{&unchanged, &opened}, std::pair{&file, static_cast<const Document*>(&moved)}}) {
            const Document reopened = DocumentIo::read(*bytes, ReadOptions{});
            ASSERT_NE(first_group(reopened), nullptr);
            // Each file is compared with the document it was written from, so the reused block and
            // the newly written one are both checked in PSD and in PSB.
            EXPECT_EQ(first_group(reopened)->artboard(), first_group(*source)->artboard()) << psb;
            EXPECT_TRUE(reopened.metadata().artboard_settings);
        }
    }
}

}  // namespace
}  // namespace velmor::psd
