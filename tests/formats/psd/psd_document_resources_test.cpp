/*
 * Checks byte by byte how Photoshop image resources become print settings, grids, layer links and
 * saved channels, and how they are written back. Payloads are built by hand with big-endian put16
 * and put32, so an expected result does not lean on the writer under test. Parser cases wrap
 * payloads with section_of and hand them to parse_composite_channel_resources; the saved-channel
 * cases fill ParsedCompositeChannelResources directly and give it to add_saved_composite_channels
 * with planes and a header. Each test builds its own documents and layers, so the tests share no
 * mutable state and can run in any order.
 */
#include "formats/psd/document_resources.h"

#include "formats/psd/document_channel_access_p.h"
#include "formats/psd/image_resources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Puts the high byte first; the second cast keeps the low eight bits, so 0x1234 becomes 0x12,
// 0x34.
void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Going through put16 with the upper half first keeps the whole word big-endian: 150 * 65536
// becomes 00 96 00 00.
void put32(Bytes& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v >> 16));
    put16(out, static_cast<std::uint16_t>(v));
}

// Keeps the records in the order given and allows the same id twice, which the first-record-wins
// cases depend on. The section comes from write_image_resources, so a parser test that uses this
// helper also relies on that writer.
Bytes section_of(std::initializer_list<std::pair<std::uint16_t, Bytes>> records) {
    std::vector<ImageResource> list;
    for (const auto& [id, payload] : records) {
        list.push_back(ImageResource{{'8', 'B', 'I', 'M'}, id, {}, payload});
    }
    return write_image_resources(list);
}

// Gives 13 bytes: five 16-bit words for the space and four color components, one word of opacity
// in percent, then the kind byte. The fourth component stays zero. The unversioned 14-byte form
// needs one more byte, which callers append themselves.
Bytes display_record(std::uint16_t space, std::uint16_t r, std::uint16_t g, std::uint16_t b, std::uint16_t opacity,
                     std::uint8_t kind) {
    Bytes out;
    put16(out, space);
    put16(out, r);
    put16(out, g);
    put16(out, b);
    put16(out, 0);
    put16(out, opacity);
    out.push_back(kind);
    return out;
}

// Color mode 3 means three color channels, so a header with 5 channels leaves two after the color,
// and one with 6 leaves room for a transparency channel before two saved ones.
Header rgb_header(std::uint16_t channels) {
    Header header;
    header.channels = channels;
    header.width = 2;
    header.height = 2;
    header.depth = 8;
    header.color_mode = 3;
    return header;
}

// Plane i is filled with 10 * (i + 1), so the planes hold 10, 20, 30 and a swapped plane shows up
// in the pixel data. The default size of 4 fits a 2x2 image at one byte per sample.
std::vector<Bytes> planes(std::size_t count, std::size_t size = 4) {
    std::vector<Bytes> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.emplace_back(size, static_cast<std::uint8_t>(10 * (i + 1)));
    }
    return out;
}

std::vector<std::string> channel_names(const Document& document) {
    std::vector<std::string> out;
    for (const DocumentChannel& channel : document.channels()) {
        out.push_back(channel.name());
    }
    return out;
}

