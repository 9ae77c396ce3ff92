// The layer list of maindoc.xml as the read sees it before layers are
// built: attributes, archive entries, keyframes, masks, selections and
// dissolved pass-through groups, from archives built by the test.

#include "formats/kra/kra_document_p.h"

#include "formats/kra/kra_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmor::kra::detail {
namespace {

namespace kf = test::kra_files;
using Bytes = std::vector<std::uint8_t>;

// The reader is built from a span over bytes, and state holds a raw pointer to the reader, so the
// four have to live and die together. Members are destroyed in reverse order of declaration: the
// state goes before the archive it points to, and the archive before the bytes it was built from.
struct LayerList {
    Bytes bytes;
    std::unique_ptr<formats::ZipEntryReader> archive;
    ReadState state;
    std::vector<Node> nodes;
};

// Reads `layers` (the content of the image's "layers" element) with the
// entries of `archive` under "Image/".
std::unique_ptr<LayerList> read_list(const std::string& layers, kf::Archive archive = {}, int current_time = 0) {
    auto list = std::make_unique<LayerList>();
    archive.maindoc = kf::maindoc(4, 3, layers);
    list->bytes = archive.build();
    // Static storage keeps the messages alive longer than any reader built with them.
    static const formats::ZipReaderMessages messages{"directory", "too large", "unsupported", "damaged"};
    list->archive = std::make_unique<formats::ZipEntryReader>(
        std::as_bytes(std::span(list->bytes)), messages,
        formats::ZipReaderLimits{2147483647ULL, std::uint64_t{1} << 32, 200000});
    // The extracted entry and both first_child results are dereferenced unchecked, so the XML
    // built by the test must always have an IMAGE element with a layers element in it.
    const svg::XmlNode root = svg::parse_xml(*list->archive->extract("maindoc.xml", 1 << 26));
    list->state.archive = list->archive.get();
    // The folder is put in front of entry names here, so the tests add their entries under
    // "Image/layers/" while the XML names just "own" or "sel".
    list->state.image_folder = "Image/";
    list->state.color_space = parse_color_space("RGBA");
    // Decoded selections are charged against this budget, and the mask test reads the remainder to
    // learn how much was decoded.
    list->state.pixel_budget = std::uint64_t{1} << 31;
    list->state.current_time = current_time;
    // Three arbitrary bytes act as the document's profile. The paint layer test recognises them in
    // a layer that has no profile entry of its own.
    list->state.profile = {1, 2, 3};
    read_layers(*first_child(*first_child(root, "IMAGE"), "layers"), list->nodes, list->state, nullptr, 0);
    return list;
}

// Each case reads one layer whose name is fixed, so the attributes under test are the sole
// difference between cases. The lambda then checks the fields they affect.
TEST(KritaLayerList, AttributesReadAsKritaMeansThem) {
    struct Case {
        std::string attributes;
        std::function<void(const Node&)> check;
    };
    // Flags are case-sensitive: "TRUE" and "yes" hide a layer, while a missing visible attribute
    // shows it. Numbers round to the nearest whole, with halves away from zero, so 127.5 gives 128
    // and -2.5 gives -3, and opacity is clamped to 0 to 255 before the division. A file name that
    // climbs out of the folder, starts at the root or has a backslash becomes empty.
    const std::vector<Case> cases = {
        {"visible=\"TRUE\"", [](const Node& n) { EXPECT_FALSE(n.visible); }},
        {"visible=\"yes\"", [](const Node& n) { EXPECT_FALSE(n.visible); }},
        {"visible=\"0\"", [](const Node& n) { EXPECT_FALSE(n.visible); }},
        {"visible=\"true\" locked=\"1\"", [](const Node& n) { EXPECT_TRUE(n.visible && n.locked); }},
        {"", [](const Node& n) { EXPECT_TRUE(n.visible && !n.locked && !n.pass_through && !n.selected); }},
        {"opacity=\"127.5\"", [](const Node& n) { EXPECT_FLOAT_EQ(n.opacity, 128.0f / 255.0f); }},
        {"opacity=\"300\"", [](const Node& n) { EXPECT_FLOAT_EQ(n.opacity, 1.0f); }},
        {"opacity=\"-4\"", [](const Node& n) { EXPECT_FLOAT_EQ(n.opacity, 0.0f); }},
        {"opacity=\"400000\"", [](const Node& n) { EXPECT_FLOAT_EQ(n.opacity, 1.0f); }},
        {"x=\"-2.5\" y=\"7.4\" colorlabel=\"3\"",
         [](const Node& n) { EXPECT_TRUE(n.x == -3 && n.y == 7 && n.color_label == 3); }},
        {"filename=\"../up\"", [](const Node& n) { EXPECT_EQ(n.file_name, ""); }},
        {"filename=\"/root\"", [](const Node& n) { EXPECT_EQ(n.file_name, ""); }},
        {"filename=\"a\\b\"", [](const Node& n) { EXPECT_EQ(n.file_name, ""); }},
        {"filename=\"layer7\"", [](const Node& n) { EXPECT_EQ(n.file_name, "layer7"); }},
        {"nodetype=\"PaintLayer\"", [](const Node& n) { EXPECT_EQ(n.kind, NodeKind::other); }},
        {"nodetype=\"clonelayer\" clonefrom=\"A\" clonefromuuid=\"{1}\"",
         [](const Node& n) { EXPECT_TRUE(n.kind == NodeKind::clone && n.clone_from == "A" && n.clone_from_uuid == "{1}"); }},
        {"nodetype=\"generatorlayer\" generatorname=\"color\" filtername=\"blur\"",
         [](const Node& n) { EXPECT_EQ(n.filter_name, "color"); }},
        {"nodetype=\"adjustmentlayer\" generatorname=\"color\" filtername=\"blur\"",
         [](const Node& n) { EXPECT_EQ(n.filter_name, "blur"); }},
        {"compositeop=\"multiply\" layerstyle=\"{S}\" uuid=\"{U}\"",
         [](const Node& n) { EXPECT_TRUE(n.composite_op == "multiply" && n.layer_style == "{S}" && n.uuid == "{U}"); }},
        {"", [](const Node& n) { EXPECT_EQ(n.composite_op, "normal"); }},
        {"colorspacename=\"GRAYAU16\" channelflags=\"10\"", [](const Node& n) {
             // Two flags stand for gray and alpha. The 0 in last place makes the layer inherit
             // alpha, and the gray channel sets no restriction bit.
             EXPECT_EQ(n.sample_source.color_space.model, ColorModel::gray);
             EXPECT_TRUE(n.inherit_alpha);
             EXPECT_EQ(n.restricted_channels, 0);
         }},
        {"channelflags=\"1101\" channellockflags=\"1110\"", [](const Node& n) {
             // The third flag is the cleared one. With the order blue, green, red, alpha that is
             // red, which is bit 0 of the mask, hence 1. The lock flags "1110" have their 0 at
             // alpha, so alpha is locked.
             EXPECT_EQ(n.restricted_channels, 1) << "8-bit channels are stored blue first";
             EXPECT_FALSE(n.inherit_alpha);
             EXPECT_TRUE(n.alpha_locked);
         }},
    };
    for (const Case& c : cases) {
        const auto list = read_list("<layer name=\"N\" " + c.attributes + "/>");
        ASSERT_EQ(list->nodes.size(), 1u) << c.attributes;
        // The checks run inside lambdas that don't know their case, so the trace adds the
        // attributes to any failure message.
        SCOPED_TRACE(c.attributes);
        c.check(list->nodes[0]);
    }
}

// The counter runs through named and unnamed layers alike and goes into a group before moving on:
// Top is 1, G is 2, the child with the empty name is 3 and the last layer is 4. The element called
// "other" is neither kept nor counted.
TEST(KritaLayerList, UnnamedLayersAreNumberedInDocumentOrder) {
    const auto list = read_list(
        "<layer name=\"Top\"/><layer nodetype=\"grouplayer\" name=\"G\"><layers><layer name=\"\"/></layers></layer>"
        "<layer/><other name=\"skipped\"/>");
    // Three, because the group's child sits in its children and not in the outer list.
    ASSERT_EQ(list->nodes.size(), 3u);
    EXPECT_EQ(list->nodes[1].children[0].name, "Layer 3");
    EXPECT_EQ(list->nodes[2].name, "Layer 4");
    EXPECT_EQ(list->nodes[2].kind, NodeKind::other);
    EXPECT_EQ(list->state.layers_seen, 4);
}

TEST(KritaChannelFlags, OneCharacterPerChannelAlphaLast) {
    struct Case {
        const char* text;
        const char* space;
        std::uint8_t bits;
        bool alpha;
    };
    // Bits are 1 for red, 2 for green and 4 for blue. The same text "1101" gives 1 for RGBA, where
    // the third channel is red, and 4 for RGBAF32, where it is blue. Text of the wrong length,
    // such as "110" for RGBA, changes nothing. CMYKA, LABA and GRAYA report alpha but no colour
    // bits, and XYZA reports neither.
    const std::vector<Case> cases = {
        {"1101", "RGBA", 1, false},   {"1101", "RGBAF32", 4, false}, {"1110", "RGBA16", 0, true},
        {"0000", "RGBAF16", 7, true}, {"110", "RGBA", 0, false},     {"10", "GRAYA", 0, true},
        {"", "RGBA", 0, false},       {"00000", "CMYKA", 0, true},   {"0", "ALPHA", 0, true},
        {"0110", "LABA", 0, true},   {"0000", "XYZA", 0, false},
    };
    for (const Case& c : cases) {
        // Both outputs start at values that the ignored texts must not leave behind, so the
        // function has to write them even when it finds nothing to restrict.
        std::uint8_t bits = 99;
        bool alpha = true;
        read_channel_flags(c.text, parse_color_space(c.space), bits, alpha);
        EXPECT_EQ(bits, c.bits) << c.text << " " << c.space;
        EXPECT_EQ(alpha, c.alpha) << c.text << " " << c.space;
    }
}

// The transform channel comes first and has a keyframe at time 11. A reader that took the first
// channel, or mixed the channels, would return "wrong" for time 11 instead of "f10".
Bytes keyframes(const std::string& frames) {
    return test::bytes_of("<keyframes><channel name=\"transform\"><keyframe time=\"11\" frame=\"wrong\"/></channel>"
                          "<channel name=\"content\">" + frames + "</channel></keyframes>");
}

TEST(KritaKeyframes, TheFrameAtTheCurrentTimeIsPicked) {
    // The times are out of order on purpose, so picking by position in the file would fail.
    const Bytes three = keyframes("<keyframe time=\"10\" frame=\"f10\"><offset x=\"3\" y=\"-4\"/></keyframe>"
                                  "<keyframe time=\"0\" frame=\"f0\"/><keyframe time=\"20\" frame=\"f20\"/>");
    struct Case {
        Bytes bytes;
        int time;
        std::optional<std::string> file;
    };
    // The latest keyframe at or before the time wins: at 15 that is the one at 10. A time before
    // them all falls back to the earliest, so -5 gives f0. Where two share a time, the later entry
    // wins once the time is reached, but the earlier one is the fallback before it. Unsafe or
    // empty frame names, an empty channel and broken XML give no frame.
    const std::vector<Case> cases = {
        {three, 15, "f10"},
        {three, -5, "f0"},
        {three, 20, "f20"},
        {three, 11, "f10"},
        {keyframes("<keyframe time=\"10\" frame=\"first\"/><keyframe time=\"10\" frame=\"second\"/>"), 12, "second"},
        {keyframes("<keyframe time=\"10\" frame=\"first\"/><keyframe time=\"10\" frame=\"second\"/>"), 5, "first"},
        {keyframes("<keyframe time=\"1\" frame=\"../escape\"/><keyframe time=\"2\" frame=\"\"/>"), 5, std::nullopt},
        {keyframes(""), 0, std::nullopt},
        {test::bytes_of("not xml <"), 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto frame = current_keyframe(c.bytes, c.time);
        ASSERT_EQ(frame.has_value(), c.file.has_value()) << c.time;
        if (frame) {
            EXPECT_EQ(frame->file, *c.file) << c.time;
        }
    }
    // The offset is optional in itself: f10 has an offset element and f0 has none, and that must
    // stay distinct from an offset of zero.
    const auto offset = current_keyframe(three, 10);
    ASSERT_TRUE(offset && offset->offset);
    EXPECT_EQ(*offset->offset, (std::pair<int, int>{3, -4}));
    EXPECT_FALSE(current_keyframe(three, 0)->offset);
}

TEST(KritaLayerList, PaintLayersTakeTheirEntriesAndTheCurrentFrame) {
    kf::Archive archive;
    archive.add("Image/layers/own.icc", Bytes{9, 9});
    archive.add("Image/layers/own", "own tiles");
    archive.add("Image/layers/anim.xml",
                keyframes("<keyframe time=\"0\" frame=\"f0\"/><keyframe time=\"5\" frame=\"f5\">"
                          "<offset x=\"12\" y=\"13\"/></keyframe>"));
    archive.add("Image/layers/f5", "frame five tiles");
    archive.add("Image/layers/bad.xml", "not xml <");
    archive.add("Image/layers/vec.shapelayer/content.svg", "<svg/>");
    archive.add("Image/layers/vec.shapelayer/content.xml", "<odg/>");
    archive.add("Image/layers/odg.shapelayer/content.xml", "<odg/>");
    archive.add("Image/layers/adj.filterconfig", "<params version=\"1\"/>");
    // The current time is 7, so the animated layer must show the keyframe at 5, not the one at 0.
    const auto list = read_list(
        "<layer nodetype=\"paintlayer\" name=\"Own\" filename=\"own\"/>"
        "<layer nodetype=\"paintlayer\" name=\"Anim\" filename=\"own\" keyframes=\"anim.xml\" x=\"1\" y=\"2\"/>"
        "<layer nodetype=\"paintlayer\" name=\"Broken\" filename=\"own\" keyframes=\"bad.xml\"/>"
        "<layer nodetype=\"paintlayer\" name=\"Unsafe\" filename=\"../own\" keyframes=\"anim.xml\"/>"
        "<layer nodetype=\"shapelayer\" name=\"Vec\" filename=\"vec\"/>"
        "<layer nodetype=\"shapelayer\" name=\"Odg\" filename=\"odg\"/>"
        "<layer nodetype=\"adjustmentlayer\" name=\"Adj\" filename=\"adj\" filtername=\"levels\"/>"
        "<layer nodetype=\"generatorlayer\" name=\"Gen\" filename=\"gen\" generatorname=\"color\"/>"
        "<layer nodetype=\"clonelayer\" name=\"Clone\" filename=\"own\"/>",
        archive, 7);
    const auto& nodes = list->nodes;
    ASSERT_EQ(nodes.size(), 9u);
    EXPECT_EQ(nodes[0].sample_source.profile, (Bytes{9, 9}));
    EXPECT_EQ(nodes[0].tile_data, test::bytes_of("own tiles"));
    // The frame replaces the layer's own file although "own" exists, and the frame's offset
    // replaces x="1" and y="2" rather than being added to them.
    EXPECT_EQ(nodes[1].data_file, "f5");
    EXPECT_EQ(nodes[1].tile_data, test::bytes_of("frame five tiles"));
    EXPECT_EQ(nodes[1].x, 12);
    EXPECT_EQ(nodes[1].y, 13);
    EXPECT_TRUE(list->state.has_animation);
    EXPECT_EQ(nodes[2].data_file, "own") << "a keyframes entry that is not XML keeps the layer's own data";
    // The rejected file name also stops the keyframes from being used, although anim.xml is a good
    // entry.
    EXPECT_EQ(nodes[3].file_name, "");
    EXPECT_TRUE(nodes[3].tile_data.empty());
    EXPECT_TRUE(nodes[3].sample_source.profile.empty()) << "no entries at all without a file name";
    // When a shape layer has both entries the SVG is taken and the other drawing is left unread.
    // The next layer has no SVG and falls back to content.xml.
    EXPECT_EQ(nodes[4].svg_data, test::bytes_of("<svg/>"));
    EXPECT_TRUE(nodes[4].odg_data.empty());
    EXPECT_EQ(nodes[5].odg_data, test::bytes_of("<odg/>"));
    ASSERT_TRUE(nodes[6].filter);
    EXPECT_EQ(nodes[6].filter->name, "levels");
    EXPECT_FALSE(nodes[6].selection) << "no selection entry";
    ASSERT_TRUE(nodes[7].filter) << "a missing configuration gives the name alone";
    EXPECT_EQ(nodes[7].filter->name, "color");
    EXPECT_TRUE(nodes[8].tile_data.empty()) << "clone layers read no entries";
    EXPECT_TRUE(list->state.list(NoticeList::unreadable_pixels).empty()) << "layer selections report nothing";

    // A paint layer without its own profile carries the document's.
    kf::Archive plain;
    plain.add("Image/layers/p", "tiles");
    // The list is a temporary that ends with this statement, so the profile has to be compared
    // inside the same expression and not kept by reference.
    EXPECT_EQ(read_list("<layer nodetype=\"paintlayer\" name=\"P\" filename=\"p\"/>", plain)->nodes[0]
                  .sample_source.profile,
              (Bytes{1, 2, 3}));
}

TEST(KritaMasks, MasksAndTheirSelectionsAreRecordedInOrder) {
    kf::Archive archive;
    // The tile's data is a 0 byte followed by 40 and 50, and the checks below expect just the last
    // two as pixels of a 2 x 1 selection.
    const Bytes tiles = kf::tile_stream(kf::header(1, 1, 2, 1), {kf::Tile{"0", "0", "LZF", {0, 40, 50}, {}}});
    archive.add("Image/layers/sel.pixelselection", tiles);
    archive.add("Image/layers/sel.pixelselection.defaultpixel", Bytes{255, 255});  // two bytes: ignored
    // The entry exists but holds nothing. That still gives a selection, with width 0 and the value
    // of its default pixel, unlike a missing entry, which gives none.
    archive.add("Image/layers/empty.pixelselection", Bytes{});
    archive.add("Image/layers/empty.pixelselection.defaultpixel", Bytes{255});
    archive.add("Image/layers/fm.pixelselection", tiles);
    archive.add("Image/layers/fm.filterconfig", "<params/>");
    archive.add("Image/layers/tm.pixelselection", tiles);
    const auto list = read_list(
        "<mask nodetype=\"transparencymask\" name=\"TopLevel\" filename=\"sel\"/>"
        "<layer nodetype=\"grouplayer\" name=\"G\"><masks>"
        "<mask nodetype=\"transparencymask\" name=\"T\" filename=\"sel\" x=\"5\" y=\"6\" visible=\"0\"/>"
        "<mask nodetype=\"selectionmask\" filename=\"empty\"/>"
        "<mask nodetype=\"filtermask\" name=\"\" filename=\"fm\" filtername=\"blur\"/>"
        "<mask nodetype=\"transformmask\" name=\"X\" filename=\"tm\"/>"
        "<mask nodetype=\"transparencymask\" name=\"Lost\" filename=\"lost\"/>"
        "<mask nodetype=\"transparencymask\" name=\"Escape\" filename=\"../sel\"/>"
        "</masks><layers><mask nodetype=\"colorizemask\" name=\"InList\"/><layer name=\"Child\"/></layers></layer>",
        archive);
    ASSERT_EQ(list->nodes.size(), 1u) << "a mask at the top level is ignored";
    const std::vector<MaskNode>& masks = list->nodes[0].masks;
    ASSERT_EQ(masks.size(), 7u);
    EXPECT_EQ(masks[0].kind, MaskKind::transparency);
    EXPECT_FALSE(masks[0].visible);
    ASSERT_TRUE(masks[0].selection);
    EXPECT_EQ(masks[0].selection->x, 5);
    EXPECT_EQ(masks[0].selection->y, 6);
    EXPECT_EQ(masks[0].selection->pixels, (Bytes{40, 50}));
    // The two-byte default pixel entry was ignored, so the default stays 0.
    EXPECT_EQ(masks[0].selection->default_pixel, (Bytes{0}));

    // A mask without a name attribute is called "Mask", whereas the filter mask below has an empty
    // name and keeps it. Masks are not numbered as layers are.
    EXPECT_EQ(masks[1].name, "Mask");
    ASSERT_TRUE(masks[1].selection);
    EXPECT_EQ(masks[1].selection->width, 0);
    EXPECT_EQ(masks[1].selection->default_pixel, (Bytes{255}));
    EXPECT_FALSE(masks[1].selection->default_is_zero);

    EXPECT_EQ(masks[2].name, "");
    EXPECT_EQ(masks[2].kind, MaskKind::filter);
    ASSERT_TRUE(masks[2].filter);
    EXPECT_EQ(masks[2].filter->name, "blur");
    EXPECT_TRUE(masks[2].selection);

    EXPECT_EQ(masks[3].kind, MaskKind::transform);
    // The entry tm.pixelselection is in the archive, so this shows that the kind of mask decides,
    // not whether data is there.
    EXPECT_FALSE(masks[3].selection) << "transform masks read no selection";
    EXPECT_FALSE(masks[4].selection);
    EXPECT_EQ(masks[5].file_name, "");
    EXPECT_FALSE(masks[5].selection);
    EXPECT_EQ(masks[6].name, "InList") << "masks of the group's list come after its own";
    EXPECT_EQ(masks[6].node_type, "colorizemask");
    // One of the masks without a selection is reported: the one whose named entry is missing. The
    // transform mask and the mask whose file name was rejected stay out of the notice.
    EXPECT_EQ(list->state.list(NoticeList::unreadable_pixels),
              (std::vector<std::string>{"G / Lost (no selection data)"}));
    // The transparency mask and the filter mask cost 2 pixels each. The empty selection costs
    // nothing, and reading the top-level or the transform mask would have shown up here as a
    // further 2.
    EXPECT_EQ(list->state.pixel_budget, (std::uint64_t{1} << 31) - 4) << "two 2 x 1 selections decoded";
}

TEST(KritaLayerList, QualifyingPassThroughGroupsDissolve) {
    const std::string clipped = "<layer name=\"Clip\" channelflags=\"1110\"/>";
    // Builds a group that holds a layer called after it, then the inner XML, then a layer with
    // alpha inheritance.
    const auto group = [&](const std::string& name, const std::string& attributes, const std::string& inner = {}) {
        // An element may not carry the same attribute twice, so pass-through is added just when
        // the case doesn't set it itself.
        const std::string pass = attributes.find("passthrough") == std::string::npos ? "passthrough=\"1\" " : "";
        return "<layer nodetype=\"grouplayer\" name=\"" + name + "\" " + pass + attributes + "><layers>" +
               "<layer name=\"" + name + " top\"/>" + inner + clipped + "</layers></layer>";
    };
    struct Case {
        std::string attributes;
        bool dissolves;
    };
    // A single departure from a plain, visible, fully opaque pass-through group is enough to keep
    // it: lower opacity, hidden, a layer style, inherited alpha, or pass-through switched off.
    const std::vector<Case> cases = {
        {"", true},
        {"opacity=\"230\"", false},
        {"visible=\"0\"", false},
        {"layerstyle=\"{S}\"", false},
        {"channelflags=\"1110\"", false},
        {"passthrough=\"0\"", false},
    };
    for (const Case& c : cases) {
        const auto list = read_list(group("P", c.attributes));
        inline_pass_through_groups(list->nodes, list->state);
        // A dissolved group leaves its two children in the outer list, and one that stays is a
        // single node.
        EXPECT_EQ(list->nodes.size(), c.dissolves ? 2u : 1u) << c.attributes;
    }
    const auto masked = read_list("<layer nodetype=\"grouplayer\" name=\"P\" passthrough=\"1\"><masks>"
                                  "<mask nodetype=\"transformmask\"/></masks><layers>" + clipped + "</layers></layer>");
    inline_pass_through_groups(masked->nodes, masked->state);
    EXPECT_EQ(masked->nodes.size(), 1u) << "a group with a mask stays";

    // Nested qualifying groups flatten into the outer list in order; equal names are listed once.
    const auto nested = read_list("<layer name=\"Above\"/>" + group("Same", "", group("Same", "")) +
                                  "<layer name=\"Below\"/>");
    // The inner group stands between its parent's two layers, so its "Same top" and "Clip" must
    // land between the outer "Same top" and the outer "Clip".
    inline_pass_through_groups(nested->nodes, nested->state);
    std::vector<std::string> names;
    for (const Node& node : nested->nodes) {
        names.push_back(node.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Above", "Same top", "Same top", "Clip", "Clip", "Below"}));
    EXPECT_EQ(nested->state.list(NoticeList::inlined_pass_through_groups), (std::vector<std::string>{"Same"}));
}

}  // namespace
}  // namespace velmor::kra::detail
