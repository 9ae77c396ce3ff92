// Saved channels kept in Photoshop document data (an "Alph" block, as PDF
// files carry them) rebuilt as PSD alpha and spot channels with their image
// resources: psd-tools reads the channel names and count of the PSD built,
// the PSD reader opens the channels, and unreadable data leaves the layers
// whole with the note.

#include "core/model/document_channel.h"
#include "formats/psd/document_data.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/header.h"
#include "formats/psd/image_resources.h"
#include "formats/psd/tagged_block.h"
#include "psd_external_tools.h"
#include "psd_layer_file_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using namespace testing;

constexpr DocumentDataMessages kMessages{"mixed", "cut", "no layers", "too large", nullptr, "saved channels left out"};

struct Channel {
    std::u16string name{};
    std::string kind = "alph";
    std::uint8_t opacity = 128;
    std::uint8_t fill = 0;
    std::optional<std::uint32_t> id{};
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::uint16_t compression = 0;
    Bytes samples{};
};

void item(Out& out, const char* key, const Bytes& payload) {
    out.key("8BIM").key(key).u32(static_cast<std::uint32_t>(payload.size())).bytes(payload);
    while (payload.size() % 4 != 0 && out.b.size() % 4 != 0) {
        out.u8(0);
    }
}

Bytes alph(const std::vector<Channel>& channels, std::uint32_t count_override = 0) {
    Out out;
    out.u32(0).u32(count_override ? count_override : static_cast<std::uint32_t>(channels.size()));
    for (const Channel& c : channels) {
        while (out.b.size() % 4 != 0) {
            out.u8(0);
        }
        Out record;
        record.u32(0).u32(c.fill);
        Out name;
        name.u32(static_cast<std::uint32_t>(c.name.size()));
        for (const char16_t unit : c.name) {
            name.u16(unit);
        }
        item(record, "name", name.b);
        item(record, "kind", Out{}.u32(0).key(c.kind).b);
        item(record, "opac", {c.opacity});
        item(record, "colr", Out{}.u16(0).u16(65535).u16(0).u16(0).u16(0).b);
        if (c.id) {
            item(record, "id  ", Out{}.u32(*c.id).b);
        }
        if (c.bottom > c.top) {
            item(record, "data",
                 Out{}.i32(c.top).i32(c.left).i32(c.bottom).i32(c.right).u16(c.compression).bytes(c.samples).b);
        }
        out.u32(static_cast<std::uint32_t>(record.b.size())).bytes(record.b);
    }
    return out.b;
}

// Document data of one 4 × 4 red layer (negative count: the composite has
// transparency) and the saved channels.
Bytes document_data(const Bytes& saved) {
    RecordDraft record;
    record.bottom = 4;
    record.right = 4;
    record.channels = {raw_channel(-1, 16, 255), raw_channel(0, 16, 255), raw_channel(1, 16, 0), raw_channel(2, 16, 0)};
    record.name = "Red";
    Out out;
    const Bytes layers = layer_info_body({record}, false, true);
    out.key("8BIM").key("Layr").u32(static_cast<std::uint32_t>(layers.size())).bytes(layers);
    while (out.b.size() % 4 != 0) {
        out.u8(0);
    }
    out.key("8BIM").key("Alph").u32(static_cast<std::uint32_t>(saved.size())).bytes(saved);
    return out.b;
}

Bytes build(const Bytes& saved, std::vector<std::string>& notes, DocumentDataShape shape = {}, Bytes resources = {}) {
    const Bytes bytes = document_data(saved);
    shape.width = shape.width ? shape.width : 4;
    shape.height = shape.height ? shape.height : 4;
    shape.saved_channels_in_data = true;
    const DocumentData data = parse_document_data(bytes, false, kMessages);
    return photoshop_document_from_document_data(data, shape, std::move(resources), kMessages, &notes);
}

constexpr const char* kListChannels = R"(
import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
print(psd._record.header.channels)
names = psd.image_resources.get_data(1045)
print('|'.join(n.rstrip('\x00') for n in names))
print(psd.image_resources.get_data(1006) is not None)
)";