TEST(PsdDocumentResources, ResolutionReadAndWrite) {
    Bytes payload;
    // Zero cannot be used as a resolution, so the reader puts 300 in its place and still accepts
    // the rest of the record, units included.
    put32(payload, 0);  // horizontal 0: unusable
    put16(payload, 2);
    put16(payload, 3);
    // Resolutions are 16.16 fixed point: the value times 65536.
    put32(payload, 150 * 65536);
    put16(payload, 1);
    put16(payload, 5);
    const std::optional<DocumentPrintSettings> settings = print_settings_from_resolution_resource(payload);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->horizontal_resolution, 300.0);
    EXPECT_EQ(settings->vertical_resolution, 150.0);
    EXPECT_EQ(settings->horizontal_resolution_unit, 2);
    EXPECT_EQ(settings->width_unit, 3);
    EXPECT_EQ(settings->vertical_resolution_unit, 1);
    EXPECT_EQ(settings->height_unit, 5);
    // A full record takes 16 bytes, so 15 give no settings at all instead of defaults.
    EXPECT_FALSE(print_settings_from_resolution_resource(Bytes(15, 0)));

    struct Case {
        double value;
        std::uint32_t field;
    };
    // The writer limits the value before scaling: 0.5 rises to 1 and 20000 falls to 9999, while
    // zero and NaN become 300. A fraction survives, since 72.5 * 65536 is exactly 4751360.
    const Case cases[] = {{72.0, 72u * 65536u},
                          {0.5, 65536u},
                          {20000.0, 9999u * 65536u},
                          {0.0, 300u * 65536u},
                          {std::numeric_limits<double>::quiet_NaN(), 300u * 65536u},
                          {72.5, 4751360u}};
    for (const Case& c : cases) {
        DocumentPrintSettings written;
        written.horizontal_resolution = c.value;
        // The vertical value stays ordinary in each case, which shows that replacing a bad
        // horizontal value does not touch the other axis.
        written.vertical_resolution = 96.0;
        const Bytes out = resolution_resource_payload(written);
        ASSERT_EQ(out.size(), 16u);
        Bytes expected;
        put32(expected, c.field);
        put16(expected, 1);
        put16(expected, 1);
        put32(expected, 96u * 65536u);
        put16(expected, 1);
        put16(expected, 1);
        EXPECT_EQ(out, expected) << c.value;
    }
    // Written then read keeps an ordinary value.
    DocumentPrintSettings custom;
    custom.horizontal_resolution = 240.0;
    custom.vertical_resolution = 180.0;
    custom.height_unit = 2;
    const auto back = print_settings_from_resolution_resource(resolution_resource_payload(custom));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->horizontal_resolution, 240.0);
    EXPECT_EQ(back->vertical_resolution, 180.0);
    EXPECT_EQ(back->height_unit, 2);
}

TEST(PsdDocumentResources, GridAndGuides) {
    Bytes payload;
    put32(payload, 1);
    // A cycle of zero or below is unusable and reads as 576. The cast wraps -5 to its two's
    // complement bits, which the reader must take as signed to notice.
    put32(payload, static_cast<std::uint32_t>(-5));
    put32(payload, 0);
    put32(payload, 2);
    put32(payload, 320);
    // A guide is a 4-byte signed position and one orientation byte. The value 1 reads as
    // horizontal, while 7 falls to vertical, as 0 would be written.
    payload.push_back(7);
    put32(payload, static_cast<std::uint32_t>(-64));
    payload.push_back(1);
    const std::optional<GridAndGuides> read = grid_guides_from_resource(payload);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->grid.horizontal_cycle, 576);
    EXPECT_EQ(read->grid.vertical_cycle, 576);
    ASSERT_EQ(read->guides.size(), 2u);
    EXPECT_EQ(read->guides[0].orientation, GuideOrientation::vertical);
    EXPECT_EQ(read->guides[0].position, 320);
    EXPECT_EQ(read->guides[1].orientation, GuideOrientation::horizontal);
    EXPECT_EQ(read->guides[1].position, -64);

    // Three guides claimed, 14 bytes of guides held.
    Bytes short_guides;
    put32(short_guides, 1);
    put32(short_guides, 576);
    put32(short_guides, 576);
    put32(short_guides, 3);
    // Three guides of 5 bytes need 15, so this is one byte short. The whole resource is refused,
    // and the two guides that would fit are not returned.
    short_guides.resize(short_guides.size() + 14, 0);
    EXPECT_FALSE(grid_guides_from_resource(short_guides));
    Bytes version_two = payload;
    // Index 3 is the low byte of the big-endian version word, so this turns version 1 into 2 and
    // leaves the rest valid.
    version_two[3] = 2;
    EXPECT_FALSE(grid_guides_from_resource(version_two));
    EXPECT_FALSE(grid_guides_from_resource(Bytes(15, 0)));

    DocumentGridSettings grid;
    // The writer applies the same replacement as the reader, so a zero cycle goes out as 576 while
    // 640 is kept. Guide positions are written unchanged, and -1 becomes four 0xFF bytes.
    grid.horizontal_cycle = 0;
    grid.vertical_cycle = 640;
    const std::vector<DocumentGuide> guides = {{GuideOrientation::horizontal, 32}, {GuideOrientation::vertical, -1}};
    const Bytes written = grid_guides_resource_payload(grid, guides);
    Bytes expected;
    put32(expected, 1);
    put32(expected, 576);
    put32(expected, 640);
    put32(expected, 2);
    put32(expected, 32);
    expected.push_back(1);
    put32(expected, 0xFFFFFFFFu);
    expected.push_back(0);
    EXPECT_EQ(written, expected);
}

Layer pixel_layer(std::uint64_t id, std::uint32_t link) {
    Layer layer(id, "layer " + std::to_string(id), PixelBuffer(1, 1, PixelFormat::rgba8()));
    layer.set_link_group(link);
    return layer;
}

TEST(PsdDocumentResources, LinkGroupsInRecordOrder) {
    const std::vector<Layer> flat = {pixel_layer(1, 40), pixel_layer(2, 40), pixel_layer(3, 40), pixel_layer(4, 41)};
    // Group ids are renumbered from 1 to fit 16-bit records: the three layers sharing 40 get 1. A
    // layer whose id nobody else has, here 41, gets 0, the value for unlinked.
    EXPECT_EQ(layer_link_groups_in_record_order(flat), (std::vector<std::uint16_t>{1, 1, 1, 0}));

    // A group gives its closing record first, then its children, then itself.
    Layer group(10, "group", LayerKind::group);
    group.set_link_group(7);
    group.add_child(pixel_layer(11, 9));
    group.add_child(pixel_layer(12, 7));
    const std::vector<Layer> nested = {pixel_layer(1, 9), group};
    // Links cross nesting levels: layer 1 and child 11 share 9 and get 1, while child 12 and the
    // group itself share 7 and get 2. The closing record has no layer of its own and holds 0 to
    // keep later entries aligned.
    EXPECT_EQ(layer_link_groups_in_record_order(nested), (std::vector<std::uint16_t>{1, 0, 1, 2, 2}));
    EXPECT_TRUE(layer_link_groups_in_record_order({}).empty());
}

TEST(PsdDocumentResources, ApplyLinkResource) {
    Layer group(10, "group", LayerKind::group);
    group.add_child(pixel_layer(11, 0));
    std::vector<Layer> layers = {pixel_layer(1, 0), group, pixel_layer(2, 0)};
    // Records: layer 1, group end, layer 11, group, layer 2.
    Bytes payload;
    // The 99 sits on the closing record and must reach no layer. Layer 1 and the nested layer 11
    // both take 3, although they live at different depths.
    for (const std::uint16_t v : {3, 99, 3, 5, 4}) {
        put16(payload, v);
    }
    std::vector<Layer> unchanged = layers;
    // Five records need exactly 10 bytes. With 8 the call changes nothing, so the same copy can be
    // used again for the 11-byte case below.
    apply_layer_link_resource(unchanged, Bytes(payload.begin(), payload.end() - 2));
    EXPECT_EQ(unchanged[0].link_group(), 0u);
    Bytes odd = payload;
    odd.push_back(0);
    apply_layer_link_resource(unchanged, odd);
    EXPECT_EQ(unchanged[0].link_group(), 0u);

    apply_layer_link_resource(layers, payload);
    EXPECT_EQ(layers[0].link_group(), 3u);
    EXPECT_EQ(layers[1].children()[0].link_group(), 3u);
    // Alone in their link groups: dissolved.
    EXPECT_EQ(layers[1].link_group(), 0u);
    EXPECT_EQ(layers[2].link_group(), 0u);
}