TEST(PsdSavedChannels, AlphaAndSpotChannelsAreRebuiltWithTheirResources) {
    DocumentDataShape shape;
    Bytes spot(16, 0);
    spot[5] = 200;
    shape.spot_planes = {spot};
    const Bytes rows = Out{}.u16(2).u16(2).u8(0xFF).u8(77).u8(0xFF).u8(88).b;  // two PackBits rows of two 77s, 88s
    std::vector<std::string> notes;
    const Bytes psd = build(alph({{.name = u"Mask \u00e9",
                                   .opacity = 255,
                                   .fill = 10,
                                   .id = 7,
                                   .top = 1,
                                   .left = -1,
                                   .bottom = 3,
                                   .right = 2,
                                   .compression = 0,
                                   .samples = Bytes{1, 2, 3, 4, 5, 6}},
                                  {.name = u"Ink", .kind = "spot", .opacity = 0, .id = 8},
                                  {.name = u"Packed",
                                   .id = 9,
                                   .top = 0,
                                   .left = 1,
                                   .bottom = 2,
                                   .right = 3,
                                   .compression = 1,
                                   .samples = rows}}),
                            notes, shape);
    EXPECT_TRUE(notes.empty());
    const ToolOutput listed = run_python("channels.py", kListChannels, shell_quoted(written(psd, "saved.psd")));
    EXPECT_EQ(listed.text, "7\nMask \u00e9|Ink|Packed\nTrue\n") << listed.text << " (3 colour + 1 transparency + 3)";

    // The names as 1006 stores them, and the opacities as 1077 does.
    BigEndianReader header(psd);
    (void)read_header(header);
    header.skip(header.read_u32());
    const std::uint32_t size = header.read_u32();
    const std::span<const std::uint8_t> section = header.read_span(size);
    const std::optional<Bytes> ascii = find_image_resource_payload(section, 1006);
    ASSERT_TRUE(ascii);
    EXPECT_EQ(std::string(ascii->begin(), ascii->end()), std::string("\x06Mask ?\x03Ink\x06Packed", 18));
    const std::optional<Bytes> display = find_image_resource_payload(section, 1077);
    ASSERT_TRUE(display);
    EXPECT_EQ((*display)[4 + 10 + 1], 100) << "opacity 255";
    EXPECT_EQ((*display)[4 + 13 + 10 + 1], 0);
    EXPECT_EQ((*display)[4 + 13 + 12], 2) << "spot kind";
    const std::optional<Bytes> ids = find_image_resource_payload(section, 1053);
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, (Bytes{0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9})) << "a leading 0 for the transparency";

    const Document document = DocumentIo::read(psd, ReadOptions{});
    ASSERT_EQ(document.channels().size(), 3u);
    const PixelBuffer& mask = document.channels()[0].pixels();
    EXPECT_EQ(document.channels()[0].name(), "Mask \u00e9");
    EXPECT_EQ(mask.row(0)[0], 10) << "rows outside the rectangle hold the fill";
    EXPECT_EQ(mask.row(1)[0], 2) << "column -1 is clipped away";
    EXPECT_EQ(mask.row(2)[1], 6);
    EXPECT_EQ(mask.row(2)[2], 10);
    EXPECT_EQ(document.channels()[1].pixels().row(1)[1], 200) << "the spot plane";
    EXPECT_EQ(document.channels()[2].pixels().row(1)[2], 88);
}

TEST(PsdSavedChannels, ChannelsThatCannotBeRebuiltAreLeftOutWithTheNote) {
    std::vector<std::string> notes;
    const std::vector<Channel> fifty_six(56, Channel{.name = u"A"});
    const Bytes many = build(alph(fifty_six), notes);
    BigEndianReader reader(many);
    EXPECT_EQ(read_header(reader).channels, 4 + 56);
    EXPECT_TRUE(notes.empty());

    for (const Bytes& saved : {alph({{.name = u"A"}}, 57), alph({{.name = u"Ink", .kind = "spot"}}),
                               alph({{.name = u"Bad", .top = 0, .bottom = 1, .right = 4, .compression = 3}})}) {
        notes.clear();
        const Bytes psd = build(saved, notes);
        EXPECT_EQ(notes, (std::vector<std::string>{"saved channels left out"}));
        const Document document = DocumentIo::read(psd, ReadOptions{});
        EXPECT_EQ(document.layers().size(), 1u) << "the layers still open";
        EXPECT_TRUE(document.channels().empty());
    }
    // The host's own channel resources win: the saved channels are left out.
    notes.clear();
    Bytes host;
    append_image_resource(host, 1045, Bytes{0, 0, 0, 1, 0, 0x41, 0, 0});
    const Document hosted = DocumentIo::read(build(alph({{.name = u"A"}}), notes, {}, host), ReadOptions{});
    EXPECT_EQ(notes, (std::vector<std::string>{"saved channels left out"}));
    EXPECT_TRUE(hosted.channels().empty());
    notes.clear();
    (void)build(alph({}), notes);
    EXPECT_TRUE(notes.empty()) << "readable data without channels says nothing";
}

}  // namespace
}  // namespace velmor::psd