TEST(PsdDocumentResources, CompositeColorChannelCount) {
    // Mode 200 stands for an unlisted value and falls back to three channels.
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 3}, {4, 4},
                                                             {7, 3}, {8, 1}, {9, 3}, {200, 3}};
    for (const auto& [mode, count] : cases) {
        EXPECT_EQ(composite_color_channel_count(mode), count) << mode;
    }
}

TEST(PsdDocumentResources, ParseChannelResources) {
    // Names are Pascal strings, a length byte followed by that many characters. The last one
    // claims 9 but has a single byte left, so it is dropped, while the empty name before it keeps
    // its place in the list.
    Bytes names = {1, 'A', 2, 'B', 'b', 0, 9, 'x'};  // an empty name, then one that runs past the end
    Bytes unicode;
    // The count is in UTF-16 units. The zero unit in the middle is skipped without ending the
    // name, so D6, 0, 'z' reads as two characters; the count of 0 that follows gives an empty
    // name.
    put32(unicode, 3);
    put16(unicode, 0x00D6);
    put16(unicode, 0);
    put16(unicode, 'z');
    put32(unicode, 0);
    put32(unicode, 2);
    // The broken pair is consumed as one unit: both words together give a single '?', and the 'q'
    // does not appear on its own.
    put16(unicode, 0xD83D);  // a high surrogate followed by a non-surrogate
    put16(unicode, 'q');
    Bytes identifiers;
    put32(identifiers, 0);
    put32(identifiers, 7);
    Bytes bad_versioned;
    put32(bad_versioned, 2);
    const Bytes record = display_record(0, 0, 65535, 0, 80, 1);
    Bytes plain = record;
    plain.push_back(0);
    // The first 1006 and 1053 records already give results, so their later duplicates are ignored.
    // The 1077 record has version 2 and is refused, which lets the 14-byte 1007 record supply the
    // display info.
    const Bytes section = section_of({{1006, names}, {1006, {1, 'Z'}}, {1045, unicode}, {1053, identifiers},
                                      {1053, {0, 0, 0, 1}}, {1077, bad_versioned}, {1007, plain}});
    const ParsedCompositeChannelResources parsed = parse_composite_channel_resources(section);
    EXPECT_EQ(parsed.names, (std::vector<std::string>{"A", "Bb", ""}));
    EXPECT_EQ(parsed.unicode_names, (std::vector<std::string>{"\xC3\x96z", "", "?"}));
    EXPECT_EQ(parsed.identifiers, (std::vector<std::uint32_t>{0, 7}));
    ASSERT_EQ(parsed.display_infos.size(), 1u);
    EXPECT_EQ(parsed.display_infos[0], plain);

    // Later 1006 records are read when the first gave no name; a 1053 of
    // another size gives none.
    const ParsedCompositeChannelResources second =
        parse_composite_channel_resources(section_of({{1006, {}}, {1006, {1, 'Z'}}, {1053, {0, 0, 1}}}));
    EXPECT_EQ(second.names, (std::vector<std::string>{"Z"}));
    EXPECT_TRUE(second.identifiers.empty());

    Bytes versioned;
    put32(versioned, 1);
    versioned.insert(versioned.end(), record.begin(), record.end());
    // A usable 1077 record beats 1007. Its entries are 13 bytes long after the 4-byte version,
    // without the padding byte, so the result is the bare record.
    EXPECT_EQ(parse_composite_channel_resources(section_of({{1077, versioned}, {1007, plain}})).display_infos,
              (std::vector<Bytes>{record}));
    Bytes uneven = versioned;
    // Now 14 bytes follow the version, which is not a multiple of 13, so no entry is taken, not
    // even the complete first one.
    uneven.push_back(0);
    EXPECT_TRUE(parse_composite_channel_resources(section_of({{1077, uneven}})).display_infos.empty());

    // The section stops after the signature, the id (0x03EE is 1006) and an empty name, before any
    // size field. Parsing has to end quietly with no names and must not throw.
    const Bytes truncated = {'8', 'B', 'I', 'M', 0x03, 0xEE, 0, 0};
    EXPECT_TRUE(parse_composite_channel_resources(truncated).names.empty());
}

TEST(PsdDocumentResources, DisplayInfoFromRecord) {
    // Components scale from 16 to 8 bits, so 65535 gives 255 and 257 gives 1. The kind byte is
    // remapped: 1 reads as indicates 0 and 0 reads as 1, while 2 stays 2 and an unknown 9 becomes
    // 0.
    const DocumentChannelDisplayInfo green = display_info_from_photoshop_record(display_record(0, 0, 65535, 257, 80, 1));
    EXPECT_EQ(green.color, (RgbColor{0, 255, 1}));
    EXPECT_FLOAT_EQ(green.opacity, 0.8f);
    EXPECT_EQ(green.indicates, 0);
    // A color space other than 0 is not converted; the default red is used instead. An opacity of
    // 150 percent is capped at 1.0.
    const DocumentChannelDisplayInfo other = display_info_from_photoshop_record(display_record(2, 0, 0, 0, 150, 0));
    EXPECT_EQ(other.color, (RgbColor{255, 0, 0}));
    EXPECT_FLOAT_EQ(other.opacity, 1.0f);
    EXPECT_EQ(other.indicates, 1);
    EXPECT_EQ(display_info_from_photoshop_record(display_record(0, 0, 0, 0, 50, 2)).indicates, 2);
    EXPECT_EQ(display_info_from_photoshop_record(display_record(0, 0, 0, 0, 50, 9)).indicates, 0);
    // One byte less than the 13 needed, so nothing is read from it and the defaults stay: red at
    // half opacity.
    const DocumentChannelDisplayInfo shorter = display_info_from_photoshop_record(Bytes(12, 0));
    EXPECT_EQ(shorter.color, (RgbColor{255, 0, 0}));
    EXPECT_FLOAT_EQ(shorter.opacity, 0.5f);
}

TEST(PsdDocumentResources, SavedChannelNames) {
    // RGB, one transparency channel, two saved channels: first index 4.
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    // Names count only if they match the two saved channels, or exceed them by one, when the
    // leading entry is taken as the transparency and skipped. A single name cannot be matched to a
    // channel, so both fall back to numbered names, counted from 1.
    const Case cases[] = {
        {{"Transparency", "Mask", "Spot"}, {"Mask", "Spot"}},
        {{"Mask", "Spot"}, {"Mask", "Spot"}},
        {{}, {"Alpha 1", "Alpha 2"}},
        {{"Only"}, {"Alpha 1", "Alpha 2"}},
    };
    for (const Case& c : cases) {
        Document document(2, 2, PixelFormat::rgb8());
        ParsedCompositeChannelResources parsed;
        parsed.names = c.names;
        add_saved_composite_channels(document, planes(2), 4, rgb_header(6), parsed);
        EXPECT_EQ(channel_names(document), c.expected);
    }
    // Unicode names win over Pascal names unless empty.
    Document document(2, 2, PixelFormat::rgb8());
    ParsedCompositeChannelResources parsed;
    parsed.names = {"a", "b"};
    parsed.unicode_names = {"\xC3\x96l", ""};
    add_saved_composite_channels(document, planes(2), 3, rgb_header(5), parsed);
    EXPECT_EQ(channel_names(document), (std::vector<std::string>{"\xC3\x96l", "b"}));
    ASSERT_EQ(document.channels().size(), 2u);
    // The last byte of the second plane holds 20, which ties the name "b" to the second plane's
    // pixels.
    EXPECT_EQ(document.channels()[1].pixels().data()[3], 20);
    EXPECT_EQ(document.channels()[0].pixels().format(), PixelFormat::gray8());
    EXPECT_NE(document.channels()[0].id(), document.channels()[1].id());
}

TEST(PsdDocumentResources, SavedChannelKindsAndDisplay) {
    Document document(2, 2, PixelFormat::rgb8());
    ParsedCompositeChannelResources parsed;
    // Kind 2 makes a spot channel and kind 0 an alpha channel. The second record has space 1 and
    // opacity 150, so its color and opacity are replaced on reading, yet the raw bytes are kept as
    // they came.
    parsed.display_infos = {display_record(0, 0, 0, 65535, 100, 2), display_record(1, 0, 0, 0, 150, 0)};
    add_saved_composite_channels(document, planes(2), 3, rgb_header(5), parsed);
    ASSERT_EQ(document.channels().size(), 2u);
    EXPECT_EQ(document.channels()[0].kind(), DocumentChannelKind::spot);
    EXPECT_EQ(document.channels()[1].kind(), DocumentChannelKind::alpha);
    EXPECT_EQ(document.channels()[0].display_info().color, (RgbColor{0, 0, 255}));
    EXPECT_EQ(document.channels()[0].display_info().indicates, 2);
    EXPECT_EQ(document.channels()[1].display_info().color, (RgbColor{255, 0, 0}));
    EXPECT_FLOAT_EQ(document.channels()[1].display_info().opacity, 1.0f);
    EXPECT_EQ(document.channels()[1].raw_photoshop_display_info(), parsed.display_infos[1]);
}

TEST(PsdDocumentResources, SavedChannelIdentifiers) {
    struct Case {
        std::vector<std::uint32_t> identifiers;
        std::uint16_t first;  // 4 with a transparency channel, 3 without
        std::vector<std::optional<std::uint32_t>> expected;
    };
    // With a transparency channel the list has a leading entry that must be 0, so {3, 7, 9} is
    // refused. Without one, an extra leading entry is skipped whatever its value, as in {2, 5, 6}.
    // A repeated id such as 7, 7 discards both, because an id must name one channel.
    const Case cases[] = {
        {{0, 7, 7}, 4, {std::nullopt, std::nullopt}},
        {{0, 7, 9}, 4, {7u, 9u}},
        {{2, 5, 6}, 3, {5u, 6u}},
        {{5, 6}, 3, {5u, 6u}},
        {{3, 7, 9}, 4, {std::nullopt, std::nullopt}},
        {{}, 3, {std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        Document document(2, 2, PixelFormat::rgb8());
        ParsedCompositeChannelResources parsed;
        parsed.identifiers = c.identifiers;
        add_saved_composite_channels(document, planes(2), c.first, rgb_header(static_cast<std::uint16_t>(c.first + 2)),
                                     parsed);
        ASSERT_EQ(document.channels().size(), 2u);
        for (std::size_t j = 0; j < 2; ++j) {
            EXPECT_EQ(document.channels()[j].photoshop_identifier(), c.expected[j]) << c.identifiers.size() << " " << j;
        }
    }
}

TEST(PsdDocumentResources, SavedChannelErrors) {
    Document document(2, 2, PixelFormat::rgb8());
    const ParsedCompositeChannelResources parsed;
    // Catches std::runtime_error alone; an exception of another kind leaves the lambda and fails
    // the test.
    const auto message = [&](auto&& call) {
        try {
            call();
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    // The counts agree here, 2 + 3 = 5, but index 2 lies inside the three color channels. In the
    // next case index 6 lies beyond the 5 channels of the header.
    EXPECT_EQ(message([&] { add_saved_composite_channels(document, planes(3), 2, rgb_header(5), parsed); }),
              "Invalid PSD saved channel layout");
    EXPECT_EQ(message([&] { add_saved_composite_channels(document, {}, 6, rgb_header(5), parsed); }),
              "Invalid PSD saved channel layout");
    EXPECT_EQ(message([&] { add_saved_composite_channels(document, planes(1), 3, rgb_header(5), parsed); }),
              "PSD saved channel count does not match the composite data");
    std::vector<Bytes> uneven = planes(2);
    // The first plane is still full size. Sizes are checked plane by plane while channels are
    // added, so that one is already in the document when the second throws, which the count of 1
    // below confirms.
    uneven[1].pop_back();
    EXPECT_EQ(message([&] { add_saved_composite_channels(document, uneven, 3, rgb_header(5), parsed); }),
              "PSD saved channel dimensions do not match the document");
    EXPECT_EQ(document.channels().size(), 1u);
    // A first index equal to the channel count means no saved channels, which is valid as long as
    // no planes are passed.
    EXPECT_NO_THROW(add_saved_composite_channels(document, {}, 5, rgb_header(5), parsed));
}

TEST(PsdDocumentResources, KeepNativeSavedChannels) {
    Document document(2, 1, PixelFormat::rgb8());
    // The planes have 2 bytes to fit the 2x1 document, although the header says 2x2: plane size is
    // measured against the document.
    add_saved_composite_channels(document, planes(2, 2), 3, rgb_header(5), ParsedCompositeChannelResources{});
    // Three planes, two channels from index 0: the third plane is ignored.
    const std::vector<Bytes> deep = {{0x12, 0x34, 0xFF, 0xFF}, {0x00, 0x01, 0x80, 0x00}, {1, 2, 3, 4}};
    keep_native_saved_channels(document, 0, deep, 16);
    ASSERT_EQ(document.channels().size(), 2u);
    const PixelBuffer& first = document.channels()[0].pixels();
    EXPECT_EQ(first.format().depth, BitDepth::u16);
    std::uint16_t samples[2] = {};
    // Copying with memcpy reads the samples in the machine's own byte order without alignment
    // trouble. 0x12, 0x34 must read as 0x1234, so the big-endian input has to be converted on
    // little-endian machines.
    std::memcpy(samples, first.data().data(), sizeof(samples));
    EXPECT_EQ(samples[0], 0x1234);
    EXPECT_EQ(samples[1], 0xFFFF);
    EXPECT_EQ(document.channels()[0].name(), "Alpha 1");

    const Bytes one_f32 = {0x3F, 0x80, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00};
    // Index 1 is the first channel to replace, so this single plane goes to the second channel.
    // 0x3F800000 is 1.0f and 0x3F000000 is 0.5f.
    keep_native_saved_channels(document, 1, {one_f32}, 32);
    const PixelBuffer& second = document.channels()[1].pixels();
    EXPECT_EQ(second.format().depth, BitDepth::f32);
    float values[2] = {};
    std::memcpy(values, second.data().data(), sizeof(values));
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], 0.5f);
}

CompositeChannelInfo info_named(std::string_view name, std::optional<std::uint32_t> id = std::nullopt,
                                bool transparency = false) {
    CompositeChannelInfo info;
    info.name = name;
    info.photoshop_identifier = id;
    info.is_merged_transparency = transparency;
    return info;
}

TEST(PsdDocumentResources, ChannelNameWriters) {
    const CompositeChannelInfo channels[] = {info_named("\xC3\x96"), info_named("ok"),
                                             info_named("\xF0\x9F\x98\x80!")};
    // A character outside ASCII becomes one '?' per code point, not per byte: the 4-byte UTF-8
    // emoji counts once, so its name has length 2.
    EXPECT_EQ(alpha_channel_names_resource(channels), (Bytes{1, '?', 2, 'o', 'k', 2, '?', '!'}));
    Bytes expected;
    // The count is in UTF-16 units and includes the closing zero. The emoji takes a surrogate
    // pair, so with '!' and the zero its count is 4.
    put32(expected, 2);
    put16(expected, 0x00D6);
    put16(expected, 0);
    put32(expected, 3);
    put16(expected, 'o');
    put16(expected, 'k');
    put16(expected, 0);
    put32(expected, 4);
    put16(expected, 0xD83D);
    put16(expected, 0xDE00);
    put16(expected, '!');
    put16(expected, 0);
    EXPECT_EQ(unicode_alpha_channel_names_resource(channels), expected);

    const std::string long_name(300, 'a');
    const CompositeChannelInfo long_channel[] = {info_named(long_name)};
    const Bytes cut = alpha_channel_names_resource(long_channel);
    // The length must fit one byte, so 300 characters are cut to 255, plus the length byte itself.
    EXPECT_EQ(cut.size(), 256u);
    EXPECT_EQ(cut[0], 255);
}

TEST(PsdDocumentResources, IdentifierWriter) {
    const auto words = [](const Bytes& bytes) {
        std::vector<std::uint32_t> out;
        for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
            out.push_back((std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | bytes[i + 3]);
        }
        return out;
    };
    // The first holder of an id keeps it. The repeated 5 and the missing id get the lowest free
    // numbers, 1 and 2.
    const CompositeChannelInfo repeated[] = {info_named("a", 5u), info_named("b", 5u), info_named("c")};
    EXPECT_EQ(words(alpha_channel_identifiers_resource(repeated)), (std::vector<std::uint32_t>{5, 1, 2}));
    // Transparency is written as 0 whatever id it carries. An id of 0 on another channel counts as
    // missing, so "c" gets a new number.
    const CompositeChannelInfo mixed[] = {info_named("t", 1u, true), info_named("a", 2u), info_named("b"),
                                          info_named("c", 0u)};
    // The transparency's own 1 is not "used": the new ids are 1 and 3.
    EXPECT_EQ(words(alpha_channel_identifiers_resource(mixed)), (std::vector<std::uint32_t>{0, 2, 1, 3}));
    // New ids are searched from 1 upward, not taken as the highest plus one, which would wrap past
    // 0xFFFFFFFF to 0.
    const CompositeChannelInfo top[] = {info_named("a", 0xFFFFFFFFu), info_named("b", 0xFFFFFFFEu),
                                        info_named("c", 0xFFFFFFFFu)};
    EXPECT_EQ(words(alpha_channel_identifiers_resource(top)),
              (std::vector<std::uint32_t>{0xFFFFFFFFu, 0xFFFFFFFEu, 1}));
}

TEST(PsdDocumentResources, DisplayInfoWriter) {
    const Bytes record14 = [] {
        Bytes r = display_record(0, 1, 2, 3, 44, 2);
        r.push_back(9);
        return r;
    }();
    CompositeChannelInfo raw14 = info_named("raw");
    raw14.raw_photoshop_display_info = record14;
    CompositeChannelInfo built = info_named("built");
    built.display_info.color = {0, 128, 255};
    built.display_info.opacity = 0.625f;
    built.display_info.indicates = 1;
    const CompositeChannelInfo channels[] = {raw14, built};

    // An 8-bit component is multiplied by 257 so that 255 reaches 65535. Opacity 0.625 is 62.5
    // percent and rounds up to 63, and indicates 1 is written as kind 0, the reverse of the
    // reading map.
    const Bytes built_record = display_record(0, 0, 128 * 257, 255 * 257, 63, 0);
    Bytes plain = record14;
    plain.insert(plain.end(), built_record.begin(), built_record.end());
    plain.push_back(0);
    // A raw 14-byte record is copied whole, including its last byte 9, while a built one gets a
    // zero there. The versioned form below cuts both to 13 bytes, because a reader steps through
    // it in units of 13.
    EXPECT_EQ(display_info_resource(channels, false), plain);

    Bytes versioned;
    put32(versioned, 1);
    versioned.insert(versioned.end(), record14.begin(), record14.begin() + 13);
    versioned.insert(versioned.end(), built_record.begin(), built_record.end());
    EXPECT_EQ(display_info_resource(channels, true), versioned);

    // Written then parsed gives the same display info.
    EXPECT_EQ(display_info_from_photoshop_record(built_record).color, built.display_info.color);
    EXPECT_EQ(display_info_from_photoshop_record(built_record).indicates, 1);
}

}  // namespace
}  // namespace velmor::psd
